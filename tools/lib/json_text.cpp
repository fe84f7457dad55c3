#include "tools/lib/json_text.h"

#include <cstdio>

namespace korvane::tools {

namespace {

void AppendEscape(std::string& out, char16_t unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
  out += buffer;
}

}  // namespace

std::string JsonString(const std::string& utf8) {
  std::string out = "\"";
  for (char c : ToUtf8(FromUtf8(utf8))) {
    const auto byte = static_cast<unsigned char>(c);
    if (c == '"' || c == '\\') {
      out += '\\';
      out += c;
    } else if (byte < 0x20) {
      AppendEscape(out, byte);
    } else {
      out += c;
    }
  }
  return out + "\"";
}

std::string AsciiJsonString(const Text& text) {
  std::string out = "\"";
  for (char16_t unit : text) {
    if (unit == u'"' || unit == u'\\') {
      out += '\\';
      out += static_cast<char>(unit);
    } else if (unit < 0x20 || unit > 0x7E) {
      AppendEscape(out, unit);
    } else {
      out += static_cast<char>(unit);
    }
  }
  return out + "\"";
}

}  // namespace korvane::tools
