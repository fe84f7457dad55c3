#include "tools/lib/sqlite_report_store.h"

#include <sqlite3.h>
#include <unistd.h>

#include <filesystem>
#include <stdexcept>

namespace korvane::tools {

namespace {

// The layout this build writes; a file's PRAGMA user_version says which one it holds.
constexpr int kSchemaVersion = 1;

[[noreturn]] void Fail(sqlite3* db) {
  throw std::runtime_error(std::string("report store: ") + sqlite3_errmsg(db));
}

sqlite3_stmt* Prepare(sqlite3* db, const char* sql) {
  sqlite3_stmt* statement = nullptr;
  if (sqlite3_prepare_v2(db, sql, -1, &statement, nullptr) != SQLITE_OK) Fail(db);
  return statement;
}

// Owns one prepared statement and finalizes it on every way out, including an exception from Step.
class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db), statement_(Prepare(db, sql)) {}
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail(db_);
  }
  std::string Text(int column) {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    // The byte count is asked for after the text, because fetching the text may convert the value
    // and change its size. Using it keeps zero bytes inside the value.
    const int size = sqlite3_column_bytes(statement_, column);
    return value == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(size));
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }

 private:
  sqlite3* db_;
  sqlite3_stmt* statement_;
};

void Execute(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  while (statement.Step()) {
  }
}

int SchemaVersion(sqlite3* db) {
  Statement statement(db, "PRAGMA user_version");
  return statement.Step() ? static_cast<int>(statement.Int(0)) : 0;
}

}  // namespace

SqliteReportStore::SqliteReportStore(const std::string& path) {
  // Run by hand, the unit's --reports names a folder only systemd makes (StateDirectory=):
  // say which folder and how to make it, not SQLite's "unable to open database file".
  const std::filesystem::path folder = std::filesystem::path(path).parent_path();
  if (!folder.empty()) {
    std::error_code error;
    if (!std::filesystem::is_directory(folder, error)) {
      throw std::runtime_error("report store " + path + ": the folder " + folder.string() +
                               " does not exist; make it (mkdir -p " + folder.string() +
                               ", owned by the user korvane-service runs as) or name a file "
                               "elsewhere with --reports");
    }
    if (::access(folder.c_str(), W_OK | X_OK) != 0) {
      throw std::runtime_error("report store " + path + ": the folder " + folder.string() +
                               " is not writable by this user; run korvane-service as its "
                               "owner (the package's user: sudo -u korvane korvane-service ...) "
                               "or name a file elsewhere with --reports");
    }
  }
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    Close();
    throw std::runtime_error("report store " + path + ": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    Execute(db_, "PRAGMA journal_mode=WAL");
    Execute(db_, "PRAGMA synchronous=FULL");
    Execute(db_, "BEGIN IMMEDIATE");
    const int version = SchemaVersion(db_);
    if (version > kSchemaVersion) {
      Execute(db_, "ROLLBACK");
      throw std::runtime_error("report store " + path + " was made by a newer korvane-service");
    }
    // Files from before the version was recorded hold the same table at version 0.
    Execute(db_,
            "CREATE TABLE IF NOT EXISTS reports ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " goods_id TEXT NOT NULL,"
            " cat_id TEXT NOT NULL,"
            " kind TEXT NOT NULL,"
            " reported_at TEXT NOT NULL,"
            " client_address TEXT NOT NULL)");
    Execute(db_, "PRAGMA user_version=1");
    Execute(db_, "COMMIT");
    insert_ = Prepare(db_,
                      "INSERT INTO reports (goods_id, cat_id, kind, reported_at, client_address)"
                      " VALUES (?1, ?2, ?3, ?4, ?5)");
  } catch (...) {
    Close();
    throw;
  }
}

SqliteReportStore::~SqliteReportStore() { Close(); }

void SqliteReportStore::Close() {
  // The statement goes first, because sqlite3_close refuses a connection that still has one. Both
  // calls accept null, so Close also works half-way through construction.
  sqlite3_finalize(insert_);
  insert_ = nullptr;
  sqlite3_close(db_);
  db_ = nullptr;
}

std::int64_t SqliteReportStore::Add(const StoredReport& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  return Insert(report);
}

std::vector<std::int64_t> SqliteReportStore::AddAll(const std::vector<StoredReport>& reports) {
  std::lock_guard<std::mutex> lock(mutex_);
  std::vector<std::int64_t> ids;
  ids.reserve(reports.size());
  if (sqlite3_exec(db_, "BEGIN IMMEDIATE", nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_);
  try {
    for (const StoredReport& report : reports) ids.push_back(Insert(report));
    if (sqlite3_exec(db_, "COMMIT", nullptr, nullptr, nullptr) != SQLITE_OK) Fail(db_);
  } catch (...) {
    sqlite3_exec(db_, "ROLLBACK", nullptr, nullptr, nullptr);
    throw;
  }
  return ids;
}

std::int64_t SqliteReportStore::Insert(const StoredReport& report) {
  const std::string* values[] = {&report.goodsId, &report.catId, &report.kind, &report.reportedAt,
                                 &report.clientAddress};
  int index = 1;
  for (const std::string* value : values) {
    if (sqlite3_bind_text(insert_, index++, value->data(), static_cast<int>(value->size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail(db_);
    }
  }
  const int rc = sqlite3_step(insert_);
  const std::string error = rc == SQLITE_DONE ? std::string() : sqlite3_errmsg(db_);
  sqlite3_reset(insert_);
  sqlite3_clear_bindings(insert_);
  if (rc != SQLITE_DONE) throw std::runtime_error("report store: " + error);
  return sqlite3_last_insert_rowid(db_);
}

std::vector<StoredReport> SqliteReportStore::All() {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement select(db_,
                   "SELECT id, goods_id, cat_id, kind, reported_at, client_address"
                   " FROM reports ORDER BY id");
  std::vector<StoredReport> reports;
  while (select.Step()) {
    reports.push_back({select.Int(0), select.Text(1), select.Text(2), select.Text(3),
                       select.Text(4), select.Text(5)});
  }
  return reports;
}

}  // namespace korvane::tools
