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

// How long one round of Await may block in its polls, shared among what it waits on.
inline constexpr int kAwaitPollMilliseconds = 10;

// Drives stepwise work (each with Poll(milliseconds), true once over) to its end: poll, and
// hand events over while anything still waits. Each one tests the clock and rt.cancel itself,
// so a cancel ends it as that work says (a fetch aborts and counts as failed). The first poll
// comes before any event is handed over, so an answer already in is taken at once.
template <typename... Pending>
void Await(Runtime& rt, Pending&... pending) {
  constexpr int kSlice = kAwaitPollMilliseconds / static_cast<int>(sizeof...(Pending));
  for (;;) {
    // Every one is polled each round, in order, each for its share of the round.
    bool over = true;
    ((over = pending.Poll(kSlice) && over), ...);
    if (over) return;
    rt.pump.ProcessEvents();
  }
}

}  // namespace korvane
