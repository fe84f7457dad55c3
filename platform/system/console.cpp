#include "platform/system/console.h"

#ifdef _WIN32
#include "platform/system/windows_api.h"
#else
#include <sys/ioctl.h>
#include <unistd.h>

#include <csignal>
#endif

#include <atomic>

namespace korvane {
namespace {

std::atomic<void (*)()> handler{nullptr};

// A signal can land in the middle of any operation; an atomic built on a lock could then deadlock
// in the handler.
static_assert(std::atomic<void (*)()>::is_always_lock_free);

#ifdef _WIN32
std::atomic<bool> onClose{false};

// Runs on a thread of its own, which the console starts for each event.
BOOL WINAPI OnConsoleEvent(DWORD event) {
  const bool closing =
      event == CTRL_CLOSE_EVENT || event == CTRL_LOGOFF_EVENT || event == CTRL_SHUTDOWN_EVENT;
  if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && !(closing && onClose.load())) {
    return FALSE;
  }
  if (void (*call)() = handler.load()) call();
  return TRUE;
}
#else
extern "C" void OnSignal(int /*signal*/) {
  if (void (*call)() = handler.load()) call();
}
#endif

}  // namespace

void CallOnConsoleInterrupt(void (*onInterrupt)()) {
  // Stored before the handler is installed, so the first interrupt already finds it.
  handler.store(onInterrupt);
#ifdef _WIN32
  SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
#else
  struct sigaction action = {};
  action.sa_handler = OnSignal;
  sigemptyset(&action.sa_mask);
  sigaction(SIGINT, &action, nullptr);
#endif
}

void AlsoCallOnTermination() {
#ifdef _WIN32
  onClose.store(true);
#else
  // SIGTERM gets a copy of SIGINT's present action; copied before CallOnConsoleInterrupt, that
  // would be whatever stood there earlier.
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
    // Both edges are inclusive: 0 to 119 is 120 columns.
    const int columns = info.srWindow.Right - info.srWindow.Left + 1;
    if (columns > 0) return static_cast<std::size_t>(columns);
  }
#else
  winsize size{};
  if (::ioctl(STDERR_FILENO, TIOCGWINSZ, &size) == 0 && size.ws_col > 0) return size.ws_col;
#endif
  return 80;
}

}  // namespace korvane
