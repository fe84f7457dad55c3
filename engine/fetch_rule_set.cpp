#include "engine/fetch_rule_set.h"

#include "net/fetchers.h"
#include "text/guarded.h"

namespace korvane {

RuleSet FetchRuleSet(Runtime& rt, const Text& primaryTail, const Text& secondaryTail) {
  Text clientId;
  Guarded([&] { clientId = Trim(rt.form1.GetText("Text4")); });
  // The client id is a hex digest, which this leaves as it is; anything else stays a value.
  const Text na = EncodeQueryValue(clientId);
  const Text path = u"vexlo/get_lm2.asp?na=" + na;

  Text reply;
  Guarded([&] {
    Text url = rt.PrimaryBase + path + primaryTail;
    reply = HttpGetText(rt, url, WaitMode::kNormal);
  });
  if (!IsProfile(reply)) {
    Guarded([&] {
      Text url = rt.SecondaryBase + path + secondaryTail;
      reply = HttpGetText(rt, url, WaitMode::kNormal);
    });
  }
  if (!IsProfile(reply)) return RuleSet{};
  if (!rt.ServiceReachable) {
    rt.ServiceReachable = true;
    Guarded([&] { rt.form1.SetCaption("Label7", u""); });
  }
  return ParseRuleSet(reply);
}

}  // namespace korvane
