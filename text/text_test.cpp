#include "text/text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>
#include <vector>

namespace korvane {
namespace {

TEST(FindTest, FollowsTheSharedSearchRules) {
  struct Case {
    Text text, marker;
    std::size_t expected;
  };
  const Case cases[] = {
      {u"abcabc", u"c", 3},
      {u"abcabc", u"bc", 2},
      {u"abc", u"C", 0},
      {u"abc", u"", 1},
      {u"", u"", 0},
      {u"", u"a", 0},
      {u"ab", u"abc", 0},
      {u"中文中", u"文", 2},
      {u"  x", u" ", 1},
      // The bytes of the marker across two units are no match: 00 61 62 00 holds 61 62.
      {u"\u6100\u0062", u"\u6261", 0},
      {u"\u6100\u0062\u6261", u"\u6261", 3},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(Find(c.text, c.marker), c.expected) << ToUtf8(c.text) << " / " << ToUtf8(c.marker);
    EXPECT_EQ(Contains(c.text, c.marker), c.expected > 0);
  }
  EXPECT_EQ(FindFrom(u"abab", u"ab", 2), 3U);
  EXPECT_EQ(FindFrom(u"abab", u"ab", 5), 0U);
}

// Long texts take the faster search paths; they must agree with a plain unit-by-unit search,
// also where the marker's bytes appear straddling two units.
TEST(FindTest, LongTextsAgreeWithAPlainSearch) {
  const char16_t alphabet[] = {u'#', u'1', u'2', u'*', u'\u6100', u'\u0062', u'\u6261', u'\u0061'};
  std::mt19937 random(7);
  std::uniform_int_distribution<std::size_t> unit(0, std::size(alphabet) - 1);
  std::uniform_int_distribution<std::size_t> length(0, 1500), markerLength(1, 5);
  for (int round = 0; round < 3000; ++round) {
    Text text(length(random), u' ');
    for (char16_t& c : text) c = alphabet[unit(random)];
    Text marker(markerLength(random), u' ');
    for (char16_t& c : marker) c = alphabet[unit(random)];
    if (round % 4 == 0) marker.back() = u'\u7A00';  // absent: the whole text is searched
    const std::size_t from = text.empty() ? 1 : 1 + random() % text.size();
    const std::size_t plain = text.find(marker, from - 1);
    ASSERT_EQ(FindFrom(text, marker, from), plain == Text::npos ? 0 : plain + 1)
        << "round " << round;
  }
}

TEST(ContainsAnyTest, FindsAnyMarkerInOnePass) {
  struct Case {
    Text text;
    std::vector<Text> markers;
    bool expected;
  };
  const Case cases[] = {
      {u"go to sec.test now", {u"sec.test", u"访问受限了"}, true},
      {u"页面访问受限了", {u"sec.test", u"访问受限了"}, true},
      {u"访问受限", {u"sec.test", u"访问受限了"}, false},  // a marker cut short at the end
      {u"sec.tes", {u"sec.test"}, false},
      {u"aab", {u"ab"}, true},  // a failed match does not skip the next start
      {u"abc", {u"x", u""}, true},
      {u"", {u""}, false},
      {u"abc", {}, false},
  };
  for (const Case& c : cases) {
    ASSERT_LE(c.markers.size(), 2U);
    const bool found = c.markers.empty()
                           ? ContainsAny(c.text, {})
                           : ContainsAny(c.text, {c.markers.front(), c.markers.back()});
    EXPECT_EQ(found, c.expected) << ToUtf8(c.text);
  }
}

TEST(AsciiLowerTest, FoldsOnlyAToZ) {
  EXPECT_EQ(AsciiLower(u"UTF-8 Http"), u"utf-8 http");
  EXPECT_EQ(AsciiLower(u"ÄÖ ＡＢ [@]"), u"ÄÖ ＡＢ [@]");  // neither Latin-1 nor full-width
  EXPECT_EQ(AsciiLower(u""), u"");
}

TEST(TrimTest, RemovesOnlyU0020) {
  EXPECT_EQ(Trim(u"  a b  "), u"a b");
  EXPECT_EQ(Trim(u"\ta\t"), u"\ta\t");
  EXPECT_EQ(Trim(u"\u3000a"), u"\u3000a");  // the ideographic space stays
  EXPECT_TRUE(IsBlank(u"   "));
  EXPECT_TRUE(IsBlank(u""));
  EXPECT_FALSE(IsBlank(u" \n "));
}

TEST(IsNumericTest, AcceptsTheDocumentedNotations) {
  const Text numeric[] = {u"123",         u"  123  ", u"-5",    u"+5", u"1,234",
                          u"1,234,567.5", u"1.5",     u".5",    u"5.", u"1e10",
                          u"1E-3",        u"2.5e+2",  u"\t7\t", u"0",  u"007"};
  const Text notNumeric[] = {u"",     u"   ",  u"abc", u"12a", u"1,",  u",1", u"1,,2",
                             u"1..2", u"e5",   u"1e",  u"+",   u"-",   u".",  u"1 2",
                             u"０１", u"0x1F", u"1-",  u"$1",  u"1e+", u"１"};
  for (const Text& t : numeric) EXPECT_TRUE(IsNumeric(t)) << ToUtf8(t);
  for (const Text& t : notNumeric) EXPECT_FALSE(IsNumeric(t)) << ToUtf8(t);
}

TEST(IsDigitStringTest, TakesDigitsWithBlanksAroundAndNoOtherNotation) {
  for (const Text t : {u"9212", u"  9212 ", u"\t7", u"0", u"007"}) {
    EXPECT_TRUE(IsDigitString(t)) << ToUtf8(t);
  }
  for (const Text t : {u"", u"  ", u"-5", u"+5", u"1.5", u"5.", u"1e3", u"1,234", u"12 34", u"１",
                       u"0x1F", u"12a"}) {
    EXPECT_FALSE(IsDigitString(t)) << ToUtf8(t);
  }
}

// A process whose locale writes decimals with a comma (Qt takes the locale from the
// environment) still reads "2.6" as 2.6. Where no such locale is installed (a fresh machine
// has none but C), one is built into the folder the test's LOCPATH names.
bool SetCommaDecimalLocale() {
  // Built before the first attempt: glibc remembers a locale it did not find.
  if (const char* folder = std::getenv("LOCPATH")) {
    const std::string build = "mkdir -p " + std::string(folder) +
                              " && localedef -i de_DE -f UTF-8 " + std::string(folder) +
                              "/de_DE.UTF-8 2>/dev/null";
    (void)std::system(build.c_str());
  }
  for (const char* name : {"de_DE.UTF-8", "de-DE", "German_Germany.1252"}) {
    if (std::setlocale(LC_ALL, name) != nullptr) return true;
  }
  return false;
}

TEST(ParseNumberTest, ReadsTheSameUnderALocaleWithADecimalComma) {
  if (!SetCommaDecimalLocale() || std::string(std::localeconv()->decimal_point) != ",") {
    std::setlocale(LC_ALL, "C");
    GTEST_SKIP() << "no locale with a decimal comma here";
  }
  const struct {
    Text text;
    double value;
  } cases[] = {{u"2.6", 2.6}, {u"1,234.5", 1234.5}, {u"-0.25e1", -2.5}, {u"+7", 7}};
  for (const auto& c : cases) EXPECT_EQ(ParseNumber(c.text), c.value) << ToUtf8(c.text);
  EXPECT_EQ(RoundToWhole(u"14.6"), 15);
  std::setlocale(LC_ALL, "C");
}

TEST(TypedCatIdFormTest, ReadsFullWidthDigitsAndDropsIdeographicSpacesAround) {
  const struct {
    Text typed, read;
  } cases[] = {
      {u"９２１２", u"9212"},
      {u"\u3000９２１２\u3000\u3000", u"9212"},
      {u" \u30009212 ", u" \u30009212 "},  // only what stands outermost goes
      {u"\u3000 9212 \u3000", u" 9212 "},  // ASCII blanks stay, as for any typed catID
      {u"９2１2", u"9212"},
      {u"https://m.test/g?id=９", u"https://m.test/g?id=9"},
      {u"\u3000", u""},
  };
  for (const auto& c : cases) EXPECT_EQ(TypedCatIdForm(c.typed), c.read) << ToUtf8(c.typed);
  EXPECT_TRUE(IsNumeric(TypedCatIdForm(u"\u3000９２１２\u3000")));
}

TEST(RoundToWholeTest, RoundsHalvesToEven) {
  EXPECT_EQ(RoundToWhole(u"2.5"), 2);
  EXPECT_EQ(RoundToWhole(u"3.5"), 4);
  EXPECT_EQ(RoundToWhole(u"-0.5"), 0);
  EXPECT_EQ(RoundToWhole(u" 4.6 "), 5);
  EXPECT_EQ(RoundToWhole(u"1,000"), 1000);
  EXPECT_EQ(RoundToWhole(u"x"), std::nullopt);
  EXPECT_EQ(RoundToWhole(u"1e300"), std::nullopt);
}

TEST(Utf8Test, RoundTripsAndReplacesMalformedInput) {
  const Text sample = u"a中\U0001F600é";
  EXPECT_EQ(FromUtf8(ToUtf8(sample)), sample);
  EXPECT_EQ(ToUtf8(u"中"), "\xE4\xB8\xAD");
  // A truncated sequence gives one U+FFFD and the ASCII after it survives.
  EXPECT_EQ(FromUtf8("\xE4\xB8"
                     "a"),
            u"\uFFFD\uFFFDa");
  EXPECT_EQ(FromUtf8("\xFF"
                     "b"),
            u"\uFFFDb");
  EXPECT_EQ(FromUtf8("\xC0\xAF"), u"\uFFFD\uFFFD");  // overlong form
  Text lone(1, char16_t{0xD800});
  lone += u'x';
  EXPECT_EQ(ToUtf8(lone), "\xEF\xBF\xBDx");
}

TEST(TextHelpersTest, CutAndJoin) {
  EXPECT_EQ(After(u"a=b=c", u"="), Text(u"b=c"));
  EXPECT_EQ(Before(u"a=b=c", u"="), Text(u"a"));
  EXPECT_EQ(After(u"abc", u"x"), std::nullopt);
  EXPECT_EQ(Mid(u"abcdef", 2, 3), u"bcd");
  EXPECT_EQ(Mid(u"abc", 4, 1), u"");
  EXPECT_EQ(Right(u"abc", 5), u"abc");
  EXPECT_EQ(ReplaceAll(u"class=x class=", u"class=", u"class=\""), u"class=\"x class=\"");
  EXPECT_EQ(Split(u"$a$b", u'$'), (std::vector<Text>{u"", u"a", u"b"}));
  EXPECT_EQ(Split(u"", u'$'), (std::vector<Text>{u""}));
  EXPECT_EQ(ToText(-42), u"-42");
}

TEST(EncodeQueryValueTest, LeavesDigitsAloneAndEscapesWhatCouldChangeTheQuery) {
  const std::pair<Text, Text> cases[] = {
      {u"123456", u"123456"}, {u" 12 ", u"%2012%20"}, {u"1&ws=x#", u"1%26ws%3Dx%23"},
      {u"中", u"%E4%B8%AD"},  {u"a+b", u"a%2Bb"},
  };
  for (const auto& [value, encoded] : cases) EXPECT_EQ(EncodeQueryValue(value), encoded);
  EXPECT_EQ(EncodeQueryValue(u"a+b&", u"+"), u"a+b%26");
}

}  // namespace
}  // namespace korvane
