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
#include "engine/category_via_service.h"
#include "engine/fetch_category_tables.h"
#include "engine/fetch_rule_set.h"
#include "engine/goods_page.h"
#include "engine/rule_set.h"
#include "engine/text_fields.h"
#include "platform/form_texts.h"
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
// No program on this machine opens the workbook or its folder: the seller still learns where.
constexpr char16_t kUnopenedWorkbook[] = u"\n本机没有能打开工作簿的程序，请到这里找它：\n";
constexpr char16_t kUnopenedFolder[] = u"无法打开文件夹，请自行前往：\n";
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
  AddressLookup(Runtime& rt, int i, const Text& a, const Text& pageMarker)
      : index(i), address(a), cascade(rt, a, kBatchSteps, pageMarker) {}
  int index;
  Text address;
  PendingGoodsPage cascade;
};

// The row of an address whose fetch steps are over, all but its category (LookUpCategory).
GoodsRow RowOf(Runtime& rt, const RuleSet& rules, const Text& address,
               const RetrievedPage& retrieved, bool valid) {
  GoodsRow row;
  std::optional<Text> goodsId;
  Guarded([&] { goodsId = GoodsIdFromUrl(address); });
  // Without a goods id the rebuilt address would point at no goods ("goods_id=0"); the
  // address as read still leads to the goods and tells which line the row came from.
  row.address = goodsId ? rt.settings.MarketMobileBase + kGoodsPath + *goodsId : address;
  if (goodsId) row.goodsId = *goodsId;
  if (retrieved.goodsMissing) {
    row.status = RowStatus::kGoodsMissing;
    return row;
  }
  if (retrieved.unreachable) {
    row.status = RowStatus::kUnreachable;
    return row;
  }
  if (!valid) {
    row.status = retrieved.sawOtherPage ? RowStatus::kNeedsLogin : RowStatus::kPageInvalid;
    return row;
  }
  const Text& page = retrieved.text;
  const Text catId = CutCatId(page, rules);
  row.catId = catId;
  row.name = CutGoodsName(page, rules);
  row.category = kNotFoundBefore + catId + kNotFoundAfter;
  row.status = IsBlank(catId) ? RowStatus::kPageInvalid : RowStatus::kNoCategory;
  return row;
}

// The category of a row whose catID was cut, from the run's tables; true when the tables lack
// the catID altogether (a record without its end is no cause to ask elsewhere).
bool LookUpCategory(GoodsRow& row, const CategoryTables& tables) {
  // A blank catID would match the "*" of whatever record comes first in the table.
  if (row.status != RowStatus::kNoCategory) return false;
  bool lacks = false;
  Guarded([&] {
    const TableLookup found =
        LookupCategoryInTables(row.catId, tables.leafTable, tables.parentTable);
    lacks = found.kind == TableLookup::Kind::kNotFound;
    if (found.kind == TableLookup::Kind::kPath) {
      row.category = found.path;
      row.status = RowStatus::kFound;
      row.levels = PathLevels(Trim(found.path));
    }
  });
  return lacks;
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
  Text text = BatchSummaryText(outcome);
  bool unopened = false;
  Guarded([&] { unopened = rt.spreadsheet.ShownUnopened(); });
  if (unopened) text += kUnopenedWorkbook + outcome.location;
  const bool folder = !outcome.location.empty();
  MessageAnswer answer = MessageAnswer::kOk;
  Guarded([&] {
    answer =
        rt.form1.ShowMessage(text, folder ? MessageButtons::kOkOpenFolder : MessageButtons::kOk);
  });
  if (answer == MessageAnswer::kOpenFolder) {
    const Text folderPath = std::filesystem::path(outcome.location).parent_path().u16string();
    try {
      rt.shell.OpenFile(folderPath);
    } catch (const Error&) {
      Guarded([&] { rt.form1.ShowMessage(kUnopenedFolder + folderPath, MessageButtons::kOk); });
    }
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
    case RowStatus::kUnreachable:
      return u"无法连接";
    case RowStatus::kNotGoodsUrl:
      return u"不是商品网址";
  }
  return {};
}

