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
  // Slot 5 holds the text that makes a page valid. The redirect gives the last step an address of
  // its own, which tells it apart from the plain fetches in the trail.
  RetrieveGoodsPageTest() {
    rules[5] = testing::kCat1;
    x.f.webBrowser1.redirects[kAddress] = kResolved;
  }
  Text Retrieve() { return RetrieveGoodsPage(x.rt, kAddress, rules).text; }

  LookupFixture x;
  RuleSet rules;
  const Text valid = GoodsPage(u"9", u"n");
};

// Nothing is served, so all five steps run. The login window appears twice because the second step
// falls back to it without a cookie and the third uses it anyway. The hidden browser navigates
// once, for the last step alone.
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
    y.f.rt.session.loginCookie = cookie;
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
  x.f.rt.session.loginCookie = u"c=1";
  x.f.http.browserResponses[kAddress] = valid;
  EXPECT_EQ(Retrieve(), valid);
  EXPECT_EQ(x.Trail(), (std::vector<Text>{kAddress, u"browser:" + Text(kAddress)}));
}

TEST_F(RetrieveGoodsPageTest, TheLoginWindowsCaptureIsTakenWhenValid) {
  x.loginCapture = valid;
  EXPECT_EQ(Retrieve(), valid);
  EXPECT_EQ(x.Trail(), (std::vector<Text>{kAddress, u"login:" + Text(kAddress)}));
}

// The valid page is served only at the redirect's target, so no earlier step can find it.
TEST_F(RetrieveGoodsPageTest, TheBrowserResolvedAddressIsTheLastResort) {
  x.pages[kResolved] = valid;
  EXPECT_EQ(Retrieve(), valid);
  EXPECT_EQ(x.Trail().back(), kResolved);
}

// The text goes from "a login page" to the login capture; then the second plain fetch and the
// resolved fetch both throw, and the capture remains. Two calls and one navigation show that the
// cascade did not stop at the first failure.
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

