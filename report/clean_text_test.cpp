#include "report/clean_text.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(CleanTextTest, TrimsAndDropsLineBreaksTabsAndQuotes) {
  const std::pair<Text, Text> cases[] = {
      {u"  12345  ", u"12345"},
      {u"\"12'3\"", u"123"},
      {u"\r\n\"\t'", u""},  // only quotes and line breaks: empty
      {u"   ", u""},
      {u"", u""},
      {u"a b\nc", u"a bc"},                  // inner spaces stay
      {u"\n 7 \n", u" 7 "},                  // trimmed before the removal
      {u"\u3000x\u00A0", u"\u3000x\u00A0"},  // other white space is not touched
  };
  for (const auto& [text, clean] : cases) EXPECT_EQ(CleanText(text), clean) << ToUtf8(text);
}

}  // namespace
}  // namespace korvane
