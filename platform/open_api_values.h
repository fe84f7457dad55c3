#pragma once

#include "text/text.h"

namespace korvane {

// The open-platform values that the resolution fallback stores and the time request reads.
struct OpenApiValues {
  Text endpoint, dataType, clientId, clientSecret;
};

}  // namespace korvane
