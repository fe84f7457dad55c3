#include "app/single_lookup.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "testing/lookup_fixture.h"

namespace korvane {
namespace {

using testing::GoodsPage;
using testing::LookupFixture;

constexpr char16_t kAddress[] = u"https://m.market.test/goods.html?goods_id=5";
constexpr char16_t kGuidance[] = u"请软件右上角先登录拼多多，如果不能登录可以直接输入catID";
constexpr char16_t kReporting[] = u"商品类目：没找到该商品类目";
constexpr char16_t kNotFound[] = u"商品类目：没找到该商品 类目";
constexpr char16_t kRefused[] = u"输入有误：请粘贴以http开头的拼多多商品网址，或输入数字catID";

class SingleLookupTest : public ::testing::Test {
 protected:
  SingleLookupTest() {
    x.ServeRuleSet();
    x.ServeTables(u"123", u"服装^女装", u"连衣裙");
    x.Route(x.ServiceA(u"vexlo/err_vexlo.asp"), u"提交成功");
    x.pages[kAddress] = GoodsPage(u"123", u"\\u6625\\u5b63\\ud83d\\ude00 dress");
  }
  LookupResult Lookup(const Text& input) {
    form1.input = input;
    return RunSingleLookupWithResult(x.rt);
  }
  void ServiceAnswers(const Text& answer) { x.Route(x.ServiceA(u"vexlo/getvexlo.asp"), answer); }
  std::vector<Text> Label3Trail() {
    std::vector<Text> trail;
    for (const ShownResult& shown : form1.results) trail.push_back(LinesOf(shown).category);
    return trail;
  }

  // x must stay declared before form1: members are initialised in declaration order and form1
  // refers into x.
  LookupFixture x;
  fakes::FakeMainWindow& form1 = x.f.form1;
};

TEST_F(SingleLookupTest, InputsThatAreNeitherAddressNorCatIdAreRefusedBeforeAnything) {
  struct Case {
    Text input, message;
  } cases[] = {
      {u"请输入网址", u"输入拼多多商品网址！"},
      {u"http://x/请输入", u"输入拼多多商品网址！"},
      {u"输入拼多多商品网址或catID", kRefused},
      {u"m.market.test/goods.html", kRefused},
      {u"//m.market.test/goods.html", kRefused},
      {u"HTTP://M.MARKET.TEST/", kRefused},
      {u"", kRefused},
      // Numbers that are no catID: a catID is digits alone.
      {u"-5", kRefused},
      {u"1.5", kRefused},
      {u"1e3", kRefused},
      {u"1,234", kRefused},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.input));
    LookupFixture y;
    y.f.form1.busy = false;
    y.f.form1.input = c.input;
    EXPECT_EQ(RunSingleLookupWithResult(y.rt).outcome, LookupResult::Outcome::kRefused);
    EXPECT_EQ(y.f.form1.messages, std::vector<Text>{c.message});
    EXPECT_EQ(y.f.form1.focusLog, std::vector<std::string>{"input"});
    // Only the last answer is taken away: no busy state, no wait, no notice.
    ASSERT_EQ(y.f.form1.results.size(), 1u);
    EXPECT_EQ(y.f.form1.lines.category, u"商品类目：");
    y.f.form1.results.clear();
    EXPECT_TRUE(y.f.form1.ShowedNothing());
    EXPECT_TRUE(y.f.http.log.empty());
    EXPECT_FALSE(y.f.form1.busy);
  }
}

TEST_F(SingleLookupTest, AnAddressShowsTheDecodedNameAndThePathFromTheTables) {
  const LookupResult result = Lookup(kAddress);
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.lines.name, u"商品名：春季😀 dress");
  EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
  EXPECT_EQ(result.category, u"服装==>女装==>连衣裙");
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/get_lm2.asp")),
            std::vector<Text>{x.ServiceA(u"vexlo/get_lm2.asp?na=&t=192212121")});
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/getvexlo")).empty());
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo")).empty());
  EXPECT_TRUE(form1.messages.empty());
  EXPECT_TRUE(form1.reportAddress.empty());
}

