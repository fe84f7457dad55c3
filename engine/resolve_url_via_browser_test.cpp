#include "engine/resolve_url_via_browser.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

TEST(ResolveUrlViaBrowserTest, NavigatesOnlyToWebAddresses) {
  struct Case {
    const char16_t* address;
    const char16_t* navigatesTo;  // nullptr: nothing navigated, empty result
  };
  const Case cases[] = {
      {u"//m.market.test/goods.html?goods_id=7", u"https://m.market.test/goods.html?goods_id=7"},
      {u"http://m.market.test/g", u"http://m.market.test/g"},
      {u"https://m.market.test/g", u"https://m.market.test/g"},
      {u"HTTP://m.market.test/g", nullptr},
      {u"ftp://m.market.test/g", nullptr},
      {u" http://m.market.test/g", nullptr},
      {u"/m.market.test/g", nullptr},
      {u"", nullptr},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime f;
    const Text got = ResolveUrlViaBrowser(f.rt, c.address);
    if (c.navigatesTo == nullptr) {
      EXPECT_EQ(got, u"") << ToUtf8(c.address);
      EXPECT_TRUE(f.webBrowser1.navigations.empty()) << ToUtf8(c.address);
    } else {
      EXPECT_EQ(f.webBrowser1.navigations, std::vector<Text>{c.navigatesTo}) << ToUtf8(c.address);
      EXPECT_EQ(got, c.navigatesTo);
      EXPECT_TRUE(f.webBrowser1.silent);
    }
  }
}

TEST(ResolveUrlViaBrowserTest, ReturnsWhereTheRedirectsEnded) {
  fakes::FakeRuntime f;
  f.webBrowser1.completeOnNavigate = false;
  f.webBrowser1.redirects[u"http://short.test/x"] = u"http://m.market.test/goods.html?goods_id=9";
  f.pump.onProcessEvents = [&f] {
    if (f.pump.calls == 3) f.webBrowser1.readyState = 4;
  };
  EXPECT_EQ(ResolveUrlViaBrowser(f.rt, u"http://short.test/x"),
            u"http://m.market.test/goods.html?goods_id=9");
  EXPECT_EQ(f.pump.calls, 3);
  EXPECT_EQ(f.webBrowser1.stops, 0);
  // The hidden browser is only ever used on the main window's own control.
  EXPECT_TRUE(f.form4.browser.navigations.empty());
}

// A navigation that never completes is stopped at the next minute boundary, however late in
// its minute it started, and the location reached by then is the result.
TEST(ResolveUrlViaBrowserTest, StopsAtTheNextMinuteBoundary) {
  struct Case {
    int startSecond;
    int expectedPumps;
  };
  for (const Case& c : {Case{0, 60}, Case{50, 10}, Case{59, 1}}) {
    fakes::FakeRuntime f;
    f.clock.Set({2024, 12, 31, 23, 59, c.startSecond});
    f.pump.advanceSecondsPerCall = 1;
    f.webBrowser1.completeOnNavigate = false;
    f.webBrowser1.redirects[u"http://short.test/x"] = u"http://m.market.test/halfway";
    EXPECT_EQ(ResolveUrlViaBrowser(f.rt, u"http://short.test/x"), u"http://m.market.test/halfway");
    EXPECT_EQ(f.pump.calls, c.expectedPumps) << c.startSecond;
    EXPECT_EQ(f.webBrowser1.stops, 1) << c.startSecond;
  }
}

}  // namespace
}  // namespace korvane
