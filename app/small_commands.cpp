#include "app/small_commands.h"

#include <vector>

#include "batch/batch_run.h"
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
  Guarded([&] { OpenInBrowser(rt.shell, rt.session.helpAddress); });
}

namespace {

std::vector<Text> NonBlankLines(const Text& text) {
  std::vector<Text> lines;
  std::size_t start = 0;
  // A start equal to the size is still valid for substr: after "a\n" the last piece is empty and
  // dropped, and the missing next line end stops the loop.
  while (start <= text.size()) {
    const std::size_t end = text.find_first_of(u"\r\n", start);
    const Text line = Trim(text.substr(start, end == Text::npos ? Text::npos : end - start));
    if (!line.empty()) lines.push_back(line);
    if (end == Text::npos) break;
    start = end + 1;
  }
  return lines;
}

}  // namespace

void OnSeveralLinesPasted(Runtime& rt, const Text& pasted) {
  const std::vector<Text> lines = NonBlankLines(pasted);
  if (lines.empty()) return;
  bool batchCanStart = false;
  Guarded([&] { batchCanStart = !rt.form1.IsBusy(); });
  if (lines.size() > 1 && batchCanStart) {
    const Text question = u"粘贴的内容有" + ToText(static_cast<int>(lines.size())) +
                          u"行，要批量查询这些商品网址吗？\n选“取消”只保留第一行。";
    MessageAnswer answer = MessageAnswer::kCancel;
    Guarded([&] { answer = rt.form1.ShowMessage(question, MessageButtons::kOkCancel); });
    if (answer == MessageAnswer::kOk) {
      Guarded([&] { RunBatchLookupOnText(rt, pasted); });
      return;
    }
  }
  Guarded([&] { rt.form1.SetInputText(lines.front()); });
}

}  // namespace korvane
