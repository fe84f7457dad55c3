/*
 * Writes quoted JSON strings, either from UTF-8 through the shared JsonString or as pure ASCII
 * with the other characters escaped unit by unit.
 */
#include "tools/lib/json_text.h"

#include <cstdio>

#include "text/json_text.h"

namespace korvane::tools {

namespace {

void AppendEscape(std::string& out, char16_t unit) {
  char buffer[8];
  std::snprintf(buffer, sizeof buffer, "\\u%04x", static_cast<unsigned>(unit));
  out += buffer;
}

}  // namespace

std::string JsonString(const std::string& utf8) { return korvane::JsonString(FromUtf8(utf8)); }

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
