// The search for a record key in a category table. A batch searches a table of millions of
// units once for every goods, so the scan runs at the speed of memory rather than of memmem.
#pragma once

#include <cstddef>
#include <string_view>

#include "text/text.h"

namespace korvane {

// The 0-based offset of the first key in text at or after from; TextView::npos when there is
// none, and for an empty key.
std::size_t FindTableKey(TextView text, TextView key, std::size_t from = 0);

// The same over a table still in its downloaded bytes: in GBK and GB18030 the ASCII bytes of a
// record key ("#", digits, "*") never occur inside a two- or four-byte character, so the key's
// bytes are found as they are and only the record found needs decoding.
std::size_t FindTableKey(std::string_view text, std::string_view key, std::size_t from = 0);

}  // namespace korvane
