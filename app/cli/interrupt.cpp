#include "app/cli/interrupt.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#define WIN32_LEAN_AND_MEAN
#include <windows.h>
#else
#include <sys/ioctl.h>
#include <unistd.h>
#endif

#include <atomic>
#include <csignal>
#include <cstdlib>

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

#ifdef _WIN32
bool stopOnClose = false;

// Runs on a thread of its own, which the console starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool closing = event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT ||
                       event == CTRL_SHUTDOWN_EVENT;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !(closing && stopOnClose)) {
    return FALSE;
  }
  Interrupt();
  return TRUE;
}
#else
extern "C" void OnInterrupt(int /*signal*/) { Interrupt(); }
#endif

}  // namespace

void CatchInterrupts() {
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = OnInterrupt;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
#endif
}

void StopOnTerminate() {
#ifdef _WIN32
  stopOnClose = true;
#else
  struct sigaction interrupt {};
  ::sigaction(SIGINT, nullptr, &interrupt);
  ::sigaction(SIGTERM, &interrupt, nullptr);
#endif
}

bool StandardErrorIsTerminal() {
#ifdef _WIN32
  DWORD mode = 0;
  return GetConsoleMode(GetStdHandle(STD_ERROR_HANDLE), &mode) != 0;
#else
  return ::isatty(STDERR_FILENO) == 1;
#endif
}

std::size_t TerminalColumns() {
#ifdef _WIN32
  CONSOLE_SCREEN_BUFFER_INFO info{};
  if (GetConsoleScreenBufferInfo(GetStdHandle(STD_ERROR_HANDLE), &info) != 0) {
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
#else
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  return 80;
}

void ForwardInterruptsTo(Cancellation* cancel) {
  forwardTo.store(cancel);
  if (cancel != nullptr && interrupts > 0) cancel->Request();
}

bool Interrupted() { return interrupts > 0; }

}  // namespace korvane::cli
