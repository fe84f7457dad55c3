/*
 * Percent-encodes a text for use as a query value, working on its UTF-8 bytes, so one character
 * outside ASCII becomes several %XX groups.
 */
#include "engine/query_value.h"

#include <string>

namespace korvane {

Text EncodeQueryValue(const Text& value) {
  static constexpr char16_t kHex[] = u"0123456789ABCDEF";
  Text out;
  // The byte must be unsigned: a negative one would index outside kHex below.
  for (const unsigned char byte : ToUtf8(value)) {
    const bool unreserved = (byte >= 'A' && byte <= 'Z') || (byte >= 'a' && byte <= 'z') ||
                            (byte >= '0' && byte <= '9') || byte == '-' || byte == '.' ||
                            byte == '_' || byte == '~';
    if (unreserved) {
      out += static_cast<char16_t>(byte);
    } else {
      out += u'%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
  return out;
}

}  // namespace korvane
