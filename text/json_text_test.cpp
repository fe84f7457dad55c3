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

// A consumer that prints the value must not get a terminal or direction control through.
TEST(JsonStringTest, EscapesTheC1AndBidiControls) {
  EXPECT_EQ(JsonString(u"a\x7f\x85\x9b[2Jb"), "\"a\\u007f\\u0085\\u009b[2Jb\"");
  EXPECT_EQ(JsonString(u"\u202Egpj.exe\u202C\u2066\u2069\u200E\u200F\u061C"),
            "\"\\u202egpj.exe\\u202c\\u2066\\u2069\\u200e\\u200f\\u061c\"");
  // Their neighbours are ordinary text.
  EXPECT_EQ(JsonString(u"\xA0\u2029\u2070\u200D"),
            "\"\xC2\xA0\xE2\x80\xA9\xE2\x81\xB0\xE2\x80\x8D\"");
}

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
      // C1: U+0085, and U+009B, a control sequence introducer in one character.
      {"\xC2\x80\xC2\x85\xC2\x9B"
       "2J\xC2\x9F",
       r + r + r + "2J" + r},
      // Bidi controls: an override that shows "exe.txt" for "txt.exe", isolates, the marks.
      {"a\xE2\x80\xAEtxt.exe", "a" + r + "txt.exe"},
      {"\xE2\x80\xAA\xE2\x80\xAB\xE2\x80\xAC\xE2\x80\xAD", r + r + r + r},
      {"\xE2\x81\xA6\xE2\x81\xA7\xE2\x81\xA8\xE2\x81\xA9", r + r + r + r},
      {"\xE2\x80\x8E\xE2\x80\x8F\xD8\x9C", r + r + r},
      // A raw 0x9B byte is an 8-bit CSI to some terminals; malformed bytes are replaced.
      {"\x9B"
       "2J\xC3",
       r + "2J" + r},
      // Neighbours of the ranges stay: no-break space, line separator, zero-width joiner,
      // superscript zero, the Arabic semicolon before U+061C.
      {"\xC2\xA0\xE2\x80\xA8\xE2\x80\x8D\xE2\x81\xB0\xD8\x9B",
       "\xC2\xA0\xE2\x80\xA8\xE2\x80\x8D\xE2\x81\xB0\xD8\x9B"},
  };
  for (const Case& c : cases) EXPECT_EQ(TerminalSafe(c.in), c.out) << c.in;
}

}  // namespace
}  // namespace korvane
