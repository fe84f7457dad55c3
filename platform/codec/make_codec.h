#pragma once

#include <memory>
#include <string>

#include "platform/codec.h"

namespace korvane {

// The codec of a code page by name, from this system's converter: iconv off Windows, the
// Windows code pages on Windows (where an empty name means the system's ANSI code page).
// Throws PlatformError for a code page the system does not know.
std::unique_ptr<Codec> MakeCodec(const std::string& codePage);

}  // namespace korvane
