// korvane-cli suggest <title...> [--limit N] [--json]
// korvane-cli suggest --file TITLES.txt [--json] [-o OUT.xlsx]

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "app/cli/suggest_cli_support.h"
#include "batch/batch_input.h"
#include "platform/system/path_text.h"
#include "suggest/suggest_source.h"
#include "text/error.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

constexpr std::size_t kDefaultLimit = 5;
// The workbook shows the first three; the lines and the JSON as many as asked.
constexpr std::size_t kWorkbookSuggestions = 3;
constexpr char16_t kConfirm[] = u"是";

// Builds one object for one title, with an empty array when there are no suggestions. The
// confidence goes in without quotes, so ConfidenceText has to give text that is a valid JSON
// number.
std::string Json(const Text& title, const std::vector<Suggestion>& suggestions) {
  std::string out = "{\"title\":" + JsonString(title) + ",\"suggestions\":[";
  for (std::size_t k = 0; k < suggestions.size(); ++k) {
    const Suggestion& s = suggestions[k];
    // The std::string is needed because two character literals cannot be added with +.
    out += (k ? "," : "") + std::string("{\"catId\":") + JsonString(s.catId) +
           ",\"path\":" + JsonString(s.path) + ",\"confidence\":" + ConfidenceText(s.confidence) +
           "}";
  }
  return out + "]}";
}

std::string Line(const Suggestion& s) {
  return Field(s.catId) + "\t" + Field(s.path) + "\t" + ConfidenceText(s.confidence);
}

// Either \r or \n ends a line, so "\r\n" yields an empty piece between the two, which is dropped
// as blank: "a\r\nb" gives "a" and "b". The last line needs no line end, since a failed search
// takes the rest of the text.
std::vector<Text> TitleLines(const Text& text) {
  std::vector<Text> titles;
  std::size_t at = 0;
  while (at < text.size()) {
    std::size_t end = text.find_first_of(u"\r\n", at);
    if (end == Text::npos) end = text.size();
    const Text line = Trim(ReplaceAll(text.substr(at, end - at), u"\t", u" "));
    if (!IsBlank(line)) titles.push_back(line);
    at = end + 1;
  }
  return titles;
}

// Gives 1 + 3 * 3 + 1 = 11 columns; WorkbookRow has to fill them in the same order.
std::vector<Text> WorkbookHeader() {
  std::vector<Text> header = {u"商品标题"};
  for (std::size_t k = 1; k <= kWorkbookSuggestions; ++k) {
    const Text n = ToText(static_cast<long long>(k));
    header.push_back(u"推荐" + n + u" catID");
    header.push_back(u"推荐" + n + u" 类目");
    header.push_back(u"推荐" + n + u" 置信度");
  }
  header.emplace_back(u"需要确认");
  return header;
}

std::vector<Text> WorkbookRow(const Text& title, const std::vector<Suggestion>& suggestions) {
  std::vector<Text> row = {title};
  for (std::size_t k = 0; k < kWorkbookSuggestions; ++k) {
    if (k < suggestions.size()) {
      row.push_back(suggestions[k].catId);
      row.push_back(suggestions[k].path);
      row.push_back(FromUtf8(ConfidenceText(suggestions[k].confidence)));
    } else {
      // Three empty cells stand for each suggestion not found, which keeps the confirm cell in the
      // eleventh column.
      row.insert(row.end(), 3, Text());
    }
  }
  // Judges the whole list it was handed, which can be longer than the three suggestions shown.
  row.emplace_back(NeedsConfirming(suggestions) ? kConfirm : u"");
  return row;
}

