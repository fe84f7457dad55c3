// korvane-cli learn FILE

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "suggest/suggest_source.h"
#include "text/error.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

// Far above any list a seller keeps; a larger file is refused before it fills memory.
constexpr std::size_t kFileLimit = std::size_t{256} << 20;

}  // namespace

// Works in the order read, load, learn. The file is read first, so one that cannot be used ends
// the command before the category tables are loaded, and nothing is learnt until both are at hand.
int RunLearnCommand(const std::vector<std::string>& args, const Settings& settings) {
  const Arguments parsed = ParseArguments(args, {});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "learn");
  if (parsed.operands.size() != 1 || parsed.operands[0].empty()) {
    return RefuseCommandLine("", "learn");
  }
  const std::string& given = parsed.operands[0];
  ConsoleRuntime console(settings, std::cerr);
  Runtime& rt = console.rt();
  LabelledFile file;
  try {
    const std::string bytes = rt.files.ReadAll(FromUtf8(given), kFileLimit);
    // A file of exactly 268,435,456 bytes still passes. The throw stays inside the try so that the
    // handler below reports it with the file's name.
    if (bytes.size() > kFileLimit) throw FormatError("the file is larger than 256 MB");
    file = ReadLabelledFile(bytes, rt.codec);
  } catch (const Error& e) {
    std::cerr << "korvane-cli: 无法读取 " << TerminalSafe(given) << "：" << e.what() << "\n";
    return 1;
  }
  // Only a catID the tables publish is worth learning.
  std::optional<Suggester> suggester = LoadSuggester(rt, false);
  // Comes before the test for a missing suggester, so that stopping the load returns kInterrupted
  // and is not told as a failed download.
  if (Interrupted()) return kInterrupted;
  if (!suggester) {
    std::cerr << "korvane-cli: 类目表下载失败\n";
    return 1;
  }
  LearnCounts counts;
  try {
    counts = LearnExamples(rt, *suggester, file);
  } catch (const Error& e) {
    std::cerr << "korvane-cli: 无法写入历史记录：" << e.what() << "\n";
    return 1;
  }
  // The skipped total is the sum of the two reasons: 3 unknown catIDs and 2 empty titles show as
  // 5, then as 3 and 2.
  std::cout << "已学习 " << counts.added << " 条，跳过 " << counts.unknownCatId + counts.emptyTitle
            << " 条（catID不在类目表中 " << counts.unknownCatId << " 条，标题为空 "
            << counts.emptyTitle << " 条）" << std::endl;
  return 0;
}

}  // namespace korvane::cli
