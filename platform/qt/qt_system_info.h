/*
 * Declares the system information adapter, which keeps no state between calls.
 */
#pragma once

#include "platform/system_info.h"

namespace korvane {

class QtSystemInfo : public SystemInfo {
 public:
  bool IsWow64() override;
  std::string MachineUniqueId() override;
};

}  // namespace korvane
