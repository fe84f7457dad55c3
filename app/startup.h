#pragma once

#include "platform/runtime.h"

namespace korvane {

enum class StartupOutcome { kShowWindow, kRestart };

// Runs while the main window loads, before it is shown: settles the session's
// primaryBase/secondaryBase by probing the service, takes the help address from the probe's rule
// set, offers a newer version, sets the client id and the caption, leaves the busy state, and makes
// sure the browser-emulation registry value is 11000. kRestart means a new instance was started and
// rt.form1 was closed: the caller must not show the window. Never throws.
StartupOutcome RunStartup(Runtime& rt);

}  // namespace korvane
