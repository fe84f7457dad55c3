// korvane-cli cache clear

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/subcommands.h"
#include "platform/cache/caching_http_client.h"
#include "platform/system/path_text.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

constexpr char kUsage[] = "usage: korvane-cli cache clear\n";
constexpr char16_t kCleared[] = u"已清除缓存：";

}  // namespace

int RunCacheCommand(const std::vector<std::string>& args, const Settings& settings) {
  (void)settings;
  if (args.size() != 1 || args.front() != "clear") {
    std::cerr << kUsage;
    return kUsageError;
  }
  const std::filesystem::path folder = CacheFolder();
  const std::size_t removed = CopyStore::Clear(folder);
  std::cout << ToUtf8(kCleared) << TerminalSafe(PathUtf8(folder)) << " (" << removed << ")"
            << std::endl;
  return 0;
}

}  // namespace korvane::cli
