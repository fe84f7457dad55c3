#pragma once

#include <string>

#include "text/text.h"

namespace korvane {

// Reads whole files, such as the batch's list of goods addresses.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The file's bytes as stored. Throws PlatformError when it cannot be opened or read (no such
  // file, a folder, no permission).
  virtual std::string ReadAll(const Text& path) = 0;
};

}  // namespace korvane
