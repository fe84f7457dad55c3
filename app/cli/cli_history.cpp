// korvane-cli history [--limit N] [--json] | history export FILE.xlsx | history clear

#include <filesystem>
#include <iostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/subcommands.h"
#include "app/cli/suggest_cli_support.h"
#include "platform/system/path_text.h"
#include "text/error.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

// The order is that of the cells pushed for each entry in Export; change both together.
constexpr const char16_t* kHeaders[] = {u"时间",     u"输入",  u"商品ID",
                                        u"商品名称", u"catID", u"商品类目"};

// Catches nothing itself: an Error thrown on the way reaches the handler in RunHistoryCommand,
// which prints it and returns 1.
int Export(Runtime& rt, const std::string& file) {
  std::vector<std::vector<Text>> rows = {{std::begin(kHeaders), std::end(kHeaders)}};
  // The list passes the same 0 when no --limit is given, so both then ask the history for the same
  // entries.
  for (const HistoryEntry& e : rt.history.Latest(0)) {
    rows.push_back({e.time, e.input, e.goodsId, e.goodsName, e.catId, e.path});
  }
  const std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(file));
  WriteRowsToWorkbook(path, rows);
  // The first row holds the headings, so 4 rows are reported as 3 entries.
  std::cout << "已导出 " << rows.size() - 1 << " 条历史记录：" << PathUtf8(path) << std::endl;
  return 0;
}

}  // namespace

int RunHistoryCommand(const std::vector<std::string>& args, const Settings& settings) {
  enum class Action { kList, kExport, kClear } action = Action::kList;
  bool json = false;
  std::size_t limit = 0;
  std::string file;
  const Arguments parsed = ParseArguments(args, {{"--json"}, {"--limit", "a number"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "history");
  const std::vector<std::string>& operands = parsed.operands;
  // Any operand has to form one of the two complete actions: "export" without a file, "clear" with
  // a further word and "clear --json" all get the usage. Without operands the action stays kList.
  if (!operands.empty()) {
    // "export FILE" and "clear" take no option.
    const bool exporting = operands[0] == "export" && operands.size() == 2;
    const bool clearing = operands[0] == "clear" && operands.size() == 1;
    if ((!exporting && !clearing) || !parsed.options.empty()) {
      return RefuseCommandLine("", "history");
    }
    action = exporting ? Action::kExport : Action::kClear;
    if (exporting) file = operands[1];
  }
  json = parsed.Has("--json");
  // ParsePositive fills limit, so the last --limit wins; without one it stays 0.
  for (const auto& [name, value] : parsed.options) {
    if (name == "--limit" && !ParsePositive(value, limit)) {
      return RefuseCommandLine("--limit takes a positive whole number, not " + value, "history");
    }
  }

  // Made only after the whole command line has been accepted, so a refused one does not touch the
  // history.
  ConsoleRuntime console(settings, std::cerr);
  Runtime& rt = console.rt();
  // One handler covers all three actions, so an Error from listing, exporting or clearing ends in
  // the same message and status 1.
  try {
    if (action == Action::kExport) return Export(rt, file);
    if (action == Action::kClear) {
      rt.history.Clear();
      std::cout << "历史记录已清空" << std::endl;
      return 0;
    }
    const std::vector<HistoryEntry> rows = rt.history.Latest(limit);
    if (json) {
      std::cout << "[";
      for (std::size_t k = 0; k < rows.size(); ++k) {
        const HistoryEntry& e = rows[k];
        std::cout << (k ? "," : "") << "{\"time\":" << JsonString(e.time)
                  << ",\"input\":" << JsonString(e.input)
                  << ",\"goodsId\":" << JsonString(e.goodsId)
                  << ",\"goodsName\":" << JsonString(e.goodsName)
                  << ",\"catId\":" << JsonString(e.catId) << ",\"path\":" << JsonString(e.path)
                  << "}";
      }
      std::cout << "]" << std::endl;
    } else {
      for (const HistoryEntry& e : rows) {
        // The plain line has five columns and leaves out goodsId, which only the JSON and the
        // workbook carry.
        std::cout << Field(e.time) << "\t" << Field(e.input) << "\t" << Field(e.goodsName) << "\t"
                  << Field(e.catId) << "\t" << Field(e.path) << "\n";
      }
      std::cout.flush();
    }
    // An empty history is no failure: it prints "[]" or nothing and returns 0, where find returns
    // 1 for no match.
    return 0;
  } catch (const Error& e) {
    std::cerr << "korvane-cli: " << e.what() << "\n";
    return 1;
  }
}

}  // namespace korvane::cli
