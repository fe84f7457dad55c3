#pragma once

#include "text/text.h"

namespace korvane {

// The text trimmed of spaces, with every TAB, LF, CR, double quote and single quote removed;
// empty when the trimmed text is empty. Spaces that the removal leaves at the ends stay.
Text CleanText(const Text& text);

}  // namespace korvane
