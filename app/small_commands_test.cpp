#include "app/small_commands.h"

#include <gtest/gtest.h>

#include "login/login_window_events.h"
#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

TEST(SmallCommandsTest, LinksOpenOnlyWebAddresses) {
  struct Case {
    const char16_t* text14;
    bool opens;
  };
  const Case cases[] = {
      {u"http://help.test/catid.html", true},
      {u"https://help.test/catid.html", true},
      {u"", false},
      {u"HTTP://HELP.TEST/", false},
      {u"file:///etc/passwd?http", false},
      // The address must name a host.
      {u"http://?q=http", false},
      {u"https://:443/", false},
      {u"http://user@/x", false},
      {u"http://\\evil.test", false},
      {u"http://a b.test/", false},
      {u"http://a\x0f.test/", false},
      {u"http://[/", false},
      {u"https://user@help.test:8443/x?y#z", true},
      {u"http://[::1]:8602/", true},
      {u"  http://help.test", true},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime f;
    f.rt.session.helpAddress = c.text14;
    OnLabel5(f.rt);
    EXPECT_EQ(f.shell.opened.size(), c.opens ? 1U : 0U) << ToUtf8(c.text14);
  }

  fakes::FakeRuntime f;
  OnCommand3(f.rt);
  EXPECT_EQ(f.shell.opened, std::vector<Text>{u"http://companion.test/"});
}

TEST(SmallCommandsTest, LoginButtonHandsNothingOver) {
  struct Case {
    const char16_t* text8;
    const char16_t* navigatesTo;
  };
  const Case cases[] = {
      {u"", u"http://m.market.test/login.html"},
      {u"http://m.market.test/goods.html?goods_id=7",
       u"http://m.market.test/goods.html?goods_id=7"},
  };
  for (const Case& c : cases) {
    fakes::FakeRuntime f;
    f.form4.onOpen = [&f] { OnLoginWindowOpening(f.rt); };
    f.rt.session.loginAddress = c.text8;
    f.rt.session.loginDone = true;
    OnCommand4(f.rt);
    EXPECT_TRUE(f.form4.IsOpen());
    EXPECT_EQ(f.form4.browser.navigations, std::vector<Text>{c.navigatesTo});
    EXPECT_EQ(f.rt.session.loginAddress, c.text8);
    EXPECT_TRUE(f.rt.session.loginDone);
    EXPECT_EQ(f.pump.calls, 0) << "shown without waiting";
  }
}

TEST(SmallCommandsTest, ExitClosesTheMainWindow) {
  fakes::FakeRuntime f;
  OnCommand6(f.rt);
  EXPECT_TRUE(f.form1.closed);
}

}  // namespace
}  // namespace korvane
