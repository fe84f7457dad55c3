#include "engine/goods_page.h"

#include <gtest/gtest.h>

#include "testing/lookup_fixture.h"

namespace korvane {
namespace {

using testing::GoodsPage;
using testing::LookupFixture;

constexpr char16_t kAddress[] = u"http://m.market.test/goods.html?goods_id=5";
constexpr char16_t kResolved[] = u"http://m.market.test/goods2.html?goods_id=5";

class RetrieveGoodsPageTest : public ::testing::Test {
 protected:
  RetrieveGoodsPageTest() {
    rules[5] = testing::kCat1;
    x.f.webBrowser1.redirects[kAddress] = kResolved;
  }
  Text Retrieve() { return RetrieveGoodsPage(x.rt, kAddress, rules); }

  LookupFixture x;
  RuleSet rules;
  const Text valid = GoodsPage(u"9", u"n");
};

TEST_F(RetrieveGoodsPageTest, WithoutCookieTriesTheLoginWindowTwice) {
  EXPECT_EQ(Retrieve(), u"");
  const Text a = kAddress;
  EXPECT_EQ(x.Trail(), (std::vector<Text>{a, u"login:" + a, u"login:" + a, a, Text(kResolved)}));
  EXPECT_EQ(x.f.webBrowser1.navigations, std::vector<Text>{a});
  EXPECT_TRUE(x.f.webBrowser1.silent);
}

TEST_F(RetrieveGoodsPageTest, WithCookieTriesTheBrowserIdentityFetchFirst) {
  for (const char16_t* cookie : {u"pdd_user=1", u"   "}) {
    SCOPED_TRACE(ToUtf8(cookie));
    LookupFixture y;
    y.f.webBrowser1.redirects[kAddress] = kResolved;
    y.f.form1.texts["Text12"] = cookie;
    RetrieveGoodsPage(y.rt, kAddress, rules);
    const Text a = kAddress;
    EXPECT_EQ(y.Trail(),
              (std::vector<Text>{a, u"browser:" + a, u"login:" + a, a, Text(kResolved)}));
    ASSERT_EQ(y.f.http.browserRequests.size(), 1u);
    const auto& headers = y.f.http.browserRequests[0].headers;
    EXPECT_EQ(headers.back(), std::make_pair(Text(u"Referer"), a));
  }
}

TEST_F(RetrieveGoodsPageTest, StopsAtTheFirstValidPage) {
  x.f.form1.texts["Text12"] = u"c=1";
  x.f.http.browserResponses[kAddress] = valid;
  EXPECT_EQ(Retrieve(), valid);
  EXPECT_EQ(x.Trail(), (std::vector<Text>{kAddress, u"browser:" + Text(kAddress)}));
}

TEST_F(RetrieveGoodsPageTest, TheLoginWindowsCaptureIsTakenWhenValid) {
  x.loginCapture = valid;
  EXPECT_EQ(Retrieve(), valid);
  EXPECT_EQ(x.Trail(), (std::vector<Text>{kAddress, u"login:" + Text(kAddress)}));
}

TEST_F(RetrieveGoodsPageTest, TheBrowserResolvedAddressIsTheLastResort) {
  x.pages[kResolved] = valid;
  EXPECT_EQ(Retrieve(), valid);
  EXPECT_EQ(x.Trail().back(), kResolved);
}

TEST_F(RetrieveGoodsPageTest, AFailingStepKeepsTheEarlierTextAndTheCascadeGoesOn) {
  int calls = 0;
  x.Route(kAddress, [&](const Text&) {
    return ++calls == 1 ? fakes::FakeResponse{"a login page"} : fakes::FakeResponse{"", 0, true};
  });
  x.Route(kResolved, [](const Text&) { return fakes::FakeResponse{"", 0, true}; });
  x.loginCapture = u"captured without the marker";
  EXPECT_EQ(Retrieve(), u"captured without the marker");
  EXPECT_EQ(calls, 2);
  EXPECT_EQ(x.f.webBrowser1.navigations.size(), 1u);
}

TEST_F(RetrieveGoodsPageTest, AnEmptyValidityMarkerTakesAnyNonEmptyPage) {
  rules[5].clear();
  x.pages[kAddress] = u"anything";
  EXPECT_EQ(Retrieve(), u"anything");
  EXPECT_EQ(x.Trail().size(), 1u);
}

}  // namespace
}  // namespace korvane
