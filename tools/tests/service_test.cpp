// korvane-service as a process on free loopback ports, asked with a real HTTP client and
// read with the client's own parsing, cutting and lookup.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <set>
#include <thread>

#include "batch/batch_input.h"
#include "engine/category_tables.h"
#include "engine/open_api.h"
#include "engine/resolution_token.h"
#include "engine/rule_set.h"
#include "engine/text_fields.h"
#include "platform/codec/iconv_codec.h"
#include "testing/scratch_postgres.h"
#include "testing/stand_in.h"
#include "tools/lib/market_pages.h"
#include "tools/lib/resolution.h"

namespace korvane::testing {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using tools::CatIdPlace;
using tools::Delivery;

Text Gbk(const std::string& bytes) { return IconvCodec("GBK").DecodeAnsi(bytes); }

RuleSet FetchProfile(const std::string& base) {
  const HttpReply reply = HttpGet(base + "vexlo/get_lm2.asp?na=K0RVANE&t=192212121");
  EXPECT_TRUE(reply.ok()) << reply.error;
  return ParseRuleSet(Gbk(reply.body));
}

std::string Token(const LocalTime& time, const std::string& catId) {
  return ToUtf8(ResolutionToken(time, FromUtf8(kTestApiClientSecret), FromUtf8(catId)));
}

std::string Resolve(const StandIn& standIn, const std::string& catId, const std::string& token) {
  return HttpGet(standIn.serviceBaseA() + "vexlo/getvexlo.asp?id=" + catId + "&m=" + token).body;
}

long long CalendarSeconds(const LocalTime& t) { return WholeSeconds(t); }

const HttpHeaders kBothCookies = {{"Cookie", "PDDAccessToken=abc; pdd_vds=def"}};

class StandInTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() { standIn_ = std::make_unique<StandIn>(); }
  static void TearDownTestSuite() { standIn_.reset(); }
  static std::unique_ptr<StandIn> standIn_;
};
std::unique_ptr<StandIn> StandInTest::standIn_;

TEST_F(StandInTest, ProfileCarriesCredentialsMarkersHelpAddressAndLimit) {
  for (const std::string& base : {standIn_->serviceBaseA(), standIn_->serviceBaseB()}) {
    const HttpReply probe = HttpGet(base + "vexlo/get_lm2.asp?48213");
    EXPECT_THAT(ToUtf8(Gbk(probe.body)), HasSubstr("vexlo"));
    EXPECT_THAT(probe.contentType, HasSubstr("GBK"));

    const RuleSet rules = FetchProfile(base);
    ASSERT_GE(rules[1].size(), 72u);
    EXPECT_EQ(ToUtf8(UnscrambleCredential(rules[1].substr(0, 32))), kTestApiClientId);
    EXPECT_EQ(ToUtf8(UnscrambleCredential(rules[1].substr(rules[1].size() - 40))),
              kTestApiClientSecret);
    EXPECT_EQ(rules[89], u"199");
    EXPECT_EQ(ToUtf8(rules[14]), base + "vexlo/help.html");
    for (int slot = 5; slot <= 13; ++slot) EXPECT_FALSE(IsBlank(rules[slot])) << slot;

    const HttpReply help = HttpGet(ToUtf8(rules[14]));
    EXPECT_THAT(ToUtf8(Gbk(help.body)), HasSubstr("怎样找catID"));
    EXPECT_THAT(ToUtf8(Gbk(help.body)), HasSubstr("不能登录解决方法"));
  }
  EXPECT_NE(standIn_->serviceBaseA(), standIn_->serviceBaseB());
  EXPECT_EQ(HttpGet(standIn_->serviceBaseA() + "vexlo/s_ver.txt?771").body, "2.5");
  EXPECT_THAT(ToUtf8(Gbk(HttpGet(standIn_->serviceBaseA() + "vexlo/companion.html").body)),
              HasSubstr("Korvane"));
  EXPECT_THAT(ToUtf8(Gbk(HttpGet(standIn_->serviceBaseB() + "vexlo").body)), HasSubstr("2.5"));
}

