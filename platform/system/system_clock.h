#pragma once

#include <cstdint>

#include "platform/clock.h"

namespace korvane {

// The machine's wall clock in its local time zone, read to the whole second.
class SystemClock : public Clock {
 public:
  LocalTime Now() override;
  std::int64_t UnixSeconds() override;
};

// A moment given in Unix seconds, on the local wall clock.
LocalTime LocalTimeAt(std::int64_t unixSeconds);

}  // namespace korvane
