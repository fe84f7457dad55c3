#include "engine/text_fields.h"

#include <gtest/gtest.h>

#include "text/error.h"

namespace korvane {
namespace {

TEST(CutFieldTest, SkipsBothMarkersAndTakesUpToTheEnd) {
  const struct {
    Text text, first, second, end, field;
  } cases[] = {
      {u"xAyBzEw", u"A", u"B", u"E", u"z"},
      {u"xAyBzEw", u"A", u"B", u"Q", u""},
      {u"xAyBzEw", u"A", u"B", u" ", u""},  // blank end marker
      {u"xAyBzEw", u"A", u"B", u"", u""},
      {u"xyBzEw", u"A", u"B", u"E", u""},  // first marker absent
      {u"xAyzEw", u"A", u"B", u"E", u""},  // second marker absent
      {u"xAyBzEw", u"", u"  ", u"E", u"xAyBz"},
      {u"A1A2E", u"A", u"A", u"E", u"2"},  // the second marker is searched after the first
      {u"\"catID\": 1234,", u"\"catID\"", u":", u",", u" 1234"},  // not trimmed
      {u"k a=v", u"k a", u"=", u"v", u""},  // a non-blank marker keeps its blanks
      {u"", u"", u"", u"E", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CutField(c.text, c.first, c.second, c.end), c.field)
        << ToUtf8(c.text) << " / " << ToUtf8(c.first) << " / " << ToUtf8(c.second) << " / "
        << ToUtf8(c.end);
  }
}

TEST(TextBetweenTest, NeedsTheEndAfterTheStartWithSomethingBetween) {
  const struct {
    Text text, start, end, between;
  } cases[] = {
      {u"i123d", u"i", u"d", u"123"},
      {u"id", u"i", u"d", u""},
      {u"d1i2d", u"i", u"d", u""},    // the first "d" lies before the "i"
      {u"abcXd", u"abc", u"b", u""},  // the end inside the start
      {u"<<a>>b>>", u"<<", u">>", u"a"},
      {u"i123", u"i", u"d", u""},
      {u"", u"i", u"d", u""},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TextBetween(c.text, c.start, c.end), c.between) << ToUtf8(c.text);
  }
}

TEST(GoodsIdFromUrlTest, CutsTheIdOrGivesTheNumberZero) {
  const std::pair<Text, std::optional<Text>> cases[] = {
      {u"https://127.0.0.1/goods.html?goods_id=123&x=1", u"123"},
      {u"https://127.0.0.1/goods.html?goods_id=123", u"123"},
      {u"http://127.0.0.1/item/456.html", u"456"},
      {u"http://127.0.0.1/item/456", u"456"},
      {u"https://127.0.0.1/goods.html?goods_id=", u""},
      {u"https://127.0.0.1/goods.html?goods_id=&x=1", u""},
      {u"https://127.0.0.1/item/7.html?goods_id=8", u"8"},  // goods_id= wins
      {u"goods_id=123", std::nullopt},                      // no "ttp"
      {u"https://127.0.0.1/mall.html?mall_id=5", std::nullopt},
      {u"", std::nullopt},
  };
  for (const auto& [address, id] : cases) EXPECT_EQ(GoodsIdFromUrl(address), id) << ToUtf8(address);
}

TEST(UnescapeUnicodeTest, DecodesEachEscapeIntoOneCodeUnit) {
  const std::pair<Text, Text> cases[] = {
      {u"a\\u4e2db", u"a中b"},
      {u"\\u4E2D\\u6587", u"中文"},
      {u"plain text", u"plain text"},
      {u"\\ud83d\\ude00", u"\U0001F600"},  // a surrogate pair from two escapes
      {u"\\u005cu0041", u"\\u0041"},       // an escape's result is not scanned again
      {u"\\U4e2d", u"\\U4e2d"},
      {u"a\\u4e2d\\u4e", u"a中\\u4e"},  // cut off at the end: kept as it stands
      {u"name\\u", u"name\\u"},
      {u"", u""},
  };
  for (const auto& [text, plain] : cases) EXPECT_EQ(UnescapeUnicode(text), plain) << ToUtf8(text);
}

TEST(UnescapeUnicodeTest, FailsOnAMalformedEscape) {
  for (const Text text : {u"\\u00zz", u"a\\u4e2db\\u12 x", u"\\u-123"}) {
    EXPECT_THROW(UnescapeUnicode(text), FormatError) << ToUtf8(text);
  }
}

}  // namespace
}  // namespace korvane
