#pragma once

#include "platform/browser.h"
#include "text/text.h"

namespace korvane {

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
  // The address box; each opening puts its placeholder back.
  virtual Text AddressText() = 0;
  virtual void SetAddressText(const Text& text) = 0;
  virtual void FocusAddress() = 0;
  // "保存并退出", usable once a page has loaded.
  virtual void SetSaveEnabled(bool enabled) = 0;
  virtual Browser& WebBrowser1() = 0;
};

}  // namespace korvane
