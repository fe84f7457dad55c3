// korvane-cli report <goods address> [--no-category|--wrong-category]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/console_runtime.h"
#include "app/cli/subcommands.h"
#include "report/report_category_error.h"

namespace korvane::cli {

namespace {

constexpr int kAccepted = 0;
constexpr int kNotAccepted = 1;
constexpr int kRefused = 2;

}  // namespace

int RunReportCommand(const std::vector<std::string>& args, const Settings& settings) {
  // "类目有误" is what the window starts with.
  bool missingCategory = false;
  std::vector<std::string> addresses;
  for (const std::string& arg : args) {
    if (arg == "--no-category") {
      missingCategory = true;
    } else if (arg == "--wrong-category") {
      missingCategory = false;
    } else {
      addresses.push_back(arg);
    }
  }
  if (addresses.size() != 1) {
    std::cerr << "usage: korvane-cli report <goods address> [--no-category|--wrong-category]\n";
    return kUsageError;
  }

  ConsoleRuntime console(settings, std::cerr);
  const CategoryReport report{FromUtf8(addresses.front()), missingCategory};
  switch (ReportCategoryErrorWithResult(console.rt(), report)) {
    case ReportOutcome::kAccepted:
      return kAccepted;
    case ReportOutcome::kNotAccepted:
      return kNotAccepted;
    case ReportOutcome::kRefused:
      break;
  }
  return kRefused;
}

}  // namespace korvane::cli
