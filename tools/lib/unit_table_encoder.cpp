/*
 * Converts UTF-16 text to a GBK-family code page through a table indexed by code unit, so that
 * iconv runs at most once per distinct unit. For() opens the converter, Encode() looks units up
 * and Learn() fills in the missing ones. Encoding changes the tables and the converter's state, so
 * two threads must not use one encoder at the same time.
 */
#include "tools/lib/unit_table_encoder.h"

#include <iconv.h>

#include <algorithm>
#include <cctype>

namespace korvane::tools {

namespace {

constexpr std::size_t kFailed = static_cast<std::size_t>(-1);

bool IsGbkFamily(std::string name) {
  std::transform(name.begin(), name.end(), name.begin(),
                 [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
  return name == "GBK" || name == "CP936" || name == "MS936" || name == "WINDOWS-936" ||
         name == "GB18030";
}

// Half of a surrogate pair means nothing alone, so a table of single units cannot hold characters
// beyond U+FFFF.
bool IsSurrogate(char16_t unit) { return unit >= 0xD800 && unit <= 0xDFFF; }

}  // namespace

// Returns null for other code pages or when iconv does not offer this one, so callers must check.
// UTF-16LE matches the byte order Learn() feeds in.
std::unique_ptr<UnitTableEncoder> UnitTableEncoder::For(const std::string& codePage) {
  if (!IsGbkFamily(codePage)) return nullptr;
  const iconv_t cd = iconv_open(codePage.c_str(), "UTF-16LE");
  if (cd == reinterpret_cast<iconv_t>(-1)) return nullptr;  // NOLINT(performance-no-int-to-ptr)
  return std::unique_ptr<UnitTableEncoder>(new UnitTableEncoder(cd));
}

// Takes over the converter, which the destructor closes. With 0x10000 entries any char16_t is a
// valid index.
UnitTableEncoder::UnitTableEncoder(void* converter)
    : converter_(converter), bytes_(0x10000, 0), lengths_(0x10000, kUnknown) {}

UnitTableEncoder::~UnitTableEncoder() { iconv_close(static_cast<iconv_t>(converter_)); }

bool UnitTableEncoder::Learn(char16_t unit) {
  const auto cd = static_cast<iconv_t>(converter_);
  // Resets the converter, so a failed earlier unit cannot affect this one.
  iconv(cd, nullptr, nullptr, nullptr, nullptr);
  char in[2] = {static_cast<char>(unit & 0xFF), static_cast<char>(unit >> 8)};
  char out[8];
  char* inPosition = in;
  char* outPosition = out;
  std::size_t inLeft = sizeof in;
  std::size_t outLeft = sizeof out;
  // The second call has no input and flushes output iconv may still hold back. A positive result
  // is not a failure.
  const bool converted = iconv(cd, &inPosition, &inLeft, &outPosition, &outLeft) != kFailed &&
                         inLeft == 0 &&
                         iconv(cd, nullptr, nullptr, &outPosition, &outLeft) != kFailed;
  const auto length = static_cast<std::size_t>(outPosition - out);
  if (!converted || length == 0 || length > 4) {
    lengths_[unit] = kUnencodable;
    return false;
  }
  // The first byte goes lowest: U+4E2D is D6 D0 in GBK, stored as 0xD0D6 with length 2, and
  // Encode() shifts it out in the same order.
  std::uint32_t packed = 0;
  for (std::size_t i = 0; i < length; ++i) {
    packed |= std::uint32_t{static_cast<unsigned char>(out[i])} << (8 * i);
  }
  bytes_[unit] = packed;
  lengths_[unit] = static_cast<std::uint8_t>(length);
  return true;
}

std::optional<std::string> UnitTableEncoder::Encode(TextView text) {
  // One pass to learn the units and size the result exactly, one to write it.
  std::size_t size = 0;
  for (const char16_t unit : text) {
    // Surrogates are marked without asking iconv. One unencodable unit rejects the whole text,
    // while empty text gives an empty string.
    if (lengths_[unit] == kUnknown && (IsSurrogate(unit) || !Learn(unit))) {
      lengths_[unit] = kUnencodable;
    }
    if (lengths_[unit] == kUnencodable) return std::nullopt;
    size += lengths_[unit];
  }
  std::string out(size, '\0');
  char* next = out.data();
  for (const char16_t unit : text) {
    const std::uint32_t packed = bytes_[unit];
    for (std::uint8_t i = 0; i < lengths_[unit]; ++i)
      *next++ = static_cast<char>(packed >> (8 * i));
  }
  return out;
}

}  // namespace korvane::tools
