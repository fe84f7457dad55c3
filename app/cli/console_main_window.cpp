/*
 * Plays the desktop form for a console run: the state of the named controls lives in maps and
 * messages go to a stream. The constructor fills the maps with the form's starting values, and the
 * getters and setters then reach them through Control. A name that was not filled in at the start
 * is refused, so a wrong name fails at once and does not create a new control.
 */
#include "app/cli/console_main_window.h"

#include <ostream>

#include "platform/form_texts.h"
#include "text/error.h"
#include "text/json_text.h"

namespace korvane {

// The stream is kept by reference and must outlive the window.
ConsoleMainWindow::ConsoleMainWindow(std::ostream& messages) : messages_(messages) {
  for (const auto& [name, text] : form1_texts::kStartTexts) texts_[name] = text;
  for (const auto& [name, text] : form1_texts::kStartCaptions) captions_[name] = text;
  for (const char* button : form1_texts::kButtons) enabled_[button] = true;
  // Only names entered here can be asked about later: IsVisible knows Frame5 alone, and IsChecked
  // the two options.
  visible_ = {{"Frame5", false}};
  checked_ = {{"Option1", false}, {"Option2", true}};
}

template <typename Value>
Value& ConsoleMainWindow::Control(std::map<std::string, Value, std::less<>>& controls,
                                  std::string_view name) {
  // Uses find because operator[] would add a missing name with an empty value.
  auto it = controls.find(name);
  if (it == controls.end()) throw UnknownControl("no control named " + std::string(name));
  return it->second;
}

Text ConsoleMainWindow::GetText(std::string_view name) { return Control(texts_, name); }
void ConsoleMainWindow::SetText(std::string_view name, const Text& value) {
  Control(texts_, name) = value;
}
Text ConsoleMainWindow::GetCaption(std::string_view name) { return Control(captions_, name); }
void ConsoleMainWindow::SetCaption(std::string_view name, const Text& value) {
  Control(captions_, name) = value;
}
bool ConsoleMainWindow::IsEnabled(std::string_view name) { return Control(enabled_, name); }
void ConsoleMainWindow::SetEnabled(std::string_view name, bool enabled) {
  Control(enabled_, name) = enabled;
}
bool ConsoleMainWindow::IsVisible(std::string_view name) { return Control(visible_, name); }
void ConsoleMainWindow::SetVisible(std::string_view name, bool visible) {
  Control(visible_, name) = visible;
}
bool ConsoleMainWindow::IsChecked(std::string_view name) { return Control(checked_, name); }

void ConsoleMainWindow::SetFocus(std::string_view name) {
  if (!texts_.contains(name)) throw UnknownControl("no text box named " + std::string(name));
}

MessageAnswer ConsoleMainWindow::ShowMessage(const Text& text, MessageButtons buttons) {
  (void)buttons;
  messages_ << TerminalSafe(ToUtf8(text)) << std::endl;
  // The answer is kOk whatever buttons were asked for, and no input is awaited.
  return MessageAnswer::kOk;
}

void ConsoleMainWindow::SetProgress(int value, int maximum) {
  (void)value;
  (void)maximum;
}

void ConsoleMainWindow::Close() { closed_ = true; }

void ConsoleMainWindow::SelectOption(std::string_view name) {
  // Looked up before the loop, so an unknown name throws with the old choice still in place. The
  // loop clears every option, this one too, and the reference then sets it again.
  bool& selected = Control(checked_, name);
  for (auto& [option, state] : checked_) state = false;
  selected = true;
}

}  // namespace korvane
