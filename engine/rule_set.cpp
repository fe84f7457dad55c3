#include "engine/rule_set.h"

#include <optional>

namespace korvane {

RuleSet ParseRuleSet(const Text& reply) {
  RuleSet slots;
  Text rest = reply;
  while (Contains(rest, u"#")) {
    const Text value = *Before(rest, u"#");
    rest = *After(rest, u"#");
    const std::optional<Text> indexText = Before(rest, u"#");
    if (!indexText) break;
    rest = *After(rest, u"#");
    const std::optional<long long> index = RoundToWhole(*indexText);
    if (index && *index >= 0 && *index < static_cast<long long>(slots.size())) {
      slots[static_cast<std::size_t>(*index)] = value;
    }
  }
  return slots;
}

}  // namespace korvane
