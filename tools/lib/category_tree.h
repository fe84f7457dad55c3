// The marketplace category tree the service publishes: read from categories.tsv, checked for
// shape, and asked for the level names above any category.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "text/text.h"
#include "tools/lib/position_index.h"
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
  int line = 0;  // of its row in the file, for messages
};

class CategoryTree {
 public:
  // Checks: unique digit ids, known parents, levels one below the parent, names that are
  // non-blank and free of "^", tabs and line breaks, and no unpublished non-leaf.
  static CategoryTree FromTsv(const TsvFile& file);
  // The same from the file's text, read row by row without a copy of every cell.
  static CategoryTree FromTsvText(const std::string& name, std::string_view content);
  static CategoryTree Load(const std::string& path);

  const std::vector<CategoryNode>& nodes() const { return nodes_; }
  const CategoryNode* Find(std::string_view catId) const;
  // The parent of a node of this tree; nullptr for a top-level category.
  const CategoryNode* Parent(const CategoryNode& node) const;
  bool IsLeaf(std::string_view catId) const;
  bool IsLeaf(const CategoryNode& node) const;
  // Leaves in file order.
  std::vector<const CategoryNode*> Leaves() const;
  // Parents of at least one published leaf, in file order.
  std::vector<const CategoryNode*> PublishedParents() const;
  // Names from the top level down to the category itself; empty for an unknown id.
  std::vector<Text> LevelNames(std::string_view catId) const;
  // The path as the user sees it: the level names joined by "==>".
  Text DisplayPath(std::string_view catId) const;
  // Appends the level names of node from the top down, each followed by `after`, or joined
  // by `between`; for building many paths in one buffer.
  void AppendLevelNames(const CategoryNode& node, TextView between, TextView after,
                        Text& out) const;
  // "file:line: " of a node's row, for messages.
  std::string Where(const CategoryNode& node) const;

 private:
  class Builder;

  std::size_t IndexOf(const CategoryNode& node) const {
    return static_cast<std::size_t>(&node - nodes_.data());
  }
  std::optional<std::uint32_t> Lookup(std::string_view catId) const {
    return index_.Find(catId,
                       [this](std::uint32_t at) -> std::string_view { return nodes_[at].catId; });
  }

  std::string fileName_;
  std::vector<CategoryNode> nodes_;
  // Per node, by position: the parent's position (kNoParent at the top) and how many
  // children it has.
  std::vector<std::uint32_t> parents_;
  std::vector<std::uint32_t> childCounts_;
  // Positions in nodes_ by catId; a copy of the tree keeps a valid index.
  PositionIndex index_;
};

bool IsDigits(std::string_view text);

}  // namespace korvane::tools
