#pragma once

#include "platform/form_texts.h"
#include "text/guarded.h"
#include "text/text.h"

namespace korvane {

// kOkOpenFolder: OK and "打开文件夹", for a message that names a file the user may want to see.
enum class MessageButtons { kOk, kOkCancel, kOkOpenFolder };
enum class MessageAnswer { kOk, kCancel, kOpenFolder };

// What a lookup puts on the three result lines.
struct ShownResult {
  // A category path, or a message standing where a path would be (guidance, "not found").
  enum class Kind { kCategory, kMessage };
  Text goodsName;
  Text category;
  Text catId;  // as it was used, without blanks
  Kind kind = Kind::kCategory;
};

// The three lines as the window shows them, each after its lead; every view renders these.
struct ResultLines {
  Text name, category, catId;
};
inline ResultLines LinesOf(const ShownResult& result) {
  return {form1_texts::kNamePrefix + result.goodsName,
          form1_texts::kCategoryPrefix + result.category, form1_texts::kLabel6Start + result.catId};
}

// The main window as the commands see it: the input box, the result lines, the error-report
// box, the busy panel, the service notice, message boxes. The glossary in
// docs/ARCHITECTURE.md names the control of the design behind each operation.
class MainWindow {
 public:
  virtual ~MainWindow() = default;

  // The goods address or catID box; it starts empty, showing its hint.
  virtual Text InputText() = 0;
  virtual void SetInputText(const Text& text) = 0;
  virtual void FocusInput() = 0;

  virtual void ShowResult(const ShownResult& result) = 0;

  // The error report's address box; it starts empty, showing its hint.
  virtual Text ReportAddress() = 0;
  virtual void SetReportAddress(const Text& text) = 0;
  virtual void FocusReportAddress() = 0;
  // Whether "没有类目" is chosen over "类目有误".
  virtual bool ReportsMissingCategory() = 0;

  // Busy: the lookup, batch and report commands are held and the busy panel shows.
  virtual void SetBusy(bool busy) = 0;
  virtual bool IsBusy() = 0;
  // The busy panel's caption, and the wait it names above it (empty names none).
  virtual void SetBusyCaption(const Text& caption) = 0;
  virtual void SetWaitStep(const Text& step) = 0;
  // The batch's progress bar under the caption: value of maximum; maximum 0 hides it.
  virtual void SetProgress(int value, int maximum) = 0;

  // The line above the results that tells why lookups cannot work; empty says nothing.
  virtual void SetServiceNotice(const Text& notice) = 0;
  virtual void SetWindowCaption(const Text& caption) = 0;

  // A modal box with the text, no icon, caption AppTitle.
  virtual MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) = 0;
  // Closes the window (the program ends once no window is open).
  virtual void Close() = 0;
};

// EnterBusyState without a caption leaves the panel's caption as it is.
inline void EnterBusyState(MainWindow& form1) {
  Guarded([&] { form1.SetBusy(true); });
}

inline void EnterBusyState(MainWindow& form1, const Text& caption) {
  EnterBusyState(form1);
  Guarded([&] { form1.SetBusyCaption(caption); });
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
  Guarded([&] { form1.SetWaitStep(step); });
}

inline void LeaveBusyState(MainWindow& form1) {
  Guarded([&] { form1.SetBusy(false); });
  Guarded([&] { form1.SetProgress(0, 0); });
  ShowWaitStep(form1, u"");
}

}  // namespace korvane
