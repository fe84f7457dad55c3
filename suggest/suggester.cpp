#include "suggest/suggester.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <ranges>
#include <stdexcept>
#include <type_traits>

#include "engine/category_tables.h"
#include "suggest/title_words.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {
namespace {

// How much a gram found only in a level above the leaf counts, the nearest level first.
constexpr double kLevelWeight[] = {0.45, 0.3, 0.2, 0.15};
constexpr double kBigramWeight = 1.6;
// How much a gram counts that only the learnt titles of the leaf hold (times their share).
constexpr double kExampleWeight = 0.8;
// The share of the score that comes from covering the leaf's own name.
constexpr double kNameCover = 0.35;

// How much a gram no leaf knows weighs, as a share of the rarest known gram's weight.
constexpr double kUnknownShare = 0.25;
// How far the likeness to a learnt title carries its leaf.
constexpr double kAlike = 0.7;
// What is left of a leaf that names one size when the title names another ("24寸" against
// the leaf's "20寸"): whatever else they share, it is the wrong one of a pair.
constexpr double kOtherSize = 0.6;
constexpr char kBigramBit = 1, kSizeBit = 2;
// Below this nothing in the title really points at a leaf.
constexpr double kFloor = 0.1;
constexpr double kNeedsLook = 0.45;
constexpr double kClose = 0.1;

Text UnscrambleOrEmpty(TextView scrambled) {
  Text plain;
  Guarded([&] { plain = ShiftScramble(Text(scrambled), ScrambleMode::kUnscramble); });
  return plain;
}

std::uint32_t Fold(std::uint64_t hash) { return static_cast<std::uint32_t>(hash ^ (hash >> 32)); }

// The title's grams, found by their folded hash: a sorted table and a bit mask that turns
// most misses away at once.
class GramTable {
 public:
  explicit GramTable(const std::vector<TitleGram>& grams) {
    for (std::uint32_t q = 0; q < grams.size(); ++q) {
      const std::uint32_t hash = Fold(grams[q].hash);
      sorted_.emplace_back(hash, q);
      mask_[(hash >> 6) & 3] |= std::uint64_t{1} << (hash & 63);
    }
    std::sort(sorted_.begin(), sorted_.end());
  }
  int Find(std::uint32_t hash) const {
    if ((mask_[(hash >> 6) & 3] & (std::uint64_t{1} << (hash & 63))) == 0) return -1;
    const auto it = std::lower_bound(sorted_.begin(), sorted_.end(),
                                     std::pair<std::uint32_t, std::uint32_t>(hash, 0));
    return it != sorted_.end() && it->first == hash ? static_cast<int>(it->second) : -1;
  }

 private:
  std::vector<std::pair<std::uint32_t, std::uint32_t>> sorted_;
  std::uint64_t mask_[4] = {};
};

struct Mark {
  std::uint32_t gram;
  float weight;
};

}  // namespace

// The leaves as they are gathered, before they are laid out in one block of bytes.
struct Suggester::Builder {
  Text catIds, plains, parentPlains;
  std::vector<Leaf> leaves;
  std::vector<Parent> parents;
  std::vector<Range> levels;
  std::vector<std::uint32_t> leafGrams, parentGrams;
  std::vector<char> leafGramBigram;

  std::uint32_t AddParent(const Text& plain) {
    Parent parent{static_cast<std::uint32_t>(parentPlains.size()),
                  static_cast<std::uint32_t>(plain.size()),
                  static_cast<std::uint32_t>(levels.size()), 0};
    parentPlains += plain;
    // The levels from the nearest one up.
    std::vector<TextView> above;
    const TextView all = plain;
    std::size_t at = 0;
    for (std::size_t sep; (sep = all.find(u'^', at)) != TextView::npos; at = sep + 1) {
      if (sep > at) above.push_back(all.substr(at, sep - at));
    }
    if (at < all.size()) above.push_back(all.substr(at));
    std::reverse(above.begin(), above.end());
    for (const TextView level : above) {
      const auto from = static_cast<std::uint32_t>(parentGrams.size());
      for (const TitleGram& g : TitleGrams(FoldForSearch(level))) {
        parentGrams.push_back(Fold(g.hash));
      }
      levels.push_back({from, static_cast<std::uint32_t>(parentGrams.size())});
    }
    parent.levelCount = static_cast<std::uint32_t>(levels.size()) - parent.levelAt;
    parents.push_back(parent);
    return static_cast<std::uint32_t>(parents.size() - 1);
  }

