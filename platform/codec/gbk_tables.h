// The tables GbkTableDecoder reads, written at build time from the build machine's iconv
// (korvane_gbk_tables_gen): what each byte and each pair of a code page reads as.
#pragma once

#include <string_view>

namespace korvane::gbk_tables {

inline constexpr char16_t kInvalid = 0xFFFF;       // no sequence starts here
inline constexpr char16_t kThroughIconv = 0xFFFE;  // read this one sequence with iconv
inline constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
inline constexpr unsigned kFirstTrail = 0x40, kTrails = 0xFF - kFirstTrail;  // 0x40..0xFE

struct Tables {
  const char16_t* single;  // by byte
  // By trail << 8 | lead, kInvalid outside the ranges: one look-up a pair, by its two bytes
  // read as one little-endian word.
  const char16_t* pairs;
  bool asciiIsAscii;
  bool pairsAreFast;  // no lead byte reads as a character on its own
  bool fourByte;      // GB18030's lead, digit, lead, digit sequences
};

// The tables of iconv's "GBK" or "GB18030"; nullptr for any other name.
const Tables* Find(std::string_view codePage);

}  // namespace korvane::gbk_tables
