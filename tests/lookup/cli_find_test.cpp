// korvane-cli find against the stand-in service: the bundled category tree searched by name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/stand_in.h"

namespace korvane::testing {
namespace {

class CliFindTest : public ::testing::Test {
 protected:
  ProgramRun Find(const std::vector<std::string>& args,
                  const std::vector<std::string>& settings = {}) {
    std::vector<std::string> all = standIn.SetArgs();
    all.insert(all.end(), settings.begin(), settings.end());
    all.push_back("find");
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(KORVANE_CLI_PATH, all);
  }

  StandIn standIn;
};

TEST_F(CliFindTest, PrintsTheBestMatchesOnePerLine) {
  const struct {
    std::vector<std::string> args;
    std::string out;
  } cases[] = {
      {{"男士", "ｔ恤"},
       "3997\t男装==>上装==>男士T恤==>男士短袖T恤\n"
       "26204\t男装==>上装==>男士T恤==>男士背心\n"
       "5504\t男装==>上装==>男士T恤==>POLO衫\n"},
      {{"短袖 t恤"},
       "9212\t女装==>上衣==>T恤==>短袖T恤\n"
       "3997\t男装==>上装==>男士T恤==>男士短袖T恤\n"},
      {{"T恤", "--limit", "2"},
       "9212\t女装==>上衣==>T恤==>短袖T恤\n"
       "16835\t女装==>上衣==>T恤==>长袖T恤\n"},
      {{"--limit=1", "--json", "t恤"},
       "[{\"catId\":\"9212\",\"path\":\"女装==>上衣==>T恤==>短袖T恤\"}]\n"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.front());
    const ProgramRun run = Find(c.args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
}

// "女装" occurs in the tree, yet "冰箱 女装" finds nothing: one matching word is not enough. A failed
// download also exits with 1, so only the error text tells it from no match.
TEST_F(CliFindTest, NoMatchExitsOneAndABadCommandLineIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::vector<std::string> settings;
    int exitStatus;
    std::string out, err;
  } cases[] = {
      {{"冰箱", "女装"}, {}, 1, "", ""},
      {{"--json", "洗衣机不存在"}, {}, 1, "[]\n", ""},
      // The tables cannot be fetched: nothing is found, and the seller hears why.
      {{"T恤"}, {"--set", "ServiceBaseA=http://127.0.0.1:1/soft/"}, 1, "", "类目表下载失败"},
      {{}, {}, 64, "", "usage"},
      {{" "}, {}, 64, "", "usage"},
      {{"T恤", "--limit", "0"}, {}, 64, "", "--limit"},
      {{"T恤", "--limit", "-3"}, {}, 64, "", "--limit"},
      {{"T恤", "--limit"}, {}, 64, "", "--limit"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.args.empty() ? "(none)" : c.args.front());
    const ProgramRun run = Find(c.args, c.settings);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_EQ(run.out, c.out);
    // An empty string is found in any text, so expected silence needs an exact comparison.
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_NE(run.err.find(c.err), std::string::npos) << run.err;
    }
  }
}

}  // namespace
}  // namespace korvane::testing
