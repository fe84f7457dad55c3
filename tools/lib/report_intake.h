// What the report endpoint checks before a report reaches the store.
#pragma once

#include <string>

namespace korvane::tools {

inline constexpr std::size_t kGoodsIdMaxDigits = 20;
inline constexpr std::size_t kCatIdMaxBytes = 256;
inline constexpr std::size_t kKindMaxBytes = 16;

enum class ReportFields {
  kAcceptable,
  kBadGoodsId,  // not a whole number of up to 20 digits
  kTooLong,     // lmid or f beyond its cap
  kUnreadable,  // lmid or f not UTF-8, or holding a NUL, which no store keeps as sent
};

ReportFields CheckReportFields(const std::string& goodsId, const std::string& catId,
                               const std::string& kind);

}  // namespace korvane::tools
