#include "engine/category_search.h"

#include <algorithm>
#include <unordered_map>

#include "engine/category_tables.h"
#include "engine/fetch_category_tables.h"
#include "engine/kept_tables.h"
#include "text/guarded.h"

namespace korvane {
namespace {

// Stands between levels in the folded texts: no query word can hold it, so no word matches
// across a level boundary or matches the "==>" of the shown path.
constexpr char16_t kFoldedLevel = u'\x01';

char16_t FoldUnit(char16_t unit) {
  if (unit >= 0xFF01 && unit <= 0xFF5E)
    unit = static_cast<char16_t>(unit - 0xFEE0);
  else if (unit == 0x3000)
    unit = u' ';
  else if (unit >= 0xFFE0 && unit <= 0xFFE6) {
    static constexpr char16_t kSigns[] = {0x00A2, 0x00A3, 0x00AC, 0x00AF, 0x00A6, 0x00A5, 0x20A9};
    unit = kSigns[unit - 0xFFE0];
  }
  if (unit >= u'A' && unit <= u'Z') unit = static_cast<char16_t>(unit - u'A' + u'a');
  return unit;
}

bool IsBlankUnit(char16_t unit) { return unit <= 0x20; }  // after folding

std::vector<Text> QueryWords(const Text& query) {
  std::vector<Text> words;
  Text word;
  for (const char16_t unit : query) {
    const char16_t folded = FoldUnit(unit);
    if (IsBlankUnit(folded)) {
      if (!word.empty()) words.push_back(std::move(word));
      word.clear();
    } else {
      word += folded;
    }
  }
  if (!word.empty()) words.push_back(std::move(word));
  return words;
}

// A plain table text appended in both forms: shown ("^" as "==>") and folded.
void AppendPlain(TextView plain, Text& shown, Text& folded) {
  for (const char16_t unit : plain) {
    if (unit == u'^') {
      shown += u"==>";
      folded += kFoldedLevel;
    } else {
      shown += unit;
      folded += FoldUnit(unit);
    }
  }
}

Text UnscrambleOrEmpty(TextView scrambled) {
  Text plain;
  Guarded([&] { plain = ShiftScramble(Text(scrambled), ScrambleMode::kUnscramble); });
  return plain;
}

}  // namespace

Text FoldForSearch(TextView text) {
  Text folded(text);
  for (char16_t& unit : folded) unit = FoldUnit(unit);
  return folded;
}

// The records are read as the lookup reads them: a parent record runs from "i" id "d" to the
// next "i" (a scrambled text holds no "i"), a leaf record from "#" id "*" to the next "#", and
// the leaf table's first record may lack its "#".
CategoryFinder::CategoryFinder(TextView leafTable, TextView parentTable) {
  // Each parent's scrambled path, the first record of an id winning; unscrambled on first use.
  std::unordered_map<TextView, TextView> parentRecords;
  for (std::size_t at = parentTable.find(u'i'); at != TextView::npos;) {
    const std::size_t next = parentTable.find(u'i', at + 1);
    if (next == TextView::npos) break;  // not closed
    const TextView record = parentTable.substr(at + 1, next - at - 1);
    const std::size_t d = record.find(u'd');
    if (d != TextView::npos) parentRecords.try_emplace(record.substr(0, d), record.substr(d + 1));
    at = next;
  }
  std::unordered_map<TextView, Text> parentPlain;
  std::unordered_map<TextView, std::size_t> leafIndex;

  // The lookup searches for "#" catID "*" first, so a first record without its "#" gives way
  // to a later record of the same catID.
  const bool headless = !leafTable.empty() && leafTable[0] != u'#';
  bool firstGivesWay = headless;
  std::size_t at = headless ? 0 : 1;
  while (at < leafTable.size()) {
    const std::size_t end = leafTable.find(u'#', at);
    if (end == TextView::npos) break;  // not closed: the lookup finds no path
    const TextView record = leafTable.substr(at, end - at);
    at = end + 1;
    const std::size_t star = record.find(u'*');
    if (star == TextView::npos) continue;
    const TextView catId = record.substr(0, star);
    const auto [known, added] = leafIndex.try_emplace(catId, leaves_.size());
    if (!added && !(firstGivesWay && known->second == 0)) continue;
    const TextView rest = record.substr(star);
    // The parent id lies between the first "i" and the first "d" with something between.
    const std::size_t i = rest.find(u'i');
    const std::size_t d = rest.find(u'd');
    TextView parentId;
    if (i != TextView::npos && d != TextView::npos && d > i + 1) {
      parentId = rest.substr(i + 1, d - i - 1);
    }
    const TextView leafScrambled = d == TextView::npos ? TextView() : rest.substr(d + 1);

    Leaf leaf{};
    leaf.catIdAt = catIds_.size();
    leaf.catIdSize = catId.size();
    catIds_ += catId;
    leaf.pathAt = paths_.size();
    leaf.foldedAt = folded_.size();
    if (const auto parent = parentRecords.find(parentId); parent != parentRecords.end()) {
      auto [plain, unseen] = parentPlain.try_emplace(parentId);
      if (unseen) plain->second = UnscrambleOrEmpty(parent->second);
      AppendPlain(plain->second, paths_, folded_);
    }
    leaf.nameAt = folded_.size() - leaf.foldedAt;
    AppendPlain(UnscrambleOrEmpty(leafScrambled), paths_, folded_);
    leaf.pathSize = paths_.size() - leaf.pathAt;
    leaf.foldedSize = folded_.size() - leaf.foldedAt;
    if (added) {
      leaves_.push_back(leaf);
    } else {
      leaves_[0] = leaf;
      firstGivesWay = false;  // later records of this catID change nothing
    }
  }
}

CategoryMatch CategoryFinder::LeafAt(std::size_t index) const {
  const Leaf& leaf = leaves_.at(index);
  return {catIds_.substr(leaf.catIdAt, leaf.catIdSize), paths_.substr(leaf.pathAt, leaf.pathSize)};
}

std::vector<CategoryMatch> CategoryFinder::Find(const Text& query, std::size_t limit) const {
  const std::vector<Text> words = QueryWords(query);
  if (words.empty() || limit == 0) return {};

  struct Hit {
    std::size_t aboveOnly, pathSize, index;
    bool operator<(const Hit& other) const {
      if (aboveOnly != other.aboveOnly) return aboveOnly < other.aboveOnly;
      if (pathSize != other.pathSize) return pathSize < other.pathSize;
      return index < other.index;
    }
  };
  std::vector<Hit> hits;
  const TextView folded = folded_;
  for (std::size_t index = 0; index < leaves_.size(); ++index) {
    const Leaf& leaf = leaves_[index];
    const TextView text = folded.substr(leaf.foldedAt, leaf.foldedSize);
    const TextView name = text.substr(leaf.nameAt);
    std::size_t aboveOnly = 0;
    bool all = true;
    for (const Text& word : words) {
      if (name.find(word) != TextView::npos) continue;
      if (text.find(word) == TextView::npos) {
        all = false;
        break;
      }
      ++aboveOnly;
    }
    if (all) hits.push_back({aboveOnly, leaf.pathSize, index});
  }
  const std::size_t count = std::min(limit, hits.size());
  std::partial_sort(hits.begin(), hits.begin() + static_cast<std::ptrdiff_t>(count), hits.end());

  std::vector<CategoryMatch> matches;
  matches.reserve(count);
  for (std::size_t k = 0; k < count; ++k) matches.push_back(LeafAt(hits[k].index));
  return matches;
}

std::vector<CategoryMatch> CategorySearch::Find(const Text& query, std::size_t limit) {
  if (QueryWords(query).empty()) return {};
  if (!finder_) {
    const ServiceContact before = rt_.serviceContact;
    CategoryTables tables = FetchCategoryTables(rt_);
    if (tables.leafTable.empty() && rt_.serviceContact.UnreachableSince(before)) {
      if (std::optional<KeptTables> kept = KeptCategoryTables(rt_)) {
        tables = std::move(kept->tables);
        offlineSince_ = kept->confirmed;
      }
    }
    if (tables.leafTable.empty()) return {};
    finder_.emplace(tables.leafTable.Decoded(), tables.parentTable);
  }
  return finder_->Find(query, limit);
}

}  // namespace korvane