// Every sample page, cut with the markers the profile hands out, gives the catID and name
// that goods.tsv promises.
TEST_F(StandInTest, GoodsPagesCutToTheirSampleCatIdAndName) {
  const RuleSet rules = FetchProfile(standIn_->serviceBaseA());
  int pages = 0;
  for (const SampleGoods& goods : LoadSampleGoods()) {
    if (goods.delivery == Delivery::kRedirect || goods.delivery == Delivery::kScriptRedirect) {
      continue;
    }
    ++pages;
    const HttpReply reply = HttpGet(standIn_->GoodsUrl(goods), kBothCookies);
    ASSERT_EQ(reply.status, 200) << goods.caseName;
    EXPECT_THAT(reply.contentType, HasSubstr("utf-8"));
    const Text page = FromUtf8(reply.body);
    ASSERT_TRUE(Contains(page, rules[5])) << goods.caseName;

    Text catId = CutField(page, rules[5], rules[6], rules[7]);
    if (IsBlank(catId)) catId = CutField(page, rules[11], rules[12], rules[13]);
    EXPECT_EQ(ToUtf8(catId), goods.catId) << goods.caseName;
    const Text name = CutField(page, rules[8], rules[9], rules[10]);
    EXPECT_EQ(UnescapeUnicode(name), goods.goodsName) << goods.caseName;
    EXPECT_EQ(name.find(u'\u4e00'), Text::npos) << "names travel as \\u escapes";
    if (goods.catIdPlace == CatIdPlace::kSecond) {
      EXPECT_TRUE(IsBlank(CutField(page, rules[5], rules[6], rules[7])));
    }
  }
  EXPECT_GE(pages, 10);
  EXPECT_EQ(HttpGet(standIn_->marketBase() + "goods.html?goods_id=1").status, 404);
}

TEST_F(StandInTest, PublishedTablesResolveTheSamplesThroughTheClientLookup) {
  const Text parent = Gbk(HttpGet(standIn_->serviceBaseA() + "vexlo/vexlo_f1.txt?t=12413221").body);
  const Text leaf = Gbk(HttpGet(standIn_->serviceBaseA() + "vexlo/vexlo_f2.txt?t=12413221").body);
  for (const SampleGoods& goods : LoadSampleGoods()) {
    if (goods.catIdPlace == CatIdPlace::kNone) continue;
    const TableLookup found = LookupCategoryInTables(FromUtf8(goods.catId), leaf, parent);
    if (goods.categorySource == "tables") {
      EXPECT_EQ(found.kind, TableLookup::Kind::kPath) << goods.caseName;
      EXPECT_EQ(found.path, goods.expectedCategory) << goods.caseName;
    } else {
      EXPECT_EQ(found.kind, TableLookup::Kind::kNotFound) << goods.caseName;
    }
  }
}

TEST_F(StandInTest, ResolutionScriptAnswersPathNotFoundOrError) {
  const SampleGoods onlyService = SampleGoodsCase("service_only");
  const SampleGoods unknown = SampleGoodsCase("unknown_catid");
  const LocalTime now = tools::LocalTimeOf(std::time(nullptr));
  const HttpReply reply =
      HttpGet(standIn_->serviceBaseA() + "vexlo/getvexlo.asp?id=" + onlyService.catId +
              "&m=" + Token(now, onlyService.catId));
  EXPECT_EQ(reply.body, ToUtf8(onlyService.expectedCategory));
  EXPECT_THAT(reply.contentType, HasSubstr("utf-8"));
  EXPECT_THAT(Resolve(*standIn_, unknown.catId, Token(now, unknown.catId)), HasSubstr("没找"));
  EXPECT_THAT(
      Resolve(*standIn_, onlyService.catId, Token(tools::AddSeconds(now, -300), onlyService.catId)),
      HasSubstr("error"));
  EXPECT_THAT(Resolve(*standIn_, onlyService.catId, Token(now, unknown.catId)), HasSubstr("error"));
}

