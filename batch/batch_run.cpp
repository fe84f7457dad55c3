#include "batch/batch_run.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <list>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "batch/batch_input.h"
#include "engine/category_tables.h"
#include "engine/fetch_category_tables.h"
#include "engine/fetch_rule_set.h"
#include "engine/goods_page.h"
#include "engine/resolve_url_via_browser.h"
#include "engine/rule_set.h"
#include "engine/text_fields.h"
#include "net/fetch_via_login_window.h"
#include "net/fetchers.h"
#include "platform/history_record.h"
#include "text/error.h"
#include "text/guarded.h"
#include "text/text.h"

namespace korvane {
namespace {

constexpr char16_t kFileFilter[] = u"商品网址文件(*.txt)|*.txt";
constexpr char16_t kBusyText[] = u"正在查询......";
constexpr char16_t kNoAddressMessage[] = u"文件中没有可查询的商品网址";
constexpr char16_t kUnwritableMessage[] = u"无法写入工作簿：";
constexpr char16_t kDoneText[] = u"查询完成，正在输出到Excel，请稍候...";
constexpr char16_t kNotFoundBefore[] = u"没找到ID：";
constexpr char16_t kNotFoundAfter[] = u" 类目";
constexpr char16_t kPrimaryTail[] = u"&t=1993221";
constexpr char16_t kSecondaryTail[] = u"&t=1274333221";
constexpr char16_t kGoodsPath[] = u"goods.html?goods_id=";
constexpr char16_t kLevelSeparator[] = u"==>";

constexpr const char16_t* kHeaders[] = {u"商品名称", u"商品类目", u"商品网址", u"商品ID",
                                        u"catID",    u"一级类目", u"二级类目", u"三级类目",
                                        u"四级类目", u"状态"};
constexpr int kLevelColumns = 4;
// The fetch loop's share of one poll, spread over the requests in flight.
constexpr int kPollMilliseconds = 10;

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
  Text name, category, address, goodsId, catId;
  std::vector<Text> levels;
  RowStatus status = RowStatus::kPageInvalid;
};

// The levels of a path for the level columns; the fourth keeps whatever lies deeper.
std::vector<Text> PathLevels(const Text& path) {
  std::vector<Text> levels;
  std::size_t from = 0;
  while (levels.size() + 1 < kLevelColumns) {
    const std::size_t at = path.find(kLevelSeparator, from);
    if (at == Text::npos) break;
    levels.push_back(path.substr(from, at - from));
    from = at + std::char_traits<char16_t>::length(kLevelSeparator);
  }
  levels.push_back(path.substr(from));
  return levels;
}

// No browser-identity fetch here; a failed resolution still fetches the address as read.
constexpr FetchStep kBatchSteps[] = {
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kLoginWindow},
    {FetchStep::Fetcher::kUtf8},
    {FetchStep::Fetcher::kUtf8, FetchStep::Target::kResolvedElseGiven},
};

// One address on its way through kBatchSteps. Its plain fetches wait side by side with other
// addresses'; the login window and the hidden browser are one at a time.
struct AddressLookup {
  int index = 0;
  Text address;
  int nextStep = 0;
  std::unique_ptr<PendingUtf8Fetch> fetch;
  Text page;
  bool sawOtherPage = false;  // a page came that was no goods page (a login or a check)
  bool goodsMissing = false;  // the marketplace answered 404 or 410: no step can bring it back
  bool over = false;
};

class BatchFetcher {
 public:
  BatchFetcher(Runtime& rt, const RuleSet& rules) : rt_(rt), rules_(rules) {}

  bool Valid(const AddressLookup& lookup) const {
    return Contains(lookup.page, rules_[kPageMarkerSlot]);
  }

  // Runs the steps that need no waiting on the network, up to the next plain fetch in flight.
  void Advance(AddressLookup& lookup) {
    while (!lookup.fetch && !lookup.over) {
      const auto step = static_cast<std::size_t>(lookup.nextStep++);
      if (Valid(lookup) || lookup.goodsMissing || Interrupted() || step >= std::size(kBatchSteps)) {
        lookup.over = true;
        break;
      }
      if (!lookup.page.empty()) lookup.sawOtherPage = true;
      Text target = lookup.address;
      if (kBatchSteps[step].target != FetchStep::Target::kGiven) {
        Guarded([&] { target = ResolveUrlViaBrowser(rt_, lookup.address); });
      }
      if (kBatchSteps[step].fetcher == FetchStep::Fetcher::kUtf8) {
        StartFetch(lookup, target);
      } else {
        Guarded([&] { lookup.page = FetchViaLoginWindow(rt_, target); });
      }
    }
  }

