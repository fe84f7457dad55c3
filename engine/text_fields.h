// Cutting values out of page texts and service replies by plain marker search.
#pragma once

#include <optional>

#include "text/text.h"

namespace korvane {

// Skips past `first`, then past the next `second`, and takes everything up to the next
// `end`. A blank first or second marker is skipped; a blank end marker, or any non-blank
// marker that is absent, gives the empty text. The result is not trimmed.
Text CutField(const Text& text, const Text& first, const Text& second, const Text& end);

// The text between the first occurrence of `start` and the first occurrence of `end`,
// which must follow it with at least one code unit between; otherwise empty.
Text TextBetween(TextView text, TextView start, TextView end);

// The goods id after "goods_id=" (up to "&") or after "/item/" (up to "."), possibly empty.
// nullopt stands for the number 0: the address lacks "ttp" or both keys.
std::optional<Text> GoodsIdFromUrl(const Text& address);

// Decodes every "\u" followed by four hexadecimal digits (either case) into that one code
// unit; escapes are not nested or re-scanned, and "\U" is not an escape. Fails with
// FormatError when the four code units after a "\u" are not hexadecimal. A "\u" with fewer
// than four code units after it (only possible at the end of the text) is kept as it
// stands, together with what follows it, so a cut-off name still shows its other escapes
// decoded.
Text UnescapeUnicode(const Text& text);

}  // namespace korvane
