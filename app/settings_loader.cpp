#include "app/settings_loader.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <iterator>
#include <utility>

#include "text/error.h"
#include "text/text.h"

namespace korvane {
namespace {

// Applies one value; `source` names where it came from ("MarketWebDomains" of a --set, or
// the environment variable) for the error message.
using Setter = std::function<void(Settings&, const std::string& source, const std::string&)>;

// The setter keeps the pointer to member and applies it to whichever Settings it is given. Any
// text is accepted, an empty one included.
Setter TextSetting(Text Settings::*field) {
  return [field](Settings& s, const std::string&, const std::string& value) {
    s.*field = FromUtf8(value);
  };
}

// "a.example, b.example" is stored as two trimmed values. "a", "a,b,c" and "a, " are refused, for
// having one part, three parts and a blank second part.
Setter PairSetting(std::array<Text, 2> Settings::*field) {
  return [field](Settings& s, const std::string& name, const std::string& value) {
    const std::vector<Text> parts = Split(FromUtf8(value), u',');
    if (parts.size() != 2 || IsBlank(parts[0]) || IsBlank(parts[1])) {
      throw FormatError("setting " + name + " takes two values separated by a comma, got \"" +
                        value + "\"");
    }
    s.*field = {Trim(parts[0]), Trim(parts[1])};
  };
}

Setter ByteSetting(std::uint64_t Settings::*field) {
  return [field](Settings& s, const std::string& name, const std::string& value) {
    std::uint64_t bytes = 0;
    const char* end = value.data() + value.size();
    const auto [at, error] = std::from_chars(value.data(), end, bytes);
    if (value.empty() || error != std::errc() || at != end || bytes == 0) {
      throw FormatError("setting " + name + " takes a whole number of bytes above 0, got \"" +
                        value + "\"");
    }
    s.*field = bytes;
  };
}

// Every setting by its name, in the order of Settings.
const std::vector<std::pair<std::string, Setter>>& SettingTable() {
  static const std::vector<std::pair<std::string, Setter>> table = {
      {"ServiceBaseA", TextSetting(&Settings::ServiceBaseA)},
      {"ServiceBaseB", TextSetting(&Settings::ServiceBaseB)},
      {"MarketMobileBase", TextSetting(&Settings::MarketMobileBase)},
      {"MarketWebDomains", PairSetting(&Settings::MarketWebDomains)},
      {"OpenApiEndpoint", TextSetting(&Settings::OpenApiEndpoint)},
      {"CompanionPageUrl", TextSetting(&Settings::CompanionPageUrl)},
      {"AppTitle", TextSetting(&Settings::AppTitle)},
      {"BlockCheckExemptHost", TextSetting(&Settings::BlockCheckExemptHost)},
      {"SecurityCheckHost", TextSetting(&Settings::SecurityCheckHost)},
      {"BlockCheckDomains", PairSetting(&Settings::BlockCheckDomains)},
      {"AnsiCodePage",
       [](Settings& s, const std::string& name, const std::string& value) {
         if (value.empty()) throw FormatError("setting " + name + " needs a code page name");
         s.AnsiCodePage = value;
       }},
      {"BatchParallelFetches",
       [](Settings& s, const std::string& name, const std::string& value) {
         // More than a handful at once would only look like an attack to the marketplace.
         constexpr int kMost = 16;
         const bool digits = !value.empty() && value.size() <= 2 &&
                             value.find_first_not_of("0123456789") == std::string::npos;
         const int n = digits ? std::stoi(value) : 0;
         if (n < 1 || n > kMost) {
           throw FormatError("setting " + name + " takes a whole number from 1 to " +
                             std::to_string(kMost) + ", got \"" + value + "\"");
         }
         s.BatchParallelFetches = n;
       }},
      {"BatchResolutions",
       [](Settings& s, const std::string& name, const std::string& value) {
         const bool digits = !value.empty() && value.size() <= 4 &&
                             value.find_first_not_of("0123456789") == std::string::npos;
         if (!digits) {
           throw FormatError("setting " + name + " takes a whole number from 0 to 9999, got \"" +
                             value + "\"");
         }
         s.BatchResolutions = std::stoi(value);
       }},
      {"MaxBodyBytes", ByteSetting(&Settings::MaxBodyBytes)},
      {"CacheMaxBytes", ByteSetting(&Settings::CacheMaxBytes)},
      {"MaxGoodsPageBytes", ByteSetting(&Settings::MaxGoodsPageBytes)},
      {"KeepHistory",
       [](Settings& s, const std::string& name, const std::string& value) {
         if (value != "0" && value != "1") {
           throw FormatError("setting " + name + " takes 0 or 1, got \"" + value + "\"");
         }
         s.KeepHistory = value == "1";
       }},
      {"HistoryLimit",
       [](Settings& s, const std::string& name, const std::string& value) {
         // A bound the store can hold in one number; 0 would keep nothing while saying it keeps.
         std::size_t rows = 0;
         const char* end = value.data() + value.size();
         const auto [at, error] = std::from_chars(value.data(), end, rows);
         if (value.empty() || error != std::errc() || at != end || rows == 0 || rows > 100000000) {
           throw FormatError("setting " + name +
                             " takes a whole number of rows from 1 to 100000000, got \"" + value +
                             "\"");
         }
         s.HistoryLimit = rows;
       }},
  };
  return table;
}

// Names must match exactly, case included.
const Setter& FindSetter(const std::string& name) {
  for (const auto& [known, setter] : SettingTable()) {
    if (known == name) return setter;
  }
  throw FormatError("unknown setting \"" + name + "\" in --set");
}

constexpr char kSetOption[] = "--set";
constexpr char kVariablePrefix[] = "KORVANE_";

// KORVANE_* variables that are no setting but are read elsewhere: by the registry adapter, the
// window's memory, the browser profile, the bug log's switch, the user's own locale handed
// back after the program's, the service, the scripts and the window tests.
constexpr const char* kOtherVariables[] = {"KORVANE_REGISTRY_FILE",     "KORVANE_WINDOW_FILE",
                                           "KORVANE_DATA_DIR",          "KORVANE_API_CLIENT_ID",
                                           "KORVANE_API_CLIENT_SECRET", "KORVANE_BUILD_DIR",
                                           "KORVANE_SCREENSHOT_DIR",    "KORVANE_TEST_DATA_DIR",
                                           "KORVANE_FAIL_ON_BUG",       "KORVANE_USER_LOCALE"};

// Levenshtein distance: the fewest single-character insertions, deletions and replacements that
// turn a into b. One row is enough: before pass i, row[j] is the distance from the first i - 1
// characters of a to the first j of b.
std::size_t EditDistance(const std::string& a, const std::string& b) {
  std::vector<std::size_t> row(b.size() + 1);
  for (std::size_t j = 0; j <= b.size(); ++j) row[j] = j;
  for (std::size_t i = 1; i <= a.size(); ++i) {
    std::size_t diagonal = row[0];
    row[0] = i;
    for (std::size_t j = 1; j <= b.size(); ++j) {
      // Saved before it is overwritten, since the next column needs it as its diagonal.
      const std::size_t above = row[j];
      // The cheapest of dropping a character of a, adding one of b, or pairing the two, which is
      // free when they are equal.
      row[j] = std::min({row[j] + 1, row[j - 1] + 1, diagonal + (a[i - 1] == b[j - 1] ? 0 : 1)});
      diagonal = above;
    }
  }
  return row[b.size()];
}

}  // namespace

// Puts an underscore before each capital but a leading one: "OpenApiEndpoint" gives
// KORVANE_OPEN_API_ENDPOINT. Two capitals in a row would be split as well.
std::string SettingEnvironmentName(const std::string& settingName) {
  std::string out = "KORVANE_";
  for (std::size_t i = 0; i < settingName.size(); ++i) {
    // std::isupper and std::toupper are undefined for negative values, which a plain char may
    // hold.
    const auto c = static_cast<unsigned char>(settingName[i]);
    if (i > 0 && std::isupper(c) != 0) out += '_';
    out += static_cast<char>(std::toupper(c));
  }
  return out;
}

Settings LoadSettings(std::vector<std::string>& args,
                      const std::map<std::string, std::string>& environment) {
  Settings settings;
  for (const auto& [name, setter] : SettingTable()) {
    const std::string variable = SettingEnvironmentName(name);
    const auto it = environment.find(variable);
    if (it != environment.end()) setter(settings, variable, it->second);
  }

  // The command line wins, so its options are applied after the environment, in order.
  std::vector<std::string> rest;
  for (std::size_t i = 0; i < args.size(); ++i) {
    std::string assignment;
    const std::string& arg = args[i];
    if (arg == "--") {
      // The options end there: a "--set" after it is a text for the command.
      rest.insert(rest.end(), args.begin() + static_cast<std::ptrdiff_t>(i), args.end());
      break;
    }
    if (arg == kSetOption) {
      if (i + 1 >= args.size()) throw FormatError("--set needs Name=Value after it");
      assignment = args[++i];
    } else if (arg.rfind(std::string(kSetOption) + "=", 0) == 0) {
      assignment = arg.substr(sizeof(kSetOption));
    } else {
      rest.push_back(arg);
      continue;
    }
    const std::size_t eq = assignment.find('=');
    if (eq == std::string::npos || eq == 0) {
      throw FormatError("--set takes Name=Value, got \"" + assignment + "\"");
    }
    const std::string name = assignment.substr(0, eq);
    FindSetter(name)(settings, name, assignment.substr(eq + 1));
  }
  args = std::move(rest);
  return settings;
}

std::vector<std::string> SettingNames() {
  std::vector<std::string> names;
  for (const auto& entry : SettingTable()) names.push_back(entry.first);
  return names;
}

std::string SettingsHelp() {
  std::string text = "Settings (--set Name=Value, or the environment variable; the option wins):\n";
  for (const std::string& name : SettingNames()) {
    std::string line = "  " + name;
    constexpr std::size_t kColumn = 24;
    // Pads to a common column but keeps at least two spaces. The longest names have 20 characters,
    // which with the indent and the gap makes exactly 24.
    line.resize(std::max(line.size() + 2, kColumn), ' ');
    text += line + SettingEnvironmentName(name) + "\n";
  }
  return text;
}

// Looks only at variables with the KORVANE_ prefix and returns one warning for each unknown one,
// in the map's name order.
std::vector<std::string> UnknownVariableWarnings(
    const std::map<std::string, std::string>& environment) {
  std::vector<std::string> known(std::begin(kOtherVariables), std::end(kOtherVariables));
  for (const auto& entry : SettingTable()) known.push_back(SettingEnvironmentName(entry.first));
  std::vector<std::string> warnings;
  for (const auto& [variable, value] : environment) {
    if (variable.rfind(kVariablePrefix, 0) != 0) continue;
    if (std::find(known.begin(), known.end(), variable) != known.end()) continue;
    std::string warning = "unknown variable " + variable + " ignored";
    // A slip of a letter or two, or of an underscore, is a misspelling worth naming.
    constexpr std::size_t kMisspelling = 3;
    // One above the limit, so with the strict comparison below a distance of 3 still counts and 4
    // does not. On a tie the earlier candidate stays. KORVANE_APPTITLE is one edit from
    // KORVANE_APP_TITLE, which is then suggested.
    std::size_t best = kMisspelling + 1;
    std::string nearest;
    for (const std::string& candidate : known) {
      const std::size_t distance = EditDistance(variable, candidate);
      if (distance < best) {
        best = distance;
        nearest = candidate;
      }
    }
    if (!nearest.empty()) warning += " (did you mean " + nearest + "?)";
    warnings.push_back(warning);
  }
  return warnings;
}

}  // namespace korvane
