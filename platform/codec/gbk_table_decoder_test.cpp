#include "platform/codec/gbk_table_decoder.h"

#include <gtest/gtest.h>

#include <random>
#include <string>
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
          ExpectSameAsIconv("x" + four + four + "\xD6\xD0");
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
