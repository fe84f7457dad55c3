// korvane-cli against the stand-in service and marketplace: what a seller sees for each kind
// of sample goods, and what reaches the service.
#include <gtest/gtest.h>
#include <httplib.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "testing/raw_server.h"
#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "text/text.h"

namespace korvane::testing {
namespace {

const std::string kNotFound = "没找到该商品 类目";
const std::string kGuidance = "请软件右上角先登录拼多多，如果不能登录可以直接输入catID";

// "YYYY-MM-DD HH:MM:SS" of the local clock, moved by seconds.
std::string LocalTimeText(std::time_t seconds) {
  std::tm tm{};
  localtime_r(&seconds, &tm);
  char text[32];
  std::strftime(text, sizeof text, "%Y-%m-%d %H:%M:%S", &tm);
  return text;
}

std::string Shown(const std::string& name, const std::string& category) {
  return "商品名：" + name + "\n商品类目：" + category + "\n";
}
std::string Shown(const SampleGoods& goods) {
  return Shown(ToUtf8(goods.goodsName), ToUtf8(goods.expectedCategory));
}

class CliLookupTest : public ::testing::Test {
 protected:
  // Sellers work at UTC+8: the local wall clock is not Unix time, for the service and the
  // marketplace (children of this process) as for korvane-cli.
  static void SetUpTestSuite() {
    setenv("TZ", "CST-8", 1);
    tzset();
  }

  ProgramRun Cli(const StandIn& service, const std::vector<std::string>& args) {
    std::vector<std::string> all = service.SetArgs();
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(KORVANE_CLI_PATH, all);
  }
  ProgramRun Cli(const std::vector<std::string>& args) { return Cli(standIn, args); }
  ProgramRun Lookup(const SampleGoods& goods) { return Cli({"lookup", standIn.GoodsUrl(goods)}); }

  StandIn standIn;
};

TEST_F(CliLookupTest, AnOpenGoodsPageShowsItsNameAndPath) {
  for (const char* caseName : {"open", "open_fullwidth", "open_slash", "non_bmp_name"}) {
    SCOPED_TRACE(caseName);
    const SampleGoods goods = SampleGoodsCase(caseName);
    // The page's data carries the name as "\u" escapes; what is shown is the decoded name.
    const HttpReply page = HttpGet(standIn.GoodsUrl(goods));
    ASSERT_TRUE(page.ok()) << page.error;
    EXPECT_EQ(page.body.find("\"goodsName\":\"" + ToUtf8(goods.goodsName)), std::string::npos);
    EXPECT_NE(page.body.find("\\u"), std::string::npos);

    const ProgramRun run = Lookup(goods);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, Shown(goods));
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(standIn.Reports().empty());
}

TEST_F(CliLookupTest, JsonCarriesTheSameResult) {
  const SampleGoods goods = SampleGoodsCase("non_bmp_name");
  const ProgramRun run = Cli({"lookup", standIn.GoodsUrl(goods), "--json"});
  EXPECT_EQ(run.exitStatus, 0);
  EXPECT_EQ(run.out, "{\"goodsName\":\"" + ToUtf8(goods.goodsName) + "\",\"category\":\"" +
                         ToUtf8(goods.expectedCategory) +
                         "\",\"ok\":true,\"outcome\":\"category\"}\n");
}

TEST_F(CliLookupTest, ATypedCatIdIsLookedUpInTheTables) {
  const SampleGoods goods = SampleGoodsCase("open_long_id");
  const ProgramRun run = Cli({"lookup", goods.catId});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, Shown("", ToUtf8(goods.expectedCategory)));
}

TEST_F(CliLookupTest, TheCatIdInTheSecondPlaceIsFound) {
  const SampleGoods goods = SampleGoodsCase("second_place");
  const ProgramRun run = Lookup(goods);
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, Shown(goods));
}

TEST_F(CliLookupTest, APageWithoutCatIdShowsTheGuidanceAndReportsNothing) {
  const SampleGoods goods = SampleGoodsCase("no_catid");
  const ProgramRun run = Lookup(goods);
  EXPECT_EQ(run.exitStatus, 4) << run.err;
  EXPECT_EQ(run.out, Shown(ToUtf8(goods.goodsName), kGuidance));
  EXPECT_TRUE(standIn.Reports().empty());
}

