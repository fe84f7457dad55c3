#pragma once

#include "engine/rule_set.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// A fresh profile from PrimaryBase, else from SecondaryBase: each request is
// "vexlo/get_lm2.asp?na=" + the client id of Text4 + the caller's tail ("&t=..."). A request
// that fails counts as a reply without the marker; when neither reply carries it, every slot
// is empty.
RuleSet FetchRuleSet(Runtime& rt, const Text& primaryTail, const Text& secondaryTail);

}  // namespace korvane
