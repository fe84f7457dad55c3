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

}  // namespace korvane