TEST_F(SingleLookupTest, RunsBusyAndLeavesTheBusyStateAtTheEnd) {
  std::vector<bool> busyDuringFetches;
  x.Route(x.ServiceA(u""), [&](const Text&) {
    busyDuringFetches.push_back(form1.Busy());
    return fakes::FakeResponse{};
  });
  Lookup(kAddress);
  EXPECT_FALSE(busyDuringFetches.empty());
  EXPECT_EQ(std::count(busyDuringFetches.begin(), busyDuringFetches.end(), false), 0);
  EXPECT_EQ(form1.busyCaption, u"正在查询..如果需要登录拼多多，输入后待网页完成后保存退出");
  EXPECT_FALSE(form1.Busy());
}

TEST_F(SingleLookupTest, ATypedCatIdSkipsThePageButStillFetchesTheRuleSet) {
  const LookupResult result = Lookup(u"123");
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.lines.name, u"商品名：");
  EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
  EXPECT_TRUE(x.SentWithPrefix(u"https://m.market.test").empty());
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/get_lm2.asp")).size(), 1u);
}

// A typed catID needs the tables whatever the rule set says: all three go out at once, and a
// primary base that answers late and without the marker still ends with the secondary's.
TEST_F(SingleLookupTest, ATypedCatIdFetchesTheRuleSetAndBothTablesAtOnce) {
  x.Route(x.ServiceA(u"vexlo/get_lm2.asp"), [](const Text&) {
    return fakes::FakeResponse{"down for maintenance", 5};
  });
  x.Route(x.ServiceB(u"vexlo/get_lm2.asp"), testing::RuleSetReply());
  const LookupResult result = Lookup(u"123");
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
  const std::vector<Text> sent = x.f.http.SentUrls();
  ASSERT_EQ(sent.size(), 4u);
  EXPECT_TRUE(StartsWith(sent[0], x.ServiceA(u"vexlo/get_lm2.asp")));
  EXPECT_TRUE(StartsWith(sent[1], x.ServiceA(u"vexlo/vexlo_f1.txt")));
  EXPECT_TRUE(StartsWith(sent[2], x.ServiceA(u"vexlo/vexlo_f2.txt")));
  EXPECT_TRUE(StartsWith(sent[3], x.ServiceB(u"vexlo/get_lm2.asp")));
}

TEST_F(SingleLookupTest, ACatIdTheTablesLackIsAskedOfTheServiceAndItsAnswerShown) {
  ServiceAnswers(u"家居^床品");  // shown as received: no "^" replacement
  EXPECT_EQ(Lookup(u"999").outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.lines.category, u"商品类目：家居^床品");
  const auto asked = x.SentWithPrefix(x.ServiceA(u"vexlo/getvexlo.asp?id=999&m="));
  EXPECT_EQ(asked.size(), 1u);
}

TEST_F(SingleLookupTest, ATypedCatIdKeepsItsBlanksInTheSearchAndTheRequest) {
  ServiceAnswers(u"A==>B");
  Lookup(u" 123 ");
  EXPECT_EQ(form1.lines.category, u"商品类目：A==>B");
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/getvexlo.asp?id=%20123%20&m=")).size(), 1u);
}

TEST_F(SingleLookupTest, ACatIdTypedInFullWidthIsTheSameCatId) {
  for (const Text typed : {u"１２３", u"\u3000１２３\u3000", u"\u3000\u3000１2３"}) {
    SCOPED_TRACE(ToUtf8(typed));
    const LookupResult result = Lookup(typed);
    EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
    EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
    EXPECT_EQ(form1.lines.catId, u"catID：123");
  }
}

