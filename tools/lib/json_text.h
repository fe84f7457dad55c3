// Writing JSON strings for the stand-in's pages and replies.
#pragma once

#include <string>

#include "text/text.h"

namespace korvane::tools {

// JsonString of UTF-8 text; malformed bytes become U+FFFD.
std::string JsonString(const std::string& utf8);

// A quoted JSON string with every character outside printable ASCII written as "\uXXXX"
// (UTF-16 units, so a character outside the BMP becomes a surrogate pair), as the
// marketplace writes goods names into its pages.
std::string AsciiJsonString(const Text& text);

}  // namespace korvane::tools
