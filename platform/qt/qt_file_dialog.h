#pragma once

#include <QString>

#include "platform/file_dialog.h"
#include "platform/qt/window_memory.h"

class QWidget;

namespace korvane {

// A "description|pattern|description|pattern..." filter as Qt writes it: one entry
// "description (pattern pattern)" per pair. A description that already ends in its own
// "(...)" loses it, so the patterns are not shown twice.
QString QtFileFilter(const Text& filter);

// The open-file dialog. It opens in the documents folder the first time, then in the folder
// of the last list chosen (kept across runs when given a WindowMemory).
class QtFileDialog : public FileDialog {
 public:
  explicit QtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  void SetMemory(WindowMemory* memory) { memory_ = memory; }
  QString StartFolder() const;
  // A list taken another way (dropped on the window) is the last list too.
  void RememberList(const QString& path);
  Text ShowOpen(const Text& filter) override;

 private:
  QWidget* parent_;
  WindowMemory* memory_ = nullptr;
  QString lastFolder_;
};

}  // namespace korvane
