#pragma once

#include "platform/shell.h"

namespace korvane {

// The desktop: addresses and files go to their default programs, programs start detached.
class QtShell : public Shell {
 public:
  // Only absolute http and https addresses reach the desktop (IsWebAddress).
  void OpenUrl(const Text& address) override;
  void OpenFile(const Text& path) override;
  // Starting this program's own executable passes this run's arguments on, so a restarted
  // instance talks to the same service as the one that started it.
  void StartProgram(const Text& path) override;
  Text ProgramFolder() override;
};

}  // namespace korvane
