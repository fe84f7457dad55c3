// Reports in one SQLite file: WAL with synchronous=FULL, so every committed report is on
// disk, and one connection shared under a lock, which suits one service process.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "tools/lib/report_store.h"

struct sqlite3;
struct sqlite3_stmt;

namespace korvane::tools {

class SqliteReportStore : public ReportStore {
 public:
  // Opens or creates the file; throws std::runtime_error when SQLite refuses.
  explicit SqliteReportStore(const std::string& path);
  ~SqliteReportStore() override;
  SqliteReportStore(const SqliteReportStore&) = delete;
  SqliteReportStore& operator=(const SqliteReportStore&) = delete;

  std::int64_t Add(const StoredReport& report) override;
  std::vector<std::int64_t> AddAll(const std::vector<StoredReport>& reports) override;
  std::vector<StoredReport> All() override;

 private:
  void Close();
  // REQUIRES: mutex_ is held.
  std::int64_t Insert(const StoredReport& report);

  std::mutex mutex_;
  sqlite3* db_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;  // REQUIRES: mutex_ is held while it is used
};

}  // namespace korvane::tools
