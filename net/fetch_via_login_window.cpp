#include "net/fetch_via_login_window.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/wait.h"

namespace korvane {
namespace {

// From this count on the fetchers no longer open the window by themselves.
constexpr int kAutomaticOpeningLimit = 99;
constexpr std::int64_t kWaitMinuteBoundaries = 30;

}  // namespace

Text FetchViaLoginWindow(Runtime& rt, const Text& address) {
  if (!rt.form4.CanOpen() || rt.cancel.Requested()) return {};
  if (rt.session.loginOpenings >= kAutomaticOpeningLimit || !StartsWith(address, u"http")) {
    return {};
  }
  rt.session.loginDone = false;
  rt.session.loginAddress = address;
  rt.form4.Show();
  const LocalTime start = rt.clock.Now();
  const WaitEnd end = WaitUntil(
      rt, [&] { return rt.session.loginDone; },
      [&](const LocalTime& now) {
        return MinuteBoundariesCrossed(start, now) >= kWaitMinuteBoundaries;
      });
  // A cancelled wait, or one nobody ended by closing the window, captured nothing: the page
  // an earlier closing left is another goods'.
  if (end != WaitEnd::kDone) return {};
  return rt.session.capturedPageHtml;
}

}  // namespace korvane
