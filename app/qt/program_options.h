// Korvane's command line: the settings options, the scripted lookups, --help and --version.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace korvane {

// The exit status of a command line that Korvane refuses.
inline constexpr int kCommandLineRefused = 2;
// The exit status when a fault of the program reached the event loop (EX_SOFTWARE).
inline constexpr int kEndedOnBug = 70;

struct ProgramOptions {
  Settings settings;
  // "--lookup TEXT" (repeatable): typed into the input box once the window shows, each looked
  // up and its result labels printed; "--exit-after-lookups" then closes the program.
  std::vector<std::string> lookups;
  bool exitAfterLookups = false;
};

struct ParsedCommandLine {
  enum class Action { kRun, kShowHelp, kShowVersion, kRefuse };
  Action action = Action::kRun;
  // The help or version text for standard output, or for kRefuse the reason and a short usage
  // for standard error.
  std::string text;
  ProgramOptions options;
  // Environment variables worth a warning on standard error; the program still runs.
  std::vector<std::string> warnings;
};

// arguments holds the program name first, as argv does. Qt's own options (-platform, -style,
// ...) are accepted and left to QApplication, and everything from "--webEngineArgs" on is the
// browser engine's. Works before any QCoreApplication exists.
ParsedCommandLine ParseProgramCommandLine(const std::vector<std::string>& arguments,
                                          const std::map<std::string, std::string>& environment);

}  // namespace korvane
