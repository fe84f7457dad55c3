// korvane-cli over a service whose static files carry validators: the copies it keeps, what it
// answers when the service is gone, two processes sharing the copies, and "cache clear".
#include <gtest/gtest.h>
#include <stdlib.h>

#include <filesystem>
#include <future>
#include <random>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "testing/validating_server.h"

namespace korvane::testing {
namespace {
namespace fs = std::filesystem;

constexpr char kPath9212[] = "女装==>上衣==>T恤==>短袖T恤";

class CliCacheTest : public ::testing::Test {
 protected:
  CliCacheTest() {
    std::random_device device;
    data_ = fs::temp_directory_path() / ("korvane-cli-cache-" + std::to_string(device()));
    setenv("KORVANE_DATA_DIR", data_.c_str(), 1);
    // The service's files as korvane-service publishes them, served with validators.
    for (const std::string file : {"vexlo/vexlo_f1.txt", "vexlo/vexlo_f2.txt"}) {
      server_.Serve("/soft/" + file, HttpGet(standIn_.serviceBaseA() + file).body);
    }
    server_.Serve("/soft/vexlo/get_lm2.asp",
                  HttpGet(standIn_.serviceBaseA() + "vexlo/get_lm2.asp?na=x").body);
  }
  ~CliCacheTest() override {
    unsetenv("KORVANE_DATA_DIR");
    std::error_code ec;
    fs::remove_all(data_, ec);
  }

  ProgramRun Cli(std::vector<std::string> args) {
    std::vector<std::string> all = standIn_.SetArgs();
    all.insert(all.end(), {"--set", "ServiceBaseA=" + server_.Base(), "--set",
                           "ServiceBaseB=" + server_.Base()});
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(KORVANE_CLI_PATH, all);
  }
  std::size_t CopiesKept() const {
    std::size_t n = 0;
    std::error_code ec;
    for (fs::directory_iterator it(data_ / "cache", ec), end; !ec && it != end; it.increment(ec)) {
      if (it->path().extension() == ".copy") ++n;
    }
    return n;
  }

  StandIn standIn_;
  ValidatingServer server_;
  fs::path data_;
};

TEST_F(CliCacheTest, ASecondLookupIsAnsweredNotModifiedWithTheSameResult) {
  const ProgramRun cold = Cli({"lookup", "9212", "--json"});
  EXPECT_EQ(cold.exitStatus, 0) << cold.err;
  EXPECT_EQ(server_.Answered(304), 0);
  EXPECT_EQ(CopiesKept(), 2u);  // both tables; the rule set stays off the disk
  const ProgramRun warm = Cli({"lookup", "9212", "--json"});
  EXPECT_EQ(warm.out, cold.out);
  EXPECT_EQ(server_.Answered(304), 2);

  // A table that changes is seen at once.
  server_.Serve("/soft/vexlo/vexlo_f2.txt", "#9212*i1d#");
  const ProgramRun changed = Cli({"lookup", "9212", "--json"});
  EXPECT_NE(changed.out, cold.out);
  EXPECT_EQ(server_.Answered(304), 3);
}

TEST_F(CliCacheTest, WithTheServiceGoneFindAndATypedCatIdAnswerFromTheKeptTables) {
  ASSERT_EQ(Cli({"find", "短袖", "t恤"}).exitStatus, 0);
  server_.Stop();

  const ProgramRun find = Cli({"find", "短袖", "t恤", "--limit", "1"});
  EXPECT_EQ(find.exitStatus, 0);
  EXPECT_EQ(find.out, std::string("9212\t") + kPath9212 + "\n");
  EXPECT_NE(find.err.find("离线：类目表来自 20"), std::string::npos) << find.err;
  EXPECT_NE(find.err.find(" 的缓存\n"), std::string::npos) << find.err;

  const ProgramRun json = Cli({"lookup", "9212", "--json"});
  EXPECT_EQ(json.exitStatus, 0);
  EXPECT_EQ(json.out, std::string("{\"goodsName\":\"\",\"category\":\"") + kPath9212 +
                          "\",\"ok\":true,\"outcome\":\"category\",\"offline\":true}\n");
  const ProgramRun text = Cli({"lookup", "9212"});
  EXPECT_EQ(
      text.out.rfind(std::string("商品名：\n商品类目：") + kPath9212 + "  离线：类目表来自 ", 0),
      0u)
      << text.out;

  // Not in the kept tables, or no catID at all: as without a cache.
  const struct {
    std::string input;
  } unreachable[] = {{"987654321"}, {standIn_.GoodsUrl(SampleGoodsCase("open"))}};
  for (const auto& c : unreachable) {
    SCOPED_TRACE(c.input);
    const ProgramRun run = Cli({"lookup", c.input, "--json"});
    EXPECT_EQ(run.exitStatus, 5);
    EXPECT_NE(run.out.find("\"outcome\":\"service_unreachable\"}"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("offline"), std::string::npos);
  }
}

TEST_F(CliCacheTest, AServiceThatAnswersAnErrorIsNotOffline) {
  ASSERT_EQ(Cli({"lookup", "9212"}).exitStatus, 0);
  ValidatingServer broken;  // answers 404 for every table
  std::vector<std::string> args = {"--set", "ServiceBaseA=" + broken.Base(), "find", "t恤"};
  const ProgramRun find = Cli(args);
  EXPECT_EQ(find.exitStatus, 1);
  EXPECT_EQ(find.err.find("离线"), std::string::npos);
}

TEST_F(CliCacheTest, TwoProcessesAtOnceShareTheCopiesWithoutHarm) {
  for (int round = 0; round < 6; ++round) {
    // A new table every other round, so the two replace copies while the other reads them.
    if (round % 2 == 1) {
      server_.Serve("/soft/vexlo/vexlo_f2.txt",
                    HttpGet(standIn_.serviceBaseA() + "vexlo/vexlo_f2.txt").body + "#");
    }
    auto first = std::async(std::launch::async, [&] { return Cli({"lookup", "9212", "--json"}); });
    auto second = std::async(std::launch::async, [&] { return Cli({"find", "短袖", "t恤"}); });
    const ProgramRun a = first.get();
    const ProgramRun b = second.get();
    EXPECT_EQ(a.exitStatus, 0) << a.err;
    EXPECT_NE(a.out.find(kPath9212), std::string::npos);
    EXPECT_EQ(b.exitStatus, 0) << b.err;
  }
  server_.Stop();
  EXPECT_EQ(Cli({"lookup", "9212", "--json"}).exitStatus, 0);  // the copies are whole
}

TEST_F(CliCacheTest, CacheClearRemovesTheCopies) {
  ASSERT_EQ(Cli({"lookup", "9212"}).exitStatus, 0);
  ASSERT_EQ(CopiesKept(), 2u);
  const ProgramRun clear = Cli({"cache", "clear"});
  EXPECT_EQ(clear.exitStatus, 0);
  EXPECT_NE(clear.out.find((data_ / "cache").string()), std::string::npos) << clear.out;
  EXPECT_EQ(CopiesKept(), 0u);
  server_.Stop();
  EXPECT_EQ(Cli({"lookup", "9212"}).exitStatus, 5);
  EXPECT_EQ(Cli({"cache", "empty"}).exitStatus, 64);
}

}  // namespace
}  // namespace korvane::testing
