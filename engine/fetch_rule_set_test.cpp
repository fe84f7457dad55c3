#include "engine/fetch_rule_set.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

using fakes::FakeResponse;

constexpr char16_t kTail[] = u"&t=192212121";

class FetchRuleSetTest : public ::testing::Test {
 protected:
  Text PrimaryUrl(const Text& na, const Text& tail = kTail) {
    return f.rt.session.primaryBase + u"vexlo/get_lm2.asp?na=" + na + tail;
  }
  Text SecondaryUrl(const Text& na, const Text& tail = kTail) {
    return f.rt.session.secondaryBase + u"vexlo/get_lm2.asp?na=" + na + tail;
  }
  fakes::FakeRuntime f;
};

TEST_F(FetchRuleSetTest, SendsTheTrimmedClientIdAndTheTailToThePrimaryBase) {
  f.rt.session.clientId = u"  ABCDEF0123  ";
  f.http.Serve(PrimaryUrl(u"ABCDEF0123"), "vexlo#0#m5#5#");
  const RuleSet rules = FetchRuleSet(f.rt, kTail, kTail);
  EXPECT_EQ(rules[5], u"m5");
  EXPECT_EQ(f.http.SentUrls(), std::vector<Text>{PrimaryUrl(u"ABCDEF0123")});
}

TEST_F(FetchRuleSetTest, ClientIdGoesOutAsAQueryValue) {
  f.rt.session.clientId = u"a&t=1 b";
  FetchRuleSet(f.rt, kTail, kTail);
  EXPECT_EQ(f.http.SentUrls().front(), PrimaryUrl(u"a%26t%3D1%20b"));
}

TEST_F(FetchRuleSetTest, FollowsTheRuntimeOrderOfTheBases) {
  f.rt.session.primaryBase = f.rt.settings.ServiceBaseB;
  f.rt.session.secondaryBase = f.rt.settings.ServiceBaseA;
  f.http.Serve(PrimaryUrl(u""), "vexlo#0#b#5#");
  EXPECT_EQ(FetchRuleSet(f.rt, kTail, kTail)[5], u"b");
  EXPECT_TRUE(StartsWith(f.http.SentUrls().front(), u"http://b.test/soft/"));
}

// The requests field counts recorded addresses, and a request that throws leaves no record. That
// is why PrimaryThrows expects 1 although both bases are tried.
struct BaseCase {
  const char* name;
  FakeResponse primary, secondary;
  Text slot5;
  int requests;
};

// Keeps CTest's test names readable: the case's name instead of its bytes.
void PrintTo(const BaseCase& c, std::ostream* os) { *os << c.name; }

class FetchRuleSetBasesTest : public FetchRuleSetTest,
                              public ::testing::WithParamInterface<BaseCase> {};

// The two tails differ, so a tail sent to the wrong base would match no registered reply.
TEST_P(FetchRuleSetBasesTest, AsksTheSecondaryBaseOnlyWhenThePrimaryFails) {
  const BaseCase& c = GetParam();
  f.http.Serve(PrimaryUrl(u"", u"&t=1993221"), c.primary);
  f.http.Serve(SecondaryUrl(u"", u"&t=1274333221"), c.secondary);
  const RuleSet rules = FetchRuleSet(f.rt, u"&t=1993221", u"&t=1274333221");
  EXPECT_EQ(rules[5], c.slot5);
  EXPECT_EQ(f.http.SentUrls().size(), static_cast<std::size_t>(c.requests));
}

// In steps the same requests go out and the same rule set comes back.
TEST_P(FetchRuleSetBasesTest, InStepsAsksAndGivesTheSame) {
  const BaseCase& c = GetParam();
  f.http.Serve(PrimaryUrl(u"", u"&t=1993221"), c.primary);
  f.http.Serve(SecondaryUrl(u"", u"&t=1274333221"), c.secondary);
  PendingRuleSet pending(f.rt, u"&t=1993221", u"&t=1274333221");
  // The cap turns a fetch that never finishes into a failed test instead of a hang.
  int polls = 0;
  while (!pending.Poll(1)) ASSERT_LT(++polls, 100);
  EXPECT_EQ(pending.Take()[5], c.slot5);
  EXPECT_EQ(f.http.SentUrls().size(), static_cast<std::size_t>(c.requests));
}

INSTANTIATE_TEST_SUITE_P(
    Replies, FetchRuleSetBasesTest,
    ::testing::Values(BaseCase{"PrimaryAnswers", {"vexlo#0#a#5#"}, {"vexlo#0#b#5#"}, u"a", 1},
                      BaseCase{"PrimaryLacksMarker", {"a#5#"}, {"vexlo#0#b#5#"}, u"b", 2},
                      BaseCase{"PrimaryEmpty", {""}, {"vexlo#0#b#5#"}, u"b", 2},
                      // An error on the first request counts as an empty reply.
                      BaseCase{"PrimaryThrows", {"", 0, true}, {"vexlo#0#b#5#"}, u"b", 1},
                      // An error on the second keeps the first reply, which lacked the marker.
                      BaseCase{"BothFail", {"a#5#"}, {"", 0, true}, u"", 1},
                      BaseCase{"NeitherHasMarker", {"a#5#"}, {"b#5#"}, u"", 2},
                      // The marker is case-sensitive.
                      BaseCase{"MarkerCase", {"VEXLO#0#a#5#"}, {"Vexlo#0#b#5#"}, u"", 2}),
    [](const auto& info) { return info.param.name; });

// The marker may stand anywhere in the reply. Leading blanks belong to the first value, and the
// blanks after the last "#" form no pair and are dropped.
TEST_F(FetchRuleSetTest, ParsesTheReplyUntrimmed) {
  f.http.Serve(PrimaryUrl(u""), "  lead#5#vexlo#6#  ");
  const RuleSet rules = FetchRuleSet(f.rt, kTail, kTail);
  EXPECT_EQ(rules[5], u"  lead");
  EXPECT_EQ(rules[6], u"vexlo");
}

// The marker alone makes the reply acceptable, but without a "#" there is no pair to store.
TEST_F(FetchRuleSetTest, AMarkerWithoutPairsGivesEmptySlots) {
  f.http.Serve(PrimaryUrl(u""), "vexlo only");
  EXPECT_EQ(FetchRuleSet(f.rt, kTail, kTail), RuleSet{});
}

}  // namespace
}  // namespace korvane
