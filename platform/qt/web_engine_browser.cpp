#include "platform/qt/web_engine_browser.h"

#include <QCoreApplication>
#include <QDeadlineTimer>
#include <QEventLoop>
#include <QTimer>
#include <QUrl>
#include <QWebEngineHistory>
#include <QWebEnginePage>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>
#include <memory>
#include <optional>
#include <utility>

#include "platform/qt/browser_profile.h"
#include "platform/qt/qt_text.h"
#include "text/error.h"
#include "text/guarded.h"

namespace korvane {

// A page that, when silent, raises none of its own dialogs: alerts vanish, questions are
// answered "no", file choosers choose nothing and console chatter is dropped.
class QuietablePage : public QWebEnginePage {
 public:
  QuietablePage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}
  void SetSilent(bool silent) { silent_ = silent; }

 protected:
  void javaScriptAlert(const QUrl& origin, const QString& message) override {
    if (!silent_) QWebEnginePage::javaScriptAlert(origin, message);
  }
  bool javaScriptConfirm(const QUrl& origin, const QString& message) override {
    return silent_ ? false : QWebEnginePage::javaScriptConfirm(origin, message);
  }
  bool javaScriptPrompt(const QUrl& origin, const QString& message, const QString& defaultValue,
                        QString* result) override {
    return silent_ ? false
                   : QWebEnginePage::javaScriptPrompt(origin, message, defaultValue, result);
  }
  void javaScriptConsoleMessage(JavaScriptConsoleMessageLevel level, const QString& message,
                                int line, const QString& source) override {
    if (!silent_) QWebEnginePage::javaScriptConsoleMessage(level, message, line, source);
  }
  QStringList chooseFiles(FileSelectionMode mode, const QStringList& oldFiles,
                          const QStringList& acceptedMimeTypes) override {
    if (silent_) return {};
    return QWebEnginePage::chooseFiles(mode, oldFiles, acceptedMimeTypes);
  }

 private:
  bool silent_ = false;
};

namespace {

constexpr char kCookieScript[] = "document.cookie";
// The document walk: every element in source order, the first whose tagName is exactly
// "HTML".
constexpr char kHtmlElementScript[] = R"js((function () {
  var all = document.getElementsByTagName('*');
  for (var i = 0; i < all.length; i++) {
    if (all[i].tagName === 'HTML') return all[i].innerHTML;
  }
  return '';
})())js";

}  // namespace

WebEngineBrowser::WebEngineBrowser(QWebEngineView& view) : view_(view) {
  const std::shared_ptr<BrowserProfile> profile = BrowserProfile::Shared();
  profile_ = profile.get();
  page_ = new QuietablePage(profile_, &view);
  // The page goes with its view, whenever that is; its profile must stay until then.
  connect(page_, &QObject::destroyed, [profile] {});
  view_.setPage(page_);
  connect(page_, &QWebEnginePage::loadStarted, this, &WebEngineBrowser::OnLoadStarted);
  connect(page_, &QWebEnginePage::loadProgress, this, &WebEngineBrowser::OnLoadProgress);
  connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) { OnLoadFinished(); });
}

void WebEngineBrowser::SetSilent(bool silent) { page_->SetSilent(silent); }

void WebEngineBrowser::Navigate(const Text& address) {
  const QUrl url = QUrl::fromUserInput(ToQString(address));
  if (!url.isValid()) throw PlatformError("browser: not an address: " + ToUtf8(address));
  // Script run in the document, or a step to another fragment of it, loads nothing.
  const bool script = url.scheme() == QLatin1String("javascript");
  const bool loadsNothing =
      script || (readyState_ == kReadyStateComplete && url.hasFragment() &&
                 url.adjusted(QUrl::RemoveFragment) == page_->url().adjusted(QUrl::RemoveFragment));
  if (!loadsNothing) ExpectLoad();
  if (!script) requested_ = url;
  page_->load(url);
}

int WebEngineBrowser::ReadyState() {
  if (awaitingStart_ && sinceRequest_.hasExpired(kStartGraceMilliseconds) && !page_->isLoading()) {
    awaitingStart_ = false;
    readyState_ = kReadyStateComplete;
  }
  return readyState_;
}

