// korvane-service's command line and environment.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "tools/lib/stand_in_server.h"

namespace korvane::tools {

inline constexpr char kClientIdVariable[] = "KORVANE_API_CLIENT_ID";
inline constexpr char kClientSecretVariable[] = "KORVANE_API_CLIENT_SECRET";

struct ServiceOptions {
  StandInConfig config;
  bool help = false;
  bool version = false;
  std::string exportFolder;  // --export-static: write the static files there and end
  // KORVANE_API_* variables that are neither credential variable: most likely a misspelt one,
  // which would leave the test credentials in place without a word.
  std::vector<std::string> unknownVariables;
};

// Throws std::invalid_argument with a message for the user (never holding a secret).
// Flags win over the environment; without --listen the service serves 127.0.0.1:8600 and
// 127.0.0.1:8601, without --market the market stand-in serves 127.0.0.1:8602.
ServiceOptions ParseServiceOptions(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& environment);

std::string ServiceUsage();

}  // namespace korvane::tools
