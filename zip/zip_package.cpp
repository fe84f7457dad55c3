/*
 * Reads a zip package held in memory. The end record is searched for from the back and leads to
 * the central directory, which becomes a map of parts; a part is then cut out of the bytes and
 * inflated if need be. A part holds offsets and not data, so unpacking needs the same bytes the
 * directory was read from.
 */
#include "zip/zip_package.h"

#include <zlib.h>

#include "text/error.h"

namespace korvane {
namespace {

[[noreturn]] void Broken(const std::string& why) { throw FormatError(why); }

// Reads a little-endian number of up to four bytes, highest byte first: 50 4B 01 02 gives
// 0x02014b50.
std::uint32_t Le(std::string_view bytes, std::size_t at, int width) {
  if (at + static_cast<std::size_t>(width) > bytes.size()) Broken("truncated");
  std::uint32_t value = 0;
  for (int i = width - 1; i >= 0; --i) {
    value = (value << 8) | static_cast<unsigned char>(bytes[at + static_cast<std::size_t>(i)]);
  }
  return value;
}

}  // namespace

std::map<std::string, ZipPart> ReadZipDirectory(std::string_view bytes) {
  if (bytes.size() < 22) Broken("too short");
  // The end record sits within the last 64 KiB (its comment is at most that long).
  std::size_t end = std::string::npos;
  // 65557 is the 22-byte end record plus the longest comment, 65535.
  const std::size_t floor = bytes.size() > 65557 ? bytes.size() - 65557 : 0;
  // The decrement comes before the body, so the first offset tried is size - 22 and the last is
  // floor, even when that is 0.
  for (std::size_t at = bytes.size() - 22 + 1; at-- > floor;) {
    if (Le(bytes, at, 4) == 0x06054b50) {
      end = at;
      break;
    }
  }
  if (end == std::string::npos) Broken("no zip directory");
  const std::uint32_t entries = Le(bytes, end + 10, 2);
  std::size_t at = Le(bytes, end + 16, 4);
  std::map<std::string, ZipPart> parts;
  for (std::uint32_t i = 0; i < entries; ++i) {
    if (Le(bytes, at, 4) != 0x02014b50) Broken("broken zip directory");
    ZipPart part;
    part.method = Le(bytes, at + 10, 2);
    part.crc = Le(bytes, at + 16, 4);
    part.packed = Le(bytes, at + 20, 4);
    part.size = Le(bytes, at + 24, 4);
    const std::uint32_t nameLength = Le(bytes, at + 28, 2);
    const std::uint32_t extraLength = Le(bytes, at + 30, 2);
    const std::uint32_t commentLength = Le(bytes, at + 32, 2);
    const std::size_t local = Le(bytes, at + 42, 4);
    // substr would quietly shorten a name that runs past the end.
    if (at + 46 + nameLength > bytes.size()) Broken("truncated");
    const std::string name(bytes.substr(at + 46, nameLength));
    at += 46 + nameLength + extraLength + commentLength;
    if (Le(bytes, local, 4) != 0x04034b50) Broken(name + " has no entry");
    // The local header has its own name and extra lengths, which may differ from the directory's.
    part.data = local + 30 + Le(bytes, local + 26, 2) + Le(bytes, local + 28, 2);
    // The first test keeps the subtraction in the second from wrapping.
    if (part.data > bytes.size() || part.packed > bytes.size() - part.data) {
      Broken(name + " is cut short");
    }
    parts[name] = part;
  }
  return parts;
}

std::string UnpackZipPart(std::string_view bytes, const ZipPart& part, const std::string& name,
                          std::uint32_t limit) {
  const std::string_view data = bytes.substr(part.data, part.packed);
  if (part.method == 0) {
    if (part.packed != part.size) Broken(name + " has the wrong size");
    return std::string(data);
  }
  if (part.method != 8) Broken(name + " is packed in an unknown way");
  if (part.size > limit) Broken(name + " is too large");
  std::string out(part.size, '\0');
  z_stream z{};
  // Negative window bits select raw deflate, as zip stores it without a zlib header.
  if (inflateInit2(&z, -MAX_WBITS) != Z_OK) Broken("no inflater");
  z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
  z.avail_in = static_cast<uInt>(data.size());
  z.next_out = reinterpret_cast<Bytef*>(out.data());
  z.avail_out = static_cast<uInt>(out.size());
  // The output buffer is exactly the claimed size, so a longer stream cannot reach its end and a
  // shorter one is caught by produced.
  const int rc = inflate(&z, Z_FINISH);
  const uLong produced = z.total_out;
  inflateEnd(&z);
  if (rc != Z_STREAM_END || produced != part.size) Broken(name + " does not inflate");
  return out;
}

}  // namespace korvane