TEST_F(StandInTest, ResolutionTokenWindowFollowsTheServiceClock) {
  standIn_->SetTokenTime("2024-05-10 09:59:30");
  const std::string catId = SampleGoodsCase("service_only").catId;
  const struct {
    const char* clientTime;
    bool accepted;
  } cases[] = {
      {"2024-05-10 09:59:59", true},  // the client's minute 60 of hour 9
      {"2024-05-10 10:00:10", true},  {"2024-05-10 09:58:00", true},
      {"2024-05-10 09:57:00", false}, {"2024-05-10 10:02:00", false},
  };
  for (const auto& c : cases) {
    const std::string answer =
        Resolve(*standIn_, catId, Token(*tools::ParseLocalTime(c.clientTime), catId));
    EXPECT_EQ(answer.find("error") == std::string::npos, c.accepted) << c.clientTime;
  }
  standIn_->SetTokenTime("");
}

TEST_F(StandInTest, StoresReportsAndRefusesIdsThatAreNotWholeNumbers) {
  const std::size_t before = standIn_->Reports().size();
  const HttpReply reply =
      HttpGet(standIn_->serviceBaseA() + "vexlo/err_vexlo.asp?id=434539589175&lmid=9212&ws=s&f=2");
  EXPECT_THAT(ToUtf8(Gbk(reply.body)), HasSubstr("提交成功"));
  for (const char* badId : {"12a", "", "1.5", "-3", "%2012", "1e5"}) {
    const HttpReply refused = HttpGet(standIn_->serviceBaseA() + "vexlo/err_vexlo.asp?id=" + badId +
                                      "&lmid=9212&ws=s&f=1");
    EXPECT_THAT(ToUtf8(Gbk(refused.body)), Not(HasSubstr("提交成功"))) << badId;
  }
  const std::vector<StoredReport> reports = standIn_->Reports();
  ASSERT_EQ(reports.size(), before + 1);
  EXPECT_EQ(reports.back().goodsId, "434539589175");
  EXPECT_EQ(reports.back().catId, "9212");
  EXPECT_EQ(reports.back().kind, "2");
  EXPECT_EQ(reports.back().clientAddress, "127.0.0.1");
  EXPECT_EQ(reports.back().reportedAt.size(), 20u);
}

TEST_F(StandInTest, LoginPageSetsTheCookieAndReturnsOnlyToThisMarket) {
  const SampleGoods login = SampleGoodsCase("login");
  const HttpReply redirected = HttpGet(standIn_->GoodsUrl(login));
  EXPECT_EQ(redirected.status, 302);
  // The client hands Location over decoded; on the wire it reads from=%2Fgoods.html%3F...
  EXPECT_EQ(redirected.location, "/login.html?from=/" + login.path);

  const HttpReply form =
      HttpGet(standIn_->marketBase() + "login.html?from=%2F" + tools::UrlEncode(login.path));
  EXPECT_THAT(form.body, HasSubstr("document.cookie = 'PDDAccessToken="));
  EXPECT_THAT(form.body, HasSubstr("value=\"/" + login.path + "\""));
  EXPECT_THAT(form.body, Not(HasSubstr("window.rawData")));

  const HttpReply submitted =
      HttpGet(standIn_->marketBase() + "login.html?from=%2F" + tools::UrlEncode(login.path) +
              "&submit=1&phone=13800000000&code=1234");
  EXPECT_EQ(submitted.status, 302);
  EXPECT_EQ(submitted.location, "/" + login.path);
  ASSERT_THAT(submitted.setCookie, HasSubstr("PDDAccessToken="));
  ASSERT_EQ(submitted.setCookies.size(), 2u);
  EXPECT_THAT(submitted.setCookies[1], ::testing::StartsWith("pdd_session="));
  EXPECT_THAT(submitted.setCookies[1], ::testing::EndsWith("; Max-Age=2592000; HttpOnly"));
  const std::string cookie = submitted.setCookie.substr(0, submitted.setCookie.find(';'));
  EXPECT_THAT(HttpGet(standIn_->GoodsUrl(login), {{"Cookie", cookie}}).body,
              HasSubstr("window.rawData"));

  for (const char* from : {"%2F%2Fevil.example%2F", "http%3A%2F%2Fevil.example%2F", "%2F%5Cx"}) {
    const HttpReply elsewhere =
        HttpGet(standIn_->marketBase() + "login.html?submit=1&from=" + std::string(from));
    EXPECT_EQ(elsewhere.location, "/") << from;
  }
}

