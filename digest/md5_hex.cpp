/*
 * Encodes text into bytes, has the platform's Md5 digest them and spells the result in
 * hexadecimal.
 */
#include "digest/md5_hex.h"

#include "digest/md5.h"

namespace korvane {

std::string Md5Bytes(const Text& text) {
  std::string bytes;
  // No code unit yields more than three bytes, so the loop never reallocates.
  bytes.reserve(text.size() * 3);
  for (const char16_t u : text) {
    if (u == u'+') {
      bytes += '\x20';
    } else if (u < 0x80) {
      bytes += static_cast<char>(u);
    } else if (u < 0x800) {
      bytes += static_cast<char>(0xC0 | (u >> 6));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    } else {
      // U+4E2D splits into 0x4, 0x38 and 0x2D, which gives E4 B8 AD.
      bytes += static_cast<char>(0xE0 | (u >> 12));
      bytes += static_cast<char>(0x80 | ((u >> 6) & 0x3F));
      bytes += static_cast<char>(0x80 | (u & 0x3F));
    }
  }
  return bytes;
}

Text Md5Hex(const Text& text) {
  const std::array<unsigned char, 16> digest = Md5(Md5Bytes(text));
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Text out;
  out.reserve(32);
  for (const unsigned char byte : digest) {
    // The high half goes first, so 0x05 becomes "05".
    out += kHex[byte >> 4];
    out += kHex[byte & 0x0F];
  }
  return out;
}

}  // namespace korvane
