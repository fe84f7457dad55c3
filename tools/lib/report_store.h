// Category error reports and where they are kept. A store answers Add only once the report
// is durable, so a report that was acknowledged survives the service being killed right
// afterwards. Two stores: an SQLite file for one machine, and a PostgreSQL database that
// several service processes can share.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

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
  virtual ~ReportStore() = default;
  // Returns the new report's id once it is durable; throws std::runtime_error otherwise.
  virtual std::int64_t Add(const StoredReport& report) = 0;
  // The reports in one transaction, all or none: their ids once they are durable.
  virtual std::vector<std::int64_t> AddAll(const std::vector<StoredReport>& reports) = 0;
  // Every report, in the order the store took them.
  virtual std::vector<StoredReport> All() = 0;
};

inline constexpr std::size_t kDefaultReportConnections = 8;

// "postgresql://..." or "postgres://..." (a libpq connection address) names a PostgreSQL
// database; anything else is the path of an SQLite file. Creates the schema when it is
// missing and refuses one made by a newer service. `connections` sizes PostgreSQL's pool.
// Throws std::runtime_error with a message that holds no password.
std::unique_ptr<ReportStore> OpenReportStore(const std::string& location,
                                             std::size_t connections = kDefaultReportConnections);

bool IsPostgresLocation(const std::string& location);

// The reports as a JSON document: {"reports":[{"id":1,"goods_id":"...",...}]}.
std::string ReportsToJson(const std::vector<StoredReport>& reports);

}  // namespace korvane::tools
