#include "tools/lib/resolution.h"

#include <gtest/gtest.h>

#include "engine/resolution_token.h"
#include "tools/lib/tsv.h"

namespace korvane::tools {
namespace {

const Text kSecret = u"3f7a9c2e5b8d1f4a6c0e9b7d2a5f8c1e4b7d0a3f";

Text TokenAt(const std::string& clientTime, const Text& catId = u"20658") {
  return ResolutionToken(*ParseLocalTime(clientTime), kSecret, catId);
}

// The service's clock reads 09:59:30; clients whose minute is 58, 59 or 10:00 pass, with the
// client's own rule that seconds 58 and 59 already count the next minute (up to minute 60).
TEST(TokenWindowTest, AcceptsTheCurrentMinuteAndItsNeighboursOnly) {
  const LocalTime now = *ParseLocalTime("2024-05-10 09:59:30");
  const struct {
    const char* clientTime;
    bool accepted;
  } cases[] = {
      {"2024-05-10 09:59:30", true},  {"2024-05-10 09:59:00", true},
      {"2024-05-10 09:59:59", true},  // time text 510960: minute 60 of hour 9
      {"2024-05-10 09:58:00", true},  {"2024-05-10 09:57:58", true},   // counts as 09:58
      {"2024-05-10 10:00:00", true},  {"2024-05-10 10:00:58", true},   // counts as 10:01
      {"2024-05-10 09:57:30", false}, {"2024-05-10 10:01:58", false},  // counts as 10:02
      {"2024-05-10 10:02:00", false}, {"2024-05-11 09:59:30", false},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(TokenAccepted(TokenAt(c.clientTime), u"20658", kSecret, now), c.accepted)
        << c.clientTime;
  }
  EXPECT_FALSE(TokenAccepted(TokenAt("2024-05-10 09:59:30"), u"20659", kSecret, now));
  EXPECT_FALSE(
      TokenAccepted(ResolutionToken(now, u"another secret", u"20658"), u"20658", kSecret, now));
}

TEST(TokenWindowTest, NeighboursCrossHourAndDayBoundaries) {
  const LocalTime now = *ParseLocalTime("2024-12-31 23:59:10");
  EXPECT_TRUE(TokenAccepted(TokenAt("2025-01-01 00:00:20"), u"20658", kSecret, now));
  EXPECT_TRUE(TokenAccepted(TokenAt("2024-12-31 23:58:00"), u"20658", kSecret, now));
  EXPECT_FALSE(TokenAccepted(TokenAt("2025-01-01 00:02:00"), u"20658", kSecret, now));
}

TEST(ResolutionAnswerTest, AnswersPathNotFoundOrError) {
  const CategoryTree tree = CategoryTree::FromTsv(
      ParseTsv("c.tsv",
               "cat_id\tparent_id\tlevel\tname\tpublished\n1\t0\t1\t手机数码\t1\n"
               "11\t1\t2\t手机通讯\t1\n111\t11\t3\t手机\t1\n20658\t111\t4\t二手手机\t0\n"));
  const LocalTime now = *ParseLocalTime("2024-05-10 12:00:10");
  const Text good = ResolutionToken(now, kSecret, u"20658");
  EXPECT_EQ(ResolutionAnswer(tree, u"20658", good, kSecret, now),
            u"手机数码==>手机通讯==>手机==>二手手机");
  const Text unknownToken = ResolutionToken(now, kSecret, u"77");
  EXPECT_NE(ResolutionAnswer(tree, u"77", unknownToken, kSecret, now).find(u"没找"), Text::npos);
  EXPECT_NE(ResolutionAnswer(tree, u"20658", u"0123", kSecret, now).find(u"error"), Text::npos);
  EXPECT_NE(ResolutionAnswer(tree, u"20658", Text(), kSecret, now).find(u"error"), Text::npos);
}

TEST(LocalTimeTest, ParsesOnlyRealCalendarReadings) {
  EXPECT_EQ(ParseLocalTime("2024-02-29 23:59:59"), (LocalTime{2024, 2, 29, 23, 59, 59}));
  for (const char* bad : {"2023-02-29 10:00:00", "2024-05-10 24:00:00", "2024-05-10T10:00:00",
                          "2024-05-10 10:00", "2024-05-10 10:00:00x", ""}) {
    EXPECT_FALSE(ParseLocalTime(bad).has_value()) << bad;
  }
  EXPECT_EQ(FormatLocalTime(AddSeconds({2024, 12, 31, 23, 59, 30}, 45)), "2025-01-01 00:00:15");
}

}  // namespace
}  // namespace korvane::tools
