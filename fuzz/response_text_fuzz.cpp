// The browser-identity request's body decoding, with Content-Type headers as servers send
// them: any header and any body decode without failing, and a named charset comes out clean;
// the plain fetch's UTF-8 decoding agrees with it, and so does the decoding of a goods page
// as its pieces arrive, however they are cut.
#include <string>

#include "fuzz/fuzz_support.h"
#include "net/fetchers.h"
#include "net/utf8_decoder.h"
#include "platform/codec/make_codec.h"
#include "platform/curl/response_text.h"

using namespace korvane;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const std::string contentType = in.ConsumeRandomLengthString(64);
  const std::string body = in.ConsumeRemainingBytesAsString();

  const std::string charset = CharsetOf(contentType);
  for (const char c : charset) {
    KORVANE_FUZZ_CHECK(c != ';' && !(c >= 'A' && c <= 'Z'), FromUtf8(charset));
  }
  if (!charset.empty()) {
    for (const char edge : {charset.front(), charset.back()}) {
      KORVANE_FUZZ_CHECK(edge != ' ' && edge != '\t' && edge != '"' && edge != '\'',
                         FromUtf8(charset));
    }
  }

  const Text text = DecodeResponseBody(body, contentType, MakeCodec);
  if (charset.empty() || charset == "utf-8") {
    const bool bom = body.rfind("\xEF\xBB\xBF", 0) == 0;
    KORVANE_FUZZ_CHECK(text == FromUtf8(bom ? body.substr(3) : body), text);
    KORVANE_FUZZ_CHECK(BytesToText(body, u"UTF-8") == text, text);
  }

  const Text whole = BytesToText(body, u"utf-8");
  for (const std::size_t piece : {std::size_t{1}, std::size_t{2}, std::size_t{3}, 1 + size % 7}) {
    Utf8Decoder decoder;
    for (std::size_t at = 0; at < body.size(); at += piece) {
      decoder.Feed(std::string_view(body).substr(at, piece));
    }
    const Text pieces = decoder.Finish();
    KORVANE_FUZZ_CHECK(pieces == whole, pieces);
  }
  return 0;
}
