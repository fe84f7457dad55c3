// The codec that MakeCodec gives on this system. The expected texts are iconv's, so the same
// table proves the Windows code pages read the GBK family exactly as iconv does.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "platform/codec/make_codec.h"
#include "text/error.h"

namespace korvane {
namespace {

#ifdef _WIN32
// Checks the codec from MakeCodec against fixed pairs of bytes and text. Decoding never fails as a
// whole: unreadable bytes become U+FFFD and reading goes on, whereas encoding a text the code page
// cannot hold throws PlatformError, as does asking for an unknown code page. Tests that touch
// GB18030 get their codec through CodecOrNone and skip those checks when it returns nullptr.
constexpr bool kMayLackGb18030 = true;  // Wine has no code page 54936; Windows itself has
#else
constexpr bool kMayLackGb18030 = false;
#endif

// The codec of codePage; nullptr only for GB18030 where the system may lack it.
std::unique_ptr<Codec> CodecOrNone(const std::string& codePage) {
  try {
    return MakeCodec(codePage);
  } catch (const PlatformError&) {
    // Both conditions must hold; a failure to make GBK or CP936 still reaches the test and fails
    // it.
    if (kMayLackGb18030 && codePage == "GB18030") return nullptr;
    throw;
  }
}

TEST(CodecTest, DecodesTheGbkFamilyAsIconvDoes) {
  const struct {
    const char* codePage;
    const char* what;
    std::string bytes;
    Text expected;
  } cases[] = {
      {"GBK", "plain Chinese", "id=5#\xD6\xD0\xCE\xC4\xC0\xE0\xC4\xBF#", u"id=5#中文类目#"},
      {"GBK", "ideographic space and a symbol", "\xA1\xA1\xA1\xC1", u"\u3000\u00D7"},
      {"GBK", "byte outside the code page",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"GBK", "0x80 is the euro sign",
       "a\x80"
       "b",
       u"a\u20ACb"},
      {"GBK", "stray lead byte before a separator", "a\x81#b", u"a\uFFFD#b"},
      {"GBK", "stray lead byte before a digit",
       "\xD6"
       "1"
       "\xD6\xD0",
       u"\uFFFD1中"},
      {"GBK", "lead byte cut off at the end", "ab\xD6", u"ab\uFFFD"},
      {"CP936", "another name of GBK", "\xC0\xE0\xC4\xBF", u"类目"},
      {"GB18030", "two-byte Chinese", "\xD6\xD0\xCE\xC4", u"中文"},
      {"GB18030", "four bytes in the BMP", "\x81\x30\x81\x30", u"\u0080"},
      {"GB18030", "four bytes beyond the BMP", "\x95\x32\x82\x36", u"\U00020000"},
      {"GB18030", "the last code point", "\xE3\x32\x9A\x35", u"\U0010FFFF"},
      {"GB18030", "four-byte sequence cut off", "\x81\x30\x81",
       u"\uFFFD"
       "0"
       u"\uFFFD"},
      {"GB18030", "bad third byte", "\x81\x30\xFF\x30",
       u"\uFFFD"
       "0"
       u"\uFFFD"
       "0"},
  };
  for (const auto& c : cases) {
    const std::unique_ptr<Codec> codec = CodecOrNone(c.codePage);
    if (codec == nullptr) continue;
    EXPECT_EQ(codec->DecodeAnsi(c.bytes), c.expected) << c.codePage << ": " << c.what;
  }
}

// The GB18030 rows above and below are left out where the system has no code page 54936;
// this says so in the test's output instead of passing quietly.
TEST(CodecTest, Gb18030IsThereOrItsRowsAreSaidToBeSkipped) {
  if (CodecOrNone("GB18030") == nullptr) {
    GTEST_SKIP() << "no code page 54936 here (Wine): the GB18030 rows are skipped";
  }
  EXPECT_EQ(MakeCodec("GB18030")->DecodeAnsi("\x81\x30\x81\x30"), u"\u0080");
}

TEST(CodecTest, WritesWhatItReadsAndRefusesWhatTheCodePageCannotHold) {
  const std::unique_ptr<Codec> gbk = MakeCodec("GBK");
  EXPECT_EQ(gbk->EncodeAnsi(u"id=5#中文类目#"), "id=5#\xD6\xD0\xCE\xC4\xC0\xE0\xC4\xBF#");
  EXPECT_EQ(gbk->EncodeAnsi(u""), "");
  EXPECT_THROW(gbk->EncodeAnsi(u"ok \U0001F600"), PlatformError);
  EXPECT_THROW(gbk->EncodeAnsi(Text(u"a") + char16_t{0xD800} + u"b"), PlatformError);
  EXPECT_EQ(gbk->DecodeUtf8("\xE4\xB8\xAD\xE6\x96\x87"), u"中文");
  if (const std::unique_ptr<Codec> gb18030 = CodecOrNone("GB18030")) {
    // Two UTF-16 units, a surrogate pair, become one four-byte sequence after the two bytes of the
    // first character.
    EXPECT_EQ(gb18030->EncodeAnsi(u"类\U0001F600"), "\xC0\xE0\x94\x39\xFC\x36");
    EXPECT_THROW(gb18030->EncodeAnsi(Text(u"a") + char16_t{0xDC00}), PlatformError);
  }
}

TEST(CodecTest, LongTextsDecodeWholeAroundBadBytes) {
  const std::unique_ptr<Codec> gbk = MakeCodec("GBK");
  std::string bytes;
  Text expected;
  for (int i = 0; i < 3000; ++i) {
    // Adds a bad byte at i = 0, 997, 1994 and 2991. Each must give one U+FFFD and leave the
    // pairing of the following bytes unshifted, or the rest of the text would read wrongly.
    bytes += std::string("\xD6\xD0\xCE\xC4") + (i % 997 == 0 ? "\xFF" : "");
    expected += i % 997 == 0 ? u"中文\uFFFD" : u"中文";
  }
  EXPECT_EQ(gbk->DecodeAnsi(bytes), expected);
}

TEST(CodecTest, UnknownCodePageIsAnError) {
  EXPECT_THROW(MakeCodec("NO-SUCH-CODE-PAGE"), PlatformError);
}

}  // namespace
}  // namespace korvane
