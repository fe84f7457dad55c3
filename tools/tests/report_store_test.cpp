// The same storage cases against both report stores: an SQLite file, and a PostgreSQL
// database on a server this test starts for itself.
#include "tools/lib/report_store.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <libpq-fe.h>
#include <sqlite3.h>

#include <filesystem>
#include <set>
#include <stdexcept>
#include <thread>

#include "testing/scratch_postgres.h"

namespace korvane::tools {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using testing::ScratchPostgres;

enum class Backend { kSqlite, kPostgres };

// Runs the statement directly in the store's database, behind the store's back.
void ExecuteDirectly(Backend backend, const std::string& location, const char* sql) {
  if (backend == Backend::kSqlite) {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(location.c_str(), &db), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(db, sql, nullptr, nullptr, nullptr), SQLITE_OK) << sqlite3_errmsg(db);
    sqlite3_close(db);
    return;
  }
  PGconn* connection = PQconnectdb(location.c_str());
  PGresult* result = PQexec(connection, sql);
  EXPECT_EQ(PQresultStatus(result), PGRES_COMMAND_OK) << PQerrorMessage(connection);
  PQclear(result);
  PQfinish(connection);
}

class ReportStoreTest : public ::testing::TestWithParam<Backend> {
 protected:
  void SetUp() override {
    if (GetParam() == Backend::kSqlite) {
      char pattern[] = "/tmp/korvane-store-XXXXXX";
      ASSERT_NE(mkdtemp(pattern), nullptr);
      folder_ = pattern;
      location_ = folder_ + "/reports.sqlite3";
      return;
    }
    std::string whyNot;
    postgres_ = ScratchPostgres::Start(&whyNot);
    if (!postgres_) GTEST_SKIP() << "PostgreSQL store not tested: " << whyNot;
    location_ = postgres_->NewDatabase();
  }
  void TearDown() override {
    if (!folder_.empty()) std::filesystem::remove_all(folder_);
  }

  std::unique_ptr<ScratchPostgres> postgres_;
  std::string folder_;
  std::string location_;
};

StoredReport Report(std::string goodsId, std::string catId, std::string kind,
                    std::string reportedAt = "2024-05-10T01:59:30Z",
                    std::string client = "127.0.0.1") {
  return {0,
          std::move(goodsId),
          std::move(catId),
          std::move(kind),
          std::move(reportedAt),
          std::move(client)};
}

TEST_P(ReportStoreTest, KeepsEveryFieldAsSentInTheOrderTaken) {
  const StoredReport cases[] = {
      Report("434539589175", "9212", "2"),
      Report("606079998169", "", "1", "2023-12-31T23:59:59Z", "::1"),
      Report("1", "女装==>上衣", "2", "2024-02-29T00:00:00Z", "::ffff:10.1.2.3"),
      Report("2", "1'); DROP TABLE reports; --", "1"),
      Report("3", "$1 \\x00 %s ?", "2"),
      Report("99999999999999999999", std::string(256, '7'), std::string(16, 'k')),
  };
  std::vector<std::int64_t> ids;
  {
    const std::unique_ptr<ReportStore> store = OpenReportStore(location_, 2);
    for (const StoredReport& report : cases) ids.push_back(store->Add(report));
  }
  // Reopened: the schema is found, not made again over the reports.
  const std::vector<StoredReport> stored = OpenReportStore(location_, 2)->All();
  ASSERT_EQ(stored.size(), std::size(cases));
  for (std::size_t i = 0; i < stored.size(); ++i) {
    EXPECT_EQ(stored[i].id, ids[i]);
    if (i > 0) {
      EXPECT_GT(stored[i].id, stored[i - 1].id);
    }
    EXPECT_EQ(stored[i].goodsId, cases[i].goodsId);
    EXPECT_EQ(stored[i].catId, cases[i].catId) << i;
    EXPECT_EQ(stored[i].kind, cases[i].kind);
    EXPECT_EQ(stored[i].reportedAt, cases[i].reportedAt);
    EXPECT_EQ(stored[i].clientAddress, cases[i].clientAddress);
  }
}

