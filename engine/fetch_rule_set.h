#pragma once

#include <memory>

#include "engine/rule_set.h"
#include "net/fetchers.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// A fresh profile from the session's primaryBase, else from its secondaryBase: each request is
// "vexlo/get_lm2.asp?na=" + the session's client id + the caller's tail ("&t=..."). A request
// that fails counts as a reply without the marker; when neither reply carries it, every slot
// is empty. PendingRuleSet awaited. With came, tells whether a reply carried the marker:
// when none did (no answer, or error pages from both bases) the service cannot be reached.
RuleSet FetchRuleSet(Runtime& rt, const Text& primaryTail, const Text& secondaryTail,
                     bool* came = nullptr);

// FetchRuleSet in steps, so that its requests can wait beside other fetches; the secondary
// base is asked only once the primary's reply is in and lacks the marker, and polled at once.
class PendingRuleSet {
 public:
  PendingRuleSet(Runtime& rt, const Text& primaryTail, Text secondaryTail);
  // Drives the request, blocking at most about milliseconds; true once the rule set is known.
  bool Poll(int milliseconds);
  // What FetchRuleSet would have returned; call once, when Poll has said true.
  RuleSet Take();
  // A reply carried the marker; once Poll has said true.
  bool Came() const { return IsProfile(reply_); }

 private:
  void Ask(const Text& base, const Text& tail);

  Runtime& rt_;
  Text path_, secondaryTail_;
  std::unique_ptr<PendingTextFetch> fetch_;
  Text reply_;
  bool onSecondary_ = false;
  bool over_ = false;
};

}  // namespace korvane
