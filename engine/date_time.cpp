/*
 * Parses a date and time with one cursor that moves left to right over the trimmed text.
 * ReadDigits and ReadChar advance that shared position as they match, so their calls must follow
 * the order of the format, and the first mismatch ends the parse.
 */
#include "engine/date_time.h"

#include <cstddef>

namespace korvane {
namespace {

// Reads min to max decimal digits at pos (0-based), advancing pos; nullopt when too few.
std::optional<int> ReadDigits(const Text& text, std::size_t& pos, std::size_t min,
                              std::size_t max) {
  int value = 0;
  std::size_t count = 0;
  while (pos < text.size() && count < max && text[pos] >= u'0' && text[pos] <= u'9') {
    value = value * 10 + (text[pos] - u'0');
    ++pos;
    ++count;
  }
  // Digits beyond max stay unread: in "20221-05-10" the year takes 2022, and the separator check
  // then meets 1 and fails.
  if (count < min) return std::nullopt;
  return value;
}

bool ReadChar(const Text& text, std::size_t& pos, char16_t c) {
  if (pos >= text.size() || text[pos] != c) return false;
  ++pos;
  return true;
}

int DaysInMonth(int year, int month) {
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  // The month must already be 1 to 12, as it indexes the table.
  return month == 2 && leap ? 29 : kDays[month - 1];
}

}  // namespace

std::optional<LocalTime> ReadDateTime(const Text& text) {
  const Text t = Trim(text);
  std::size_t pos = 0;
  const auto year = ReadDigits(t, pos, 4, 4);
  if (!year || pos >= t.size()) return std::nullopt;
  // Kept so that the second separator must equal the first; "2022-05/10" is refused.
  const char16_t dateSeparator = t[pos];
  if (dateSeparator != u'-' && dateSeparator != u'/') return std::nullopt;
  ++pos;
  const auto month = ReadDigits(t, pos, 1, 2);
  if (!month || !ReadChar(t, pos, dateSeparator)) return std::nullopt;
  const auto day = ReadDigits(t, pos, 1, 2);
  if (!day || !(ReadChar(t, pos, u' ') || ReadChar(t, pos, u'T'))) return std::nullopt;
  const auto hour = ReadDigits(t, pos, 1, 2);
  if (!hour || !ReadChar(t, pos, u':')) return std::nullopt;
  const auto minute = ReadDigits(t, pos, 2, 2);
  if (!minute || !ReadChar(t, pos, u':')) return std::nullopt;
  const auto second = ReadDigits(t, pos, 2, 2);
  if (!second || pos != t.size()) return std::nullopt;
  // The month is tested before DaysInMonth is called, and the short circuit keeps its index in
  // range.
  if (*month < 1 || *month > 12 || *day < 1 || *day > DaysInMonth(*year, *month) || *hour > 23 ||
      *minute > 59 || *second > 59) {
    return std::nullopt;
  }
  return LocalTime{*year, *month, *day, *hour, *minute, *second};
}

}  // namespace korvane
