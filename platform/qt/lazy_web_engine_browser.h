#pragma once

#include <functional>
#include <memory>
#include <optional>

#include "platform/browser.h"
#include "platform/qt/web_engine_browser.h"

class QWebEngineView;

namespace korvane {

// WebBrowser1 of either window, started at the first call that needs a page: only then is
// the view given its page and shown, so the browser engine and its helper processes start
// when a command first uses the browser, not with the window. The silent flag and the
// download-complete handler are kept until then.
class LazyWebEngineBrowser : public Browser {
 public:
  // Hides view until the browser starts; view must outlive this adapter.
  explicit LazyWebEngineBrowser(QWebEngineView& view);

  bool Started() const { return browser_ != nullptr; }
  // Starts the browser now, if it has not started yet.
  WebEngineBrowser& Start();

  void SetSilent(bool silent) override;
  void Navigate(const Text& address) override { Start().Navigate(address); }
  int ReadyState() override { return Start().ReadyState(); }
  void Stop() override { Start().Stop(); }
  void Refresh() override { Start().Refresh(); }
  void GoBack() override { Start().GoBack(); }
  void GoForward() override { Start().GoForward(); }
  Text LocationUrl() override { return Start().LocationUrl(); }
  Text DocumentCookie() override { return Start().DocumentCookie(); }
  Text StoredCookies(const std::function<bool(const Text& address)>& wanted) override {
    return Start().StoredCookies(wanted);
  }
  Text HtmlElementInnerHtml() override { return Start().HtmlElementInnerHtml(); }
  void SetDownloadCompleteHandler(std::function<void()> handler) override;

 private:
  QWebEngineView& view_;
  std::unique_ptr<WebEngineBrowser> browser_;
  std::optional<bool> silent_;
  std::function<void()> downloadComplete_;
};

}  // namespace korvane
