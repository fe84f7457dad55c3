#include "platform/codec/iconv_codec.h"

#include <gtest/gtest.h>

#include <memory>
#include <random>
#include <string>
#include <string_view>

#include "text/error.h"

namespace korvane {
namespace {

// "中文类目" in GBK.
const std::string kGbkWords = "\xD6\xD0\xCE\xC4\xC0\xE0\xC4\xBF";

TEST(IconvCodecTest, ReadsAndWritesGbkChinese) {
  IconvCodec codec;
  EXPECT_EQ(codec.CodePage(), "GBK");
  EXPECT_EQ(codec.DecodeAnsi("id=5#" + kGbkWords + "#"), u"id=5#中文类目#");
  EXPECT_EQ(codec.EncodeAnsi(u"id=5#中文类目#"), "id=5#" + kGbkWords + "#");
  EXPECT_EQ(codec.DecodeAnsi(""), u"");
}

TEST(IconvCodecTest, UndecodableBytesBecomeReplacementCharactersOneByOne) {
  const struct {
    const char* what;
    std::string bytes;
    Text expected;
  } cases[] = {
      {"byte outside the code page",
       "a\xFF"
       "b",
       u"a\uFFFDb"},
      {"two bad bytes", "\xFF\xFF", u"\uFFFD\uFFFD"},
      {"stray lead byte before a separator", "a\x81#b", u"a\uFFFD#b"},
      {"stray lead byte before a digit",
       "\xD6"
       "1"
       "\xD6\xD0",
       u"\uFFFD1中"},
      {"lead byte cut off at the end", "ab\xD6", u"ab\uFFFD"},
  };
  IconvCodec codec;
  for (const auto& c : cases) {
    EXPECT_EQ(codec.DecodeAnsi(c.bytes), c.expected) << c.what;
  }
}

TEST(IconvCodecTest, LongTextsDecodeWholeAcrossTheWorkBuffer) {
  IconvCodec codec;
  std::string bytes;
  Text expected;
  for (int i = 0; i < 3000; ++i) {
    bytes += kGbkWords + (i % 997 == 0 ? "\xFF" : "");
    expected += i % 997 == 0 ? u"中文类目\uFFFD" : u"中文类目";
  }
  EXPECT_EQ(codec.DecodeAnsi(bytes), expected);
  EXPECT_EQ(codec.EncodeAnsi(codec.DecodeAnsi(std::string(kGbkWords) + "x")), kGbkWords + "x");
}

TEST(IconvCodecTest, TextTheCodePageCannotHoldIsAnError) {
  IconvCodec codec;
  EXPECT_THROW(codec.EncodeAnsi(u"ok \U0001F600"), PlatformError);
  EXPECT_THROW(codec.EncodeAnsi(Text(u"a") + char16_t{0xD800} + u"b"), PlatformError);
  // The same emoji fits GB18030, as a surrogate pair on the way back.
  IconvCodec gb18030("GB18030");
  EXPECT_EQ(gb18030.DecodeAnsi(gb18030.EncodeAnsi(u"类\U0001F600")), u"类\U0001F600");
}

TEST(IconvCodecTest, ABodyInPiecesReadsAsTheWholeInEveryCodePage) {
  // GBK is read as it arrives; BIG5 is held and read at the end. Either way a character cut
  // between two pieces comes out whole.
  const struct {
    const char* codePage;
    std::string bytes;
    Text expected;
  } cases[] = {
      {"GBK", "id=" + kGbkWords + "\xFF", u"id=中文类目\uFFFD"},
      {"BIG5", "id=\xA4\xA4\xA4\xE5", u"id=中文"},
  };
  for (const auto& c : cases) {
    IconvCodec codec(c.codePage);
    for (std::size_t cut = 0; cut <= c.bytes.size(); ++cut) {
      const std::unique_ptr<TextDecoder> decoder = codec.NewAnsiDecoder();
      decoder->Reserve(c.bytes.size());
      decoder->Feed(std::string_view(c.bytes).substr(0, cut));
      decoder->Feed(std::string_view(c.bytes).substr(cut));
      EXPECT_EQ(decoder->Finish(), c.expected) << c.codePage << " cut at " << cut;
    }
  }
}

// Where the codec says ASCII stands alone, the text reads the same when the bytes are cut in
// front of any byte below 0x30, and that byte reads as itself: whatever comes before it, a
// stray lead or the start of a four-byte sequence.
TEST(IconvCodecTest, BytesBelowThirtyStandAloneInTheGbkFamily) {
  const std::string pieces[] = {"#",    "*",    " ",        "\n",   "1",        "i",
                                "\x81", "\xFE", "\xD6\xD0", "\x80", "\x81\x30", "\x81\x30\x81\x30"};
  std::mt19937 random(20261222);
  for (const char* codePage : {"GBK", "CP936", "GB18030"}) {
    IconvCodec codec(codePage);
    ASSERT_TRUE(codec.AsciiStandsAlone()) << codePage;
    for (int round = 0; round < 2000; ++round) {
      std::string bytes;
      for (std::size_t n = random() % 12; n > 0; --n) bytes += pieces[random() % std::size(pieces)];
      const Text whole = codec.DecodeAnsi(bytes);
      for (std::size_t cut = 0; cut < bytes.size(); ++cut) {
        if (static_cast<unsigned char>(bytes[cut]) >= 0x30) continue;
        const Text after = codec.DecodeAnsi(bytes.substr(cut));
        ASSERT_EQ(codec.DecodeAnsi(bytes.substr(0, cut)) + after, whole) << codePage;
        ASSERT_EQ(after.front(), static_cast<char16_t>(bytes[cut])) << codePage;
      }
    }
  }
  // Not vouched for outside the family: the bytes are then decoded whole.
  EXPECT_FALSE(IconvCodec("BIG5").AsciiStandsAlone());
  EXPECT_FALSE(IconvCodec("UTF-16LE").AsciiStandsAlone());
}

TEST(IconvCodecTest, UnknownCodePageIsAnError) {
  EXPECT_THROW(IconvCodec("NO-SUCH-CODE-PAGE"), PlatformError);
}

TEST(IconvCodecTest, Utf8IsReadAsUtf8) {
  IconvCodec codec;
  EXPECT_EQ(codec.DecodeUtf8("\xE4\xB8\xAD\xE6\x96\x87"), u"中文");
}

}  // namespace
}  // namespace korvane
