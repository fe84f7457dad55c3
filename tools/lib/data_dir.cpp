/*
 * Finds the data folder by following /proc/self/exe to the running program, and falls back to a
 * path fixed at build time.
 */
#include "tools/lib/data_dir.h"

#include <filesystem>
#include <system_error>

namespace korvane::tools {

std::string DefaultDataDir() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  if (!error) {
    const std::filesystem::path installed =
        (self.parent_path() / KORVANE_DATA_FROM_BINDIR).lexically_normal();
    // Passing `error` keeps a failed check from throwing, so it ends in the fallback.
    if (std::filesystem::is_regular_file(installed / "categories.tsv", error)) {
      return installed.string();
    }
  }
  return KORVANE_BUNDLED_DATA_DIR;
}

}  // namespace korvane::tools
