#pragma once

#include <cstddef>
#include <optional>

#include "engine/rule_set.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// The longest answer of the resolution script that can still be a category path.
inline constexpr std::size_t kMaxCategoryAnswerLength = 512;

// Whether an answer of the resolution script can be a category path at all: no markup ("<"
// before a letter, "/" or "!"), no line break, no control character, at most
// kMaxCategoryAnswerLength code units. A proxy's error page answered with 200 is none.
bool CanBeCategoryAnswer(const Text& answer);

// Asks the service's resolution script (under ServiceBaseA) for the category of a catID the
// leaf table lacks. Stores the open-platform values from rule slot 1 in rt.api, takes the
// minute from the marketplace's clock when it answers with a date and time, else from the local
// clock, and returns the script's UTF-8 answer unchanged, or empty when it cannot be a category
// (CanBeCategoryAnswer), so that it fails like no answer.
Text ResolveCategoryViaService(Runtime& rt, const Text& catId, const RuleSet& rules);

// Signed pdd.time.get with the values in rt.api: the quoted value after "time" in the reply,
// or the whole reply when it has none. The timestamp sent is the true Unix time.
Text FetchMarketplaceTime(Runtime& rt);

}  // namespace korvane
