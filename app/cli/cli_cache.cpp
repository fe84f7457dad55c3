// korvane-cli cache clear

#include <iostream>
#include <string>
#include <vector>

#include "app/cli/arguments.h"
#include "app/cli/subcommands.h"
#include "platform/cache/caching_http_client.h"
#include "platform/system/path_text.h"
#include "text/json_text.h"

namespace korvane::cli {

namespace {

constexpr char16_t kCleared[] = u"已清除缓存：";

}  // namespace

int RunCacheCommand(const std::vector<std::string>& args, const Settings& settings) {
  (void)settings;
  // With no options declared, a word that looks like an option is refused.
  const Arguments parsed = ParseArguments(args, {});
  if (parsed.Refused()) return RefuseCommandLine(parsed.refusal, "cache");
  // Nothing is removed unless "clear" is the one operand given.
  if (parsed.operands.size() != 1 || parsed.operands.front() != "clear") {
    return RefuseCommandLine("", "cache");
  }
  // The folder is asked for once, so the path printed is the one that was cleared.
  const std::filesystem::path folder = CacheFolder();
  const std::size_t removed = CopyStore::Clear(folder);
  std::cout << ToUtf8(kCleared) << TerminalSafe(PathUtf8(folder)) << " (" << removed << ")"
            << std::endl;
  return 0;
}

}  // namespace korvane::cli
