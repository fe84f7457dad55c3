#include "engine/table_search.h"

#include <gtest/gtest.h>

#include <random>

namespace korvane {
namespace {

// The search gives what a plain find gives. Texts over a few units make keys and near misses
// frequent, and their lengths cross the eight- and sixteen-unit steps of the scan, so a key in
// the last step, in the tail after it, or straddling the two is met often.
TEST(FindTableKeyTest, AgreesWithPlainFindOnRandomTexts) {
  constexpr char16_t kAlphabet[] = {u'#', u'*', u'1', u'2', u'i', u'd', u'\x4E2D', u'\xFF03'};
  std::mt19937 random(20261222);
  const auto unit = [&] { return kAlphabet[random() % std::size(kAlphabet)]; };
  for (int round = 0; round < 20000; ++round) {
    Text text(random() % 70, u' ');
    for (char16_t& c : text) c = unit();
    Text key(1 + random() % 6, u' ');
    if (!text.empty() && random() % 2 == 0) {
      // A piece of the text itself, so that there is at least one match.
      const std::size_t start = random() % text.size();
      key = text.substr(start, key.size());
    } else {
      for (char16_t& c : key) c = unit();
    }
    const std::size_t from = random() % (text.size() + 2);
    const TextView view = text;
    const std::size_t expected = from > text.size() ? TextView::npos : view.find(key, from);
    ASSERT_EQ(FindTableKey(text, key, from), expected)
        << "text " << ToUtf8(text) << " key " << ToUtf8(key) << " from " << from;
  }
}

TEST(FindTableKeyTest, FindsRecordKeysOfALongTable) {
  Text table;
  for (int id = 100000; id < 120000; ++id) {
    table += u"#" + ToText(id) + u"*i" + ToText(id / 50) + u"d\x4E2D\x6587";
  }
  table += u"#";
  const struct {
    Text key;
    std::size_t from;
  } cases[] = {
      {u"#100000*", 0},  // the very first record
      {u"#119999*", 0},  // the last one, in the scan's tail
      {u"#110017*", 0},         {u"#110017*", 500},
      {u"i2200d", 0},    // a parent key, many records share it: the first counts
      {u"#120000*", 0},  // absent
      {u"#10000*", 0},   // only the end of longer ids: absent as a whole key
      {u"#", table.size() - 1},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(FindTableKey(table, c.key, c.from), TextView(table).find(c.key, c.from))
        << ToUtf8(c.key);
  }
}

TEST(FindTableKeyTest, EmptyKeyOrTextFindsNothing) {
  EXPECT_EQ(FindTableKey(u"", u"#1*"), TextView::npos);
  EXPECT_EQ(FindTableKey(u"#1*", u""), TextView::npos);
  EXPECT_EQ(FindTableKey(u"#1*", u"#1*", 3), TextView::npos);
  EXPECT_EQ(FindTableKey(u"#1", u"#1*"), TextView::npos);
}

}  // namespace
}  // namespace korvane
