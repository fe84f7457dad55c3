// korvane-cli find <words...> [--limit N] [--json]

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/console_runtime.h"
#include "app/cli/interrupt.h"
#include "app/cli/subcommands.h"
#include "engine/category_search.h"
#include "engine/kept_tables.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

constexpr std::size_t kDefaultLimit = 20;
constexpr char kUsage[] = "usage: korvane-cli find <words...> [--limit N] [--json]\n";

// A positive whole number of plain digits.
bool ParseLimit(const std::string& text, std::size_t& limit) {
  if (text.empty() || text.size() > 9) return false;
  for (const char c : text) {
    if (c < '0' || c > '9') return false;
  }
  limit = std::stoul(text);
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
  bool json = false;
  std::size_t limit = kDefaultLimit;
  Text query;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& arg = args[i];
    if (arg == "--json") {
      json = true;
    } else if (arg == "--limit" || arg.rfind("--limit=", 0) == 0) {
      const bool joined = arg != "--limit";
      if (!joined && i + 1 == args.size()) {
        std::cerr << "korvane-cli: --limit needs a number\n" << kUsage;
        return kUsageError;
      }
      const std::string value = joined ? arg.substr(8) : args[++i];
      if (!ParseLimit(value, limit)) {
        std::cerr << "korvane-cli: --limit takes a positive whole number, not " << value << "\n"
                  << kUsage;
        return kUsageError;
      }
    } else {
      query += FromUtf8(arg) + u" ";
    }
  }
  if (IsBlank(ReplaceAll(query, u"\t", u" "))) {
    std::cerr << kUsage;
    return kUsageError;
  }

  ConsoleRuntime console(settings, std::cerr);
  CategorySearch search(console.rt());
  const std::vector<CategoryMatch> matches = search.Find(query, limit);
  if (Interrupted()) return kInterrupted;
  if (!search.Loaded()) std::cerr << "korvane-cli: 类目表下载失败\n";
  if (search.OfflineSince()) std::cerr << ToUtf8(OfflineNotice(*search.OfflineSince())) << "\n";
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
