#pragma once

#include <functional>
#include <memory>
#include <string>

#include "text/text.h"

namespace korvane {

// Byte decoding. The ANSI code page is a setting (GBK by default); undecodable bytes become
// U+FFFD and decoding goes on.
class Codec {
 public:
  virtual ~Codec() = default;
  virtual Text DecodeAnsi(const std::string& bytes) = 0;
  // Throws PlatformError for a text the code page cannot hold.
  virtual std::string EncodeAnsi(const Text& text) = 0;
  virtual Text DecodeUtf8(const std::string& bytes) = 0;
};

// Makes the codec of a code page given by name ("GBK", "GB18030", "CP936"; empty for the
// system's own); throws PlatformError for a name it does not know.
using CodecFactory = std::function<std::unique_ptr<Codec>(const std::string& codePage)>;

}  // namespace korvane
