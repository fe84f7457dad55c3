#include "login/login_window_events.h"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

// The fallback address: the fake settings' MarketMobileBase followed by "login.html", as LoginPage
// joins them.
constexpr char16_t kLoginPage[] = u"http://m.market.test/login.html";
// Repeats a constant that is local to the event code, so a change of the wording has to be made in
// both places.
constexpr char16_t kTooMany[] = u"弹窗无效，你要退出软件，重新拨号，换IP，再来";

// Show and Close on the fake window do nothing with the events by themselves; these hooks make
// them run the opening and closing functions on the same runtime.
struct EventsFixture : ::testing::Test {
  EventsFixture() {
    f.form4.onOpen = [this] { OnLoginWindowOpening(f.rt); };
    f.form4.onClose = [this] { OnLoginWindowClosing(f.rt); };
  }
  fakes::FakeBrowser& LoginBrowser() { return f.form4.browser; }
  fakes::FakeRuntime f;
};

TEST_F(EventsFixture, OpeningStartsFromTheDesignStateAndGoesToTheHandedOverAddress) {
  struct Case {
    const char16_t* text8;
    const char16_t* expected;
  };
  const Case cases[] = {
      {u"", kLoginPage},
      {u"   ", kLoginPage},
      {u"http://m.market.test/goods.html?goods_id=7 ",
       u"http://m.market.test/goods.html?goods_id=7 "},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    g.form4.addressText = u"http://typed.earlier/";
    g.form4.saveEnabled = true;
    g.rt.session.loginAddress = c.text8;
    OnLoginWindowOpening(g.rt);
    EXPECT_EQ(g.form4.browser.navigations, std::vector<Text>{c.expected});
    EXPECT_TRUE(g.form4.browser.silent);
    EXPECT_FALSE(g.form4.saveEnabled);
    EXPECT_EQ(g.form4.addressText, u"输入网址");
  }
}

TEST_F(EventsFixture, EachOpeningCountsAndFromTheHundredthOnTellsTheUser) {
  struct Case {
    int before;
    int after;
    bool message;
  };
  const Case cases[] = {
      {1, 2, false},
      {98, 99, false},
      {99, 100, true},
      {100, 101, true},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    g.rt.session.loginOpenings = c.before;
    OnLoginWindowOpening(g.rt);
    EXPECT_EQ(g.rt.session.loginOpenings, c.after) << c.before;
    EXPECT_EQ(g.form1.messages, c.message ? std::vector<Text>{kTooMany} : std::vector<Text>{})
        << c.before;
    EXPECT_EQ(g.form4.browser.navigations.size(), 1U) << "the window stays and loads";
  }
}

TEST_F(EventsFixture, AfterNoMorePopupsAManualOpeningShowsTheMessageAtOnce) {
  OnLoginNoMorePopups(f.rt);
  EXPECT_EQ(f.rt.session.loginOpenings, 100);
  f.form4.Show();
  EXPECT_EQ(f.form1.messages, std::vector<Text>{kTooMany});
  EXPECT_EQ(f.form1.messageButtons, std::vector<MessageButtons>{MessageButtons::kOk});
  EXPECT_TRUE(f.form4.IsOpen());
}

TEST_F(EventsFixture, DownloadCompleteEnablesSaving) {
  f.form4.Show();
  EXPECT_FALSE(f.form4.saveEnabled);
  OnLoginDownloadComplete(f.rt);
  EXPECT_TRUE(f.form4.saveEnabled);
}

TEST_F(EventsFixture, SaveAndExitAsksOnlyWhileThePageStillLoads) {
  struct Case {
    int readyState;
    std::vector<MessageAnswer> answers;
    bool asks;
    bool closes;
  };
  const Case cases[] = {
      {4, {}, false, true},
      {3, {MessageAnswer::kOk}, true, true},
      {1, {MessageAnswer::kCancel}, true, false},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    g.form4.onClose = [&g] { OnLoginWindowClosing(g.rt); };
    g.form4.Show();
    g.form4.browser.readyState = c.readyState;
    g.form4.browser.html = u"<body>partial</body>";
    g.form1.answers.assign(c.answers.begin(), c.answers.end());
    OnLoginSaveAndExit(g.rt);
    EXPECT_EQ(g.form1.messages.size(), c.asks ? 1U : 0U) << c.readyState;
    if (c.asks) {
      EXPECT_EQ(g.form1.messages[0], u"网页打开未全部完成，是否强制停止并退出？");
      EXPECT_EQ(g.form1.messageButtons[0], MessageButtons::kOkCancel);
    }
    EXPECT_EQ(g.form4.IsOpen(), !c.closes) << c.readyState;
    EXPECT_EQ(g.rt.session.capturedPageHtml, c.closes ? u"<body>partial</body>" : u"");
  }
}

