#pragma once

#include "text/text.h"

namespace korvane {

class Shell {
 public:
  virtual ~Shell() = default;
  // Asks the desktop to open an address with its default program.
  virtual void OpenUrl(const Text& address) = 0;
  // Opens a local file or folder with the desktop's default program for its type; throws
  // PlatformError when the desktop has none to start.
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
// The host is what the authority (up to "/", "?", "#" or a backslash) holds after any user
// information and before any port; it must be non-empty and free of blanks and control characters.
// The address goes to the shell untrimmed; anything else does nothing.
inline bool IsWebAddress(const Text& address) {
  const Text trimmed = Trim(address);
  for (const Text& scheme : {Text(u"http://"), Text(u"https://")}) {
    if (!StartsWith(trimmed, scheme)) continue;
    Text host = trimmed.substr(scheme.size());
    host = host.substr(0, host.find_first_of(u"/?#\\"));
    if (const std::size_t at = host.rfind(u'@'); at != Text::npos) host = host.substr(at + 1);
    if (!host.empty() && host.front() == u'[') {
      const std::size_t close = host.find(u']');  // an IPv6 literal, port or not
      if (close == Text::npos || close < 2) return false;
      host = host.substr(0, close + 1);
    } else if (const std::size_t colon = host.rfind(u':'); colon != Text::npos) {
      host = host.substr(0, colon);
    }
    if (host.empty()) return false;
    for (const char16_t c : host) {
      if (c <= u' ' || c == 0x7F) return false;
    }
    return true;
  }
  return false;
}

inline void OpenInBrowser(Shell& shell, const Text& address) {
  if (IsWebAddress(address)) shell.OpenUrl(address);
}

}  // namespace korvane
