// The pure parts of the resolution fallback: the minute token that the service's
// resolution script checks, and the scrambling of the open-platform credentials that the
// service hands out in rule slot 1.
#pragma once

#include "platform/clock.h"
#include "text/text.h"

namespace korvane {

// Credential scrambling, shared with the service that stores the scrambled credentials:
// the code unit at 0-based position i is combined by exclusive-or with
// kCredentialXor[i % 5]; the stored form writes "@" wherever that gives "#", because a rule
// slot value cannot hold "#". Every number is below 0x20, so a printable ASCII character
// stays printable ASCII in the same block of 32 codes, and the digits and lower-case hex
// letters of a real client id or secret never turn into "@" or DEL.
inline constexpr char16_t kCredentialXor[] = {0x0B, 0x16, 0x05, 0x11, 0x0E};
inline constexpr char16_t kCredentialStoredChar = u'@';  // stands for ...
inline constexpr char16_t kCredentialPlainChar = u'#';   // ... this character

// month + day + hour + minute in decimal without leading zeros; the minute counts one more
// from second 58 on, without carry (09:59:58 gives minute 60 of hour 9).
Text ResolutionTimeText(const LocalTime& now);

// Md5Hex of ResolutionTimeText(now) + apiClientSecret + catId.
Text ResolutionToken(const LocalTime& now, const Text& apiClientSecret, const Text& catId);

// Replaces every "@" by "#", then applies the exclusive-or. Units from U+0080 on have no
// single-byte code and pass unchanged, so any text unscrambles without failing.
Text UnscrambleCredential(const Text& text);

// The inverse, for the service side. Accepts printable ASCII (U+0020 to U+007E) only, and
// fails with FormatError on any other unit and on a unit whose exclusive-or would give "@"
// (it would come back as "#") or DEL, so every accepted text unscrambles back exactly.
Text ScrambleCredential(const Text& text);

}  // namespace korvane
