// korvane-cli lookup <goods address or catID> [--json]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "app/single_lookup.h"
#include "platform/form_texts.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

struct OutcomeName {
  LookupResult::Outcome outcome;
  int exitStatus;
  const char* json;
};

// Every outcome has its own exit status and "outcome" value, so a script can tell a category
// from "please log in".
constexpr OutcomeName kOutcomes[] = {
    {LookupResult::Outcome::kCategory, 0, "category"},
    {LookupResult::Outcome::kNotFound, 1, "not_found"},
    {LookupResult::Outcome::kRefused, 2, "refused"},
    {LookupResult::Outcome::kNeedsLogin, 3, "needs_login"},
    {LookupResult::Outcome::kNoCatId, 4, "no_catid"},
    {LookupResult::Outcome::kServiceUnreachable, 5, "service_unreachable"},
    {LookupResult::Outcome::kGoodsMissing, 6, "goods_missing"},
    {LookupResult::Outcome::kMarketUnreachable, 7, "market_unreachable"},
};

// An outcome missing from the table is reported as entry 1, so that place must stay kNotFound if
// the table is reordered.
const OutcomeName& NameOf(LookupResult::Outcome outcome) {
  for (const OutcomeName& name : kOutcomes) {
    if (name.outcome == outcome) return name;
  }
  return kOutcomes[1];
}

}  // namespace

int RunLookupCommand(const std::vector<std::string>& args, const Settings& settings) {
  const Arguments parsed = ParseArguments(args, {{"--json"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "lookup");
  if (parsed.operands.size() != 1) return RefuseCommandLine("", "lookup");
  const bool json = parsed.Has("--json");
  const std::vector<std::string>& inputs = parsed.operands;

  ConsoleRuntime console(settings, std::cerr);
  const LookupResult result = RunSingleLookupWithResult(console.rt(), FromUtf8(inputs.front()));
  if (Interrupted()) return kInterrupted;
  const OutcomeName& name = NameOf(result.outcome);
  const bool ok = result.outcome == LookupResult::Outcome::kCategory;
  if (json) {
    // The same category text as the plain output's, the failure captions included.
    const Text shown = console.view().Lines().category;
    const Text prefix = form1_texts::kCategoryPrefix;
    // Offline, the line adds where the path came from; the JSON says so in "offline".
    const Text category = StartsWith(shown, prefix) && !result.offline ? shown.substr(prefix.size())
                                                                       : result.category;
    std::cout << "{\"goodsName\":" << JsonString(result.goodsName)
              << ",\"category\":" << JsonString(category) << ",\"ok\":" << (ok ? "true" : "false")
              << ",\"outcome\":\"" << name.json << "\""
              << (result.offline ? ",\"offline\":true" : "") << "}" << std::endl;
  } else if (result.outcome != LookupResult::Outcome::kRefused) {
    std::cout << TerminalSafe(ToUtf8(console.view().Lines().name)) << "\n"
              << TerminalSafe(ToUtf8(console.view().Lines().category)) << std::endl;
  }
  return name.exitStatus;
}

}  // namespace korvane::cli
