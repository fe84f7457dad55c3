#include "login/login_window_events.h"

#include <set>
#include <vector>

#include "net/fetchers.h"
#include "platform/form_texts.h"
#include "platform/shell.h"
#include "text/guarded.h"

namespace korvane {
namespace {

std::vector<Text> SplitCookiePairs(const Text& cookie) {
  std::vector<Text> pairs;
  size_t start = 0;
  while (start < cookie.size()) {
    size_t end = cookie.find(u';', start);
    if (end == Text::npos) end = cookie.size();
    size_t first = start;
    while (first < end && cookie[first] == u' ') ++first;
    if (first < end) pairs.push_back(cookie.substr(first, end - first));
    start = end + 1;
  }
  return pairs;
}

constexpr char16_t kTooManyOpeningsMessage[] = u"弹窗无效，你要退出软件，重新拨号，换IP，再来";
constexpr char16_t kForceStopQuestion[] = u"网页打开未全部完成，是否强制停止并退出？";
constexpr char16_t kNeedHttpMessage[] = u"输入的网址，要http开头";
// From this count on every opening tells the user that the window will not help any more.
constexpr int kHopelessOpenings = 100;

Text LoginPage(const Runtime& rt) { return rt.settings.MarketMobileBase + u"login.html"; }

// The handed-over address, or the login page when none was handed over.
Text HandedOverOrLoginPage(Runtime& rt) {
  const Text& handedOver = rt.session.loginAddress;
  return IsBlank(handedOver) ? LoginPage(rt) : handedOver;
}

bool BeginsWithHttpAnyCase(const Text& text) { return AsciiLower(Left(text, 4)) == u"http"; }

}  // namespace

void OnLoginWindowOpening(Runtime& rt) {
  Browser& browser = rt.form4.WebBrowser1();
  Guarded([&] { rt.form4.SetSaveEnabled(false); });
  Guarded([&] { rt.form4.SetAddressText(form4_texts::kText3Start); });
  Guarded([&] { browser.SetSilent(true); });
  Guarded([&] { browser.Navigate(HandedOverOrLoginPage(rt)); });
  if (++rt.session.loginOpenings >= kHopelessOpenings) {
    Guarded([&] { rt.form1.ShowMessage(kTooManyOpeningsMessage, MessageButtons::kOk); });
  }
}

void OnLoginDownloadComplete(Runtime& rt) {
  Guarded([&] { rt.form4.SetSaveEnabled(true); });
}

void OnLoginSaveAndExit(Runtime& rt) {
  bool loaded = false;
  Guarded([&] { loaded = rt.form4.WebBrowser1().ReadyState() == kReadyStateComplete; });
  bool close = loaded;
  if (!loaded) {
    Guarded([&] {
      close =
          rt.form1.ShowMessage(kForceStopQuestion, MessageButtons::kOkCancel) == MessageAnswer::kOk;
    });
  }
  if (close) Guarded([&] { rt.form4.Close(); });
}

void OnLoginOpenAddress(Runtime& rt) {
  Text typed;
  if (!Guarded([&] { typed = rt.form4.AddressText(); })) return;
  if (typed == form4_texts::kText3Start) {
    Guarded([&] { rt.form4.WebBrowser1().Navigate(HandedOverOrLoginPage(rt)); });
  } else if (BeginsWithHttpAnyCase(typed)) {
    Guarded([&] { rt.form4.WebBrowser1().Navigate(typed); });
  } else {
    Guarded([&] { rt.form1.ShowMessage(kNeedHttpMessage, MessageButtons::kOk); });
    Guarded([&] { rt.form4.FocusAddress(); });
  }
}

void OnLoginRefresh(Runtime& rt) {
  Guarded([&] { rt.form4.WebBrowser1().Refresh(); });
}

void OnLoginStop(Runtime& rt) {
  Guarded([&] { rt.form4.WebBrowser1().Stop(); });
}

void OnLoginBack(Runtime& rt) {
  Guarded([&] { rt.form4.WebBrowser1().GoBack(); });
}

void OnLoginForward(Runtime& rt) {
  Guarded([&] { rt.form4.WebBrowser1().GoForward(); });
}

void OnLoginNoMorePopups(Runtime& rt) { rt.session.loginOpenings = kHopelessOpenings; }

void OnLoginHelp(Runtime& rt) {
  Guarded([&] { OpenInBrowser(rt.shell, rt.session.helpAddress); });
}

void OnLoginWindowClosing(Runtime& rt) {
  Browser& browser = rt.form4.WebBrowser1();
  rt.session.loginDone = true;
  Guarded([&] { browser.Stop(); });
  // A capture that fails leaves nothing behind: the page or cookie of an earlier closing
  // would pass for this one's, and a lookup would show another goods.
  rt.session.capturedPageHtml.clear();
  Guarded([&] { rt.session.capturedPageHtml = CaptureDocumentHtml(browser); });
  rt.session.loginCookie.clear();
  Guarded([&] { rt.session.loginCookie = CaptureLoginCookie(rt, browser); });
}

Text CaptureLoginCookie(Runtime& rt, Browser& browser) {
  Text cookie = browser.DocumentCookie();
  const Text stored = browser.StoredCookies(
      [&](const Text& address) { return IsMarketplaceHost(rt.settings, address); });
  // A pair the page already shows is not repeated; the rest (HttpOnly ones above all) follow.
  std::set<Text> names;
  for (const Text& pair : SplitCookiePairs(cookie)) names.insert(pair.substr(0, pair.find(u'=')));
  for (const Text& pair : SplitCookiePairs(stored)) {
    if (!names.insert(pair.substr(0, pair.find(u'='))).second) continue;
    if (!cookie.empty()) cookie += u"; ";
    cookie += pair;
  }
  return cookie;
}

Text CaptureDocumentHtml(Browser& browser) {
  // Quoting every class value the same way lets the page markers match whichever way the
  // page wrote it; the second pass undoes the doubled quote of values that were quoted.
  const Text quoted = ReplaceAll(browser.HtmlElementInnerHtml(), u"class=", u"class=\"");
  return ReplaceAll(quoted, u"class=\"\"", u"class=\"");
}

}  // namespace korvane