TEST_F(SingleLookupTest, WithoutANumericCatIdTheGuidanceIsShownAndNothingReported) {
  using Outcome = LookupResult::Outcome;
  struct Case {
    const char* name;
    Text page;
    bool ruleSet;
    Outcome outcome;  // a goods page without a usable catID, or no goods page at all
  } cases[] = {
      {"no catID on the page", u"<name>:x</name>", true, Outcome::kNeedsLogin},
      {"letters for a catID", GoodsPage(u"abc", u"x"), true, Outcome::kNoCatId},
      {"no page at all", u"", true, Outcome::kNeedsLogin},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    if (c.ruleSet) y.ServeRuleSet();
    y.ServeTables(u"123", u"a", u"b");
    if (!c.page.empty()) y.pages[kAddress] = c.page;
    y.f.form1.input = kAddress;
    const LookupResult result = RunSingleLookupWithResult(y.rt);
    EXPECT_EQ(result.outcome, c.outcome);
    EXPECT_EQ(y.f.form1.lines.category, u"商品类目：" + Text(kGuidance));
    EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/vexlo_f")).empty());
    EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo")).empty());
  }
}

TEST_F(SingleLookupTest, TheSecondPlaceGivesTheCatIdWhenTheFirstIsBlank) {
  x.pages[kAddress] = u"<cat>=  </cat><cat2>=123</cat2><name>:n</name>";
  Lookup(kAddress);
  EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
}

TEST_F(SingleLookupTest, AMalformedEscapeKeepsTheNameAsCut) {
  x.pages[kAddress] = GoodsPage(u"123", u"bad\\u00zz");
  Lookup(kAddress);
  EXPECT_EQ(form1.lines.name, u"商品名：bad\\u00zz");
}

