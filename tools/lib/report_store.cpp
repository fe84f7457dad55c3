/*
 * Picks the report store from the form of its location and renders stored reports as one JSON
 * object.
 */
#include "tools/lib/report_store.h"

#include "tools/lib/json_text.h"
#include "tools/lib/postgres_report_store.h"
#include "tools/lib/sqlite_report_store.h"

namespace korvane::tools {

bool IsPostgresLocation(const std::string& location) {
  // rfind from position 0 can match only at the start, so it serves as a prefix test.
  return location.rfind("postgresql://", 0) == 0 || location.rfind("postgres://", 0) == 0;
}

std::unique_ptr<ReportStore> OpenReportStore(const std::string& location, std::size_t connections) {
  if (IsPostgresLocation(location)) {
    return std::make_unique<PostgresReportStore>(location, connections);
  }
  // Any other location goes to SQLite, where the connection count is not used.
  return std::make_unique<SqliteReportStore>(location);
}

std::string ReportsToJson(const std::vector<StoredReport>& reports) {
  // An empty list gives {"reports":[]}; the comma goes before each report but the first.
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