  void AddLeaf(TextView catId, TextView plain, std::uint32_t parent) {
    Leaf leaf{};
    leaf.catIdAt = static_cast<std::uint32_t>(catIds.size());
    leaf.catIdSize = static_cast<std::uint32_t>(catId.size());
    catIds += catId;
    leaf.plainAt = static_cast<std::uint32_t>(plains.size());
    leaf.plainSize = static_cast<std::uint32_t>(plain.size());
    plains += plain;
    const std::size_t caret = plain.rfind(u'^');
    const TextView name = caret == TextView::npos ? plain : plain.substr(caret + 1);
    leaf.gramAt = static_cast<std::uint32_t>(leafGrams.size());
    float weight = 0;
    // A category name carries no selling words; folding is all it needs.
    for (const TitleGram& g : TitleGrams(FoldForSearch(name))) {
      leafGrams.push_back(Fold(g.hash));
      leafGramBigram.push_back(
          static_cast<char>((g.bigram ? kBigramBit : 0) | (g.number ? kSizeBit : 0)));
      weight += g.bigram ? static_cast<float>(kBigramWeight) : 1.0f;
    }
    leaf.gramSize = static_cast<std::uint32_t>(leafGrams.size()) - leaf.gramAt;
    leaf.nameWeight = weight;
    leaf.parent = parent;
    leaves.push_back(leaf);
  }
};

Suggester::Suggester(const std::vector<CategoryMatch>& leaves) {
  Builder b;
  std::unordered_map<Text, std::uint32_t> parentIndex;
  std::unordered_map<Text, bool> seen;
  for (const CategoryMatch& match : leaves) {
    if (!seen.try_emplace(match.catId, true).second) continue;
    const std::size_t last = match.path.rfind(u"==>");
    const Text above =
        last == Text::npos ? Text() : ReplaceAll(match.path.substr(0, last), u"==>", u"^");
    const Text plain = last == Text::npos ? match.path : u"^" + match.path.substr(last + 3);
    auto [it, added] = parentIndex.try_emplace(above, 0);
    if (added) it->second = b.AddParent(above);
    b.AddLeaf(match.catId, plain, it->second);
  }
  *this = Finish(b);
}

