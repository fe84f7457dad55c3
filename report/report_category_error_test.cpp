#include "report/report_category_error.h"

#include <gtest/gtest.h>

#include <optional>

#include "testing/lookup_fixture.h"

namespace korvane {
namespace {

using testing::GoodsPage;
using testing::LookupFixture;

constexpr char16_t kAddress[] = u"http://m.market.test/goods.html?goods_id=5";
// Where the fake browser ends up when it opens kAddress; the last step of the page cascade fetches
// this address.
constexpr char16_t kResolved[] = u"http://m.market.test/goods2.html?goods_id=5";
constexpr char16_t kPlaceholder[] = u"输入查询有误的网址";
constexpr char16_t kAccepted[] = u"OK 提交成功";

class ReportCategoryErrorTest : public ::testing::Test {
 protected:
  ReportCategoryErrorTest() {
    x.ServeRuleSet();
    x.pages[kAddress] = GoodsPage(u"123", u"n");
    x.f.webBrowser1.redirects[kAddress] = kResolved;
    x.Route(x.ServiceA(u"vexlo/err_vexlo.asp"), [this](const Text&) {
      const Text reply = replies.size() > 1 ? replies.front() : replies.back();
      if (replies.size() > 1) replies.erase(replies.begin());
      return fakes::FakeResponse{ToUtf8(reply)};
    });
    form1.reportAddress = kAddress;
  }
  std::vector<Text> Reports() { return x.SentWithPrefix(x.ServiceA(u"vexlo/err_vexlo.asp")); }
  Text ReportUrl(const Text& lmid, const Text& kind = u"2") {
    return x.ServiceA(u"vexlo/err_vexlo.asp?id=5&lmid=") + lmid + u"&ws=s&f=" + kind;
  }

  LookupFixture x;
  // Refers into x, so x has to be declared before it.
  fakes::FakeMainWindow& form1 = x.f.form1;
  std::vector<Text> replies{kAccepted};
};

TEST_F(ReportCategoryErrorTest, ReportsTheCatIdOfTheGoodsPage) {
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports(), std::vector<Text>{ReportUrl(u"123")});
  EXPECT_EQ(x.SentWithPrefix(x.ServiceA(u"vexlo/get_lm2.asp")),
            std::vector<Text>{x.ServiceA(u"vexlo/get_lm2.asp?na=&t=1243221")});
  EXPECT_EQ(form1.messages, std::vector<Text>{u"提交网址成功！"});
  EXPECT_EQ(form1.busyCaption, u"正在提交......");
  EXPECT_FALSE(form1.Busy());
  EXPECT_EQ(form1.reportAddress, kAddress);
}

// The lookup's own report takes its address from the lookup, not from what the boxes hold by
// the time it runs.
TEST_F(ReportCategoryErrorTest, TheLookupsOwnReportSendsTheLookedUpAddress) {
  x.rt.session.shownLookup = ShownLookup{kAddress, LookupOutcome::kNotFound, true};
  form1.reportAddress = u"http://m.market.test/goods.html?goods_id=77";
  form1.input = u"http://m.market.test/goods.html?goods_id=88";
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports(), std::vector<Text>{ReportUrl(u"123")});
  EXPECT_TRUE(form1.messages.empty());
}

// korvane-cli's report: the address and the kind are the caller's, whatever the boxes hold.
TEST_F(ReportCategoryErrorTest, AGivenReportIgnoresTheBoxes) {
  form1.reportAddress = u"http://m.market.test/goods.html?goods_id=77";
  EXPECT_EQ(ReportCategoryErrorWithResult(x.rt, {kAddress, true}), ReportOutcome::kAccepted);
  EXPECT_EQ(Reports(), std::vector<Text>{ReportUrl(u"123", u"1")});
}

TEST_F(ReportCategoryErrorTest, OptionOneSendsKindOne) {
  form1.missingCategory = true;
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports(), std::vector<Text>{ReportUrl(u"123", u"1")});
}

// The box under its hint is empty; a box still holding the hint's own text counts the same.
TEST_F(ReportCategoryErrorTest, TheUntouchedHintSelectsTheLookupInput) {
  for (const Text& untouched : {Text(), Text(kPlaceholder)}) {
    SCOPED_TRACE(ToUtf8(untouched));
    LookupFixture y;
    y.ServeRuleSet();
    y.pages[kAddress] = GoodsPage(u"123", u"n");
    y.Route(y.ServiceA(u"vexlo/err_vexlo.asp"),
            [](const Text&) { return fakes::FakeResponse{ToUtf8(Text(kAccepted))}; });
    y.f.form1.reportAddress = untouched;
    y.f.form1.input = kAddress;
    ReportCategoryError(y.rt);
    EXPECT_EQ(y.SentWithPrefix(y.ServiceA(u"vexlo/err_vexlo.asp")),
              std::vector<Text>{ReportUrl(u"123")});
  }
}

