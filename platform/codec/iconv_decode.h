// Decoding through an open iconv converter, the way every code page without a faster path
// is read.
#pragma once

#include <iconv.h>

#include <string_view>

#include "text/text.h"

namespace korvane {

// iconv's converter handle, closed on destruction. Throws PlatformError when iconv does not
// know the conversion.
class IconvHandle {
 public:
  IconvHandle(const char* to, const char* from);
  ~IconvHandle();
  IconvHandle(const IconvHandle&) = delete;
  IconvHandle& operator=(const IconvHandle&) = delete;
  iconv_t get() const { return cd_; }

 private:
  iconv_t cd_;
};

// Bytes to UTF-16 through cd, which must convert to UTF-16LE. A sequence iconv cannot read
// (or one cut off at the end) gives one U+FFFD for its first byte, and decoding goes on with
// the next byte, so a stray lead byte never swallows the ASCII byte after it.
Text DecodeWithIconv(iconv_t cd, std::string_view bytes);

}  // namespace korvane
