#pragma once

#include <cstddef>
#include <string>

#include "text/text.h"

namespace korvane {

// Reads whole files, such as the batch's list of goods addresses.
class FileReader {
 public:
  virtual ~FileReader() = default;
  // The file's bytes as stored, but never more than limit + 1 of them, so a caller can tell a
  // file larger than it wants without holding all of it. Throws PlatformError when it cannot
  // be opened or read (no such file, a folder, no permission).
  virtual std::string ReadAll(const Text& path, std::size_t limit) = 0;
};

}  // namespace korvane
