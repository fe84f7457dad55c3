#pragma once

#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/login_window.h"
#include "platform/qt/lazy_web_engine_browser.h"
#include "platform/runtime.h"

class QWebEngineView;

namespace korvane {

// The login and verification window: a full browser under a row of browser commands. Closing
// it, by "保存并退出" or by its own close button, captures the page and its cookie before the
// window goes, so whoever waits for the closing finds the new capture.
class Form4 : public QWidget, public LoginWindow {
  Q_OBJECT

 public:
  explicit Form4(QWidget* parent = nullptr);
  ~Form4() override;

  // The events run against rt; until then the window only shows itself.
  void Attach(Runtime& rt) { rt_ = &rt; }
  // The control of that designer name; throws PlatformError for an unknown one.
  QWidget& Control(std::string_view name);
  // A control of another window the seller must still reach while this one is open (the
  // main window's "退出软件"): an opening places this window clear of it.
  void KeepClearOf(QWidget* control) { keepClear_ = control; }

  void Show() override;
  bool IsOpen() override;
  bool CanOpen() override;
  void Close() override;
  Text AddressText() override;
  void SetAddressText(const Text& text) override;
  void FocusAddress() override;
  void SetSaveEnabled(bool enabled) override;
  // The text box of that designer name (Text3), for tests and automation.
  Text GetText(std::string_view name);
  void SetText(std::string_view name, const Text& value);
  Browser& WebBrowser1() override { return *webBrowser1_; }

 protected:
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  template <typename Widget>
  Widget* Add(Widget* widget, const char* name);
  void BuildControls();
  // The browser commands in their designed row, wrapped into more rows in a window narrower
  // than designed; the browser fills what is left.
  void LayOutControls();
  // Before an opening: at most the screen's available area, clear of keepClear_.
  void FitIntoScreen();
  template <typename Event>
  void Run(Event event);

  Runtime* rt_ = nullptr;
  bool closing_ = false;
  std::map<std::string, QWidget*, std::less<>> controls_;
  QWebEngineView* view_ = nullptr;
  QMargins browserMargins_;             // from the window's edges, kept when the window is resized
  std::map<QWidget*, QRect> designed_;  // the top row's controls at their design places
  QWidget* keepClear_ = nullptr;
  std::unique_ptr<LazyWebEngineBrowser> webBrowser1_;
};

}  // namespace korvane