TEST_P(ReportStoreTest, TakesReportsFromManyThreadsAtOnceWithoutLosingOne) {
  const std::unique_ptr<ReportStore> store = OpenReportStore(location_, 4);
  constexpr int kThreads = 12;
  constexpr int kEach = 40;
  std::vector<std::thread> threads;
  std::vector<std::vector<std::int64_t>> ids(kThreads);
  for (int t = 0; t < kThreads; ++t) {
    threads.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) {
        ids[t].push_back(store->Add(Report(std::to_string(t * 1000 + i), "9212", "2")));
      }
    });
  }
  for (std::thread& thread : threads) thread.join();

  std::set<std::int64_t> answered;
  for (const auto& list : ids) answered.insert(list.begin(), list.end());
  std::set<std::int64_t> kept;
  std::set<std::string> goods;
  for (const StoredReport& report : store->All()) {
    kept.insert(report.id);
    goods.insert(report.goodsId);
  }
  EXPECT_EQ(answered.size(), static_cast<std::size_t>(kThreads * kEach));
  EXPECT_EQ(kept, answered);
  EXPECT_EQ(goods.size(), static_cast<std::size_t>(kThreads * kEach));
}

// A group of reports is one transaction: a report the database refuses takes the others of
// its group with it, and the store goes on taking groups afterwards.
TEST_P(ReportStoreTest, StoresAGroupWholeOrNotAtAll) {
  std::unique_ptr<ReportStore> store = OpenReportStore(location_, 2);
  const std::vector<std::int64_t> ids =
      store->AddAll({Report("11", "9212", "2"), Report("12", "9212", "1")});
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_LT(ids[0], ids[1]);
  ExecuteDirectly(GetParam(), location_,
                  GetParam() == Backend::kSqlite
                      ? "CREATE TRIGGER refuse BEFORE INSERT ON reports WHEN NEW.goods_id = '13'"
                        " BEGIN SELECT RAISE(ABORT, 'refused'); END"
                      : "ALTER TABLE reports ADD CONSTRAINT refuse CHECK (goods_id <> '13')");
  EXPECT_THROW(
      store->AddAll({Report("14", "9212", "2"), Report("13", "9212", "2"), Report("15", "", "1")}),
      std::runtime_error);
  EXPECT_EQ(store->AddAll({Report("16", "9212", "2")}).size(), 1u);
  std::vector<std::string> goods;
  for (const StoredReport& report : store->All()) goods.push_back(report.goodsId);
  EXPECT_EQ(goods, (std::vector<std::string>{"11", "12", "16"}));
}

TEST_P(ReportStoreTest, RefusesAStoreSetUpByANewerService) {
  OpenReportStore(location_, 1)->Add(Report("1", "9212", "2"));
  ExecuteDirectly(GetParam(), location_,
                  GetParam() == Backend::kSqlite ? "PRAGMA user_version=2"
                                                 : "UPDATE korvane_schema SET version = 2");
  try {
    OpenReportStore(location_, 1);
    ADD_FAILURE() << "opened a store of a newer layout";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("newer korvane-service"));
  }
}

TEST(ReportStoreLocationTest, PostgresAddressesChooseThePostgresStore) {
  EXPECT_TRUE(IsPostgresLocation("postgresql://korvane@db.localhost/reports"));
  EXPECT_TRUE(IsPostgresLocation("postgres:///reports?host=/run/postgresql"));
  EXPECT_FALSE(IsPostgresLocation("reports.sqlite3"));
  EXPECT_FALSE(IsPostgresLocation("/srv/postgresql://x"));
  try {
    OpenReportStore("postgresql://korvane:hunter2@127.0.0.1:1/reports?connect_timeout=2", 1);
    ADD_FAILURE() << "connected to nothing";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), Not(HasSubstr("hunter2")));
    EXPECT_THAT(e.what(), HasSubstr("PostgreSQL"));
  }
}

// Started by hand without systemd, the unit's /var/lib/korvane may not exist: the message names
// that folder and how to make it.
TEST(ReportStoreLocationTest, AMissingFolderIsNamedWithHowToMakeIt) {
  char pattern[] = "/tmp/korvane-store-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string missing = std::string(pattern) + "/var/lib/korvane";
  try {
    OpenReportStore(missing + "/reports.sqlite3", 1);
    ADD_FAILURE() << "opened a store in a folder that does not exist";
  } catch (const std::runtime_error& e) {
    EXPECT_THAT(e.what(), HasSubstr("the folder " + missing + " does not exist"));
    EXPECT_THAT(e.what(), HasSubstr("mkdir -p " + missing));
    EXPECT_THAT(e.what(), Not(HasSubstr("unable to open")));
  }
  EXPECT_FALSE(std::filesystem::exists(missing));
  std::filesystem::remove_all(pattern);
}

INSTANTIATE_TEST_SUITE_P(BothStores, ReportStoreTest,
                         ::testing::Values(Backend::kSqlite, Backend::kPostgres),
                         [](const ::testing::TestParamInfo<Backend>& info) {
                           return info.param == Backend::kSqlite ? "Sqlite" : "Postgres";
                         });

}  // namespace
}  // namespace korvane::tools
