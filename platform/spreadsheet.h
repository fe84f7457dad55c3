#pragma once

#include "text/text.h"

namespace korvane {

// The batch's output workbook. Each operation throws PlatformError when the spreadsheet
// cannot be written; the batch ignores those failures and goes on.
class Spreadsheet {
 public:
  virtual ~Spreadsheet() = default;
  virtual void Start() = 0;
  // Rows and columns count from 1; every value is a text.
  virtual void SetCell(int row, int column, const Text& value) = 0;
  virtual void Show() = 0;
  virtual void Release() = 0;
};

}  // namespace korvane
