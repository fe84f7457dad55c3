// The ANSI code page through iconv: any bytes decode without failing, one U+FFFD at most per
// byte; whatever GBK or GB18030 can write reads back unchanged.
#include <string>

#include "fuzz/fuzz_support.h"
#include "platform/codec/iconv_codec.h"
#include "text/error.h"

using namespace korvane;

namespace {

bool HasLoneSurrogate(const Text& text) {
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    if (c >= 0xD800 && c <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      ++i;
    } else if (c >= 0xD800 && c <= 0xDFFF) {
      return true;
    }
  }
  return false;
}

bool HasPrivateUse(const Text& text) {
  for (const char16_t c : text) {
    if (c >= 0xE000 && c <= 0xF8FF) return true;
  }
  return false;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static IconvCodec gbk("GBK");
  static IconvCodec gb18030("GB18030");
  FuzzedDataProvider in(data, size);
  const bool wide = in.ConsumeBool();
  IconvCodec& codec = wide ? gb18030 : gbk;
  const std::string bytes = in.ConsumeRandomLengthString(1024);

  const Text decoded = codec.DecodeAnsi(bytes);
  KORVANE_FUZZ_CHECK(decoded.size() <= bytes.size(), decoded);
  if (decoded.find(u'\uFFFD') == Text::npos) {
    // Bytes that read cleanly read the same after a write.
    KORVANE_FUZZ_CHECK(codec.DecodeAnsi(codec.EncodeAnsi(decoded)) == decoded, decoded);
  }

  const Text text = fuzz::RemainingText(in);
  std::string written;
  try {
    written = codec.EncodeAnsi(text);
  } catch (const PlatformError&) {
    // GB18030 holds every character but the private-use ones its 2005 edition moved.
    KORVANE_FUZZ_CHECK(!wide || HasLoneSurrogate(text) || HasPrivateUse(text), text);
    return 0;
  }
  KORVANE_FUZZ_CHECK(!HasLoneSurrogate(text), text);
  KORVANE_FUZZ_CHECK(codec.DecodeAnsi(written) == text, text);
  return 0;
}
