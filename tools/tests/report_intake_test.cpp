#include "tools/lib/report_intake.h"

#include <gtest/gtest.h>

namespace korvane::tools {
namespace {

TEST(ReportIntakeTest, TakesWholeGoodsIdsAndStorableFieldsWithinTheirCaps) {
  const struct {
    std::string goodsId, catId, kind;
    ReportFields expected;
  } cases[] = {
      {"434539589175", "9212", "2", ReportFields::kAcceptable},
      {"606079998169", "", "1", ReportFields::kAcceptable},
      {"1", "女装==>上衣 😀", "2", ReportFields::kAcceptable},
      {std::string(20, '9'), std::string(256, '7'), std::string(16, 'k'),
       ReportFields::kAcceptable},
      {std::string(21, '9'), "9212", "2", ReportFields::kBadGoodsId},
      {"", "9212", "2", ReportFields::kBadGoodsId},
      {"12a", "9212", "2", ReportFields::kBadGoodsId},
      {"-3", "9212", "2", ReportFields::kBadGoodsId},
      {"1", std::string(257, '7'), "2", ReportFields::kTooLong},
      {"1", "9212", std::string(17, 'k'), ReportFields::kTooLong},
      {"1",
       std::string("92\0"
                   "12",
                   5),
       "2", ReportFields::kUnreadable},
      {"1",
       "\xFF"
       "9212",
       "2", ReportFields::kUnreadable},
      {"1", "\xC0\xAF", "2", ReportFields::kUnreadable},      // overlong "/"
      {"1", "\xED\xA0\x80", "2", ReportFields::kUnreadable},  // a lone surrogate
      {"1", "\xE5\xA5", "2", ReportFields::kUnreadable},      // cut short
      {"1", "9212", "\xB2", ReportFields::kUnreadable},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(CheckReportFields(c.goodsId, c.catId, c.kind), c.expected)
        << c.goodsId << " / " << c.catId << " / " << c.kind;
  }
}

}  // namespace
}  // namespace korvane::tools
