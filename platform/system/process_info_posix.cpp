/*
 * Reads the executable's folder and the machine's id from Linux system files, turning failures
 * into empty results.
 */
#include <fstream>
#include <system_error>

#include "platform/system/process_info.h"

namespace korvane {

std::filesystem::path ExecutableFolder() {
  std::error_code error;
  const std::filesystem::path self = std::filesystem::read_symlink("/proc/self/exe", error);
  return error ? std::filesystem::path() : self.parent_path();
}

std::string MachineId() {
  for (const char* path : {"/etc/machine-id", "/var/lib/dbus/machine-id"}) {
    std::ifstream file(path);
    std::string id;
    // Extraction stops at whitespace, so the id comes without its newline; an unreadable or blank
    // file leads to the next.
    if (file >> id && !id.empty()) return id;
  }
  return {};
}

}  // namespace korvane
