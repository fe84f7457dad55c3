// korvane-cli find <words...> [--limit N] [--json]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "engine/category_search.h"
#include "engine/kept_tables.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

constexpr std::size_t kDefaultLimit = 20;

// A positive whole number of plain digits.
bool ParseLimit(const std::string& text, std::size_t& limit) {
  // Nine digits stay below 1,000,000,000, which fits even a 32-bit unsigned long, so stoul cannot
  // overflow.
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  limit = std::stoul(text);
  // "0" has already been stored in limit here, so the caller must not use limit after a false.
  return limit > 0;
}

// A tab inside a field would shift the columns of the line.
std::string Field(const Text& text) {
  std::string utf8 = TerminalSafe(ToUtf8(text));
  for (char& c : utf8) {
    if (c == '\t') c = ' ';
  }
  return utf8;
}

}  // namespace

int RunFindCommand(const std::vector<std::string>& args, const Settings& settings) {
  const Arguments parsed = ParseArguments(args, {{"--json"}, {"--limit", "a number"}});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "find");
  const bool json = parsed.Has("--json");
  std::size_t limit = kDefaultLimit;
  // Every --limit is checked in turn: "--limit x --limit 5" is refused for the first, while
  // "--limit 3 --limit 5" ends with 5.
  for (const auto& [name, value] : parsed.options) {
    if (name == "--limit" && !ParseLimit(value, limit)) {
      return RefuseCommandLine("--limit takes a positive whole number, not " + value, "find");
    }
  }
  Text query;
  for (const std::string& word : parsed.operands) query += FromUtf8(word) + u" ";
  // Tabs become spaces for this test only; the query that is searched keeps them.
  if (IsBlank(ReplaceAll(query, u"\t", u" "))) return RefuseCommandLine("", "find");

  ConsoleRuntime console(settings, std::cerr);
  CategorySearch search(console.rt());
  const std::vector<CategoryMatch> matches = search.Find(query, limit);
  // Checked before any output, so a stopped search is not reported as a failed download or as no
  // match.
  if (Interrupted()) return kInterrupted;
  if (!search.Loaded()) std::cerr << "korvane-cli: 类目表下载失败\n";
  if (search.OfflineSince()) std::cerr << ToUtf8(OfflineNotice(*search.OfflineSince())) << "\n";
  // Notices went to standard error, so standard output holds only the result. With no match it is
  // "[]" here and nothing in the plain form, and the exit status is 1 in both.
  if (json) {
    std::cout << "[";
    for (std::size_t k = 0; k < matches.size(); ++k) {
      std::cout << (k ? "," : "") << "{\"catId\":" << JsonString(matches[k].catId)
                << ",\"path\":" << JsonString(matches[k].path) << "}";
    }
    std::cout << "]" << std::endl;
  } else {
    for (const CategoryMatch& match : matches) {
      std::cout << Field(match.catId) << "\t" << Field(match.path) << "\n";
    }
    std::cout.flush();
  }
  return matches.empty() ? 1 : 0;
}

}  // namespace korvane::cli