TEST_F(CliLookupTest, AnUnknownCatIdFailsAndReportsTheGoodsSilently) {
  const SampleGoods goods = SampleGoodsCase("unknown_catid");
  const ProgramRun run = Lookup(goods);
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, Shown(ToUtf8(goods.goodsName), kNotFound));
  EXPECT_EQ(run.err, "");  // the report after a failed lookup shows no message
  const std::vector<StoredReport> reports = standIn.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].goodsId, goods.goodsId);
  EXPECT_EQ(reports[0].catId, goods.catId);
  EXPECT_EQ(reports[0].kind, "2");
}

TEST_F(CliLookupTest, AnUnknownTypedCatIdFailsWithoutAReport) {
  const ProgramRun run = Cli({"lookup", "31415"});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, Shown("", kNotFound));
  // A report is about a goods address: not attempted, so nothing is said about one.
  EXPECT_EQ(run.err, "");
  EXPECT_TRUE(standIn.Reports().empty());
}

TEST_F(CliLookupTest, ACatIdOnlyTheServiceKnowsIsResolvedWithTheMarketplacesMinute) {
  // The marketplace's clock runs five minutes ahead and the service checks tokens by that
  // minute: only a token made from the marketplace's time passes. The time call itself passes
  // only with the true Unix time (the local clock read as UTC would be eight hours off).
  standIn.SetMarketClockOffset(300);
  standIn.SetTokenTime(LocalTimeText(std::time(nullptr) + 300));
  const SampleGoods goods = SampleGoodsCase("service_only");
  ProgramRun run = Lookup(goods);
  EXPECT_EQ(run.exitStatus, 0) << run.out << run.err;
  EXPECT_EQ(run.out, Shown(goods));
  run = Cli({"lookup", goods.catId});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.out, Shown("", ToUtf8(goods.expectedCategory)));
}

TEST_F(CliLookupTest, WhenTheMarketplaceRefusesTheTimeCallTheLocalMinuteIsUsed) {
  const SampleGoods goods = SampleGoodsCase("service_only");
  // An hour apart, the platform refuses every timestamp.
  standIn.SetMarketClockOffset(3600);
  standIn.SetTokenTime(LocalTimeText(std::time(nullptr)));
  ProgramRun run = Cli({"lookup", goods.catId});
  EXPECT_EQ(run.exitStatus, 0) << run.out;
  EXPECT_EQ(run.out, Shown("", ToUtf8(goods.expectedCategory)));

  // And a token of the wrong minute is refused: the service's answer is a failure.
  standIn.SetTokenTime(LocalTimeText(std::time(nullptr) + 300));
  run = Cli({"lookup", goods.catId});
  EXPECT_EQ(run.exitStatus, 1);
  EXPECT_EQ(run.out, Shown("", kNotFound));
}

TEST_F(CliLookupTest, AManualReportSendsEitherKind) {
  const SampleGoods goods = SampleGoodsCase("open");
  struct Case {
    std::vector<std::string> flags;
    std::string kind;
  } cases[] = {{{"--no-category"}, "1"}, {{"--wrong-category"}, "2"}, {{}, "2"}};
  for (const Case& c : cases) {
    std::vector<std::string> args = {"report", standIn.GoodsUrl(goods)};
    args.insert(args.end(), c.flags.begin(), c.flags.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.err, "提交网址成功！\n");
  }
  const std::vector<StoredReport> reports = standIn.Reports();
  ASSERT_EQ(reports.size(), 3u);
  for (std::size_t i = 0; i < reports.size(); ++i) {
    EXPECT_EQ(reports[i].goodsId, goods.goodsId);
    EXPECT_EQ(reports[i].catId, goods.catId);
    EXPECT_EQ(reports[i].kind, cases[i].kind);
  }
}

