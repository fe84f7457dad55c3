#include "platform/system/environment.h"

#ifdef _WIN32
#include <cwchar>

#include "platform/system/windows_api.h"
#include "text/text.h"
#else
#include <unistd.h>  // environ
#endif

namespace korvane {

std::map<std::string, std::string> CurrentEnvironment() {
  std::map<std::string, std::string> out;
  const auto add = [&out](const std::string& entry) {
    const std::size_t eq = entry.find('=');
    if (eq == std::string::npos || eq == 0) return;
    out.emplace(entry.substr(0, eq), entry.substr(eq + 1));
  };
#ifdef _WIN32
  // In UTF-16, as Windows keeps it: the narrow copy is in the local code page.
  wchar_t* const block = GetEnvironmentStringsW();
  for (const wchar_t* e = block; e != nullptr && *e != L'\0'; e += std::wcslen(e) + 1) {
    add(ToUtf8(Text(reinterpret_cast<const char16_t*>(e))));
  }
  if (block != nullptr) FreeEnvironmentStringsW(block);
#else
  for (char** e = environ; e != nullptr && *e != nullptr; ++e) add(*e);
#endif
  return out;
}

}  // namespace korvane
