#include "engine/fetch_rule_set.h"

#include <utility>

#include "net/fetchers.h"
#include "platform/wait.h"
#include "text/guarded.h"

namespace korvane {
namespace {

Text ProfilePath(Runtime& rt) {
  const Text clientId = Trim(rt.session.clientId);
  // The client id is a hex digest, which this leaves as it is; anything else stays a value.
  return u"vexlo/get_lm2.asp?na=" + EncodeQueryValue(clientId);
}

RuleSet RuleSetOf(Runtime& rt, const Text& reply) {
  if (!IsProfile(reply)) return RuleSet{};
  if (!rt.session.serviceReachable) {
    rt.session.serviceReachable = true;
    Guarded([&] { rt.form1.SetServiceNotice(u""); });
  }
  return ParseRuleSet(reply);
}

}  // namespace

PendingRuleSet::PendingRuleSet(Runtime& rt, const Text& primaryTail, Text secondaryTail)
    : rt_(rt), path_(ProfilePath(rt)), secondaryTail_(std::move(secondaryTail)) {
  Ask(rt_.session.primaryBase, primaryTail);
}

void PendingRuleSet::Ask(const Text& base, const Text& tail) {
  // A request that cannot start leaves the reply as it was, as a failed fetch does.
  fetch_.reset();
  Guarded([&] {
    fetch_ = std::make_unique<PendingTextFetch>(rt_, base + path_ + tail, WaitMode::kNormal);
  });
}

bool PendingRuleSet::Poll(int milliseconds) {
  while (!over_) {
    bool ended = true;
    bool failed = fetch_ == nullptr;
    if (fetch_) {
      failed = true;
      Guarded([&] {
        ended = fetch_->Poll(milliseconds);
        failed = false;
      });
    }
    if (!ended) return false;
    if (!failed) Guarded([&] { reply_ = fetch_->Result(); });
    fetch_.reset();
    if (!IsProfile(reply_) && !onSecondary_) {
      // The secondary base is asked at once and its answer polled in the same turn, as one
      // fetch after the other.
      onSecondary_ = true;
      Ask(rt_.session.secondaryBase, secondaryTail_);
      continue;
    }
    over_ = true;
  }
  return true;
}

RuleSet PendingRuleSet::Take() { return RuleSetOf(rt_, reply_); }

RuleSet FetchRuleSet(Runtime& rt, const Text& primaryTail, const Text& secondaryTail, bool* came) {
  PendingRuleSet pending(rt, primaryTail, secondaryTail);
  Await(rt, pending);
  if (came != nullptr) *came = pending.Came();
  return pending.Take();
}

}  // namespace korvane
