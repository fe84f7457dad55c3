#include "platform/xlsx/xlsx_spreadsheet.h"

#include <xlsxwriter.h>

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>

#include "platform/shell.h"
#include "platform/system/path_text.h"
#include "platform/xlsx/workbook_file.h"
#include "platform/xlsx/xlsx_verify.h"
#include "text/error.h"

// libxlsxwriter opens its file by a narrow name, which Windows reads in the local code page:
// from 1.1.5 on the workbook is built in memory (output_buffer) and written by its wide path.
// An older one (Debian's 1.1.4, built for MinGW) gets the hidden file's name in the local code
// page, or its short name where the long one does not fit that code page.
#if defined(_WIN32) && LXW_VERSION_ID >= 115
#define KORVANE_XLSX_IN_MEMORY 1
#elif defined(_WIN32)
#include "platform/system/windows_api.h"
#endif

namespace korvane {
namespace {

#if defined(_WIN32) && !defined(KORVANE_XLSX_IN_MEMORY)
// The name of an existing file or folder as the ANSI functions read it, exactly; empty when
// neither its long nor its short name can be written in the local code page.
std::string LocalCodePageName(const std::filesystem::path& path) {
  auto narrow = [](const std::wstring& wide) -> std::string {
    BOOL lossy = FALSE;
    const int size =
        WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(),
                            static_cast<int>(wide.size()), nullptr, 0, nullptr, &lossy);
    if (size <= 0 || lossy) return {};
    std::string out(static_cast<std::size_t>(size), '\0');
    WideCharToMultiByte(CP_ACP, WC_NO_BEST_FIT_CHARS, wide.c_str(), static_cast<int>(wide.size()),
                        out.data(), size, nullptr, &lossy);
    return lossy ? std::string() : out;
  };
  const std::wstring wide = path.wstring();
  if (std::string name = narrow(wide); !name.empty()) return name;
  const DWORD size = GetShortPathNameW(wide.c_str(), nullptr, 0);
  if (size == 0) return {};
  std::wstring shortName(size, L'\0');
  const DWORD length = GetShortPathNameW(wide.c_str(), shortName.data(), size);
  if (length == 0 || length >= size) return {};
  shortName.resize(length);
  return narrow(shortName);
}
#endif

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

[[noreturn]] void Fail(const std::string& what) { throw PlatformError(what); }

[[noreturn]] void FailOn(const std::filesystem::path& file, const std::string& reason) {
  Fail(PathUtf8(file) + ": " + reason);
}

void Check(lxw_error rc, const std::filesystem::path& file) {
  if (rc != LXW_NO_ERROR) FailOn(file, lxw_strerror(rc));
}

void RemoveQuietly(const std::filesystem::path& file) {
  std::error_code ignored;
  std::filesystem::remove(file, ignored);
}

}  // namespace

