#include "batch/batch_run.h"

#include <cmath>
#include <optional>
#include <vector>

#include "batch/batch_input.h"
#include "engine/category_tables.h"
#include "engine/fetch_category_tables.h"
#include "engine/fetch_rule_set.h"
#include "engine/goods_page.h"
#include "engine/rule_set.h"
#include "engine/text_fields.h"
#include "text/error.h"
#include "text/guarded.h"
#include "text/text.h"

namespace korvane {
namespace {

constexpr char16_t kFileFilter[] = u"商品网址文件(*.txt)|*.txt";
constexpr char16_t kBusyText[] = u"正在查询......";
constexpr char16_t kDoneText[] = u"查询完成，正在输出到Excel，请稍候...";
constexpr char16_t kNotFoundBefore[] = u"没找到ID：";
constexpr char16_t kNotFoundAfter[] = u" 类目";
constexpr char16_t kPrimaryTail[] = u"&t=1993221";
constexpr char16_t kSecondaryTail[] = u"&t=1274333221";
constexpr char16_t kGoodsPath[] = u"goods.html?goods_id=";

// Slot 89 holds the highest list index a run may process. A slot without a whole number in
// it (no rule set came, or a broken one) does not cut the run short: every address runs.
int RunExtent(const Text& slot89, int count) {
  const std::optional<double> highest = ParseNumber(slot89);
  if (!highest || *highest != std::floor(*highest)) return count;
  if (*highest < 0) return 0;
  if (*highest >= count - 1) return count;
  return static_cast<int>(*highest) + 1;
}

struct GoodsRow {
  Text name, category, address;
};

// No browser-identity fetch here; a failed resolution still fetches the address as read.
constexpr FetchStep kBatchSteps[] = {
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kLoginWindow},
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kUtf8, FetchStep::Target::kResolvedElseGiven},
};

// The fetch steps, then the fields of a valid page; nullopt when no page became valid.
std::optional<GoodsRow> LookUpAddress(Runtime& rt, const RuleSet& rules,
                                      const CategoryTables& tables, const Text& address) {
  const Text page = FetchGoodsPage(rt, address, kBatchSteps, rules[kPageMarkerSlot]);

  std::optional<Text> goodsId;
  Guarded([&] { goodsId = GoodsIdFromUrl(address); });
  if (!Contains(page, rules[kPageMarkerSlot])) return std::nullopt;

  const Text catId = CutCatId(page, rules);

  GoodsRow row;
  row.name = CutGoodsName(page, rules);
  row.category = kNotFoundBefore + catId + kNotFoundAfter;
  // A blank catID would match the "*" of whatever record comes first in the table.
  if (!IsBlank(catId)) {
    Guarded([&] {
      const TableLookup found = LookupCategoryInTables(catId, tables.leafTable, tables.parentTable);
      if (found.kind == TableLookup::Kind::kPath) row.category = found.path;
    });
  }
  // Without a goods id the rebuilt address would point at no goods ("goods_id=0"); the
  // address as read still leads to the goods and tells which line the row came from.
  row.address = goodsId ? rt.settings.MarketMobileBase + kGoodsPath + *goodsId : address;
  return row;
}

}  // namespace

BatchOutcome RunBatchLookupWithOutcome(Runtime& rt) {
  BatchOutcome outcome;
  Text path;
  Guarded([&] { path = Trim(rt.fileDialog.ShowOpen(kFileFilter)); });
  if (!Contains(path, u".txt")) return outcome;
  outcome.started = true;

  EnterBusyState(rt.form1, kBusyText);
  const std::vector<Text> list = ReadBatchUrlList(rt, path);
  const int count = static_cast<int>(list.size());
  outcome.accepted = count;
  if (count == 0) {
    LeaveBusyState(rt.form1);
    return outcome;
  }

  RuleSet rules{};
  ShowWaitStep(rt.form1, wait_steps::kConnecting);
  Guarded([&] { rules = FetchRuleSet(rt, kPrimaryTail, kSecondaryTail); });
  CategoryTables tables;
  ShowWaitStep(rt.form1, wait_steps::kDownloadingTables);
  Guarded([&] { tables = FetchCategoryTables(rt); });
  ShowWaitStep(rt.form1, u"");  // from here on Label4 and the progress bar tell the run

  Spreadsheet& sheet = rt.spreadsheet;
  Guarded([&] { sheet.Start(); });
  Guarded([&] { sheet.SetCell(1, 1, u"商品名称"); });
  Guarded([&] { sheet.SetCell(1, 2, u"商品类目"); });
  Guarded([&] { sheet.SetCell(1, 3, u"商品网址"); });

  const int extent = RunExtent(rules[kBatchExtentSlot], count);
  for (int i = 0; i < extent; ++i) {
    Guarded([&] {
      rt.form1.SetCaption(
          "Label4", u"共查询" + ToText(count) + u"个商品，正在查询第" + ToText(i + 1) + u"个商品");
    });
    Guarded([&] { rt.form1.SetProgress(i + 1, extent); });
    ++outcome.processed;

    std::optional<GoodsRow> row;
    Guarded([&] { row = LookUpAddress(rt, rules, tables, list[i]); });
    if (!row) continue;  // the row stays empty; later rows keep row = index + 2
    const int r = i + 2;
    Guarded([&] { sheet.SetCell(r, 1, row->name); });
    Guarded([&] { sheet.SetCell(r, 2, Trim(row->category)); });
    Guarded([&] { sheet.SetCell(r, 3, row->address); });
    ++outcome.rows;
  }

  Guarded([&] { rt.form1.SetCaption("Label4", kDoneText); });
  Guarded([&] { sheet.Show(); });
  Guarded([&] { sheet.Release(); });
  LeaveBusyState(rt.form1);
  return outcome;
}

void RunBatchLookup(Runtime& rt) { RunBatchLookupWithOutcome(rt); }

}  // namespace korvane
