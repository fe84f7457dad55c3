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

int RunReportCommand(const std::vector<std::string>& args, const Settings& settings) {
  const Arguments parsed = ParseArguments(args, {{"--no-category"}, {"--wrong-category"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "report");
  const std::vector<std::string>& addresses = parsed.operands;
  if (addresses.size() != 1) return RefuseCommandLine("", "report");
  // "类目有误" is what the window starts with; the last of the two options given wins.
  const char* option = "Option2";
  for (const auto& given : parsed.options) {
    option = given.first == "--no-category" ? "Option1" : "Option2";
  }

  ConsoleRuntime console(settings, std::cerr);
  console.form1().SetText("Text1", FromUtf8(addresses.front()));
  console.form1().SelectOption(option);
  switch (ReportCategoryErrorWithResult(console.rt())) {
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
