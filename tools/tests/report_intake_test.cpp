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

TEST(ReportRateLimitTest, LetsABurstThroughThenOneReportPerShareOfTheMinute) {
  using std::chrono::seconds;
  const auto start = std::chrono::steady_clock::time_point() + std::chrono::hours(1);
  ReportRateLimit limit(3);  // a burst of 3, then one every 20 seconds
  const struct {
    const char* client;
    int atSecond;
    bool allowed;
  } steps[] = {
      {"192.0.2.1", 0, true},
      {"192.0.2.1", 0, true},
      {"192.0.2.1", 0, true},
      {"192.0.2.1", 1, false},
      {"192.0.2.2", 1, true},         // another address has its own bucket
      {"::ffff:192.0.2.1", 1, true},  // so has the same address spelled as IPv6
      {"192.0.2.1", 19, false},
      {"192.0.2.1", 21, true},
      {"192.0.2.1", 22, false},
      {"192.0.2.1", 200, true},
      {"192.0.2.1", 200, true},
      {"192.0.2.1", 200, true},
      {"192.0.2.1", 200, false},  // refilled to the burst, never beyond
      {"2001:db8:1:2::1", 300, true},
      {"2001:db8:1:2:ffff::9", 300, true},
      {"2001:db8:1:2:aaaa::7", 300, true},
      {"2001:db8:1:2::1", 300, false},  // one /64 is one client
      {"2001:db8:1:3::1", 300, true},
  };
  for (const auto& step : steps) {
    EXPECT_EQ(limit.Allow(step.client, start + seconds(step.atSecond)), step.allowed)
        << step.client << " at " << step.atSecond << " s";
  }

  ReportRateLimit unlimited(0);
  for (int i = 0; i < 1000; ++i) ASSERT_TRUE(unlimited.Allow("192.0.2.1", start));
}

}  // namespace
}  // namespace korvane::tools
