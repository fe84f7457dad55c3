#include "tools/lib/report_intake.h"

#include "tools/lib/category_tree.h"

namespace korvane::tools {

namespace {

bool IsStorableUtf8(const std::string& text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    if (lead == 0) return false;
    std::size_t length = 1;
    unsigned min = 0;
    unsigned point = lead;
    if (lead >= 0xF0 && lead <= 0xF4) {
      length = 4, min = 0x10000, point = lead & 0x07u;
    } else if (lead >= 0xE0) {
      length = 3, min = 0x800, point = lead & 0x0Fu;
    } else if (lead >= 0xC2 && lead <= 0xDF) {
      length = 2, min = 0x80, point = lead & 0x1Fu;
    } else if (lead >= 0x80) {
      return false;
    }
    if (lead >= 0xF5 || i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0u) != 0x80u) return false;
      point = (point << 6) | (next & 0x3Fu);
    }
    if (point < min || point > 0x10FFFF || (point >= 0xD800 && point <= 0xDFFF)) return false;
    i += length;
  }
  return true;
}

}  // namespace

ReportFields CheckReportFields(const std::string& goodsId, const std::string& catId,
                               const std::string& kind) {
  if (!IsDigits(goodsId) || goodsId.size() > kGoodsIdMaxDigits) return ReportFields::kBadGoodsId;
  if (catId.size() > kCatIdMaxBytes || kind.size() > kKindMaxBytes) return ReportFields::kTooLong;
  if (!IsStorableUtf8(catId) || !IsStorableUtf8(kind)) return ReportFields::kUnreadable;
  return ReportFields::kAcceptable;
}

}  // namespace korvane::tools