TEST_F(StandInTest, VerificationAndShortAddressesBehaveAsTheSamplesSay) {
  const SampleGoods verify = SampleGoodsCase("verify");
  const HttpReply check = HttpGet(standIn_->GoodsUrl(verify));
  EXPECT_EQ(check.status, 200);
  EXPECT_THAT(check.body, HasSubstr("请提交验证码后继续"));
  EXPECT_THAT(check.body, HasSubstr("document.cookie = 'pdd_vds="));
  EXPECT_THAT(check.body, Not(HasSubstr("window.rawData")));
  const HttpReply passed = HttpGet(standIn_->marketBase() + "verify.html?submit=1&from=%2F" +
                                   tools::UrlEncode(verify.path));
  EXPECT_EQ(passed.location, "/" + verify.path);
  EXPECT_THAT(passed.setCookie, HasSubstr("pdd_vds="));

  const SampleGoods shortRedirect = SampleGoodsCase("short_redirect");
  const HttpReply moved = HttpGet(standIn_->GoodsUrl(shortRedirect));
  EXPECT_EQ(moved.status, 302);
  EXPECT_EQ(moved.location, "/goods.html?goods_id=" + shortRedirect.goodsId);

  const SampleGoods scripted = SampleGoodsCase("script_redirect");
  const HttpReply script = HttpGet(standIn_->GoodsUrl(scripted));
  EXPECT_EQ(script.status, 200);
  EXPECT_THAT(script.body,
              HasSubstr("location.replace(\"/goods.html?goods_id=" + scripted.goodsId + "\")"));
  EXPECT_THAT(script.body, Not(HasSubstr("window.rawData")));
}

TEST_F(StandInTest, OpenPlatformAnswersSignedRequestsWithTheMarketClock) {
  const auto call = [&](std::int64_t timestamp, const std::string& secret) {
    OpenApiValues api;
    api.clientSecret = FromUtf8(secret);
    const Text query = BuildSignedQuery(api, u"client_id$data_type$timestamp$type",
                                        FromUtf8(std::string(kTestApiClientId) + "$JSON$" +
                                                 std::to_string(timestamp) + "$pdd.time.get"));
    return HttpGet(standIn_->openApiEndpoint() + "?" + ToUtf8(query)).body;
  };
  const auto timeIn = [](const std::string& reply) {
    const std::string time = ToUtf8(CutField(FromUtf8(reply), u"\"time\"", u"\"", u"\""));
    return tools::ParseLocalTime(time);
  };
  const std::int64_t now = std::time(nullptr);

  const std::optional<LocalTime> marketTime = timeIn(call(now, kTestApiClientSecret));
  ASSERT_TRUE(marketTime.has_value());
  EXPECT_LE(std::llabs(CalendarSeconds(*marketTime) - CalendarSeconds(tools::LocalTimeOf(now))), 5);

  EXPECT_THAT(call(now, std::string(40, '0')), HasSubstr("\"error_code\":20004"));
  EXPECT_THAT(call(now - 3600, kTestApiClientSecret), HasSubstr("error_response"));

  standIn_->SetMarketClockOffset(300);
  const std::optional<LocalTime> shifted = timeIn(call(std::time(nullptr), kTestApiClientSecret));
  standIn_->SetMarketClockOffset(0);
  ASSERT_TRUE(shifted.has_value());
  EXPECT_NEAR(static_cast<double>(CalendarSeconds(*shifted) -
                                  CalendarSeconds(tools::LocalTimeOf(std::time(nullptr)))),
              300.0, 5.0);
}

