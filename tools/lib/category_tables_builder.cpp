#include "tools/lib/category_tables_builder.h"

#include <algorithm>
#include <optional>
#include <string_view>
#include <utility>

#include "engine/category_tables.h"
#include "platform/codec/iconv_codec.h"
#include "text/error.h"
#include "tools/lib/position_index.h"
#include "tools/lib/unit_table_encoder.h"

namespace korvane::tools {

Text PlainParentPath(const CategoryTree& tree, const std::string& parentId) {
  Text path;
  if (const CategoryNode* parent = tree.Find(parentId)) {
    tree.AppendLevelNames(*parent, u"", u"^", path);
  }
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

std::string Describe(const CategoryTree& tree, const CategoryNode& node, const char* kind) {
  return tree.Where(node) + kind + " " + node.catId + " \"" + ToUtf8(node.name) + "\"";
}

void AppendAscii(std::string_view digits, Text& out) { out.append(digits.begin(), digits.end()); }

// Every record scrambled and proved on its own, so that the first record that cannot stand in
// the tables is named.
TableTexts BuildRecordByRecord(const CategoryTree& tree, Codec& codec) {
  TableTexts texts;
  for (const CategoryNode* parent : tree.PublishedParents()) {
    texts.parentTable += u"i" + FromUtf8(parent->catId) + u"d" +
                         ScrambleForTable(PlainParentPath(tree, parent->catId), codec,
                                          Describe(tree, *parent, "parent path of"));
  }
  texts.parentTable += u"i";
  for (const CategoryNode* leaf : tree.Leaves()) {
    if (!leaf->published) continue;
    texts.leafTable += u"#" + FromUtf8(leaf->catId) + u"*i" + FromUtf8(leaf->parentId) + u"d" +
                       ScrambleForTable(leaf->name, codec, Describe(tree, *leaf, "leaf"));
  }
  texts.leafTable += u"#";
  return texts;
}

// ScrambleForTable's checks but the code page's, without a message: false when the record
// needs the record-by-record path to be judged.
bool AppendScrambled(const Text& plain, Text& out) {
  try {
    const Text scrambled = ShiftScramble(plain, ScrambleMode::kScramble);
    if (scrambled.find_first_of(u"#i*") != Text::npos) return false;
    if (ShiftScramble(scrambled, ScrambleMode::kUnscramble) != plain) return false;
    out += scrambled;
    return true;
  } catch (const Error&) {
    return false;
  }
}

// Both tables in one buffer each; nullopt when some record fails a check.
std::optional<TableTexts> BuildInOnePass(const CategoryTree& tree) {
  TableTexts texts;
  const std::vector<const CategoryNode*> parents = tree.PublishedParents();
  const std::vector<const CategoryNode*> leaves = tree.Leaves();
  // About what the synthetic and the bundled trees take, so that the buffers rarely grow.
  texts.parentTable.reserve(parents.size() * 48);
  texts.leafTable.reserve(leaves.size() * 32);
  Text plain;
  for (const CategoryNode* parent : parents) {
    plain.clear();
    tree.AppendLevelNames(*parent, u"", u"^", plain);
    texts.parentTable += u'i';
    AppendAscii(parent->catId, texts.parentTable);
    texts.parentTable += u'd';
    if (!AppendScrambled(plain, texts.parentTable)) return std::nullopt;
  }
  texts.parentTable += u'i';
  for (const CategoryNode* leaf : leaves) {
    if (!leaf->published) continue;
    texts.leafTable += u'#';
    AppendAscii(leaf->catId, texts.leafTable);
    texts.leafTable += u"*i";
    AppendAscii(leaf->parentId, texts.leafTable);
    texts.leafTable += u'd';
    if (!AppendScrambled(leaf->name, texts.leafTable)) return std::nullopt;
  }
  texts.leafTable += u'#';
  return texts;
}

// The tables built in one pass and proved through the code page as whole texts; a record
// that fails is looked for only then. files is empty when the records were built one by one.
struct Built {
  TableTexts texts;
  std::optional<TableFiles> files;
};

// A whole table through the unit table when the code page has one, otherwise through codec.
std::string EncodeTable(const Text& text, Codec& codec, UnitTableEncoder* units) {
  if (units != nullptr) {
    if (std::optional<std::string> bytes = units->Encode(text)) return std::move(*bytes);
  }
  return codec.EncodeAnsi(text);
}

Built BuildChecked(const CategoryTree& tree, Codec& codec) {
  if (std::optional<TableTexts> texts = BuildInOnePass(tree)) {
    const auto* iconvCodec = dynamic_cast<const IconvCodec*>(&codec);
    const std::unique_ptr<UnitTableEncoder> units =
        iconvCodec != nullptr ? UnitTableEncoder::For(iconvCodec->CodePage()) : nullptr;
    try {
      TableFiles files{EncodeTable(texts->parentTable, codec, units.get()),
                       EncodeTable(texts->leafTable, codec, units.get())};
      // Each character's bytes are read back on their own, so whole tables come back exactly
      // when every record does.
      const TableTexts back = DecodeTables(files, codec);
      if (back.parentTable == texts->parentTable && back.leafTable == texts->leafTable) {
        return {std::move(*texts), std::move(files)};
      }
    } catch (const Error&) {
    }
  }
  return {BuildRecordByRecord(tree, codec), std::nullopt};
}

}  // namespace

TableTexts BuildTableTexts(const CategoryTree& tree, Codec& codec) {
  return BuildChecked(tree, codec).texts;
}

BuiltTables BuildTables(const CategoryTree& tree, Codec& codec) {
  Built built = BuildChecked(tree, codec);
  if (built.files) return {std::move(*built.files), std::move(built.texts)};
  TableFiles files = EncodeTables(built.texts, codec);
  TableTexts decoded = DecodeTables(files, codec);
  return {std::move(files), std::move(decoded)};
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
        problems.push_back(Describe(tree, *leaf, "unpublished leaf") +
                           ": the tables find it, so the resolution script is never asked");
      }
      continue;
    }
    const Text expected = tree.DisplayPath(leaf->catId);
    if (found.kind != TableLookup::Kind::kPath) {
      problems.push_back(Describe(tree, *leaf, "leaf") + ": not found as a complete record");
    } else if (found.path != expected) {
      problems.push_back(Describe(tree, *leaf, "leaf") + ": resolves to \"" + ToUtf8(found.path) +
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

// The records of "S a S b S" as views: {a, b}; nullopt when the text does not start and end
// with S.
std::optional<std::vector<TextView>> Records(TextView table, char16_t separator) {
  if (table.empty() || table.front() != separator || table.back() != separator) return std::nullopt;
  std::vector<TextView> records;
  std::size_t start = 1;
  for (std::size_t end = table.find(separator, start); end != TextView::npos;
       end = table.find(separator, start)) {
    records.push_back(table.substr(start, end - start));
    start = end + 1;
  }
  // A one-unit table is the separator alone and holds no record.
  return records;
}

// ToUtf8 of a record's id; ids are ASCII digits but for a damaged file.
std::string IdKey(TextView id) {
  if (std::all_of(id.begin(), id.end(), [](char16_t c) { return c < 0x80; })) {
    return std::string(id.begin(), id.end());
  }
  return ToUtf8(Text(id));
}

// Appends text with every "^" shown as "==>".
void AppendShowingLevels(const Text& text, Text& out) {
  for (const char16_t c : text) {
    if (c == u'^') {
      out += u"==>";
    } else {
      out += c;
    }
  }
}

// copy is a buffer of the caller's, so that a view is not copied into a new text each time.
Text UnscrambleOrMark(TextView scrambled, Text& copy) {
  try {
    copy.assign(scrambled);
    return ShiftScramble(copy, ScrambleMode::kUnscramble);
  } catch (const Error&) {
    return u"\uFFFD";
  }
}

// Whether a comes before b when both are read from their last character to their first, bytes
// compared as unsigned, as std::string compares.
bool ReversedLess(std::string_view a, std::string_view b) {
  return std::lexicographical_compare(
      a.rbegin(), a.rend(), b.rbegin(), b.rend(),
      [](char x, char y) { return static_cast<unsigned char>(x) < static_cast<unsigned char>(y); });
}

// Records by id, the last of an id winning, as a map assigned record by record would keep.
template <class Entry>
class RecordsById {
 public:
  explicit RecordsById(std::size_t count) {
    entries_.reserve(count);
    index_.Reserve(count);
  }
  Entry& Put(std::string id) {
    if (const std::optional<std::uint32_t> at = Find(id)) return entries_[*at];
    entries_.emplace_back().id = std::move(id);
    index_.Add(static_cast<std::uint32_t>(entries_.size() - 1), KeyOf());
    return entries_.back();
  }
  Entry* Get(std::string_view id) {
    const std::optional<std::uint32_t> at = Find(id);
    return at ? &entries_[*at] : nullptr;
  }
  const std::vector<Entry>& entries() const { return entries_; }

 private:
  auto KeyOf() const {
    return [this](std::uint32_t at) -> std::string_view { return entries_[at].id; };
  }
  std::optional<std::uint32_t> Find(std::string_view id) const { return index_.Find(id, KeyOf()); }

  std::vector<Entry> entries_;
  PositionIndex index_;
};

struct ParentEntry {
  std::string id;
  TextView scrambled;
  std::optional<Text> plain;  // unscrambled once, for all its leaves
};

struct LeafEntry {
  std::string id;
  std::string parentId;
  TextView scrambled;
};

struct MissingEntry {
  std::string id;
  const std::string* holder = nullptr;  // the record id that ends with it, if any
};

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

  RecordsById<ParentEntry> parents(parentRecords->size());
  for (const TextView record : *parentRecords) {
    const std::optional<TextView> id = ViewBefore(record, u"d");
    if (!id) {
      problems.push_back(R"(parent record ")" + ToUtf8(Text(record)) + R"(" has no "d")");
      continue;
    }
    ParentEntry& entry = parents.Put(IdKey(*id));
    entry.scrambled = *ViewAfter(record, u"d");
  }
  RecordsById<LeafEntry> leaves(leafRecords->size());
  for (const TextView record : *leafRecords) {
    const std::optional<TextView> id = ViewBefore(record, u"*i");
    const std::optional<TextView> rest = ViewAfter(record, u"*i");
    if (!id || !rest || !Contains(*rest, u"d")) {
      problems.push_back("leaf record \"" + ToUtf8(Text(record)) +
                         "\" is not catID*i parentId d text");
      continue;
    }
    LeafEntry& entry = leaves.Put(IdKey(*id));
    entry.parentId = IdKey(*ViewBefore(*rest, u"d"));
    entry.scrambled = *ViewAfter(*rest, u"d");
  }

  std::size_t published = 0;
  Text path, expected, copy;
  const std::vector<const CategoryNode*> treeLeaves = tree.Leaves();
  for (const CategoryNode* leaf : treeLeaves) {
    if (!leaf->published) continue;
    ++published;
    const LeafEntry* found = leaves.Get(leaf->catId);
    if (found == nullptr) {
      problems.push_back(Describe(tree, *leaf, "leaf") + ": no record");
      continue;
    }
    path.clear();
    if (ParentEntry* parent = parents.Get(found->parentId)) {
      if (!parent->plain) parent->plain = UnscrambleOrMark(parent->scrambled, copy);
      AppendShowingLevels(*parent->plain, path);
    }
    AppendShowingLevels(UnscrambleOrMark(found->scrambled, copy), path);
    expected.clear();
    tree.AppendLevelNames(*leaf, u"==>", u"", expected);
    if (found->parentId != leaf->parentId || path != expected) {
      problems.push_back(Describe(tree, *leaf, "leaf") + ": resolves to \"" + ToUtf8(path) + "\"");
    }
  }
  if (leaves.entries().size() != published) {
    problems.push_back("the leaf table holds " + std::to_string(leaves.entries().size()) +
                       " records for " + std::to_string(published) + " published leaves");
  }

  std::vector<std::string> missing = mustBeMissing;
  for (const CategoryNode* leaf : treeLeaves) {
    if (!leaf->published) missing.push_back(leaf->catId);
  }
  // Each record id is asked, by its tails of the lengths the missing ids have, whether it ends
  // with one of them. Of several, the one named is the least as read from the end (the first
  // of the ids sorted by their reversed digits).
  RecordsById<MissingEntry> unique(missing.size());
  std::vector<std::size_t> missingAt;  // per missing id, its place in unique
  for (const std::string& catId : missing) {
    missingAt.push_back(static_cast<std::size_t>(&unique.Put(catId) - unique.entries().data()));
  }
  std::vector<std::size_t> lengths;
  for (const MissingEntry& entry : unique.entries()) lengths.push_back(entry.id.size());
  std::sort(lengths.begin(), lengths.end());
  lengths.erase(std::unique(lengths.begin(), lengths.end()), lengths.end());
  for (const LeafEntry& entry : leaves.entries()) {
    const std::string_view id = entry.id;
    for (const std::size_t length : lengths) {
      if (length > id.size()) break;
      MissingEntry* tail = unique.Get(id.substr(id.size() - length));
      if (tail != nullptr && (tail->holder == nullptr || ReversedLess(id, *tail->holder))) {
        tail->holder = &entry.id;
      }
    }
  }
  for (std::size_t i = 0; i < missing.size(); ++i) {
    const std::string* holder = unique.entries()[missingAt[i]].holder;
    if (holder == nullptr) continue;
    problems.push_back("catID " + missing[i] + " would be found in the record of " + *holder);
  }
  return problems;
}

}  // namespace korvane::tools