// The records are read as the lookup reads them: a parent record runs from "i" id "d" to the
// next "i", a leaf record from "#" id "*" to the next "#", and the leaf table's first record
// may lack its "#".
Suggester Suggester::FromTables(TextView leafTable, TextView parentTable) {
  Builder s;
  struct ParentRecord {
    TextView scrambled;
    std::uint32_t index = UINT32_MAX;  // in parents_ once unscrambled
  };
  std::unordered_map<TextView, ParentRecord> parentRecords;
  for (std::size_t at = parentTable.find(u'i'); at != TextView::npos;) {
    const std::size_t next = parentTable.find(u'i', at + 1);
    if (next == TextView::npos) break;  // not closed
    const TextView record = parentTable.substr(at + 1, next - at - 1);
    const std::size_t d = record.find(u'd');
    if (d != TextView::npos) {
      parentRecords.try_emplace(record.substr(0, d), ParentRecord{record.substr(d + 1)});
    }
    at = next;
  }
  const std::uint32_t none = s.AddParent(Text());

  struct Record {
    TextView catId, parentId, scrambled;
  };
  std::vector<Record> records;
  // Growing the arrays record by record would copy and touch them several times over.
  const auto hashes =
      static_cast<std::size_t>(std::count(leafTable.begin(), leafTable.end(), u'#'));
  records.reserve(hashes);
  s.leaves.reserve(hashes);
  s.leafGrams.reserve(hashes * 8);
  s.leafGramBigram.reserve(hashes * 8);
  s.catIds.reserve(hashes * 8);
  s.plains.reserve(leafTable.size() / 2);
  const bool headless = !leafTable.empty() && leafTable[0] != u'#';
  for (std::size_t at = headless ? 0 : 1; at < leafTable.size();) {
    const std::size_t end = leafTable.find(u'#', at);
    if (end == TextView::npos) break;  // not closed: the lookup finds no path
    const TextView record = leafTable.substr(at, end - at);
    at = end + 1;
    const std::size_t star = record.find(u'*');
    if (star == TextView::npos) continue;
    const TextView rest = record.substr(star);
    const std::size_t i = rest.find(u'i');
    const std::size_t d = rest.find(u'd');
    Record r{record.substr(0, star), {}, {}};
    if (i != TextView::npos && d != TextView::npos && d > i + 1) {
      r.parentId = rest.substr(i + 1, d - i - 1);
    }
    if (d != TextView::npos) r.scrambled = rest.substr(d + 1);
    records.push_back(r);
  }
  // The lookup finds "#" catID "*" first: of several records of one catID the first closed
  // one with its "#" counts, and the headless first record only when no other has it.
  std::vector<std::pair<std::uint64_t, std::uint32_t>> byId;
  byId.reserve(records.size());
  for (std::uint32_t k = 0; k < records.size(); ++k) {
    std::uint64_t h = 1469598103934665603ull;
    for (const char16_t u : records[k].catId) h = (h ^ u) * 1099511628211ull;
    byId.emplace_back(h, k);
  }
  std::sort(byId.begin(), byId.end());
  std::vector<char> shadowed(records.size(), 0);
  for (std::size_t k = 0; k < byId.size();) {
    std::size_t end = k + 1;
    while (end < byId.size() && byId[end].first == byId[k].first) ++end;
    // Equal hashes of different ids are told apart by the ids themselves.
    bool same = true;
    for (std::size_t m = k + 1; m < end; ++m) {
      same = same && records[byId[m].second].catId == records[byId[k].second].catId;
    }
    if (end - k > 1 && same) {
      std::uint32_t keep = byId[k].second;
      if (headless && keep == 0) keep = byId[k + 1].second;
      for (std::size_t m = k; m < end; ++m) {
        shadowed[byId[m].second] = byId[m].second != keep ? 1 : 0;
      }
    }
    k = end;
  }
  for (std::uint32_t k = 0; k < records.size(); ++k) {
    if (shadowed[k]) continue;
    std::uint32_t parent = none;
    if (const auto it = parentRecords.find(records[k].parentId); it != parentRecords.end()) {
      if (it->second.index == UINT32_MAX) {
        it->second.index = s.AddParent(UnscrambleOrEmpty(it->second.scrambled));
      }
      parent = it->second.index;
    }
    s.AddLeaf(records[k].catId, UnscrambleOrEmpty(records[k].scrambled), parent);
  }
  return Finish(s);
}

namespace {

constexpr char kIndexMagic[] = "korvane-leaves-3\n";
// Every array starts on this boundary, so that it can be read where it lies.
constexpr std::size_t kAlign = 8;

class Writer {
 public:
  void Number(std::uint64_t n) { out.append(reinterpret_cast<const char*>(&n), sizeof n); }
  template <typename T>
  void Array(const T* data, std::size_t count) {
    Number(count);
    out.append(reinterpret_cast<const char*>(data), count * sizeof(T));
    Pad();
  }
  void Pad() { out.append((kAlign - out.size() % kAlign) % kAlign, '\0'); }
  std::string out;
};

// Views what Writer wrote; any size that does not fit the bytes left fails the whole read.
class Reader {
 public:
  explicit Reader(std::string_view bytes, std::size_t at) : bytes_(bytes), at_(at) {}
  bool Number(std::uint64_t& n) {
    if (bytes_.size() - at_ < sizeof n) return false;
    std::memcpy(&n, bytes_.data() + at_, sizeof n);
    at_ += sizeof n;
    return true;
  }
  template <typename T>
  bool View(std::span<const T>& into) {
    static_assert(std::is_trivially_copyable_v<T> && alignof(T) <= kAlign);
    std::uint64_t count = 0;
    if (!Number(count) || count > (bytes_.size() - at_) / sizeof(T)) return false;
    const char* data = bytes_.data() + at_;
    if (reinterpret_cast<std::uintptr_t>(data) % alignof(T) != 0) return false;
    into = {reinterpret_cast<const T*>(data), static_cast<std::size_t>(count)};
    const std::size_t size = count * sizeof(T);
    at_ = std::min(bytes_.size(), at_ + size + (kAlign - size % kAlign) % kAlign);
    return true;
  }
  bool View(TextView& into) {
    std::span<const char16_t> units;
    if (!View(units)) return false;
    into = TextView(units.data(), units.size());
    return true;
  }
  bool AtEnd() const { return at_ == bytes_.size(); }

