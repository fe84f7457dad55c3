// Category error reports, kept in SQLite. Each report is committed to disk (WAL, synchronous
// FULL) before the request is answered, so a report that was acknowledged survives the
// process being killed right afterwards.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>
#include <vector>

struct sqlite3;

namespace korvane::tools {

struct StoredReport {
  std::int64_t id = 0;
  std::string goodsId;
  std::string catId;
  std::string kind;        // the request's f: "1" no category, "2" wrong category
  std::string reportedAt;  // UTC, "YYYY-MM-DDTHH:MM:SSZ"
  std::string clientAddress;
};

class ReportStore {
 public:
  // Opens or creates the file; throws std::runtime_error when SQLite refuses.
  explicit ReportStore(const std::string& path);
  ~ReportStore();
  ReportStore(const ReportStore&) = delete;
  ReportStore& operator=(const ReportStore&) = delete;

  // Returns the new report's id once it is on disk.
  std::int64_t Add(const StoredReport& report);
  std::vector<StoredReport> All();

 private:
  std::mutex mutex_;
  sqlite3* db_ = nullptr;
};

// The reports as a JSON document: {"reports":[{"id":1,"goods_id":"...",...}]}.
std::string ReportsToJson(const std::vector<StoredReport>& reports);

}  // namespace korvane::tools
