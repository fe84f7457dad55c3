// The batch's workbook as a real .xlsx file written with libxlsxwriter. The file is what
// keeps a finished run: "show" writes it and hands it to the desktop's default program. It is
// written under a hidden temporary name beside its own and takes its name only once it has
// been read back whole, so no run leaves an empty or unreadable .xlsx behind.
#pragma once

#include <filesystem>
#include <optional>

#include "platform/clock.h"
#include "platform/shell.h"
#include "platform/spreadsheet.h"
#include "text/text.h"

struct lxw_workbook;
struct lxw_worksheet;
struct lxw_format;

namespace korvane {

// A cell holds at most this many UTF-16 code units; longer texts are cut to it.
inline constexpr std::size_t kXlsxCellLimit = 32767;

class XlsxSpreadsheet : public Spreadsheet {
 public:
  // Each Start begins a new workbook in folder (created when missing), named after the local
  // date and time: "Korvane_2024-05-10_12-00-00.xlsx", then " (2)" and so on, never
  // replacing a file.
  // shell opens the written file on Show; nullptr leaves it closed.
  XlsxSpreadsheet(std::filesystem::path folder, Clock& clock, Shell* shell);
  ~XlsxSpreadsheet() override;
  XlsxSpreadsheet(const XlsxSpreadsheet&) = delete;
  XlsxSpreadsheet& operator=(const XlsxSpreadsheet&) = delete;

  // Every later workbook goes to this one file, replacing it (the command line's -o).
  void WriteTo(std::filesystem::path file) { fixedFile_ = std::move(file); }

  // Start creates the temporary file, so a folder that cannot be written fails here, with the
  // path and the reason, and every operation after it fails too, until the next Start.
  void Start() override;
  void SetCell(int row, int column, const Text& value) override;
  // Only an http or https address becomes a link; anything else is written as its text.
  void SetLink(int row, int column, const Text& address) override;
  // Closes the workbook into its file, then asks the shell to open it (silently).
  void Show() override;
  // Drops the workbook; one that was never shown is still written to its file.
  void Release() override;

  // The file of the latest workbook; empty before the first successful Start.
  const std::filesystem::path& Path() const { return path_; }
  // Whether the latest workbook has been written to Path() completely.
  bool Written() const { return written_; }
  Text Location() override;
  bool ShownUnopened() override { return unopened_; }

 private:
  bool unopened_ = false;
  void Close();
  void Discard() noexcept;
  void Grow(int row, int column);

  std::filesystem::path folder_;
  Clock& clock_;
  Shell* shell_;
  std::optional<std::filesystem::path> fixedFile_;
  std::filesystem::path path_;
  std::filesystem::path tempPath_;
#ifdef _WIN32
  const char* buffer_ = nullptr;  // the closed workbook's bytes, libxlsxwriter's to free()
  std::size_t bufferSize_ = 0;
  std::string tempName_;  // the hidden file's narrow name, where libxlsxwriter opens it itself
#endif
  std::string tempFolder_;  // libxlsxwriter's own scratch files go here, not to /tmp
  lxw_workbook* workbook_ = nullptr;
  lxw_worksheet* worksheet_ = nullptr;
  lxw_format* header_ = nullptr;
  lxw_format* link_ = nullptr;
  int lastRow_ = 0;
  int lastColumn_ = 0;
  bool failed_ = false;
  bool written_ = false;
};

// The text as libxlsxwriter should get it: cut to kXlsxCellLimit, with a literal "_xHHHH_"
// protected, since readers decode that pattern as an escaped character, and U+0000, which no
// cell can hold, and the bidi controls, which would hide a change of direction, written as
// U+FFFD.
std::string XlsxCellText(const Text& value);

}  // namespace korvane
