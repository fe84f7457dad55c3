#include "login/fetch_via_login_window.h"

#include <cstdint>
#include <cstdlib>

#include "login/login_window_events.h"

namespace korvane {
namespace {

// From this count on the fetchers no longer open the window by themselves.
constexpr long long kAutomaticOpeningLimit = 99;
constexpr std::int64_t kWaitMinuteBoundaries = 30;

// Days since 1970-01-01 of a proleptic Gregorian date.
std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

std::int64_t MinuteNumber(const LocalTime& t) {
  return (DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) * 24 +
          t.hour) *
             60 +
         t.minute;
}

// Minute boundaries between two clock readings; a clock set back counts as well, so the
// wait cannot stretch by the amount the clock went back.
std::int64_t MinuteBoundariesCrossed(const LocalTime& start, const LocalTime& now) {
  return std::llabs(MinuteNumber(now) - MinuteNumber(start));
}

}  // namespace

Text FetchViaLoginWindow(Runtime& rt, const Text& address) {
  if (!rt.form4.CanOpen()) return {};
  const std::optional<long long> openings = RoundToWhole(rt.form1.GetText("Text6"));
  if (!openings || *openings >= kAutomaticOpeningLimit || !StartsWith(address, u"http")) {
    return {};
  }
  rt.form1.SetText("Text7", u"");
  rt.form1.SetText("Text8", address);
  rt.form4.Show();
  const LocalTime start = rt.clock.Now();
  for (;;) {
    rt.pump.ProcessEvents();
    if (rt.form1.GetText("Text7") == kLoginDoneFlag) break;
    if (MinuteBoundariesCrossed(start, rt.clock.Now()) >= kWaitMinuteBoundaries) break;
  }
  return rt.CapturedPageHtml;
}

}  // namespace korvane
