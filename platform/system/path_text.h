// Paths as the program's texts and as UTF-8, never through the local code page: on Windows a
// path is UTF-16 and its narrow form would be in the ANSI code page, which cannot hold every
// name; elsewhere a path is the bytes it was named with.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>

#include "text/text.h"

namespace korvane {

Text PathText(const std::filesystem::path& path);
// For messages and for what reads UTF-8 (the console, JSON).
std::string PathUtf8(const std::filesystem::path& path);
// A path given as UTF-8, as korvane-cli's arguments are on every system.
std::filesystem::path PathFromUtf8(std::string_view utf8);

}  // namespace korvane
