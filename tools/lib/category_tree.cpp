/*
 * Builds a category tree from table rows and answers questions about it by position. Both readers
 * pass rows in file order to Builder::AddRow and then call Finish, which hands the tree over. A
 * row may name only a parent added before it, so one pass is enough and no cycle can form. Lookups
 * turn a catId into a position through index_, and the same position then serves nodes_, parents_
 * and childCounts_. Methods that take a CategoryNode work out its position from its address, so
 * they need a reference into this tree's own nodes_, never a copy.
 */
#include "tools/lib/category_tree.h"

#include <algorithm>
#include <utility>

namespace korvane::tools {

namespace {

// Stored in parents_ for a top-level node, which has no parent position.
constexpr std::uint32_t kNone = UINT32_MAX;

// True for an empty text too, since all_of over nothing holds; that is how AddRow refuses an empty
// name.
bool IsSpacesOnly(const Text& text) {
  return std::all_of(text.begin(), text.end(), [](char16_t c) { return c == u' '; });
}

}  // namespace

bool IsDigits(std::string_view text) {
  // The loop alone would accept an empty text, and AddRow reads catId[0] relying on this refusal.
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

// Fills a private tree_ that callers get only from Finish. Finish moves it out, so a builder is
// good for one tree.
class CategoryTree::Builder {
 public:
  Builder(std::string fileName, std::size_t expectedRows) {
    tree_.fileName_ = std::move(fileName);
    tree_.nodes_.reserve(expectedRows);
    tree_.parents_.reserve(expectedRows);
    tree_.childCounts_.reserve(expectedRows);
    tree_.index_.Reserve(expectedRows);
  }

  // Every check comes before the first change to tree_, so a refused row leaves no trace, not even
  // in its parent's child count.
  void AddRow(int line, std::string_view catId, std::string_view parentId, std::string_view level,
              std::string_view name, std::string_view published) {
    // A lambda, so the message prefix is put together only when a check fails.
    const auto where = [&] { return tree_.fileName_ + ":" + std::to_string(line) + ": "; };
    // Refusing a leading zero gives each number one spelling ("012" would be a different key from
    // "12") and keeps "0" free to mean "no parent".
    if (!IsDigits(catId) || catId[0] == '0') {
      throw DataError(where() + "cat_id \"" + std::string(catId) + "\" is not a positive number");
    }
    if (!IsDigits(parentId)) {
      throw DataError(where() + "parent_id \"" + std::string(parentId) + "\" is not a number");
    }
    // Exactly one digit from 1 to 9 makes the subtraction below valid and bounds the recursion in
    // AppendLevelNames.
    if (level.size() != 1 || level[0] < '1' || level[0] > '9') {
      throw DataError(where() + "level \"" + std::string(level) + "\" is not 1 to 9");
    }
    if (published != "0" && published != "1") {
      throw DataError(where() + "published must be 0 or 1");
    }
    CategoryNode node;
    node.line = line;
    node.level = level[0] - '0';
    node.published = published == "1";
    node.name = FromUtf8(name);
    if (IsSpacesOnly(node.name)) throw DataError(where() + "the name is blank");
    // "^" ends each name in a parent record's path, so a name holding it would read as two levels.
    // U+FFFD is what malformed UTF-8 decodes to, so a name that really contains that character is
    // refused as well.
    for (char16_t c : node.name) {
      if (c == u'^' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\uFFFD') {
        throw DataError(where() + R"(the name ")" + std::string(name) +
                        R"(" holds "^", a control character or malformed UTF-8)");
      }
    }
    if (tree_.Lookup(catId)) {
      throw DataError(where() + "cat_id " + std::string(catId) + " appears twice");
    }
    std::uint32_t parent = kNone;
    if (parentId == "0") {
      if (node.level != 1) throw DataError(where() + "a top-level category must be level 1");
    } else {
      // The row itself is not inserted yet, so a category naming itself as parent fails here too.
      const std::optional<std::uint32_t> found = tree_.Lookup(parentId);
      if (!found) {
        throw DataError(where() + "parent " + std::string(parentId) +
                        " is not listed above this row");
      }
      parent = *found;
      const int parentLevel = tree_.nodes_[parent].level;
      // A level 3 row under a level 2 parent passes, as 2 + 1 = 3; a level 4 row there is refused.
      if (parentLevel + 1 != node.level) {
        throw DataError(where() + "level " + std::string(level) + " under a level " +
                        std::to_string(parentLevel) + " parent");
      }
      ++tree_.childCounts_[parent];
    }
    node.catId = catId;
    node.parentId = parentId;
    Insert(std::move(node), parent);
  }

  CategoryTree Finish() {
    // This has to wait for the last row: an unpublished node looks like a leaf until a later row
    // names it as parent.
    for (const CategoryNode& node : tree_.nodes_) {
      if (!node.published && !tree_.IsLeaf(node)) {
        throw DataError(tree_.Where(node) + "only leaves can be left out of the tables");
      }
    }
    if (tree_.nodes_.empty()) throw DataError(tree_.fileName_ + ": no categories");
    return std::move(tree_);
  }

 private:
  // The three vectors grow together so that one position fits them all. The node goes in before
  // index_.Add, whose callback can then read the catId at the new position.
  void Insert(CategoryNode node, std::uint32_t parent) {
    const auto position = static_cast<std::uint32_t>(tree_.nodes_.size());
    tree_.nodes_.push_back(std::move(node));
    tree_.parents_.push_back(parent);
    tree_.childCounts_.push_back(0);
    tree_.index_.Add(
        position, [this](std::uint32_t at) -> std::string_view { return tree_.nodes_[at].catId; });
  }

  CategoryTree tree_;
};

CategoryTree CategoryTree::FromTsv(const TsvFile& file) {
  // Columns are found by name, so their order in the file does not matter.
  const std::size_t idColumn = file.Column("cat_id");
  const std::size_t parentColumn = file.Column("parent_id");
  const std::size_t levelColumn = file.Column("level");
  const std::size_t nameColumn = file.Column("name");
  const std::size_t publishedColumn = file.Column("published");
  Builder builder(file.name, file.rows.size());
  for (const TsvRow& row : file.rows) {
    builder.AddRow(row.line, row.cells[idColumn], row.cells[parentColumn], row.cells[levelColumn],
                   row.cells[nameColumn], row.cells[publishedColumn]);
  }
  return builder.Finish();
}

CategoryTree CategoryTree::FromTsvText(const std::string& name, std::string_view content) {
  TsvReader reader(name, content);
  // A row with the wrong number of cells anywhere in the file is reported before any fault
  // of the tree, as when the whole file is read first; so a tree fault waits for the end.
  std::optional<DataError> treeFault;
  std::optional<Builder> builder;
  std::size_t columns[5] = {};
  try {
    // These names must keep the order in which columns[0] to columns[4] are passed to AddRow
    // below.
    const char* const names[] = {"cat_id", "parent_id", "level", "name", "published"};
    for (std::size_t i = 0; i < 5; ++i) columns[i] = reader.Column(names[i]);
    builder.emplace(name,
                    static_cast<std::size_t>(std::count(content.begin(), content.end(), '\n')));
  } catch (const DataError& e) {
    // The builder may still be empty now. The loop skips AddRow once a fault is held, and the
    // throw after it comes before Finish, so the empty optional is not used.
    treeFault = e;
  }
  while (reader.Next()) {
    if (treeFault) continue;
    const std::vector<std::string_view>& cells = reader.cells();
    try {
      builder->AddRow(reader.line(), cells[columns[0]], cells[columns[1]], cells[columns[2]],
                      cells[columns[3]], cells[columns[4]]);
    } catch (const DataError& e) {
      treeFault = e;
    }
  }
  if (treeFault) throw *treeFault;
  return builder->Finish();
}

CategoryTree CategoryTree::Load(const std::string& path) {
  return FromTsvText(path, ReadWholeFile(path));
}

const CategoryNode* CategoryTree::Find(std::string_view catId) const {
  // The result points into nodes_, so it must not outlive the tree.
  const std::optional<std::uint32_t> found = Lookup(catId);
  return found ? &nodes_[*found] : nullptr;
}

const CategoryNode* CategoryTree::Parent(const CategoryNode& node) const {
  const std::uint32_t parent = parents_[IndexOf(node)];
  return parent == kNone ? nullptr : &nodes_[parent];
}

bool CategoryTree::IsLeaf(std::string_view catId) const {
  // An unknown id counts as no leaf, not as an error.
  const CategoryNode* node = Find(catId);
  return node != nullptr && IsLeaf(*node);
}

bool CategoryTree::IsLeaf(const CategoryNode& node) const {
  return childCounts_[IndexOf(node)] == 0;
}

std::vector<const CategoryNode*> CategoryTree::Leaves() const {
  std::vector<const CategoryNode*> leaves;
  for (const CategoryNode& node : nodes_) {
    if (IsLeaf(node)) leaves.push_back(&node);
  }
  return leaves;
}

std::vector<const CategoryNode*> CategoryTree::PublishedParents() const {
  // Marking first and collecting afterwards lists a parent once and in file order: leaves at
  // positions 3 and 5 under position 1 both set wanted[1]. A top-level leaf has no parent to mark.
  std::vector<char> wanted(nodes_.size(), 0);
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (nodes_[i].published && childCounts_[i] == 0 && parents_[i] != kNone) {
      wanted[parents_[i]] = 1;
    }
  }
  std::vector<const CategoryNode*> parents;
  for (std::size_t i = 0; i < nodes_.size(); ++i) {
    if (wanted[i] != 0) parents.push_back(&nodes_[i]);
  }
  return parents;
}

