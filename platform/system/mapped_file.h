// A whole file as read-only bytes shared with whatever holds them: mapped where the system
// maps files, so a table of megabytes is neither read through nor copied to be searched.
#pragma once

#include <filesystem>

#include "platform/codec.h"

namespace korvane {

// No owner for a missing, unreadable or empty file. populate asks for every page up front,
// for a reader that goes through it all. The file must only ever be replaced by a rename,
// never rewritten in place, while a mapping of it is held.
SharedBytes MapReadOnly(const std::filesystem::path& file, bool populate);

}  // namespace korvane
