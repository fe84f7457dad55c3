/*
 * Feeds ParseProgramCommandLine argument lists and hand-made environment maps, and checks the
 * action, text, options and warnings that come back. The process's own environment is not read, so
 * variables set on the machine do not affect the results. The tests cover normal runs, the
 * option's precedence over the environment, help and version, and refusals. Most work through a
 * table of cases, and a failed action check prints the refusal text or the last argument to tell
 * which case it was.
 */
#include "app/qt/program_options.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "korvane/version.h"

namespace korvane {
namespace {

using Action = ParsedCommandLine::Action;
using Args = std::vector<std::string>;
using ::testing::HasSubstr;
using ::testing::StartsWith;

TEST(ProgramOptionsTest, RunsWithTheSettingsAndLookupsGiven) {
  struct Case {
    Args args;
    Text serviceBaseA, appTitle;
    std::vector<std::string> lookups;
    bool exitAfter;
  };
  // Taken from a default Settings, so a change of the default address does not break the cases
  // that leave it alone.
  const Text defaultA = Settings{}.ServiceBaseA;
  // An empty list must still run, though it lacks even the program name. The third case sets
  // ServiceBaseA twice and expects the second address, mixes "--set X" with "--set=X", and passes
  // a title outside ASCII.
  const Case cases[] = {
      {{}, defaultA, u"Korvane", {}, false},
      {{"Korvane"}, defaultA, u"Korvane", {}, false},
      {{"Korvane", "--set", "ServiceBaseA=http://127.0.0.1:1/soft/", "--set=AppTitle=类目", "--set",
        "ServiceBaseA=http://127.0.0.1:2/soft/"},
       u"http://127.0.0.1:2/soft/",
       u"类目",
       {},
       false},
      {{"Korvane", "--lookup", "9212", "--lookup=http://x/goods.html?goods_id=1",
        "--exit-after-lookups"},
       defaultA,
       u"Korvane",
       {"9212", "http://x/goods.html?goods_id=1"},
       true},
      // Qt's own options and the browser engine's arguments are not ours to refuse.
      {{"Korvane", "-platform", "offscreen", "-style=fusion", "-reverse", "--no-sandbox",
        "--lookup", "1", "--webEngineArgs", "--remote-debugging-port=9000", "stray"},
       defaultA,
       u"Korvane",
       {"1"},
       false},
  };
  for (const Case& c : cases) {
    // Every case also gets the title from the environment, so the one that sets AppTitle shows the
    // option overriding it.
    const ParsedCommandLine parsed =
        ParseProgramCommandLine(c.args, {{"KORVANE_APP_TITLE", "Korvane"}});
    ASSERT_EQ(parsed.action, Action::kRun) << parsed.text;
    EXPECT_EQ(parsed.options.settings.ServiceBaseA, c.serviceBaseA);
    EXPECT_EQ(parsed.options.settings.AppTitle, c.appTitle);
    EXPECT_EQ(parsed.options.lookups, c.lookups);
    EXPECT_EQ(parsed.options.exitAfterLookups, c.exitAfter);
  }
}

// ServiceBaseB is given both ways and the option's port 2 must win; MarketMobileBase comes from
// the environment alone. KORVANE_SERVICE_BASEA is no known variable, so ServiceBaseA must keep its
// default.
TEST(ProgramOptionsTest, TheOptionWinsOverTheEnvironmentAndMisspeltVariablesAreTold) {
  const ParsedCommandLine parsed =
      ParseProgramCommandLine({"Korvane", "--set", "ServiceBaseB=http://127.0.0.1:2/soft/"},
                              {{"KORVANE_SERVICE_BASE_B", "http://127.0.0.1:1/soft/"},
                               {"KORVANE_MARKET_MOBILE_BASE", "http://127.0.0.1:3/"},
                               {"KORVANE_SERVICE_BASEA", "http://127.0.0.1:4/soft/"}});
  ASSERT_EQ(parsed.action, Action::kRun);
  EXPECT_EQ(parsed.options.settings.ServiceBaseB, u"http://127.0.0.1:2/soft/");
  EXPECT_EQ(parsed.options.settings.MarketMobileBase, u"http://127.0.0.1:3/");
  EXPECT_EQ(parsed.options.settings.ServiceBaseA, Settings{}.ServiceBaseA);
  // Exactly one warning shows that the two correctly spelt variables raise none. The misspelt name
  // is one edit from KORVANE_SERVICE_BASE_A and two from KORVANE_SERVICE_BASE_B, so the first is
  // suggested.
  ASSERT_EQ(parsed.warnings.size(), 1U);
  EXPECT_THAT(parsed.warnings[0], HasSubstr("KORVANE_SERVICE_BASE_A?"));
}

TEST(ProgramOptionsTest, HelpAndVersionWinOverRunning) {
  // Help must win with a lookup present and also when it comes last, after a --set.
  for (const Args& args : {Args{"Korvane", "--help"}, Args{"Korvane", "-h", "--lookup", "1"},
                           Args{"Korvane", "--set", "ServiceBaseA=x", "--help"}}) {
    const ParsedCommandLine parsed = ParseProgramCommandLine(args, {});
    ASSERT_EQ(parsed.action, Action::kShowHelp) << args.back();
    EXPECT_THAT(parsed.text, StartsWith("Usage: Korvane [options]\n"));
    for (const char* mentioned : {"--set <Name=Value>", "--lookup <TEXT>", "--exit-after-lookups",
                                  "--version", "ServiceBaseA", "KORVANE_SERVICE_BASE_A",
                                  "AnsiCodePage", "KORVANE_ANSI_CODE_PAGE", "Exit status:"}) {
      EXPECT_THAT(parsed.text, HasSubstr(mentioned));
    }
    // Qt's own options are accepted but must stay hidden from the help.
    EXPECT_THAT(parsed.text, ::testing::Not(HasSubstr("platform")));
  }
  const ParsedCommandLine version = ParseProgramCommandLine({"Korvane", "--version"}, {});
  EXPECT_EQ(version.action, Action::kShowVersion);
  EXPECT_EQ(version.text, std::string("Korvane ") + kVersion + "\n");
}

TEST(ProgramOptionsTest, RefusesWhatItCannotReadWithAShortUsage) {
  struct Case {
    Args args;
    std::string reason;
  };
  // The reasons come from three places: Qt's parser, the check for stray arguments, and
  // LoadSettings. They are compared as prefixes because some messages go on, as the one for
  // NoSuchSetting does with " in --set".
  const Case cases[] = {
      {{"Korvane", "--lookpu", "1"}, "Korvane: Unknown option 'lookpu'."},
      {{"Korvane", "-x"}, "Korvane: Unknown option 'x'."},
      {{"Korvane", "--lookup"}, "Korvane: Missing value after '--lookup'."},
      {{"Korvane", "--set"}, "Korvane: Missing value after '--set'."},
      {{"Korvane", "--set", "NoSuchSetting=1"}, "Korvane: unknown setting \"NoSuchSetting\""},
      {{"Korvane", "--set", "ServiceBaseA"}, "Korvane: --set takes Name=Value"},
      {{"Korvane", "9212"}, "Korvane: unexpected argument 9212"},
      {{"Korvane", "--version=2"}, "Korvane: Unexpected value after '--version'."},
  };
  for (const Case& c : cases) {
    const ParsedCommandLine parsed = ParseProgramCommandLine(c.args, {});
    ASSERT_EQ(parsed.action, Action::kRefuse) << c.args.back();
    EXPECT_THAT(parsed.text, StartsWith(c.reason));
    // The leading newline checks that the usage starts on a line of its own.
    EXPECT_THAT(parsed.text, HasSubstr("\nUsage: Korvane [options]\n"));
    EXPECT_THAT(parsed.text, HasSubstr("Korvane --help"));
  }
  // MarketWebDomains needs two values, so "a" alone would be refused; with --help the settings are
  // not loaded and the help is shown.
  EXPECT_EQ(
      ParseProgramCommandLine({"Korvane", "--set", "MarketWebDomains=a", "--help"}, {}).action,
      Action::kShowHelp);
}

}  // namespace
}  // namespace korvane
