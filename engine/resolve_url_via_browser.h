#pragma once

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// Navigates the main window's hidden browser (rt.webBrowser1) to address and returns where
// the navigation ended after redirects. "//host/..." is taken as https; an address that
// does not then begin with "http" gives the empty text without navigating. The wait pumps
// events until the page has loaded or the clock's minute has changed once; in the second
// case loading is stopped and the location reached so far is returned. Errors pass up.
Text ResolveUrlViaBrowser(Runtime& rt, const Text& address);

}  // namespace korvane
