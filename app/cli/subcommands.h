// The subcommands of korvane-cli. Each X(name, function, usage) entry is one subcommand; its
// function is defined in cli_<name>.cpp and gets the arguments after the name (the settings
// options already applied and removed) and returns the exit status.
#pragma once

#include <string>
#include <vector>

#include "platform/settings.h"

#define KORVANE_CLI_SUBCOMMANDS(X)                                                         \
  X("lookup", RunLookupCommand, "lookup <goods address or catID> [--json]")                \
  X("report", RunReportCommand, "report <goods address> [--no-category|--wrong-category]") \
  X("batch", RunBatchCommand, "batch <file.txt> [-o out.xlsx] [--quiet]")                  \
  X("find", RunFindCommand, "find <words...> [--limit N] [--json]")                        \
  X("cache", RunCacheCommand, "cache clear")                                               \
  X("history", RunHistoryCommand,                                                          \
    "history [--limit N] [--json] | history export FILE.xlsx | history clear")             \
  X("learn", RunLearnCommand, "learn FILE (a batch workbook, or title<TAB>catID lines)")   \
  X("suggest", RunSuggestCommand,                                                          \
    "suggest <title...> [--limit N] [--json] | suggest --file TITLES.txt [--json] [-o OUT.xlsx]")

namespace korvane::cli {

// Exit status of a command line that makes no sense (unknown subcommand, missing argument).
inline constexpr int kUsageError = 64;
// Exit status when the program cannot set itself up (an unknown code page, say), and when a
// command ended on a bug.
inline constexpr int kSetupError = 70;

#define KORVANE_CLI_DECLARE(name, function, usage) \
  int function(const std::vector<std::string>& args, const Settings& settings);
KORVANE_CLI_SUBCOMMANDS(KORVANE_CLI_DECLARE)
#undef KORVANE_CLI_DECLARE

}  // namespace korvane::cli
