#include "tools/lib/postgres_report_store.h"

#include <libpq-fe.h>

#include <cstdlib>
#include <stdexcept>

namespace korvane::tools {

namespace {

// The layout this build writes, recorded in korvane_schema.
constexpr int kSchemaVersion = 1;
// Serialises schema creation between service processes that start at the same moment.
constexpr char kSchemaLock[] = "SELECT pg_advisory_xact_lock(4630174702)";

// Prepared statements belong to one database session, so these names work only on a connection
// that has been through PrepareStatements.
constexpr char kInsert[] = "korvane_insert_report";
constexpr char kSelectAll[] = "korvane_select_reports";

// Copies libpq's message, without its trailing newline, into the exception, so the caller may
// close the connection afterwards.
[[noreturn]] void Fail(PGconn* connection, const std::string& what) {
  std::string message = PQerrorMessage(connection);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) message.pop_back();
  throw std::runtime_error("report store (PostgreSQL): " + what + ": " + message);
}

// Owns a PGresult and clears it on leaving scope, also when Fail throws; copying is off because
// two owners would clear it twice. A null result reads as not ok, and PQclear accepts null.
class Result {
 public:
  explicit Result(PGresult* result) : result_(result) {}
  ~Result() { PQclear(result_); }
  Result(const Result&) = delete;
  Result& operator=(const Result&) = delete;
  bool ok() const {
    const ExecStatusType status = PQresultStatus(result_);
    return status == PGRES_COMMAND_OK || status == PGRES_TUPLES_OK;
  }
  int rows() const { return PQntuples(result_); }
  std::string Text(int row, int column) const {
    return {PQgetvalue(result_, row, column),
            static_cast<std::size_t>(PQgetlength(result_, row, column))};
  }
  // Results are asked for in text format, so an integer column arrives as decimal digits.
  std::int64_t Int(int row, int column) const {
    return std::strtoll(PQgetvalue(result_, row, column), nullptr, 10);
  }

 private:
  PGresult* result_;
};

void Execute(PGconn* connection, const char* sql) {
  const Result result(PQexec(connection, sql));
  if (!result.ok()) Fail(connection, sql);
}

// Runs as one transaction. The advisory lock lasts until COMMIT or ROLLBACK, so a second process
// starting at the same time waits, then reads version 1 and skips the creation. PostgreSQL rolls
// back table creation too, so a failure leaves no half-made schema.
void CreateSchema(PGconn* connection) {
  Execute(connection, "BEGIN");
  try {
    Execute(connection, kSchemaLock);
    Execute(connection, "CREATE TABLE IF NOT EXISTS korvane_schema (version integer NOT NULL)");
    // max over an empty table is null; coalesce turns it into 0, which marks a new database.
    const Result found(PQexec(connection, "SELECT coalesce(max(version), 0) FROM korvane_schema"));
    if (!found.ok()) Fail(connection, "reading the schema version");
    const std::int64_t version = found.Int(0, 0);
    if (version > kSchemaVersion) {
      throw std::runtime_error(
          "report store (PostgreSQL): the database was set up by a newer korvane-service");
    }
    if (version == 0) {
      Execute(connection,
              "CREATE TABLE reports ("
              " id bigserial PRIMARY KEY,"
              " goods_id text NOT NULL,"
              " cat_id text NOT NULL,"
              " kind text NOT NULL,"
              " reported_at timestamptz NOT NULL,"
              " client_address text NOT NULL)");
      Execute(connection, "INSERT INTO korvane_schema (version) VALUES (1)");
    }
    Execute(connection, "COMMIT");
  } catch (...) {
    // The outcome of the rollback is dropped so that the first error is the one rethrown.
    PQclear(PQexec(connection, "ROLLBACK"));
    throw;
  }
}

void PrepareStatements(PGconn* connection) {
  const Result insert(PQprepare(connection, kInsert,
                                "INSERT INTO reports (goods_id, cat_id, kind, reported_at,"
                                " client_address) VALUES ($1, $2, $3, $4::timestamptz, $5)"
                                " RETURNING id",
                                5, nullptr));
  if (!insert.ok()) Fail(connection, "preparing the insert");
  // The time is formatted in UTC whatever the session's time zone: a report stored as 10:00:00+02
  // reads back with T08:00:00Z. Fractions of a second are cut off.
  const Result select(PQprepare(connection, kSelectAll,
                                "SELECT id, goods_id, cat_id, kind,"
                                " to_char(reported_at AT TIME ZONE 'UTC',"
                                " 'YYYY-MM-DD\"T\"HH24:MI:SS\"Z\"'), client_address"
                                " FROM reports ORDER BY id",
                                0, nullptr));
  if (!select.ok()) Fail(connection, "preparing the select");
}

void IgnoreNotice(void*, const char*) {}

PGconn* Connect(const std::string& address) {
  // A failed connection still yields an object, which holds the error text and has to be finished.
  // Hence Fail reads the message first and the catch block closes the connection after.
  PGconn* connection = PQconnectdb(address.c_str());
  if (connection == nullptr) throw std::runtime_error("report store (PostgreSQL): out of memory");
  if (PQstatus(connection) != CONNECTION_OK) {
    try {
      Fail(connection, "cannot connect");
    } catch (...) {
      PQfinish(connection);
      throw;
    }
  }
  // "relation already exists, skipping" and the like would land on the service's stderr.
  PQsetNoticeProcessor(connection, IgnoreNotice, nullptr);
  Execute(connection, "SET client_encoding TO 'UTF8'");
  return connection;
}

}  // namespace

