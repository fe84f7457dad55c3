#pragma once

#include <string_view>

#include "platform/browser.h"
#include "text/text.h"

namespace korvane {

// The main window's Text7 holds this from a closing of the login window until the next
// hand-over empties it; FetchViaLoginWindow waits for it.
inline constexpr char16_t kLoginDoneFlag[] = u"ieok";

// The login and verification window (Form4). Its event handlers live in the login logic;
// this port is what they and FetchViaLoginWindow (net/) need of the window.
class LoginWindow {
 public:
  virtual ~LoginWindow() = default;
  // Shows the window without waiting. A closed window opens (the adapter then runs the
  // opening logic); an open one only comes to the front.
  virtual void Show() = 0;
  virtual bool IsOpen() = 0;
  // False where no window can be opened at all (no display); FetchViaLoginWindow then
  // returns the empty text at once.
  virtual bool CanOpen() = 0;
  virtual void Close() = 0;
  virtual Text GetText(std::string_view name) = 0;  // Text3
  virtual void SetText(std::string_view name, const Text& value) = 0;
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;  // Command2
  virtual void SetFocus(std::string_view name) = 0;
  virtual Browser& WebBrowser1() = 0;
};

}  // namespace korvane
