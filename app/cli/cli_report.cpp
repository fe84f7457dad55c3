// korvane-cli report <goods address> [--no-category|--wrong-category]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/subcommands.h"
#include "report/report_category_error.h"

namespace korvane::cli {

namespace {

constexpr int kAccepted = 0;
constexpr int kNotAccepted = 1;
constexpr int kRefused = 2;

}  // namespace

// The exit status is the service's answer to the report; a command line that cannot be used
// returns through RefuseCommandLine before a console is made.
int RunReportCommand(const std::vector<std::string>& args, const Settings& settings) {
  const Arguments parsed = ParseArguments(args, {{"--no-category"}, {"--wrong-category"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "report");
  const std::vector<std::string>& addresses = parsed.operands;
  if (addresses.size() != 1) return RefuseCommandLine("", "report");
  // "类目有误" is what the window starts with; the last of the two options given wins.
  bool missingCategory = false;
  // Each pass overwrites the one before: "--no-category --wrong-category" ends false and the
  // reverse order true. The parser lets only these two names through, so whatever is not the first
  // is the second.
  for (const auto& given : parsed.options) missingCategory = given.first == "--no-category";

  ConsoleRuntime console(settings, std::cerr);
  const CategoryReport report{FromUtf8(addresses.front()), missingCategory};
  switch (ReportCategoryErrorWithResult(console.rt(), report)) {
    case ReportOutcome::kAccepted:
      return kAccepted;
    case ReportOutcome::kNotAccepted:
      return kNotAccepted;
    // Leaves the switch for the return below, which also serves any value not listed.
    case ReportOutcome::kRefused:
      break;
  }
  return kRefused;
}

}  // namespace korvane::cli
