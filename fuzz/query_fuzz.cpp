// The query encoder and the report's text cleaner: an encoded value holds only unreserved
// characters and %XX and decodes back to the value's UTF-8; a cleaned text holds none of the
// characters the service could misread.
#include <string>

#include "fuzz/fuzz_support.h"
#include "report/clean_text.h"

using namespace korvane;

namespace {

int Hex(char16_t c) {
  if (c >= u'0' && c <= u'9') return c - u'0';
  if (c >= u'A' && c <= u'F') return c - u'A' + 10;
  return -1;  // the encoder writes upper case only
}

bool Unreserved(char16_t c) {
  return (c >= u'A' && c <= u'Z') || (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') ||
         c == u'-' || c == u'.' || c == u'_' || c == u'~';
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  const bool keepPlus = in.ConsumeBool();
  const Text value = fuzz::RemainingText(in);

  const Text encoded = EncodeQueryValue(value, keepPlus ? u"+" : u"");
  std::string decoded;
  for (std::size_t i = 0; i < encoded.size(); ++i) {
    const char16_t c = encoded[i];
    if (c == u'%') {
      KORVANE_FUZZ_CHECK(
          i + 2 < encoded.size() && Hex(encoded[i + 1]) >= 0 && Hex(encoded[i + 2]) >= 0, encoded);
      decoded += static_cast<char>(Hex(encoded[i + 1]) * 16 + Hex(encoded[i + 2]));
      i += 2;
    } else {
      KORVANE_FUZZ_CHECK(Unreserved(c) || (keepPlus && c == u'+'), encoded);
      decoded += static_cast<char>(c);
    }
  }
  KORVANE_FUZZ_CHECK(decoded == ToUtf8(value), encoded);

  const Text clean = CleanText(value);
  for (const char16_t c : Text(u"\t\n\r\"'")) {
    KORVANE_FUZZ_CHECK(clean.find(c) == Text::npos, clean);
  }
  if (IsBlank(value)) KORVANE_FUZZ_CHECK(clean.empty(), clean);
  std::size_t at = 0;  // the cleaned text is what is left of the value, in order
  for (const char16_t c : clean) {
    at = value.find(c, at);
    KORVANE_FUZZ_CHECK(at != Text::npos, clean);
    ++at;
  }
  return 0;
}
