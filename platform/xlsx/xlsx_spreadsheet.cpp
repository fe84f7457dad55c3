#include "platform/xlsx/xlsx_spreadsheet.h"

#include <xlsxwriter.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>
#include <system_error>
#include <utility>

#include "text/error.h"

namespace korvane {
namespace {

bool IsHexDigit(char16_t c) {
  return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f') || (c >= u'A' && c <= u'F');
}

// "_x" + four hex digits + "_" at position i.
bool StartsEscapePattern(const Text& text, std::size_t i) {
  if (i + 7 > text.size() || text[i] != u'_' || text[i + 1] != u'x' || text[i + 6] != u'_') {
    return false;
  }
  for (std::size_t k = i + 2; k < i + 6; ++k) {
    if (!IsHexDigit(text[k])) return false;
  }
  return true;
}

std::string TwoDigits(int n) {
  std::string s = std::to_string(n);
  return s.size() < 2 ? "0" + s : s;
}

std::string DatedName(const LocalTime& t, int attempt) {
  std::string name = "Korvane_" + std::to_string(t.year) + "-" + TwoDigits(t.month) + "-" +
                     TwoDigits(t.day) + "_" + TwoDigits(t.hour) + "-" + TwoDigits(t.minute) + "-" +
                     TwoDigits(t.second);
  if (attempt > 1) name += " (" + std::to_string(attempt) + ")";
  return name + ".xlsx";
}

[[noreturn]] void Fail(const std::string& what) { throw PlatformError("xlsx: " + what); }

// Creates the file (or, for a fixed file, checks it can be written without emptying it yet),
// so an unwritable folder is found before any lookup result is entrusted to the workbook.
bool Reserve(const std::filesystem::path& file, bool exclusive) {
  std::FILE* f = std::fopen(file.c_str(), exclusive ? "wbx" : "ab");
  if (f == nullptr) {
    if (exclusive && errno == EEXIST) return false;
    Fail("cannot write " + file.string() + ": " + std::strerror(errno));
  }
  std::fclose(f);
  return true;
}

}  // namespace

std::string XlsxCellText(const Text& value) {
  Text out;
  for (std::size_t i = 0; i < value.size();) {
    std::size_t consumed = 1;
    Text piece = value.substr(i, 1);
    if (StartsEscapePattern(value, i)) {
      piece = u"_x005F_";  // the escaped underscore; the rest of the pattern follows as is
    } else if (value[i] >= 0xD800 && value[i] <= 0xDBFF && i + 1 < value.size() &&
               value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
      consumed = 2;  // a surrogate pair is cut whole or not at all
      piece = value.substr(i, 2);
    }
    if (out.size() + piece.size() > kXlsxCellLimit) break;
    out += piece;
    i += consumed;
  }
  return ToUtf8(out);
}

XlsxSpreadsheet::XlsxSpreadsheet(std::filesystem::path folder, Clock& clock, Shell* shell)
    : folder_(std::move(folder)), clock_(clock), shell_(shell) {}

XlsxSpreadsheet::~XlsxSpreadsheet() {
  try {
    if (workbook_ != nullptr) Close();
  } catch (...) {  // nothing to tell at destruction
  }
}

void XlsxSpreadsheet::Start() {
  if (workbook_ != nullptr) {
    try {
      Close();
    } catch (const Error&) {  // the earlier workbook's failure belongs to the earlier run
    }
  }
  failed_ = true;
  written_ = false;
  path_.clear();

  std::filesystem::path file;
  if (fixedFile_) {
    file = *fixedFile_;
    Reserve(file, false);
  } else {
    // A fresh account may have no documents folder yet; the run's results still need a home.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const LocalTime now = clock_.Now();
    for (int attempt = 1;; ++attempt) {
      if (attempt > 999) Fail("no free file name in " + folder_.string());
      file = folder_ / DatedName(now, attempt);
      if (Reserve(file, true)) break;
    }
  }
  path_ = file;

  workbook_ = workbook_new(file.c_str());
  if (workbook_ != nullptr) worksheet_ = workbook_add_worksheet(workbook_, nullptr);
  if (worksheet_ == nullptr) {
    Discard();
    Fail("cannot create a workbook for " + file.string());
  }
  // Wide enough for a goods name, a category path and an address to be read at a glance.
  worksheet_set_column(worksheet_, 0, 0, 48, nullptr);
  worksheet_set_column(worksheet_, 1, 1, 60, nullptr);
  worksheet_set_column(worksheet_, 2, 2, 56, nullptr);
  // The header stays in sight while scrolling; a printout is one page wide, with grid lines.
  worksheet_freeze_panes(worksheet_, 1, 0);
  worksheet_gridlines(worksheet_, LXW_SHOW_ALL_GRIDLINES);
  worksheet_set_landscape(worksheet_);
  worksheet_fit_to_pages(worksheet_, 1, 0);
  failed_ = false;
}

void XlsxSpreadsheet::SetCell(int row, int column, const Text& value) {
  if (failed_ || worksheet_ == nullptr) Fail("no workbook is open");
  if (row < 1 || column < 1) Fail("cell " + std::to_string(row) + "," + std::to_string(column));
  const std::string text = XlsxCellText(value);
  const lxw_error rc =
      worksheet_write_string(worksheet_, static_cast<lxw_row_t>(row - 1),
                             static_cast<lxw_col_t>(column - 1), text.c_str(), nullptr);
  if (rc != LXW_NO_ERROR) Fail(lxw_strerror(rc));
}

void XlsxSpreadsheet::Show() {
  if (failed_) Fail("the workbook could not be written");
  if (workbook_ != nullptr) Close();
  if (!written_) Fail("no workbook has been started");
  if (shell_ == nullptr) return;
  try {
    shell_->OpenFile(FromUtf8(path_.string()));
  } catch (...) {  // no desktop program for .xlsx: the file stays where it is
  }
}

void XlsxSpreadsheet::Release() {
  const bool failed = failed_;
  if (workbook_ != nullptr && !failed) Close();
  Discard();
  if (failed) Fail("the workbook could not be written");
}

void XlsxSpreadsheet::Close() {
  lxw_workbook* workbook = std::exchange(workbook_, nullptr);
  worksheet_ = nullptr;
  const lxw_error rc = workbook_close(workbook);
  if (rc != LXW_NO_ERROR) {
    failed_ = true;
    std::error_code ignored;
    std::filesystem::remove(path_, ignored);  // a half-written file would only mislead
    Fail("cannot write " + path_.string() + ": " + lxw_strerror(rc));
  }
  written_ = true;
}

void XlsxSpreadsheet::Discard() noexcept {
  if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  workbook_ = nullptr;
  worksheet_ = nullptr;
}

}  // namespace korvane
