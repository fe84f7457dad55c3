#include <vector>

#include "platform/system/process_info.h"
#include "platform/system/windows_api.h"
#include "text/text.h"

namespace korvane {

std::filesystem::path ExecutableFolder() {
  // Grows the buffer until the whole (possibly long) path fits.
  std::vector<wchar_t> buffer(MAX_PATH);
  for (;;) {
    const DWORD size =
        GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
    if (size == 0) return {};
    if (size < buffer.size())
      return std::filesystem::path(std::wstring(buffer.data(), size)).parent_path();
    buffer.resize(buffer.size() * 2);
  }
}

std::string MachineId() {
  wchar_t value[128];
  DWORD bytes = sizeof value;
  // The 64-bit view: a 32-bit process would otherwise read a redirected key.
  if (RegGetValueW(HKEY_LOCAL_MACHINE, L"SOFTWARE\\Microsoft\\Cryptography", L"MachineGuid",
                   RRF_RT_REG_SZ | RRF_SUBKEY_WOW6464KEY, nullptr, value,
                   &bytes) != ERROR_SUCCESS) {
    return {};
  }
  const std::size_t units = bytes / sizeof(wchar_t);
  Text id(reinterpret_cast<const char16_t*>(value), units > 0 ? units - 1 : 0);
  return ToUtf8(id);
}

}  // namespace korvane
