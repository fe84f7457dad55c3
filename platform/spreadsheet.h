#pragma once

#include "text/text.h"

namespace korvane {

// The batch's output workbook. Row 1 is the header row: a workbook that can shows it bold,
// keeps it in sight while scrolling and filters the rows below by it.
class Spreadsheet {
 public:
  virtual ~Spreadsheet() = default;
  // Throws PlatformError naming the file and the reason when the workbook cannot be kept where
  // it would go, so a caller can say so before any result is entrusted to it.
  virtual void Start() = 0;
  // Rows and columns count from 1; every value is a text.
  virtual void SetCell(int row, int column, const Text& value) = 0;
  // A cell holding an address the reader can follow; a workbook without links keeps the text.
  virtual void SetLink(int row, int column, const Text& address) { SetCell(row, column, address); }
  virtual void Show() = 0;
  virtual void Release() = 0;
  // Where the latest workbook was kept once shown or released; empty when it has no file.
  virtual Text Location() { return {}; }
  // Whether Show kept the workbook but could not open it for the user (no program for it).
  virtual bool ShownUnopened() { return false; }
};

}  // namespace korvane
