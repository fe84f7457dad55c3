#include "tests/batch/batch_expectations.h"

#include <fstream>

namespace korvane::testing {

std::vector<SampleGoods> WriteSampleBatchFile(const StandIn& standIn,
                                              const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::vector<SampleGoods> taken;
  bool first = true;
  for (const SampleGoods& goods : LoadSampleGoods()) {
    out << standIn.GoodsUrl(goods) << "\r\n";
    if (first) out << "这一行不是网址\r\n";
    first = false;
    if (goods.path.find("id=") != std::string::npos) taken.push_back(goods);
  }
  return taken;
}

SheetCells ExpectedSheet(const StandIn& standIn, const std::vector<SampleGoods>& taken,
                         bool (*withRow)(const SampleGoods&)) {
  SheetCells cells = {{{1, 1}, u"商品名称"}, {{1, 2}, u"商品类目"}, {{1, 3}, u"商品网址"}};
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const SampleGoods& goods = taken[i];
    if (!withRow(goods)) continue;
    const int row = static_cast<int>(i) + 2;
    // The batch never asks the resolution service: what the tables lack is "not found".
    const Text category = goods.categorySource == "tables"
                              ? goods.expectedCategory
                              : u"没找到ID：" + FromUtf8(goods.catId) + u" 类目";
    cells[{row, 1}] = goods.goodsName;
    cells[{row, 2}] = category;
    cells[{row, 3}] = FromUtf8(standIn.marketBase() + "goods.html?goods_id=" + goods.goodsId);
  }
  return cells;
}

bool IsOpenGoods(const SampleGoods& goods) { return goods.delivery == tools::Delivery::kOpen; }

}  // namespace korvane::testing
