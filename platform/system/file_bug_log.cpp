/*
 * Appends one UTC-stamped line per bug to a log file, and works out the data folder from a map of
 * environment variables. FileBugLog::Write builds the whole line first, because its length decides
 * whether the present file is moved aside before the append. No file stays open between calls, and
 * failures end inside Write.
 */
#include "platform/system/file_bug_log.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <system_error>
#include <utility>

#include "platform/system/path_text.h"

namespace korvane {

namespace {

// Splits the clock into a date and the rest of that day: 90061 seconds after the epoch are day 1
// and 3661 seconds, so 1970-01-02T01:01:01Z.
std::string UtcNow() {
  using namespace std::chrono;
  const auto now = floor<seconds>(system_clock::now());
  const auto day = floor<days>(now);
  const year_month_day date{day};
  const hh_mm_ss time{now - day};
  char stamp[32];
  std::snprintf(stamp, sizeof stamp, "%04d-%02u-%02uT%02d:%02d:%02dZ",
                static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                static_cast<int>(time.minutes().count()), static_cast<int>(time.seconds().count()));
  return stamp;
}

// One bug, one line: a what() that holds a line break must not start a record of its own.
void AppendOneLine(std::string& line, std::string_view text) {
  // The cast matters where char is signed: the bytes of a non-ASCII UTF-8 letter would be
  // negative, so below 0x20, and turn into blanks.
  for (const char c : text) line += static_cast<unsigned char>(c) < 0x20 || c == 0x7f ? ' ' : c;
}

}  // namespace

FileBugLog::FileBugLog(std::filesystem::path file, std::uintmax_t rotateBytes)
    : file_(std::move(file)), rotateBytes_(rotateBytes) {}

void FileBugLog::Write(const BugReport& report) noexcept {
  try {
    std::string line = UtcNow() + " ";
    AppendOneLine(line, report.command);
    line += ' ';
    AppendOneLine(line, report.type);
    if (!report.what.empty()) {
      line += ": ";
      AppendOneLine(line, report.what);
    }
    line += '\n';

    std::error_code error;
    std::filesystem::create_directories(file_.parent_path(), error);
    const std::uintmax_t size = std::filesystem::file_size(file_, error);
    // With a limit of 150, a file of 133 bytes and a line of 66 make 199, so the file moves; a sum
    // of exactly 150 does not. A missing file sets error and skips this.
    if (!error && size > 0 && size + line.size() > rotateBytes_) {
      std::filesystem::path older = file_;
      older += ".1";
      // Replaces an earlier .1 file. If it fails, the line still goes to the full file.
      std::filesystem::rename(file_, older, error);
    }
    std::ofstream out(file_, std::ios::binary | std::ios::app);
    out << line;
    out.close();
    // Addresses in a failure's text are the seller's business alone.
    std::filesystem::permissions(
        file_, std::filesystem::perms::owner_read | std::filesystem::perms::owner_write, error);
  } catch (...) {  // a log that cannot be written must not turn one bug into a crash
  }
}

std::filesystem::path ProgramDataFolderIn(const std::map<std::string, std::string>& environment) {
  const auto value = [&](const char* name) {
    const auto it = environment.find(name);
    return it == environment.end() ? std::string() : it->second;
  };
  // A variable set to an empty string counts as unset, so the search goes on.
  if (const std::string dir = value("KORVANE_DATA_DIR"); !dir.empty()) return PathFromUtf8(dir);
#ifdef _WIN32
  if (const std::string local = value("LOCALAPPDATA"); !local.empty()) {
    return PathFromUtf8(local) / "Korvane";
  }
#else
  if (const std::string data = value("XDG_DATA_HOME"); !data.empty()) {
    return PathFromUtf8(data) / "Korvane";
  }
  if (const std::string home = value("HOME"); !home.empty()) {
    return PathFromUtf8(home) / ".local" / "share" / "Korvane";
  }
#endif
  return {};
}

}  // namespace korvane
