// korvane-cli: the program's commands over a console main window.
//   korvane-cli [--set Name=Value]... <subcommand> ...
// Settings come from KORVANE_* environment variables and --set options, as for Korvane.

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "app/settings_loader.h"
#include "text/error.h"

namespace {

struct Subcommand {
  const char* name;
  int (*run)(const std::vector<std::string>&, const korvane::Settings&);
  const char* usage;
};

#define KORVANE_CLI_ENTRY(name, function, usage) {name, korvane::cli::function, usage},
constexpr Subcommand kSubcommands[] = {KORVANE_CLI_SUBCOMMANDS(KORVANE_CLI_ENTRY)};
#undef KORVANE_CLI_ENTRY

int Usage() {
  std::cerr << "usage: korvane-cli [--set Name=Value]... <subcommand>\n";
  for (const Subcommand& s : kSubcommands) std::cerr << "  korvane-cli " << s.usage << "\n";
  return korvane::cli::kUsageError;
}

}  // namespace

int main(int argc, char** argv) {
  korvane::cli::CatchInterrupts();
  std::vector<std::string> args(argv + 1, argv + argc);
  korvane::Settings settings;
  try {
    settings = korvane::LoadSettings(args, korvane::CurrentEnvironment());
  } catch (const korvane::Error& e) {
    std::cerr << "korvane-cli: " << e.what() << "\n";
    return korvane::cli::kUsageError;
  }
  if (args.empty()) return Usage();
  for (const Subcommand& s : kSubcommands) {
    if (args.front() == s.name) {
      int status = korvane::cli::kSetupError;
      try {
        status = s.run(std::vector<std::string>(args.begin() + 1, args.end()), settings);
      } catch (const std::exception& e) {
        std::cerr << "korvane-cli: " << e.what() << "\n";
      }
      return korvane::cli::Interrupted() ? korvane::cli::kInterrupted : status;
    }
  }
  return Usage();
}
