// Reading the cells of a workbook a seller hands over (the batch's own, or one saved by a
// spreadsheet program): the first worksheet's values as texts.
#pragma once

#include <map>
#include <string_view>
#include <utility>

#include "text/text.h"

namespace korvane {

// (row, column), both from 1 -> the cell's value as shown: a shared, inline or formula string,
// or a number as written.
using WorkbookCells = std::map<std::pair<int, int>, Text>;

// The bytes of an .xlsx file. Throws FormatError when they are no workbook it can read (no zip,
// a broken or too large part, no worksheet).
WorkbookCells ReadWorkbookCells(std::string_view bytes);

// Whether the bytes start as a zip package does.
bool LooksLikeWorkbook(std::string_view bytes);

}  // namespace korvane
