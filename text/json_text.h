#pragma once

#include <string>

#include "text/text.h"

namespace korvane {

// text as a JSON string literal in UTF-8: quotes, backslashes and control characters
// escaped, everything else as it is (a lone surrogate becomes U+FFFD).
std::string JsonString(const Text& text);

// utf8 as it may go to a terminal: the C0 controls but tab, and DEL, become U+FFFD, so a page
// cannot move the cursor, clear the screen or retitle the terminal.
std::string TerminalSafe(const std::string& utf8);

}  // namespace korvane