Text BatchSummaryText(const BatchOutcome& outcome) {
  Text text = outcome.marketUnreachable ? u"无法连接拼多多，查询已停止，已查询的结果"
              : outcome.interrupted ? u"查询已中断，已查询的结果"
                                    : u"查询完成，结果";
  text += outcome.location.empty() ? u"已写入工作簿" : u"已保存到：\n" + outcome.location;
  text += u"\n有类目 " + ToText(outcome.withCategory) + u" 条，没有类目 " +
          ToText(outcome.withoutCategory) + u" 条";
  if (outcome.notLookedUp > 0) text += u"，未查询 " + ToText(outcome.notLookedUp) + u" 条";
  if (outcome.skipped > 0) text += u"，跳过 " + ToText(outcome.skipped) + u" 行";
  if (outcome.withoutCategory > 0 || outcome.notLookedUp > 0 || outcome.skipped > 0) {
    text += u"（见“状态”列）";
  }
  return text;
}

namespace {

// Where a run takes its list from: the dialog, a given file, or a given text.
struct BatchSource {
  bool askDialog = false;
  Text path;
  std::optional<Text> listText;
};

// The list file the run takes: the one the dialog gave, or the source's own.
Text ChosenPath(Runtime& rt, const BatchSource& source) {
  Text path = Trim(source.path);
  if (source.askDialog) Guarded([&] { path = Trim(rt.fileDialog.ShowOpen(kFileFilter)); });
  return path;
}

// The lines of the list; none when it could not be read, and a list read without any goods
// address is told (and gives none).
std::vector<BatchLine> ReadList(Runtime& rt, const BatchSource& source, const Text& path) {
  const std::optional<std::vector<BatchLine>> read =
      source.listText ? TakeBatchLines(rt, *source.listText) : ReadBatchLines(rt, path);
  if (!read) return {};
  for (const BatchLine& line : *read) {
    if (line.goods) return *read;
  }
  Guarded([&] { rt.form1.ShowMessage(kNoAddressMessage, MessageButtons::kOk); });
  return {};
}

// Where each goods address's row goes, in the list's order (row 1 is the header), and the
// rows of the lines that are none, marked so.
struct RowPlan {
  std::vector<Text> goods;
  std::vector<int> goodsRows;
};
RowPlan PlanRows(Runtime& rt, const std::vector<BatchLine>& lines, BatchOutcome& outcome) {
  RowPlan plan;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    const int r = static_cast<int>(i) + 2;
    if (lines[i].goods) {
      plan.goods.push_back(lines[i].text);
      plan.goodsRows.push_back(r);
      continue;
    }
    GoodsRow row;
    row.address = lines[i].text;
    row.status = RowStatus::kNotGoodsUrl;
    WriteRow(rt.spreadsheet, r, row, false);
    ++outcome.skipped;
  }
  return plan;
}

// The workbook comes first: a folder it cannot be written to is told before any lookup. False
// when it could not be started.
bool StartWorkbook(Runtime& rt, BatchOutcome& outcome) {
  Spreadsheet& sheet = rt.spreadsheet;
  try {
    sheet.Start();
  } catch (const Error& e) {
    outcome.failure = FromUtf8(e.what());
    Guarded(
        [&] { rt.form1.ShowMessage(kUnwritableMessage + outcome.failure, MessageButtons::kOk); });
    Guarded([&] { sheet.Release(); });
    return false;
  }
  for (int column = 1; column <= static_cast<int>(std::size(kHeaders)); ++column) {
    Guarded([&] { sheet.SetCell(1, column, kHeaders[column - 1]); });
  }
  return true;
}

RuleSet FetchRunRules(Runtime& rt, bool& came) {
  RuleSet rules{};
  ShowWaitStep(rt.form1, wait_steps::kConnecting);
  Guarded([&] { rules = FetchRuleSet(rt, kPrimaryTail, kSecondaryTail, &came); });
  return rules;
}

// The run's one loop: up to BatchParallelFetches addresses at a time, their plain fetches and
// the two tables' downloads polled side by side, each row written as its page is read (and
// the tables are in).
class BatchScheduler {
 public:
  BatchScheduler(Runtime& rt, const RuleSet& rules, const std::vector<Text>& list,
                 const std::vector<int>& rows, const BatchHooks& hooks, BatchOutcome& outcome)
      : rt_(rt),
        rules_(rules),
        list_(list),
        rows_(rows),
        hooks_(hooks),
        outcome_(outcome),
        extent_(RunExtent(rules[kBatchExtentSlot], static_cast<int>(list.size()))),
        parallel_(static_cast<std::size_t>(std::clamp(rt.settings.BatchParallelFetches, 1, 16))),
        done_(static_cast<std::size_t>(extent_), false) {
    // The tables download while the first goods pages do; a row waits for them only for its
    // category.
    ShowWaitStep(rt.form1, wait_steps::kDownloadingTables);
    pendingTables_ = std::make_unique<PendingCategoryTables>(rt);
    ShowWaitStep(rt.form1, u"");  // from here on Label4 and the progress bar tell the run
    Guarded([&] { rt.form1.SetProgress(0, extent_); });
  }

