#pragma once

#include <string>

#include "platform/codec.h"
#include "text/text.h"

namespace korvane {

// The ANSI code page through MultiByteToWideChar and WideCharToMultiByte. The code page comes
// by the name the setting uses ("GBK" and "CP936" are 936, "GB18030" is 54936, "CPnnn" is nnn)
// or, for an empty name, from GetACP(). As with iconv, a byte that starts no readable sequence
// becomes one U+FFFD and decoding goes on with the next byte.
class WindowsCodec : public Codec {
 public:
  // Throws PlatformError for a code page Windows does not know.
  explicit WindowsCodec(const std::string& codePage = "GBK");

  Text DecodeAnsi(const std::string& bytes) override;
  // Throws PlatformError for a character the code page cannot hold (a lone surrogate
  // included); nothing is replaced silently.
  std::string EncodeAnsi(const Text& text) override;
  Text DecodeUtf8(const std::string& bytes) override;
  // True of 936 and 54936, whose trail bytes are all 0x30 or above; other code pages are not
  // vouched for.
  bool AsciiStandsAlone() const override;

  unsigned CodePageNumber() const { return codePage_; }

 private:
  unsigned codePage_;
};

}  // namespace korvane
