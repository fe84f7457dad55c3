// Reading a date and time out of a reply, for the marketplace's clock and the stand-in's
// token time.
#pragma once

#include <optional>

#include "platform/clock.h"
#include "text/text.h"

namespace korvane {

// The date and time a text reads as, taken as it stands (no zone conversion). Accepted, with
// blanks around: a four-digit year, a month and a day of one or two digits, separated by "-"
// or "/"; one blank or "T"; an hour of one or two digits, ":" minutes ":" seconds of two digits
// each. The date must exist and the time lie within 0:00:00 to 23:59:59; nothing else counts.
std::optional<LocalTime> ReadDateTime(const Text& text);

}  // namespace korvane
