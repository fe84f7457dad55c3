#pragma once

#include "text/text.h"

namespace korvane {

// A value from typed input or a foreign page, made safe to stand after "=" in a query: its
// UTF-8 bytes with everything but A-Z a-z 0-9 - . _ ~ written as %XX (upper-case hex). A
// digit string comes out unchanged, so ordinary requests read the same as before.
Text EncodeQueryValue(const Text& value);

}  // namespace korvane