 private:
  std::string_view bytes_;
  std::size_t at_;
};

}  // namespace

SharedBytes ShareBytes(std::string bytes) { return SharedBytes::Of(std::move(bytes)); }

Suggester Suggester::Finish(const Builder& b) {
  Writer w;
  w.out = kIndexMagic;
  w.Pad();
  w.Array(b.catIds.data(), b.catIds.size());
  w.Array(b.plains.data(), b.plains.size());
  w.Array(b.parentPlains.data(), b.parentPlains.size());
  w.Array(b.leaves.data(), b.leaves.size());
  w.Array(b.parents.data(), b.parents.size());
  w.Array(b.levels.data(), b.levels.size());
  w.Array(b.leafGrams.data(), b.leafGrams.size());
  w.Array(b.leafGramBigram.data(), b.leafGramBigram.size());
  w.Array(b.parentGrams.data(), b.parentGrams.size());
  // What was just laid out reads back; a tree too big for the offsets would not.
  std::optional<Suggester> s = LoadLeaves(ShareBytes(std::move(w.out)));
  if (!s) throw FormatError("the category tree is too large to suggest from");
  return std::move(*s);
}

std::optional<Suggester> Suggester::LoadLeaves(SharedBytes shared) {
  if (!shared.owner) return std::nullopt;
  const std::string_view bytes = shared.bytes;
  const std::string_view magic = kIndexMagic;
  if (!bytes.starts_with(magic)) return std::nullopt;
  Reader r(bytes, std::min(bytes.size(), (magic.size() + kAlign - 1) / kAlign * kAlign));
  Suggester s;
  if (!r.View(s.catIds_) || !r.View(s.plains_) || !r.View(s.parentPlains_) || !r.View(s.leaves_) ||
      !r.View(s.parents_) || !r.View(s.levels_) || !r.View(s.leafGrams_) ||
      !r.View(s.leafGramBigram_) || !r.View(s.parentGrams_) || !r.AtEnd() ||
      s.leafGramBigram_.size() != s.leafGrams_.size()) {
    return std::nullopt;
  }
  // Every offset must stay inside its array, or a scoring pass would read past it.
  for (const Range& level : s.levels_) {
    if (level.from > level.to || level.to > s.parentGrams_.size()) return std::nullopt;
  }
  for (const Parent& p : s.parents_) {
    if (std::uint64_t{p.plainAt} + p.plainSize > s.parentPlains_.size() ||
        std::uint64_t{p.levelAt} + p.levelCount > s.levels_.size()) {
      return std::nullopt;
    }
  }
  for (const Leaf& leaf : s.leaves_) {
    if (std::uint64_t{leaf.catIdAt} + leaf.catIdSize > s.catIds_.size() ||
        std::uint64_t{leaf.plainAt} + leaf.plainSize > s.plains_.size() ||
        std::uint64_t{leaf.gramAt} + leaf.gramSize > s.leafGrams_.size() ||
        leaf.parent >= s.parents_.size() || !(leaf.nameWeight >= 0)) {
      return std::nullopt;
    }
  }
  s.blob_ = std::move(shared);
  return s;
}

