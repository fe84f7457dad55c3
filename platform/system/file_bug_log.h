// The released program's bug log: one line per bug in <data folder>/korvane.log, kept small by
// moving a full file aside to korvane.log.1 (the one before it is dropped).
#pragma once

#include <cstdint>
#include <filesystem>
#include <map>
#include <string>

#include "platform/bug_log.h"

namespace korvane {

inline constexpr char kBugLogName[] = "korvane.log";
inline constexpr std::uintmax_t kBugLogRotateBytes = 1024 * 1024;

class FileBugLog : public BugLog {
 public:
  explicit FileBugLog(std::filesystem::path file, std::uintmax_t rotateBytes = kBugLogRotateBytes);
  // "2027-01-03T00:40:12Z Command7 std::out_of_range: what", control characters as blanks.
  // A log that cannot be written loses the line; the user is told of the bug all the same.
  void Write(const BugReport& report) noexcept override;
  const std::filesystem::path& file() const { return file_; }

 private:
  std::filesystem::path file_;
  std::uintmax_t rotateBytes_;
};

// The program's data folder without Qt: KORVANE_DATA_DIR, else Korvane's folder under
// XDG_DATA_HOME or ~/.local/share (on Windows %LOCALAPPDATA%). Empty when none is known.
std::filesystem::path ProgramDataFolderIn(const std::map<std::string, std::string>& environment);

}  // namespace korvane
