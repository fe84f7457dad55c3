// Finding categories by name: both tables unscrambled once into a list of leaves, searched
// by words in memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "platform/codec.h"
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

// Appends the unscrambled levels of a table record as the lookup shows them: "^" as "==>".
void AppendShown(TextView plain, Text& shown);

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

  // The list as bytes to keep beside the tables it was built from, under key (what names that
  // pair of tables); FromIndex searches those bytes where they lie (folded texts included, so
  // nothing is copied or folded again), nothing when they hold no index of key (another pair
  // of tables, another layout, cut short or damaged). beforeLoad runs once the head shows an
  // index of key, before the list is checked.
  std::string ToIndex(const std::string& key) const;
  static std::optional<CategoryFinder> FromIndex(SharedBytes index, const std::string& key,
                                                 const std::function<void()>& beforeLoad = {});

 private:
  struct Parent {
    std::uint32_t at, size;  // its plain path in text_
    std::uint32_t shownSize;
  };
  struct Leaf {
    std::uint32_t catIdAt, catIdSize;  // in catIds_
    std::uint32_t nameAt, nameSize;    // its plain name in text_
    std::uint32_t parent;              // kNoParent when the leaf's parent is unknown
    std::uint32_t pathSize;            // of the path as shown
  };
  static constexpr std::uint32_t kNoParent = 0xFFFFFFFF;

  struct Built;
  bool Valid() const;

  // The plain texts ("^" between levels): each parent's path once, each leaf's name; folded_
  // is the same text folded, unit for unit. The catIDs in UTF-8 (digits: a byte each). All
  // views into what holder_ keeps alive: a list built here, or an index read in place.
  TextView text_, folded_;
  std::string_view catIds_;
  std::span<const Parent> parents_;
  std::span<const Leaf> leaves_;
  std::shared_ptr<const void> holder_;
};

// What names a pair of tables for their index: a digest of both.
std::string TablesKey(const EncodedText& leafTable, const EncodedText& parentTable);

// The tables fetched when a search first needs them and kept for the life of this object; a
// fetch that brings no leaf table is tried again on the next search. When the service cannot
// be reached at all, the tables the HTTP client kept serve instead (see OfflineSince).
class CategorySearch {
 public:
  explicit CategorySearch(Runtime& rt) : rt_(rt) {}
  bool Loaded() const { return finder_.has_value(); }
  // When the kept tables serve: when the service last confirmed them.
  const std::optional<LocalTime>& OfflineSince() const { return offlineSince_; }
  const CategoryFinder* Finder() const { return finder_ ? &*finder_ : nullptr; }
  // Empty when nothing matches or the tables could not be fetched (see Loaded).
  std::vector<CategoryMatch> Find(const Text& query, std::size_t limit);

 private:
  Runtime& rt_;
  std::optional<CategoryFinder> finder_;
  std::optional<LocalTime> offlineSince_;
  bool indexRefused_ = false;
};

}  // namespace korvane
