// korvane-cli's command line: options no command knows, "--" before a text starting with "-",
// and numbers that are no catID.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "testing/raw_server.h"
#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "text/text.h"

namespace korvane::testing {
namespace {

// Every endpoint on a loopback port nobody listens on: a command that got past its command
// line would end with a status of its own, not 64, and reach nothing.
std::vector<std::string> NowhereSettings() {
  const std::string nowhere = "http://127.0.0.1:" + std::to_string(UnusedLoopbackPort()) + "/";
  return {
      "--set", "ServiceBaseA=" + nowhere + "soft/", "--set", "ServiceBaseB=" + nowhere + "soft/",
      "--set", "MarketMobileBase=" + nowhere,       "--set", "OpenApiEndpoint=" + nowhere,
      "--set", "CompanionPageUrl=" + nowhere};
}

// The subcommands as --help lists them ("  or:  korvane-cli NAME ..."), so a new one is
// checked too.
std::vector<std::string> Subcommands() {
  const ProgramRun help = RunProgram(KORVANE_CLI_PATH, {"--help"});
  std::vector<std::string> names;
  const std::string marker = "  or:  korvane-cli ";
  for (std::size_t at = 0; (at = help.out.find(marker, at)) != std::string::npos;) {
    at += marker.size();
    names.push_back(help.out.substr(at, help.out.find_first_of(" \n", at) - at));
  }
  return names;
}

TEST(CliArgumentsTest, EveryCommandRefusesAnOptionItDoesNotKnowWithItsUsage) {
  const std::vector<std::string> names = Subcommands();
  ASSERT_GE(names.size(), 4u);
  for (const std::string& name : names) {
    for (const std::vector<std::string>& tail : std::vector<std::vector<std::string>>{
             {"--bogus", "短袖"}, {"短袖", "--bogus"}, {"-x", "短袖"}, {"--bogus=1", "短袖"}}) {
      std::vector<std::string> args = NowhereSettings();
      args.push_back(name);
      args.insert(args.end(), tail.begin(), tail.end());
      SCOPED_TRACE(name + " " + tail[0] + " " + tail[1]);
      const ProgramRun run = RunProgram(KORVANE_CLI_PATH, args);
      EXPECT_EQ(run.exitStatus, 64);
      const std::string option = tail[0] == "短袖" ? tail[1] : tail[0];
      EXPECT_NE(run.err.find("korvane-cli: unknown option " + option + "\n"), std::string::npos)
          << run.err;
      EXPECT_NE(run.err.find("usage: korvane-cli " + name + " "), std::string::npos) << run.err;
      EXPECT_TRUE(run.out.empty()) << run.out;
    }
  }
}

TEST(CliArgumentsTest, AnOptionWithoutItsValueIsRefused) {
  const struct {
    std::vector<std::string> args;
    std::string message;
  } cases[] = {
      {{"batch", "list.txt", "-o"}, "korvane-cli: -o needs a file name\n"},
      {{"find", "T恤", "--limit"}, "korvane-cli: --limit needs a number\n"},
      // A flag takes no value.
      {{"lookup", "--json=yes", "9212"}, "korvane-cli: unknown option --json=yes\n"},
  };
  for (const auto& c : cases) {
    std::vector<std::string> args = NowhereSettings();
    args.insert(args.end(), c.args.begin(), c.args.end());
    const ProgramRun run = RunProgram(KORVANE_CLI_PATH, args);
    EXPECT_EQ(run.exitStatus, 64) << c.message;
    EXPECT_NE(run.err.find(c.message), std::string::npos) << run.err;
  }
}

class CliLookupInputTest : public ::testing::Test {
 protected:
  ProgramRun Cli(const std::vector<std::string>& args) {
    std::vector<std::string> all = standIn.SetArgs();
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(KORVANE_CLI_PATH, all);
  }
  StandIn standIn;
  const std::string path = ToUtf8(SampleGoodsCase("open").expectedCategory);
};

// A catID is digits (full-width ones too, blanks around allowed); any other number is refused
// like any input that is neither a goods address nor a catID, and "--" lets such text through.
TEST_F(CliLookupInputTest, OnlyDigitsAreACatIdAndDashDashEndsTheOptions) {
  const std::string refused = "输入有误";
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string out;  // the whole standard output
  } cases[] = {
      {{"lookup", "9212"}, 0, "商品名：\n商品类目：" + path + "\n"},
      {{"lookup", "９２１２"}, 0, "商品名：\n商品类目：" + path + "\n"},
      {{"lookup", " 9212 "}, 0, "商品名：\n商品类目：" + path + "\n"},
      {{"lookup", "--", "9212"}, 0, "商品名：\n商品类目：" + path + "\n"},
      {{"lookup", "-5"}, 2, ""},
      {{"lookup", "1.5"}, 2, ""},
      {{"lookup", "-1.5e3"}, 2, ""},
      {{"lookup", "+9212"}, 2, ""},
      {{"lookup", "9,212"}, 2, ""},
      {{"lookup", "-"}, 2, ""},
      {{"lookup", "--", "-5"}, 2, ""},
      {{"lookup", "--", "--json"}, 2, ""},
      {{"lookup", "--", "--help"}, 2, ""},
      {{"lookup", "--json", "--", "-5"},
       2,
       R"({"goodsName":"","category":"","ok":false,"outcome":"refused"})"
       "\n"},
      {{"lookup", "--", "--set=AppTitle=x"}, 2, ""},
      // After "--" an option is one more input: two inputs are a wrong command line.
      {{"lookup", "--", "9212", "--json"}, 64, ""},
  };
  for (const auto& c : cases) {
    std::string trace;
    for (const std::string& arg : c.args) trace += "[" + arg + "]";
    SCOPED_TRACE(trace);
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.exitStatus == 2) {
      EXPECT_NE(run.err.find(refused), std::string::npos) << run.err;
    }
  }
  EXPECT_TRUE(standIn.Reports().empty());
}

// find takes words after "--" that start with "-" as words.
TEST_F(CliLookupInputTest, FindTakesAWordStartingWithADashAfterDashDash) {
  const ProgramRun words = Cli({"find", "--limit", "1", "--", "T恤", "-短袖"});
  EXPECT_EQ(words.exitStatus, 1) << words.err;
  EXPECT_EQ(words.err.find("unknown option"), std::string::npos) << words.err;
  const ProgramRun found = Cli({"find", "--limit", "1", "--", "短袖T恤"});
  EXPECT_EQ(found.exitStatus, 0) << found.err;
}

}  // namespace
}  // namespace korvane::testing
