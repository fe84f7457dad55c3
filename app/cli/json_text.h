#pragma once

#include <string>

#include "text/text.h"

namespace korvane::cli {

// text as a JSON string literal in UTF-8: quotes, backslashes and control characters
// escaped, everything else as it is (a lone surrogate becomes U+FFFD).
std::string JsonString(const Text& text);

}  // namespace korvane::cli
