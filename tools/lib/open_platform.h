// The open platform's router, answering pdd.time.get the way the marketplace does:
// parameters signed with the client secret, a timestamp within ten minutes of the
// platform's own clock.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

#include "tools/lib/credentials.h"

namespace korvane::tools {

inline constexpr std::int64_t kTimestampWindowSeconds = 600;

enum class RouterError {
  kNone,
  kBadParameters = 10002,  // "$" or "^" in a name or value, a name twice, too many
  kMissingParameter = 10001,
  kUnknownClient = 10016,
  kBadSignature = 20004,
  kBadTimestamp = 20005,
  kUnknownType = 10000,
};

// Checks one call and gives its JSON reply. unixNow is the platform's clock (true Unix
// time plus any offset); its local reading is what pdd.time.get answers.
std::string AnswerRouterCall(const std::vector<std::pair<std::string, std::string>>& parameters,
                             const ApiCredentials& credentials, std::int64_t unixNow,
                             const std::string& requestId, RouterError* error = nullptr);

}  // namespace korvane::tools
