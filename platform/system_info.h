#pragma once

#include <string>

namespace korvane {

class SystemInfo {
 public:
  virtual ~SystemInfo() = default;
  // True when a 32-bit process runs on 64-bit Windows; false everywhere else.
  virtual bool IsWow64() = 0;
  // The machine's unique id as the system reports it (never sent as it stands).
  virtual std::string MachineUniqueId() = 0;
};

}  // namespace korvane
