/*
 * Reads the system time in whole seconds and breaks it into local calendar fields.
 */
#include "platform/system/system_clock.h"

#include <ctime>

namespace korvane {

LocalTime LocalTimeAt(std::int64_t unixSeconds) {
  const auto now = static_cast<std::time_t>(unixSeconds);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // tm counts years from 1900 and months from 0: January 2027 arrives as 127 and 0.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

LocalTime SystemClock::Now() { return LocalTimeAt(static_cast<std::int64_t>(std::time(nullptr))); }

std::int64_t SystemClock::UnixSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace korvane