  // Drives a fetch in flight once; true when it ended (and the lookup moved on).
  bool Poll(AddressLookup& lookup, int milliseconds) {
    bool ended = true;
    Guarded([&] {
      ended = lookup.fetch->Poll(milliseconds);
      if (!ended) return;
      // Goods pages keep their body whatever the status, but for the goods' own word.
      HttpReply reply = lookup.fetch->Reply();
      lookup.goodsMissing = reply.GoodsMissing();
      lookup.page = lookup.goodsMissing ? Text() : std::move(reply.text);
    });
    if (!ended) return false;
    lookup.fetch.reset();
    Advance(lookup);
    return true;
  }

  bool Interrupted() const { return rt_.cancel.Requested(); }

 private:
  void StartFetch(AddressLookup& lookup, const Text& url) {
    Guarded(
        [&] { lookup.fetch = std::make_unique<PendingUtf8Fetch>(rt_, url, WaitMode::kNormal); });
  }

  Runtime& rt_;
  const RuleSet& rules_;
};

// The row of an address whose fetch steps are over, all but its category (LookUpCategory).
GoodsRow RowOf(Runtime& rt, const RuleSet& rules, const AddressLookup& lookup, bool valid) {
  GoodsRow row;
  std::optional<Text> goodsId;
  Guarded([&] { goodsId = GoodsIdFromUrl(lookup.address); });
  // Without a goods id the rebuilt address would point at no goods ("goods_id=0"); the
  // address as read still leads to the goods and tells which line the row came from.
  row.address = goodsId ? rt.settings.MarketMobileBase + kGoodsPath + *goodsId : lookup.address;
  if (goodsId) row.goodsId = *goodsId;
  if (lookup.goodsMissing) {
    row.status = RowStatus::kGoodsMissing;
    return row;
  }
  if (!valid) {
    row.status = lookup.sawOtherPage ? RowStatus::kNeedsLogin : RowStatus::kPageInvalid;
    return row;
  }
  const Text& page = lookup.page;
  const Text catId = CutCatId(page, rules);
  row.catId = catId;
  row.name = CutGoodsName(page, rules);
  row.category = kNotFoundBefore + catId + kNotFoundAfter;
  row.status = IsBlank(catId) ? RowStatus::kPageInvalid : RowStatus::kNoCategory;
  return row;
}

// The category of a row whose catID was cut, from the run's tables.
void LookUpCategory(GoodsRow& row, const CategoryTables& tables) {
  // A blank catID would match the "*" of whatever record comes first in the table.
  if (row.status != RowStatus::kNoCategory) return;
  Guarded([&] {
    const TableLookup found =
        LookupCategoryInTables(row.catId, tables.leafTable, tables.parentTable);
    if (found.kind == TableLookup::Kind::kPath) {
      row.category = found.path;
      row.status = RowStatus::kFound;
      row.levels = PathLevels(Trim(found.path));
    }
  });
}

void WriteRow(Spreadsheet& sheet, int r, const GoodsRow& row, bool pageRead) {
  if (pageRead) {
    Guarded([&] { sheet.SetCell(r, 1, row.name); });
    Guarded([&] { sheet.SetCell(r, 2, Trim(row.category)); });
  }
  Guarded([&] { sheet.SetLink(r, 3, row.address); });
  Guarded([&] { sheet.SetCell(r, 4, row.goodsId); });
  Guarded([&] { sheet.SetCell(r, 5, row.catId); });
  for (std::size_t level = 0; level < row.levels.size(); ++level) {
    Guarded([&] { sheet.SetCell(r, 6 + static_cast<int>(level), row.levels[level]); });
  }
  Guarded([&] { sheet.SetCell(r, 6 + kLevelColumns, RowStatusText(row.status)); });
}

void ShowSummary(Runtime& rt, const BatchOutcome& outcome) {
  const Text text = BatchSummaryText(outcome);
  const bool folder = !outcome.location.empty();
  MessageAnswer answer = MessageAnswer::kOk;
  Guarded([&] {
    answer =
        rt.form1.ShowMessage(text, folder ? MessageButtons::kOkOpenFolder : MessageButtons::kOk);
  });
  if (answer == MessageAnswer::kOpenFolder) {
    Guarded([&] {
      rt.shell.OpenFile(std::filesystem::path(outcome.location).parent_path().u16string());
    });
  }
}

}  // namespace

Text RowStatusText(RowStatus status) {
  switch (status) {
    case RowStatus::kFound:
      return u"成功";
    case RowStatus::kNeedsLogin:
      return u"需要登录";
    case RowStatus::kGoodsMissing:
      return u"商品不存在";
    case RowStatus::kNoCategory:
      return u"没找到类目";
    case RowStatus::kPageInvalid:
      return u"页面无效";
    case RowStatus::kNotLookedUp:
      return u"未查询";
  }
  return {};
}

