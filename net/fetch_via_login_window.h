#pragma once

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// Opens the login window on address, waits (pumping events) until the user closes it or 30
// minute boundaries pass, and returns the page text captured at closing.
Text FetchViaLoginWindow(Runtime& rt, const Text& address);

}  // namespace korvane