TEST_F(ReportCategoryErrorTest, AnAddressWithoutTtpIsRefusedEvenWhenSilent) {
  struct Case {
    Text text1, text2, label3;
  } cases[] = {
      {u"", u"", u"商品类目："},
      {u" ", kAddress, u"商品类目："},
      {kPlaceholder, u"", u"商品类目："},
      {kPlaceholder, u"123", u"商品类目：没找到该商品类目"},
      {u"HTTP://m.market.test/goods.html?goods_id=5", u"", u"商品类目："},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.text1 + u" | " + c.text2));
    LookupFixture y;
    y.f.form1.reportAddress = c.text1;
    y.f.form1.input = c.text2;
    y.f.form1.lines.category = c.label3;
    y.f.form1.busy = false;
    ReportCategoryError(y.rt);
    EXPECT_EQ(y.f.form1.messages, std::vector<Text>{u"输入的商品网址！"});
    EXPECT_EQ(y.f.form1.reportAddress, u"");
    EXPECT_EQ(y.f.form1.focusLog, std::vector<std::string>{"report"});
    EXPECT_TRUE(y.f.http.SentUrls().empty());
    EXPECT_FALSE(y.f.form1.busy);  // the busy state was never entered
    EXPECT_FALSE(y.f.form1.busy);
  }
}

TEST_F(ReportCategoryErrorTest, AnAddressWithoutAGoodsIdSendsNothing) {
  for (const char16_t* address :
       {u"http://m.market.test/shop.html", u"http://x/goods.html?goods_id=&a=1",
        u"http://x/goods.html?goods_id=", u"http://x/goods.html?goods_id=0",
        u"http://x/goods.html?goods_id=abc", u"http://x/item/0.html"}) {
    SCOPED_TRACE(ToUtf8(address));
    LookupFixture y;
    y.f.form1.reportAddress = address;
    ReportCategoryError(y.rt);
    EXPECT_EQ(y.f.form1.messages, std::vector<Text>{u"输入的商品网址错误！"});
    EXPECT_EQ(y.f.form1.reportAddress, u"");
    EXPECT_EQ(y.f.form1.focusLog, std::vector<std::string>{"report"});
    EXPECT_TRUE(y.f.http.SentUrls().empty());
    EXPECT_FALSE(y.f.form1.Busy());
  }
}

// What the window shows before the report: no lookup yet, or how the last one ended.
struct ModeCase {
  const char* name;
  std::optional<ShownLookup> shown;
  bool silent;
  bool resetsReportBox;
};

// Keeps CTest's test names readable: the case's name instead of its bytes.
void PrintTo(const ModeCase& c, std::ostream* os) { *os << c.name; }

class ReportModeTest : public ReportCategoryErrorTest,
                       public ::testing::WithParamInterface<ModeCase> {
 protected:
  // The lookup left its address in the report box; its own report takes it from the session.
  void Show(const Text& address) {
    const ModeCase& c = GetParam();
    form1.reportAddress = address;
    x.rt.session.shownLookup = c.shown;
    if (c.shown) x.rt.session.shownLookup->address = address;
  }
};

TEST_P(ReportModeTest, TheShownLookupDecidesMessagesAndTheEndOfTheReportBox) {
  const ModeCase& c = GetParam();
  Show(kAddress);
  form1.busyCaption = u"the caller's caption";
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports().size(), 1u);
  EXPECT_EQ(form1.messages.empty(), c.silent);
  EXPECT_EQ(form1.busyCaption, c.silent ? u"the caller's caption" : u"正在提交......");
  EXPECT_EQ(form1.reportAddress, c.resetsReportBox ? Text() : Text(kAddress));
  EXPECT_FALSE(form1.busy);
}

TEST_P(ReportModeTest, ABadGoodsIdIsToldUnlessSilent) {
  const ModeCase& c = GetParam();
  Show(u"http://m.market.test/shop.html");
  ReportCategoryError(x.rt);
  EXPECT_EQ(form1.messages.empty(), c.silent);
  EXPECT_EQ(form1.reportAddress, Text());
}

