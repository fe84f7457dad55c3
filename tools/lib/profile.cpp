/*
 * Joins the profile's slots into one string, each value followed by its index, taking the
 * goods-page markers from market_pages.h.
 */
#include "tools/lib/profile.h"

#include <stdexcept>
#include <utility>
#include <vector>

#include "tools/lib/market_pages.h"

namespace korvane::tools {

Text BuildProfileReply(const Text& credentialSlot, const Text& helpUrl) {
  const std::vector<std::pair<int, Text>> slots = {
      {0, kProfileMarker},
      {1, credentialSlot},
      {5, kCatIdFirstMarker},
      {6, kCatIdSecondMarker},
      {7, kCatIdEndMarker},
      {8, kNameFirstMarker},
      {9, kNameSecondMarker},
      {10, kNameEndMarker},
      {11, kFallbackFirstMarker},
      {12, kFallbackSecondMarker},
      {13, kFallbackEndMarker},
      {14, helpUrl},
      {89, u"199"},
  };
  Text reply;
  for (const auto& [index, value] : slots) {
    // Checked before the pair is added, so a bad value yields an exception, not a partial reply.
    // The last slot, for example, becomes "199#89#".
    if (value.find(u'#') != Text::npos) {
      throw std::invalid_argument("profile slot " + std::to_string(index) + " holds \"#\"");
    }
    reply += value + u"#" + ToText(index) + u"#";
  }
  return reply;
}

}  // namespace korvane::tools
