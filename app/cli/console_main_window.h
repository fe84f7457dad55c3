#pragma once

#include <iosfwd>
#include <map>
#include <string>
#include <string_view>

#include "platform/main_window.h"
#include "text/text.h"

namespace korvane {

// The main window without a window: controls and state fields held in memory with their
// start texts, every message box written as one line to the error stream and answered OK.
class ConsoleMainWindow : public MainWindow {
 public:
  explicit ConsoleMainWindow(std::ostream& messages);

  Text GetText(std::string_view name) override;
  void SetText(std::string_view name, const Text& value) override;
  Text GetCaption(std::string_view name) override;
  void SetCaption(std::string_view name, const Text& value) override;
  bool IsEnabled(std::string_view name) override;
  void SetEnabled(std::string_view name, bool enabled) override;
  bool IsVisible(std::string_view name) override;
  void SetVisible(std::string_view name, bool visible) override;
  bool IsChecked(std::string_view name) override;
  void SetFocus(std::string_view name) override;
  MessageAnswer ShowMessage(const Text& text, MessageButtons buttons) override;
  void SetProgress(int value, int maximum) override;
  void Close() override;

  // What a click on an option button does: it is selected and its sibling is not.
  void SelectOption(std::string_view name);
  bool closed() const { return closed_; }

 private:
  // The entry for name in one of the control maps; PlatformError for an unknown name.
  template <typename Value>
  static Value& Control(std::map<std::string, Value, std::less<>>& controls, std::string_view name);

  std::ostream& messages_;
  std::map<std::string, Text, std::less<>> texts_, captions_;
  std::map<std::string, bool, std::less<>> enabled_, visible_, checked_;
  bool closed_ = false;
};

}  // namespace korvane
