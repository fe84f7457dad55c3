#include "login/fetch_via_login_window.h"

namespace korvane {

// Placeholder until the login window's hand-over is built: no window, no page.
Text FetchViaLoginWindow(Runtime& rt, const Text& address) {
  (void)rt;
  (void)address;
  return {};
}

}  // namespace korvane
