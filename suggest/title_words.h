// Goods titles and category names in the form they are compared in: width and Latin case
// folded, marketing noise dropped, and cut into the character grams the scorer counts.
#pragma once

#include <cstdint>
#include <vector>

#include "text/text.h"

namespace korvane {

// The title without what shops add to every title: promotions in 【】 or [], years ("2024",
// "2024款"), and generic selling words ("新款", "包邮", "买一送一", ...). Full-width forms
// become half-width ones and Latin capitals small letters.
Text NormalizeTitle(TextView title);

// One countable piece of a normalised text: a Han character, a Latin word (with the digits
// that end it, "mp3"), or a number with its unit ("20寸", "500ml", "3条"). Neighbouring
// pieces of one run also make a bigram; a number never joins a bigram, so a count cannot
// pair with the goods word beside it.
struct TitleGram {
  std::uint64_t hash;
  bool bigram;
  bool number;
  friend bool operator==(const TitleGram&, const TitleGram&) = default;
};

// The distinct grams of a normalised text, in their first order.
std::vector<TitleGram> TitleGrams(TextView normalized);

}  // namespace korvane
