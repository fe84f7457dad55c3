#include "platform/sqlite/sqlite_history_store.h"

#include <gtest/gtest.h>
#include <sqlite3.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include "platform/system/path_text.h"
#include "testing/run_program.h"
#include "text/error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;

class SqliteHistoryStoreTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // Tests of this binary may run side by side: each in a folder named after it and a clock
    // reading.
    folder_ = fs::temp_directory_path() /
              ("korvane-history-" +
               std::to_string(std::chrono::steady_clock::now().time_since_epoch().count()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(folder_);
  }
  void TearDown() override { fs::remove_all(folder_); }
  fs::path File() const { return folder_ / "sub" / "history.sqlite3"; }

  static HistoryEntry Entry(int n) {
    const Text s = ToText(n);
    return {0,
            u"2024-05-10 12:00:0" + s,
            u"http://m/goods.html?goods_id=" + s,
            s,
            u"商品" + s + u"\t\"引号\"",
            u"9212",
            u"女装==>上衣==>T恤==>短袖T恤"};
  }

  fs::path folder_;
};

TEST_F(SqliteHistoryStoreTest, KeepsTheNewestWithinTheLimitAcrossReopening) {
  {
    SqliteHistoryStore store(File());
    EXPECT_TRUE(store.Latest(0).empty());
    store.Clear();
    EXPECT_FALSE(fs::exists(File()));  // nothing made before the first row
    store.Add({Entry(1), Entry(2), Entry(3)}, 100);
    store.Add({Entry(4)}, 3);  // the oldest goes
  }
  SqliteHistoryStore store(File());
  const std::vector<HistoryEntry> rows = store.Latest(0);
  ASSERT_EQ(rows.size(), 3u);
  for (std::size_t k = 0; k < rows.size(); ++k) {
    HistoryEntry expected = Entry(4 - static_cast<int>(k));
    expected.id = rows[k].id;
    EXPECT_EQ(rows[k], expected);
  }
  EXPECT_GT(rows[0].id, rows[1].id);
  EXPECT_EQ(store.Latest(2).size(), 2u);
  store.Clear();
  EXPECT_TRUE(store.Latest(0).empty());
  store.Add({Entry(5)}, 1);
  EXPECT_EQ(store.Latest(0).size(), 1u);
}

TEST_F(SqliteHistoryStoreTest, AFileThatIsNoHistoryIsRefused) {
  fs::create_directories(File().parent_path());
  std::ofstream(File()) << "this is not a database, just some text long enough to be a header";
  SqliteHistoryStore store(File());
  EXPECT_THROW(store.Latest(0), PlatformError);
  EXPECT_THROW(store.Add({Entry(1)}, 10), PlatformError);
}

// A writer killed in the middle of its transactions leaves every committed row readable.
TEST_F(SqliteHistoryStoreTest, AKilledWriterLeavesAWholeHistory) {
  { SqliteHistoryStore(File()).Add({Entry(0)}, 1000000); }
  // Ctrl-C with no handler ends the writer wherever it is, as a crash would: once it has
  // committed a few batches of its own, so it is caught in the middle of writing.
  const auto writing = [&] {
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::seconds(30);
    while (std::chrono::steady_clock::now() < giveUp &&
           SqliteHistoryStore(File()).Latest(0).size() < 1000) {
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
  };
  const testing::ProgramRun run =
      testing::RunProgram(KORVANE_HISTORY_WRITER, {PathUtf8(File())}, {}, writing);
  EXPECT_EQ(run.exitStatus, -1) << run.err;  // it did not end by itself

  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(File().string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* check = nullptr;
  ASSERT_EQ(sqlite3_prepare_v2(db, "PRAGMA integrity_check", -1, &check, nullptr), SQLITE_OK);
  ASSERT_EQ(sqlite3_step(check), SQLITE_ROW);
  EXPECT_STREQ(reinterpret_cast<const char*>(sqlite3_column_text(check, 0)), "ok");
  sqlite3_finalize(check);
  sqlite3_close(db);
  SqliteHistoryStore store(File());
  const std::vector<HistoryEntry> rows = store.Latest(0);
  ASSERT_FALSE(rows.empty());
  EXPECT_EQ(rows.size() % 200, 1u);  // whole transactions only, and the first row
}

}  // namespace
}  // namespace korvane
