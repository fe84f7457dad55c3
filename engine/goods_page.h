#pragma once

#include "engine/rule_set.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// The goods page at address, tried from the cheapest way to the most intrusive until the text
// contains rule slot 5: plain UTF-8 fetch; browser-identity fetch with the captured cookie
// (Text12) or, with no cookie, the login window; the login window; the plain fetch again; the
// plain fetch of where the hidden browser's navigation ends. Returns the last text, valid or not.
Text RetrieveGoodsPage(Runtime& rt, const Text& address, const RuleSet& rules);

}  // namespace korvane
