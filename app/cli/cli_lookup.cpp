// korvane-cli lookup <goods address or catID> [--json]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "app/single_lookup.h"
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

const OutcomeName& NameOf(LookupResult::Outcome outcome) {
  for (const OutcomeName& name : kOutcomes) {
    if (name.outcome == outcome) return name;
  }
  return kOutcomes[1];
}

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
  const OutcomeName& name = NameOf(result.outcome);
  const bool ok = result.outcome == LookupResult::Outcome::kCategory;
  if (json) {
    std::cout << "{\"goodsName\":" << JsonString(result.goodsName)
              << ",\"category\":" << JsonString(result.category)
              << ",\"ok\":" << (ok ? "true" : "false") << ",\"outcome\":\"" << name.json << "\"}"
              << std::endl;
  } else if (result.outcome != LookupResult::Outcome::kRefused) {
    std::cout << TerminalSafe(ToUtf8(console.form1().GetCaption("Label2"))) << "\n"
              << TerminalSafe(ToUtf8(console.form1().GetCaption("Label3"))) << std::endl;
  }
  return name.exitStatus;
}

}  // namespace korvane::cli
