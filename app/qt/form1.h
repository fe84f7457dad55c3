#pragma once

#include <QList>
#include <QPointer>
#include <QWidget>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "platform/main_window.h"
#include "platform/qt/lazy_web_engine_browser.h"
#include "platform/qt/qt_file_dialog.h"
#include "platform/qt/qt_message_box.h"
#include "platform/qt/window_memory.h"
#include "platform/runtime.h"

class QCloseEvent;
class QKeyEvent;
class QCompleter;
class QLabel;
class QProgressBar;
class QResizeEvent;
class QMimeData;
class QPushButton;

namespace korvane {
class CategorySearchWindow;
class HistoryWindow;
}  // namespace korvane

namespace korvane {

// The main window: the lookup input and result, the batch and error-report commands, the side
// column of small commands, the busy panel and the small hidden browser. Every control carries
// its designer name as its object name.
class Form1 : public QWidget, public MainWindow {
  Q_OBJECT

 public:
  // appTitle is the caption of every message box.
  explicit Form1(Text appTitle, QWidget* parent = nullptr);
  ~Form1() override;

  // The commands run against rt; until then the controls do nothing.
  void Attach(Runtime& rt) { rt_ = &rt; }
  Browser& WebBrowser1() { return *webBrowser1_; }
  FileDialog& CommonDialog1() { return commonDialog1_; }
  // Where the window keeps its habits (lookup history, position, the batch list's folder)
  // between runs; without one it remembers nothing. Restores the position it holds.
  void SetMemory(WindowMemory* memory);
  // Answers the message boxes instead of the user (tests); empty to ask the user again.
  void SetMessageAnswerer(MessageAnswerer answerer) { answerer_ = std::move(answerer); }
  // The control of that designer name; throws PlatformError for an unknown one.
  QWidget& Control(std::string_view name);

  // The controls by designer name, for this window's own code, tests and automation; each
  // throws PlatformError for a name it does not know.
  Text GetText(std::string_view name);
  void SetText(std::string_view name, const Text& value);
  Text GetCaption(std::string_view name);
  void SetCaption(std::string_view name, const Text& value);
  bool IsEnabled(std::string_view name);
  void SetEnabled(std::string_view name, bool enabled);
  bool IsVisible(std::string_view name);
  void SetVisible(std::string_view name, bool visible);
  bool IsChecked(std::string_view name);
  void SetFocus(std::string_view name);

  Text InputText() override;
  void SetInputText(const Text& text) override;
  void FocusInput() override;
  void ShowResult(const ShownResult& result) override;
  Text ReportAddress() override;
  void SetReportAddress(const Text& text) override;
  void FocusReportAddress() override;
  bool ReportsMissingCategory() override;
  void SetBusy(bool busy) override;
  bool IsBusy() override;
  void SetBusyCaption(const Text& caption) override;
  void SetWaitStep(const Text& step) override;
  void SetProgress(int value, int maximum) override;
  void SetServiceNotice(const Text& notice) override;
  void SetWindowCaption(const Text& caption) override;
  MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) override;
  void Close() override;

 protected:
  bool eventFilter(QObject* watched, QEvent* event) override;
  void keyPressEvent(QKeyEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
  // Keeps the window's place; a command still running has its waits ended, so a batch still
  // writes the rows it has before the program ends.
  void closeEvent(QCloseEvent* event) override;
  void resizeEvent(QResizeEvent* event) override;

 private:
  template <typename Widget>
  Widget& ControlAs(std::string_view name);
  template <typename Widget>
  Widget* Add(Widget* widget, const char* name);
  void BuildControls();
  // Fits the controls to the window's size and the result lines' text.
  void Relayout();
  // "查询类目", keeping what was looked up in the history.
  void RunLookup();
  // Opens the history under the input box.
  void ShowHistory();
  QString DroppedList(const QMimeData& mime) const;
  // The result lines and their copy buttons give way to the busy panel while it is shown.
  void FollowBusyPanel(bool panelShown);
  // A copy button can be clicked while its line shows a value.
  void UpdateCopyButton(QLabel& label);
  // Runs a command of this window; nothing before Attach.
  template <typename Command>
  void Run(Command command);
  // Esc and "取消": while the busy panel shows, the running command's wait ends.
  void CancelRunningCommand();
  // "查找类目": one search window at a time, beside this one.
  void OpenCategorySearch(const Text& text = {});
  void OpenHistory();

  Text appTitle_;
  Runtime* rt_ = nullptr;
  int runningCommands_ = 0;
  std::map<std::string, QWidget*, std::less<>> controls_;
  QProgressBar* progress_ = nullptr;
  QList<QWidget*> results_;
  std::map<QLabel*, QPushButton*> copyButtons_;
  std::unique_ptr<LazyWebEngineBrowser> webBrowser1_;
  QtFileDialog commonDialog1_;
  MessageAnswerer answerer_;
  WindowMemory* memory_ = nullptr;
  QCompleter* history_ = nullptr;
  QPointer<CategorySearchWindow> categorySearch_;
  QPointer<HistoryWindow> historyWindow_;
  QSize designSize_;
  // Every control's place at the designed size, from which Relayout moves and stretches.
  std::map<QWidget*, QRect> designRects_;
  bool relayingOut_ = false;
};

}  // namespace korvane
