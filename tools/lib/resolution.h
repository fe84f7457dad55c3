// The resolution script: a catID in, its category path out, guarded by the minute token.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "text/text.h"
#include "tools/lib/category_tree.h"

namespace korvane::tools {

inline constexpr char16_t kResolutionNotFound[] = u"没找到该类目";
inline constexpr char16_t kResolutionBadToken[] = u"error: 校验码无效";

// The readings of a client clock whose minute is this one or a neighbour, one just after
// the minute turns and one in its last two seconds (where the client already counts the next
// minute, up to minute 60). Their tokens are the ones accepted.
std::vector<LocalTime> AcceptedTokenTimes(const LocalTime& now);

bool TokenAccepted(const Text& token, const Text& catId, const Text& secret, const LocalTime& now);

// The answer for id and m: the path of a known category, a text with "没找" for an unknown
// one, a text with "error" for a token that is not accepted.
Text ResolutionAnswer(const CategoryTree& tree, const Text& catId, const Text& token,
                      const Text& secret, const LocalTime& now);

// Local time arithmetic without zone: the calendar reading `seconds` later (or earlier).
LocalTime AddSeconds(const LocalTime& time, long long seconds);
LocalTime LocalTimeOf(long long unixSeconds);
// "YYYY-MM-DD HH:MM:SS"; nullopt for any other form.
std::optional<LocalTime> ParseLocalTime(const std::string& text);
std::string FormatLocalTime(const LocalTime& time);

}  // namespace korvane::tools
