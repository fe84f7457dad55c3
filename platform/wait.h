// The one wait of the logic: hand pending events over, then test for cancellation, the end
// condition and the clock. Nothing sleeps; the pump and the request polls block briefly instead.
#pragma once

#include "platform/clock.h"
#include "platform/runtime.h"

namespace korvane {

enum class WaitEnd { kDone, kDeadline, kCancelled };

// Pumps events until the user cancels (rt.cancel), done() holds or deadline(now) says the
// wait is over, tested in that order after each pump. A deadline counts clock boundaries from
// a start reading the caller took, so a fake clock drives it.
template <typename Done, typename Deadline>
WaitEnd WaitUntil(Runtime& rt, Done done, Deadline deadline) {
  for (;;) {
    rt.pump.ProcessEvents();
    if (rt.cancel.Requested()) return WaitEnd::kCancelled;
    if (done()) return WaitEnd::kDone;
    if (deadline(rt.clock.Now())) return WaitEnd::kDeadline;
  }
}

}  // namespace korvane
