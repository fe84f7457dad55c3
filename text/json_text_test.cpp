/*
 * Compares exact output bytes for the two writers: JSON literals made from UTF-16, and terminal
 * text made from UTF-8.
 */
#include "text/json_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(JsonStringTest, EscapesWhatJsonRequiresAndKeepsTheRest) {
  EXPECT_EQ(JsonString(u""), "\"\"");
  EXPECT_EQ(JsonString(u"女装==>T恤"), "\"女装==>T恤\"");
  EXPECT_EQ(JsonString(u"a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
  EXPECT_EQ(JsonString(u"1\n2\r3\t4\x01"), "\"1\\n2\\r3\\t4\\u0001\"");
  EXPECT_EQ(JsonString(u"\U00020BB7"), "\"\xF0\xA0\xAE\xB7\"");
  EXPECT_EQ(JsonString(Text(1, u'\xD800')), "\"\xEF\xBF\xBD\"");
}

// The case holding a NUL states its length, because a plain literal would end there. Carriage
// return and line feed are replaced one by one, so a single line break gives two replacement
// characters.
TEST(TerminalSafeTest, ControlsButTabBecomeReplacementCharacters) {
  const std::string r = "\xEF\xBF\xBD";
  struct Case {
    std::string in, out;
  } cases[] = {
      {"女装==>T恤", "女装==>T恤"},
      {"a\tb", "a\tb"},
      {"\x1b]0;owned\x07name", r + "]0;owned" + r + "name"},
      {std::string("a\0b", 3), "a" + r + "b"},
      {"line\r\nnext\x7f", "line" + r + r + "next" + r},
      // Bytes of multi-byte characters are never controls.
      {"\xC2\x9B\xE2\x80\xA8", "\xC2\x9B\xE2\x80\xA8"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace korvane