TEST_F(StandInTest, SetArgsPointTheClientHereAndLetMarketAddressesThroughTheBatchFilter) {
  const std::vector<std::string> args = standIn_->SetArgs();
  const auto has = [&](const std::string& value) {
    for (std::size_t i = 0; i + 1 < args.size(); ++i) {
      if (args[i] == "--set" && args[i + 1] == value) return true;
    }
    return false;
  };
  EXPECT_TRUE(has("ServiceBaseA=" + standIn_->serviceBaseA()));
  EXPECT_TRUE(has("ServiceBaseB=" + standIn_->serviceBaseB()));
  EXPECT_TRUE(has("MarketMobileBase=" + standIn_->marketBase()));
  EXPECT_TRUE(has("OpenApiEndpoint=" + standIn_->openApiEndpoint()));
  const std::string hostPort = standIn_->marketHostPort();
  const std::string port = hostPort.substr(hostPort.find(':') + 1);
  EXPECT_TRUE(has("MarketWebDomains=" + hostPort + ",localhost:" + port));

  const std::array<Text, 2> domains = {FromUtf8(hostPort), FromUtf8("localhost:" + port)};
  EXPECT_TRUE(IsGoodsUrl(FromUtf8(standIn_->GoodsUrl(SampleGoodsCase("open"))), domains));
  EXPECT_FALSE(IsGoodsUrl(FromUtf8(standIn_->serviceBaseA() + "vexlo/get_lm2.asp?id=1"), domains));
}

TEST(StandInFaultTest, EachBaseFailsOnDemandAndRecovers) {
  StandIn standIn({"--fault", "B=hang", "--service-version", "2.6"});
  const std::string probe = "vexlo/get_lm2.asp?8";
  EXPECT_FALSE(HttpGet(standIn.serviceBaseB() + probe, {}, 500).ok());
  EXPECT_EQ(HttpGet(standIn.serviceBaseA() + "vexlo/s_ver.txt?1").body, "2.6");

  standIn.SetFault('A', FaultMode::kNoMarker);
  const HttpReply maintenance = HttpGet(standIn.serviceBaseA() + probe);
  EXPECT_TRUE(maintenance.ok());
  EXPECT_THAT(ToUtf8(Gbk(maintenance.body)), Not(HasSubstr("vexlo")));
  EXPECT_FALSE(Gbk(HttpGet(standIn.serviceBaseA() + "vexlo/vexlo_f2.txt").body).empty());

  standIn.SetFault('B', FaultMode::kNone);
  EXPECT_THAT(ToUtf8(Gbk(HttpGet(standIn.serviceBaseB() + probe, {}, 2000).body)),
              HasSubstr("vexlo"));

  standIn.SetFault('A', FaultMode::kHang);
  EXPECT_FALSE(HttpGet(standIn.serviceBaseA() + probe, {}, 500).ok());
  EXPECT_FALSE(HttpGet(standIn.serviceBaseA() + "vexlo/vexlo_f1.txt", {}, 500).ok());
  EXPECT_TRUE(HttpGet(standIn.serviceBaseB() + probe, {}, 2000).ok());

  standIn.SetFault('A', FaultMode::kSlow, 800);
  const auto start = std::chrono::steady_clock::now();
  const HttpReply slow = HttpGet(standIn.serviceBaseA() + probe, {}, 5000);
  const auto took = std::chrono::steady_clock::now() - start;
  EXPECT_THAT(ToUtf8(Gbk(slow.body)), HasSubstr("vexlo"));
  EXPECT_GE(took, std::chrono::milliseconds(800));

  standIn.SetFault('A', FaultMode::kNone);
  EXPECT_THAT(ToUtf8(Gbk(HttpGet(standIn.serviceBaseA() + probe, {}, 2000).body)),
              HasSubstr("vexlo"));
}

