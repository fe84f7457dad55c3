#pragma once

#include <string>

#include "text/text.h"

namespace korvane {

// text as a JSON string literal in UTF-8: quotes, backslashes, the C0 and C1 controls, DEL and
// the bidi controls escaped, everything else as it is (a lone surrogate becomes U+FFFD).
std::string JsonString(const Text& text);

// utf8 as it may go to a terminal: the C0 controls but tab, DEL, the C1 controls, the bidi
// controls and malformed bytes become U+FFFD, so a page cannot move the cursor, clear the
// screen, retitle the terminal or turn the direction of what follows.
std::string TerminalSafe(const std::string& utf8);

}  // namespace korvane
