// Settings come from their defaults (platform/settings.h), then the environment, then the
// command line, the last one winning:
//   --set Name=Value           (repeatable; Name as in Settings, e.g. ServiceBaseA)
//   KORVANE_NAME_IN_SNAKE_CASE (e.g. KORVANE_SERVICE_BASE_A, KORVANE_ANSI_CODE_PAGE)
// MarketWebDomains and BlockCheckDomains take two non-empty values separated by a comma.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "platform/settings.h"

namespace korvane {

// Applies environment and "--set" options to the defaults and removes every "--set" option
// (with its value) before any "--" from args; other arguments stay in order. Throws FormatError
// on an unknown name, a "--set" without "Name=Value", or a pair setting without exactly two
// values.
// Environment variables of other names are ignored.
Settings LoadSettings(std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment);

// One line per KORVANE_* variable that neither names a setting nor is read by another Korvane
// program, so that a misspelt one is told instead of silently doing nothing; each line names
// the variable and, when one is close, the name it was probably meant to be.
std::vector<std::string> UnknownVariableWarnings(
    const std::map<std::string, std::string>& environment);

// The names of every setting, in the order of Settings.
std::vector<std::string> SettingNames();

// The settings' part of a program's --help: every name with its environment variable.
std::string SettingsHelp();

// The environment variable that carries a setting: "ServiceBaseA" -> "KORVANE_SERVICE_BASE_A".
std::string SettingEnvironmentName(const std::string& settingName);

}  // namespace korvane
