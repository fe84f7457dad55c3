// The field cutters over page texts and addresses: what they cut stands in the text where
// the markers say, and the unescaper undoes any escaping; a page of a million code units is
// unescaped and cut in linear time.
#include "engine/text_fields.h"
#include "fuzz/fuzz_support.h"
#include "text/error.h"

using namespace korvane;

namespace {

Text HexEscaped(const Text& text, bool upper) {
  static constexpr char kLower[] = "0123456789abcdef", kUpper[] = "0123456789ABCDEF";
  const char* digits = upper ? kUpper : kLower;
  Text out;
  for (const char16_t unit : text) {
    out += u"\\u";
    for (int shift = 12; shift >= 0; shift -= 4)
      out += static_cast<char16_t>(digits[(unit >> shift) & 0xF]);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (const std::optional<Text> large = fuzz::LargeText(data, size)) {
    try {
      (void)UnescapeUnicode(*large);
    } catch (const FormatError&) {
    }
    (void)CutField(*large, u"\"goods\":{", u"\"goodsName\":\"", u"\"");
    (void)GoodsIdFromUrl(*large);
    return 0;
  }
  FuzzedDataProvider in(data, size);
  const Text first = fuzz::ConsumeText(in, 16);
  const Text second = fuzz::ConsumeText(in, 16);
  const Text end = fuzz::ConsumeText(in, 16);
  const Text text = fuzz::RemainingText(in);

  const Text field = CutField(text, first, second, end);
  if (!field.empty()) {
    KORVANE_FUZZ_CHECK(Contains(text, field + end), field);
    KORVANE_FUZZ_CHECK(!Contains(field, end), field);
  }

  const Text between = TextBetween(text, first, end);
  if (!between.empty()) KORVANE_FUZZ_CHECK(Contains(text, first + between + end), between);

  if (const std::optional<Text> id = GoodsIdFromUrl(text)) {
    KORVANE_FUZZ_CHECK(Contains(text, u"ttp"), text);
    KORVANE_FUZZ_CHECK(id->empty() || Contains(text, *id), *id);
    if (Contains(text, u"goods_id=")) KORVANE_FUZZ_CHECK(!Contains(*id, u"&"), *id);
  }

  try {
    const Text plain = UnescapeUnicode(text);
    KORVANE_FUZZ_CHECK(plain.size() <= text.size(), text);
    if (!Contains(text, u"\\u")) KORVANE_FUZZ_CHECK(plain == text, text);
  } catch (const FormatError&) {
    KORVANE_FUZZ_CHECK(Contains(text, u"\\u"), text);
  }
  // Any text written as escapes, in either case, comes back whole.
  KORVANE_FUZZ_CHECK(
      UnescapeUnicode(HexEscaped(first + text, text.size() % 2 == 0)) == first + text, text);
  return 0;
}
