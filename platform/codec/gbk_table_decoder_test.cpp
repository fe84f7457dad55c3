#include "platform/codec/gbk_table_decoder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "platform/codec/iconv_decode.h"

namespace korvane {
namespace {

// The table decoder must read every byte string exactly as iconv does, replacement
// characters included; these compare the two over edge cases and random strings.
class GbkTableDecoderTest : public ::testing::TestWithParam<const char*> {
 protected:
  void ExpectSameAsIconv(const std::string& bytes) {
    ASSERT_EQ(decoder_->Decode(bytes), DecodeWithIconv(iconv_.get(), bytes))
        << GetParam() << " bytes " << ::testing::PrintToString(bytes);
  }

  const GbkTableDecoder* decoder_ = GbkTableDecoder::For(GetParam());
  IconvHandle iconv_{"UTF-16LE", GetParam()};
};

TEST_P(GbkTableDecoderTest, EveryOneAndTwoByteSequenceReadsAsIconvReadsIt) {
  ASSERT_NE(decoder_, nullptr);
  for (int first = 0; first < 256; ++first) {
    const std::string one(1, static_cast<char>(first));
    ExpectSameAsIconv(one);
    for (int second = 0; second < 256; ++second) {
      const std::string two = one + static_cast<char>(second);
      ExpectSameAsIconv(two);
      ExpectSameAsIconv(two + "A");  // a trail that does not pair must not swallow what follows
    }
  }
}

TEST_P(GbkTableDecoderTest, FourByteSequencesReadAsIconvReadsThem) {
  // GB18030's lead, digit, lead, digit form, whole and cut off; in GBK all of it is invalid.
  for (int b1 = 0x81; b1 <= 0xFE; b1 += 3) {
    for (int b3 : {0x80, 0x81, 0x9A, 0xD2, 0xFE, 0xFF}) {
      for (char b2 : {'0', '3', '9'}) {
        for (char b4 : {'0', '5', '9', 'a'}) {
          const std::string four{static_cast<char>(b1), b2, static_cast<char>(b3), b4};
          ExpectSameAsIconv(four);
          ExpectSameAsIconv(four.substr(0, 3));
          ExpectSameAsIconv(four.substr(0, 2) + "#");
          ExpectSameAsIconv(std::string("x").append(four).append(four).append("\xD6\xD0"));
        }
      }
    }
  }
}

TEST_P(GbkTableDecoderTest, RandomStringsReadAsIconvReadsThem) {
  // Drawn mostly from the bytes that start or continue sequences, so that pairs, four-byte
  // forms and broken ones all come up often.
  const std::vector<unsigned char> alphabet = {0x00, 'a',  '#',  '*',  '0',  '5',  '9',  0x7F, 0x80,
                                               0x81, 0x82, 0x84, 0x8F, 0x90, 0xA1, 0xA8, 0xBF, 0xD6,
                                               0xD0, 0xE3, 0xFE, 0xFF, 0x40, 0x7E, 0x32, 0x39};
  std::mt19937 random(20261222);
  std::uniform_int_distribution<std::size_t> pick(0, alphabet.size() - 1);
  std::uniform_int_distribution<int> length(0, 48), anyByte(0, 255), coin(0, 3);
  for (int round = 0; round < 20000; ++round) {
    std::string bytes;
    const int n = length(random);
    for (int k = 0; k < n; ++k) {
      bytes += static_cast<char>(coin(random) == 0 ? anyByte(random) : alphabet[pick(random)]);
    }
    ExpectSameAsIconv(bytes);
  }
}

TEST_P(GbkTableDecoderTest, LongTextsReadAsIconvReadsThem) {
  std::string bytes;
  for (int i = 0; i < 100000; ++i) {
    bytes += i % 7 == 0 ? "\xD6\xD0\xCE\xC4" : i % 1013 == 0 ? "\x81\x30\x81\x30\xFF" : "catID=5#";
  }
  ExpectSameAsIconv(bytes);
}

// A body read as the network delivers it: each piece may end inside a sequence.
Text DecodeInPieces(const GbkTableDecoder& decoder, std::string_view bytes,
                    const std::vector<std::size_t>& cuts) {
  GbkTableDecoder::Stream stream(decoder);
  std::size_t from = 0;
  for (const std::size_t cut : cuts) {
    stream.Feed(bytes.substr(from, cut - from));
    from = cut;
  }
  stream.Feed(bytes.substr(from));
  return stream.Finish();
}

TEST_P(GbkTableDecoderTest, TextsThatArriveInPiecesReadAsTheWhole) {
  // Pairs, four-byte forms whole and broken, stray leads, and a four-byte form cut off at
  // the very end: cut once and twice at every place, each is split after each of its bytes.
  const std::string bytes =
      "a\xD6\xD0"
      "b\x81\x30\x81\x30"
      "c\x81\x30\xFF\x30"
      "\xD6"
      "1"
      "\x81\xA1\xA1\x80"
      "\xFF\x95\x32\x82\x36"
      "\x81\x30\x81";
  const Text whole = DecodeWithIconv(iconv_.get(), bytes);
  for (std::size_t first = 0; first <= bytes.size(); ++first) {
    for (std::size_t second = first; second <= bytes.size(); ++second) {
      ASSERT_EQ(DecodeInPieces(*decoder_, bytes, {first, second}), whole)
          << GetParam() << " cut at " << first << " and " << second;
    }
  }
  std::vector<std::size_t> everyByte;
  for (std::size_t at = 1; at < bytes.size(); ++at) everyByte.push_back(at);
  EXPECT_EQ(DecodeInPieces(*decoder_, bytes, everyByte), whole);
  EXPECT_EQ(DecodeInPieces(*decoder_, "", {0, 0}), u"");
}

TEST_P(GbkTableDecoderTest, LongTextsInUnevenPiecesReadAsTheWhole) {
  // Pieces of odd sizes around the decoder's own windows, and random strings cut at random.
  std::string bytes;
  for (int i = 0; i < 60000; ++i) {
    bytes += i % 5 == 0 ? "\xD6\xD0\xCE\xC4" : i % 887 == 0 ? "\x81\x30\x81\x30\xFF" : "catID=5#";
  }
  const Text whole = DecodeWithIconv(iconv_.get(), bytes);
  for (const std::size_t piece : {std::size_t{1} << 14, std::size_t{16383}, std::size_t{4097}}) {
    std::vector<std::size_t> cuts;
    for (std::size_t at = piece; at < bytes.size(); at += piece) cuts.push_back(at);
    ASSERT_EQ(DecodeInPieces(*decoder_, bytes, cuts), whole) << GetParam() << " " << piece;
  }
  std::mt19937 random(20261223);
  std::uniform_int_distribution<int> anyByte(0, 255), length(0, 64);
  for (int round = 0; round < 5000; ++round) {
    std::string text(static_cast<std::size_t>(length(random)), '\0');
    for (char& c : text) c = static_cast<char>(anyByte(random) < 96 ? '0' : anyByte(random));
    std::uniform_int_distribution<std::size_t> place(0, text.size());
    std::vector<std::size_t> cuts = {place(random), place(random), place(random)};
    std::sort(cuts.begin(), cuts.end());
    ASSERT_EQ(DecodeInPieces(*decoder_, text, cuts), DecodeWithIconv(iconv_.get(), text))
        << GetParam() << " bytes " << ::testing::PrintToString(text);
  }
}

TEST_P(GbkTableDecoderTest, TheRoomReservedNeverChangesTheText) {
  // A declared length is only the server's word: none at all, too short, exact, too long, and
  // one that takes huge pages, around a body of a little over a megabyte.
  std::string bytes;
  while (bytes.size() < (std::size_t{1} << 20) + 4099) {
    bytes += "#2000001*i100001d\xB7\xFE\xD7\xB0^\x81\x30\x81\x30\xC5\xAE";
  }
  const Text whole = DecodeWithIconv(iconv_.get(), bytes);
  for (const std::size_t reserved :
       {std::size_t{0}, bytes.size() / 3, bytes.size(), bytes.size() + 1, bytes.size() * 3}) {
    GbkTableDecoder::Stream stream(*decoder_);
    stream.Reserve(reserved);
    for (std::size_t at = 0; at < bytes.size(); at += 131072) {
      stream.Feed(std::string_view(bytes).substr(at, 131072));
    }
    ASSERT_EQ(stream.Finish(), whole) << GetParam() << " reserved " << reserved;
  }
}

INSTANTIATE_TEST_SUITE_P(CodePages, GbkTableDecoderTest,
                         ::testing::Values("GBK", "CP936", "GB18030"));

TEST(GbkTableDecoderFamilyTest, OnlyTheGbkFamilyHasTables) {
  EXPECT_NE(GbkTableDecoder::For("gbk"), nullptr);
  EXPECT_EQ(GbkTableDecoder::For("gbk"), GbkTableDecoder::For("GBK"));  // built once
  EXPECT_EQ(GbkTableDecoder::For("BIG5"), nullptr);
  EXPECT_EQ(GbkTableDecoder::For("UTF-8"), nullptr);
}

}  // namespace
}  // namespace korvane