TEST_F(EventsFixture, OpenAddressFollowsWhatTheBoxHolds) {
  struct Case {
    const char16_t* text3;
    const char16_t* text8;
    const char16_t* navigatesTo;  // nullptr: no navigation, the user is told
  };
  const Case cases[] = {
      {u"输入网址", u"http://handed.over/", u"http://handed.over/"},
      {u"输入网址", u"", kLoginPage},
      {u"http://typed/", u"http://handed.over/", u"http://typed/"},
      {u"HTTPS://typed/", u"", u"HTTPS://typed/"},
      {u"www.typed.test", u"", nullptr},
      {u" http://typed/", u"", nullptr},
      {u"", u"", nullptr},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime g;
    g.form4.addressText = c.text3;
    g.rt.session.loginAddress = c.text8;
    OnLoginOpenAddress(g.rt);
    if (c.navigatesTo != nullptr) {
      EXPECT_EQ(g.form4.browser.navigations, std::vector<Text>{c.navigatesTo}) << ToUtf8(c.text3);
      EXPECT_TRUE(g.form1.messages.empty());
    } else {
      EXPECT_TRUE(g.form4.browser.navigations.empty()) << ToUtf8(c.text3);
      EXPECT_EQ(g.form1.messages, std::vector<Text>{u"输入的网址，要http开头"});
      EXPECT_EQ(g.form4.addressFocused, 1);
    }
  }
}

// Without history both calls must pass quietly and count nothing. Neither counter can go below
// zero, so a sum of 0 proves both are 0.
TEST_F(EventsFixture, BrowserButtonsIgnoreAMissingHistory) {
  OnLoginBack(f.rt);
  OnLoginForward(f.rt);
  EXPECT_EQ(LoginBrowser().backs + LoginBrowser().forwards, 0);
  LoginBrowser().hasHistory = true;
  OnLoginBack(f.rt);
  OnLoginForward(f.rt);
  OnLoginRefresh(f.rt);
  OnLoginStop(f.rt);
  EXPECT_EQ(LoginBrowser().backs, 1);
  EXPECT_EQ(LoginBrowser().forwards, 1);
  EXPECT_EQ(LoginBrowser().refreshes, 1);
  EXPECT_EQ(LoginBrowser().stops, 1);
}

TEST_F(EventsFixture, HelpOpensOnlyAWebAddress) {
  OnLoginHelp(f.rt);
  f.rt.session.helpAddress = u"HTTP://HELP.TEST/";
  OnLoginHelp(f.rt);
  EXPECT_TRUE(f.shell.opened.empty());
  f.rt.session.helpAddress = u"http://help.test/catid.html";
  OnLoginHelp(f.rt);
  EXPECT_EQ(f.shell.opened, std::vector<Text>{u"http://help.test/catid.html"});
}

// A browser that records the closing steps and can fail any of them.
class ScriptedBrowser : public fakes::FakeBrowser {
 public:
  explicit ScriptedBrowser(std::function<void(const std::string&)> record)
      : record_(std::move(record)) {}
  // The step is recorded before the failure is thrown, so a failed step still shows in the log.
  void Stop() override {
    record_("stop");
    if (failStop) throw PlatformError("stop");
    FakeBrowser::Stop();
  }
  Text HtmlElementInnerHtml() override {
    record_("capture");
    if (failCapture) throw PlatformError("capture");
    return FakeBrowser::HtmlElementInnerHtml();
  }
  Text DocumentCookie() override {
    record_("cookie");
    if (failCookie) throw PlatformError("cookie");
    return FakeBrowser::DocumentCookie();
  }
  bool failStop = false, failCapture = false, failCookie = false;

 private:
  std::function<void(const std::string&)> record_;
};

// Hands the events the scripted browser in place of the fake window's own. It keeps a reference,
// so the browser must outlive it.
class ScriptedLoginWindow : public fakes::FakeLoginWindow {
 public:
  explicit ScriptedLoginWindow(Browser& browser) : browser_(browser) {}
  Browser& WebBrowser1() override { return browser_; }

 private:
  Browser& browser_;
};

struct ClosingFixture : ::testing::Test {
  ClosingFixture() {
    browser.html = u"<body class=x>page</body>";
    browser.cookie = u"a=1; b=2";
  }
  std::vector<std::string> steps;
  ScriptedBrowser browser{[this](const std::string& step) {
    steps.push_back(step + (f.rt.session.loginDone ? "+ieok" : ""));
  }};
  ScriptedLoginWindow form4{browser};
  fakes::FakeRuntime f{{.form4 = &form4}};
  Runtime& rt = f.rt;
};

