/*
 * Turns the raw bytes of a response into text: the charset is cut out of the Content-Type value,
 * and its name picks the decoder. A body without a charset, or whose codec fails with
 * PlatformError, ends on the UTF-8 path, which drops a leading byte-order mark.
 */
#include "platform/curl/response_text.h"

#include "text/error.h"

namespace korvane {
namespace {

std::string AsciiLower(std::string_view s) {
  std::string out(s);
  for (char& c : out) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  return out;
}

Text DecodeUtf8Body(std::string_view body) {
  constexpr std::string_view kBom = "\xEF\xBB\xBF";
  if (body.substr(0, kBom.size()) == kBom) body.remove_prefix(kBom.size());
  return FromUtf8(body);
}

}  // namespace

std::string CharsetOf(std::string_view contentType) {
  const std::string lower = AsciiLower(contentType);
  const std::size_t at = lower.find("charset=");
  if (at == std::string::npos) return {};
  // Skips the 8 characters of "charset=". From charset="GBK"; x=1 this leaves "gbk"; x=1, the cut
  // at the semicolon leaves "gbk", and trimming takes the quotes. Without a semicolon, find gives
  // npos and the rest is kept whole.
  std::string value = lower.substr(at + 8);
  value = value.substr(0, value.find(';'));
  const std::size_t first = value.find_first_not_of(" \t\"'");
  if (first == std::string::npos) return {};
  const std::size_t last = value.find_last_not_of(" \t\"'");
  return value.substr(first, last - first + 1);
}

Text DecodeResponseBody(const std::string& body, std::string_view contentType,
                        const CodecFactory& codecs) {
  const std::string charset = CharsetOf(contentType);
  if (charset.empty() || charset == "utf-8" || charset == "utf8") return DecodeUtf8Body(body);
  // Pages that declare GB2312 or GBK are in practice written in its GB18030 superset.
  const bool chinese = charset == "gbk" || charset == "gb2312" || charset == "gb18030" ||
                       charset == "x-gbk" || charset == "cp936";
  try {
    if (codecs) return codecs(chinese ? "GB18030" : charset)->DecodeAnsi(body);
  } catch (const PlatformError&) {
    // a charset this system does not know is read as UTF-8, below
  }
  return DecodeUtf8Body(body);
}

}  // namespace korvane