TEST_F(SingleLookupTest, ACategoryThatIsNoCategoryTakesTheFailureBranch) {
  struct Case {
    const char* name;
    Text serviceAnswer;
    Text catId;
  } cases[] = {
      {"empty answer", u"", u"999"},
      {"blank answer", u"   ", u"999"},
      {"error inside", u"token error!", u"999"},
      {"没找 inside", u"对不起没找到", u"999"},
      {"unterminated record", u"", u"555"},
      {"a proxy's error page", u"<html><h1>502 Bad Gateway</h1></html>", u"999"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    y.ServeRuleSet();
    y.ServeTables(u"123", u"a", u"b");
    y.Route(y.ServiceA(u"vexlo/vexlo_f2.txt"), u"#123*i77dx#555*i77dy");
    y.Route(y.ServiceA(u"vexlo/getvexlo.asp"), c.serviceAnswer);
    y.Route(y.ServiceA(u"vexlo/err_vexlo.asp"), u"提交成功");
    const Text address = u"https://m.market.test/goods.html?goods_id=77";
    y.pages[address] = GoodsPage(c.catId, u"n");
    y.f.form1.input = address;
    std::vector<Text> label3DuringReport;
    y.Route(y.ServiceA(u"vexlo/err_vexlo.asp"), [&](const Text&) {
      label3DuringReport.push_back(y.f.form1.lines.category);
      return fakes::FakeResponse{ToUtf8(u"提交成功")};
    });

    EXPECT_EQ(RunSingleLookupWithResult(y.rt).outcome, LookupResult::Outcome::kNotFound);
    EXPECT_EQ(y.f.form1.lines.name, u"商品名：n");
    EXPECT_EQ(label3DuringReport, std::vector<Text>{kReporting});
    ASSERT_TRUE(y.rt.session.shownLookup.has_value());
    EXPECT_EQ(y.rt.session.shownLookup->address, address);
    EXPECT_EQ(y.rt.session.shownLookup->outcome, LookupOutcome::kNotFound);
    EXPECT_FALSE(y.rt.session.shownLookup->reporting);
    EXPECT_EQ(y.f.form1.results.back().kind, ShownResult::Kind::kMessage);
    EXPECT_EQ(
        y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo.asp")),
        std::vector<Text>{y.ServiceA(u"vexlo/err_vexlo.asp?id=77&lmid=") + c.catId + u"&ws=s&f=2"});
    EXPECT_EQ(y.f.form1.lines.category, kNotFound);
    // The report ran silently and ended by putting its placeholder back.
    EXPECT_TRUE(y.f.form1.messages.empty());
    EXPECT_TRUE(y.f.form1.reportAddress.empty());
    EXPECT_FALSE(y.f.form1.Busy());
    if (c.catId == u"555") {
      EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/getvexlo")).empty());
    }
  }
}

TEST_F(SingleLookupTest, ACapitalErrorIsACategory) {
  ServiceAnswers(u"Error");
  EXPECT_EQ(Lookup(u"999").outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.lines.category, u"商品类目：Error");
}

// Its report would be about a goods address: not attempted, and no box the seller never asked
// for.
TEST_F(SingleLookupTest, AFailedTypedCatIdEndsNotFoundWithoutAReportOrAMessage) {
  ServiceAnswers(u"没找到");
  EXPECT_EQ(Lookup(u"999").outcome, LookupResult::Outcome::kNotFound);
  EXPECT_EQ(Label3Trail(), std::vector<Text>{kNotFound});
  EXPECT_EQ(form1.results.back().kind, ShownResult::Kind::kMessage);
  EXPECT_TRUE(form1.messages.empty());
  EXPECT_TRUE(form1.reportAddress.empty());
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo")).empty());
  EXPECT_FALSE(form1.Busy());
}

// A refused input never stands under the previous lookup's answer.
TEST_F(SingleLookupTest, ARefusedInputClearsThePreviousResult) {
  Lookup(kAddress);
  ASSERT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
  EXPECT_EQ(Lookup(u"m.market.test").outcome, LookupResult::Outcome::kRefused);
  EXPECT_EQ(form1.lines.name, u"商品名：");
  EXPECT_EQ(form1.lines.category, u"商品类目：");
  EXPECT_EQ(form1.lines.catId, u"catID：");
  EXPECT_FALSE(x.rt.session.shownLookup.has_value());
  EXPECT_EQ(form1.messages, std::vector<Text>{kRefused});
}

// The seller's own stop says so, whichever wait it ended, and sends no report.
TEST_F(SingleLookupTest, ACancelledLookupEndsWithCancelled) {
  for (const Text& path : {Text(), Text(u"vexlo/vexlo_f1"), Text(u"vexlo/getvexlo")}) {
    SCOPED_TRACE(ToUtf8(path));
    LookupFixture y;
    const Text cancelAt = path.empty() ? Text(kAddress) : y.ServiceA(path);
    y.ServeRuleSet();
    y.ServeTables(u"123", u"a", u"b");
    y.Route(y.ServiceA(u"vexlo/err_vexlo.asp"), u"提交成功");
    y.pages[kAddress] = GoodsPage(u"999", u"n");
    y.Route(cancelAt, [&](const Text&) {
      y.rt.cancel.Request();
      return fakes::FakeResponse{};
    });
    y.f.form1.input = kAddress;
    EXPECT_EQ(RunSingleLookupWithResult(y.rt).outcome, LookupResult::Outcome::kCancelled);
    EXPECT_EQ(y.f.form1.lines.category, u"商品类目：已取消");
    EXPECT_EQ(y.f.form1.results.back().kind, ShownResult::Kind::kMessage);
    EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo")).empty());
    EXPECT_TRUE(y.f.form1.messages.empty());
    EXPECT_FALSE(y.f.form1.Busy());
  }
}

TEST_F(SingleLookupTest, AFailedTableDownloadAsksTheService) {
  x.Route(x.ServiceA(u"vexlo/vexlo_f"), [](const Text&) {
    return fakes::FakeResponse{"", 0, true};
  });
  ServiceAnswers(u"A==>B");
  Lookup(u"123");
  EXPECT_EQ(form1.lines.category, u"商品类目：A==>B");
}

TEST_F(SingleLookupTest, EveryFetchFailingStillEndsTheRunIdle) {
  x.Route(u"", [](const Text&) { return fakes::FakeResponse{"", 0, true}; });
  x.f.http.browserFailures.insert(kAddress);
  x.rt.session.loginCookie = u"c=1";
  x.rt.session.loginOpenings = 99;
  EXPECT_EQ(Lookup(kAddress).outcome, LookupResult::Outcome::kServiceUnreachable);
  EXPECT_EQ(form1.lines.category, u"商品类目：无法连接服务器，请检查网络后重试");
  EXPECT_FALSE(form1.Busy());
}

TEST_F(SingleLookupTest, AGoodsPageAnswered404Or410IsAMissingGoodsAndNothingMore) {
  for (const int status : {404, 410}) {
    SCOPED_TRACE(status);
    LookupFixture y;
    y.ServeRuleSet();
    y.ServeTables(u"123", u"a", u"b");
    y.Route(kAddress, [&](const Text&) {
      fakes::FakeResponse r{"<html>商品已下架</html>"};
      r.status = status;
      return r;
    });
    y.f.form1.input = kAddress;
    const LookupResult result = RunSingleLookupWithResult(y.rt);
    EXPECT_EQ(result.outcome, LookupResult::Outcome::kGoodsMissing);
    EXPECT_EQ(y.f.form1.lines.name, u"商品名：");
    EXPECT_EQ(y.f.form1.lines.category, u"商品类目：该商品不存在或已下架");
    EXPECT_EQ(y.f.form4.shows, 0);
    EXPECT_EQ(y.SentWithPrefix(kAddress).size(), 1u);
    EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/vexlo_f")).empty());
    EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo")).empty());
    EXPECT_FALSE(y.f.form1.Busy());
  }
}

TEST_F(SingleLookupTest, AServiceThatNeverAnswersIsSaidSoAndNothingIsReported) {
  using Outcome = LookupResult::Outcome;
  fakes::FakeResponse noAnswer{"", 0, false, 0};
  struct Case {
    const char* name;
    Text input;
    bool baseBAnswers;
    Outcome outcome;
  } cases[] = {
      {"a typed catID the tables hold", u"123", false, Outcome::kServiceUnreachable},
      {"a goods address", kAddress, false, Outcome::kServiceUnreachable},
      // An error page is no rule set: without one nothing can be cut or resolved.
      {"base B answers 503", u"123", true, Outcome::kServiceUnreachable},
      {"base B answers 503, a goods address", kAddress, true, Outcome::kServiceUnreachable},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    y.Route(y.ServiceA(u""), [&](const Text&) { return noAnswer; });
    y.Route(y.ServiceB(u""), [&](const Text&) {
      if (!c.baseBAnswers) return noAnswer;
      fakes::FakeResponse r{"<html>Service Unavailable</html>"};
      r.status = 503;
      return r;
    });
    y.pages[kAddress] = GoodsPage(u"123", u"x");
    y.f.form1.input = c.input;
    y.rt.session.loginOpenings = 99;  // no login window
    const LookupResult result = RunSingleLookupWithResult(y.rt);
    EXPECT_EQ(result.outcome, c.outcome);
    if (c.outcome == Outcome::kServiceUnreachable) {
      EXPECT_EQ(y.f.form1.lines.category, u"商品类目：无法连接服务器，请检查网络后重试");
      EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo")).empty());
      EXPECT_TRUE(y.f.form1.messages.empty());
    } else {
      EXPECT_EQ(y.f.form1.lines.category, kNotFound);
    }
    EXPECT_FALSE(y.f.form1.Busy());
  }
}

// korvane-cli hands its argument over: the input box is neither read nor changed, and the
// shown lookup names the text that was looked up.
TEST_F(SingleLookupTest, AGivenTextIsLookedUpInsteadOfTheInputBox) {
  form1.input = u"not an address";
  const LookupResult result = RunSingleLookupWithResult(x.rt, kAddress);
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.input, u"not an address");
  EXPECT_TRUE(form1.messages.empty());
  ASSERT_EQ(form1.results.size(), 1u);
  EXPECT_EQ(form1.results[0].kind, ShownResult::Kind::kCategory);
  EXPECT_EQ(form1.results[0].catId, u"123");
  ASSERT_TRUE(x.rt.session.shownLookup.has_value());
  EXPECT_EQ(x.rt.session.shownLookup->address, kAddress);
  EXPECT_EQ(x.rt.session.shownLookup->outcome, LookupOutcome::kCategory);
}