int SuggestFile(Runtime& rt, const Suggester& suggester, const std::string& file, bool json,
                const std::optional<std::string>& output, std::size_t limit) {
  std::vector<Text> titles;
  try {
    const std::string bytes = rt.files.ReadAll(FromUtf8(file), kBatchFileByteLimit);
    if (bytes.size() > kBatchFileByteLimit) throw FormatError("the file is larger than 4 MB");
    titles = TitleLines(DecodeBatchFile(bytes, rt.codec));
  } catch (const Error& e) {
    std::cerr << "korvane-cli: 无法读取 " << file << "：" << e.what() << "\n";
    return 1;
  }
  std::vector<std::vector<Text>> rows = {WorkbookHeader()};
  std::size_t suggested = 0;
  for (const Text& title : titles) {
    const std::vector<Suggestion> suggestions =
        suggester.Suggest(title, output ? std::max(limit, kWorkbookSuggestions) : limit);
    suggested += suggestions.empty() ? 0 : 1;
    if (output) {
      rows.push_back(WorkbookRow(title, suggestions));
    } else if (json) {
      // One object on each line with no array around them, so the output can be read line by line.
      std::cout << Json(title, suggestions) << "\n";
    } else {
      // The title is printed even without a suggestion, so output lines match the titles read one
      // for one. Only the first suggestion follows it, whatever the limit.
      std::cout << Field(title);
      if (!suggestions.empty()) std::cout << "\t" << Line(suggestions[0]);
      std::cout << "\n";
    }
  }
  std::cout.flush();
  // The workbook is written once, after all titles are done.
  if (output) {
    const std::filesystem::path path = std::filesystem::absolute(PathFromUtf8(*output));
    try {
      WriteRowsToWorkbook(path, rows);
    } catch (const Error& e) {
      std::cerr << "korvane-cli: 无法写入 " << *output << "：" << e.what() << "\n";
      return 1;
    }
    std::cout << "已推荐 " << titles.size() << " 个标题：" << PathUtf8(path) << std::endl;
  }
  // One title with a suggestion is enough for 0. A file without titles returns 1, even though a
  // workbook holding only the header has been written.
  return suggested > 0 ? 0 : 1;
}

}  // namespace

int RunSuggestCommand(const std::vector<std::string>& args, const Settings& settings) {
  bool json = false;
  std::size_t limit = 0;
  std::optional<std::string> file, output;
  Text title;
  const Arguments parsed = ParseArguments(
      args, {{"--json"}, {"--limit", "a number"}, {"--file", "a file"}, {"-o", "a file"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "suggest");
  // A repeated --limit is let through and the last one wins, but a second input or output file is
  // refused.
  if (parsed.Count("--file") > 1 || parsed.Count("-o") > 1) return RefuseCommandLine("", "suggest");
  json = parsed.Has("--json");
  file = parsed.Value("--file");
  output = parsed.Value("-o");
  for (const auto& [name, value] : parsed.options) {
    if (name == "--limit" && !ParsePositive(value, limit)) {
      return RefuseCommandLine("--limit takes a positive whole number, not " + value, "suggest");
    }
  }
  for (const std::string& word : parsed.operands) title += FromUtf8(word) + u" ";
  const bool noTitle = IsBlank(ReplaceAll(title, u"\t", u" "));
  // A title and a file at once, or a workbook for one title, is no command line that makes sense.
  if (file ? !noTitle || (output && json) : noTitle || output) {
    return RefuseCommandLine("", "suggest");
  }

  ConsoleRuntime console(settings, std::cerr);
  Runtime& rt = console.rt();
  const std::optional<Suggester> suggester = LoadSuggester(rt, true, KeptLeavesInDataFolder());
  // Tested first, so a stopped load is not told as a failed download.
  if (Interrupted()) return kInterrupted;
  if (!suggester) {
    std::cerr << "korvane-cli: 类目表下载失败\n";
    return 1;
  }
  // A limit of 0 means none was given: a file then takes 3 suggestions for each title, a single
  // title kDefaultLimit.
  if (file) return SuggestFile(rt, *suggester, *file, json, output, limit ? limit : 3);

  title = Trim(title);
  const std::vector<Suggestion> suggestions =
      suggester->Suggest(title, limit ? limit : kDefaultLimit);
  if (json) {
    std::cout << Json(title, suggestions) << std::endl;
  } else {
    for (const Suggestion& s : suggestions) std::cout << Line(s) << "\n";
    std::cout.flush();
  }
  return suggestions.empty() ? 1 : 0;
}

}  // namespace korvane::cli
