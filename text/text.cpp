/*
 * Searches, cuts, parses and converts UTF-16 text. The searches return 1-based positions with 0
 * for "not found"; the functions that cut at a marker turn these back into 0-based offsets and a
 * missing marker into nullopt. Number parsing passes through one notation check that produces
 * ASCII for from_chars. UTF-8 is decoded and encoded by hand, with U+FFFD in place of what is
 * malformed, so bad input never stops a conversion. Nothing is remembered between calls, so a
 * caller decoding in pieces carries the unread tail itself.
 */
#include "text/text.h"

#include <bit>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>

#ifdef __SSE2__
#include <emmintrin.h>
#endif

namespace korvane {

namespace {

#ifdef __GLIBC__
// 0-based offset of marker in a short text, npos when absent: eight units at a time are
// tested for the marker's last two units, and only where both stand is it compared (in the
// tables a record key ends in a digit and its closing mark, a pair rarer than either).
std::size_t FindNear(TextView text, TextView marker) {
  const std::size_t m = marker.size();
  if (m == 0) return 0;
  if (m > text.size()) return TextView::npos;
  const std::size_t last = text.size() - m;  // the last offset a match can start at
  std::size_t at = 0;
#ifdef __SSE2__
  const std::size_t k = m >= 2 ? m - 2 : 0;  // the first of the two units tested
  const __m128i before = _mm_set1_epi16(static_cast<short>(marker[k]));
  const __m128i final = _mm_set1_epi16(static_cast<short>(marker.back()));
  // Block starts at to at + 7 must all be possible match starts, that is at most last. The second
  // load then ends at last + m - 1, the final unit of the text, so neither load reads past it.
  for (; at + 8 <= last + 1; at += 8) {
    const auto* a = reinterpret_cast<const __m128i*>(text.data() + at + k);
    const auto* b = reinterpret_cast<const __m128i*>(text.data() + at + m - 1);
    auto mask = static_cast<unsigned>(_mm_movemask_epi8(_mm_and_si128(
        _mm_cmpeq_epi16(_mm_loadu_si128(a), before), _mm_cmpeq_epi16(_mm_loadu_si128(b), final))));
    while (mask != 0) {
      // movemask gives two bits per 16-bit unit, so bit 6 means the fourth unit, candidate at + 3.
      // Taking the lowest bit first returns the leftmost match, and clearing both bits of a failed
      // candidate moves on to the next.
      const auto bit = static_cast<std::size_t>(std::countr_zero(mask));
      const std::size_t candidate = at + bit / 2;
      if (text.compare(candidate, m, marker) == 0) return candidate;
      mask &= ~(3U << bit);
    }
  }
#endif
  // Covers the starts left over when fewer than eight remain, and the whole text when SSE2 is not
  // there.
  for (; at <= last; ++at) {
    if (text[at] == marker.front() && text.compare(at, m, marker) == 0) return at;
  }
  return TextView::npos;
}
#endif

}  // namespace

std::size_t Find(TextView text, TextView marker) { return FindFrom(text, marker, 1); }

// Returns the 1-based position of the first match starting at or after from, or 0. Empty text and
// a from outside 1 to text.size() give 0 as well; an empty marker matches at from itself.
std::size_t FindFrom(TextView text, TextView marker, std::size_t from) {
  if (text.empty() || from == 0 || from > text.size()) return 0;
#ifdef __GLIBC__
  // The first few hundred units are searched unit by unit, which costs less than setting up
  // memmem; beyond them glibc's memmem is far faster. A match of the bytes that starts inside
  // a unit is no match of the units, and the search goes on one byte later.
  constexpr std::size_t kNearUnits = 384;
  // The extra marker.size() - 1 units let a match start on any of the first 384 units and still be
  // seen whole. The memmem search can therefore begin at unit 384 without missing one that
  // straddles the border.
  const TextView near = text.substr(from - 1, kNearUnits + marker.size() - 1);
  if (const std::size_t at = FindNear(near, marker); at != TextView::npos) return from + at;
  // The near part already reached the end of the text, so there is nothing further to search.
  if (near.size() == text.size() - (from - 1)) return 0;
  const auto* bytes = reinterpret_cast<const char*>(text.data());
  const std::size_t byteCount = text.size() * sizeof(char16_t);
  const std::size_t markerBytes = marker.size() * sizeof(char16_t);
  for (std::size_t offset = (from - 1 + kNearUnits) * sizeof(char16_t); offset <= byteCount;) {
    const void* hit = memmem(bytes + offset, byteCount - offset, marker.data(), markerBytes);
    if (hit == nullptr) return 0;
    const auto at = static_cast<std::size_t>(static_cast<const char*>(hit) - bytes);
    // On a little-endian machine the units 0x4100 0x5200 are the bytes 00 41 00 52, which hold "A"
    // (41 00) at byte 1. Such an odd offset is rejected; an even one is halved and made 1-based.
    if (at % sizeof(char16_t) == 0) return at / sizeof(char16_t) + 1;
    offset = at + 1;
  }
  return 0;
#else
  const std::size_t at = text.find(marker, from - 1);
  return at == TextView::npos ? 0 : at + 1;
#endif
}

bool ContainsAny(TextView text, std::initializer_list<TextView> markers) {
  // Empty text contains nothing, not even the empty marker, which agrees with Find returning 0 for
  // it.
  if (text.empty()) return false;
  for (const TextView marker : markers) {
    // This pass also guarantees that front() below is never called on an empty marker.
    if (marker.empty()) return true;  // the empty marker is in every non-empty text
  }
  for (std::size_t at = 0; at < text.size(); ++at) {
    for (const TextView marker : markers) {
      if (text[at] == marker.front() && text.substr(at, marker.size()) == marker) return true;
    }
  }
  return false;
}

// The result points into text and is valid only as long as the characters behind it; After returns
// a copy instead. For "a==>b" and "==>", Find gives 2 and the view starts at offset 2 - 1 + 3 = 4,
// at "b".
std::optional<TextView> ViewAfter(TextView text, TextView marker) {
  const std::size_t p = Find(text, marker);
  if (p == 0) return std::nullopt;
  return text.substr(p - 1 + marker.size());
}

std::optional<TextView> ViewBefore(TextView text, TextView marker) {
  const std::size_t p = Find(text, marker);
  if (p == 0) return std::nullopt;
  return text.substr(0, p - 1);
}

std::optional<Text> After(const Text& text, const Text& marker) {
  const std::size_t p = Find(text, marker);
  if (p == 0) return std::nullopt;
  return text.substr(p - 1 + marker.size());
}

std::optional<Text> Before(const Text& text, const Text& marker) {
  const std::size_t p = Find(text, marker);
  if (p == 0) return std::nullopt;
  return text.substr(0, p - 1);
}

// substr shortens to what is there, so a prefix longer than the text compares unequal instead of
// failing.
bool StartsWith(TextView text, TextView prefix) { return text.substr(0, prefix.size()) == prefix; }

// pos1 counts from 1, so Mid(u"abcdef", 3, 2) is "cd". A start of 0 or beyond the end gives an
// empty text, and a len that is too long stops at the end.
Text Mid(const Text& text, std::size_t pos1, std::size_t len) {
  if (pos1 == 0 || pos1 > text.size()) return {};
  return text.substr(pos1 - 1, len);
}

Text Left(const Text& text, std::size_t count) { return text.substr(0, count); }

Text Right(const Text& text, std::size_t count) {
  // Without the first case size() - count would wrap around for a count larger than the text.
  return count >= text.size() ? text : text.substr(text.size() - count);
}

// Goes through the original once and never searches what it inserted, so "aaa" with "aa" replaced
// by "b" becomes "ba". An empty from is returned early because it would match at the same place
// forever.
Text ReplaceAll(const Text& text, const Text& from, const Text& to) {
  if (from.empty()) return text;
  Text out;
  std::size_t start = 0;
  for (std::size_t at = text.find(from); at != Text::npos; at = text.find(from, start)) {
    out.append(text, start, at - start);
    out += to;
    start = at + from.size();
  }
  out.append(text, start, Text::npos);
  return out;
}

// Empty parts are kept: "a,,b" gives three parts, and empty text gives one empty part, so the
// result is never empty.
std::vector<Text> Split(const Text& text, char16_t separator) {
  std::vector<Text> parts;
  std::size_t start = 0;
  for (std::size_t at = text.find(separator); at != Text::npos; at = text.find(separator, start)) {
    parts.push_back(text.substr(start, at - start));
    start = at + 1;
  }
  parts.push_back(text.substr(start));
  return parts;
}

// Removes only U+0020; tabs and ideographic spaces stay.
Text Trim(const Text& text) {
  const std::size_t first = text.find_first_not_of(u' ');
  if (first == Text::npos) return {};
  const std::size_t last = text.find_last_not_of(u' ');
  return text.substr(first, last - first + 1);
}

namespace {

bool IsDigit(char16_t c) { return c >= u'0' && c <= u'9'; }
bool IsSpace(char16_t c) { return c == u' ' || c == u'\t'; }

// Checks the numeric notation and, when it fits, returns it as plain ASCII for from_chars
// (grouping commas and a leading plus removed).
std::optional<std::string> NumericToAscii(const Text& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  std::string out;
  if (i < n && text[i] == u'-') {
    out += static_cast<char>(text[i++]);
  } else if (i < n && text[i] == u'+') {
    ++i;
  }
  std::size_t digits = 0;
  while (i < n) {
    if (IsDigit(text[i])) {
      out += static_cast<char>(text[i++]);
      // Counts digits on both sides of the point, so ".5" and "5." pass while "." and "-" do not.
      ++digits;
    } else if (text[i] == u',' && digits > 0 && i + 1 < n && IsDigit(text[i + 1])) {
      ++i;
    } else {
      break;
    }
  }
  if (i < n && text[i] == u'.') {
    out += '.';
    ++i;
    while (i < n && IsDigit(text[i])) {
      out += static_cast<char>(text[i++]);
      ++digits;
    }
  }
  if (digits == 0) return std::nullopt;
  if (i < n && (text[i] == u'e' || text[i] == u'E')) {
    out += 'e';
    ++i;
    if (i < n && (text[i] == u'+' || text[i] == u'-')) out += static_cast<char>(text[i++]);
    std::size_t expDigits = 0;
    while (i < n && IsDigit(text[i])) {
      out += static_cast<char>(text[i++]);
      ++expDigits;
    }
    if (expDigits == 0) return std::nullopt;
  }
  while (i < n && IsSpace(text[i])) ++i;
  if (i != n) return std::nullopt;
  return out;
}

}  // namespace

// Checks the notation alone, so "1e999" is numeric here although ParseNumber returns nullopt for
// it.
bool IsNumeric(const Text& text) { return NumericToAscii(text).has_value(); }

// Stricter than IsNumeric: one unbroken run of ASCII digits with spaces or tabs around it, without
// sign, comma or point.
bool IsDigitString(const Text& text) {
  std::size_t i = 0;
  const std::size_t n = text.size();
  while (i < n && IsSpace(text[i])) ++i;
  const std::size_t first = i;
  while (i < n && IsDigit(text[i])) ++i;
  const bool digits = i > first;
  while (i < n && IsSpace(text[i])) ++i;
  return digits && i == n;
}

bool IsBidiControl(char16_t c) {
  return (c >= u'\u202A' && c <= u'\u202E') || (c >= u'\u2066' && c <= u'\u2069') ||
         c == u'\u200E' || c == u'\u200F' || c == u'\u061C';
}

std::optional<double> ParseNumber(const Text& text) {
  const std::optional<std::string> ascii = NumericToAscii(text);
  if (!ascii) return std::nullopt;
  // from_chars reads the C notation whatever the process locale is; strtod would take the
  // decimal comma of a German locale and read "2.6" as 2.
  double value = 0;
  const char* end = ascii->data() + ascii->size();
  const auto [at, error] = std::from_chars(ascii->data(), end, value);
  if (error != std::errc() || at != end || !std::isfinite(value)) return std::nullopt;
  return value;
}

// Halves go to the even neighbour in the default mode: "2.5" gives 2 and "3.5" gives 4. The limit
// of 9.2e18 lies just inside the range of long long, so the cast below is defined.
std::optional<long long> RoundToWhole(const Text& text) {
  const std::optional<double> value = ParseNumber(text);
  if (!value) return std::nullopt;
  // nearbyint honours the current rounding mode, which is to-nearest-even by default.
  const double rounded = std::nearbyint(*value);
  if (rounded < -9.2e18 || rounded > 9.2e18) return std::nullopt;
  return static_cast<long long>(rounded);
}

Text ToText(long long number) {
  const std::string digits = std::to_string(number);
  return {digits.begin(), digits.end()};
}

// Works on UTF-8 bytes, so 女 becomes %E5%A5%B3 and a space %20. alsoKept can spare ASCII
// characters only, since the bytes of any other character are all 0x80 or above.
Text EncodeQueryValue(const Text& value, const Text& alsoKept) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Text out;
  for (const char ch : ToUtf8(value)) {
    const auto byte = static_cast<unsigned char>(ch);
    const bool kept = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                      (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' || byte == '_' ||
                      byte == '~' || (byte < 0x80 && alsoKept.find(byte) != Text::npos);
    if (kept) {
      out += static_cast<char16_t>(byte);
    } else {
      out += u'%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

Text FromUtf8(std::string_view bytes) {
  Text out;
  // Enough for any input: no sequence yields more units than it has bytes, four bytes giving two
  // units at most.
  out.reserve(bytes.size());
  AppendUtf8(bytes, out, true);
  return out;
}

// Appends the decoded bytes to out and returns how many were used. With last false an unfinished
// sequence at the end is left alone, and the caller has to pass those bytes again in front of the
// next piece: E5 A5 returns 0, and with last true gives two U+FFFD.
std::size_t AppendUtf8(std::string_view bytes, Text& out, bool last) {
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t n = bytes.size();
  std::size_t i = 0;
  while (i < n) {
    const unsigned char b = p[i];
    std::uint32_t cp = 0;
    std::size_t len = 0;
    std::uint32_t min = 0;
    if (b < 0x80) {
      out += static_cast<char16_t>(b);
      ++i;
      continue;
    }
    if (b >= 0xC2 && b <= 0xDF) {
      cp = b & 0x1F;
      len = 2;
      min = 0x80;
    } else if (b >= 0xE0 && b <= 0xEF) {
      cp = b & 0x0F;
      len = 3;
      min = 0x800;
    } else if (b >= 0xF0 && b <= 0xF4) {
      cp = b & 0x07;
      len = 4;
      min = 0x10000;
    } else {
      out += u'\uFFFD';
      ++i;
      continue;
    }
    std::size_t k = 1;
    for (; k < len && i + k < n && (p[i + k] & 0xC0) == 0x80; ++k) {
      cp = (cp << 6) | (p[i + k] & 0x3F);
    }
    // Cut off by the end of this piece, not malformed: the next piece tells.
    if (!last && k < len && i + k == n) return i;
    // Besides missing continuation bytes this refuses overlong forms (E0 80 80 gives 0, below the
    // minimum 0x800), values above U+10FFFF and encoded surrogates.
    if (k < len || cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) {
      // One replacement for the lead byte; the bytes after it are read again on their own.
      out += u'\uFFFD';
      ++i;
      continue;
    }
    if (cp >= 0x10000) {
      // U+20BB7 leaves 0x10BB7, whose upper bits 0x42 and lower ten bits 0x3B7 make the pair D842
      // DFB7.
      cp -= 0x10000;
      out += static_cast<char16_t>(0xD800 + (cp >> 10));
      out += static_cast<char16_t>(0xDC00 + (cp & 0x3FF));
    } else {
      out += static_cast<char16_t>(cp);
    }
    i += len;
  }
  return n;
}

std::string ToUtf8(const Text& text) {
  std::string out;
  out.reserve(text.size());
  auto put = [&out](std::uint32_t cp) {
    if (cp < 0x80) {
      out += static_cast<char>(cp);
    } else if (cp < 0x800) {
      out += static_cast<char>(0xC0 | (cp >> 6));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else if (cp < 0x10000) {
      out += static_cast<char>(0xE0 | (cp >> 12));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    } else {
      out += static_cast<char>(0xF0 | (cp >> 18));
      out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
      out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
      out += static_cast<char>(0x80 | (cp & 0x3F));
    }
  };
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    if (u >= 0xD800 && u <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      // The reverse of the split in AppendUtf8: D842 DFB7 gives 0x10000 + (0x42 << 10) + 0x3B7 =
      // 0x20BB7. The extra ++i skips the low half, which would otherwise be written again as
      // U+FFFD.
      put(0x10000 + ((static_cast<std::uint32_t>(u) - 0xD800) << 10) + (text[i + 1] - 0xDC00));
      ++i;
    } else if (u >= 0xD800 && u <= 0xDFFF) {
      put(0xFFFD);
    } else {
      put(u);
    }
  }
  return out;
}

// Changes A to Z only, whatever the locale, so the length and all other characters stay the same.
Text AsciiLower(TextView text) {
  Text lower(text);
  for (char16_t& c : lower) {
    if (c >= u'A' && c <= u'Z') c = static_cast<char16_t>(c - u'A' + u'a');
  }
  return lower;
}

Text TypedCatIdForm(const Text& text) {
  Text out = text;
  for (char16_t& c : out) {
    if (c >= u'\uFF10' && c <= u'\uFF19') c = static_cast<char16_t>(u'0' + (c - u'\uFF10'));
  }
  constexpr TextView kIdeographicSpace = u"\u3000";
  const std::size_t first = out.find_first_not_of(kIdeographicSpace);
  if (first == Text::npos) return {};
  return out.substr(first, out.find_last_not_of(kIdeographicSpace) - first + 1);
}

}  // namespace korvane
