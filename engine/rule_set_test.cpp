/*
 * Parses literal replies and, for the case table, compares the whole slot array, so a value that
 * lands in a wrong slot fails just as a missing one does.
 */
#include "engine/rule_set.h"

#include <gtest/gtest.h>

#include <map>

namespace korvane {
namespace {

// A dropped pair still uses up its index: in "a#-1#x#x#b#6#" the pairs a/-1 and x/x vanish and b
// still reaches slot 6.
TEST(ParseRuleSetTest, FillsTheSlotsOfWellFormedPairs) {
  const struct {
    Text reply;
    std::map<std::size_t, Text> slots;  // every other slot is empty
  } cases[] = {
      {u"a#5#b#6#", {{5, u"a"}, {6, u"b"}}},
      {u"#5#", {}},  // an empty value
      {u"a#5#b#5#", {{5, u"b"}}},
      {u"a#100#b#6#", {{6, u"b"}}},
      {u"a#-1#x#x#b#6#", {{6, u"b"}}},
      {u"a#5#b#", {{5, u"a"}}},
      {u"a#5#b", {{5, u"a"}}},
      {u"vexlo", {}},
      {u"vexlo#", {}},
      {u" a#5#", {{5, u" a"}}},  // blanks stay part of a value
      {u"a# 7 #b#2.5#c#3.5#d#99#e#0#", {{7, u"a"}, {2, u"b"}, {4, u"c"}, {99, u"d"}, {0, u"e"}}},
      {u"x#vexlo#m#14#https://127.0.0.1/help#14#tail", {{14, u"https://127.0.0.1/help"}}},
      {u"", {}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.reply));
    const RuleSet rules = ParseRuleSet(c.reply);
    for (std::size_t i = 0; i < rules.size(); ++i) {
      const auto expected = c.slots.find(i);
      EXPECT_EQ(rules[i], expected == c.slots.end() ? Text() : expected->second) << "slot " << i;
    }
  }
}

TEST(ParseRuleSetTest, RemembersNothingBetweenReplies) {
  const Text reply = u"vexlo#1#a#5#";
  EXPECT_EQ(ParseRuleSet(reply), ParseRuleSet(reply));
  // The replies before this one filled slot 5, so finding it empty here shows that a call starts
  // from blank slots.
  EXPECT_EQ(ParseRuleSet(u"b#6#")[5], u"");
}

}  // namespace
}  // namespace korvane
