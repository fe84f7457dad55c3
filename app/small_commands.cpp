#include "app/small_commands.h"

#include "platform/shell.h"
#include "text/guarded.h"

namespace korvane {

void OnCommand3(Runtime& rt) {
  Guarded([&] { OpenInBrowser(rt.shell, rt.settings.CompanionPageUrl); });
}

void OnCommand4(Runtime& rt) {
  Guarded([&] { rt.form4.Show(); });
}

void OnCommand6(Runtime& rt) {
  Guarded([&] { rt.form1.Close(); });
}

void OnLabel5(Runtime& rt) {
  Guarded([&] { OpenInBrowser(rt.shell, rt.form1.GetText("Text14")); });
}

void OnTextBoxClick(Runtime& rt, std::string_view name) {
  if (name != "Text2" && name != "Text1") return;
  Guarded([&] { rt.form1.SetText(name, u""); });
}

}  // namespace korvane
