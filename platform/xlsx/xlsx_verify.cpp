#include "platform/xlsx/xlsx_verify.h"

#include <zlib.h>

#include <cstdint>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <string_view>

#include "text/error.h"
#include "zip/zip_package.h"

namespace korvane {
namespace {

[[noreturn]] void Broken(const std::string& why) { throw PlatformError("broken workbook: " + why); }

}  // namespace

void VerifyWorkbookFile(const std::filesystem::path& file) {
  std::ifstream in(file, std::ios::binary);
  if (!in) Broken("cannot read it back");
  std::ostringstream buffer;
  buffer << in.rdbuf();
  const std::string bytes = buffer.str();

  std::map<std::string, std::string> parts;
  try {
    for (const auto& [name, part] : ReadZipDirectory(bytes)) {
      // Our own workbook: no part is too large to check, each must match its checksum.
      std::string content = UnpackZipPart(bytes, part, name, UINT32_MAX);
      const uLong sum = crc32(0L, reinterpret_cast<const Bytef*>(content.data()),
                              static_cast<uInt>(content.size()));
      if (sum != part.crc) Broken(name + " fails its checksum");
      parts[name] = std::move(content);
    }
  } catch (const FormatError& e) {
    Broken(e.what());
  }

  for (const char* name : {"[Content_Types].xml", "xl/workbook.xml", "xl/worksheets/sheet1.xml"}) {
    auto it = parts.find(name);
    if (it == parts.end() || it->second.empty()) Broken(std::string(name) + " is missing or empty");
  }
  const std::string& sheet = parts["xl/worksheets/sheet1.xml"];
  const std::size_t last = sheet.find_last_not_of(" \r\n\t");
  constexpr std::string_view kClose = "</worksheet>";
  if (last == std::string::npos || last + 1 < kClose.size() ||
      std::string_view(sheet).substr(last + 1 - kClose.size(), kClose.size()) != kClose) {
    Broken("the worksheet is incomplete");
  }
}

}  // namespace korvane
