/*
 * Answers a category lookup that is guarded by a token tied to the minute. ResolutionAnswer first
 * has TokenAccepted rebuild the token for the readings from AcceptedTokenTimes and compare each
 * with the one sent; only after a match does it ask the tree for a path. The other functions
 * shift, read and print LocalTime values for that check and for callers.
 */
#include "tools/lib/resolution.h"

#include <cstddef>
#include <cstdio>
#include <ctime>

#include "engine/date_time.h"
#include "engine/resolution_token.h"

namespace korvane::tools {

// Goes through gmtime_r so that no time zone or daylight-saving rule moves the result. The
// calendar carries over by itself: 2024-12-31 23:59:30 plus 60 becomes 2025-01-01 00:00:30.
LocalTime AddSeconds(const LocalTime& time, long long seconds) {
  const auto shifted = static_cast<std::time_t>(WholeSeconds(time) + seconds);
  std::tm out{};
  gmtime_r(&shifted, &out);
  return {out.tm_year + 1900, out.tm_mon + 1, out.tm_mday, out.tm_hour, out.tm_min, out.tm_sec};
}

LocalTime LocalTimeOf(long long unixSeconds) {
  const auto seconds = static_cast<std::time_t>(unixSeconds);
  std::tm tm{};
  localtime_r(&seconds, &tm);
  return {tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday, tm.tm_hour, tm.tm_min, tm.tm_sec};
}

std::optional<LocalTime> ParseLocalTime(const std::string& text) {
  // Only the one spelling the service prints; the client's reader then checks the calendar.
  static constexpr char kPattern[] = "dddd-dd-dd dd:dd:dd";
  // sizeof counts the terminating zero, so the text must have exactly 19 characters; the loop can
  // then index both strings alike.
  if (text.size() != sizeof kPattern - 1) return std::nullopt;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const bool digit = text[i] >= '0' && text[i] <= '9';
    if (kPattern[i] == 'd' ? !digit : text[i] != kPattern[i]) return std::nullopt;
  }
  return ReadDateTime(FromUtf8(text));
}

std::string FormatLocalTime(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return buffer;
}

std::vector<LocalTime> AcceptedTokenTimes(const LocalTime& now) {
  LocalTime minuteStart = now;
  minuteStart.second = 0;
  std::vector<LocalTime> times;
  // With now at 10:15:42 the list is 10:14:00, 10:14:58, 10:15:00, 10:15:58, 10:16:00 and
  // 10:16:58.
  for (long long offset : {-60LL, 0LL, 60LL}) {
    LocalTime early = AddSeconds(minuteStart, offset);
    LocalTime late = early;
    late.second = 58;
    times.push_back(early);
    times.push_back(late);
  }
  return times;
}

bool TokenAccepted(const Text& token, const Text& catId, const Text& secret, const LocalTime& now) {
  for (const LocalTime& time : AcceptedTokenTimes(now)) {
    if (ResolutionToken(time, secret, catId) == token) return true;
  }
  return false;
}

Text ResolutionAnswer(const CategoryTree& tree, const Text& catId, const Text& token,
                      const Text& secret, const LocalTime& now) {
  if (!TokenAccepted(token, catId, secret, now)) return kResolutionBadToken;
  const Text path = tree.DisplayPath(ToUtf8(Trim(catId)));
  return path.empty() ? Text(kResolutionNotFound) : path;
}

}  // namespace korvane::tools
