#include "app/startup.h"

#include <gtest/gtest.h>

#include <optional>

#include "app/client_id.h"
#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

constexpr char16_t kProbeA[] = u"http://a.test/soft/vexlo/get_lm2.asp";
constexpr char16_t kProbeB[] = u"http://b.test/soft/vexlo/get_lm2.asp";
constexpr char16_t kVersionA[] = u"http://a.test/soft/vexlo/s_ver.txt";
constexpr char16_t kVersionB[] = u"http://b.test/soft/vexlo/s_ver.txt";
constexpr char16_t kEmulation[] =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Microsoft\\Internet Explorer\\MAIN\\FeatureControl\\"
    u"FEATURE_BROWSER_EMULATION\\Korvane.exe";
constexpr char16_t kEmulationWow64[] =
    u"HKEY_LOCAL_MACHINE\\SOFTWARE\\Wow6432Node\\Microsoft\\Internet Explorer\\MAIN\\"
    u"FeatureControl\\FEATURE_BROWSER_EMULATION\\Korvane.exe";
constexpr char16_t kNewerVersion[] = u"已有最新版本,请下载更新";
#ifdef _WIN32
constexpr char16_t kRestartPath[] = u"/opt/korvane/Korvane.exe";
#else
constexpr char16_t kRestartPath[] = u"/opt/korvane/Korvane";
#endif

// With this reply the expected lists show the same address asked twice before startup moves on,
// whereas a plain empty reply is asked for once.
const fakes::FakeResponse kSilent{"", -1};

// The service as addresses without their cache-buster; anything unknown answers empty.
struct StartupFixture : ::testing::Test {
  StartupFixture() { Wire(f); }
  void Wire(fakes::FakeRuntime& g) {
    // Fake time moves on with each pump call, so the wait for a silent base ends after a few calls
    // and without real waiting.
    g.pump.advanceSecondsPerCall = 1;
    // With this value present RunStartup returns at its first registry check; without it the run
    // would write the value and end in kRestart.
    g.registry.values[kEmulation] = u"11000";
    // Captures the fixture, not a copy of the map: a later assignment to service takes effect
    // without wiring again, and a wired runtime must not send requests after the fixture is gone.
    g.http.route = [this](const Text& url) {
      const auto it = service.find(Before(url, u"?").value_or(url));
      return it == service.end() ? fakes::FakeResponse{} : it->second;
    };
  }
  // What was asked of the service, without the cache-busters.
  std::vector<Text> Asked(fakes::FakeRuntime& g) {
    std::vector<Text> paths;
    for (const Text& url : g.http.SentUrls()) paths.push_back(Before(url, u"?").value_or(url));
    return paths;
  }
  std::map<Text, fakes::FakeResponse> service;
  fakes::FakeRuntime f;
};

TEST_F(StartupFixture, ProbesAThenBAndKeepsTheOrderOnlyWhenAAnswers) {
  struct Case {
    const char* name;
    fakes::FakeResponse a, b;
    const char16_t* primary;
    std::vector<Text> asked;
    const char16_t* text14;
  };
  const fakes::FakeResponse profileA{"x#3# vexlo#0#http://help.a/catid.html#14#"};
  const fakes::FakeResponse profileB{"vexlo#0#http://help.b/catid.html#14#"};
  const Case cases[] = {
      {"A answers",
       profileA,
       profileB,
       u"http://a.test/soft/",
       {kProbeA, kVersionA},
       u"http://help.a/catid.html"},
      {"A empty",
       {""},
       profileB,
       u"http://b.test/soft/",
       {kProbeA, kProbeB, kVersionB},
       u"http://help.b/catid.html"},
      {"A silent",
       kSilent,
       profileB,
       u"http://b.test/soft/",
       {kProbeA, kProbeA, kProbeB, kVersionB},
       u"http://help.b/catid.html"},
      {"A without marker, B silent",
       {"VEXLO#0#http://help.a/#14#"},
       kSilent,
       u"http://b.test/soft/",
       {kProbeA, kProbeB, kProbeB},
       u""},
      {"both without marker", {"busy"}, {"busy"}, u"http://b.test/soft/", {kProbeA, kProbeB}, u""},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    Wire(g);
    service = {{kProbeA, c.a}, {kProbeB, c.b}, {kVersionA, {"2.5"}}, {kVersionB, {"2.5"}}};
    EXPECT_EQ(RunStartup(g.rt), StartupOutcome::kShowWindow) << c.name;
    EXPECT_EQ(g.rt.session.primaryBase, c.primary) << c.name;
    EXPECT_EQ(g.rt.session.secondaryBase, Text(c.primary) == u"http://a.test/soft/"
                                              ? u"http://b.test/soft/"
                                              : u"http://a.test/soft/")
        << c.name;
    EXPECT_EQ(Asked(g), c.asked) << c.name;
    EXPECT_EQ(g.rt.session.helpAddress, c.text14) << c.name;
    EXPECT_TRUE(g.form1.messages.empty()) << c.name;
  }
}

