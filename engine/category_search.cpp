#include "engine/category_search.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <unordered_map>
#include <utility>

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
  if (unit >= 0xFF01 && unit <= 0xFF5E) {
    unit = static_cast<char16_t>(unit - 0xFEE0);
  } else if (unit == 0x3000) {
    unit = u' ';
  } else if (unit >= 0xFFE0 && unit <= 0xFFE6) {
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

// The size of a plain text as shown, each "^" as "==>".
std::size_t ShownSize(TextView plain) {
  return plain.size() + 2 * static_cast<std::size_t>(std::count(plain.begin(), plain.end(), u'^'));
}

// Whether word lies across the end of above and the start of name, as in the leaf's whole
// path; never across a level boundary, which no word holds.
bool Straddles(TextView above, TextView name, const Text& word) {
  if (word.size() < 2 || above.empty() || name.empty()) return false;
  if (above.back() == kFoldedLevel || name.front() == kFoldedLevel) return false;
  const std::size_t reach = word.size() - 1;
  Text seam(above.substr(above.size() - std::min(reach, above.size())));
  seam += name.substr(0, std::min(reach, name.size()));
  return seam.find(word) != Text::npos;
}

constexpr char kIndexFile[] = "find-index";
constexpr char kIndexMagic[] = "korvane-find-index 3 ";
constexpr std::uint64_t kDigestSeed = 0x9E3779B97F4A7C15ULL;

// A fast 64-bit digest of bytes, in four lanes of eight bytes so that the multiplies of one
// lane do not wait on another's: it tells tables apart, nothing more, and runs over both
// tables on every search.
std::uint64_t Digest(const void* data, std::size_t size, std::uint64_t h) {
  const auto* p = static_cast<const unsigned char*>(data);
  const auto mix = [](std::uint64_t& lane, std::uint64_t word) {
    lane ^= word;
    lane *= 0xFF51AFD7ED558CCDULL;
    lane ^= lane >> 29;
  };
  std::uint64_t lanes[4] = {h, h ^ 0x9E3779B97F4A7C15ULL, h ^ 0xC2B2AE3D27D4EB4FULL,
                            h ^ 0x165667B19E3779F9ULL};
  std::size_t k = 0;
  for (; k + 32 <= size; k += 32) {
    std::uint64_t words[4];
    std::memcpy(words, p + k, sizeof words);
    for (int lane = 0; lane < 4; ++lane) mix(lanes[lane], words[lane]);
  }
  for (; k + 8 <= size; k += 8) {
    std::uint64_t word;
    std::memcpy(&word, p + k, 8);
    mix(lanes[0], word);
  }
  std::uint64_t tail = 0;
  std::memcpy(&tail, p + k, size - k);
  mix(lanes[0], tail ^ (static_cast<std::uint64_t>(size - k) << 56));
  h = lanes[0];
  for (int lane = 1; lane < 4; ++lane) mix(h, lanes[lane]);
  h ^= h >> 33;
  h *= 0xC4CEB9FE1A85EC53ULL;
  return h ^ (h >> 33);
}

Text UnscrambleOrEmpty(TextView scrambled) {
  Text plain;
  Guarded([&] { plain = ShiftScramble(Text(scrambled), ScrambleMode::kUnscramble); });
  return plain;
}

}  // namespace

void AppendShown(TextView plain, Text& shown) {
  for (const char16_t unit : plain) {
    if (unit == u'^') {
      shown += u"==>";
    } else {
      shown += unit;
    }
  }
}

Text FoldForSearch(TextView text) {
  Text folded(text);
  for (char16_t& unit : folded) unit = FoldUnit(unit);
  return folded;
}

// The records are read as the lookup reads them: a parent record runs from "i" id "d" to the
// next "i" (a scrambled text holds no "i"), a leaf record from "#" id "*" to the next "#", and
// the leaf table's first record may lack its "#".
struct CategoryFinder::Built {
  Text text, folded;
  std::string catIds;
  std::vector<Parent> parents;
  std::vector<Leaf> leaves;
};