// A goods page that got no HTTP answer: the marketplace is out of reach, which neither the
// login window nor a report could help.
TEST_F(SingleLookupTest, AMarketplaceThatGivesNoAnswerIsSaidSoWithoutLoginWindowOrReport) {
  x.Route(kAddress, [](const Text&) { return fakes::FakeResponse{"", 0, false, 0}; });
  const LookupResult result = Lookup(kAddress);
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kMarketUnreachable);
  EXPECT_EQ(result.category, u"无法连接拼多多，请检查网络后重试");
  EXPECT_EQ(form1.lines.category, u"商品类目：无法连接拼多多，请检查网络后重试");
  EXPECT_EQ(form1.lines.name, u"商品名：");
  EXPECT_EQ(x.f.form4.shows, 0);
  EXPECT_EQ(x.SentWithPrefix(kAddress).size(), 1u);
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/vexlo_f")).empty());
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo")).empty());
  EXPECT_TRUE(form1.messages.empty());
  EXPECT_FALSE(form1.Busy());
}

// Both bases answer, with pages that are no profile: the lookup cannot cut anything, and
// "the page holds no catID" would send the seller looking at a good page.
TEST_F(SingleLookupTest, ErrorPagesFromBothBasesAreAServiceThatCannotBeReached) {
  LookupFixture y;
  y.Route(y.ServiceA(u""), u"<html><h1>502 Bad Gateway</h1></html>");
  y.Route(y.ServiceB(u""), u"<html><h1>502 Bad Gateway</h1></html>");
  y.pages[kAddress] = GoodsPage(u"123", u"x");
  y.f.form1.input = kAddress;
  const LookupResult result = RunSingleLookupWithResult(y.rt);
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kServiceUnreachable);
  EXPECT_EQ(y.f.form1.lines.category, u"商品类目：无法连接服务器，请检查网络后重试");
  EXPECT_TRUE(y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo")).empty());
  EXPECT_EQ(y.f.form4.shows, 0);
}