TEST_F(ClosingFixture, FlagsDoneThenStopsThenCapturesPageAndCookie) {
  rt.session.capturedPageHtml = u"earlier";
  OnLoginWindowClosing(rt);
  EXPECT_EQ(steps, (std::vector<std::string>{"stop+ieok", "capture+ieok", "cookie+ieok"}));
  EXPECT_EQ(rt.session.capturedPageHtml, u"<body class=\"x>page</body>");
  EXPECT_EQ(f.rt.session.loginCookie, u"a=1; b=2");
}

TEST_F(ClosingFixture, AFailingCaptureLeavesItsFieldEmptyAndSkipsOnlyItself) {
  rt.session.capturedPageHtml = u"earlier";
  f.rt.session.loginCookie = u"old=1";
  browser.failStop = true;
  browser.failCapture = true;
  OnLoginWindowClosing(rt);
  EXPECT_TRUE(f.rt.session.loginDone);
  // The earlier closing's page is never taken for this one's.
  EXPECT_EQ(rt.session.capturedPageHtml, u"");
  EXPECT_EQ(f.rt.session.loginCookie, u"a=1; b=2");

  browser.failCapture = false;
  browser.failCookie = true;
  OnLoginWindowClosing(rt);
  EXPECT_EQ(rt.session.capturedPageHtml, u"<body class=\"x>page</body>");
  EXPECT_EQ(f.rt.session.loginCookie, u"");
}

// The cookie kept for the marketplace: what the page's script sees, then what only the
// cookie store holds (HttpOnly cookies), and never a cookie of another host.
TEST(CaptureLoginCookieTest, AddsTheMarketplacesStoredCookiesThePageCannotSee) {
  struct Case {
    const char16_t* documentCookie;
    std::vector<std::pair<Text, Text>> stored;
    const char16_t* expected;
  } cases[] = {
      {u"a=1; b=2", {}, u"a=1; b=2"},
      {u"", {{u"http://m.market.test/", u"sid=h"}}, u"sid=h"},
      {u"a=1",
       {{u"http://m.market.test/", u"a=1"}, {u"http://m.market.test/", u"sid=h"}},
       u"a=1; sid=h"},
      // A subdomain of a web domain counts; a look-alike and another host do not.
      {u"a=1",
       {{u"http://www.shop.test/", u"w=3"},
        {u"http://evilmarket.test/", u"x=4"},
        {u"http://tracker.test/", u"t=5"}},
       u"a=1; w=3"},
      // A stored pair whose name the page already shows is not doubled.
      {u"a=1;b=2",
       {{u"http://market.test/", u"b=2"}, {u"http://market.test/", u"c="}},
       u"a=1;b=2; c="},
  };
  for (const Case& c : cases) {
    fakes::FakeBrowser browser;
    browser.cookie = c.documentCookie;
    browser.storedCookies = c.stored;
    fakes::FakeRuntime f;
    EXPECT_EQ(CaptureLoginCookie(f.rt, browser), c.expected) << ToUtf8(c.documentCookie);
  }
}

// An unquoted value gains a quote in the first pass. A quoted one gets a second quote there, which
// the next pass removes: class="" grows to three quotes and returns to two. The match is by exact
// letters, so CLASS= stays as it is, while data-class= changes because it ends in class=.
TEST(CaptureDocumentHtmlTest, EveryClassValueStartsWithAQuote) {
  struct Case {
    const char16_t* html;
    const char16_t* captured;
  };
  const Case cases[] = {
      {u"<div class=\"goods\">x</div>", u"<div class=\"goods\">x</div>"},
      {u"<div class=goods>x</div>", u"<div class=\"goods>x</div>"},
      {u"<i class=\"\"></i>", u"<i class=\"\"></i>"},
      {u"<a class=a><b class=\"b\">", u"<a class=\"a><b class=\"b\">"},
      {u"<a CLASS=a data-class=b>", u"<a CLASS=a data-class=\"b>"},
      {u"class=", u"class=\""},
      {u"<p>no classes</p>", u"<p>no classes</p>"},
      {u"", u""},  // no HTML element
  };
  for (const Case& c : cases) {
    fakes::FakeBrowser browser;
    browser.html = c.html;
    EXPECT_EQ(CaptureDocumentHtml(browser), c.captured) << ToUtf8(c.html);
  }
}

}  // namespace
}  // namespace korvane
