/*
 * Checks Md5Hex against known digests and Md5Bytes against exact bytes, so an encoding error can
 * be told from a digest error.
 */
#include "digest/md5_hex.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(Md5HexTest, MatchesTheRfc1321Suite) {
  // The 62-character input leaves no room for the padding in one 64-byte block, and the
  // 80-character input is itself longer than a block.
  const std::pair<Text, Text> cases[] = {
      {u"", u"D41D8CD98F00B204E9800998ECF8427E"},
      {u"a", u"0CC175B9C0F1B6A831C399E269772661"},
      {u"abc", u"900150983CD24FB0D6963F7D28E17F72"},
      {u"message digest", u"F96B697D7CB7938D525A2F31AAF161D0"},
      {u"abcdefghijklmnopqrstuvwxyz", u"C3FCD3D76192E4007DFB496CCA67E13B"},
      {u"ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789",
       u"D174AB98D277D9F5A5611C2C9F419D9F"},
      {u"12345678901234567890123456789012345678901234567890123456789012345678901234567890",
       u"57EDF4A22BE3C955AC49DA2E2107B67A"},
  };
  for (const auto& [input, digest] : cases) EXPECT_EQ(Md5Hex(input), digest) << ToUtf8(input);
}

TEST(Md5BytesTest, TurnsEachCodeUnitIntoItsOwnBytes) {
  // U+0905 has zero in its top four bits, so its lead byte is a bare 0xE0.
  const std::pair<Text, std::string> cases[] = {
      {u"a+b", "a b"},
      {u"%41", "%41"},  // nothing is percent-decoded
      {u"\u00E9", "\xC3\xA9"},
      {u"\u4E2D", "\xE4\xB8\xAD"},
      {u"\u0905", "\xE0\xA4\x85"},
      {u"\U0001F600", "\xED\xA0\xBD\xED\xB8\x80"},  // each surrogate half on its own
  };
  for (const auto& [input, bytes] : cases) EXPECT_EQ(Md5Bytes(input), bytes) << ToUtf8(input);
  EXPECT_EQ(Md5Hex(u"a+b"), Md5Hex(u"a b"));
}

// A conversion that dropped zero high halves would lose two digits here, from 0x05 and 0x0B.
TEST(Md5HexTest, WritesUpperCaseWithLeadingZeros) {
  // The digest of "jk" begins with the byte 0x05.
  EXPECT_EQ(Md5Hex(u"jk"), u"051A9911DE7B5BBC610B76F4EDA834A0");
}

}  // namespace
}  // namespace korvane
