// GBK and GB18030 read through tables instead of iconv's two-step conversion. The tables are
// built once per process, at first use, from iconv itself, so the result is exactly iconv's
// (undecodable bytes included: one U+FFFD per byte that starts no readable sequence).
#pragma once

#include <memory>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvane {

class IconvHandle;

class GbkTableDecoder {
 public:
  // The shared decoder of an iconv code page of the GBK family ("GBK", "CP936", "GB18030",
  // any case); nullptr for every other code page.
  static const GbkTableDecoder* For(const std::string& codePage);

  explicit GbkTableDecoder(std::string iconvName);
  Text Decode(std::string_view bytes) const;

 private:
  static constexpr char16_t kInvalid = 0xFFFF;       // no sequence starts here
  static constexpr char16_t kThroughIconv = 0xFFFE;  // read this one sequence with iconv
  static constexpr unsigned kFirstLead = 0x81, kLastLead = 0xFE;
  static constexpr unsigned kFirstTrail = 0x40, kTrails = 0xFF - kFirstTrail;  // 0x40..0xFE

  void BuildPairs(const IconvHandle& cd);
  char16_t& Pair(unsigned lead, unsigned trail) {
    return pairs_[(lead - kFirstLead) * kTrails + (trail - kFirstTrail)];
  }

  std::string iconvName_;
  char16_t single_[256];
  std::unique_ptr<char16_t[]> pairs_;
  bool asciiIsAscii_ = true;
  bool fourByte_ = false;  // GB18030's lead, digit, lead, digit sequences
};

}  // namespace korvane
