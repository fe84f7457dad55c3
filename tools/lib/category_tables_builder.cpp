#include "tools/lib/category_tables_builder.h"

#include <algorithm>
#include <map>
#include <optional>
#include <utility>

#include "engine/category_tables.h"
#include "text/error.h"

namespace korvane::tools {

Text PlainParentPath(const CategoryTree& tree, const std::string& parentId) {
  Text path;
  for (const Text& name : tree.LevelNames(parentId)) path += name + u"^";
  return path;
}

Text ScrambleForTable(const Text& plain, Codec& codec, const std::string& what) {
  Text scrambled;
  try {
    scrambled = ShiftScramble(plain, ScrambleMode::kScramble);
  } catch (const Error& e) {
    throw DataError(what + ": cannot be scrambled: " + e.what());
  }
  for (char16_t forbidden : {u'#', u'i', u'*'}) {
    if (scrambled.find(forbidden) != Text::npos) {
      throw DataError(what + ": the scrambled text holds \"" + ToUtf8(Text(1, forbidden)) +
                      "\", which would break the record");
    }
  }
  try {
    if (codec.DecodeAnsi(codec.EncodeAnsi(scrambled)) != scrambled) {
      throw DataError(what + ": the scrambled text does not survive the code page");
    }
  } catch (const Error& e) {
    throw DataError(what + ": the scrambled text does not fit the code page: " + e.what());
  }
  Text back;
  try {
    back = ShiftScramble(scrambled, ScrambleMode::kUnscramble);
  } catch (const Error& e) {
    throw DataError(what + ": the scrambled text does not unscramble: " + e.what());
  }
  if (back != plain) throw DataError(what + ": the scrambled text unscrambles to another text");
  return scrambled;
}

namespace {

std::string Describe(const CategoryNode& node, const char* kind) {
  return node.where + kind + " " + node.catId + " \"" + ToUtf8(node.name) + "\"";
}

}  // namespace

TableTexts BuildTableTexts(const CategoryTree& tree, Codec& codec) {
  TableTexts texts;
  for (const CategoryNode* parent : tree.PublishedParents()) {
    texts.parentTable += u"i" + FromUtf8(parent->catId) + u"d" +
                         ScrambleForTable(PlainParentPath(tree, parent->catId), codec,
                                          Describe(*parent, "parent path of"));
  }
  texts.parentTable += u"i";
  for (const CategoryNode* leaf : tree.Leaves()) {
    if (!leaf->published) continue;
    texts.leafTable += u"#" + FromUtf8(leaf->catId) + u"*i" + FromUtf8(leaf->parentId) + u"d" +
                       ScrambleForTable(leaf->name, codec, Describe(*leaf, "leaf"));
  }
  texts.leafTable += u"#";
  return texts;
}

TableFiles EncodeTables(const TableTexts& texts, Codec& codec) {
  return {codec.EncodeAnsi(texts.parentTable), codec.EncodeAnsi(texts.leafTable)};
}

TableTexts DecodeTables(const TableFiles& files, Codec& codec) {
  return {codec.DecodeAnsi(files.parentTable), codec.DecodeAnsi(files.leafTable)};
}

std::vector<std::string> VerifyTables(const CategoryTree& tree, const TableTexts& texts,
                                      const std::vector<std::string>& mustBeMissing) {
  std::vector<std::string> problems;
  for (const CategoryNode* leaf : tree.Leaves()) {
    const TableLookup found =
        LookupCategoryInTables(FromUtf8(leaf->catId), texts.leafTable, texts.parentTable);
    if (!leaf->published) {
      if (found.kind != TableLookup::Kind::kNotFound) {
        problems.push_back(Describe(*leaf, "unpublished leaf") +
                           ": the tables find it, so the resolution script is never asked");
      }
      continue;
    }
    const Text expected = tree.DisplayPath(leaf->catId);
    if (found.kind != TableLookup::Kind::kPath) {
      problems.push_back(Describe(*leaf, "leaf") + ": not found as a complete record");
    } else if (found.path != expected) {
      problems.push_back(Describe(*leaf, "leaf") + ": resolves to \"" + ToUtf8(found.path) +
                         "\" instead of \"" + ToUtf8(expected) + "\"");
    }
  }
  for (const std::string& catId : mustBeMissing) {
    const TableLookup found =
        LookupCategoryInTables(FromUtf8(catId), texts.leafTable, texts.parentTable);
    if (found.kind != TableLookup::Kind::kNotFound) {
      problems.push_back("catID " + catId + " should be unknown to the tables but is found");
    }
  }
  return problems;
}

namespace {

struct LeafRecord {
  std::string parentId;
  Text scrambled;
};

// Splits "S a S b S" into {a, b}; nullopt when the text does not start and end with S.
std::optional<std::vector<Text>> Records(const Text& table, char16_t separator) {
  if (table.empty() || table.front() != separator || table.back() != separator) return std::nullopt;
  std::vector<Text> parts = Split(table, separator);
  return std::vector<Text>(parts.begin() + 1, parts.end() - 1);
}

Text UnscrambleOrMark(const Text& scrambled) {
  try {
    return ShiftScramble(scrambled, ScrambleMode::kUnscramble);
  } catch (const Error&) {
    return u"\uFFFD";
  }
}

}  // namespace

std::vector<std::string> CheckTablesRecordByRecord(const CategoryTree& tree,
                                                   const TableTexts& texts,
                                                   const std::vector<std::string>& mustBeMissing) {
  std::vector<std::string> problems;
  const auto parentRecords = Records(texts.parentTable, u'i');
  const auto leafRecords = Records(texts.leafTable, u'#');
  if (!parentRecords) problems.emplace_back("the parent table does not start and end with \"i\"");
  if (!leafRecords) problems.emplace_back("the leaf table does not start and end with \"#\"");
  if (!problems.empty()) return problems;

  std::map<std::string, Text> parents;
  for (const Text& record : *parentRecords) {
    const std::optional<Text> id = Before(record, u"d");
    if (!id) {
      problems.push_back(R"(parent record ")" + ToUtf8(record) + R"(" has no "d")");
      continue;
    }
    parents[ToUtf8(*id)] = *After(record, u"d");
  }
  std::map<std::string, LeafRecord> leaves;
  for (const Text& record : *leafRecords) {
    const std::optional<Text> id = Before(record, u"*i");
    const std::optional<Text> rest = After(record, u"*i");
    if (!id || !rest || !Contains(*rest, u"d")) {
      problems.push_back("leaf record \"" + ToUtf8(record) + "\" is not catID*i parentId d text");
      continue;
    }
    leaves[ToUtf8(*id)] = {ToUtf8(*Before(*rest, u"d")), *After(*rest, u"d")};
  }

  std::size_t published = 0;
  for (const CategoryNode* leaf : tree.Leaves()) {
    if (!leaf->published) continue;
    ++published;
    const auto found = leaves.find(leaf->catId);
    if (found == leaves.end()) {
      problems.push_back(Describe(*leaf, "leaf") + ": no record");
      continue;
    }
    const auto parent = parents.find(found->second.parentId);
    const Text parentPath = parent == parents.end() ? Text() : UnscrambleOrMark(parent->second);
    const Text path =
        ReplaceAll(parentPath + UnscrambleOrMark(found->second.scrambled), u"^", u"==>");
    if (found->second.parentId != leaf->parentId || path != tree.DisplayPath(leaf->catId)) {
      problems.push_back(Describe(*leaf, "leaf") + ": resolves to \"" + ToUtf8(path) + "\"");
    }
  }
  if (leaves.size() != published) {
    problems.push_back("the leaf table holds " + std::to_string(leaves.size()) + " records for " +
                       std::to_string(published) + " published leaves");
  }

  std::vector<std::string> missing = mustBeMissing;
  for (const CategoryNode* leaf : tree.Leaves()) {
    if (!leaf->published) missing.push_back(leaf->catId);
  }
  // "Some record id ends with catId" is "some reversed id starts with the reversed catId",
  // which a binary search over the sorted reversed ids answers.
  std::vector<std::string> reversedIds;
  reversedIds.reserve(leaves.size());
  for (const auto& entry : leaves)
    reversedIds.emplace_back(entry.first.rbegin(), entry.first.rend());
  std::sort(reversedIds.begin(), reversedIds.end());
  for (const std::string& catId : missing) {
    const std::string reversed(catId.rbegin(), catId.rend());
    const auto at = std::lower_bound(reversedIds.begin(), reversedIds.end(), reversed);
    if (at == reversedIds.end() || at->compare(0, reversed.size(), reversed) != 0) continue;
    std::string problem = "catID ";
    problem.append(catId)
        .append(" would be found in the record of ")
        .append(at->rbegin(), at->rend());
    problems.push_back(std::move(problem));
  }
  return problems;
}

}  // namespace korvane::tools
