#include "net/utf8_decoder.h"

#include <gtest/gtest.h>

#include <string>

#include "net/fetchers.h"

namespace korvane {
namespace {

Text Decoded(const std::string& bytes, std::size_t pieceSize, std::size_t firstPiece) {
  Utf8Decoder decoder;
  decoder.Reserve(bytes.size());
  std::size_t at = std::min(firstPiece, bytes.size());
  decoder.Feed(std::string_view(bytes).substr(0, at));
  while (at < bytes.size()) {
    const std::size_t n = std::min(pieceSize, bytes.size() - at);
    decoder.Feed(std::string_view(bytes).substr(at, n));
    at += n;
  }
  return decoder.Finish();
}

// However the bytes are cut, they read as the whole body does: every sequence cut at every
// place, malformed ones and a byte-order mark included.
TEST(Utf8DecoderTest, PiecesReadAsTheWholeBody) {
  const std::string cases[] = {
      "",
      "plain ascii",
      "\357\273\277after a byte-order mark",  // octal, which ends after three digits
      "\357\273not a whole mark",
      "\xEF\xBB\xBF",
      "\xEF",
      "mid \xEF\xBB\xBF mark kept",
      "\xE5\xA4\x8F\xE5\xAD\xA3 \xF0\x9F\x98\x80 \xC3\xA9",   // 夏季 😀 é
      "\xE4\xB8 cut then ascii \xE4",                         // a sequence broken by a blank
      "\xFF\xFE\x80\xC3 \xE4\xB8",                            // the hostile page's bytes
      "\xF0\x9F\x98 \xED\xA0\x80 \xC0\xAF \xF4\x90\x80\x80",  // cut, surrogate, overlong, too high
      "\xE4\xB8\xAD\xE4\xB8\xAD\xE4\xB8",                     // ends cut
  };
  for (const std::string& bytes : cases) {
    SCOPED_TRACE(bytes);
    const Text whole = BytesToText(bytes, u"utf-8");
    for (std::size_t piece = 1; piece <= 5; ++piece) {
      for (std::size_t first = 0; first <= 4; ++first) {
        EXPECT_EQ(Decoded(bytes, piece, first), whole) << piece << " " << first;
      }
    }
  }
}

}  // namespace
}  // namespace korvane
