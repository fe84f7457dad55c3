#pragma once

#include <iosfwd>

#include "platform/main_window.h"
#include "text/text.h"

namespace korvane {

// The main window without a window: what the commands show is kept for the subcommand to
// print, and every message box is written as one line to the error stream and answered OK.
class ConsoleMainWindow : public MainWindow {
 public:
  explicit ConsoleMainWindow(std::ostream& messages);

  Text InputText() override { return input_; }
  void SetInputText(const Text& text) override { input_ = text; }
  void FocusInput() override {}
  void ShowResult(const ShownResult& result) override { lines_ = LinesOf(result); }
  Text ReportAddress() override { return reportAddress_; }
  void SetReportAddress(const Text& text) override { reportAddress_ = text; }
  void FocusReportAddress() override {}
  bool ReportsMissingCategory() override { return false; }
  void SetBusy(bool busy) override { busy_ = busy; }
  bool IsBusy() override { return busy_; }
  void SetBusyCaption(const Text& caption) override { (void)caption; }
  void SetWaitStep(const Text& step) override { (void)step; }
  void SetProgress(int value, int maximum) override;
  void SetServiceNotice(const Text& notice) override { (void)notice; }
  void SetWindowCaption(const Text& caption) override { (void)caption; }
  MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) override;
  void Close() override { closed_ = true; }

  // The result lines as the window would show them.
  const ResultLines& Lines() const { return lines_; }
  bool closed() const { return closed_; }

 private:
  std::ostream& messages_;
  Text input_ = u"";
  Text reportAddress_ = u"";
  ResultLines lines_{form1_texts::kLabel2Start, form1_texts::kLabel3Start,
                     form1_texts::kLabel6Start};
  bool busy_ = false;
  bool closed_ = false;
};

}  // namespace korvane
