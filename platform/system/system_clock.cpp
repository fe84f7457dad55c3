/*
 * Reads the system time as local calendar fields or as Unix seconds.
 */
#include "platform/system/system_clock.h"

#include <ctime>

namespace korvane {

LocalTime SystemClock::Now() {
  const std::time_t now = std::time(nullptr);
  std::tm local{};
#ifdef _WIN32
  localtime_s(&local, &now);
#else
  localtime_r(&now, &local);
#endif
  // std::tm counts years from 1900 and months from 0: 124 and 0 become 2024 and 1.
  return {local.tm_year + 1900, local.tm_mon + 1, local.tm_mday,
          local.tm_hour,        local.tm_min,     local.tm_sec};
}

std::int64_t SystemClock::UnixSeconds() { return static_cast<std::int64_t>(std::time(nullptr)); }

}  // namespace korvane
