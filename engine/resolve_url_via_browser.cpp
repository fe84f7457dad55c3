/*
 * Drives the browser control through one page load and returns its final location, with the wait
 * bounded by a change of clock minute.
 */
#include "engine/resolve_url_via_browser.h"

#include "platform/wait.h"

namespace korvane {

Text ResolveUrlViaBrowser(Runtime& rt, const Text& address) {
  Text url = address;
  if (StartsWith(url, u"//")) url = u"https://" + url.substr(2);
  if (!StartsWith(url, u"http") || rt.cancel.Requested()) return {};
  Browser& browser = rt.webBrowser1;
  browser.SetSilent(true);
  // Read before Navigate, so the limit also covers that call; starting at second 50 leaves about
  // ten seconds.
  const LocalTime start = rt.clock.Now();
  browser.Navigate(url);
  switch (WaitUntil(
      rt, [&] { return browser.ReadyState() == kReadyStateComplete; },
      [&](const LocalTime& now) { return MinuteChanged(start, now); })) {
    case WaitEnd::kDone:
      break;
    case WaitEnd::kDeadline:
      browser.Stop();
      break;
    case WaitEnd::kCancelled:
      browser.Stop();
      return {};
  }
  return browser.LocationUrl();
}

}  // namespace korvane
