/*
 * Loads the sample goods, checks each row against the category tree, and finds rows again by goods
 * id or short address. All rows live in goods_; the two maps hold positions in it, which stay
 * right while the vector grows. Checks within a row run as it is read, but the link from a short
 * address to its goods page is checked after the last row, so the rows may come in any order.
 */
#include "tools/lib/goods_catalog.h"

namespace korvane::tools {

namespace {

// An unknown word stops the load instead of leaving the field at its default, kOpen.
Delivery ParseDelivery(const std::string& text, const std::string& where) {
  if (text == "open") return Delivery::kOpen;
  if (text == "login") return Delivery::kLogin;
  if (text == "verify") return Delivery::kVerify;
  if (text == "redirect") return Delivery::kRedirect;
  if (text == "script_redirect") return Delivery::kScriptRedirect;
  throw DataError(where + "unknown delivery \"" + text + "\"");
}

CatIdPlace ParsePlace(const std::string& text, const std::string& where) {
  if (text == "first") return CatIdPlace::kFirst;
  if (text == "second") return CatIdPlace::kSecond;
  if (text == "none") return CatIdPlace::kNone;
  throw DataError(where + "unknown catid_place \"" + text + "\"");
}

// One to 32 ASCII letters or digits, so a code needs no escaping in an address or in HTML.
bool IsShortCode(const std::string& code) {
  if (code.empty() || code.size() > 32) return false;
  for (char c : code) {
    const bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

// Works out the source and path from the tree and demands that the row says the same. A published
// leaf gives "tables"; an unpublished leaf or a category with children gives "service"; an id the
// tree lacks gives "none" and an empty path.
void CheckExpectations(const SampleGoods& g, const CategoryTree& tree) {
  std::string source = "none";
  Text expected;
  if (g.catIdPlace != CatIdPlace::kNone) {
    if (!IsDigits(g.catId)) throw DataError(g.where + "cat_id must be a number here");
    const CategoryNode* node = tree.Find(g.catId);
    if (node != nullptr) {
      source = node->published && tree.IsLeaf(g.catId) ? "tables" : "service";
      expected = tree.DisplayPath(g.catId);
    }
  } else if (!g.catId.empty()) {
    throw DataError(g.where + "a page without catID lists cat_id " + g.catId);
  }
  if (g.categorySource != source) {
    throw DataError(g.where + "category_source should be " + source);
  }
  if (g.expectedCategory != expected) {
    throw DataError(g.where + "expected_category should be \"" + ToUtf8(expected) + "\"");
  }
}

}  // namespace

GoodsCatalog GoodsCatalog::FromTsv(const TsvFile& file, const CategoryTree& tree) {
  const std::size_t caseColumn = file.Column("case");
  const std::size_t pathColumn = file.Column("path");
  const std::size_t idColumn = file.Column("goods_id");
  const std::size_t deliveryColumn = file.Column("delivery");
  const std::size_t placeColumn = file.Column("catid_place");
  const std::size_t catColumn = file.Column("cat_id");
  const std::size_t nameColumn = file.Column("goods_name");
  const std::size_t sourceColumn = file.Column("category_source");
  const std::size_t expectedColumn = file.Column("expected_category");

  GoodsCatalog catalog;
  for (const TsvRow& row : file.rows) {
    SampleGoods g;
    // Kept in the row because the short-address checks after the loop still need it for their
    // messages.
    g.where = file.Where(row);
    g.caseName = row.cells[caseColumn];
    g.path = row.cells[pathColumn];
    g.goodsId = row.cells[idColumn];
    g.delivery = ParseDelivery(row.cells[deliveryColumn], g.where);
    g.catIdPlace = ParsePlace(row.cells[placeColumn], g.where);
    g.catId = row.cells[catColumn];
    g.goodsName = FromUtf8(row.cells[nameColumn]);
    g.categorySource = row.cells[sourceColumn];
    g.expectedCategory = FromUtf8(row.cells[expectedColumn]);
    if (g.caseName.empty()) throw DataError(g.where + "the case is empty");
    if (!IsDigits(g.goodsId)) throw DataError(g.where + "goods_id is not a number");
    if (IsBlank(g.goodsName)) throw DataError(g.where + "the goods name is blank");
    for (char16_t c : g.goodsName) {
      if (c == u'"' || c == u'\\' || c < 0x20 || c == u'\uFFFD') {
        throw DataError(g.where +
                        "the goods name holds a quote, a backslash, a control "
                        "character or malformed UTF-8");
      }
    }
    CheckExpectations(g, tree);

    const bool isShort =
        g.delivery == Delivery::kRedirect || g.delivery == Delivery::kScriptRedirect;
    if (isShort) {
      const std::string prefix = g.delivery == Delivery::kRedirect ? "s/" : "j/";
      // Both prefixes are two characters long, hence the fixed 2. substr runs only after the
      // prefix has matched, so the path is long enough for it. "s/Ab12" leaves "Ab12"; a bare "s/"
      // leaves an empty code, which is refused.
      if (g.path.compare(0, 2, prefix) != 0 || !IsShortCode(g.path.substr(2))) {
        throw DataError(g.where + "a short address must read " + prefix + "CODE");
      }
      if (catalog.shortAddresses_.count(g.path) != 0) {
        throw DataError(g.where + g.path + " appears twice");
      }
      // size() before the push_back below is the position this row will get.
      catalog.shortAddresses_[g.path] = catalog.goods_.size();
    } else {
      if (g.path != "goods.html?goods_id=" + g.goodsId) {
        throw DataError(g.where + "the path must be goods.html?goods_id=" + g.goodsId);
      }
      // Only page rows must have distinct goods ids; several short addresses may lead to the same
      // goods.
      if (catalog.pages_.count(g.goodsId) != 0) {
        throw DataError(g.where + "goods " + g.goodsId + " appears twice");
      }
      catalog.pages_[g.goodsId] = catalog.goods_.size();
    }
    // `g` is moved from here, so its fields must be read before this point.
    catalog.goods_.push_back(std::move(g));
  }
  // The map is sorted by path, so of several faulty short addresses the first by path is reported,
  // not the first in the file.
  for (const auto& [path, position] : catalog.shortAddresses_) {
    const SampleGoods& g = catalog.goods_[position];
    const SampleGoods* target = catalog.PageOf(g.goodsId);
    if (target == nullptr) {
      throw DataError(g.where + "the short address leads to goods " + g.goodsId +
                      ", which has no page row");
    }
    // The source and expected category need no comparison: CheckExpectations has already tied them
    // to the catID and its place. Delivery is left out because it differs by design between a
    // short address and a page.
    if (target->catId != g.catId || target->goodsName != g.goodsName ||
        target->catIdPlace != g.catIdPlace) {
      throw DataError(g.where + "the short address must repeat its goods page's expectations");
    }
  }
  return catalog;
}

GoodsCatalog GoodsCatalog::Load(const std::string& path, const CategoryTree& tree) {
  return FromTsv(ReadTsvFile(path), tree);
}

const SampleGoods* GoodsCatalog::PageOf(const std::string& goodsId) const {
  const auto found = pages_.find(goodsId);
  // The pointer leads into goods_ and is valid only as long as the catalog is.
  return found == pages_.end() ? nullptr : &goods_[found->second];
}

const SampleGoods* GoodsCatalog::ShortAddress(const std::string& path) const {
  const auto found = shortAddresses_.find(path);
  return found == shortAddresses_.end() ? nullptr : &goods_[found->second];
}

// Ids come in file order and are not made unique: two samples with the same unknown catID list it
// twice.
std::vector<std::string> GoodsCatalog::UnknownCatIds(const CategoryTree& tree) const {
  std::vector<std::string> ids;
  for (const SampleGoods& g : goods_) {
    if (g.catIdPlace != CatIdPlace::kNone && tree.Find(g.catId) == nullptr) ids.push_back(g.catId);
  }
  return ids;
}

}  // namespace korvane::tools
