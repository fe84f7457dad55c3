#include "engine/resolve_url_via_browser.h"

namespace korvane {

Text ResolveUrlViaBrowser(Runtime& rt, const Text& address) {
  Text url = address;
  if (StartsWith(url, u"//")) url = u"https://" + url.substr(2);
  if (!StartsWith(url, u"http") || rt.cancel.Requested()) return {};
  Browser& browser = rt.webBrowser1;
  browser.SetSilent(true);
  const LocalTime start = rt.clock.Now();
  browser.Navigate(url);
  for (;;) {
    rt.pump.ProcessEvents();
    if (rt.cancel.Requested()) {
      browser.Stop();
      return {};
    }
    if (browser.ReadyState() == 4) break;
    if (MinuteChanged(start, rt.clock.Now())) {
      browser.Stop();
      break;
    }
  }
  return browser.LocationUrl();
}

}  // namespace korvane
