// korvane-cli: the program's commands over a console main window.
//   korvane-cli [--set Name=Value]... <subcommand> ...
// Settings come from KORVANE_* environment variables and --set options, as for Korvane.

#ifdef _WIN32
#include "platform/system/windows_api.h"
#endif

#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "app/settings_loader.h"
#include "korvane/version.h"
#include "platform/bug_log.h"
#include "platform/system/environment.h"
#include "platform/system/file_bug_log.h"
#include "text/error.h"
#include "text/text.h"

namespace {

// One row of the dispatch table: the word that selects the command, the function whose result
// becomes the exit status, and the line shown as its usage.
struct Subcommand {
  const char* name;
  int (*run)(const std::vector<std::string>&, const korvane::Settings&);
  const char* usage;
};

// The command list is itself a macro that applies this one to each entry, turning it into an
// initializer. A command added there is dispatched and appears in the usage lines, but its
// description in Help is written by hand.
#define KORVANE_CLI_ENTRY(name, function, usage) {name, korvane::cli::function, usage},
constexpr Subcommand kSubcommands[] = {KORVANE_CLI_SUBCOMMANDS(KORVANE_CLI_ENTRY)};
#undef KORVANE_CLI_ENTRY

constexpr char kProgram[] = "korvane-cli";

// The caller picks the stream: help that was asked for goes to standard output, usage after a
// mistake to standard error.
void PrintUsage(std::ostream& out) {
  out << "Usage: " << kProgram << " [--set Name=Value]... <command> [arguments]\n";
  for (const Subcommand& s : kSubcommands) out << "  or:  " << kProgram << " " << s.usage << "\n";
}

int Help() {
  PrintUsage(std::cout);
  std::cout << "Runs Korvane's commands without a window, against the same service and\n"
               "marketplace, with the same texts as the window shows.\n"
               "\n"
               "Commands:\n"
               "  lookup   look up a goods address or a catID; prints the goods name and the\n"
               "           category path (--json: one JSON object)\n"
               "  report   report a goods' category to the service: as missing with\n"
               "           --no-category, as wrong with --wrong-category or without an option\n"
               "  batch    look up every goods address of a .txt file into a workbook\n"
               "           (default: the current folder)\n"
               "  find     find categories whose path holds every word; prints catID, a tab\n"
               "           and the path per match, best first (--limit N: at most N, default\n"
               "           20; --json: one JSON array)\n"
               "  history  list the local history of lookups, newest first (--limit N,\n"
               "           --json); 'history export FILE.xlsx' writes it as a workbook,\n"
               "           'history clear' empties it\n"
               "  learn    add labelled examples from a batch workbook (its 商品名称 and\n"
               "           catID columns) or from title<TAB>catID lines; says how many it\n"
               "           added and skipped\n"
               "  suggest  suggest leaf categories for a goods title: catID, path and a\n"
               "           confidence from 0 to 1 per line, best first (--limit N, default 5;\n"
               "           --json); --file reads one title a line and prints one result a\n"
               "           line, or writes a workbook with -o\n"
               "  cache    clear: remove the kept copies of the service's files\n"
               "\n"
               "Every command takes \"--\" as the end of its options, so that a text after it\n"
               "may start with \"-\".\n"
               "\n"
               "Options:\n"
               "  --set Name=Value  set a setting (repeatable); see Settings below\n"
               "  -h, --help        show this help and exit\n"
               "  --version         show the version and exit\n"
               "\n"
            << korvane::SettingsHelp()
            << "\n"
               "Exit status of lookup, with its JSON outcome:\n"
               "  0    a category is shown (\"category\")\n"
               "  1    no category found; the report went to the service by itself\n"
               "       (\"not_found\")\n"
               "  2    the input is neither a goods address nor a catID (\"refused\")\n"
               "  3    no goods page came, a login or verification page instead: the log-in\n"
               "       guidance is shown (\"needs_login\")\n"
               "  4    the goods page holds no catID: the same guidance (\"no_catid\")\n"
               "  5    the service cannot be reached; nothing reported (\"service_unreachable\")\n"
               "  6    the marketplace answered 404 or 410: the goods is gone (\"goods_missing\")\n"
               "  7    the marketplace gave no HTTP answer to the goods page; no login window\n"
               "       opened, nothing reported (\"market_unreachable\")\n"
               "\n"
               "Exit status of report:\n"
               "  0    the report accepted\n"
               "  1    the report not accepted\n"
               "  2    the address was refused (no goods address); nothing sent\n"
               "\n"
               "Exit status of batch:\n"
               "  0    the workbook written\n"
               "  1    nothing written (no goods address in the file, or the workbook could not\n"
               "       be written)\n"
               "  2    the file is no .txt file\n"
               "  5    the service gave no rule set: nothing looked up, no workbook\n"
               "  7    8 goods pages in a row got no HTTP answer: the batch stopped, the rows\n"
               "       done and the rest marked \"未查询\" written\n"
               "\n"
               "Exit status of find:\n"
               "  0    categories found\n"
               "  1    no category by those words (also when the tables could not be fetched)\n"
               "\n"
               "Exit status of history, learn and suggest:\n"
               "  0    the history listed, exported or cleared; the file learnt; at least one\n"
               "       suggestion made\n"
               "  1    no suggestion; a file to learn from or a history that cannot be read\n"
               "\n"
               "Exit status of every command:\n"
               "  "
            << korvane::cli::kUsageError
            << "   the command line or a setting was refused (an unknown option, say)\n"
            << "  " << korvane::cli::kSetupError
            << "   the program could not set itself up (an unknown code page, say), or\n"
               "      the command ended on a fault of the program (written to korvane.log in\n"
               "      the data folder)\n"
            << "  " << korvane::cli::kInterrupted
            << "  interrupted: Ctrl-C, and SIGTERM for batch, which still writes the rows done\n";
  return 0;
}

// Returns the exit status, so a caller can report the error and leave in one statement. Nothing
// goes to standard output, which a script may be reading.
int Refuse(const std::string& reason) {
  std::cerr << kProgram << ": " << reason << "\n";
  PrintUsage(std::cerr);
  std::cerr << "Try '" << kProgram << " --help' for more information.\n";
  return korvane::cli::kUsageError;
}

bool IsHelp(const std::string& arg) { return arg == "--help" || arg == "-h" || arg == "help"; }

// The first argument that is not a --set option and its value: the subcommand, or an option
// of the program itself.
std::string FirstWord(const std::vector<std::string>& args) {
  // With "--set A=1 find x" the option and its value are both passed over and "find" is returned;
  // "--set=A=1" is a single argument and is skipped alone. A "--set" at the very end leaves
  // nothing to find, and the result is empty.
  for (std::size_t i = 0; i < args.size(); ++i) {
    if (args[i] == "--set") {
      ++i;
    } else if (args[i].rfind("--set=", 0) != 0) {
      return args[i];
    }
  }
  return {};
}

}  // namespace

