// The date-time reader of the open platform's clock: what it accepts is a real time, written
// in its plain form it reads the same, and every real time in every accepted spelling reads.
#include <cstdio>

#include "engine/date_time.h"
#include "fuzz/fuzz_support.h"

using namespace korvane;

namespace {

// The month must be 1 to 12, since it indexes the table. Under the Gregorian rule 1900 has 28 days
// in February, while 2000 and year 0 have 29.
int DaysIn(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : kDays[month - 1];
}

// Padding affects only month, day and hour: 2024-03-05 07:08:09 becomes 2024-3-5 7:08:09. Year,
// minute and second keep their full width.
Text Spelled(const LocalTime& t, char dateSeparator, char timeSeparator, bool pad) {
  char buffer[64];
  std::snprintf(buffer, sizeof buffer,
                pad ? "%04d%c%02d%c%02d%c%02d:%02d:%02d" : "%04d%c%d%c%d%c%d:%02d:%02d", t.year,
                dateSeparator, t.month, dateSeparator, t.day, timeSeparator, t.hour, t.minute,
                t.second);
  return FromUtf8(buffer);
}

// The month is tested before DaysIn is called, so a bad month never reaches its table. Hour 24 and
// second 60 are refused.
bool Valid(const LocalTime& t) {
  return t.year >= 0 && t.year <= 9999 && t.month >= 1 && t.month <= 12 && t.day >= 1 &&
         t.day <= DaysIn(t.year, t.month) && t.hour >= 0 && t.hour <= 23 && t.minute >= 0 &&
         t.minute <= 59 && t.second >= 0 && t.second <= 59;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  FuzzedDataProvider in(data, size);
  LocalTime t;
  t.year = in.ConsumeIntegralInRange(0, 9999);
  t.month = in.ConsumeIntegralInRange(1, 12);
  // Year and month are drawn first because they set the upper limit of the day.
  t.day = in.ConsumeIntegralInRange(1, DaysIn(t.year, t.month));
  t.hour = in.ConsumeIntegralInRange(0, 23);
  t.minute = in.ConsumeIntegralInRange(0, 59);
  t.second = in.ConsumeIntegralInRange(0, 59);
  const char dateSeparator = in.ConsumeBool() ? '-' : '/';
  const char timeSeparator = in.ConsumeBool() ? ' ' : 'T';
  const Text spelled = Spelled(t, dateSeparator, timeSeparator, in.ConsumeBool());
  // The added spaces require the reader to ignore blanks around the time.
  const std::optional<LocalTime> back = ReadDateTime(u"  " + spelled + u" ");
  KORVANE_FUZZ_CHECK(back && *back == t, spelled);

  const Text foreign = fuzz::RemainingText(in);
  if (const std::optional<LocalTime> read = ReadDateTime(foreign)) {
    KORVANE_FUZZ_CHECK(Valid(*read), foreign);
    // Both sides are optionals, so a canonical spelling that fails to read breaks the check just
    // as a different time does.
    KORVANE_FUZZ_CHECK(ReadDateTime(Spelled(*read, '-', ' ', true)) == read, foreign);
  }
  return 0;
}
