// The service's profile reply: every slot that gets a value holds a "#"-free piece that
// stands in the reply right before a "#"; a reply of a million code units parses in linear time.
#include "engine/rule_set.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const std::optional<Text> large = fuzz::LargeText(data, size)) {
    (void)ParseRuleSet(*large);
    return 0;
  }
  const Text reply = fuzz::TextFromBytes({reinterpret_cast<const char*>(data), size});
  const RuleSet slots = ParseRuleSet(reply);
  for (const Text& value : slots) {
    if (value.empty()) continue;
    KORVANE_FUZZ_CHECK(!Contains(value, u"#"), value);
    KORVANE_FUZZ_CHECK(Contains(reply, value + u"#"), value);
  }
  return 0;
}
