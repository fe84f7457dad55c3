#include "engine/text_fields.h"

#include "text/error.h"

namespace korvane {
namespace {

// The part of work after marker, or empty when marker is absent; a blank marker is skipped.
// A view: the rest of a page of megabytes is not copied to cut a few characters out of it.
TextView SkipPast(TextView work, const Text& marker) {
  if (IsBlank(marker)) return work;
  return ViewAfter(work, marker).value_or(TextView());
}

int HexValue(char16_t unit) {
  if (unit >= u'0' && unit <= u'9') return unit - u'0';
  if (unit >= u'a' && unit <= u'f') return unit - u'a' + 10;
  if (unit >= u'A' && unit <= u'F') return unit - u'A' + 10;
  return -1;
}

}  // namespace

Text CutField(const Text& text, const Text& first, const Text& second, const Text& end) {
  const TextView work = SkipPast(SkipPast(text, first), second);
  if (IsBlank(end)) return {};
  return Text(ViewBefore(work, end).value_or(TextView()));
}

Text TextBetween(TextView text, TextView start, TextView end) {
  const auto ps = static_cast<long long>(Find(text, start));
  const auto pe = static_cast<long long>(Find(text, end));
  const long long length = pe - ps - static_cast<long long>(start.size());
  if (ps > 0 && pe > 0 && length > 0) {
    return Text(text.substr(static_cast<std::size_t>(ps) - 1 + start.size(),
                            static_cast<std::size_t>(length)));
  }
  return {};
}

std::optional<Text> GoodsIdFromUrl(const Text& address) {
  if (!Contains(address, u"ttp")) return std::nullopt;
  Text key;
  Text stop;
  if (Contains(address, u"goods_id=")) {
    key = u"goods_id=";
    stop = u"&";
  } else if (Contains(address, u"/item/")) {
    key = u"/item/";
    stop = u".";
  } else {
    return std::nullopt;
  }
  const Text tail = *After(address, key);
  return Before(tail, stop).value_or(tail);
}

// One pass: the text between escapes is appended once, never the rest of the text again.
Text UnescapeUnicode(const Text& text) {
  static constexpr TextView kEscape = u"\\u";
  const TextView view = text;
  Text out;
  out.reserve(text.size());
  std::size_t at = 0;
  for (;;) {
    const std::size_t escape = view.find(kEscape, at);
    if (escape == TextView::npos) break;
    const std::size_t digits = escape + kEscape.size();
    // An escape cut short at the very end keeps it and what came before as they stand.
    if (view.size() - digits < 4) break;
    int code = 0;
    for (std::size_t i = 0; i < 4; ++i) {
      const int digit = HexValue(view[digits + i]);
      if (digit < 0) throw FormatError("a \\u escape is not followed by four hexadecimal digits");
      code = code * 16 + digit;
    }
    out.append(view.substr(at, escape - at));
    out += static_cast<char16_t>(code);
    at = digits + 4;
  }
  out.append(view.substr(at));
  return out;
}

}  // namespace korvane