static int Run(std::vector<std::string> args) {
  korvane::cli::CatchInterrupts();
  // Help and version are answered before the settings are read, so a bad setting cannot hide
  // them.
  const std::string first = FirstWord(args);
  if (IsHelp(first)) return Help();
  if (first == "--version") {
    std::cout << kProgram << " " << korvane::kVersion << "\n";
    return 0;
  }
  if (first.rfind('-', 0) == 0) return Refuse("unknown option " + first);

  const std::map<std::string, std::string> environment = korvane::CurrentEnvironment();
  korvane::Settings settings;
  try {
    settings = korvane::LoadSettings(args, environment);
  } catch (const korvane::Error& e) {
    return Refuse(e.what());
  }
  for (const std::string& warning : korvane::UnknownVariableWarnings(environment)) {
    std::cerr << kProgram << ": warning: " << warning << "\n";
  }
  // The released program keeps its bugs in the data folder; tests and debug builds crash on them.
  std::optional<korvane::FileBugLog> bugLog;
  const auto failOnBug = environment.find("KORVANE_FAIL_ON_BUG");
  if (!korvane::BugsFailLoudly(failOnBug == environment.end() ? nullptr
                                                              : failOnBug->second.c_str())) {
    bugLog.emplace(korvane::ProgramDataFolderIn(environment) / korvane::kBugLogName);
    korvane::InstallBugLog(&*bugLog);
  }
  if (args.empty()) return Refuse("no command");
  for (const Subcommand& s : kSubcommands) {
    if (args.front() == s.name) {
      const std::vector<std::string> rest(args.begin() + 1, args.end());
      for (const std::string& arg : rest) {
        if (arg == "--") break;  // what follows is text, "--help" too
        if (arg == "--help" || arg == "-h") {
          std::cout << "Usage: " << kProgram << " " << s.usage << "\n";
          return 0;
        }
      }
      int status = korvane::cli::kSetupError;
      const bool sound = korvane::RunCommandAtEntry(s.name, [&] {
        try {
          status = s.run(rest, settings);
        } catch (const korvane::Error& e) {  // a port that cannot be set up, say
          std::cerr << kProgram << ": " << e.what() << "\n";
        }
      });
      if (!sound) {
        std::cerr << kProgram << ": " << korvane::ToUtf8(korvane::kBugMessage) << "\n";
        return korvane::cli::kSetupError;
      }
      return korvane::cli::Interrupted() ? korvane::cli::kInterrupted : status;
    }
  }
  return Refuse("unknown command " + args.front());
}

#ifdef _WIN32
// Windows hands the arguments over in UTF-16 (the local code page would lose characters); the
// console is told that what the program writes is UTF-8.
int wmain(int argc, wchar_t** argv) {
  SetConsoleOutputCP(CP_UTF8);
  std::vector<std::string> args;
  for (int i = 1; i < argc; ++i) {
    args.push_back(korvane::ToUtf8(korvane::Text(reinterpret_cast<const char16_t*>(argv[i]))));
  }
  return Run(args);
}
#else
int main(int argc, char** argv) { return Run(std::vector<std::string>(argv + 1, argv + argc)); }
#endif
