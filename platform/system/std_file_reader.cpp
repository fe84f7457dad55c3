#include "platform/system/std_file_reader.h"

#include <filesystem>
#include <fstream>
#include <iterator>

#include "text/error.h"

namespace korvane {

std::string StdFileReader::ReadAll(const Text& path) {
  const std::filesystem::path file(path);
  std::error_code error;
  if (std::filesystem::is_directory(file, error)) {
    throw PlatformError("cannot read a folder: " + ToUtf8(path));
  }
  std::ifstream in(file, std::ios::binary);
  if (!in) throw PlatformError("cannot open " + ToUtf8(path));
  std::string bytes{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (in.bad()) throw PlatformError("cannot read " + ToUtf8(path));
  return bytes;
}

}  // namespace korvane
