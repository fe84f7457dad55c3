// The arguments of a korvane-cli subcommand: its options, its operands, and "--", so that every
// subcommand refuses an option it does not know in the same words.
#pragma once

#include <initializer_list>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvane::cli {

// An option of a subcommand. One with a value takes it from the next argument, or after "="
// for a long option ("--limit=5"); valueName says what it wants ("a number").
struct Option {
  std::string_view name;
  std::string_view valueName = {};
  bool TakesValue() const { return !valueName.empty(); }
};

struct Arguments {
  // Options as given, in order, with their values (empty for one without).
  std::vector<std::pair<std::string, std::string>> options;
  std::vector<std::string> operands;
  // Why the command line was refused; empty when it was not.
  std::string refusal;

  bool Refused() const { return !refusal.empty(); }
  int Count(std::string_view name) const;
  bool Has(std::string_view name) const { return Count(name) > 0; }
  // The value of the last occurrence of name.
  std::optional<std::string> Value(std::string_view name) const;
};

// Splits args into options and operands. "--" ends the options, so a text starting with "-"
// can follow it. "-" alone, and "-" before a digit (a number, for the input check to refuse),
// are operands. Any other argument starting with "-" that is no option is refused, and so is
// an option without its value.
Arguments ParseArguments(const std::vector<std::string>& args,
                         std::initializer_list<Option> options);

// Tells standard error why (when there is a reason) and the subcommand's usage; returns the
// exit status of a refused command line.
int RefuseCommandLine(std::string_view reason, std::string_view subcommand);

}  // namespace korvane::cli