// The seller's own cancel is neither an unreachable service nor an unreachable marketplace.
TEST_F(SingleLookupTest, ACancelWhileTheRuleSetWaitsBlamesNoPeer) {
  LookupFixture y;
  y.Route(y.ServiceA(u""), [](const Text&) { return fakes::FakeResponse{"", -1}; });
  y.f.pump.onProcessEvents = [&] { y.rt.cancel.Request(); };
  y.f.form1.input = kAddress;
  const LookupResult result = RunSingleLookupWithResult(y.rt);
  EXPECT_NE(result.outcome, LookupResult::Outcome::kServiceUnreachable);
  EXPECT_NE(result.outcome, LookupResult::Outcome::kMarketUnreachable);
  EXPECT_FALSE(y.f.form1.Busy());
}

TEST_F(SingleLookupTest, RunSingleLookupShowsWhatTheResultSays) {
  form1.input = kAddress;
  RunSingleLookup(x.rt);
  EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
}

class OfflineLookupTest : public SingleLookupTest {
 protected:
  OfflineLookupTest() {
    // Kept from an earlier run; now no service request gets any answer.
    const Text leaves = u"#123*i77d" + ShiftScramble(u"^连衣裙", ScrambleMode::kScramble) + u"#";
    const Text parents = u"i77d" + ShiftScramble(u"服装^女装", ScrambleMode::kScramble) + u"i";
    x.f.http.kept[x.ServiceA(u"vexlo/vexlo_f1.txt?t=12413221")] = {ToUtf8(parents),
                                                                   {2027, 1, 2, 8, 5, 0}};
    x.f.http.kept[x.ServiceA(u"vexlo/vexlo_f2.txt?t=12413221")] = {ToUtf8(leaves),
                                                                   {2027, 1, 2, 8, 7, 0}};
    x.Route(x.ServiceA(u""), [](const Text&) { return fakes::FakeResponse{"", 0, false, 0}; });
    x.Route(x.ServiceB(u""), [](const Text&) { return fakes::FakeResponse{"", 0, false, 0}; });
  }
};

