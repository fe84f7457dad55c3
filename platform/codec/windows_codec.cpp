/*
 * Converts between one Windows code page and UTF-16 text through the Win32 conversion calls. The
 * constructor settles the code page number once, and decoding and encoding both read it without
 * changing it, so calls need no order among themselves. Decoding tries the whole input strictly
 * and walks it sequence by sequence only when that fails, while encoding checks everything before
 * it writes and throws rather than substitute a character.
 */
#include "platform/codec/windows_codec.h"

#include <algorithm>
#include <cstdlib>
#include <map>
#include <string_view>

#include "platform/system/windows_api.h"
#include "text/error.h"

namespace korvane {
namespace {

constexpr unsigned kGbk = 936;
constexpr unsigned kGb18030 = 54936;
constexpr unsigned kUtf8 = CP_UTF8;

std::string AsciiUpper(std::string s) {
  for (char& c : s) {
    if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 'a' + 'A');
  }
  return s;
}

// Exact names are looked up first, then a prefix followed by digits: "windows-1252" is
// upper-cased, loses "WINDOWS-" and gives 1252. The number may still be one the system lacks; the
// constructor checks that.
unsigned CodePageByName(const std::string& name) {
  if (name.empty()) return GetACP();
  const std::string upper = AsciiUpper(name);
  static const std::map<std::string, unsigned> kNames = {
      {"GBK", kGbk},         {"GB2312", kGbk},    {"X-GBK", kGbk},  {"MS936", kGbk},
      {"GB18030", kGb18030}, {"UTF-8", kUtf8},    {"UTF8", kUtf8},  {"BIG5", 950},
      {"SHIFT_JIS", 932},    {"SJIS", 932},       {"EUC-KR", 949},  {"ISO-8859-1", 28591},
      {"LATIN1", 28591},     {"US-ASCII", 20127}, {"ASCII", 20127},
  };
  if (const auto it = kNames.find(upper); it != kNames.end()) return it->second;
  for (const std::string_view prefix : {"CP", "WINDOWS-"}) {
    // The size must exceed the prefix because all_of holds for an empty range: a bare "CP" would
    // otherwise parse as 0, which Windows takes as the system's ANSI code page.
    if (upper.size() > prefix.size() && upper.compare(0, prefix.size(), prefix) == 0 &&
        std::all_of(upper.begin() + static_cast<std::ptrdiff_t>(prefix.size()), upper.end(),
                    [](char c) { return c >= '0' && c <= '9'; })) {
      return static_cast<unsigned>(std::strtoul(upper.c_str() + prefix.size(), nullptr, 10));
    }
  }
  throw PlatformError("unknown code page " + name);
}

// The UTF-16 of bytes when every byte of them reads, else nothing.
bool DecodeStrict(unsigned codePage, const char* bytes, int count, Text& out) {
  // The sizing call also does the validation, so out grows only after success and a failed try
  // leaves it as it was. DecodeAnsi's retries with longer sequences rely on that.
  const int units = MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count, nullptr, 0);
  if (units <= 0) return false;
  const std::size_t at = out.size();
  out.resize(at + static_cast<std::size_t>(units));
  MultiByteToWideChar(codePage, MB_ERR_INVALID_CHARS, bytes, count,
                      reinterpret_cast<wchar_t*>(out.data() + at), units);
  return true;
}

}  // namespace

WindowsCodec::WindowsCodec(const std::string& codePage) : codePage_(CodePageByName(codePage)) {
  if (!IsValidCodePage(codePage_)) throw PlatformError("unknown code page " + codePage);
}

Text WindowsCodec::DecodeAnsi(const std::string& bytes) {
  Text out;
  if (bytes.empty()) return out;
  // Code page 936 reads a lone 0xFF as a private-use character; iconv's GBK, as nothing.
  const bool gbkSingles = codePage_ == kGbk;
  // Most texts read whole; only one with an unreadable sequence is read sequence by sequence.
  const bool oddSingles = gbkSingles && bytes.find('\xFF') != std::string::npos;
  if (!oddSingles && DecodeStrict(codePage_, bytes.data(), static_cast<int>(bytes.size()), out)) {
    return out;
  }
  out.clear();
  out.reserve(bytes.size());
  const auto* p = reinterpret_cast<const unsigned char*>(bytes.data());
  const std::size_t size = bytes.size();
  for (std::size_t i = 0; i < size;) {
    if (p[i] < 0x80) {
      out += static_cast<char16_t>(p[i]);
      ++i;
      continue;
    }
    std::size_t length = 0;
    if (!(gbkSingles && p[i] == 0xFF)) {
      // The shortest readable prefix wins. In GBK, D6 D0 fails at n = 1 and reads at n = 2, so i
      // moves by 2; for 81 23 no length reads, so 81 alone becomes U+FFFD and the '#' is read
      // next.
      for (std::size_t n = 1; n <= 4 && i + n <= size; ++n) {
        if (DecodeStrict(codePage_, bytes.data() + i, static_cast<int>(n), out)) {
          length = n;
          break;
        }
      }
    }
    if (length == 0) {
      out += u'\uFFFD';
      length = 1;
    }
    i += length;
  }
  return out;
}

std::string WindowsCodec::EncodeAnsi(const Text& text) {
  // Surrogates are checked up front because, with flags of 0 and no default-character report,
  // UTF-8 and GB18030 would replace a lone one unnoticed.
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t u = text[i];
    const bool high = u >= 0xD800 && u <= 0xDBFF;
    const bool low = u >= 0xDC00 && u <= 0xDFFF;
    if (low || (high && (i + 1 == text.size() || text[i + 1] < 0xDC00 || text[i + 1] > 0xDFFF))) {
      throw PlatformError("a lone surrogate cannot be written in code page " +
                          std::to_string(codePage_));
    }
    // Steps over the low half just checked, which would otherwise count as lone.
    if (high) ++i;
  }
  std::string out;
  if (text.empty()) return out;
  const auto* wide = reinterpret_cast<const wchar_t*>(text.data());
  const int count = static_cast<int>(text.size());
  // UTF-8 and GB18030 hold every character and take no default-character check.
  const bool total = codePage_ == kUtf8 || codePage_ == kGb18030;
  // Without this flag Windows may write a similar-looking character and not report it in
  // usedDefault.
  const DWORD flags = total ? 0 : WC_NO_BEST_FIT_CHARS;
  BOOL usedDefault = FALSE;
  BOOL* checked = total ? nullptr : &usedDefault;
  const int size = WideCharToMultiByte(codePage_, flags, wide, count, nullptr, 0, nullptr, checked);
  if (size <= 0 || usedDefault) {
    throw PlatformError("text cannot be written in code page " + std::to_string(codePage_));
  }
  out.resize(static_cast<std::size_t>(size));
  WideCharToMultiByte(codePage_, flags, wide, count, out.data(), size, nullptr, nullptr);
  return out;
}

bool WindowsCodec::AsciiStandsAlone() const { return codePage_ == kGbk || codePage_ == kGb18030; }

Text WindowsCodec::DecodeUtf8(const std::string& bytes) { return FromUtf8(bytes); }

}  // namespace korvane
