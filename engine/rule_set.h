// The profile that the service hands out: the markers that cut catID and goods name out of
// a goods page, the scrambled open-platform credentials, the help address and the batch
// limit, in 100 text slots.
#pragma once

#include <array>
#include <cstddef>

#include "text/text.h"

namespace korvane {

using RuleSet = std::array<Text, 100>;

// The three slots of one cut (see CutField): first marker, second marker, end marker.
struct MarkerSlots {
  std::size_t first, second, end;
};

// What the slots of a profile hold.
inline constexpr std::size_t kCredentialsSlot = 1;  // scrambled client id and secret
inline constexpr MarkerSlots kCatIdMarkers{5, 6, 7};
inline constexpr MarkerSlots kNameMarkers{8, 9, 10};
// The catID's other place on the page, for when the first gives a blank.
inline constexpr MarkerSlots kCatIdFallbackMarkers{11, 12, 13};
inline constexpr std::size_t kHelpAddressSlot = 14;
inline constexpr std::size_t kBatchExtentSlot = 89;  // highest list index a batch processes
// A goods page that holds this slot's marker is the page asked for.
inline constexpr std::size_t kPageMarkerSlot = kCatIdMarkers.first;

// A reply that lacks this marker (after trimming blanks) is not a profile.
inline constexpr char16_t kRuleSetMarker[] = u"vexlo";
inline bool IsProfile(const Text& reply) { return Contains(Trim(reply), kRuleSetMarker); }

// The reply is a run of value "#" index "#" pairs. Values are kept exactly as given. An
// index is read as a number (blanks around it allowed, fractions rounded halves to even);
// a pair whose index is not a number or lies outside 0 to 99 is dropped, as is a trailing
// value without a closed index; a later pair for the same slot overwrites an earlier one.
RuleSet ParseRuleSet(const Text& reply);

}  // namespace korvane
