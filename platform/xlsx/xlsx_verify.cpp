/*
 * Loads a whole file into memory and follows its zip structure from the back: the end record gives
 * the directory, each directory record gives an entry, and each entry's data is unpacked and
 * compared with the recorded size and checksum. The contents are kept by name, so that the
 * required parts can be checked once all entries have been read. The first mismatch ends the check
 * with a PlatformError thrown by Broken.
 */
#include "platform/xlsx/xlsx_verify.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "text/error.h"

namespace korvane {
namespace {

[[noreturn]] void Broken(const std::string& why) { throw PlatformError("broken workbook: " + why); }

// Reads a little-endian number from its highest byte down: 0x14 0x00 with width 2 gives 20. A
// field that reaches past the end counts as truncation.
std::uint32_t Le(std::string_view bytes, std::size_t at, int width) {
  if (at + width > bytes.size()) Broken("truncated");
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + i]);
  }
  return value;
}

std::string Inflate(std::string_view data, std::uint32_t size, const std::string& name) {
  std::string out(size, '\0');
  z_stream z{};
  // Negative window bits select raw deflate data: zip entries carry no zlib header or trailer.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Broken("no inflater");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = size;
  const int rc = inflate(&z, Z_FINISH);
  const uLong produced = z.total_out;
  inflateEnd(&z);
  // Content longer than recorded runs out of room before the stream ends, and shorter content
  // shows in the byte count.
  if (rc != Z_STREAM_END || produced != size) Broken(name + " does not inflate");
  return out;
}

}  // namespace

void VerifyWorkbookFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Broken("cannot read it back");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();
  // 22 bytes is an end record without a comment. The search below subtracts that from the size,
  // which would wrap for a shorter file.
  if (bytes.size() < 22) Broken("too short");

  // The end record sits within the last 64 KiB (its comment is at most that long).
  std::size_t end = std::string::npos;
  // 65557 is the 22-byte record plus the longest comment, 65535.
  const std::size_t floor = bytes.size() > 65557 ? bytes.size() - 65557 : 0;
  // The index is lowered before the body runs, hence the + 1: in a file of 100 bytes the first
  // position tried is 78.
  for (std::size_t at = bytes.size() - 22 + 1; at-- > floor;) {
    if (Le(bytes, at, 4) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) Broken("no zip directory");
  const std::uint32_t entries = Le(bytes, end + 10, 2);
  std::size_t at = Le(bytes, end + 16, 4);

  std::map<std::string, std::string> parts;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (Le(bytes, at, 4) != 0x02014b50) Broken("broken zip directory");
    const std::uint32_t method = Le(bytes, at + 10, 2);
    const std::uint32_t crc = Le(bytes, at + 16, 4);
    const std::uint32_t packed = Le(bytes, at + 20, 4);
    const std::uint32_t size = Le(bytes, at + 24, 4);
    const std::uint32_t nameLength = Le(bytes, at + 28, 2);
    const std::uint32_t extraLength = Le(bytes, at + 30, 2);
    const std::uint32_t commentLength = Le(bytes, at + 32, 2);
    const std::size_t local = Le(bytes, at + 42, 4);
    if (at + 46 + nameLength > bytes.size()) Broken("truncated");
    const std::string name = bytes.substr(at + 46, nameLength);
    // The name, extra field and comment vary in length, so the next record's position has to be
    // computed from all three.
    at += 46 + nameLength + extraLength + commentLength;

    if (Le(bytes, local, 4) != 0x04034b50) Broken(name + " has no entry");
    // The entry's own header gives these lengths again, and its extra field may differ from the
    // directory's.
    const std::size_t data = local + 30 + Le(bytes, local + 26, 2) + Le(bytes, local + 28, 2);
    if (data + packed > bytes.size()) Broken(name + " is cut short");
    const std::string_view packedData(bytes.data() + data, packed);
    std::string content;
    if (method == 0) {
      if (packed != size) Broken(name + " has the wrong size");
      content = std::string(packedData);
    } else if (method == 8) {
      content = Inflate(packedData, size, name);
    } else {
      Broken(name + " is packed in an unknown way");
    }
    const uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(content.data()),
                            static_cast<uInt>(content.size()));
    if (sum != crc) Broken(name + " fails its checksum");
    parts[name] = std::move(content);
  }

  for (const char* name : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"}) {
    auto it = parts.find(name);
    if (it == parts.end() || it->second.empty()) Broken(std::string(name) + " is missing or empty");
  }
  const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  const std::size_t last = sheet.find_last_not_of(" \r\n\t");
  constexpr std::string_view kClose = "</worksheet>";
  // The length is tested first, so the subtraction after it cannot wrap.
  if (last == std::string::npos || last + 1 < kClose.size() ||
      std::string_view(sheet).substr(last + 1 - kClose.size(), kClose.size()) != kClose) {
    Broken("the worksheet is incomplete");
  }
}

}  // namespace korvane