TEST_F(StartupFixture, EachRequestCarriesAFreshCacheBusterBelow100000) {
  service = {{kProbeA, {""}}, {kProbeB, {"vexlo#0#"}}, {kVersionB, {"2.5"}}};
  // The fake counts up from here within the bound: 99998, 99999, then 0, since 100000 itself lies
  // outside it.
  f.random.next = 99998;
  RunStartup(f.rt);
  EXPECT_EQ(f.http.SentUrls(), (std::vector<Text>{u"http://a.test/soft/vexlo/get_lm2.asp?99998",
                                                  u"http://b.test/soft/vexlo/get_lm2.asp?99999",
                                                  u"http://b.test/soft/vexlo/s_ver.txt?0"}));
  EXPECT_EQ(f.random.draws, (std::vector<int>{100000, 100000, 100000}));
}

TEST_F(StartupFixture, AProfileWithoutPairsEmptiesTheHelpAddressAndStillChecksTheVersion) {
  service = {{kProbeA, {"vexlo"}}, {kVersionA, {"2.6"}}};
  f.rt.session.helpAddress = u"http://old.help/";
  f.form1.answers = {MessageAnswer::kCancel};
  RunStartup(f.rt);
  EXPECT_EQ(f.rt.session.helpAddress, u"");
  EXPECT_EQ(Asked(f), (std::vector<Text>{kProbeA, kVersionA}));
  EXPECT_EQ(f.form1.messages, std::vector<Text>{kNewerVersion});
}

TEST_F(StartupFixture, OffersOnlyAVersionThatRoundsAbove2Point5) {
  struct Case {
    std::string reply;
    MessageAnswer answer;
    bool prompts;
  };
  const Case cases[] = {
      {"2.5", MessageAnswer::kOk, false},
      {"2.54", MessageAnswer::kOk, false},
      {"2.549", MessageAnswer::kOk, false},
      {"2.55", MessageAnswer::kOk, true},
      {"2.56", MessageAnswer::kOk, true},
      {"2.56", MessageAnswer::kCancel, true},
      {"2.6", MessageAnswer::kOk, true},
      {"2.6", MessageAnswer::kCancel, true},
      {" 3 ", MessageAnswer::kOk, true},
      {"1.9", MessageAnswer::kOk, false},
      {"", MessageAnswer::kOk, false},
      {"v2.6", MessageAnswer::kOk, false},
      {"new", MessageAnswer::kOk, false},
      // The file is edited by hand: line breaks and blanks around the number are no matter.
      {"2.6\n", MessageAnswer::kCancel, true},
      {"2.6\r\n", MessageAnswer::kCancel, true},
      {"\r\n 2.6\t\r\n", MessageAnswer::kCancel, true},
      {"2.5\r\n", MessageAnswer::kOk, false},
      {"2.\n6", MessageAnswer::kOk, false},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    Wire(g);
    service = {{kProbeA, {"vexlo#0#"}}, {kVersionA, {c.reply}}};
    g.form1.answers = {c.answer};
    EXPECT_EQ(RunStartup(g.rt), StartupOutcome::kShowWindow);
    EXPECT_EQ(g.form1.messages.size(), c.prompts ? 1U : 0U) << c.reply;
    if (c.prompts) {
      EXPECT_EQ(g.form1.messages[0], kNewerVersion);
      EXPECT_EQ(g.form1.messageButtons[0], MessageButtons::kOkCancel);
    }
    const bool opens = c.prompts && c.answer == MessageAnswer::kOk;
    EXPECT_EQ(g.shell.opened,
              opens ? std::vector<Text>{u"http://b.test/soft/vexlo"} : std::vector<Text>{})
        << c.reply;
  }
}