TEST(StandInLimitsTest, RefusesReportsBeyondTheRateAndLogsRequestsWithoutSecrets) {
  char pattern[] = "/tmp/korvane-access-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const std::string log = std::string(pattern) + "/access.log";
  std::string token;
  {
    StandIn standIn({"--report-rate", "2", "--access-log", log});
    const std::string report =
        standIn.serviceBaseA() + "vexlo/err_vexlo.asp?id=434539589175&lmid=9212&ws=s&f=2";
    EXPECT_THAT(ToUtf8(Gbk(HttpGet(report).body)), HasSubstr("提交成功"));
    EXPECT_THAT(ToUtf8(Gbk(HttpGet(report).body)), HasSubstr("提交成功"));
    const HttpReply refused = HttpGet(report);
    EXPECT_EQ(refused.status, 429);
    EXPECT_THAT(ToUtf8(Gbk(refused.body)), Not(HasSubstr("提交成功")));
    EXPECT_EQ(standIn.Reports().size(), 2u);

    const std::string catId = SampleGoodsCase("service_only").catId;
    token = Token(tools::LocalTimeOf(std::time(nullptr)), catId);
    Resolve(standIn, catId, token);
    HttpGet(standIn.marketBase() + "login.html?from=%2F&submit=1&phone=13912345678&code=8642");
  }
  std::ifstream file(log);
  const std::string logged((std::istreambuf_iterator<char>(file)),
                           std::istreambuf_iterator<char>());
  std::filesystem::remove_all(pattern);
  EXPECT_THAT(logged,
              HasSubstr(" GET /soft/vexlo/err_vexlo.asp?id=434539589175&lmid=9212&ws=s&f=2 200 "));
  EXPECT_THAT(logged,
              HasSubstr(" GET /soft/vexlo/err_vexlo.asp?id=434539589175&lmid=9212&ws=s&f=2 429 "));
  EXPECT_THAT(logged, HasSubstr("&m=- 200 "));
  EXPECT_THAT(logged, HasSubstr(" GET /login.html?from=%2F&submit=1&phone=-&code=- 302 "));
  EXPECT_THAT(logged, HasSubstr(" GET /control/reports 200 "));
  EXPECT_THAT(logged, Not(HasSubstr(token)));
  EXPECT_THAT(logged, Not(HasSubstr("13912345678")));
  EXPECT_THAT(logged, Not(HasSubstr("8642")));
}

// Reports sent from several threads at once; returns how many were acknowledged.
int SendReports(const std::vector<std::string>& bases, int threads, int each) {
  std::atomic<int> acknowledged{0};
  std::vector<std::thread> senders;
  for (int t = 0; t < threads; ++t) {
    senders.emplace_back([&, t] {
      for (int i = 0; i < each; ++i) {
        const std::string& base = bases[static_cast<std::size_t>(t + i) % bases.size()];
        const HttpReply reply =
            HttpGet(base + "vexlo/err_vexlo.asp?id=" + std::to_string(100000 + t * 1000 + i) +
                    "&lmid=9212&ws=s&f=2");
        if (ToUtf8(Gbk(reply.body)).find("提交成功") != std::string::npos) ++acknowledged;
      }
    });
  }
  for (std::thread& sender : senders) sender.join();
  return acknowledged;
}

class ReportStoreServiceTest : public ::testing::TestWithParam<const char*> {
 protected:
  void SetUp() override {
    if (std::string(GetParam()) == "sqlite") return;
    std::string whyNot;
    postgres_ = ScratchPostgres::Start(&whyNot);
    if (!postgres_) GTEST_SKIP() << "PostgreSQL store not tested: " << whyNot;
    options_.reportsFile = postgres_->NewDatabase();
  }
  std::unique_ptr<ScratchPostgres> postgres_;
  StandInOptions options_;
};