CategoryFinder::CategoryFinder(TextView leafTable, TextView parentTable) {
  auto built = std::make_shared<Built>();
  Text& text = built->text;
  std::string& catIds = built->catIds;
  std::vector<Parent>& parents = built->parents;
  std::vector<Leaf>& leaves = built->leaves;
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
  std::unordered_map<TextView, std::uint32_t> parentIndex;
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
    const auto [known, added] = leafIndex.try_emplace(catId, leaves.size());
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
    leaf.parent = kNoParent;
    if (const auto parent = parentRecords.find(parentId); parent != parentRecords.end()) {
      auto [index, unseen] = parentIndex.try_emplace(parentId, 0);
      if (unseen) {
        const Text plain = UnscrambleOrEmpty(parent->second);
        index->second = static_cast<std::uint32_t>(parents.size());
        parents.push_back({static_cast<std::uint32_t>(text.size()),
                           static_cast<std::uint32_t>(plain.size()),
                           static_cast<std::uint32_t>(ShownSize(plain))});
        text += plain;
      }
      leaf.parent = index->second;
    }
    const Text name = UnscrambleOrEmpty(leafScrambled);
    const std::string catIdUtf8 = ToUtf8(Text(catId));
    leaf.catIdAt = static_cast<std::uint32_t>(catIds.size());
    leaf.catIdSize = static_cast<std::uint32_t>(catIdUtf8.size());
    leaf.nameAt = static_cast<std::uint32_t>(text.size());
    leaf.nameSize = static_cast<std::uint32_t>(name.size());
    leaf.pathSize = static_cast<std::uint32_t>(
        ShownSize(name) + (leaf.parent == kNoParent ? 0 : parents[leaf.parent].shownSize));
    catIds += catIdUtf8;
    text += name;
    if (added) {
      leaves.push_back(leaf);
    } else {
      leaves[0] = leaf;
      firstGivesWay = false;  // later records of this catID change nothing
    }
  }
  built->folded.resize(text.size());
  for (std::size_t k = 0; k < text.size(); ++k) {
    built->folded[k] = text[k] == u'^' ? kFoldedLevel : FoldUnit(text[k]);
  }
  text_ = built->text;
  folded_ = built->folded;
  catIds_ = built->catIds;
  parents_ = built->parents;
  leaves_ = built->leaves;
  holder_ = std::move(built);
}

CategoryMatch CategoryFinder::LeafAt(std::size_t index) const {
  if (index >= leaves_.size()) throw std::out_of_range("leaf index");
  const Leaf& leaf = leaves_[index];
  const TextView text = text_;
  Text path;
  path.reserve(leaf.pathSize);
  if (leaf.parent != kNoParent) {
    const Parent& parent = parents_[leaf.parent];
    AppendShown(text.substr(parent.at, parent.size), path);
  }
  AppendShown(text.substr(leaf.nameAt, leaf.nameSize), path);
  return {FromUtf8(std::string_view(catIds_).substr(leaf.catIdAt, leaf.catIdSize)),
          std::move(path)};
}

