#include "tools/lib/report_store.h"

#include <sqlite3.h>

#include <stdexcept>

#include "tools/lib/json_text.h"

namespace korvane::tools {

namespace {

class Statement {
 public:
  Statement(sqlite3* db, const char* sql) : db_(db) {
    if (sqlite3_prepare_v2(db, sql, -1, &statement_, nullptr) != SQLITE_OK) {
      throw std::runtime_error(std::string("report store: ") + sqlite3_errmsg(db));
    }
  }
  ~Statement() { sqlite3_finalize(statement_); }
  Statement(const Statement&) = delete;
  Statement& operator=(const Statement&) = delete;

  void Bind(int index, const std::string& value) {
    if (sqlite3_bind_text(statement_, index, value.data(), static_cast<int>(value.size()),
                          SQLITE_TRANSIENT) != SQLITE_OK) {
      Fail();
    }
  }
  // True while a row is available.
  bool Step() {
    const int rc = sqlite3_step(statement_);
    if (rc == SQLITE_ROW) return true;
    if (rc == SQLITE_DONE) return false;
    Fail();
  }
  std::string Text(int column) {
    const unsigned char* value = sqlite3_column_text(statement_, column);
    const int size = sqlite3_column_bytes(statement_, column);
    return value == nullptr
               ? std::string()
               : std::string(reinterpret_cast<const char*>(value), static_cast<std::size_t>(size));
  }
  std::int64_t Int(int column) { return sqlite3_column_int64(statement_, column); }

 private:
  [[noreturn]] void Fail() {
    throw std::runtime_error(std::string("report store: ") + sqlite3_errmsg(db_));
  }
  sqlite3* db_;
  sqlite3_stmt* statement_ = nullptr;
};

void Execute(sqlite3* db, const char* sql) {
  Statement statement(db, sql);
  while (statement.Step()) {
  }
}

}  // namespace

ReportStore::ReportStore(const std::string& path) {
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE, nullptr) !=
      SQLITE_OK) {
    const std::string message = db_ != nullptr ? sqlite3_errmsg(db_) : "out of memory";
    sqlite3_close(db_);
    db_ = nullptr;
    throw std::runtime_error("report store " + path + ": " + message);
  }
  try {
    sqlite3_busy_timeout(db_, 5000);
    Execute(db_, "PRAGMA journal_mode=WAL");
    Execute(db_, "PRAGMA synchronous=FULL");
    Execute(db_,
            "CREATE TABLE IF NOT EXISTS reports ("
            " id INTEGER PRIMARY KEY AUTOINCREMENT,"
            " goods_id TEXT NOT NULL,"
            " cat_id TEXT NOT NULL,"
            " kind TEXT NOT NULL,"
            " reported_at TEXT NOT NULL,"
            " client_address TEXT NOT NULL)");
  } catch (...) {
    sqlite3_close(db_);
    db_ = nullptr;
    throw;
  }
}

ReportStore::~ReportStore() { sqlite3_close(db_); }

std::int64_t ReportStore::Add(const StoredReport& report) {
  std::lock_guard<std::mutex> lock(mutex_);
  Statement insert(db_,
                   "INSERT INTO reports (goods_id, cat_id, kind, reported_at, client_address)"
                   " VALUES (?1, ?2, ?3, ?4, ?5)");
  insert.Bind(1, report.goodsId);
  insert.Bind(2, report.catId);
  insert.Bind(3, report.kind);
  insert.Bind(4, report.reportedAt);
  insert.Bind(5, report.clientAddress);
  insert.Step();
  return sqlite3_last_insert_rowid(db_);
}

std::vector<StoredReport> ReportStore::All() {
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

std::string ReportsToJson(const std::vector<StoredReport>& reports) {
  std::string json = "{\"reports\":[";
  for (std::size_t i = 0; i < reports.size(); ++i) {
    const StoredReport& r = reports[i];
    if (i > 0) json += ",";
    json += "{\"id\":" + std::to_string(r.id) + ",\"goods_id\":" + JsonString(r.goodsId) +
            ",\"cat_id\":" + JsonString(r.catId) + ",\"kind\":" + JsonString(r.kind) +
            ",\"reported_at\":" + JsonString(r.reportedAt) +
            ",\"client_address\":" + JsonString(r.clientAddress) + "}";
  }
  return json + "]}";
}

}  // namespace korvane::tools
