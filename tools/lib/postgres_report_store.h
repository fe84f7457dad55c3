// Reports in a PostgreSQL database through libpq, for several service processes that share
// them: a pool of connections, each with its statements prepared, and every report
// committed before Add returns.
#pragma once

#include <condition_variable>
#include <mutex>
#include <string>
#include <vector>

#include "tools/lib/report_store.h"

struct pg_conn;

namespace korvane::tools {

class PostgresReportStore : public ReportStore {
 public:
  // `address` is a libpq connection address ("postgresql://user@host/db?..."); a password
  // is better kept in PGPASSWORD or a password file, since flags show in process lists.
  // Opens `connections` connections (at least one) and creates the schema when the database
  // has none; throws std::runtime_error when that fails.
  PostgresReportStore(const std::string& address, std::size_t connections);
  ~PostgresReportStore() override;
  PostgresReportStore(const PostgresReportStore&) = delete;
  PostgresReportStore& operator=(const PostgresReportStore&) = delete;

  std::int64_t Add(const StoredReport& report) override;
  std::vector<std::int64_t> AddAll(const std::vector<StoredReport>& reports) override;
  std::vector<StoredReport> All() override;

 private:
  class Lease;

  std::mutex mutex_;
  std::condition_variable released_;
  std::vector<pg_conn*> idle_;  // REQUIRES: mutex_ is held
  std::vector<pg_conn*> all_;
};

}  // namespace korvane::tools
