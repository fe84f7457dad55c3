#pragma once

#include <cstdint>

namespace korvane {

// A reading of the local wall clock, as the user's machine shows it (no zone conversion).
struct LocalTime {
  int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
  friend bool operator==(const LocalTime&, const LocalTime&) = default;
};

class Clock {
 public:
  virtual ~Clock() = default;
  // Local wall-clock date and time.
  virtual LocalTime Now() = 0;
  // True Unix time (seconds since 1970-01-01 00:00:00 UTC).
  virtual std::int64_t UnixSeconds() = 0;
};

// Waits count boundaries, not elapsed time: a minute boundary is crossed when date, hour or
// minute differ; a second boundary when the second differs as well.
inline bool MinuteChanged(const LocalTime& start, const LocalTime& now) {
  return start.year != now.year || start.month != now.month || start.day != now.day ||
         start.hour != now.hour || start.minute != now.minute;
}

// Days since 1970-01-01 of a proleptic Gregorian date (H. Hinnant's days_from_civil).
inline std::int64_t DaysFromCivil(std::int64_t y, unsigned m, unsigned d) {
  y -= m <= 2 ? 1 : 0;
  const std::int64_t era = (y >= 0 ? y : y - 399) / 400;
  const auto yoe = static_cast<unsigned>(y - era * 400);
  const unsigned doy = (153 * (m > 2 ? m - 3 : m + 9) + 2) / 5 + d - 1;
  const unsigned doe = yoe * 365 + yoe / 4 - yoe / 100 + doy;
  return era * 146097 + static_cast<std::int64_t>(doe) - 719468;
}

// A reading as a count of whole seconds, so boundaries are counted across minutes, hours and
// days alike.
inline std::int64_t WholeSeconds(const LocalTime& t) {
  return DaysFromCivil(t.year, static_cast<unsigned>(t.month), static_cast<unsigned>(t.day)) *
             86400 +
         t.hour * 3600 + t.minute * 60 + t.second;
}

// Boundaries between two readings; a clock set back counts as well, so a wait cannot stretch
// by the amount the clock went back.
inline std::int64_t SecondBoundariesCrossed(const LocalTime& start, const LocalTime& now) {
  const std::int64_t crossed = WholeSeconds(now) - WholeSeconds(start);
  return crossed < 0 ? -crossed : crossed;
}

inline std::int64_t MinuteBoundariesCrossed(const LocalTime& start, const LocalTime& now) {
  const std::int64_t crossed =
      (WholeSeconds(now) - now.second) / 60 - (WholeSeconds(start) - start.second) / 60;
  return crossed < 0 ? -crossed : crossed;
}

}  // namespace korvane