  void Run() {
    for (;;) {
      if (Interrupted()) {
        outcome_.interrupted = next_ < extent_ || !active_.empty() || !awaitingTables_.empty();
        break;
      }
      if (!outcome_.marketUnreachable) Admit();
      if (active_.empty() && tables_) break;
      PollRound();
      if (FinishRound()) rt_.pump.ProcessEvents();
    }
    if (!tables_) pendingTables_->Abort();
    for (AddressLookup& lookup : active_) lookup.cascade.Abort();
  }

  // What an interruption left unfinished still gets its row, so the seller sees what to redo.
  void WriteUnfinishedRows() {
    Spreadsheet& sheet = rt_.spreadsheet;
    for (int i = 0; i < extent_; ++i) {
      if (done_[static_cast<std::size_t>(i)]) continue;
      GoodsRow row;
      Guarded([&] { row = RowOf(rt_, rules_, list_[static_cast<std::size_t>(i)], {}, false); });
      row.status = RowStatus::kNotLookedUp;
      WriteRow(sheet, rows_[static_cast<std::size_t>(i)], row, false);
      ++outcome_.notLookedUp;
    }
  }

 private:
  struct ReadRow {
    int index;
    Text address;
    GoodsRow row;
    bool valid;
  };

  bool Interrupted() const { return rt_.cancel.Requested(); }

  void Admit() {
    const int count = static_cast<int>(list_.size());
    while (active_.size() < parallel_ && next_ < extent_) {
      const int i = next_++;
      Guarded([&] {
        rt_.form1.SetBusyCaption(u"共查询" + ToText(count) + u"个商品，正在查询第" + ToText(i + 1) +
                                 u"个商品");
      });
      active_.emplace_back(rt_, i, list_[static_cast<std::size_t>(i)], rules_[kPageMarkerSlot]);
    }
  }

  void PollRound() {
    int inFlight = tables_ ? 0 : 1;
    for (const AddressLookup& lookup : active_) inFlight += lookup.cascade.InFlight() ? 1 : 0;
    // What is ready already is taken first; a round waits only when nothing was, so that a
    // page that has come never waits behind another's wait.
    bool progressed = false;
    for (AddressLookup& lookup : active_) {
      if (lookup.cascade.InFlight() && lookup.cascade.Turn(0)) progressed = true;
    }
    const int slice = progressed ? 0 : std::max(1, kPollMilliseconds / std::max(1, inFlight));
    for (AddressLookup& lookup : active_) {
      if (lookup.cascade.InFlight() && slice > 0) lookup.cascade.Turn(slice);
    }
    // A stop ends the downloads as failed ones: their empty tables would tell of no category.
    if (!tables_ && pendingTables_->Poll(slice) && !Interrupted()) {
      tables_ = pendingTables_->Take();
      for (ReadRow& read : awaitingTables_) Finish(read);
      awaitingTables_.clear();
    }
  }

  // Takes the rows of the addresses whose steps are over; true while anything still waits.
  bool FinishRound() {
    bool waiting = !tables_;
    for (auto it = active_.begin(); it != active_.end();) {
      if (!it->cascade.Over()) {
        waiting = waiting || it->cascade.InFlight();
        ++it;
        continue;
      }
      if (Interrupted() && !it->cascade.Valid()) {
        ++it;  // cut short: it was not looked up to its end
        continue;
      }
      unanswered_ = it->cascade.Page().unreachable ? unanswered_ + 1 : 0;
      ReadRow read{it->index, it->address, {}, it->cascade.Valid()};
      Guarded([&] { read.row = RowOf(rt_, rules_, it->address, it->cascade.Page(), read.valid); });
      if (tables_) {
        Finish(read);
      } else {
        awaitingTables_.push_back(std::move(read));
      }
      it = active_.erase(it);
    }
    if (unanswered_ >= kMarketGiveUp && !outcome_.marketUnreachable) {
      // What is still on its way is not waited for; the rows read stay, and a page read
      // before the tables still gets its category.
      outcome_.marketUnreachable = true;
      for (AddressLookup& lookup : active_) lookup.cascade.Abort();
      active_.clear();
    }
    return waiting;
  }

