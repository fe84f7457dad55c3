#include "platform/sqlite/sqlite_history_store.h"

#include <sqlite3.h>

#include <cstdint>
#include <string>
#include <system_error>

#include "platform/system/environment.h"
#include "platform/system/path_text.h"
#include "text/error.h"

namespace korvane {
namespace {

constexpr char kSchema[] =
    "CREATE TABLE IF NOT EXISTS history ("
    " id INTEGER PRIMARY KEY AUTOINCREMENT,"
    " time TEXT NOT NULL, input TEXT NOT NULL, goods_id TEXT NOT NULL,"
    " goods_name TEXT NOT NULL, cat_id TEXT NOT NULL, path TEXT NOT NULL)";

// One prepared statement, finalised however the call ends.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &stmt_, nullptr) != SQLITE_OK) Fail("prepare");
  }
  ~Statement() { sqlite3_finalize(stmt_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, const Text& value) {
    const std::string utf8 = ToUtf8(value);
    if (sqlite3_bind_text(stmt_, index, utf8.data(), static_cast<int>(utf8.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail("bind");
    }
  }
  void Bind(int index, std::int64_t value) {
    if (sqlite3_bind_int64(stmt_, index, value) != SQLITE_OK) Fail("bind");
  }
  // True while a row is there to read.
  bool Step() {
    const int rc = sqlite3_step(stmt_);
    if (rc == SQLITE_ROW) return true;
    if (rc != SQLITE_DONE) Fail("step");
    return false;
  }
  void Reset() {
    sqlite3_reset(stmt_);
    sqlite3_clear_bindings(stmt_);
  }
  Text TextAt(int column) {
    const auto* bytes = reinterpret_cast<const char*>(sqlite3_column_text(stmt_, column));
    const int size = sqlite3_column_bytes(stmt_, column);
    return bytes == nullptr ? Text() : FromUtf8(std::string_view(bytes, size));
  }
  std::int64_t IntAt(int column) { return sqlite3_column_int64(stmt_, column); }

 private:
  [[noreturn]] void Fail(const char* what) {
    throw PlatformError(std::string("history: ") + what + ": " + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* stmt_ = nullptr;
};

}  // namespace

std::filesystem::path ProgramDataPath() {
  const auto env = CurrentEnvironment();
  const auto get = [&env](const char* name) {
    const auto it = env.find(name);
    return it == env.end() ? std::string() : it->second;
  };
  if (const std::string dir = get("KORVANE_DATA_DIR"); !dir.empty()) return PathFromUtf8(dir);
#ifdef _WIN32
  if (const std::string local = get("LOCALAPPDATA"); !local.empty()) {
    return PathFromUtf8(local) / "Korvane";
  }
#else
  if (const std::string xdg = get("XDG_DATA_HOME"); !xdg.empty()) {
    return PathFromUtf8(xdg) / "Korvane";
  }
  if (const std::string home = get("HOME"); !home.empty()) {
    return PathFromUtf8(home) / ".local" / "share" / "Korvane";
  }
#endif
  return {};
}

SqliteHistoryStore::SqliteHistoryStore(std::filesystem::path file) : file_(std::move(file)) {}

SqliteHistoryStore::~SqliteHistoryStore() { sqlite3_close(db_); }

sqlite3* SqliteHistoryStore::Db() {
  if (db_ != nullptr) return db_;
  if (file_.empty()) throw PlatformError("history: no data folder is known");
  std::error_code ignored;
  std::filesystem::create_directories(file_.parent_path(), ignored);
  sqlite3* db = nullptr;
  const std::string name = PathUtf8(file_);
  if (sqlite3_open_v2(name.c_str(), &db, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string why = db != nullptr ? sqlite3_errmsg(db) : "out of memory";
    sqlite3_close(db);
    throw PlatformError("history: cannot open " + name + ": " + why);
  }
  db_ = db;
  sqlite3_busy_timeout(db_, 5000);  // a window and korvane-cli may write at once
  // A command line opens the history for one row: the log is folded into the file by the
  // automatic checkpoints, not by a synced one at every close.
  sqlite3_db_config(db_, SQLITE_DBCONFIG_NO_CKPT_ON_CLOSE, 1, nullptr);
  try {
    // Write-ahead log: a crash mid-write leaves the last committed history whole.
    Exec("PRAGMA journal_mode=WAL");
    Exec("PRAGMA synchronous=NORMAL");
    Exec(kSchema);
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
  return db_;
}

void SqliteHistoryStore::Exec(const char* sql) {
  char* message = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &message) != SQLITE_OK) {
    const std::string why = message != nullptr ? message : sqlite3_errmsg(db_);
    sqlite3_free(message);
    throw PlatformError("history: " + why);
  }
}

void SqliteHistoryStore::Add(const std::vector<HistoryEntry>& entries, std::size_t limit) {
  sqlite3* db = Db();
  Exec("BEGIN IMMEDIATE");
  try {
    Statement insert(db,
                     "INSERT INTO history (time, input, goods_id, goods_name, cat_id, path) "
                     "VALUES (?, ?, ?, ?, ?, ?)");
    for (const HistoryEntry& e : entries) {
      insert.Bind(1, e.time);
      insert.Bind(2, e.input);
      insert.Bind(3, e.goodsId);
      insert.Bind(4, e.goodsName);
      insert.Bind(5, e.catId);
      insert.Bind(6, e.path);
      insert.Step();
      insert.Reset();
    }
    // Ids only grow, so the rows past the limit-th newest are the oldest.
    Statement trim(db,
                   "DELETE FROM history WHERE id <"
                   " (SELECT id FROM history ORDER BY id DESC LIMIT 1 OFFSET ?)");
    trim.Bind(1, static_cast<std::int64_t>(limit == 0 ? 0 : limit - 1));
    trim.Step();
    Exec("COMMIT");
  } catch (...) {
    sqlite3_exec(db, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
}

std::vector<HistoryEntry> SqliteHistoryStore::Latest(std::size_t limit) {
  // Reading makes no file: a history never written is an empty one.
  std::error_code ignored;
  if (db_ == nullptr && !std::filesystem::exists(file_, ignored)) return {};
  Statement select(Db(),
                   "SELECT id, time, input, goods_id, goods_name, cat_id, path FROM history"
                   " ORDER BY id DESC LIMIT ?");
  select.Bind(1, limit == 0 ? std::int64_t{-1} : static_cast<std::int64_t>(limit));
  std::vector<HistoryEntry> rows;
  while (select.Step()) {
    rows.push_back({select.IntAt(0), select.TextAt(1), select.TextAt(2), select.TextAt(3),
                    select.TextAt(4), select.TextAt(5), select.TextAt(6)});
  }
  return rows;
}

void SqliteHistoryStore::Clear() {
  std::error_code ignored;
  if (db_ == nullptr && !std::filesystem::exists(file_, ignored)) return;
  Db();
  Exec("DELETE FROM history");
  // The freed pages go back to the system, so a cleared history takes no room.
  Exec("VACUUM");
}

}  // namespace korvane