std::vector<CategoryMatch> CategoryFinder::Find(const Text& query, std::size_t limit) const {
  const std::vector<Text> words = QueryWords(query);
  if (words.empty() || limit == 0) return {};

  const TextView folded = folded_;
  // Whether each parent's path holds each word, found once for all its leaves.
  std::vector<std::vector<bool>> inParent(words.size(), std::vector<bool>(parents_.size()));
  for (std::size_t w = 0; w < words.size(); ++w) {
    for (std::size_t p = 0; p < parents_.size(); ++p) {
      inParent[w][p] =
          folded.substr(parents_[p].at, parents_[p].size).find(words[w]) != TextView::npos;
    }
  }

  struct Hit {
    std::size_t aboveOnly, pathSize, index;
    bool operator<(const Hit& other) const {
      if (aboveOnly != other.aboveOnly) return aboveOnly < other.aboveOnly;
      if (pathSize != other.pathSize) return pathSize < other.pathSize;
      return index < other.index;
    }
  };
  std::vector<Hit> hits;
  for (std::size_t index = 0; index < leaves_.size(); ++index) {
    const Leaf& leaf = leaves_[index];
    const TextView name = folded.substr(leaf.nameAt, leaf.nameSize);
    const TextView above = leaf.parent == kNoParent ? TextView()
                                                    : folded.substr(parents_[leaf.parent].at,
                                                                    parents_[leaf.parent].size);
    std::size_t aboveOnly = 0;
    bool all = true;
    for (std::size_t w = 0; w < words.size(); ++w) {
      if (name.find(words[w]) != TextView::npos) continue;
      const bool found = leaf.parent != kNoParent &&
                         (inParent[w][leaf.parent] || Straddles(above, name, words[w]));
      if (!found) {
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

std::string CategoryFinder::ToIndex(const std::string& key) const {
  std::string bytes = std::string(kIndexMagic) + key + "\n";
  const auto put = [&](const void* data, std::size_t size) {
    bytes.append(static_cast<const char*>(data), size);
  };
  // Each part starts on a multiple of eight, so that it is read in place where it lies.
  const auto align = [&] { bytes.resize((bytes.size() + 7) / 8 * 8, '\0'); };
  const std::uint64_t sizes[] = {text_.size(), catIds_.size(), parents_.size(), leaves_.size()};
  put(sizes, sizeof sizes);
  align();
  put(text_.data(), text_.size() * sizeof(char16_t));
  align();
  put(folded_.data(), folded_.size() * sizeof(char16_t));
  align();
  put(catIds_.data(), catIds_.size());
  align();
  put(parents_.data(), parents_.size() * sizeof(Parent));
  align();
  put(leaves_.data(), leaves_.size() * sizeof(Leaf));
  return bytes;
}

std::optional<CategoryFinder> CategoryFinder::FromIndex(SharedBytes index, const std::string& key,
                                                        const std::function<void()>& beforeLoad) {
  const std::string head = std::string(kIndexMagic) + key + "\n";
  const std::string_view bytes = index.bytes;
  // The parts are read where they lie, which needs them where ToIndex put them.
  if (!index.owner || bytes.substr(0, head.size()) != head ||
      reinterpret_cast<std::uintptr_t>(bytes.data()) % alignof(std::uint64_t) != 0) {
    return std::nullopt;
  }
  std::size_t at = head.size();
  std::uint64_t sizes[4];
  if (bytes.size() - at < sizeof sizes) return std::nullopt;
  std::memcpy(sizes, bytes.data() + at, sizeof sizes);
  at += sizeof sizes;
  if (beforeLoad) beforeLoad();
  // A part of count items of size bytes each, from at (aligned first); nullptr when the rest
  // of the file is too short, so a damaged count reads nothing outside it.
  const auto part = [&](std::uint64_t count, std::size_t size) -> const char* {
    at = (at + 7) / 8 * 8;
    if (at > bytes.size() || count > (bytes.size() - at) / size) return nullptr;
    const char* start = bytes.data() + at;
    at += static_cast<std::size_t>(count) * size;
    return start;
  };
  const char* text = part(sizes[0], sizeof(char16_t));
  const char* folded = text == nullptr ? nullptr : part(sizes[0], sizeof(char16_t));
  const char* catIds = folded == nullptr ? nullptr : part(sizes[1], 1);
  const char* parents = catIds == nullptr ? nullptr : part(sizes[2], sizeof(Parent));
  const char* leaves = parents == nullptr ? nullptr : part(sizes[3], sizeof(Leaf));
  if (leaves == nullptr || at != bytes.size()) return std::nullopt;
  CategoryFinder finder;
  // NOLINTBEGIN(cppcoreguidelines-pro-type-reinterpret-cast): the parts were written from these
  // types, on this machine, at these alignments.
  finder.text_ = TextView(reinterpret_cast<const char16_t*>(text), sizes[0]);
  finder.folded_ = TextView(reinterpret_cast<const char16_t*>(folded), sizes[0]);
  finder.catIds_ = std::string_view(catIds, sizes[1]);
  finder.parents_ = {reinterpret_cast<const Parent*>(parents), sizes[2]};
  finder.leaves_ = {reinterpret_cast<const Leaf*>(leaves), sizes[3]};
  // NOLINTEND(cppcoreguidelines-pro-type-reinterpret-cast)
  finder.holder_ = std::move(index.owner);
  if (!finder.Valid()) return std::nullopt;
  return finder;
}

// Every position inside the text, so that a damaged index cannot read outside it.
bool CategoryFinder::Valid() const {
  const std::uint64_t size = text_.size();
  for (const Parent& parent : parents_) {
    if (std::uint64_t{parent.at} + parent.size > size) return false;
  }
  for (const Leaf& leaf : leaves_) {
    if (std::uint64_t{leaf.catIdAt} + leaf.catIdSize > catIds_.size()) return false;
    if (std::uint64_t{leaf.nameAt} + leaf.nameSize > size) return false;
    if (leaf.parent != kNoParent && leaf.parent >= parents_.size()) return false;
  }
  return true;
}

std::string TablesKey(const EncodedText& leafTable, const EncodedText& parentTable) {
  // Each table is digested as it is held, bytes or text, so neither is decoded for the key.
  std::uint64_t h = 0;
  if (const std::string_view* bytes = parentTable.Bytes()) {
    h = Digest(bytes->data(), bytes->size(), ~kDigestSeed ^ bytes->size());
  } else {
    const Text& text = *parentTable.HeldText();
    h = Digest(text.data(), text.size() * sizeof(char16_t), kDigestSeed ^ text.size());
  }
  if (const std::string_view* bytes = leafTable.Bytes()) {
    h = Digest(bytes->data(), bytes->size(), h ^ bytes->size());
  } else {
    const Text& text = *leafTable.HeldText();
    h = Digest(text.data(), text.size() * sizeof(char16_t), ~h ^ text.size());
  }
  char hex[17];
  std::snprintf(hex, sizeof hex, "%016llx", static_cast<unsigned long long>(h));
  return hex;
}

std::vector<CategoryMatch> CategorySearch::Find(const Text& query, std::size_t limit) {
  if (QueryWords(query).empty()) return {};
  if (!finder_) {
    const ServiceContact before = rt_.session.serviceContact;
    CategoryTables tables = FetchCategoryTables(rt_);
    if (tables.leafTable.empty() && rt_.session.serviceContact.UnreachableSince(before)) {
      if (std::optional<KeptTables> kept = KeptCategoryTables(rt_)) {
        tables = std::move(kept->tables);
        offlineSince_ = kept->confirmed;
      }
    }
    if (tables.leafTable.empty()) return {};
    // The list is built once per pair of tables and kept beside their copies.
    const std::string key = TablesKey(tables.leafTable, tables.parentTable);
    // Read where it lies; once its head shows the index of these tables, they go before the
    // list is read, so the two are never held at once.
    bool tablesGone = false;
    if (!indexRefused_) {
      finder_ = CategoryFinder::FromIndex(rt_.http.MapBeside(kIndexFile), key, [&] {
        // Moved out to be freed: assigning an empty value would keep their memory.
        const CategoryTables gone = std::move(tables);
        tablesGone = true;
      });
    }
    if (tablesGone && !finder_) {
      // A damaged index: the tables again, and a new list in its place.
      indexRefused_ = true;
      offlineSince_.reset();
      return Find(query, limit);
    }
    if (!finder_) {
      finder_.emplace(tables.leafTable.Decoded(), tables.parentTable.Decoded());
      rt_.http.WriteBeside(kIndexFile, finder_->ToIndex(key));
    }
  }
  return finder_->Find(query, limit);
}

}  // namespace korvane
