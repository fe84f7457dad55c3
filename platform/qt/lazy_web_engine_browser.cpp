/*
 * Settings made before the browser exists wait in members; Start() builds it once, replays them
 * and shows the view, after which they go straight through.
 */
#include "platform/qt/lazy_web_engine_browser.h"

#include <QWebEngineView>
#include <utility>

namespace korvane {

LazyWebEngineBrowser::LazyWebEngineBrowser(QWebEngineView& view) : view_(view) { view_.hide(); }

void LazyWebEngineBrowser::SetSilent(bool silent) {
  if (browser_ != nullptr) {
    browser_->SetSilent(silent);
  } else {
    silent_ = silent;
  }
}

void LazyWebEngineBrowser::SetDownloadCompleteHandler(std::function<void()> handler) {
  if (browser_ != nullptr) {
    browser_->SetDownloadCompleteHandler(std::move(handler));
  } else {
    downloadComplete_ = std::move(handler);
  }
}

WebEngineBrowser& LazyWebEngineBrowser::Start() {
  if (browser_ == nullptr) {
    browser_ = std::make_unique<WebEngineBrowser>(view_);
    // An unset optional leaves the browser's own default alone, while an earlier SetSilent(false)
    // is still passed on.
    if (silent_) browser_->SetSilent(*silent_);
    if (downloadComplete_) browser_->SetDownloadCompleteHandler(std::move(downloadComplete_));
    view_.show();
  }
  return *browser_;
}

}  // namespace korvane
