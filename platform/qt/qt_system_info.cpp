#include "platform/qt/qt_system_info.h"

#include <QByteArray>
#include <QSysInfo>

#ifdef _WIN32
#include <windows.h>
#endif

namespace korvane {

bool QtSystemInfo::IsWow64() {
#ifdef _WIN32
  // Looked up at run time: older kernels lack the function, which then means "no".
  using IsWow64ProcessFunction = BOOL(WINAPI*)(HANDLE, PBOOL);
  const HMODULE kernel = GetModuleHandleW(L"kernel32");
  if (kernel == nullptr) return false;
  const auto isWow64Process =
      reinterpret_cast<IsWow64ProcessFunction>(GetProcAddress(kernel, "IsWow64Process"));
  BOOL wow64 = FALSE;
  if (isWow64Process == nullptr || !isWow64Process(GetCurrentProcess(), &wow64)) return false;
  return wow64 != FALSE;
#else
  return false;
#endif
}

std::string QtSystemInfo::MachineUniqueId() { return QSysInfo::machineUniqueId().toStdString(); }

}  // namespace korvane