std::string XlsxCellText(const Text& value) {
  Text out;
  out.reserve(std::min(value.size(), kXlsxCellLimit));
  for (std::size_t i = 0; i < value.size();) {
    std::size_t consumed = 1;
    std::u16string_view piece(value.data() + i, 1);
    if (StartsEscapePattern(value, i)) {
      piece = u"_x005F_";  // the escaped underscore; the rest of the pattern follows as is
    } else if (value[i] == 0 || IsBidiControl(value[i])) {
      // libxlsxwriter takes C strings: a NUL would cut the cell short. An invisible change of
      // direction would show a name or path reordered.
      piece = u"\uFFFD";
    } else if (value[i] >= 0xD800 && value[i] <= 0xDBFF && i + 1 < value.size() &&
               value[i + 1] >= 0xDC00 && value[i + 1] <= 0xDFFF) {
      consumed = 2;  // a surrogate pair is cut whole or not at all
      piece = std::u16string_view(value.data() + i, 2);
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
  lastRow_ = lastColumn_ = 0;

  std::filesystem::path file;
  if (fixedFile_) {
    file = *fixedFile_;
  } else {
    // A fresh account may have no documents folder yet; the run's results still need a home.
    std::error_code ignored;
    std::filesystem::create_directories(folder_, ignored);
    const LocalTime now = clock_.Now();
    for (int attempt = 1;; ++attempt) {
      if (attempt > 999) Fail("no free file name in " + PathUtf8(folder_));
      file = folder_ / DatedName(now, attempt);
      std::error_code error;
      const bool taken = std::filesystem::exists(file, error);
      if (error) FailOn(file, error.message());
      if (!taken) break;
    }
  }
  try {
    tempPath_ = CreateHiddenFileBeside(file);
  } catch (const Error& e) {
    FailOn(file, e.what());
  }
  path_ = file;

  lxw_workbook_options options{};
#ifdef KORVANE_XLSX_IN_MEMORY
  // Its scratch files go to the system's temporary folder, which it finds by itself.
  options.output_buffer = &buffer_;
  options.output_buffer_size = &bufferSize_;
  workbook_ = workbook_new_opt(nullptr, &options);
#elif defined(_WIN32)
  tempName_ = LocalCodePageName(tempPath_);
  tempFolder_ = LocalCodePageName(tempPath_.parent_path());
  if (tempName_.empty() || tempFolder_.empty()) {
    RemoveQuietly(tempPath_);
    FailOn(file, "文件夹名无法用系统代码页表示");
  }
  options.tmpdir = tempFolder_.data();
  workbook_ = workbook_new_opt(tempName_.c_str(), &options);
#else
  tempFolder_ = tempPath_.parent_path().native();
  options.tmpdir = tempFolder_.data();
  workbook_ = workbook_new_opt(tempPath_.c_str(), &options);
#endif
  if (workbook_ != nullptr) worksheet_ = workbook_add_worksheet(workbook_, nullptr);
  if (worksheet_ != nullptr) {
    header_ = workbook_add_format(workbook_);
    link_ = workbook_get_default_url_format(workbook_);
  }
  if (worksheet_ == nullptr || header_ == nullptr) {
    Discard();
    RemoveQuietly(tempPath_);
    FailOn(file, "cannot create a workbook");
  }
  format_set_bold(header_);
  try {
    // Wide enough for a goods name, a category path and an address to be read at a glance.
    Check(worksheet_set_column(worksheet_, 0, 0, 48, nullptr), file);
    Check(worksheet_set_column(worksheet_, 1, 1, 60, nullptr), file);
    Check(worksheet_set_column(worksheet_, 2, 2, 56, nullptr), file);
    Check(worksheet_set_column(worksheet_, 3, 9, 14, nullptr), file);
  } catch (const Error&) {
    Discard();
    RemoveQuietly(tempPath_);
    throw;
  }
  // The header stays in sight while scrolling; a printout is one page wide, with grid lines.
  worksheet_freeze_panes(worksheet_, 1, 0);
  worksheet_gridlines(worksheet_, LXW_SHOW_ALL_GRIDLINES);
  worksheet_set_landscape(worksheet_);
  worksheet_fit_to_pages(worksheet_, 1, 0);
  failed_ = false;
}

void XlsxSpreadsheet::Grow(int row, int column) {
  if (row > lastRow_) lastRow_ = row;
  if (column > lastColumn_) lastColumn_ = column;
}

void XlsxSpreadsheet::SetCell(int row, int column, const Text& value) {
  if (failed_ || worksheet_ == nullptr) Fail("no workbook is open");
  if (row < 1 || column < 1) Fail("cell " + std::to_string(row) + "," + std::to_string(column));
  const std::string text = XlsxCellText(value);
  Check(worksheet_write_string(worksheet_, static_cast<lxw_row_t>(row - 1),
                               static_cast<lxw_col_t>(column - 1), text.c_str(),
                               row == 1 ? header_ : nullptr),
        path_);
  Grow(row, column);
}

void XlsxSpreadsheet::SetLink(int row, int column, const Text& address) {
  // Readers refuse longer links; a link to anything but the web has no place in this sheet.
  constexpr std::size_t kLinkLimit = 2079;
  if (!IsWebAddress(address) || address.size() > kLinkLimit || row == 1) {
    SetCell(row, column, address);
    return;
  }
  if (failed_ || worksheet_ == nullptr) Fail("no workbook is open");
  if (row < 1 || column < 1) Fail("cell " + std::to_string(row) + "," + std::to_string(column));
  const std::string url = ToUtf8(Trim(address));
  const lxw_error rc = worksheet_write_url(worksheet_, static_cast<lxw_row_t>(row - 1),
                                           static_cast<lxw_col_t>(column - 1), url.c_str(), link_);
  if (rc == LXW_ERROR_WORKSHEET_MAX_NUMBER_URLS_EXCEEDED ||
      rc == LXW_ERROR_255_STRING_LENGTH_EXCEEDED ||
      rc == LXW_ERROR_WORKSHEET_MAX_URL_LENGTH_EXCEEDED) {
    SetCell(row, column, address);  // the address still reads as text
    return;
  }
  Check(rc, path_);
  Grow(row, column);
}

void XlsxSpreadsheet::Show() {
  if (failed_) Fail("the workbook could not be written");
  if (workbook_ != nullptr) Close();
  if (!written_) Fail("no workbook has been started");
  unopened_ = false;
  if (shell_ == nullptr) return;
  try {
    shell_->OpenFile(PathText(path_));
  } catch (...) {  // no desktop program for .xlsx: the file stays where it is, and is told
    unopened_ = true;
  }
}

void XlsxSpreadsheet::Release() {
  const bool failed = failed_;
  if (workbook_ != nullptr && !failed) Close();
  Discard();
  if (failed) Fail("the workbook could not be written");
}

Text XlsxSpreadsheet::Location() { return written_ ? PathText(path_) : Text(); }

void XlsxSpreadsheet::Close() {
  lxw_workbook* workbook = std::exchange(workbook_, nullptr);
  lxw_worksheet* worksheet = std::exchange(worksheet_, nullptr);
  failed_ = true;
  try {
    lxw_error rc = LXW_NO_ERROR;
    if (lastRow_ >= 1 && lastColumn_ >= 1) {
      rc = worksheet_autofilter(worksheet, 0, 0, static_cast<lxw_row_t>(lastRow_ - 1),
                                static_cast<lxw_col_t>(lastColumn_ - 1));
    }
    const lxw_error closed = workbook_close(workbook);  // frees the workbook in every case
#ifdef KORVANE_XLSX_IN_MEMORY
    const std::unique_ptr<const char, void (*)(const void*)> bytes(
        std::exchange(buffer_, nullptr), [](const void* p) { std::free(const_cast<void*>(p)); });
    Check(rc, path_);
    Check(closed, path_);
    WriteWholeFile(tempPath_, std::string_view(bytes.get(), bytes ? bufferSize_ : 0));
#else
    Check(rc, path_);
    Check(closed, path_);
#endif
    FlushToDisk(tempPath_);
    VerifyWorkbookFile(tempPath_);
    if (fixedFile_) {
      MoveIntoPlace(tempPath_, path_, true);
    } else {
      // Another program may have taken the dated name since Start: the next number is free.
      const LocalTime now = clock_.Now();
      std::filesystem::path name = path_;
      for (int attempt = 1; !MoveIntoPlace(tempPath_, name, false); ++attempt) {
        if (attempt > 999) Fail("no free file name in " + PathUtf8(name.parent_path()));
        name = name.parent_path() / DatedName(now, attempt + 1);
      }
      path_ = name;
    }
  } catch (const Error& e) {
    RemoveQuietly(tempPath_);  // a half-written file would only mislead
    const std::string what = e.what();
    if (what.rfind(PathUtf8(path_), 0) == 0) throw;
    FailOn(path_, what);
  }
  failed_ = false;
  written_ = true;
}

void XlsxSpreadsheet::Discard() noexcept {
  if (workbook_ != nullptr) lxw_workbook_free(workbook_);
  workbook_ = nullptr;
  worksheet_ = nullptr;
  header_ = nullptr;
  link_ = nullptr;
}

}  // namespace korvane
