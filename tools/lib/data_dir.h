// Where korvane-service and korvane-tables find their data when --data is not given.
#pragma once

#include <string>

namespace korvane::tools {

// <prefix>/share/korvane beside the installed executable (<prefix>/bin) when it holds
// categories.tsv, else the data folder of the source tree this build was made from.
std::string DefaultDataDir();

}  // namespace korvane::tools
