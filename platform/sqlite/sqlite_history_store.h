// The history in <data folder>/history.sqlite3, through SQLite's C API.
#pragma once

#include <filesystem>

#include "platform/history_store.h"

struct sqlite3;

namespace korvane {

// The program's data folder without Qt, found as the window finds it: $KORVANE_DATA_DIR,
// else Korvane's folder in the user's data place (XDG_DATA_HOME or ~/.local/share; on
// Windows %LOCALAPPDATA%). Empty when none of them is known.
std::filesystem::path ProgramDataPath();

class SqliteHistoryStore : public HistoryStore {
 public:
  // The file is opened (and made, with its folder) on the first Add, so a command that keeps
  // no history leaves no file behind; reading or clearing a history never written finds it
  // empty.
  explicit SqliteHistoryStore(std::filesystem::path file);
  ~SqliteHistoryStore() override;
  SqliteHistoryStore(const SqliteHistoryStore&) = delete;
  SqliteHistoryStore& operator=(const SqliteHistoryStore&) = delete;

  void Add(const std::vector<HistoryEntry>& entries, std::size_t limit) override;
  std::vector<HistoryEntry> Latest(std::size_t limit) override;
  void Clear() override;

  const std::filesystem::path& File() const { return file_; }

 private:
  sqlite3* Db();
  void Exec(const char* sql);

  std::filesystem::path file_;
  sqlite3* db_ = nullptr;
};

}  // namespace korvane
