/*
 * Reads a file's raw bytes, stopping one byte past the limit, so a result longer than the limit
 * tells the caller that the file is too big.
 */
#include "platform/system/std_file_reader.h"

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/error.h"

namespace korvane {

std::string StdFileReader::ReadAll(const Text& path, std::size_t limit) {
  const std::filesystem::path file(path);
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    throw PlatformError("cannot read a folder: " + ToUtf8(path));
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PlatformError("cannot open " + ToUtf8(path));
  std::string bytes;
  char buffer[65536];
  while (bytes.size() <= limit && in) {
    in.read(buffer, sizeof buffer);
    const auto n = static_cast<std::size_t>(in.gcount());
    // With limit 9 and a file of 200000 bytes, the first read gives 65536 and min(65536, 10) keeps
    // 10, which ends the loop.
    bytes.append(buffer, std::min(n, limit + 1 - bytes.size()));
  }
  if (in.bad()) throw PlatformError("cannot read " + ToUtf8(path));
  return bytes;
}

}  // namespace korvane
