// The service profile: value "#" index "#" pairs holding the credentials, the goods-page
// markers, the help address and the batch limit.
#pragma once

#include "text/text.h"

namespace korvane::tools {

inline constexpr char16_t kProfileMarker[] = u"vexlo";
// What a base answers instead of a profile while it is under maintenance.
inline constexpr char16_t kMaintenanceText[] = u"系统维护中，请稍后再试";

// Throws std::invalid_argument when a value holds "#", which would split its pair.
Text BuildProfileReply(const Text& credentialSlot, const Text& helpUrl);

}  // namespace korvane::tools