void WebEngineBrowser::Stop() {
  page_->triggerAction(QWebEnginePage::Stop);
  awaitingStart_ = false;
  readyState_ = kReadyStateComplete;
}

void WebEngineBrowser::Refresh() {
  ExpectLoad();
  page_->triggerAction(QWebEnginePage::Reload);
}

void WebEngineBrowser::GoBack() {
  if (!page_->history()->canGoBack()) throw PlatformError("browser: no page to go back to");
  ExpectLoad();
  page_->triggerAction(QWebEnginePage::Back);
}

void WebEngineBrowser::GoForward() {
  if (!page_->history()->canGoForward()) {
    throw PlatformError("browser: no page to go forward to");
  }
  ExpectLoad();
  page_->triggerAction(QWebEnginePage::Forward);
}

Text WebEngineBrowser::LocationUrl() {
  // A navigation stopped before any page arrived still stood at the address it was sent to.
  const QUrl shown = page_->url();
  return FromQString((shown.isEmpty() ? requested_ : shown).toString());
}

Text WebEngineBrowser::DocumentCookie() {
  return FromQString(RunScript(QString::fromLatin1(kCookieScript)).toString());
}

Text WebEngineBrowser::StoredCookies(const std::function<bool(const Text& address)>& wanted) {
  // The store's announcements arrive as events; take those already sent.
  QCoreApplication::processEvents();
  QString pairs;
  for (const QNetworkCookie& cookie : profile_->Cookies()) {
    QString domain = cookie.domain();
    if (domain.startsWith('.')) domain.remove(0, 1);
    if (domain.contains(':')) domain = '[' + domain + ']';
    if (!wanted(FromQString("http://" + domain + "/"))) continue;
    if (!pairs.isEmpty()) pairs += "; ";
    pairs += QString::fromUtf8(cookie.name() + '=' + cookie.value());
  }
  return FromQString(pairs);
}

Text WebEngineBrowser::HtmlElementInnerHtml() {
  return FromQString(RunScript(QString::fromLatin1(kHtmlElementScript)).toString());
}

void WebEngineBrowser::SetDownloadCompleteHandler(std::function<void()> handler) {
  downloadComplete_ = std::move(handler);
}

void WebEngineBrowser::ExpectLoad() {
  // A load still under way is taken over by the new one without a fresh start signal; its
  // end is then the end of the new load.
  awaitingStart_ = !page_->isLoading();
  readyState_ = 1;
  sinceRequest_.start();
}

void WebEngineBrowser::OnLoadStarted() {
  awaitingStart_ = false;
  readyState_ = 1;
}

void WebEngineBrowser::OnLoadProgress(int percent) {
  // Some versions never report the end of a load; full progress stands in for it.
  if (percent < 100 || awaitingStart_ || readyState_ == kReadyStateComplete) return;
  readyState_ = kReadyStateComplete;
  RaiseDownloadComplete();
}

void WebEngineBrowser::OnLoadFinished() {
  if (!awaitingStart_) readyState_ = kReadyStateComplete;
  RaiseDownloadComplete();
}

void WebEngineBrowser::RaiseDownloadComplete() {
  if (downloadComplete_) Guarded(downloadComplete_);
}

QVariant WebEngineBrowser::RunScript(const QString& script) {
  // The answer may come after this call gave up; it then lands in a result nobody reads.
  auto answer = std::make_shared<std::optional<QVariant>>();
  page_->runJavaScript(script, QWebEngineScript::ApplicationWorld,
                       [answer](const QVariant& result) { *answer = result; });
  const QDeadlineTimer deadline(kScriptAnswerMilliseconds);
  while (!answer->has_value()) {
    if (deadline.hasExpired()) throw PlatformError("browser: the page did not answer");
    QTimer wake;
    wake.setSingleShot(true);
    wake.start(10);
    QEventLoop loop;
    loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
  }
  return **answer;
}

}  // namespace korvane
