// The batch list as it arrives from disk, with or without a byte-order mark (UTF-8, UTF-16 LE
// or BE; GBK without one): it decodes as its mark says, items keep the separators' rules, and
// the goods-address filter never lets a blank domain match.
#include <array>
#include <string>

#include "batch/batch_input.h"
#include "fuzz/fuzz_support.h"
#include "platform/codec/iconv_codec.h"

using namespace korvane;

namespace {

// Works for either decoding of a file. The item count has only an upper bound: "a\r\nb" holds two
// separators, so up to three items pass. The checks on separators, outer spaces and literal
// presence run only when the text has no double quote.
void CheckItems(const Text& fileText, const std::array<Text, 2>& domains) {
  const std::vector<Text> items = ReadBatchItems(fileText);
  std::size_t separators = 0;
  for (const char16_t c : fileText) separators += (c == u',' || c == u'\n' || c == u'\r') ? 1 : 0;
  KORVANE_FUZZ_CHECK(items.size() <= separators + 1, fileText);
  if (fileText.empty()) KORVANE_FUZZ_CHECK(items.empty(), fileText);
  if (fileText.find(u'"') == Text::npos) {
    for (const Text& item : items) {
      KORVANE_FUZZ_CHECK(item.find_first_of(u",\r\n") == Text::npos, item);
      KORVANE_FUZZ_CHECK(item.empty() || (item.front() != u' ' && item.back() != u' '), item);
      KORVANE_FUZZ_CHECK(Contains(fileText, item), item);
    }
  }
  // This runs for quoted texts too. An accepted item must contain at least one domain that is not
  // blank, so with both domains blank no item may be accepted.
  for (const Text& item : items) {
    if (!IsGoodsUrl(item, domains)) continue;
    KORVANE_FUZZ_CHECK(StartsWith(item, u"http") || StartsWith(item, u"Http"), item);
    KORVANE_FUZZ_CHECK(Contains(item, u"id="), item);
    KORVANE_FUZZ_CHECK((!IsBlank(domains[0]) && Contains(item, domains[0])) ||
                           (!IsBlank(domains[1]) && Contains(item, domains[1])),
                       item);
  }
}

// Expected UTF-16 decoding, built independently of the decoder: bytes 41 00 give U+0041 in
// little-endian order. Surrogates are not paired or checked.
Text Utf16(const std::string& bytes, bool bigEndian) {
  Text out;
  for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
    // Without the unsigned cast, a byte from 0x80 up could sign-extend and spoil the other half of
    // the unit.
    const auto first = static_cast<unsigned char>(bytes[i]);
    const auto second = static_cast<unsigned char>(bytes[i + 1]);
    out += static_cast<char16_t>(bigEndian ? first << 8 | second : second << 8 | first);
  }
  // An odd last byte yields one U+FFFD, so three bytes make two units.
  if (bytes.size() % 2 != 0) out += u'\uFFFD';
  return out;
}

bool StartsWithMark(const std::string& bytes) {
  return bytes.rfind("\xEF\xBB\xBF", 0) == 0 || bytes.rfind("\xFF\xFE", 0) == 0 ||
         bytes.rfind("\xFE\xFF", 0) == 0;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static IconvCodec gbk("GBK");
  FuzzedDataProvider in(data, size);
  const int mark = in.ConsumeIntegralInRange(0, 3);
  const std::array<Text, 2> domains = {fuzz::ConsumeText(in, 12), fuzz::ConsumeText(in, 12)};
  // Taken last, because it uses up all the input that is left.
  const std::string bytes = in.ConsumeRemainingBytesAsString();

  static const char* const kMarks[] = {"", "\xEF\xBB\xBF", "\xFF\xFE", "\xFE\xFF"};
  const Text decoded = DecodeBatchFile(kMarks[mark] + bytes, gbk);
  switch (mark) {
    case 0:
      // With no mark added, bytes that happen to begin with one would not be read as GBK, so that
      // case is left out.
      if (!StartsWithMark(bytes)) KORVANE_FUZZ_CHECK(decoded == gbk.DecodeAnsi(bytes), decoded);
      break;
    case 1:
      KORVANE_FUZZ_CHECK(decoded == FromUtf8(bytes), decoded);
      break;
    default:
      KORVANE_FUZZ_CHECK(decoded == Utf16(bytes, mark == 3), decoded);
  }
  CheckItems(decoded, domains);
  // Under a UTF-16 mark two ASCII bytes merge into one unit, so commas and line breaks rarely
  // survive; reading the same bytes as UTF-8 still exercises the item rules.
  CheckItems(FromUtf8(bytes), domains);
  return 0;
}
