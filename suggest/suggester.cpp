#include "suggest/suggester.h"

#include <algorithm>
#include <cmath>
#include <numeric>
#include <unordered_set>

#include "suggest/title_words.h"

namespace korvane {
namespace {

// How much a gram found only in a level above the leaf counts, the nearest level first.
constexpr double kLevelWeight[] = {0.45, 0.3, 0.2, 0.15};
constexpr double kBigramWeight = 1.6;
// How much a gram counts that only a learnt title of the leaf holds.
constexpr double kExampleWeight = 0.8;
// The share of the score that comes from covering the leaf's own name.
constexpr double kNameCover = 0.35;
// How much a gram no leaf knows weighs, as a share of the rarest known gram's weight.
constexpr double kUnknownShare = 0.25;
// Below this nothing in the title really points at a leaf.
constexpr double kFloor = 0.1;
constexpr double kNeedsLook = 0.45;
constexpr double kClose = 0.1;

std::vector<Text> SplitPath(const Text& path) {
  std::vector<Text> levels;
  std::size_t at = 0;
  for (std::size_t sep; (sep = path.find(u"==>", at)) != Text::npos; at = sep + 3) {
    levels.push_back(path.substr(at, sep - at));
  }
  levels.push_back(path.substr(at));
  return levels;
}

std::vector<std::uint64_t> Hashes(const std::vector<TitleGram>& grams) {
  std::vector<std::uint64_t> out;
  out.reserve(grams.size());
  for (const TitleGram& g : grams) out.push_back(g.hash);
  return out;
}

float GramWeight(const std::vector<TitleGram>& grams) {
  float w = 0;
  for (const TitleGram& g : grams) w += g.bigram ? static_cast<float>(kBigramWeight) : 1.0f;
  return w;
}

}  // namespace

Suggester::Suggester(const std::vector<CategoryMatch>& leaves) {
  std::unordered_map<Text, std::uint32_t> parentIndex;
  leaves_.reserve(leaves.size());
  for (const CategoryMatch& match : leaves) {
    if (byCatId_.contains(match.catId)) continue;
    std::vector<Text> levels = SplitPath(match.path);
    const Text name = levels.back();
    levels.pop_back();
    Text above;
    for (const Text& level : levels) above += level + u"\x01";
    auto [it, added] = parentIndex.try_emplace(above, static_cast<std::uint32_t>(parents_.size()));
    if (added) {
      Parent parent;
      for (auto level = levels.rbegin(); level != levels.rend(); ++level) {
        parent.levels.push_back(Hashes(TitleGrams(NormalizeTitle(*level))));
      }
      parents_.push_back(std::move(parent));
    }
    const std::vector<TitleGram> grams = TitleGrams(NormalizeTitle(name));
    byCatId_.emplace(match.catId, static_cast<std::uint32_t>(leaves_.size()));
    leaves_.push_back({match.catId, match.path, Hashes(grams), it->second, GramWeight(grams)});
  }
}

Text Suggester::PathOf(const Text& catId) const {
  const auto it = byCatId_.find(catId);
  return it == byCatId_.end() ? Text() : leaves_[it->second].path;
}

std::size_t Suggester::AddExamples(const std::vector<LabelledTitle>& examples) {
  std::size_t kept = 0;
  for (const LabelledTitle& example : examples) {
    const auto leaf = byCatId_.find(example.catId);
    if (leaf == byCatId_.end()) continue;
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
    ++kept;
  }
  examples_ += kept;
  return kept;
}

std::vector<Suggestion> Suggester::Suggest(TextView title, std::size_t limit) const {
  const Text normalized = NormalizeTitle(title);
  const std::vector<TitleGram> grams = TitleGrams(normalized);
  if (grams.empty() || limit == 0 || leaves_.empty()) return {};
  std::unordered_map<std::uint64_t, std::uint32_t> slot;
  for (std::uint32_t q = 0; q < grams.size(); ++q) slot.emplace(grams[q].hash, q);
  const auto find = [&slot](std::uint64_t hash) {
    const auto it = slot.find(hash);
    return it == slot.end() ? -1 : static_cast<int>(it->second);
  };

  // Which title grams each parent level and each leaf name holds.
  using Marks = std::vector<std::int32_t>;
  std::vector<std::vector<Marks>> parentMarks(parents_.size());
  for (std::size_t p = 0; p < parents_.size(); ++p) {
    for (const auto& level : parents_[p].levels) {
      Marks marks;
      for (const std::uint64_t h : level) {
        if (const int q = find(h); q >= 0) marks.push_back(q);
      }
      parentMarks[p].push_back(std::move(marks));
    }
  }
  // The title grams each leaf's learnt titles hold, each with the share of the learnt titles
  // holding it that are this leaf's: a word every kind of goods uses tells little.
  std::vector<Marks> exampleMarks(leaves_.size());
  std::vector<std::vector<double>> exampleShares(leaves_.size());
  for (std::size_t q = 0; q < grams.size(); ++q) {
    const auto it = exampleIndex_.find(grams[q].hash);
    if (it == exampleIndex_.end()) continue;
    for (const auto& [l, titles] : it->second.leaves) {
      exampleMarks[l].push_back(static_cast<int>(q));
      exampleShares[l].push_back(static_cast<double>(titles) / it->second.titles);
    }
  }
  // df: in how many leaves (own name, a level above or a learnt title) each title gram appears.
  std::vector<double> df(grams.size(), 0);
  std::vector<Marks> nameMarks(leaves_.size());
  std::vector<char> seen(grams.size(), 0);
  std::vector<char> marked(leaves_.size(), 0);
  for (std::size_t l = 0; l < leaves_.size(); ++l) {
    const Leaf& leaf = leaves_[l];
    for (const std::uint64_t h : leaf.name) {
      if (const int q = find(h); q >= 0) nameMarks[l].push_back(q);
    }
    bool any = !nameMarks[l].empty() || !exampleMarks[l].empty();
    for (const Marks& m : parentMarks[leaf.parent]) any = any || !m.empty();
    if (!any) continue;
    marked[l] = 1;
    std::fill(seen.begin(), seen.end(), 0);
    for (const int q : nameMarks[l]) seen[q] = 1;
    for (const int q : exampleMarks[l]) seen[q] = 1;
    for (const Marks& m : parentMarks[leaf.parent]) {
      for (const int q : m) seen[q] = 1;
    }
    for (std::size_t q = 0; q < grams.size(); ++q) df[q] += seen[q];
  }
  const double n = static_cast<double>(leaves_.size());
  std::vector<double> weight(grams.size(), 0);
  double known = 0;
  double unknown = 0;
  for (std::size_t q = 0; q < grams.size(); ++q) {
    const double bigram = grams[q].bigram ? kBigramWeight : 1.0;
    if (df[q] == 0) {
      // A word no category knows points nowhere, but it is part of what the title says.
      unknown += kUnknownShare * std::log(1 + n) * bigram;
      continue;
    }
    weight[q] = std::log(1 + n / df[q]) * bigram;
    known += weight[q];
  }

  struct Scored {
    double score;
    std::uint32_t leaf;
  };
  std::vector<Scored> scored;
  std::vector<double> got(grams.size());
  for (std::size_t l = 0; l < leaves_.size(); ++l) {
    const Leaf& leaf = leaves_[l];
    if (!marked[l] || known == 0) continue;
    double tree = 0;
    {
      std::fill(got.begin(), got.end(), 0.0);
      double cover = 0;
      for (const int q : nameMarks[l]) {
        got[q] = 1.0;
        cover += grams[q].bigram ? kBigramWeight : 1.0;
      }
      for (std::size_t k = 0; k < exampleMarks[l].size(); ++k) {
        const int q = exampleMarks[l][k];
        got[q] = std::max(got[q], kExampleWeight * exampleShares[l][k]);
      }
      const auto& levels = parentMarks[leaf.parent];
      for (std::size_t k = 0; k < levels.size(); ++k) {
        const double w = kLevelWeight[std::min<std::size_t>(k, std::size(kLevelWeight) - 1)];
        for (const int q : levels[k]) got[q] = std::max(got[q], w);
      }
      double explained = 0;
      for (std::size_t q = 0; q < grams.size(); ++q) explained += got[q] * weight[q];
      const double nameShare = leaf.nameWeight > 0 ? cover / leaf.nameWeight : 0;
      tree = (1 - kNameCover) * explained / known +
             kNameCover * std::min(1.0, nameShare) * (explained > 0 ? 1.0 : 0.0);
    }
    const double score = tree;
    if (score > kFloor) scored.push_back({score, static_cast<std::uint32_t>(l)});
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
    out.push_back({leaves_[scored[k].leaf].catId, leaves_[scored[k].leaf].path,
                   std::round(confidence * 1000) / 1000});
  }
  return out;
}

bool NeedsConfirming(const std::vector<Suggestion>& suggestions) {
  if (suggestions.empty()) return true;
  if (suggestions[0].confidence < kNeedsLook) return true;
  return suggestions.size() > 1 && suggestions[0].confidence - suggestions[1].confidence < kClose;
}

}  // namespace korvane
