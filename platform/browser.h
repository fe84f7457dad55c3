#pragma once

#include <functional>

#include "platform/ready_state.h"
#include "text/text.h"

namespace korvane {

// An embedded browser (WebBrowser1 of either window). Navigation returns at once; the page
// loads while the caller pumps events.
class Browser {
 public:
  virtual ~Browser() = default;
  virtual void SetSilent(bool silent) = 0;
  virtual void Navigate(const Text& address) = 0;
  // kReadyStateComplete once the page and its parts have loaded.
  virtual int ReadyState() = 0;
  virtual void Stop() = 0;
  virtual void Refresh() = 0;
  // Throw PlatformError when there is no history entry to go to.
  virtual void GoBack() = 0;
  virtual void GoForward() = 0;
  // Address of the current page after redirects.
  virtual Text LocationUrl() = 0;
  // document.cookie of the current page.
  virtual Text DocumentCookie() = 0;
  // Every cookie the browser holds, HttpOnly ones too, for the addresses wanted accepts
  // ("http://" + the cookie's domain + "/"), as name=value pairs joined by "; ".
  virtual Text StoredCookies(const std::function<bool(const Text& address)>& wanted) = 0;
  // innerHTML of the first element of the document whose tagName is exactly "HTML"; the
  // empty text when there is none.
  virtual Text HtmlElementInnerHtml() = 0;
  // Raised without arguments whenever a download ends, halts or fails.
  virtual void SetDownloadCompleteHandler(std::function<void()> handler) = 0;
};

}  // namespace korvane
