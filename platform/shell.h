#pragma once

#include "text/text.h"

namespace korvane {

class Shell {
 public:
  virtual ~Shell() = default;
  // Asks the desktop to open an address with its default program.
  virtual void OpenUrl(const Text& address) = 0;
  // Opens a local file with the desktop's default program for its type; failures are silent.
  virtual void OpenFile(const Text& path) = 0;
  // Starts a program by path with a normal window; the result is ignored by callers.
  virtual void StartProgram(const Text& path) = 0;
  // The folder of the running executable, with its trailing separator.
  virtual Text ProgramFolder() = 0;
};

}  // namespace korvane

namespace korvane {

// Opens an address in the default browser, but only an absolute http or https address with a
// host: a service-supplied file: address or program path must never reach the desktop shell.
// The address goes to the shell untrimmed; anything else does nothing.
inline bool IsWebAddress(const Text& address) {
  const Text trimmed = Trim(address);
  for (const Text& scheme : {Text(u"http://"), Text(u"https://")}) {
    if (trimmed.size() > scheme.size() && StartsWith(trimmed, scheme) &&
        trimmed[scheme.size()] != u'/') {
      return true;
    }
  }
  return false;
}

inline void OpenInBrowser(Shell& shell, const Text& address) {
  if (IsWebAddress(address)) shell.OpenUrl(address);
}

}  // namespace korvane
