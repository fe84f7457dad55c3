// The marketplace category tree the service publishes: read from categories.tsv, checked for
// shape, and asked for the level names above any category.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "text/text.h"
#include "tools/lib/tsv.h"

namespace korvane::tools {

struct CategoryNode {
  std::string catId;     // decimal digits
  std::string parentId;  // "0" for a top-level category
  int level = 0;         // 1 for top-level categories
  Text name;
  // False for the leaves left out of the published tables; only the resolution script
  // knows them.
  bool published = true;
  std::string where;  // "file:line: " of its row, for messages
};

class CategoryTree {
 public:
  // Checks: unique digit ids, known parents, levels one below the parent, names that are
  // non-blank and free of "^", tabs and line breaks, and no unpublished non-leaf.
  static CategoryTree FromTsv(const TsvFile& file);
  static CategoryTree Load(const std::string& path);

  const std::vector<CategoryNode>& nodes() const { return nodes_; }
  const CategoryNode* Find(const std::string& catId) const;
  bool IsLeaf(const std::string& catId) const;
  // Leaves in file order.
  std::vector<const CategoryNode*> Leaves() const;
  // Parents of at least one published leaf, in file order.
  std::vector<const CategoryNode*> PublishedParents() const;
  // Names from the top level down to the category itself; empty for an unknown id.
  std::vector<Text> LevelNames(const std::string& catId) const;
  // The path as the user sees it: the level names joined by "==>".
  Text DisplayPath(const std::string& catId) const;

 private:
  std::vector<CategoryNode> nodes_;
  std::map<std::string, std::size_t> index_;
  std::map<std::string, int> childCount_;
};

bool IsDigits(const std::string& text);

}  // namespace korvane::tools