  void Finish(ReadRow& read) {
    if (LookUpCategory(read.row, *tables_)) Resolve(read.row);
    WriteRow(rt_.spreadsheet, rows_[static_cast<std::size_t>(read.index)], read.row, read.valid);
    if (read.row.status == RowStatus::kFound) {
      RecordInHistory(rt_, read.address, read.row.goodsId, read.row.name, read.row.catId,
                      Trim(read.row.category));
    }
    done_[static_cast<std::size_t>(read.index)] = true;
    ++outcome_.processed;
    // The bar tells rows done, not fetches started.
    Guarded([&] { rt_.form1.SetProgress(outcome_.processed, extent_); });
    outcome_.rows += read.valid ? 1 : 0;
    (read.row.status == RowStatus::kFound ? outcome_.withCategory : outcome_.withoutCategory) += 1;
    if (hooks_.progress) {
      Guarded([&] {
        hooks_.progress({outcome_.processed, extent_, read.address, read.row.status});
      });
    }
  }

  // A catID the tables lack is asked of the resolution script, as the single lookup asks it,
  // so one goods gives one answer in both commands; a run asks at most BatchResolutions.
  void Resolve(GoodsRow& row) {
    if (Interrupted() || outcome_.resolved >= rt_.settings.BatchResolutions) return;
    ++outcome_.resolved;
    Text answer;
    ShowWaitStep(rt_.form1, wait_steps::kAskingService);
    Guarded([&] { answer = ResolveCategoryViaService(rt_, row.catId, rules_); });
    ShowWaitStep(rt_.form1, u"");
    if (IsBlank(answer) || Contains(answer, u"error") || Contains(answer, u"没找")) return;
    row.category = answer;
    row.status = RowStatus::kFound;
    row.levels = PathLevels(Trim(answer));
  }

  Runtime& rt_;
  const RuleSet& rules_;
  const std::vector<Text>& list_;
  const std::vector<int>& rows_;
  const BatchHooks& hooks_;
  BatchOutcome& outcome_;
  const int extent_;
  const std::size_t parallel_;
  std::vector<bool> done_;
  std::unique_ptr<PendingCategoryTables> pendingTables_;
  std::optional<CategoryTables> tables_;
  std::list<AddressLookup> active_;
  std::vector<ReadRow> awaitingTables_;
  int next_ = 0;
  int unanswered_ = 0;  // goods pages in a row, in the order they ended, with no HTTP answer
};

// Keeps the workbook (or says why not); the outcome tells where it went.
void CloseWorkbook(Runtime& rt, BatchOutcome& outcome) {
  Spreadsheet& sheet = rt.spreadsheet;
  Guarded([&] { rt.form1.SetBusyCaption(kDoneText); });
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
}

void TellOutcome(Runtime& rt, const BatchOutcome& outcome, const BatchHooks& hooks) {
  if (!outcome.written) {
    Guarded(
        [&] { rt.form1.ShowMessage(kUnwritableMessage + outcome.failure, MessageButtons::kOk); });
  } else if (hooks.showSummary) {
    ShowSummary(rt, outcome);
  }
}

BatchOutcome RunBatch(Runtime& rt, const BatchSource& source, const BatchHooks& hooks) {
  BatchOutcome outcome;
  const Text path = ChosenPath(rt, source);
  if (!source.listText && !IsBatchListPath(path)) return outcome;
  outcome.started = true;

  EnterBusyState(rt.form1, kBusyText);
  const std::vector<BatchLine> lines = ReadList(rt, source, path);
  if (lines.empty()) {
    LeaveBusyState(rt.form1);
    return outcome;
  }
  // Without a rule set no page could be read: a workbook of "页面无效" rows would hide why.
  bool rulesCame = false;
  const RuleSet rules = FetchRunRules(rt, rulesCame);
  if (!rulesCame && !rt.cancel.Requested()) {
    outcome.serviceUnreachable = true;
    LeaveBusyState(rt.form1);
    Guarded([&] { rt.form1.ShowMessage(form1_texts::kServiceUnreachable, MessageButtons::kOk); });
    return outcome;
  }
  if (!StartWorkbook(rt, outcome)) {
    LeaveBusyState(rt.form1);
    return outcome;
  }
  const RowPlan plan = PlanRows(rt, lines, outcome);
  outcome.accepted = static_cast<int>(plan.goods.size());

  BatchScheduler scheduler(rt, rules, plan.goods, plan.goodsRows, hooks, outcome);
  scheduler.Run();
  scheduler.WriteUnfinishedRows();

  CloseWorkbook(rt, outcome);
  LeaveBusyState(rt.form1);
  TellOutcome(rt, outcome, hooks);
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
