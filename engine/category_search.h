// Finding categories by name: both tables unscrambled once into a list of leaves, searched
// by words in memory.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

struct CategoryMatch {
  Text catId;
  Text path;  // levels joined by "==>", as the lookup shows it
  friend bool operator==(const CategoryMatch&, const CategoryMatch&) = default;
};

// The form a text is compared in: full-width forms as their half-width ones (the ideographic
// space as a space) and Latin capitals as small letters.
Text FoldForSearch(TextView text);

class CategoryFinder {
 public:
  CategoryFinder() = default;
  // Every closed leaf record with the path the lookup gives for its catID; a catID listed
  // twice keeps its first record, as the lookup does.
  CategoryFinder(TextView leafTable, TextView parentTable);

  std::size_t LeafCount() const { return leaves_.size(); }
  CategoryMatch LeafAt(std::size_t index) const;  // in table order

  // The leaves whose path holds every word of query (split at blanks), best first: fewer
  // words found only above the leaf's own name, then shorter paths, then table order.
  // No words, no matches.
  std::vector<CategoryMatch> Find(const Text& query, std::size_t limit) const;

 private:
  struct Leaf {
    std::size_t catIdAt, catIdSize;
    std::size_t pathAt, pathSize;      // in paths_
    std::size_t foldedAt, foldedSize;  // in folded_
    std::size_t nameAt;                // where the leaf's own name starts in its folded text
  };
  Text catIds_, paths_, folded_;
  std::vector<Leaf> leaves_;
};

// The tables fetched when a search first needs them and kept for the life of this object; a
// fetch that brings no leaf table is tried again on the next search.
class CategorySearch {
 public:
  explicit CategorySearch(Runtime& rt) : rt_(rt) {}
  bool Loaded() const { return finder_.has_value(); }
  const CategoryFinder* Finder() const { return finder_ ? &*finder_ : nullptr; }
  // Empty when nothing matches or the tables could not be fetched (see Loaded).
  std::vector<CategoryMatch> Find(const Text& query, std::size_t limit);

 private:
  Runtime& rt_;
  std::optional<CategoryFinder> finder_;
};

}  // namespace korvane
