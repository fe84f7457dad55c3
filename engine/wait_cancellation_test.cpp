// A cancel (Esc, "取消", Ctrl-C) ends whichever wait is running as if its fetch had failed,
// and while it stands no wait starts and no request goes out.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "engine/goods_page.h"
#include "engine/resolve_url_via_browser.h"
#include "net/fetch_via_login_window.h"
#include "net/fetchers.h"
#include "platform/fakes/fakes.h"
#include "text/error.h"

namespace korvane {
namespace {

using fakes::FakeRuntime;

struct Wait {
  const char* name;
  std::function<Text(Runtime&)> run;
};

const Text kAddress = u"http://market.test/goods.html?goods_id=1";

const Wait kWaits[] = {
    {"HttpGetText",
     [](Runtime& rt) {
       Text url = kAddress;
       return HttpGetText(rt, url, WaitMode::kNormal);
     }},
    {"HttpGetUtf8", [](Runtime& rt) { return HttpGetUtf8(rt, kAddress, WaitMode::kNormal); }},
    {"FetchViaLoginWindow", [](Runtime& rt) { return FetchViaLoginWindow(rt, kAddress); }},
    {"ResolveUrlViaBrowser", [](Runtime& rt) { return ResolveUrlViaBrowser(rt, kAddress); }},
};

// Nothing ever completes: requests never answer, the login window never reports done, the
// browser never finishes loading; the clock stands still.
void NothingCompletes(FakeRuntime& f) {
  f.http.fallback = {"", -1};
  f.webBrowser1.completeOnNavigate = false;
  f.rt.session.capturedPageHtml = u"an earlier goods page";
}

TEST(WaitCancellationTest, ACancelEndsTheRunningWaitAsAFailedFetch) {
  for (const Wait& wait : kWaits) {
    SCOPED_TRACE(wait.name);
    FakeRuntime f;
    NothingCompletes(f);
    f.pump.onProcessEvents = [&] {
      if (f.pump.calls == 3) f.rt.cancel.Request();
    };

    EXPECT_EQ(wait.run(f.rt), u"");

    EXPECT_EQ(f.pump.calls, 3);
    // One request at most, aborted, and no second attempt.
    EXPECT_LE(f.http.SentUrls().size(), 1u);
    if (!f.http.log.empty()) {
      EXPECT_EQ(f.http.log.back().first, "abort");
    }
  }
}

TEST(WaitCancellationTest, WhileACancelStandsNothingIsAskedOrOpened) {
  for (const Wait& wait : kWaits) {
    SCOPED_TRACE(wait.name);
    FakeRuntime f;
    NothingCompletes(f);
    f.rt.cancel.Request();

    EXPECT_EQ(wait.run(f.rt), u"");

    EXPECT_EQ(f.pump.calls, 0);
    EXPECT_TRUE(f.http.log.empty());
    EXPECT_EQ(f.form4.shows, 0);
    EXPECT_TRUE(f.webBrowser1.navigations.empty());
  }
  FakeRuntime f;
  f.rt.cancel.Request();
  EXPECT_THROW(HttpGetAsBrowserReply(f.rt, kAddress, kAddress), CancelledError);
  EXPECT_TRUE(f.http.browserRequests.empty());
}

TEST(WaitCancellationTest, ACancelledCascadeStopsAtTheWaitItCancelled) {
  FakeRuntime f;
  NothingCompletes(f);
  f.pump.onProcessEvents = [&] { f.rt.cancel.Request(); };
  RuleSet rules;
  rules[5] = u"\"catID\":";

  EXPECT_EQ(RetrieveGoodsPage(f.rt, kAddress, rules).text, u"");

  EXPECT_EQ(f.http.SentUrls(), std::vector<Text>{kAddress});
  EXPECT_EQ(f.form4.shows, 0);
  EXPECT_TRUE(f.webBrowser1.navigations.empty());
  EXPECT_EQ(f.pump.calls, 1);
}

}  // namespace
}  // namespace korvane
