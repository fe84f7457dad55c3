#include "tools/lib/category_tree.h"

namespace korvane::tools {

bool IsDigits(const std::string& text) {
  if (text.empty()) return false;
  for (char c : text) {
    if (c < '0' || c > '9') return false;
  }
  return true;
}

CategoryTree CategoryTree::FromTsv(const TsvFile& file) {
  const std::size_t idColumn = file.Column("cat_id");
  const std::size_t parentColumn = file.Column("parent_id");
  const std::size_t levelColumn = file.Column("level");
  const std::size_t nameColumn = file.Column("name");
  const std::size_t publishedColumn = file.Column("published");

  CategoryTree tree;
  for (const TsvRow& row : file.rows) {
    CategoryNode node;
    node.where = file.Where(row);
    node.catId = row.cells[idColumn];
    node.parentId = row.cells[parentColumn];
    const std::string& level = row.cells[levelColumn];
    const std::string& published = row.cells[publishedColumn];
    if (!IsDigits(node.catId) || node.catId == "0" || node.catId[0] == '0') {
      throw DataError(node.where + "cat_id \"" + node.catId + "\" is not a positive number");
    }
    if (!IsDigits(node.parentId)) {
      throw DataError(node.where + "parent_id \"" + node.parentId + "\" is not a number");
    }
    if (level.size() != 1 || level[0] < '1' || level[0] > '9') {
      throw DataError(node.where + "level \"" + level + "\" is not 1 to 9");
    }
    node.level = level[0] - '0';
    if (published != "0" && published != "1") {
      throw DataError(node.where + "published must be 0 or 1");
    }
    node.published = published == "1";
    node.name = FromUtf8(row.cells[nameColumn]);
    if (IsBlank(node.name)) throw DataError(node.where + "the name is blank");
    for (char16_t c : node.name) {
      if (c == u'^' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\uFFFD') {
        throw DataError(node.where + R"(the name ")" + row.cells[nameColumn] +
                        R"(" holds "^", a control character or malformed UTF-8)");
      }
    }
    if (tree.index_.count(node.catId) != 0) {
      throw DataError(node.where + "cat_id " + node.catId + " appears twice");
    }
    if (node.parentId == "0") {
      if (node.level != 1) throw DataError(node.where + "a top-level category must be level 1");
    } else {
      const CategoryNode* parent = tree.Find(node.parentId);
      if (parent == nullptr) {
        throw DataError(node.where + "parent " + node.parentId + " is not listed above this row");
      }
      if (parent->level + 1 != node.level) {
        throw DataError(node.where + "level " + level + " under a level " +
                        std::to_string(parent->level) + " parent");
      }
      ++tree.childCount_[node.parentId];
    }
    tree.index_[node.catId] = tree.nodes_.size();
    tree.nodes_.push_back(std::move(node));
  }
  for (const CategoryNode& node : tree.nodes_) {
    if (!node.published && !tree.IsLeaf(node.catId)) {
      throw DataError(node.where + "only leaves can be left out of the tables");
    }
  }
  if (tree.nodes_.empty()) throw DataError(file.name + ": no categories");
  return tree;
}

CategoryTree CategoryTree::Load(const std::string& path) { return FromTsv(ReadTsvFile(path)); }

const CategoryNode* CategoryTree::Find(const std::string& catId) const {
  const auto found = index_.find(catId);
  return found == index_.end() ? nullptr : &nodes_[found->second];
}

bool CategoryTree::IsLeaf(const std::string& catId) const {
  return index_.count(catId) != 0 && childCount_.count(catId) == 0;
}

std::vector<const CategoryNode*> CategoryTree::Leaves() const {
  std::vector<const CategoryNode*> leaves;
  for (const CategoryNode& node : nodes_) {
    if (IsLeaf(node.catId)) leaves.push_back(&node);
  }
  return leaves;
}

std::vector<const CategoryNode*> CategoryTree::PublishedParents() const {
  std::map<std::string, bool> wanted;
  for (const CategoryNode& node : nodes_) {
    if (node.published && IsLeaf(node.catId) && node.parentId != "0") {
      wanted[node.parentId] = true;
    }
  }
  std::vector<const CategoryNode*> parents;
  for (const CategoryNode& node : nodes_) {
    if (wanted.count(node.catId) != 0) parents.push_back(&node);
  }
  return parents;
}

std::vector<Text> CategoryTree::LevelNames(const std::string& catId) const {
  std::vector<Text> names;
  const CategoryNode* node = Find(catId);
  while (node != nullptr) {
    names.insert(names.begin(), node->name);
    node = node->parentId == "0" ? nullptr : Find(node->parentId);
  }
  return names;
}

Text CategoryTree::DisplayPath(const std::string& catId) const {
  Text path;
  for (const Text& name : LevelNames(catId)) {
    if (!path.empty()) path += u"==>";
    path += name;
  }
  return path;
}

}  // namespace korvane::tools
