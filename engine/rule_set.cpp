#include "engine/rule_set.h"

#include <optional>

namespace korvane {

// One pass over the reply: each "#" is found once, from where the last one ended, and only the
// values that land in a slot are copied.
RuleSet ParseRuleSet(const Text& reply) {
  RuleSet slots;
  const TextView text = reply;
  std::size_t at = 0;
  for (;;) {
    const std::size_t valueEnd = text.find(u'#', at);
    if (valueEnd == TextView::npos) break;
    const std::size_t indexStart = valueEnd + 1;
    const std::size_t indexEnd = text.find(u'#', indexStart);
    if (indexEnd == TextView::npos) break;  // a trailing value without a closed index
    const std::optional<long long> index =
        RoundToWhole(Text(text.substr(indexStart, indexEnd - indexStart)));
    if (index && *index >= 0 && *index < static_cast<long long>(slots.size())) {
      slots[static_cast<std::size_t>(*index)] = Text(text.substr(at, valueEnd - at));
    }
    at = indexEnd + 1;
  }
  return slots;
}

}  // namespace korvane
