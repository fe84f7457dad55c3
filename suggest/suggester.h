// Category suggestions for a goods title over the published leaves of the tree and the
// seller's own labelled examples.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <utility>
#include <vector>

#include "engine/category_search.h"
#include "platform/codec.h"
#include "text/text.h"

namespace korvane {

struct Suggestion {
  Text catId, path;
  double confidence = 0;  // 0 to 1
};

struct LabelledTitle {
  Text title, catId;
};

// The bytes held by a string of their own, as SharedBytes (platform/codec.h) hold a mapped file.
SharedBytes ShareBytes(std::string bytes);

// Scores every leaf for a title in one pass over the leaves' names and their parents' levels:
// each gram of the title counts by its rarity among the leaves, fully in the leaf's own name,
// less the higher up the path it is found, and by its share of the learnt titles that hold it
// when those are the leaf's; a leaf whose own name the title covers gains. A title much like
// a learnt one (idf-weighted cosine) gets at least that likeness for the learnt one's leaf.
class Suggester {
 public:
  // The leaves as the tables publish them; only these are ever suggested.
  explicit Suggester(const std::vector<CategoryMatch>& leaves);
  // The leaves read from both (unscrambled, decoded) tables as the lookup reads them: the
  // first record of a catID counts, a first record without its "#" gives way to a later one,
  // and a record not closed by "#" is none.
  static Suggester FromTables(TextView leafTable, TextView parentTable);

  // The leaves and their grams as bytes, to be kept between runs (the learnt titles are not
  // part of it: they come from the history each time); and read back, nullopt for bytes that
  // are no whole, sound index. The shared bytes are scored where they lie, never copied.
  std::string_view SaveLeaves() const { return blob_.bytes; }
  static std::optional<Suggester> LoadLeaves(SharedBytes bytes);
  static std::optional<Suggester> LoadLeaves(std::string_view bytes) {
    return LoadLeaves(ShareBytes(std::string(bytes)));
  }

  // Keeps the examples whose catID is a leaf; returns how many it kept.
  std::size_t AddExamples(const std::vector<LabelledTitle>& examples);

  std::size_t LeafCount() const { return leaves_.size(); }
  std::size_t ExampleCount() const { return examples_; }
  bool HasLeaf(const Text& catId) const;
  // The path of a leaf, levels joined by "==>"; empty when the catID is none.
  Text PathOf(const Text& catId) const;
  CategoryMatch LeafAt(std::size_t index) const;

  // The best leaves for the title, best first, at most limit; none when nothing in the title
  // points at any leaf.
  std::vector<Suggestion> Suggest(TextView title, std::size_t limit) const;

 private:
  Suggester() = default;
  struct Leaf {
    std::uint32_t catIdAt, catIdSize;  // in catIds_
    std::uint32_t plainAt, plainSize;  // the leaf's own plain text in plains_
    std::uint32_t gramAt, gramSize;    // its name's grams in leafGrams_
    std::uint32_t parent;              // in parents_
    float nameWeight;                  // its name's grams, bigrams counted more
  };
  // A level's grams in parentGrams_: [from, to).
  struct Range {
    std::uint32_t from, to;
  };
  struct Parent {
    std::uint32_t plainAt, plainSize;   // the levels above, "^" between them, in parentPlains_
    std::uint32_t levelAt, levelCount;  // in levels_, the nearest level first
  };
  struct Builder;
  static Suggester Finish(const Builder& built);
  TextView ParentPlain(const Parent& p) const {
    return parentPlains_.substr(p.plainAt, p.plainSize);
  }
  const std::unordered_map<Text, std::uint32_t>& ByCatId() const;

  // Every array is a view into blob_, so that kept leaves are scored in the bytes read.
  SharedBytes blob_;
  TextView catIds_, plains_, parentPlains_;
  std::span<const Leaf> leaves_;
  std::span<const Parent> parents_;
  std::span<const Range> levels_;
  // The tree's grams folded to 32 bits: half the memory to scan and to keep, at a chance of
  // about one in a hundred million per title gram and leaf gram of a false match.
  std::span<const std::uint32_t> leafGrams_, parentGrams_;
  std::span<const char> leafGramBigram_;
  // Made on first use; its own texts, so a copied or moved Suggester keeps a sound one.
  mutable std::unordered_map<Text, std::uint32_t> byCatId_;
  std::size_t examples_ = 0;
  // gram -> how many learnt titles of each leaf hold it, and of all leaves together
  struct Holders {
    std::vector<std::pair<std::uint32_t, std::uint32_t>> leaves;  // (leaf, titles)
    std::uint32_t titles = 0;
  };
  std::unordered_map<std::uint64_t, Holders> exampleIndex_;
  // The learnt titles one by one, for a title much like one of them: gram -> the titles
  // holding it, and each title's leaf and the length of its idf-weighted gram vector.
  std::unordered_map<std::uint64_t, std::vector<std::uint32_t>> titleIndex_;
  std::vector<std::uint32_t> titleLeaf_;
  std::vector<float> titleNorm_;
};

// Whether the best suggestion wants a look before the seller trusts it: a low confidence, or
// a second one close behind.
bool NeedsConfirming(const std::vector<Suggestion>& suggestions);

}  // namespace korvane
