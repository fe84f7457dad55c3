// A zip package (an .xlsx workbook is one) read from its bytes: the central directory's parts
// and each part unpacked. Shared by the reader of a seller's workbook and the check of our own.
#pragma once

#include <cstdint>
#include <map>
#include <string>
#include <string_view>

namespace korvane {

struct ZipPart {
  std::uint32_t method = 0;  // 0 stored, 8 deflated
  std::uint32_t crc = 0;     // as the directory gives it
  std::uint32_t packed = 0;  // bytes in the package
  std::uint32_t size = 0;    // bytes once unpacked
  std::size_t data = 0;      // where the packed bytes start
};

// Name -> part. Throws FormatError, with the reason alone, when the bytes hold no directory or
// the directory or a part's own header is broken or cut short.
std::map<std::string, ZipPart> ReadZipDirectory(std::string_view bytes);

// The part's bytes, stored or deflated, of exactly its size; a part claiming more than limit
// bytes is refused before anything is inflated. Throws FormatError, with the reason alone.
std::string UnpackZipPart(std::string_view bytes, const ZipPart& part, const std::string& name,
                          std::uint32_t limit);

}  // namespace korvane
