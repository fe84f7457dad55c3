#pragma once

#include <QString>

#include "platform/registry.h"

namespace korvane {

// Registry values by their full value path. On Windows they are the registry's own; elsewhere
// they live in an INI file under the same path, so the program behaves the same everywhere.
class QtRegistry : public Registry {
 public:
  // The INI file used off Windows: $KORVANE_REGISTRY_FILE when set, else registry.ini in the
  // user's configuration folder (~/.config/Korvane/registry.ini).
  static QString DefaultFile();

  QtRegistry();
  // Keeps the values in iniFile on every platform (tests point this at a temporary file).
  explicit QtRegistry(QString iniFile);

  Text RegRead(const Text& valuePath) override;
  void RegWriteDword(const Text& valuePath, std::uint32_t value) override;

 private:
  QString iniFile_;  // empty: the native registry
};

}  // namespace korvane