const std::unordered_map<Text, std::uint32_t>& Suggester::ByCatId() const {
  if (byCatId_.empty() && !leaves_.empty()) {
    for (std::uint32_t l = 0; l < leaves_.size(); ++l) {
      byCatId_.try_emplace(Text(catIds_.substr(leaves_[l].catIdAt, leaves_[l].catIdSize)), l);
    }
  }
  return byCatId_;
}

bool Suggester::HasLeaf(const Text& catId) const { return ByCatId().contains(catId); }

CategoryMatch Suggester::LeafAt(std::size_t index) const {
  if (index >= leaves_.size()) throw std::out_of_range("no such leaf");
  const Leaf& leaf = leaves_[index];
  Text path;
  AppendShown(ParentPlain(parents_[leaf.parent]), path);
  AppendShown(plains_.substr(leaf.plainAt, leaf.plainSize), path);
  return {Text(catIds_.substr(leaf.catIdAt, leaf.catIdSize)), path};
}

Text Suggester::PathOf(const Text& catId) const {
  const auto it = ByCatId().find(catId);
  return it == ByCatId().end() ? Text() : LeafAt(it->second).path;
}

std::size_t Suggester::AddExamples(const std::vector<LabelledTitle>& examples) {
  if (examples.empty()) return 0;  // the catID index costs a text per leaf to make
  const auto& byCatId = ByCatId();
  std::size_t kept = 0;
  for (const LabelledTitle& example : examples) {
    const auto leaf = byCatId.find(example.catId);
    if (leaf == byCatId.end()) continue;
    const std::vector<TitleGram> grams = TitleGrams(NormalizeTitle(example.title));
    if (grams.empty()) continue;
    for (const TitleGram& g : grams) {
      Holders& holders = exampleIndex_[g.hash];
      ++holders.titles;
      auto at = std::find_if(holders.leaves.rbegin(), holders.leaves.rend(),
                             [&](const auto& h) { return h.first == leaf->second; });
      if (at == holders.leaves.rend()) {
        holders.leaves.emplace_back(leaf->second, 1);
      } else {
        ++at->second;
      }
    }
    const auto id = static_cast<std::uint32_t>(titleLeaf_.size());
    for (const TitleGram& g : grams) titleIndex_[g.hash].push_back(id);
    titleLeaf_.push_back(leaf->second);
    ++kept;
  }
  examples_ += kept;
  // A gram's rarity depends on every learnt title, so the lengths are made again.
  const auto total = static_cast<double>(titleLeaf_.size());
  titleNorm_.assign(titleLeaf_.size(), 0.0f);
  for (const auto& [hash, titles] : titleIndex_) {
    const double idf = std::log(1 + total / static_cast<double>(titles.size()));
    for (const std::uint32_t t : titles) titleNorm_[t] += static_cast<float>(idf * idf);
  }
  for (float& norm : titleNorm_) norm = std::sqrt(norm);
  return kept;
}