// A page of megabytes that is no goods page must not stay alive beside the next step's page:
// neither its room once a step replaced it, nor the page itself once the next body arrives.
TEST(PendingGoodsPageTest, AnEarlierPageGoesOnceTheNextBodyArrives) {
  const Text a = kAddress;
  const std::string bigLogin(std::size_t{1} << 20, 'x');
  const FetchStep steps[] = {
      {FetchStep::Fetcher::kUtf8}, {FetchStep::Fetcher::kLoginWindow}, {FetchStep::Fetcher::kUtf8}};
  struct Case {
    const char* name;
    bool breaksAfterBody;
    Text result;
  } cases[] = {
      {"the next page comes", false, u"a second login page"},
      // As a transfer broken off in transport, it leaves no page; the earlier one is gone.
      {"the next transfer breaks with an error", true, u""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    int asked = 0;
    y.Route(a, [&](const Text&) {
      if (++asked == 1) return fakes::FakeResponse{bigLogin};
      fakes::FakeResponse next{"a second login page", 2};
      next.failAfterBody = c.breaksAfterBody;
      return next;
    });
    PendingGoodsPage pending(y.rt, a, steps, testing::kCat1);
    y.loginCapture = u"";  // the window captures nothing: the big page is replaced by no text
    ASSERT_TRUE(pending.Turn(0));
    EXPECT_EQ(pending.Page().text, u"");
    EXPECT_LT(pending.Page().text.capacity(), 1024u);

    LookupFixture z;
    asked = 0;
    z.Route(a, [&](const Text&) {
      if (++asked == 1) return fakes::FakeResponse{"a login page"};
      fakes::FakeResponse next{"a second login page", 2};
      next.failAfterBody = c.breaksAfterBody;
      return next;
    });
    const Text captured(std::size_t{1} << 20, u'y');
    z.loginCapture = captured;
    PendingGoodsPage second(z.rt, a, steps, testing::kCat1);
    ASSERT_TRUE(second.Turn(0));
    // Sent but no body yet: a fetch refused now would keep the captured page.
    EXPECT_EQ(second.Page().text, captured);
    second.Turn(0);
    EXPECT_EQ(second.Page().text, u"");
    EXPECT_LT(second.Page().text.capacity(), 1024u);
    while (!second.Poll(0)) {
    }
    EXPECT_EQ(second.Page().text, c.result);
    EXPECT_TRUE(second.Page().sawOtherPage);
  }
}

// The rows of a cascade are what tells the commands apart: where a step fetches when the
// hidden browser cannot resolve the address.
TEST(FetchGoodsPageTest, AResolvedStepWhoseBrowserFailsFetchesOnlyWhereItsRowSays) {
  const Text a = kAddress;
  struct Case {
    const char* name;
    FetchStep::Target target;
    std::vector<Text> trail;
  } cases[] = {
      {"resolved", FetchStep::Target::kResolved, {a}},
      {"resolved else given", FetchStep::Target::kResolvedElseGiven, {a, a}},
      {"given", FetchStep::Target::kGiven, {a, a}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    // With navigation failing, a trail of one entry means that the second step sent nothing, and
    // two entries mean that it used the given address.
    y.f.webBrowser1.failNavigate = true;
    const FetchStep steps[] = {{FetchStep::Fetcher::kUtf8}, {FetchStep::Fetcher::kUtf8, c.target}};
    const RetrievedPage page = FetchGoodsPage(y.rt, a, steps, testing::kCat1);
    EXPECT_EQ(y.Trail(), c.trail);
    EXPECT_EQ(page.text, u"");
  }
}

// Awaited alone, the cascade goes from a fetch that ended to the next without handing events
// over; side by side with others, a fetch it starts waits for its next turn.
TEST(PendingGoodsPageTest, AloneGoesOnAtOnceSideBySideWaitsItsTurn) {
  const Text a = kAddress;
  const FetchStep steps[] = {{FetchStep::Fetcher::kUtf8}, {FetchStep::Fetcher::kUtf8}};
  const auto serve = [&](LookupFixture& y) {
    int asked = 0;
    y.Route(a, [&, asked](const Text&) mutable {
      return fakes::FakeResponse{++asked == 1 ? "a login page" : ToUtf8(GoodsPage(u"9", u"n"))};
    });
  };

  LookupFixture alone;
  serve(alone);
  const RetrievedPage page = FetchGoodsPage(alone.rt, a, steps, testing::kCat1);
  EXPECT_TRUE(Contains(page.text, testing::kCat1));
  EXPECT_TRUE(page.sawOtherPage);
  EXPECT_EQ(alone.f.pump.calls, 0);

  LookupFixture y;
  serve(y);
  PendingGoodsPage pending(y.rt, a, steps, testing::kCat1);
  ASSERT_TRUE(pending.InFlight());
  EXPECT_TRUE(pending.Turn(0));
  EXPECT_EQ(y.Trail(), (std::vector<Text>{a, a}));  // the second is out, not yet polled
  EXPECT_EQ(pending.Page().text, u"a login page");
  EXPECT_FALSE(pending.Over());
  EXPECT_TRUE(pending.Turn(0));
  EXPECT_TRUE(pending.Over());
  EXPECT_FALSE(pending.InFlight());
  EXPECT_TRUE(pending.Valid());
}

TEST_F(RetrieveGoodsPageTest, A404Or410IsAMissingGoodsAndEndsTheCascadeAtOnce) {
  struct Case {
    const char* name;
    const char16_t* cookie;
    int plainStatus, browserStatus;
    bool missing;
    std::size_t steps;
  } cases[] = {
      {"404", u"", 404, 200, true, 1},
      {"410", u"", 410, 200, true, 1},
      {"410 to the browser fetch", u"c=1", 200, 410, true, 2},
      // Other errors are not the goods' word: the cascade goes on as for any invalid page.
      {"403", u"", 403, 200, false, 5},
      {"500", u"c=1", 500, 500, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    y.f.rt.session.loginCookie = c.cookie;
    y.Route(kAddress, [&](const Text&) {
      fakes::FakeResponse r{"<html>gone</html>"};
      r.status = c.plainStatus;
      return r;
    });
    y.f.http.browserResponses[kAddress] = u"<html>gone</html>";
    y.f.http.browserStatuses[kAddress] = c.browserStatus;

    const RetrievedPage page = RetrieveGoodsPage(y.rt, kAddress, rules);

    EXPECT_EQ(page.goodsMissing, c.missing);
    EXPECT_EQ(y.Trail().size(), c.steps);
    if (c.missing) {
      EXPECT_EQ(y.f.form4.shows, 0);
      EXPECT_EQ(page.text, u"");
    }
  }
}

// Validity is judged by the text: a status of 500 does not spoil a body that holds the marker.
TEST_F(RetrieveGoodsPageTest, AnErrorPageHoldingTheMarkerIsStillThePage) {
  x.Route(kAddress, [&](const Text&) {
    fakes::FakeResponse r{ToUtf8(valid)};
    r.status = 500;
    return r;
  });
  EXPECT_EQ(Retrieve(), valid);
}

// An empty marker is contained in whatever text arrives, so the first plain fetch ends the
// cascade.
TEST_F(RetrieveGoodsPageTest, AnEmptyValidityMarkerTakesAnyNonEmptyPage) {
  rules[5].clear();
  x.pages[kAddress] = u"anything";
  EXPECT_EQ(Retrieve(), u"anything");
  EXPECT_EQ(x.Trail().size(), 1u);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// No HTTP answer to the first fetch: the marketplace cannot be reached, and the cascade ends
// there instead of opening the login window on what would be a browser's error page. Any
// answer at all (a login page, an error status) keeps the cascade going as before.
TEST_F(RetrieveGoodsPageTest, AFirstFetchWithoutAnyAnswerIsAnUnreachableMarketplace) {
  struct Case {
    const char* name;
    fakes::FakeResponse first;
    bool stalls;  // the first fetch never completes: both attempts time out
    bool unreachable;
    std::size_t steps;
  } cases[] = {
      {"refused or broken off (status 0)", {"", 0, false, 0}, false, true, 1},
      {"a request that cannot start", {"", 0, true, 200}, false, true, 0},
      {"timed out twice", {"", -1, false, 0}, true, true, 2},
      {"a login page", {"<html>login</html>", 0, false, 200}, false, false, 5},
      {"an error status", {"<html>bad gateway</html>", 0, false, 502}, false, false, 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    LookupFixture y;
    y.f.webBrowser1.redirects[kAddress] = kResolved;
    y.Route(kAddress, [&](const Text&) { return c.first; });
    if (c.stalls) y.f.pump.onProcessEvents = [&] { y.f.clock.Advance(30); };

    const RetrievedPage page = RetrieveGoodsPage(y.rt, kAddress, rules);

    EXPECT_EQ(page.unreachable, c.unreachable);
    EXPECT_EQ(y.Trail().size(), c.steps);
    if (c.unreachable) {
      EXPECT_EQ(y.f.form4.shows, 0);
      EXPECT_TRUE(y.f.webBrowser1.navigations.empty());
      EXPECT_EQ(page.text, u"");
    }
  }
}

// After an answer, a later fetch without one is only that fetch's failure.
TEST_F(RetrieveGoodsPageTest, ALaterFetchWithoutAnswerIsNoUnreachableMarketplace) {
  int calls = 0;
  x.Route(kAddress, [&](const Text&) {
    return ++calls == 1 ? fakes::FakeResponse{"<html>login</html>"}
                        : fakes::FakeResponse{"", 0, false, 0};
  });
  const RetrievedPage page = RetrieveGoodsPage(x.rt, kAddress, rules);
  EXPECT_FALSE(page.unreachable);
  EXPECT_EQ(x.Trail().size(), 5u);
}

TEST(PendingGoodsPageTest, ACancelIsNoUnreachableMarketplace) {
  LookupFixture y;
  y.Route(kAddress, [](const Text&) { return fakes::FakeResponse{"", -1, false, 0}; });
  y.f.pump.onProcessEvents = [&] { y.rt.cancel.Request(); };
  RuleSet rules;
  rules[5] = testing::kCat1;
  EXPECT_FALSE(RetrieveGoodsPage(y.rt, kAddress, rules).unreachable);
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// The ANSI steps (the report's) tell only whether an answer came: no answer stops the
// cascade, while a 404 is an error page like any other there, not a missing goods.
TEST(FetchGoodsPageTest, AnsiStepsTellAnAnswerButNoGoodsWord) {
  constexpr FetchStep kSteps[] = {
      {FetchStep::Fetcher::kAnsi}, {FetchStep::Fetcher::kLoginWindow}, {FetchStep::Fetcher::kAnsi}};
  const Text a = kAddress;
  for (const int status : {0, 404}) {
    SCOPED_TRACE(status);
    LookupFixture y;
    y.Route(kAddress, [&](const Text&) {
      fakes::FakeResponse r{"<html>gone</html>"};
      r.status = status;
      return r;
    });
    const RetrievedPage page = FetchGoodsPage(y.rt, a, kSteps, testing::kCat1);
    EXPECT_EQ(page.unreachable, status == 0);
    EXPECT_FALSE(page.goodsMissing);
    EXPECT_EQ(y.Trail().size(), status == 0 ? 1u : 3u);
  }
}

}  // namespace
}  // namespace korvane
