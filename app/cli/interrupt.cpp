#include "app/cli/interrupt.h"

#include <unistd.h>

#include <atomic>
#include <csignal>

namespace korvane::cli {
namespace {

std::atomic<Cancellation*> forwardTo{nullptr};
volatile std::sig_atomic_t interrupts = 0;

static_assert(std::atomic<Cancellation*>::is_always_lock_free);

extern "C" void OnInterrupt(int /*signal*/) {
  interrupts = interrupts + 1;
  // The command did not end after the first Ctrl-C: the user wants out now.
  if (interrupts > 1) _exit(kInterrupted);
  if (Cancellation* cancel = forwardTo.load()) cancel->Request();
}

}  // namespace

void CatchInterrupts() {
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
}

void ForwardInterruptsTo(Cancellation* cancel) {
  forwardTo.store(cancel);
  if (cancel != nullptr && interrupts > 0) cancel->Request();
}

bool Interrupted() { return interrupts > 0; }

}  // namespace korvane::cli