std::vector<Suggestion> Suggester::Suggest(TextView title, std::size_t limit) const {
  const std::vector<TitleGram> grams = TitleGrams(NormalizeTitle(title));
  if (grams.empty() || limit == 0 || leaves_.empty()) return {};
  const GramTable table(grams);
  const std::size_t nq = grams.size();

  // Which title grams each parent's levels hold, with the weight of the level.
  std::vector<Mark> parentMarks;
  std::vector<std::uint32_t> parentFrom(parents_.size() + 1);
  for (std::size_t p = 0; p < parents_.size(); ++p) {
    parentFrom[p] = static_cast<std::uint32_t>(parentMarks.size());
    const auto levels = levels_.subspan(parents_[p].levelAt, parents_[p].levelCount);
    for (std::size_t k = 0; k < levels.size(); ++k) {
      const float w = static_cast<float>(kLevelWeight[std::min(k, std::size(kLevelWeight) - 1)]);
      for (std::uint32_t g = levels[k].from; g < levels[k].to; ++g) {
        if (const int q = table.Find(parentGrams_[g]); q >= 0) {
          parentMarks.push_back({static_cast<std::uint32_t>(q), w});
        }
      }
    }
  }
  parentFrom[parents_.size()] = static_cast<std::uint32_t>(parentMarks.size());

  // The learnt titles' grams by leaf, each with its share of the learnt titles holding it: a
  // word every kind of goods uses tells little.
  struct ExampleMark {
    std::uint32_t leaf;
    Mark mark;
  };
  std::vector<ExampleMark> exampleMarks;
  for (std::size_t q = 0; q < nq; ++q) {
    const auto it = exampleIndex_.find(grams[q].hash);
    if (it == exampleIndex_.end()) continue;
    for (const auto& [l, titles] : it->second.leaves) {
      const double share = static_cast<double>(titles) / it->second.titles;
      exampleMarks.push_back(
          {l, {static_cast<std::uint32_t>(q), static_cast<float>(kExampleWeight * share)}});
    }
  }
  std::sort(exampleMarks.begin(), exampleMarks.end(),
            [](const ExampleMark& a, const ExampleMark& b) { return a.leaf < b.leaf; });

  // The likeness of the title to the most alike learnt title of each leaf.
  std::unordered_map<std::uint32_t, double> alike;
  if (!titleLeaf_.empty()) {
    const auto total = static_cast<double>(titleLeaf_.size());
    std::unordered_map<std::uint32_t, double> dot;
    double norm = 0;
    for (const TitleGram& g : grams) {
      const auto it = titleIndex_.find(g.hash);
      const double idf = std::log(
          1 + total / (it == titleIndex_.end() ? 1.0 : static_cast<double>(it->second.size())));
      norm += idf * idf;
      if (it == titleIndex_.end()) continue;
      for (const std::uint32_t t : it->second) dot[t] += idf * idf;
    }
    for (const auto& [t, value] : dot) {
      const double cosine = value / (std::sqrt(norm) * titleNorm_[t]);
      double& best = alike[titleLeaf_[t]];
      best = std::max(best, cosine);
    }
  }

  // One pass over the leaves: each one any title gram points at, with its marks; and in how
  // many leaves each gram appears.
  struct Candidate {
    std::uint32_t leaf, from, to;  // marks in candidateMarks
    float cover;                   // the name's grams the title holds, bigrams counted more
    bool otherSize;                // the leaf names a size and the title another one
  };
  std::vector<Candidate> candidates;
  std::vector<Mark> candidateMarks;
  std::vector<double> df(nq, 0);
  std::vector<std::uint32_t> stamp(nq, 0);
  std::size_t nextExample = 0;
  const auto titleSizes = static_cast<std::size_t>(
      std::count_if(grams.begin(), grams.end(), [](const TitleGram& g) { return g.number; }));
  for (std::uint32_t l = 0; l < leaves_.size(); ++l) {
    const Leaf& leaf = leaves_[l];
    const auto from = static_cast<std::uint32_t>(candidateMarks.size());
    float cover = 0;
    std::size_t sizesHeld = 0;
    bool sizeMissed = false;
    for (std::uint32_t g = leaf.gramAt; g < leaf.gramAt + leaf.gramSize; ++g) {
      if (const int q = table.Find(leafGrams_[g]); q >= 0) {
        candidateMarks.push_back({static_cast<std::uint32_t>(q), 1.0f});
        cover += (leafGramBigram_[g] & kBigramBit) ? static_cast<float>(kBigramWeight) : 1.0f;
        sizesHeld += (leafGramBigram_[g] & kSizeBit) ? 1 : 0;
      } else if (leafGramBigram_[g] & kSizeBit) {
        sizeMissed = true;
      }
    }
    candidateMarks.insert(candidateMarks.end(), parentMarks.begin() + parentFrom[leaf.parent],
                          parentMarks.begin() + parentFrom[leaf.parent + 1]);
    for (; nextExample < exampleMarks.size() && exampleMarks[nextExample].leaf == l;
         ++nextExample) {
      candidateMarks.push_back(exampleMarks[nextExample].mark);
    }
    const auto to = static_cast<std::uint32_t>(candidateMarks.size());
    if (from == to) continue;
    for (std::uint32_t m = from; m < to; ++m) {
      const std::uint32_t q = candidateMarks[m].gram;
      if (stamp[q] != l + 1) {
        stamp[q] = l + 1;
        df[q] += 1;
      }
    }
    candidates.push_back({l, from, to, cover, sizeMissed && sizesHeld < titleSizes});
  }

  const auto n = static_cast<double>(leaves_.size());
  std::vector<double> weight(nq, 0);
  double known = 0, unknown = 0;
  for (std::size_t q = 0; q < nq; ++q) {
    const double bigram = grams[q].bigram ? kBigramWeight : 1.0;
    if (df[q] == 0) {
      // A word no category knows points nowhere, but it is part of what the title says.
      unknown += kUnknownShare * std::log(1 + n) * bigram;
      continue;
    }
    weight[q] = std::log(1 + n / df[q]) * bigram;
    known += weight[q];
  }
  if (known == 0) return {};

  struct Scored {
    double score;
    std::uint32_t leaf;
  };
  std::vector<Scored> scored;
  std::vector<float> best(nq, 0);
  std::fill(stamp.begin(), stamp.end(), 0);
  std::uint32_t round = 0;
  for (const Candidate& c : candidates) {
    ++round;
    double explained = 0;
    // Each gram counts once, by the best place it is found in.
    for (std::uint32_t m = c.from; m < c.to; ++m) {
      const Mark& mark = candidateMarks[m];
      if (stamp[mark.gram] != round) {
        stamp[mark.gram] = round;
        best[mark.gram] = mark.weight;
        explained += mark.weight * weight[mark.gram];
      } else if (mark.weight > best[mark.gram]) {
        explained += (mark.weight - best[mark.gram]) * weight[mark.gram];
        best[mark.gram] = mark.weight;
      }
    }
    const Leaf& leaf = leaves_[c.leaf];
    const double nameShare =
        leaf.nameWeight > 0 ? std::min(1.0, static_cast<double>(c.cover / leaf.nameWeight)) : 0;
    double score = (1 - kNameCover) * explained / (known + unknown) + kNameCover * nameShare;
    if (const auto it = alike.find(c.leaf); it != alike.end()) {
      score = std::max(score, kAlike * it->second);
    }
    // Even a near copy of a learnt title is the wrong leaf when it names another size.
    if (c.otherSize) score *= kOtherSize;
    if (score > kFloor) scored.push_back({score, c.leaf});
  }

  // The second best is sorted too, even for one suggestion: it sets the first's confidence.
  const std::size_t count = std::min(limit, scored.size());
  const std::size_t sorted = std::min(std::max<std::size_t>(limit, 2), scored.size());
  std::partial_sort(scored.begin(), scored.begin() + static_cast<std::ptrdiff_t>(sorted),
                    scored.end(), [](const Scored& a, const Scored& b) {
                      return a.score != b.score ? a.score > b.score : a.leaf < b.leaf;
                    });
  std::vector<Suggestion> out;
  if (count == 0) return out;
  // A leaf close behind (or ahead) takes confidence away: the score less half the best other.
  const double first = scored[0].score;
  const double second = scored.size() > 1 ? scored[1].score : 0.0;
  for (std::size_t k = 0; k < count; ++k) {
    const double score = scored[k].score;
    const double other = k == 0 ? second : first;
    const double confidence = std::clamp(std::max(score - 0.5 * other, 0.02 * score), 0.0, 1.0);
    CategoryMatch leaf = LeafAt(scored[k].leaf);
    out.push_back(
        {std::move(leaf.catId), std::move(leaf.path), std::round(confidence * 1000) / 1000});
  }
  return out;
}

bool NeedsConfirming(const std::vector<Suggestion>& suggestions) {
  if (suggestions.empty()) return true;
  if (suggestions[0].confidence < kNeedsLook) return true;
  return suggestions.size() > 1 && suggestions[0].confidence - suggestions[1].confidence < kClose;
}

}  // namespace korvane
