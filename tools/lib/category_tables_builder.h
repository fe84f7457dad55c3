// The two published table files, built from the category tree with the client's own
// scrambler and checked by the client's own lookup.
#pragma once

#include <string>
#include <vector>

#include "platform/codec.h"
#include "text/text.h"
#include "tools/lib/category_tree.h"

namespace korvane::tools {

inline constexpr char kParentTableFile[] = "vexlo_f1.txt";
inline constexpr char kLeafTableFile[] = "vexlo_f2.txt";

struct TableTexts {
  Text parentTable;  // "i" parentId "d" scrambled("L1^L2^L3^") ... "i"
  Text leafTable;    // "#" catId "*" "i" parentId "d" scrambled(leaf name) ... "#"
};

struct TableFiles {
  std::string parentTable, leafTable;  // in the ANSI code page
};

struct BuiltTables {
  TableFiles files;
  TableTexts texts;  // the files as a client decodes them
};

// The plain text a parent record carries: its level names from the top down, each followed
// by "^", so that the leaf name can be appended directly.
Text PlainParentPath(const CategoryTree& tree, const std::string& parentId);

// Scrambles one plain text for a table record and proves it comes back: no "#", "i" or "*"
// in the scrambled form, representable in the code page, and unscrambled to the same text.
// Throws DataError with `what` and the reason otherwise.
Text ScrambleForTable(const Text& plain, Codec& codec, const std::string& what);

// Published leaves only; the tables never name an unpublished catID. Throws DataError naming
// the first record whose text cannot be scrambled safely.
TableTexts BuildTableTexts(const CategoryTree& tree, Codec& codec);
// The same, encoded: each table is encoded and decoded again in one call, and only when that
// does not give the texts back are the records tried one by one to name the culprit.
BuiltTables BuildTables(const CategoryTree& tree, Codec& codec);
TableFiles EncodeTables(const TableTexts& texts, Codec& codec);
TableTexts DecodeTables(const TableFiles& files, Codec& codec);

// Every published leaf must resolve to its display path; every unpublished leaf and every id
// in mustBeMissing must not be found. One message per problem; empty when all is well.
std::vector<std::string> VerifyTables(const CategoryTree& tree, const TableTexts& texts,
                                      const std::vector<std::string>& mustBeMissing = {});

// The same promise checked record by record in one pass, without the client's lookup (which
// searches the whole text per catID): for a service start over a large tree.
std::vector<std::string> CheckTablesRecordByRecord(
    const CategoryTree& tree, const TableTexts& texts,
    const std::vector<std::string>& mustBeMissing = {});

}  // namespace korvane::tools
