// Table texts written in a GBK-family code page at the speed of a table lookup: each distinct
// UTF-16 unit is converted by iconv once, on first sight, and its bytes are reused. In these
// code pages a character's bytes never depend on its neighbours, so the result is the same as
// converting the whole text through iconv.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"

namespace korvane::tools {

class UnitTableEncoder {
 public:
  // nullptr for a code page outside the GBK family ("GBK", "CP936", "GB18030", any case),
  // whose bytes may depend on what came before.
  static std::unique_ptr<UnitTableEncoder> For(const std::string& codePage);

  ~UnitTableEncoder();
  UnitTableEncoder(const UnitTableEncoder&) = delete;
  UnitTableEncoder& operator=(const UnitTableEncoder&) = delete;

  // nullopt when the text holds a unit the code page cannot hold, or a surrogate (a pair is
  // one character and is left to iconv's whole-text conversion).
  std::optional<std::string> Encode(TextView text);

 private:
  explicit UnitTableEncoder(void* converter);
  // Converts unit on its own and remembers its bytes; false when the code page lacks it.
  bool Learn(char16_t unit);

  static constexpr std::uint8_t kUnknown = 0, kUnencodable = 0xFF;

  void* converter_;                    // iconv_t from UTF-16LE
  std::vector<std::uint32_t> bytes_;   // up to four bytes per unit, the first in the low byte
  std::vector<std::uint8_t> lengths_;  // per unit: kUnknown, kUnencodable or 1 to 4
};

}  // namespace korvane::tools
