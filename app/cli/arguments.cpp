/*
 * Splits a subcommand's words into options, operands and a refusal in one pass from left to right,
 * and prints the usage when a command line is turned down. Parsing stops at the first bad option
 * and returns with refusal set and the lists half filled, so a caller checks Refused() before it
 * reads anything else. Repeated options are all kept; Count and Value let the caller refuse a
 * repeat or take the last one.
 */
#include "app/cli/arguments.h"

#include <cstddef>
#include <iostream>

#include "app/cli/subcommands.h"

namespace korvane::cli {

namespace {

// "-5" is a number for the input check to refuse, not an option no command knows.
bool LooksLikeOption(const std::string& arg) {
  return arg.size() > 1 && arg[0] == '-' && !(arg[1] >= '0' && arg[1] <= '9');
}

std::string_view UsageOf(std::string_view subcommand) {
#define KORVANE_CLI_USAGE(name, function, usage) \
  if (subcommand == (name)) return (usage);
  // Each entry of the list becomes one if statement that returns its usage; a name that matches
  // none comes back unchanged.
  KORVANE_CLI_SUBCOMMANDS(KORVANE_CLI_USAGE)
#undef KORVANE_CLI_USAGE
  return subcommand;
}

}  // namespace

int Arguments::Count(std::string_view name) const {
  int count = 0;
  for (const auto& option : options) count += option.first == name ? 1 : 0;
  return count;
}

std::optional<std::string> Arguments::Value(std::string_view name) const {
  std::optional<std::string> value;
  for (const auto& option : options) {
    if (option.first == name) value = option.second;
  }
  return value;
}

Arguments ParseArguments(const std::vector<std::string>& args,
                         std::initializer_list<Option> options) {
  Arguments parsed;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--") {
      parsed.operands.insert(parsed.operands.end(),
                             args.begin() + static_cast<std::ptrdiff_t>(i + 1), args.end());
      break;
    }
    if (!LooksLikeOption(arg)) {
      parsed.operands.push_back(arg);
      continue;
    }
    const Option* known = nullptr;
    std::optional<std::string> joined;
    // "--limit=5" has its '=' at index 7 and joins "5"; "--limit=" joins an empty value and still
    // counts as given.
    for (const Option& option : options) {
      if (arg == option.name) {
        known = &option;
      } else if (option.TakesValue() && option.name.starts_with("--") &&
                 arg.starts_with(option.name) && arg[option.name.size()] == '=') {
        known = &option;
        joined = arg.substr(option.name.size() + 1);
      }
      if (known != nullptr) break;
    }
    if (known == nullptr) {
      parsed.refusal = "unknown option " + arg;
      return parsed;
    }
    std::string value;
    if (joined) {
      value = *joined;
    } else if (known->TakesValue()) {
      if (i + 1 == args.size()) {
        parsed.refusal = std::string(known->name) + " needs " + std::string(known->valueName);
        return parsed;
      }
      // The next argument is taken whatever it looks like, so "-o --quiet" names a file "--quiet";
      // the increment keeps the loop from reading it twice.
      value = args[++i];
    }
    parsed.options.emplace_back(known->name, value);
  }
  return parsed;
}

int RefuseCommandLine(std::string_view reason, std::string_view subcommand) {
  if (!reason.empty()) std::cerr << "korvane-cli: " << reason << "\n";
  std::cerr << "usage: korvane-cli " << UsageOf(subcommand) << "\n";
  return kUsageError;
}

}  // namespace korvane::cli
