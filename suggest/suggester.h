// Category suggestions for a goods title over the published leaves of the tree and the
// seller's own labelled examples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/category_search.h"
#include "text/text.h"

namespace korvane {

struct Suggestion {
  Text catId, path;
  double confidence = 0;  // 0 to 1
};

struct LabelledTitle {
  Text title, catId;
};

// Scores every leaf for a title in one pass over the leaves' names and their parents' levels:
// each gram of the title counts by its rarity among the leaves, fully in the leaf's own name,
// less the higher up the path it is found, and nearly fully when a learnt title of that leaf
// holds it; a leaf whose own name the title covers gains.
class Suggester {
 public:
  // The leaves as the tables publish them; only these are ever suggested.
  explicit Suggester(const std::vector<CategoryMatch>& leaves);

  // Keeps the examples whose catID is a leaf; returns how many it kept.
  std::size_t AddExamples(const std::vector<LabelledTitle>& examples);

  std::size_t LeafCount() const { return leaves_.size(); }
  std::size_t ExampleCount() const { return examples_; }
  bool HasLeaf(const Text& catId) const { return byCatId_.contains(catId); }
  // The path of a leaf; empty when the catID is none.
  Text PathOf(const Text& catId) const;

  // The best leaves for the title, best first, at most limit; none when nothing in the title
  // points at any leaf.
  std::vector<Suggestion> Suggest(TextView title, std::size_t limit) const;

 private:
  struct Leaf {
    Text catId, path;
    std::vector<std::uint64_t> name;  // grams of the leaf's own name
    std::uint32_t parent;             // index into parents_
    float nameWeight;                 // how many grams the name has, bigrams counted more
  };
  struct Parent {
    // The grams of each level above the leaf, the nearest level first.
    std::vector<std::vector<std::uint64_t>> levels;
  };
  std::vector<Leaf> leaves_;
  std::vector<Parent> parents_;
  std::unordered_map<Text, std::uint32_t> byCatId_;
  std::size_t examples_ = 0;
  // gram -> how many learnt titles of each leaf hold it, and of all leaves together
  struct Holders {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> leaves;  // (leaf, titles)
    std::uint32_t titles = 0;
  };
  std::unordered_map<std::uint64_t, Holders> exampleIndex_;
};

// Whether the best suggestion wants a look before the seller trusts it: a low confidence, or
// a second one close behind.
bool NeedsConfirming(const std::vector<Suggestion>& suggestions);

}  // namespace korvane
