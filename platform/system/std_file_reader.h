#pragma once

#include <string>

#include "platform/file_reader.h"

namespace korvane {

// Files of the local file system; a path is UTF-8 on disk.
class StdFileReader : public FileReader {
 public:
  std::string ReadAll(const Text& path, std::size_t limit) override;
};

}  // namespace korvane
