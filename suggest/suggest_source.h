// What a suggestion is made from, gathered through the runtime: the published leaves of the
// tables fetched now, and the history's titles with their categories.
#pragma once

#include <cstddef>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/runtime.h"
#include "suggest/suggester.h"

namespace korvane {

// The tables fetched, with every leaf in them; nullopt when no leaf table came. The history's
// examples are added when asked for and it can be read (a broken history leaves the tree
// alone).
std::optional<Suggester> LoadSuggester(Runtime& rt, bool withHistory = true);

// The leaves kept from an earlier run for tables of the same bytes: read returns what was kept
// under the key (null or empty when nothing), held for as long as the suggester lives; keep
// stores it. A front end with a place for files
// gives them; without, every load reads the tables whole.
struct KeptLeaves {
  std::function<SharedBytes(const std::string& key)> read;
  std::function<void(const std::string& key, std::string_view bytes)> keep;
};
std::optional<Suggester> LoadSuggester(Runtime& rt, bool withHistory, const KeptLeaves& kept);

// Every history row that names goods and a catID, as an example.
std::vector<LabelledTitle> HistoryExamples(Runtime& rt);

// The pairs of a file to learn from: a workbook with a "商品名称" and a "catID" column in its
// first row (the batch's own), or UTF-8 text of "title<TAB>catID" lines, a first line that is no
// such pair skipped as a header; text that is no UTF-8 is read as the batch reads its lists
// (a BOM, else the ANSI code page).
// Lines and rows that are no pair count as skipped with an empty title. Throws FormatError
// when the file is neither.
struct LabelledFile {
  std::vector<LabelledTitle> pairs;
  std::size_t malformed = 0;
};
LabelledFile ReadLabelledFile(const std::string& bytes, Codec& codec);

struct LearnCounts {
  std::size_t added = 0;
  std::size_t unknownCatId = 0;  // not a published leaf
  std::size_t emptyTitle = 0;    // a blank title, or a line that is no pair
};

// Adds the pairs whose catID is a leaf of the suggester and whose title is not blank to the
// history, in one go (bounded as the history is). Throws PlatformError when the history
// cannot be written.
LearnCounts LearnExamples(Runtime& rt, Suggester& suggester, const LabelledFile& file);

// Whether a refused main input reads like a goods title: several Han characters and no
// address or number.
bool LooksLikeTitle(const Text& input);

}  // namespace korvane