TEST_F(CliLookupTest, AReportNeedsAGoodsAddress) {
  struct Case {
    std::string address, message;
  } cases[] = {{"31415", "输入的商品网址！\n"},
               {standIn.marketBase() + "index.html", "输入的商品网址错误！\n"}};
  for (const Case& c : cases) {
    const ProgramRun run = Cli({"report", c.address});
    EXPECT_EQ(run.exitStatus, 2);
    EXPECT_EQ(run.err, c.message);
  }
  EXPECT_TRUE(standIn.Reports().empty());
}

TEST_F(CliLookupTest, AnInputThatIsNeitherAddressNorCatIdIsRefused) {
  const ProgramRun run = Cli({"lookup", "mobile.yangkeduo.com/goods.html?goods_id=1"});
  EXPECT_EQ(run.exitStatus, 2);
  EXPECT_EQ(run.out, "");
  EXPECT_EQ(run.err, "输入有误：请粘贴以http开头的拼多多商品网址，或输入数字catID\n");
}

TEST(CliLookupWithBaseADownTest, TheRuleSetComesFromBAndTheTablesStillFromA) {
  StandIn service;
  // Base B here answers the profile and nothing else, so a lookup that shows a path got its
  // tables from A.
  const HttpReply profile = HttpGet(service.serviceBaseA() + "vexlo/get_lm2.asp?na=x&t=1");
  ASSERT_TRUE(profile.ok()) << profile.error;
  httplib::Server baseB;
  std::vector<std::string> baseBRequests;
  baseB.Get(".*", [&](const httplib::Request& request, httplib::Response& response) {
    baseBRequests.push_back(request.path);
    if (request.path == "/soft/vexlo/get_lm2.asp") {
      response.set_content(profile.body, "text/plain");
    } else {
      response.status = 404;
    }
  });
  const int port = baseB.bind_to_any_port("127.0.0.1");
  ASSERT_GT(port, 0);
  std::thread serving([&] { baseB.listen_after_bind(); });
  service.SetFault('A', FaultMode::kNoMarker);

  const SampleGoods goods = SampleGoodsCase("open");
  std::vector<std::string> args = service.SetArgs();
  for (std::string& arg : args) {
    if (arg.rfind("ServiceBaseB=", 0) == 0) {
      arg = "ServiceBaseB=http://127.0.0.1:" + std::to_string(port) + "/soft/";
    }
  }
  args.insert(args.end(), {"lookup", service.GoodsUrl(goods)});
  const ProgramRun run = RunProgram(KORVANE_CLI_PATH, args);
  baseB.stop();
  serving.join();
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, Shown(goods));
  EXPECT_EQ(baseBRequests, std::vector<std::string>{"/soft/vexlo/get_lm2.asp"});
}

TEST(CliInterruptTest, CtrlCEndsAWaitingLookupAtOnce) {
  // Base A accepts and never answers: without the interrupt the lookup would wait minutes.
  // Ctrl-C comes once its first request has arrived there, so the lookup is surely waiting.
  StandIn service;
  RawServer hangingBaseA;
  std::vector<std::string> args = service.SetArgs();
  for (std::string& arg : args) {
    if (arg.rfind("ServiceBaseA=", 0) == 0) {
      arg = "ServiceBaseA=" + LoopbackUrl(hangingBaseA.Port(), "/soft/");
    }
  }
  args.insert(args.end(), {"lookup", "9212"});
  bool waiting = false;
  const ProgramRun run = RunProgram(KORVANE_CLI_PATH, args, {}, [&] {
    waiting = hangingBaseA.WaitUntil([](const RawServer& s) { return s.requests > 0; });
  });
  ASSERT_TRUE(waiting) << run.err;
  EXPECT_EQ(run.exitStatus, 130) << run.err;
  EXPECT_EQ(run.out, "");
  // A cancelled lookup sends no report: not to A, where reports go, nor anywhere else.
  for (const std::string& head : hangingBaseA.Heads()) {
    EXPECT_EQ(head.find("err_vexlo"), std::string::npos) << head;
  }
  EXPECT_TRUE(service.Reports().empty());
}

}  // namespace
}  // namespace korvane::testing
