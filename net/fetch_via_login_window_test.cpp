#include "net/fetch_via_login_window.h"

#include <gtest/gtest.h>

#include "login/login_window_events.h"
#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

constexpr char16_t kGoods[] = u"http://m.market.test/goods.html?goods_id=7";

// The login window runs the real opening and closing logic.
void WireLoginWindow(fakes::FakeRuntime& f) {
  f.form4.onOpen = [&f] { OnLoginWindowOpening(f.rt); };
  // Closing is what stores the page in CapturedPageHtml and puts the done flag into Text7; without
  // this hook a Close would not end the wait.
  f.form4.onClose = [&f] { OnLoginWindowClosing(f.rt); };
}

struct LoginFixture : ::testing::Test {
  LoginFixture() { WireLoginWindow(f); }
  fakes::FakeRuntime f;
};

TEST_F(LoginFixture, ReturnsWhatTheClosingWindowCaptured) {
  f.form4.browser.cookie = u"PDDAccessToken=abc";
  f.pump.onProcessEvents = [this] {
    if (f.pump.calls == 3) {
      f.form4.browser.html = u"<body><p class=goods>name</p></body>";
      f.form4.Close();
    }
  };
  EXPECT_EQ(FetchViaLoginWindow(f.rt, kGoods), u"<body><p class=\"goods>name</p></body>");
  EXPECT_EQ(f.pump.calls, 3);
  EXPECT_EQ(f.form4.browser.navigations, std::vector<Text>{kGoods});
  EXPECT_EQ(f.rt.session.loginAddress, kGoods);
  EXPECT_EQ(f.rt.session.loginOpenings, 2);
  EXPECT_TRUE(f.rt.session.loginDone);
  EXPECT_EQ(f.rt.session.loginCookie, u"PDDAccessToken=abc");
  EXPECT_FALSE(f.form4.IsOpen());
}

// The wait ends after 30 minute boundaries, however far into its minute it started; a window
// nobody closes stays open, and the caller gets nothing, never an earlier closing's capture.
TEST_F(LoginFixture, GivesUpAfterThirtyMinuteBoundaries) {
  struct Case {
    int startSecond;
    int expectedPumps;
  };
  for (const Case& c : {Case{0, 1800}, Case{30, 1770}, Case{59, 1741}}) {
    fakes::FakeRuntime g;
    WireLoginWindow(g);
    g.clock.Set({2024, 5, 10, 23, 45, c.startSecond});  // the wait runs over midnight
    g.pump.advanceSecondsPerCall = 1;
    g.rt.session.capturedPageHtml = u"earlier capture";
    g.rt.session.loginDone = true;  // left by an earlier closing
    EXPECT_EQ(FetchViaLoginWindow(g.rt, kGoods), u"") << c.startSecond;
    EXPECT_EQ(g.pump.calls, c.expectedPumps) << c.startSecond;
    EXPECT_EQ(g.clock.Now(), (LocalTime{2024, 5, 11, 0, 15, 0})) << c.startSecond;
    EXPECT_TRUE(g.form4.IsOpen());
    EXPECT_FALSE(g.rt.session.loginDone);
  }
}

TEST(FetchViaLoginWindowTest, OpensNoWindowPastTheCounterOrForOtherAddresses) {
  struct Case {
    int counter;
    const char16_t* address;
    bool opens;
  };
  const Case cases[] = {
      {98, kGoods, true},
      {99, kGoods, false},
      {100, kGoods, false},
      {1, u"HTTP://m.market.test/", false},
      {1, u"ftp://m.market.test/", false},
      {1, u" http://m.market.test/", false},
      {1, u"", false},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime f;
    WireLoginWindow(f);
    f.pump.onProcessEvents = [&f] { f.form4.Close(); };
    f.rt.session.capturedPageHtml = u"old";
    f.form4.browser.html = u"page";
    f.rt.session.loginOpenings = c.counter;
    const Text got = FetchViaLoginWindow(f.rt, c.address);
    EXPECT_EQ(f.form4.openings, c.opens ? 1 : 0) << c.counter << ToUtf8(c.address);
    EXPECT_EQ(got, c.opens ? u"page" : u"") << c.counter << ToUtf8(c.address);
    if (!c.opens) {
      EXPECT_EQ(f.rt.session.loginAddress, u"");
      EXPECT_EQ(f.pump.calls, 0);
    }
  }
}

TEST_F(LoginFixture, TheNinetyEighthOpeningIsTheLastAutomaticOne) {
  f.rt.session.loginOpenings = 98;
  f.pump.onProcessEvents = [this] { f.form4.Close(); };
  FetchViaLoginWindow(f.rt, kGoods);
  EXPECT_EQ(f.rt.session.loginOpenings, 99);
  EXPECT_TRUE(f.form1.messages.empty());

  EXPECT_EQ(FetchViaLoginWindow(f.rt, kGoods), u"");
  EXPECT_EQ(f.form4.openings, 1);
}

TEST_F(LoginFixture, AWindowAlreadyOpenNeitherNavigatesNorCounts) {
  f.form4.Show();
  f.form4.browser.navigations.clear();
  f.pump.onProcessEvents = [this] {
    f.form4.browser.html = u"what the user left";
    f.form4.Close();
  };
  EXPECT_EQ(FetchViaLoginWindow(f.rt, kGoods), u"what the user left");
  EXPECT_TRUE(f.form4.browser.navigations.empty());
  EXPECT_EQ(f.rt.session.loginOpenings, 2);  // the one manual opening
  EXPECT_EQ(f.form4.shows, 2);
  EXPECT_EQ(f.rt.session.loginAddress, kGoods);
}

TEST_F(LoginFixture, WithoutADisplayReturnsAtOnce) {
  f.form4.canOpen = false;
  f.rt.session.loginDone = true;
  EXPECT_EQ(FetchViaLoginWindow(f.rt, kGoods), u"");
  EXPECT_EQ(f.form4.shows, 0);
  EXPECT_TRUE(f.rt.session.loginDone);
  EXPECT_EQ(f.pump.calls, 0);
}

}  // namespace
}  // namespace korvane