INSTANTIATE_TEST_SUITE_P(
    Modes, ReportModeTest,
    ::testing::Values(ModeCase{"DuringTheLookupsReport",
                               ShownLookup{{}, LookupOutcome::kNotFound, true}, true, true},
                      ModeCase{"AfterAFailedLookup",
                               ShownLookup{{}, LookupOutcome::kNotFound, false}, false, true},
                      ModeCase{"AfterAFoundCategory",
                               ShownLookup{{}, LookupOutcome::kCategory, false}, false, false},
                      ModeCase{"BeforeAnyLookup", std::nullopt, false, false}),
    [](const auto& info) { return info.param.name; });

// Two requests are the limit: in the third case an accepting reply is waiting, but it is never
// asked for. An empty reply counts as not accepted.
TEST_F(ReportCategoryErrorTest, ARefusedReportIsSentOnceMore) {
  struct Case {
    std::vector<Text> replies;
    std::size_t requests;
    Text message;
  } cases[] = {
      {{kAccepted}, 1, u"提交网址成功！"},
      {{u"busy", kAccepted}, 2, u"提交网址成功！"},
      {{u"busy", u"still busy", kAccepted}, 2, u"没有提交成功，请再提交网址"},
      {{u""}, 2, u"没有提交成功，请再提交网址"},
  };
  for (const Case& c : cases) {
    ReportCategoryErrorTest::replies = c.replies;
    form1.messages.clear();
    // All cases share one fixture, so the earlier requests have to go before they are counted.
    x.f.http.log.clear();
    ReportCategoryError(x.rt);
    EXPECT_EQ(Reports(), std::vector<Text>(c.requests, ReportUrl(u"123")));
    EXPECT_EQ(form1.messages, std::vector<Text>{c.message});
  }
}

// A request that fails outright ends like a reply without the accepting text, and the busy state
// is still left.
TEST_F(ReportCategoryErrorTest, AReportRequestThatFailsCountsAsRefused) {
  x.Route(x.ServiceA(u"vexlo/err_vexlo.asp"), [](const Text&) {
    return fakes::FakeResponse{"", 0, true};
  });
  ReportCategoryError(x.rt);
  EXPECT_EQ(form1.messages, std::vector<Text>{u"没有提交成功，请再提交网址"});
  EXPECT_FALSE(form1.Busy());
}

TEST_F(ReportCategoryErrorTest, TakesTheSecondPlaceWhenTheFirstHoldsOnlyQuotesOrBreaks) {
  // The first place holds only quotes and a line break, which clean to nothing, so the second is
  // taken and its blanks are trimmed.
  x.pages[kAddress] = u"<cat>=\"\r\n'</cat><cat2>= 456 </cat2>";
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports(), std::vector<Text>{ReportUrl(u"456")});
}

TEST_F(ReportCategoryErrorTest, PageValuesCannotAddParametersToTheReport) {
  // "+5" reads as a number, and a "+" left in a query would arrive as a blank.
  const Text address = u"http://m.market.test/goods.html?goods_id=+5";
  x.pages[address] = GoodsPage(u" 12&f=1&id=9 ", u"n");
  form1.reportAddress = address;
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports(), std::vector<Text>{x.ServiceA(
                           u"vexlo/err_vexlo.asp?id=%2B5&lmid=12%26f%3D1%26id%3D9&ws=s&f=2")});
}

// No step yields a valid page here, so all of them run in order: the address, the login window,
// the address again, and the address the browser resolved. The report then goes out with an empty
// lmid.
TEST_F(ReportCategoryErrorTest, FetchesThePageThroughItsOwnCascade) {
  x.pages.clear();
  x.loginCapture = u"no marker here";
  ReportCategoryError(x.rt);
  const Text a = kAddress;
  EXPECT_EQ(x.Trail(), (std::vector<Text>{x.ServiceA(u"vexlo/get_lm2.asp?na=&t=1243221"), a,
                                          u"login:" + a, a, Text(kResolved), ReportUrl(u"")}));
  EXPECT_EQ(x.f.webBrowser1.navigations, std::vector<Text>{a});
}

// The login window is the second step. Its valid page ends the cascade, so the browser is never
// sent anywhere.
TEST_F(ReportCategoryErrorTest, TheLoginWindowsPageIsUsedWhenValid) {
  x.pages.clear();
  x.loginCapture = GoodsPage(u"321", u"n");
  ReportCategoryError(x.rt);
  EXPECT_EQ(Reports(), std::vector<Text>{ReportUrl(u"321")});
  EXPECT_TRUE(x.f.webBrowser1.navigations.empty());
}

}  // namespace
}  // namespace korvane
