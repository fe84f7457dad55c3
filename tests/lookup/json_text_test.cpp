/*
 * Pins down the literals JsonString builds: which characters are escaped, which pass through as
 * UTF-8, and what an unpaired surrogate turns into.
 */
#include "app/cli/json_text.h"

#include <gtest/gtest.h>

namespace korvane::cli {
namespace {

TEST(JsonStringTest, EscapesWhatJsonRequiresAndKeepsTheRest) {
  EXPECT_EQ(JsonString(u""), "\"\"");
  EXPECT_EQ(JsonString(u"女装==>T恤"), "\"女装==>T恤\"");
  EXPECT_EQ(JsonString(u"a\"b\\c/d"), "\"a\\\"b\\\\c/d\"");
  EXPECT_EQ(JsonString(u"1\n2\r3\t4\x01"), "\"1\\n2\\r3\\t4\\u0001\"");
  EXPECT_EQ(JsonString(u"\U00020BB7"), "\"\xF0\xA0\xAE\xB7\"");
  EXPECT_EQ(JsonString(Text(1, u'\xD800')), "\"\xEF\xBF\xBD\"");
}

}  // namespace
}  // namespace korvane::cli
