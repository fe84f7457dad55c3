#include "app/cli/interrupt.h"

#include <atomic>
#include <csignal>
#include <cstdlib>

#include "platform/system/console.h"

namespace korvane::cli {
namespace {

std::atomic<Cancellation*> forwardTo{nullptr};
volatile std::sig_atomic_t interrupts = 0;

static_assert(std::atomic<Cancellation*>::is_always_lock_free);

void Interrupt() {
  interrupts = interrupts + 1;
  // The command did not end after the first Ctrl-C: the user wants out now.
  if (interrupts > 1) std::_Exit(kInterrupted);
  if (Cancellation* cancel = forwardTo.load()) cancel->Request();
}

}  // namespace

void CatchInterrupts() { CallOnConsoleInterrupt(Interrupt); }

void StopOnTerminate() { AlsoCallOnTermination(); }

void ForwardInterruptsTo(Cancellation* cancel) {
  forwardTo.store(cancel);
  if (cancel != nullptr && interrupts > 0) cancel->Request();
}

bool Interrupted() { return interrupts > 0; }

}  // namespace korvane::cli