TEST_F(OfflineLookupTest, ATypedCatIdInTheKeptTablesIsShownWithWhereItCameFrom) {
  // Whether or not the start had found the service.
  for (const bool reachableAtStart : {true, false}) {
    x.rt.session.serviceReachable = reachableAtStart;
    const LookupResult result = Lookup(u"123");
    EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
    EXPECT_TRUE(result.offline);
    EXPECT_EQ(result.category, u"服装==>女装==>连衣裙");
    EXPECT_EQ(form1.lines.category,
              u"商品类目：服装==>女装==>连衣裙  离线：类目表来自 2027-01-02 08:05 的缓存");
    EXPECT_EQ(form1.lines.catId, u"catID：123");
    EXPECT_FALSE(form1.Busy());
  }
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo.asp")).empty());
}

TEST_F(OfflineLookupTest, AnythingElseEndsAsWithoutTheKeptTables) {
  for (const Text& input : {Text(u"456"), Text(kAddress)}) {
    SCOPED_TRACE(ToUtf8(input));
    const LookupResult result = Lookup(input);
    EXPECT_EQ(result.outcome, LookupResult::Outcome::kServiceUnreachable);
    EXPECT_FALSE(result.offline);
    EXPECT_EQ(form1.lines.category, u"商品类目：无法连接服务器，请检查网络后重试");
  }
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo.asp")).empty());
}

TEST_F(OfflineLookupTest, AServiceThatAnswersIsNeverReplacedByTheKeptTables) {
  x.ServeRuleSet();
  x.Route(x.ServiceA(u"vexlo/vexlo_f2.txt"), [](const Text&) {
    return fakes::FakeResponse{"", 0, false, 500};
  });
  const LookupResult result = Lookup(u"123");
  EXPECT_FALSE(result.offline);
  EXPECT_EQ(form1.lines.category.find(u"离线"), Text::npos);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

class LookupLinesTest : public SingleLookupTest {};

TEST_F(LookupLinesTest, TheCatIdLineShowsTheIdThatWasLookedUp) {
  struct Case {
    Text input, catIdLine;
  } cases[] = {
      {kAddress, u"catID：123"},
      {u" 123 ", u"catID：123"},
      {u"https://m.market.test/goods.html?goods_id=6", u"catID："},  // no page, no catID
  };
  for (const Case& c : cases) {
    Lookup(c.input);
    EXPECT_EQ(form1.lines.catId, c.catIdLine) << ToUtf8(c.input);
  }
}

TEST_F(LookupLinesTest, TheBusyPanelNamesEachWaitAndForgetsItAtTheEnd) {
  Lookup(kAddress);
  EXPECT_EQ(form1.waitSteps,
            (std::vector<Text>{u"正在连接服务器…", u"正在打开商品页面…", u"正在下载类目表…", u""}));
}

TEST_F(LookupLinesTest, AStartWithoutTheServiceMakesLookupsSaySoUntilItAnswers) {
  constexpr char16_t kUnreachable[] = u"无法连接服务器，请检查网络后重试";
  x.rt.session.serviceReachable = false;
  form1.serviceNotice = kUnreachable;
  // Still silent: the lookup says why and neither looks further nor reports.
  x.Route(x.ServiceA(u"vexlo/get_lm2.asp"), u"");
  for (const Text& input : {Text(kAddress), Text(u"123")}) {
    form1.lines.category = u"商品类目：";
    const LookupResult result = Lookup(input);
    EXPECT_EQ(result.outcome, LookupResult::Outcome::kServiceUnreachable);
    EXPECT_EQ(form1.lines.category, u"商品类目：" + Text(kUnreachable));
    EXPECT_EQ(form1.lines.name, u"商品名：");
    EXPECT_FALSE(form1.Busy());
  }
  EXPECT_EQ(form1.lines.catId, u"catID：123");
  EXPECT_TRUE(x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo.asp")).empty());
  EXPECT_TRUE(x.SentWithPrefix(u"https://m.market.test/").empty());
  EXPECT_EQ(form1.serviceNotice, kUnreachable);

  // The service is back: the notice goes and the lookup runs as ever.
  x.ServeRuleSet();
  EXPECT_EQ(Lookup(kAddress).outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(form1.lines.category, u"商品类目：服装==>女装==>连衣裙");
  EXPECT_TRUE(x.rt.session.serviceReachable);
  EXPECT_EQ(form1.serviceNotice, u"");
}

}  // namespace
}  // namespace korvane
