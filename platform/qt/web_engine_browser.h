#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>
#include <QUrl>
#include <QVariant>
#include <functional>

#include "platform/browser.h"

class QWebEngineView;

namespace korvane {

class BrowserProfile;
class QuietablePage;

// WebBrowser1 of either window over a QWebEngineView. The ready state follows the page's load
// signals: 1 from a navigation until its load ends, then 4. Reading the document runs script
// in the page and waits for its answer while handing events over.
class WebEngineBrowser : public QObject, public Browser {
  Q_OBJECT

 public:
  // How long a document read waits for the page to answer.
  static constexpr int kScriptAnswerMilliseconds = 10000;
  // A navigation that has not begun loading after this long counts as complete, so that a
  // wait on one the engine drops cannot hang. Long: a browser engine starting cold on a busy
  // machine can take seconds to begin, and its page is not loaded before then.
  static constexpr int kStartGraceMilliseconds = 30000;

  // Puts its own page, over the program's BrowserProfile, into view; view owns it and must
  // outlive this adapter.
  explicit WebEngineBrowser(QWebEngineView& view);

  void SetSilent(bool silent) override;
  void Navigate(const Text& address) override;
  int ReadyState() override;
  void Stop() override;
  void Refresh() override;
  void GoBack() override;
  void GoForward() override;
  Text LocationUrl() override;
  Text DocumentCookie() override;
  Text StoredCookies(const std::function<bool(const Text& address)>& wanted) override;
  Text HtmlElementInnerHtml() override;
  void SetDownloadCompleteHandler(std::function<void()> handler) override;

  QWebEngineView& View() { return view_; }

 private:
  void ExpectLoad();
  void OnLoadStarted();
  void OnLoadProgress(int percent);
  void OnLoadFinished();
  void RaiseDownloadComplete();
  // The script's answer; throws PlatformError when the page does not answer in time.
  QVariant RunScript(const QString& script);

  QWebEngineView& view_;
  QuietablePage* page_ = nullptr;  // owned by view_
  int readyState_ = 0;
  // Set from a navigation until its load starts, so that the end of an earlier load does
  // not pass for the end of this one.
  bool awaitingStart_ = false;
  QElapsedTimer sinceRequest_;
  QUrl requested_;
  std::function<void()> downloadComplete_;
  BrowserProfile* profile_ = nullptr;  // kept by page_
};

}  // namespace korvane
