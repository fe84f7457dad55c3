#pragma once

#include <cstdint>

#include "text/text.h"

namespace korvane {

// Registry values by full value path ("HKEY_LOCAL_MACHINE\SOFTWARE\...\Korvane.exe").
class Registry {
 public:
  virtual ~Registry() = default;
  // The value as text; throws PlatformError when it is absent or cannot be read.
  virtual Text RegRead(const Text& valuePath) = 0;
  // Writes a REG_DWORD; throws PlatformError on failure.
  virtual void RegWriteDword(const Text& valuePath, std::uint32_t value) = 0;
};

}  // namespace korvane
