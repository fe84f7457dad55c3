// The console korvane-cli runs in: Ctrl-C, the request to end, and the width of the screen.
#pragma once

#include <cstddef>

namespace korvane {

// Calls onInterrupt for every Ctrl-C (SIGINT, or the console's Ctrl-C and Ctrl-Break) instead
// of ending the process. It runs in a signal handler or on a thread the console starts, so it
// may only touch lock-free atomics and std::_Exit.
void CallOnConsoleInterrupt(void (*onInterrupt)());
// From now on a request to end the program (SIGTERM, or the console window closing) calls it
// too. Needs CallOnConsoleInterrupt first.
void AlsoCallOnTermination();

// Whether standard error is a terminal (a console window), and how wide it is (80 when it
// does not tell).
bool StandardErrorIsTerminal();
std::size_t TerminalColumns();

}  // namespace korvane
