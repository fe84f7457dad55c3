// The profile that the service hands out: the markers that cut catID and goods name out of
// a goods page, the scrambled open-platform credentials, the help address and the batch
// limit, in 100 text slots.
#pragma once

#include <array>

#include "text/text.h"

namespace korvane {

using RuleSet = std::array<Text, 100>;

// A reply that lacks this marker (after trimming blanks) is not a profile.
inline constexpr char16_t kRuleSetMarker[] = u"vexlo";

// The reply is a run of value "#" index "#" pairs. Values are kept exactly as given. An
// index is read as a number (blanks around it allowed, fractions rounded halves to even);
// a pair whose index is not a number or lies outside 0 to 99 is dropped, as is a trailing
// value without a closed index; a later pair for the same slot overwrites an earlier one.
RuleSet ParseRuleSet(const Text& reply);

}  // namespace korvane
