#include "text/json_text.h"

#include <cstdio>

namespace korvane {

namespace {

// What a terminal would act on or what turns the direction of the text around it: the C0
// controls, DEL, the C1 controls (U+009B alone starts a control sequence) and the bidi controls.
bool IsTerminalControl(char16_t c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || IsBidiControl(c);
}

}  // namespace

std::string JsonString(const Text& text) {
  std::string out = "\"";
  std::size_t plainFrom = 0;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char16_t c = text[i];
    const char* named = nullptr;
    switch (c) {
      case u'"':
        named = "\\\"";
        break;
      case u'\\':
        named = "\\\\";
        break;
      case u'\n':
        named = "\\n";
        break;
      case u'\r':
        named = "\\r";
        break;
      case u'\t':
        named = "\\t";
        break;
      default:
        if (!IsTerminalControl(c)) continue;
    }
    // Escaped units are never surrogates, so a pair is never split here.
    out += ToUtf8(text.substr(plainFrom, i - plainFrom));
    plainFrom = i + 1;
    if (named != nullptr) {
      out += named;
    } else {
      char escape[8];
      std::snprintf(escape, sizeof escape, "\\u%04x", static_cast<unsigned>(c));
      out += escape;
    }
  }
  out += ToUtf8(text.substr(plainFrom));
  return out + "\"";
}

std::string TerminalSafe(const std::string& utf8) {
  // Read as characters, so that malformed bytes (a lone 0x9B is an 8-bit CSI) are replaced too.
  Text text = FromUtf8(utf8);
  for (char16_t& c : text) {
    if (c != u'\t' && IsTerminalControl(c)) c = u'\uFFFD';
  }
  return ToUtf8(text);
}

}  // namespace korvane
