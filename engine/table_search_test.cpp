#include "engine/table_search.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>
#include <string_view>

namespace korvane {
namespace {

std::string Shown(const Text& text) { return ToUtf8(text); }

// Bytes as C escapes, so that a failure shows the bytes of a GBK character.
std::string Shown(const std::string& bytes) {
  std::string shown;
  for (const char byte : bytes) {
    char escaped[5];
    std::snprintf(escaped, sizeof escaped, "\\x%02X", static_cast<unsigned char>(byte));
    shown += byte >= ' ' && byte <= '~' ? std::string(1, byte) : std::string(escaped);
  }
  return shown;
}

// The search gives what a plain find gives. Texts over a few units make keys and near misses
// frequent, and their lengths cross the scan's steps (one and two vectors: 8 and 16 units of
// UTF-16 for SSE2, 16 and 32 for AVX2, twice as many bytes), so a key in the last step, in the
// tail after it, or straddling the two is met often.
template <typename String, std::size_t kUnits>
void ExpectAgreesWithPlainFind(const typename String::value_type (&alphabet)[kUnits],
                               std::size_t longest) {
  std::mt19937 random(20261222);
  const auto unit = [&] { return alphabet[random() % kUnits]; };
  for (int round = 0; round < 20000; ++round) {
    String text(random() % (longest + 1), ' ');
    for (auto& c : text) c = unit();
    String key(1 + random() % 6, ' ');
    if (!text.empty() && random() % 2 == 0) {
      // A piece of the text itself, so that there is at least one match.
      const std::size_t start = random() % text.size();
      key = text.substr(start, key.size());
    } else {
      for (auto& c : key) c = unit();
    }
    const std::size_t from = random() % (text.size() + 2);
    const std::basic_string_view<typename String::value_type> view = text;
    const std::size_t expected = from > text.size() ? String::npos : view.find(key, from);
    ASSERT_EQ(FindTableKey(view, key, from), expected)
        << "text " << Shown(text) << " key " << Shown(key) << " from " << from;
  }
}

TEST(FindTableKeyTest, AgreesWithPlainFindOnRandomTexts) {
  constexpr char16_t kAlphabet[] = {u'#', u'*', u'1', u'2', u'i', u'd', u'\x4E2D', u'\xFF03'};
  ExpectAgreesWithPlainFind<Text>(kAlphabet, 69);
}

// The bytes of GBK tables: the record marks and digits among lead and trail bytes of two-byte
// characters ("中" is D6 D0, "＃" A3 A3), 0xFF and NUL.
TEST(FindTableKeyTest, AgreesWithPlainFindOnRandomBytes) {
  constexpr char kAlphabet[] = {'#', '*', '1', '2', 'i', 'd', '\xD6', '\xD0', '\xA3', '\xFF', '\0'};
  ExpectAgreesWithPlainFind<std::string>(kAlphabet, 139);
}

TEST(FindTableKeyTest, FindsRecordKeysOfALongTable) {
  // The same records as UTF-16 and as GBK bytes ("中文" is D6 D0 CE C4).
  Text table;
  std::string bytes;
  for (int id = 100000; id < 120000; ++id) {
    table += u"#" + ToText(id) + u"*i" + ToText(id / 50) + u"d\x4E2D\x6587";
    bytes += "#" + std::to_string(id) + "*i" + std::to_string(id / 50) + "d\xD6\xD0\xCE\xC4";
  }
  table += u"#";
  bytes += "#";
  constexpr std::size_t kLast = std::string::npos;  // the last unit of the table
  const struct {
    Text key;
    std::size_t from;
  } cases[] = {
      {u"#100000*", 0},  // the very first record
      {u"#119999*", 0},  // the last one, in the scan's tail
      {u"#110017*", 0}, {u"#110017*", 500},
      {u"i2200d", 0},    // a parent key, many records share it: the first counts
      {u"#120000*", 0},  // absent
      {u"#10000*", 0},   // only the end of longer ids: absent as a whole key
      {u"#", kLast},
  };
  for (const auto& c : cases) {
    const std::size_t from = c.from == kLast ? table.size() - 1 : c.from;
    EXPECT_EQ(FindTableKey(table, c.key, from), TextView(table).find(c.key, from)) << ToUtf8(c.key);
    const std::string key = ToUtf8(c.key);
    const std::size_t byteFrom = c.from == kLast ? bytes.size() - 1 : c.from;
    EXPECT_EQ(FindTableKey(bytes, key, byteFrom), std::string_view(bytes).find(key, byteFrom))
        << key << " in bytes";
  }
}

TEST(FindTableKeyTest, EmptyKeyOrTextFindsNothing) {
  EXPECT_EQ(FindTableKey(u"", u"#1*"), TextView::npos);
  EXPECT_EQ(FindTableKey(u"#1*", u""), TextView::npos);
  EXPECT_EQ(FindTableKey(u"#1*", u"#1*", 3), TextView::npos);
  EXPECT_EQ(FindTableKey(u"#1", u"#1*"), TextView::npos);
  EXPECT_EQ(FindTableKey("#1*", ""), std::string_view::npos);
}

}  // namespace
}  // namespace korvane