std::vector<Text> CategoryTree::LevelNames(std::string_view catId) const {
  std::vector<Text> names;
  // The walk goes from the category up to the top, hence the reversal afterwards.
  for (const CategoryNode* node = Find(catId); node != nullptr; node = Parent(*node)) {
    names.push_back(node->name);
  }
  std::reverse(names.begin(), names.end());
  return names;
}

Text CategoryTree::DisplayPath(std::string_view catId) const {
  Text path;
  if (const CategoryNode* node = Find(catId)) AppendLevelNames(*node, u"==>", u"", path);
  return path;
}

// Recursion writes the ancestors first. For B under A, an empty `between` with "^" as `after`
// gives "A^B^", while "==>" with an empty `after` gives "A==>B". Nothing clears `out`, so earlier
// content stays in front.
void CategoryTree::AppendLevelNames(const CategoryNode& node, TextView between, TextView after,
                                    Text& out) const {
  // At most nine levels deep, as the levels are checked.
  if (const CategoryNode* parent = Parent(node)) {
    AppendLevelNames(*parent, between, after, out);
    out += between;
  }
  out += node.name;
  out += after;
}

std::string CategoryTree::Where(const CategoryNode& node) const {
  return fileName_ + ":" + std::to_string(node.line) + ": ";
}

}  // namespace korvane::tools
