#include "net/fetch_via_login_window.h"

#include <cstdint>

#include "platform/clock.h"
#include "platform/wait.h"

namespace korvane {
namespace {

// From this count on the fetchers no longer open the window by themselves.
constexpr long long kAutomaticOpeningLimit = 99;
constexpr std::int64_t kWaitMinuteBoundaries = 30;

}  // namespace

Text FetchViaLoginWindow(Runtime& rt, const Text& address) {
  if (!rt.form4.CanOpen() || rt.cancel.Requested()) return {};
  const std::optional<long long> openings = RoundToWhole(rt.form1.GetText("Text6"));
  if (!openings || *openings >= kAutomaticOpeningLimit || !StartsWith(address, u"http")) {
    return {};
  }
  rt.form1.SetText("Text7", u"");
  rt.form1.SetText("Text8", address);
  rt.form4.Show();
  const LocalTime start = rt.clock.Now();
  const WaitEnd end = WaitUntil(
      rt, [&] { return rt.form1.GetText("Text7") == kLoginDoneFlag; },
      [&](const LocalTime& now) {
        return MinuteBoundariesCrossed(start, now) >= kWaitMinuteBoundaries;
      });
  // A cancelled wait, or one nobody ended by closing the window, captured nothing: the page
  // an earlier closing left is another goods'.
  if (end != WaitEnd::kDone) return {};
  return rt.CapturedPageHtml;
}

}  // namespace korvane
