// korvane-cli lookup <goods address or catID> [--json]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/json_text.h"
#include "app/cli/subcommands.h"
#include "app/single_lookup.h"

namespace korvane::cli {

namespace {

// Exit status by how the lookup ended.
constexpr int kShown = 0;
constexpr int kNotFound = 1;
constexpr int kRejected = 2;

}  // namespace

int RunLookupCommand(const std::vector<std::string>& args, const Settings& settings) {
  bool json = false;
  std::vector<std::string> inputs;
  for (const std::string& arg : args) {
    if (arg == "--json") {
      json = true;
    } else {
      inputs.push_back(arg);
    }
  }
  if (inputs.size() != 1) {
    std::cerr << "usage: korvane-cli lookup <goods address or catID> [--json]\n";
    return kUsageError;
  }

  ConsoleRuntime console(settings, std::cerr);
  console.form1().SetText("Text2", FromUtf8(inputs.front()));
  const LookupResult result = RunSingleLookupWithResult(console.rt());
  if (Interrupted()) return kInterrupted;
  const bool shown = result.outcome == LookupResult::Outcome::kShown;
  if (json) {
    std::cout << "{\"goodsName\":" << JsonString(result.goodsName)
              << ",\"category\":" << JsonString(result.category)
              << ",\"ok\":" << (shown ? "true" : "false") << "}" << std::endl;
  } else if (result.outcome != LookupResult::Outcome::kRejected) {
    std::cout << ToUtf8(console.form1().GetCaption("Label2")) << "\n"
              << ToUtf8(console.form1().GetCaption("Label3")) << std::endl;
  }
  switch (result.outcome) {
    case LookupResult::Outcome::kShown:
      return kShown;
    case LookupResult::Outcome::kNotFound:
    case LookupResult::Outcome::kServiceUnreachable:  // the command line runs no start probe
      return kNotFound;
    case LookupResult::Outcome::kRejected:
      break;
  }
  return kRejected;
}

}  // namespace korvane::cli
