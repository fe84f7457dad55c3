// The process environment, where the settings' KORVANE_* variables come from.
#pragma once

#include <map>
#include <string>

namespace korvane {

// Name -> value, both UTF-8 (on Windows read in UTF-16, never through the local code page).
std::map<std::string, std::string> CurrentEnvironment();

}  // namespace korvane
