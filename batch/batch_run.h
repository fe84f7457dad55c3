#pragma once

#include <functional>

#include "batch/batch_input.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// What became of one address, as its row's "状态" tells.
enum class RowStatus {
  kFound,         // "成功": a category path
  kNeedsLogin,    // "需要登录": the page stayed behind a login or verification
  kGoodsMissing,  // "商品不存在": the marketplace has no such goods
  kNoCategory,    // "没找到类目": the tables know no path for its catID
  kPageInvalid,   // "页面无效": no catID on the page, or no page at all
  kNotLookedUp,   // "未查询": the run was interrupted before it
  kUnreachable,   // "无法连接": the goods page got no HTTP answer at all
  kNotGoodsUrl,   // "不是商品网址": a line of the list that is no goods address
};
Text RowStatusText(RowStatus status);

// After this many goods pages in a row without any HTTP answer a run stops waiting on the
// marketplace: a hanging one would otherwise hold a list of 200 for hours.
inline constexpr int kMarketGiveUp = 8;

// What one batch run did, for callers that report it.
struct BatchOutcome {
  bool started = false;      // a list file was chosen
  int accepted = 0;          // goods addresses taken from the file
  int processed = 0;         // addresses looked up; rule slot 89 or an interruption can end early
  int rows = 0;              // addresses whose goods page was read
  int withCategory = 0;      // rows whose status is "成功"
  int withoutCategory = 0;   // looked-up rows with any other status
  int notLookedUp = 0;       // rows marked "未查询"
  int skipped = 0;           // lines of the list that are no goods address ("不是商品网址")
  int resolved = 0;          // catIDs the resolution script was asked (at most BatchResolutions)
  bool interrupted = false;  // the run was stopped before its last address
  // No rule set came from either base: nothing was looked up and no workbook started.
  bool serviceUnreachable = false;
  // kMarketGiveUp goods pages in a row got no HTTP answer: the run stopped fetching, the rest
  // is marked "未查询".
  bool marketUnreachable = false;
  bool written = false;  // the workbook was kept
  Text location;         // where it was kept, when in a file
  Text failure;          // why no workbook was kept, when one was started
};

// One address done, for a front end that shows progress of its own.
struct BatchProgress {
  int done = 0;
  int total = 0;
  Text address;
  RowStatus status = RowStatus::kFound;
};

// rt.cancel stops a run between its fetch steps; the rows done so far are kept, the rest
// marked "未查询".
struct BatchHooks {
  std::function<void(const BatchProgress&)> progress;
  // The window tells the summary in a message box; a front end that prints it says false.
  bool showSummary = true;
};

// "批量查询": asks for a .txt file of goods addresses and writes one spreadsheet row per
// address, and one per line that is no goods address, in the list's order. A catID the
// tables lack is asked of the resolution script, at most BatchResolutions times a run.
void RunBatchLookup(Runtime& rt);

// The same command, telling what it did.
BatchOutcome RunBatchLookupWithOutcome(Runtime& rt, const BatchHooks& hooks = {});

// The closing words of a run that kept its workbook: where it went and what it holds.
Text BatchSummaryText(const BatchOutcome& outcome);

// The same run on a list the user gave without the dialog: a file dropped on the window
// (taken only when IsBatchListPath, as from the dialog) or a pasted text.
BatchOutcome RunBatchLookupOnFile(Runtime& rt, const Text& path, const BatchHooks& hooks = {});
BatchOutcome RunBatchLookupOnText(Runtime& rt, const Text& listText, const BatchHooks& hooks = {});

}  // namespace korvane
