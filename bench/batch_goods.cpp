/*
 * Splits the loaded tree's leaves by their published flag, then cycles through five ways of
 * picking a catID. Each row's expected source and category are looked up in that same tree, so the
 * rows agree with the categories.tsv beside them.
 */
#include "bench/batch_goods.h"

#include <cstddef>
#include <fstream>

#include "text/text.h"
#include "tools/lib/category_tree.h"

namespace korvane::bench {

std::vector<std::string> WriteBatchGoods(const std::filesystem::path& dir) {
  const tools::CategoryTree tree = tools::CategoryTree::Load((dir / "categories.tsv").string());
  std::vector<const tools::CategoryNode*> published, unpublished;
  for (const tools::CategoryNode* leaf : tree.Leaves()) {
    (leaf->published ? published : unpublished).push_back(leaf);
  }
  std::ofstream goods(dir / "goods.tsv");
  goods << "case\tpath\tgoods_id\tdelivery\tcatid_place\tcat_id\tgoods_name\t"
           "category_source\texpected_category\n";
  std::vector<std::string> paths;
  constexpr int kGoods = 200;
  // Must not be zero: the cases below divide by it.
  const std::size_t n = published.size();
  for (int i = 0; i < kGoods; ++i) {
    const auto k = static_cast<std::size_t>(i / 5);
    std::string catId;
    switch (i % 5) {
      case 0:
        catId = published[k % n]->catId;
        break;
      case 1:
        catId = published[(n / 2 + k) % n]->catId;
        break;
      case 2:
        catId = published[n - 1 - k % n]->catId;
        break;
      // Multiplying before dividing keeps the integer result from collapsing to 0: with 1000
      // leaves, i = 3 picks index 15 and i = 198 picks 990.
      case 3:
        catId = published[static_cast<std::size_t>(i) * n / kGoods]->catId;
        break;
      default:
        // Even k makes up an id, as i = 4 gives 9880000004; odd k takes an unpublished leaf, if
        // there is one.
        catId = k % 2 == 0 || unpublished.empty() ? "9" + std::to_string(880000000 + i)
                                                  : unpublished[k % unpublished.size()]->catId;
    }
    const tools::CategoryNode* node = tree.Find(catId);
    const bool inTables = node != nullptr && node->published;
    const std::string source = node == nullptr ? "none" : inTables ? "tables" : "service";
    const std::string goodsId = std::to_string(700000000000LL + i);
    const std::string path = "goods.html?goods_id=" + goodsId;
    goods << "open\t" << path << "\t" << goodsId << "\topen\tfirst\t" << catId << "\t"
          << ToUtf8(u"测试商品") << i << "\t" << source << "\t" << ToUtf8(tree.DisplayPath(catId))
          << "\n";
    paths.push_back(path);
  }
  return paths;
}

}  // namespace korvane::bench
