/*
 * Checks the minute token against fixed texts and one fixed digest, and credential scrambling in
 * both directions. The digest case uses a time that the time-text cases also cover, so if both
 * fail, look at the time text first. Scrambling is tied to known characters, then to round trips,
 * then to inputs it must refuse.
 */
#include "engine/resolution_token.h"

#include <gtest/gtest.h>

#include "text/error.h"

namespace korvane {
namespace {

TEST(ResolutionTimeTextTest, CountsTheMinuteUpFromSecond58WithoutCarry) {
  const std::pair<LocalTime, Text> cases[] = {
      {{2022, 5, 10, 9, 5, 30}, u"51095"}, {{2022, 5, 10, 9, 5, 57}, u"51095"},
      {{2022, 5, 10, 9, 5, 58}, u"51096"}, {{2022, 5, 10, 9, 59, 59}, u"510960"},
      {{2023, 1, 1, 0, 7, 0}, u"1107"},    {{2022, 12, 31, 23, 59, 58}, u"12312360"},
  };
  for (const auto& [now, text] : cases) {
    EXPECT_EQ(ResolutionTimeText(now), text) << ToUtf8(text);
  }
}

TEST(ResolutionTokenTest, DigestsTimeSecretAndCatId) {
  // MD5 of "51095s3cret123".
  EXPECT_EQ(ResolutionToken({2022, 5, 10, 9, 5, 30}, u"s3cret", u"123"),
            u"75FC8C527DA59752517AB804803B3AA7");
}

TEST(CredentialTest, UnscramblesTheStoredForm) {
  // "0" ^ 0x0B = ";"; "5" ^ 0x16 = "#", stored as "@".
  EXPECT_EQ(ScrambleCredential(u"05"), u";@");
  EXPECT_EQ(UnscrambleCredential(u";@"), u"05");
  EXPECT_EQ(UnscrambleCredential(u""), u"");
  // No single-byte code: passed through, so any slot text unscrambles.
  EXPECT_EQ(UnscrambleCredential(u"中\u0080"), u"中\u0080");
}

TEST(CredentialTest, RoundTripsAndNeverStoresAHash) {
  // In the second text "5" falls on positions 1, 11, 21 and 31, where 0x35 ^ 0x16 gives "#", so
  // the "@" replacement runs four times.
  const Text credentials[] = {
      u"0a1b2c3d4e5f67890a1b2c3d4e5f6789",
      u"35353535353535353535353535353535",
      u"f00dfacecafebabe0123456789abcdef0123abcd",
      u"!\"#$%&'()*+,-./ ~}|{",
  };
  for (const Text& plain : credentials) {
    const Text stored = ScrambleCredential(plain);
    EXPECT_FALSE(Contains(stored, u"#")) << ToUtf8(stored);
    EXPECT_EQ(UnscrambleCredential(stored), plain) << ToUtf8(plain);
  }
}

TEST(CredentialTest, RefusesWhatWouldNotComeBack) {
  // The position decides: "K" is refused at position 0, but at position 1 it would give 0x4B ^
  // 0x16 = "]" and pass.
  const Text refused[] = {
      u"K",  // "K" ^ 0x0B = "@", which would come back as "#"
      u"t",  // "t" ^ 0x0B = DEL
      u"a\tb", u"中文", u"caf\u00E9",
  };
  for (const Text& plain : refused) {
    EXPECT_THROW(ScrambleCredential(plain), FormatError) << ToUtf8(plain);
  }
}

}  // namespace
}  // namespace korvane
