// The sample goods of the marketplace stand-in (goods.tsv): which pages exist, how each is
// delivered, and what a lookup of each must show.
#pragma once

#include <map>
#include <string>
#include <vector>

#include "text/text.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/tsv.h"

namespace korvane::tools {

enum class Delivery {
  kOpen,            // the goods page to anyone
  kLogin,           // a redirect to login.html unless the login cookie comes along
  kVerify,          // a verification page unless the verification cookie comes along
  kRedirect,        // a short address answered with a 302 to the goods page
  kScriptRedirect,  // a short address that reaches the goods page only by a script
};

enum class CatIdPlace { kFirst, kSecond, kNone };

struct SampleGoods {
  std::string caseName;
  std::string path;  // under the market base: "goods.html?goods_id=N", "s/CODE", "j/CODE"
  std::string goodsId;
  Delivery delivery = Delivery::kOpen;
  CatIdPlace catIdPlace = CatIdPlace::kFirst;
  std::string catId;
  Text goodsName;
  std::string categorySource;  // "tables", "service" or "none"
  Text expectedCategory;       // levels joined by "==>"; empty when there is none
  std::string where;
};

class GoodsCatalog {
 public:
  // Checks every row against the tree: the expected category and its source must follow
  // from the catID, short addresses must lead to a listed goods page with the same
  // expectations, and names must survive being cut out of the page (no quote, no backslash).
  static GoodsCatalog FromTsv(const TsvFile& file, const CategoryTree& tree);
  static GoodsCatalog Load(const std::string& path, const CategoryTree& tree);

  const std::vector<SampleGoods>& goods() const { return goods_; }
  // The goods page row of a goods id, nullptr when none.
  const SampleGoods* PageOf(const std::string& goodsId) const;
  // The short-address row of "s/CODE" or "j/CODE", nullptr when none.
  const SampleGoods* ShortAddress(const std::string& path) const;
  // catIDs of the samples that neither the tables nor the resolution script know.
  std::vector<std::string> UnknownCatIds(const CategoryTree& tree) const;

 private:
  std::vector<SampleGoods> goods_;
  std::map<std::string, std::size_t> pages_;
  std::map<std::string, std::size_t> shortAddresses_;
};

}  // namespace korvane::tools
