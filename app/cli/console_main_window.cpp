#include "app/cli/console_main_window.h"

#include <ostream>

#include "text/json_text.h"

namespace korvane {

ConsoleMainWindow::ConsoleMainWindow(std::ostream& messages) : messages_(messages) {}

// korvane-cli batch prints its own progress from the batch's hooks.
void ConsoleMainWindow::SetProgress(int value, int maximum) {
  (void)value;
  (void)maximum;
}

MessageAnswer ConsoleMainWindow::ShowMessage(const Text& text, MessageButtons buttons) {
  (void)buttons;
  messages_ << TerminalSafe(ToUtf8(text)) << std::endl;
  return MessageAnswer::kOk;
}

}  // namespace korvane
