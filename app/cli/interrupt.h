// Ctrl-C in korvane-cli: the first one cancels the running command's waits, so the command
// ends at once (a batch still writes the rows it has); a second one ends the program.
#pragma once

#include "platform/cancellation.h"

namespace korvane::cli {

// Exit status of a command ended by Ctrl-C (128 + SIGINT, as shells report it).
inline constexpr int kInterrupted = 130;

// Installs the Ctrl-C handler (SIGINT, or the console's Ctrl-C and Ctrl-Break); call once,
// first thing in main.
void CatchInterrupts();
// From now on a request to end the program (SIGTERM, or the console window closing) stops
// the command as Ctrl-C does, so a batch still writes the rows done.
void StopOnTerminate();

// The cancellation a Ctrl-C requests from now on; nullptr to stop forwarding. cancel must
// stay alive until it is replaced.
void ForwardInterruptsTo(Cancellation* cancel);
// Whether a Ctrl-C has come since the program started.
bool Interrupted();

}  // namespace korvane::cli