// One pooled connection for the length of one call; a connection that broke is reset before
// it goes back, so the next caller finds it usable or fails on its own.
class PostgresReportStore::Lease {
 public:
  // Blocks without a time limit until another Lease returns a connection. The predicate is checked
  // again under the lock after each wake-up.
  explicit Lease(PostgresReportStore& store) : store_(store) {
    std::unique_lock<std::mutex> lock(store_.mutex_);
    store_.released_.wait(lock, [&] { return !store_.idle_.empty(); });
    connection_ = store_.idle_.back();
    store_.idle_.pop_back();
  }
  ~Lease() {
    if (PQstatus(connection_) == CONNECTION_BAD) {
      // A reset opens a new session, which has lost the prepared statements, so they are prepared
      // again. This happens before the connection is back in idle_, where another thread could
      // take it.
      PQreset(connection_);
      if (PQstatus(connection_) == CONNECTION_OK) {
        try {
          PrepareStatements(connection_);
        } catch (const std::runtime_error&) {
          // Ignored: the next call on this connection fails and reports it.
        }
      }
    }
    {
      // The inner scope releases the mutex before notify_one, so the woken thread does not run
      // straight into a held lock. idle_ began as a copy of all_, so this push_back stays within
      // its capacity.
      std::lock_guard<std::mutex> lock(store_.mutex_);
      store_.idle_.push_back(connection_);
    }
    store_.released_.notify_one();
  }
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  PGconn* get() const { return connection_; }

 private:
  PostgresReportStore& store_;
  PGconn* connection_ = nullptr;
};

// A count of 0 is raised to 1, since with an empty pool the first Lease would wait forever. The
// schema has to exist before PrepareStatements, whose statements name the reports table.
PostgresReportStore::PostgresReportStore(const std::string& address, std::size_t connections) {
  try {
    for (std::size_t i = 0; i < std::max<std::size_t>(connections, 1); ++i) {
      all_.push_back(Connect(address));
      if (i == 0) CreateSchema(all_.back());
      PrepareStatements(all_.back());
    }
  } catch (...) {
    for (PGconn* connection : all_) PQfinish(connection);
    throw;
  }
  idle_ = all_;
}

// Closes through all_, which lists leased connections as well as idle ones, so no Add or All may
// still be running.
PostgresReportStore::~PostgresReportStore() {
  for (PGconn* connection : all_) PQfinish(connection);
}

std::int64_t PostgresReportStore::Add(const StoredReport& report) {
  const Lease lease(*this);
  // These pointers borrow the report's strings for the length of the call. Text parameters end at
  // their first NUL, so anything after one would be lost.
  const char* values[] = {report.goodsId.c_str(), report.catId.c_str(), report.kind.c_str(),
                          report.reportedAt.c_str(), report.clientAddress.c_str()};
  // A single statement outside a transaction block commits on its own before it answers.
  const Result inserted(PQexecPrepared(lease.get(), kInsert, 5, values, nullptr, nullptr, 0));
  if (!inserted.ok() || inserted.rows() != 1) Fail(lease.get(), "storing a report");
  return inserted.Int(0, 0);
}

std::vector<std::int64_t> PostgresReportStore::AddAll(const std::vector<StoredReport>& reports) {
  const Lease lease(*this);
  std::vector<std::int64_t> ids;
  ids.reserve(reports.size());
  Execute(lease.get(), "BEGIN");
  try {
    for (const StoredReport& report : reports) {
      const char* values[] = {report.goodsId.c_str(), report.catId.c_str(), report.kind.c_str(),
                              report.reportedAt.c_str(), report.clientAddress.c_str()};
      const Result inserted(PQexecPrepared(lease.get(), kInsert, 5, values, nullptr, nullptr, 0));
      if (!inserted.ok() || inserted.rows() != 1) Fail(lease.get(), "storing a report");
      ids.push_back(inserted.Int(0, 0));
    }
    Execute(lease.get(), "COMMIT");
  } catch (...) {
    PQclear(PQexec(lease.get(), "ROLLBACK"));
    throw;
  }
  return ids;
}

std::vector<StoredReport> PostgresReportStore::All() {
  const Lease lease(*this);
  const Result selected(PQexecPrepared(lease.get(), kSelectAll, 0, nullptr, nullptr, nullptr, 0));
  if (!selected.ok()) Fail(lease.get(), "reading the reports");
  std::vector<StoredReport> reports;
  reports.reserve(static_cast<std::size_t>(selected.rows()));
  for (int row = 0; row < selected.rows(); ++row) {
    reports.push_back({selected.Int(row, 0), selected.Text(row, 1), selected.Text(row, 2),
                       selected.Text(row, 3), selected.Text(row, 4), selected.Text(row, 5)});
  }
  return reports;
}

}  // namespace korvane::tools