TEST_F(StartupFixture, WithBothBasesSilentTheWindowIsStillMadeReady) {
  service = {{kProbeA, kSilent}, {kProbeB, kSilent}};
  EnterBusyState(f.rt.form1, u"正在查询。。。");
  EXPECT_EQ(RunStartup(f.rt), StartupOutcome::kShowWindow);
  EXPECT_EQ(f.rt.session.primaryBase, u"http://b.test/soft/");
  EXPECT_EQ(Asked(f), (std::vector<Text>{kProbeA, kProbeA, kProbeB, kProbeB}));
  EXPECT_TRUE(f.form1.messages.empty());
  EXPECT_EQ(f.rt.session.clientId, ClientId(f.system));
  EXPECT_EQ(f.form1.windowCaption, u"Korvanev2.5");
  EXPECT_FALSE(f.form1.busy);
  EXPECT_LE(f.pump.calls, 4 * 5);
  // The window tells why lookups will not work, in a line of its own.
  EXPECT_FALSE(f.rt.session.serviceReachable);
  EXPECT_EQ(f.form1.serviceNotice, u"无法连接服务器，请检查网络后重试");
}

TEST_F(StartupFixture, AnsweringBaseLeavesNoServiceNotice) {
  service = {{kProbeA, kSilent}, {kProbeB, {"vexlo#0#"}}, {kVersionB, {"2.5"}}};
  RunStartup(f.rt);
  EXPECT_TRUE(f.rt.session.serviceReachable);
  EXPECT_EQ(f.form1.serviceNotice, u"");
}

TEST_F(StartupFixture, RestartsOnceOnlyAfterTheEmulationValueWasWrittenAndSticks) {
  struct Case {
    const char* name;
    bool wow64;
    std::optional<Text> value;
    bool failRead, failWrite, dropWrites;
    // Whether a write is attempted; a refused or dropped one counts too, since the fake records it
    // all the same.
    bool writes;
    StartupOutcome outcome;
  };
  // A restart needs a wrong or missing value, a write that goes through and a second read that
  // finds 11000. In the last case reading fails both times, so the value counts as missing, is
  // written, and cannot be confirmed: the window is shown.
  const Case cases[] = {
      {"value present", false, u"11000", false, false, false, false, StartupOutcome::kShowWindow},
      {"wrong value", false, u"10001", false, false, false, true, StartupOutcome::kRestart},
      {"no value", false, std::nullopt, false, false, false, true, StartupOutcome::kRestart},
      {"wow64, no value", true, std::nullopt, false, false, false, true, StartupOutcome::kRestart},
      {"write refused", false, u"10001", false, true, false, true, StartupOutcome::kShowWindow},
      {"write does not stick", false, u"10001", false, false, true, true,
       StartupOutcome::kShowWindow},
      {"registry unreadable", false, u"11000", true, false, false, true,
       StartupOutcome::kShowWindow},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    Wire(g);
    const Text path = c.wow64 ? kEmulationWow64 : kEmulation;
    // Drops the value Wire put in, which would make the "no value" case find 11000.
    g.registry.values.clear();
    if (c.value) g.registry.values[path] = *c.value;
    g.system.wow64 = c.wow64;
    g.registry.failRead = c.failRead;
    g.registry.failWrite = c.failWrite;
    g.registry.dropWrites = c.dropWrites;

    EXPECT_EQ(RunStartup(g.rt), c.outcome) << c.name;
    EXPECT_EQ(g.registry.reads.at(0), path) << c.name;
    using Writes = std::vector<std::pair<Text, std::uint32_t>>;
    const Writes expectedWrites = c.writes ? Writes{{path, 11000}} : Writes{};
    EXPECT_EQ(g.registry.writes, expectedWrites) << c.name;
    const bool restarts = c.outcome == StartupOutcome::kRestart;
    EXPECT_EQ(g.shell.started, restarts ? std::vector<Text>{kRestartPath} : std::vector<Text>{})
        << c.name;
    EXPECT_EQ(g.form1.closed, restarts) << c.name;

    if (restarts) {
      // The new instance finds the value and goes on normally.
      fakes::FakeRuntime next;
      Wire(next);
      next.system.wow64 = c.wow64;
      // Carries over what the first run left in the registry in place of Wire's own value; a
      // second write or start here would mean restarting without end.
      next.registry.values = g.registry.values;
      EXPECT_EQ(RunStartup(next.rt), StartupOutcome::kShowWindow) << c.name;
      EXPECT_TRUE(next.registry.writes.empty()) << c.name;
      EXPECT_TRUE(next.shell.started.empty()) << c.name;
    }
  }
}

}  // namespace
}  // namespace korvane
