/*
 * Trims first, then removes quotes, tabs and line breaks, with no second trim.
 */
#include "report/clean_text.h"

#include <algorithm>

namespace korvane {

Text CleanText(const Text& text) {
  Text out = Trim(text);
  std::erase_if(out, [](char16_t unit) {
    return unit == u'\t' || unit == u'\n' || unit == u'\r' || unit == u'"' || unit == u'\'';
  });
  return out;
}

}  // namespace korvane
