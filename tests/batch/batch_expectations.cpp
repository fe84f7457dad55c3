/*
 * Builds the input list for a batch test and, from the same sample goods, the sheet and the counts
 * the batch should produce. WriteSampleBatchFile returns one entry per line written, and that
 * order ties everything together: entry i belongs to sheet row i + 2, below the header.
 * ExpectedSheet and Comparable both rely on it, so entries must not be reordered or dropped in
 * between. Lines that are no goods address travel in the same list, marked by their case name.
 */
#include "tests/batch/batch_expectations.h"

#include <fstream>

namespace korvane::testing {

std::vector<SampleGoods> WriteSampleBatchFile(const StandIn& standIn,
                                              const std::filesystem::path& file) {
  std::ofstream out(file, std::ios::binary);
  std::vector<SampleGoods> taken;
  bool first = true;
  const auto skipped = [&](const std::string& line) {
    SampleGoods goods;
    goods.caseName = kSkippedLineCase;
    goods.path = line;
    taken.push_back(goods);
  };
  for (const SampleGoods& goods : LoadSampleGoods()) {
    out << standIn.GoodsUrl(goods) << "\r\n";
    // Decides what the batch should make of the line: an address without id= in its path is
    // expected to be skipped, yet it still takes a place in the list.
    if (goods.path.find("id=") != std::string::npos) {
      taken.push_back(goods);
    } else {
      skipped(standIn.GoodsUrl(goods));
    }
    // Plain ASCII: the list is read in the ANSI code page, and the row keeps the line as read.
    if (first) {
      // Written after the first address, so a skipped line falls between goods, in row 3, and a
      // row shifted by it would show.
      out << "this line is no address\r\n";
      skipped("this line is no address");
    }
    first = false;
  }
  // A goods the marketplace does not know (404): its row says so.
  SampleGoods missing;
  missing.caseName = kMissingGoodsCase;
  missing.goodsId = "999000111222";
  missing.path = "goods.html?goods_id=" + missing.goodsId;
  out << standIn.GoodsUrl(missing) << "\r\n";
  taken.push_back(missing);
  return taken;
}

namespace {

constexpr int kStatusColumn = 10;

// Splits at each ==>, so A==>B gives A and B. Text without the separator gives one level, itself.
std::vector<Text> Levels(const Text& path) {
  std::vector<Text> levels;
  std::size_t from = 0;
  for (std::size_t at; (at = path.find(u"==>", from)) != Text::npos; from = at + 3) {
    levels.push_back(path.substr(from, at - from));
  }
  levels.push_back(path.substr(from));
  return levels;
}

}  // namespace

SheetCells ExpectedSheet(const StandIn& standIn, const std::vector<SampleGoods>& taken,
                         bool (*withRow)(const SampleGoods&)) {
  SheetCells cells;
  const char16_t* headers[] = {u"商品名称", u"商品类目", u"商品网址", u"商品ID",   u"catID",
                               u"一级类目", u"二级类目", u"三级类目", u"四级类目", u"状态"};
  // Sheet columns count from 1, the array from 0.
  for (int column = 1; column <= kStatusColumn; ++column) cells[{1, column}] = headers[column - 1];
  for (std::size_t i = 0; i < taken.size(); ++i) {
    const SampleGoods& goods = taken[i];
    const int row = static_cast<int>(i) + 2;
    if (IsSkippedLine(goods)) {
      cells[{row, 3}] = FromUtf8(goods.path);
      cells[{row, kStatusColumn}] = u"不是商品网址";
      continue;
    }
    // The address is rebuilt from the goods id, so the row is expected to hold this plain form
    // whatever else the listed address carried.
    cells[{row, 3}] = FromUtf8(standIn.marketBase() + "goods.html?goods_id=" + goods.goodsId);
    cells[{row, 4}] = FromUtf8(goods.goodsId);
    if (goods.caseName == kMissingGoodsCase) {
      cells[{row, kStatusColumn}] = u"商品不存在";
      continue;
    }
    if (!withRow(goods)) {
      // Other unread goods, the login pages, get no status here; Comparable removes theirs from
      // the sheet read back.
      if (goods.delivery == tools::Delivery::kVerify) cells[{row, kStatusColumn}] = u"需要登录";
      continue;
    }
    // What the tables lack is asked of the resolution script, as the single lookup does.
    const bool inTables = goods.categorySource == "tables" || goods.categorySource == "service";
    cells[{row, 1}] = goods.goodsName;
    cells[{row, 2}] =
        inTables ? goods.expectedCategory : u"没找到ID：" + FromUtf8(goods.catId) + u" 类目";
    // An empty text is no cell in the written file.
    if (!goods.catId.empty()) cells[{row, 5}] = FromUtf8(goods.catId);
    cells[{row, kStatusColumn}] = inTables              ? u"成功"
                                  : goods.catId.empty() ? u"页面无效"
                                                        : u"没找到类目";
    if (!inTables) continue;
    const std::vector<Text> levels = Levels(goods.expectedCategory);
    for (std::size_t level = 0; level < levels.size() && level < 4; ++level) {
      Text text = levels[level];
      // The fourth column takes all that is left: for A==>B==>C==>D==>E, columns 6 to 8 get A, B
      // and C, and column 9 gets D==>E.
      for (std::size_t deeper = 4; level == 3 && deeper < levels.size(); ++deeper) {
        text += u"==>" + levels[deeper];
      }
      cells[{row, 6 + static_cast<int>(level)}] = text;
    }
  }
  return cells;
}

// Works on its own copy of the cells; erasing a status that is not there does nothing.
SheetCells Comparable(SheetCells cells, const std::vector<SampleGoods>& taken) {
  for (std::size_t i = 0; i < taken.size(); ++i) {
    if (taken[i].delivery == tools::Delivery::kLogin) {
      cells.erase({static_cast<int>(i) + 2, kStatusColumn});
    }
  }
  return cells;
}

bool IsOpenGoods(const SampleGoods& goods) {
  // The missing goods is excluded by its case name, as its delivery is never set.
  return goods.delivery == tools::Delivery::kOpen && goods.caseName != kMissingGoodsCase &&
         !IsSkippedLine(goods);
}

bool IsSkippedLine(const SampleGoods& goods) { return goods.caseName == kSkippedLineCase; }

int RowsWithCategory(const std::vector<SampleGoods>& taken) {
  int rows = 0;
  for (const SampleGoods& goods : taken) {
    // The same test as inTables in ExpectedSheet; the two must change together, or the expected
    // summary and sheet disagree.
    rows += IsOpenGoods(goods) &&
                    (goods.categorySource == "tables" || goods.categorySource == "service")
                ? 1
                : 0;
  }
  return rows;
}

int SkippedLines(const std::vector<SampleGoods>& taken) {
  int lines = 0;
  for (const SampleGoods& goods : taken) lines += IsSkippedLine(goods) ? 1 : 0;
  return lines;
}

}  // namespace korvane::testing