Text BatchSummaryText(const BatchOutcome& outcome) {
  Text text = outcome.interrupted ? u"查询已中断，已查询的结果" : u"查询完成，结果";
  text += outcome.location.empty() ? u"已写入工作簿" : u"已保存到：\n" + outcome.location;
  text += u"\n有类目 " + ToText(outcome.withCategory) + u" 条，没有类目 " +
          ToText(outcome.withoutCategory) + u" 条";
  if (outcome.notLookedUp > 0) text += u"，未查询 " + ToText(outcome.notLookedUp) + u" 条";
  if (outcome.withoutCategory > 0 || outcome.notLookedUp > 0) text += u"（见“状态”列）";
  return text;
}

namespace {

// Where a run takes its list from: the dialog, a given file, or a given text.
struct BatchSource {
  bool askDialog = false;
  Text path;
  std::optional<Text> listText;
};

BatchOutcome RunBatch(Runtime& rt, const BatchSource& source, const BatchHooks& hooks) {
  BatchOutcome outcome;
  Text path = Trim(source.path);
  if (source.askDialog) Guarded([&] { path = Trim(rt.fileDialog.ShowOpen(kFileFilter)); });
  if (!source.listText && !IsBatchListPath(path)) return outcome;
  outcome.started = true;

  EnterBusyState(rt.form1, kBusyText);
  const std::optional<std::vector<Text>> read =
      source.listText ? TakeBatchUrls(rt, *source.listText) : ReadBatchUrlList(rt, path);
  const std::vector<Text> list = read.value_or(std::vector<Text>());
  const int count = static_cast<int>(list.size());
  outcome.accepted = count;
  if (count == 0) {
    if (read) Guarded([&] { rt.form1.ShowMessage(kNoAddressMessage, MessageButtons::kOk); });
    LeaveBusyState(rt.form1);
    return outcome;
  }

  // The workbook comes first: a folder it cannot be written to is told before any lookup.
  Spreadsheet& sheet = rt.spreadsheet;
  try {
    sheet.Start();
  } catch (const Error& e) {
    outcome.failure = FromUtf8(e.what());
    Guarded(
        [&] { rt.form1.ShowMessage(kUnwritableMessage + outcome.failure, MessageButtons::kOk); });
    Guarded([&] { sheet.Release(); });
    LeaveBusyState(rt.form1);
    return outcome;
  }
  for (int column = 1; column <= static_cast<int>(std::size(kHeaders)); ++column) {
    Guarded([&] { sheet.SetCell(1, column, kHeaders[column - 1]); });
  }

  RuleSet rules{};
  ShowWaitStep(rt.form1, wait_steps::kConnecting);
  Guarded([&] { rules = FetchRuleSet(rt, kPrimaryTail, kSecondaryTail); });
  // The tables download while the first goods pages do; a row waits for them only for its
  // category.
  ShowWaitStep(rt.form1, wait_steps::kDownloadingTables);
  PendingCategoryTables pendingTables(rt);
  std::optional<CategoryTables> tables;
  ShowWaitStep(rt.form1, u"");  // from here on Label4 and the progress bar tell the run

  const int extent = RunExtent(rules[kBatchExtentSlot], count);
  const auto parallel =
      static_cast<std::size_t>(std::clamp(rt.settings.BatchParallelFetches, 1, 16));
  BatchFetcher fetcher(rt, rules);
  std::vector<bool> done(static_cast<std::size_t>(extent), false);
  std::list<AddressLookup> active;
  struct ReadRow {
    int index;
    Text address;
    GoodsRow row;
    bool valid;
  };
  std::vector<ReadRow> awaitingTables;
  const auto finish = [&](ReadRow& read) {
    LookUpCategory(read.row, *tables);
    WriteRow(sheet, read.index + 2, read.row, read.valid);
    if (read.row.status == RowStatus::kFound) {
      RecordInHistory(rt, read.address, read.row.goodsId, read.row.name, read.row.catId,
                      Trim(read.row.category));
    }
    done[static_cast<std::size_t>(read.index)] = true;
    ++outcome.processed;
    outcome.rows += read.valid ? 1 : 0;
    (read.row.status == RowStatus::kFound ? outcome.withCategory : outcome.withoutCategory) += 1;
    if (hooks.progress) {
      Guarded([&] { hooks.progress({outcome.processed, extent, read.address, read.row.status}); });
    }
  };
  int next = 0;
  for (;;) {
    if (fetcher.Interrupted()) {
      outcome.interrupted = next < extent || !active.empty() || !awaitingTables.empty();
      break;
    }
    while (active.size() < parallel && next < extent) {
      const int i = next++;
      Guarded([&] {
        rt.form1.SetCaption("Label4", u"共查询" + ToText(count) + u"个商品，正在查询第" +
                                          ToText(i + 1) + u"个商品");
      });
      Guarded([&] { rt.form1.SetProgress(i + 1, extent); });
      AddressLookup& lookup = active.emplace_back();
      lookup.index = i;
      lookup.address = list[static_cast<std::size_t>(i)];
      fetcher.Advance(lookup);
    }
    if (active.empty() && tables) break;

    int inFlight = tables ? 0 : 1;
    for (const AddressLookup& lookup : active) inFlight += lookup.fetch ? 1 : 0;
    // What is ready already is taken first; a round waits only when nothing was, so that a
    // page that has come never waits behind another's wait.
    bool progressed = false;
    for (AddressLookup& lookup : active) {
      if (lookup.fetch && fetcher.Poll(lookup, 0)) progressed = true;
    }
    const int slice = progressed ? 0 : std::max(1, kPollMilliseconds / std::max(1, inFlight));
    for (AddressLookup& lookup : active) {
      if (lookup.fetch && slice > 0) fetcher.Poll(lookup, slice);
    }
    // A stop ends the downloads as failed ones: their empty tables would tell of no category.
    if (!tables && pendingTables.Poll(slice) && !fetcher.Interrupted()) {
      tables = pendingTables.Take();
      for (ReadRow& read : awaitingTables) finish(read);
      awaitingTables.clear();
    }
    bool waiting = !tables;
    for (auto it = active.begin(); it != active.end();) {
      if (!it->over) {
        waiting = waiting || it->fetch != nullptr;
        ++it;
        continue;
      }
      if (fetcher.Interrupted() && !fetcher.Valid(*it)) {
        ++it;  // cut short: it was not looked up to its end
        continue;
      }
      ReadRow read{it->index, it->address, {}, fetcher.Valid(*it)};
      Guarded([&] { read.row = RowOf(rt, rules, *it, read.valid); });
      if (tables) {
        finish(read);
      } else {
        awaitingTables.push_back(std::move(read));
      }
      it = active.erase(it);
    }
    if (waiting) rt.pump.ProcessEvents();
  }
  if (!tables) pendingTables.Abort();

  // What an interruption left unfinished still gets its row, so the seller sees what to redo.
  for (AddressLookup& lookup : active) {
    if (lookup.fetch) Guarded([&] { lookup.fetch->Abort(); });
  }
  for (int i = 0; i < extent; ++i) {
    if (done[static_cast<std::size_t>(i)]) continue;
    GoodsRow row;
    AddressLookup unread;
    unread.address = list[static_cast<std::size_t>(i)];
    Guarded([&] { row = RowOf(rt, rules, unread, false); });
    row.status = RowStatus::kNotLookedUp;
    WriteRow(sheet, i + 2, row, false);
    ++outcome.notLookedUp;
  }

  Guarded([&] { rt.form1.SetCaption("Label4", kDoneText); });
  try {
    sheet.Show();
    outcome.written = true;
  } catch (const Error& e) {
    outcome.failure = FromUtf8(e.what());
  }
  try {
    sheet.Release();
  } catch (const Error& e) {
    if (outcome.failure.empty()) outcome.failure = FromUtf8(e.what());
    outcome.written = false;
  }
  if (outcome.written) Guarded([&] { outcome.location = sheet.Location(); });
  LeaveBusyState(rt.form1);

  if (!outcome.written) {
    Guarded(
        [&] { rt.form1.ShowMessage(kUnwritableMessage + outcome.failure, MessageButtons::kOk); });
  } else if (hooks.showSummary) {
    ShowSummary(rt, outcome);
  }
  return outcome;
}

}  // namespace

BatchOutcome RunBatchLookupWithOutcome(Runtime& rt, const BatchHooks& hooks) {
  return RunBatch(rt, {.askDialog = true, .path = {}, .listText = std::nullopt}, hooks);
}

BatchOutcome RunBatchLookupOnFile(Runtime& rt, const Text& path, const BatchHooks& hooks) {
  return RunBatch(rt, {.askDialog = false, .path = path, .listText = std::nullopt}, hooks);
}

BatchOutcome RunBatchLookupOnText(Runtime& rt, const Text& listText, const BatchHooks& hooks) {
  return RunBatch(rt, {.askDialog = false, .path = {}, .listText = listText}, hooks);
}

void RunBatchLookup(Runtime& rt) { RunBatchLookupWithOutcome(rt); }

}  // namespace korvane
