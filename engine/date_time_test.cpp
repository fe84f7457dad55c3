/*
 * Checks ReadDateTime against a table: the accepted texts cover both separators, one-digit fields,
 * surrounding blanks and a leap day, and the refused ones include impossible dates, mixed
 * separators, a zone suffix and missing seconds.
 */
#include "engine/date_time.h"

#include <gtest/gtest.h>

namespace korvane {
namespace {

TEST(ReadDateTimeTest, AcceptsOnlyRealDatesAndTimes) {
  struct Case {
    Text text;
    std::optional<LocalTime> expected;
  } cases[] = {
      {u"2022-05-10 12:34:56", LocalTime{2022, 5, 10, 12, 34, 56}},
      {u" 2022/5/1 9:05:00 ", LocalTime{2022, 5, 1, 9, 5, 0}},
      {u"2024-02-29T23:59:59", LocalTime{2024, 2, 29, 23, 59, 59}},
      {u"2023-02-29 10:00:00", std::nullopt},
      {u"2022-13-01 10:00:00", std::nullopt},
      {u"2022-05-10 24:00:00", std::nullopt},
      {u"2022-05-10 12:60:00", std::nullopt},
      {u"2022-05-10", std::nullopt},
      {u"2022-05/10 12:00:00", std::nullopt},
      {u"2022-05-10 12:00:00Z", std::nullopt},
      {u"2022-05-10 12:00", std::nullopt},
      {u"1652178896", std::nullopt},
      {u"", std::nullopt},
  };
  // The bare number 1652178896 gets as far as year 1652 and fails at the separator.
  for (const Case& c : cases) {
    EXPECT_EQ(ReadDateTime(c.text), c.expected) << ToUtf8(c.text);
  }
}

}  // namespace
}  // namespace korvane
