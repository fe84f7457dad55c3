#pragma once

#include <string_view>

#include "text/guarded.h"
#include "text/text.h"

namespace korvane {

// kOkOpenFolder: OK and "打开文件夹", for a message that names a file the user may want to see.
enum class MessageButtons { kOk, kOkCancel, kOkOpenFolder };
enum class MessageAnswer { kOk, kCancel, kOpenFolder };

// The main window (Form1) as the logic sees it: controls and hidden state fields by their
// designer names. Text boxes and state fields: Text1 Text2 Text4 Text6 Text7 Text8 Text12
// Text14. Labels: Label2 Label3 Label4, Label6 (catID), Label7 (service notice), Label8 (the
// busy panel's current wait), and "Form1" for the window caption. Buttons:
// Command2 Command3 Command4 Command6 Command7 Command8. Frames: Frame5. Options: Option1
// Option2. Operations on an unknown name throw UnknownControl (a bug, not a failure).
class MainWindow {
 public:
  virtual ~MainWindow() = default;
  virtual Text GetText(std::string_view name) = 0;
  virtual void SetText(std::string_view name, const Text& value) = 0;
  virtual Text GetCaption(std::string_view name) = 0;
  virtual void SetCaption(std::string_view name, const Text& value) = 0;
  virtual bool IsEnabled(std::string_view name) = 0;
  virtual void SetEnabled(std::string_view name, bool enabled) = 0;
  virtual bool IsVisible(std::string_view name) = 0;
  virtual void SetVisible(std::string_view name, bool visible) = 0;
  virtual bool IsChecked(std::string_view name) = 0;
  virtual void SetFocus(std::string_view name) = 0;
  // A modal box with the text, no icon, caption AppTitle.
  virtual MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) = 0;
  // The batch's progress bar under Label4: value of maximum; maximum 0 hides it.
  virtual void SetProgress(int value, int maximum) = 0;
  // Closes the window (the program ends once no window is open).
  virtual void Close() = 0;
};

// The busy state: Command7, Command2 and Command8 disabled and the busy panel Frame5 shown.
// EnterBusyState leaves Label4 as it is; the caller sets its caption.
inline void EnterBusyState(MainWindow& form1) {
  for (const char* name : {"Command7", "Command2", "Command8"}) {
    Guarded([&] { form1.SetEnabled(name, false); });
  }
  Guarded([&] { form1.SetVisible("Frame5", true); });
}

inline void EnterBusyState(MainWindow& form1, const Text& caption) {
  EnterBusyState(form1);
  Guarded([&] { form1.SetCaption("Label4", caption); });
}

namespace wait_steps {
inline constexpr char16_t kConnecting[] = u"正在连接服务器…";
inline constexpr char16_t kOpeningPage[] = u"正在打开商品页面…";
inline constexpr char16_t kDownloadingTables[] = u"正在下载类目表…";
inline constexpr char16_t kAskingService[] = u"正在向服务器查询类目…";
inline constexpr char16_t kSendingReport[] = u"正在提交错误类目…";
}  // namespace wait_steps

// What the busy panel says the command waits for now ("正在连接服务器…"); empty says nothing.
inline void ShowWaitStep(MainWindow& form1, const Text& step) {
  Guarded([&] { form1.SetCaption("Label8", step); });
}

inline void LeaveBusyState(MainWindow& form1) {
  for (const char* name : {"Command7", "Command2", "Command8"}) {
    Guarded([&] { form1.SetEnabled(name, true); });
  }
  Guarded([&] { form1.SetVisible("Frame5", false); });
  Guarded([&] { form1.SetProgress(0, 0); });
  ShowWaitStep(form1, u"");
}

}  // namespace korvane