TEST_P(ReportStoreServiceTest, AcknowledgedReportsSurviveAKillRightAfterTheBurst) {
  options_.market = false;
  options_.extraArgs = {"--report-rate", "0"};
  StandIn standIn(options_);
  const HttpReply single =
      HttpGet(standIn.serviceBaseA() + "vexlo/err_vexlo.asp?id=606079998169&lmid=&ws=s&f=1");
  const int acknowledged = SendReports({standIn.serviceBaseA(), standIn.serviceBaseB()}, 8, 25);
  standIn.Kill();
  ASSERT_THAT(ToUtf8(Gbk(single.body)), HasSubstr("提交成功"));
  EXPECT_EQ(acknowledged, 8 * 25);
  const std::vector<StoredReport> reports = standIn.ReportsInFile();
  ASSERT_EQ(reports.size(), static_cast<std::size_t>(acknowledged) + 1);
  EXPECT_EQ(reports[0].goodsId, "606079998169");
  EXPECT_EQ(reports[0].catId, "");
  EXPECT_EQ(reports[0].kind, "1");
}

INSTANTIATE_TEST_SUITE_P(BothStores, ReportStoreServiceTest,
                         ::testing::Values("sqlite", "postgresql"),
                         [](const auto& info) { return std::string(info.param); });

// Two services that start at the same moment on one empty database set it up once, and
// each then sees every report either of them took.
TEST(SharedPostgresTest, TwoServicesStoreIntoOneDatabaseConsistently) {
  std::string whyNot;
  const std::unique_ptr<ScratchPostgres> postgres = ScratchPostgres::Start(&whyNot);
  if (!postgres) GTEST_SKIP() << "PostgreSQL store not tested: " << whyNot;
  StandInOptions options;
  options.market = false;
  options.reportsFile = postgres->NewDatabase();
  options.extraArgs = {"--report-rate", "0"};
  std::unique_ptr<StandIn> first;
  std::unique_ptr<StandIn> second;
  std::thread starter([&] { second = std::make_unique<StandIn>(options); });
  first = std::make_unique<StandIn>(options);
  starter.join();

  const int acknowledged = SendReports({first->serviceBaseA(), second->serviceBaseA()}, 8, 20);
  EXPECT_EQ(acknowledged, 8 * 20);
  const std::vector<StoredReport> seenByFirst = first->Reports();
  const std::vector<StoredReport> seenBySecond = second->Reports();
  ASSERT_EQ(seenByFirst.size(), static_cast<std::size_t>(acknowledged));
  ASSERT_EQ(seenBySecond.size(), seenByFirst.size());
  std::set<std::int64_t> ids;
  std::set<std::string> goods;
  for (std::size_t i = 0; i < seenByFirst.size(); ++i) {
    EXPECT_EQ(seenByFirst[i].id, seenBySecond[i].id);
    EXPECT_EQ(seenByFirst[i].goodsId, seenBySecond[i].goodsId);
    ids.insert(seenByFirst[i].id);
    goods.insert(seenByFirst[i].goodsId);
  }
  EXPECT_EQ(ids.size(), seenByFirst.size());
  EXPECT_EQ(goods.size(), seenByFirst.size());
}

TEST(SharedPostgresTest, AReportTheDatabaseCannotTakeIsNotAcknowledged) {
  std::string whyNot;
  std::unique_ptr<ScratchPostgres> postgres = ScratchPostgres::Start(&whyNot);
  if (!postgres) GTEST_SKIP() << "PostgreSQL store not tested: " << whyNot;
  StandInOptions options;
  options.market = false;
  options.reportsFile = postgres->NewDatabase();
  StandIn standIn(options);
  const std::string report = standIn.serviceBaseA() + "vexlo/err_vexlo.asp?id=1&lmid=9212&ws=s&f=2";
  ASSERT_THAT(ToUtf8(Gbk(HttpGet(report).body)), HasSubstr("提交成功"));
  postgres.reset();
  const HttpReply refused = HttpGet(report);
  EXPECT_EQ(refused.status, 503);
  EXPECT_THAT(ToUtf8(Gbk(refused.body)), Not(HasSubstr("提交成功")));
}

}  // namespace
}  // namespace korvane::testing
