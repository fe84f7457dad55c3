// The search for a record key in a category table. A batch searches a table of millions of
// units once for every goods, so the scan runs at the speed of memory rather than of memmem.
#pragma once

#include <cstddef>

#include "text/text.h"

namespace korvane {

// The 0-based offset of the first key in text at or after from; TextView::npos when there is
// none, and for an empty key.
std::size_t FindTableKey(TextView text, TextView key, std::size_t from = 0);

}  // namespace korvane
