#pragma once

#include <string>

#include "text/text.h"

namespace korvane {

// The bytes that Md5Hex digests: UTF-8 of each code unit on its own (a surrogate half gives
// three bytes, so a non-BMP character gives six), except "+", which gives 0x20 like a space.
std::string Md5Bytes(const Text& text);

// MD5 (RFC 1321) of Md5Bytes(text), as 32 upper-case hexadecimal digits.
Text Md5Hex(const Text& text);

}  // namespace korvane
