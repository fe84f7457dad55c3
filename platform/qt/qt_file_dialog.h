#pragma once

#include <QString>

#include "platform/file_dialog.h"

class QWidget;

namespace korvane {

// A "description|pattern|description|pattern..." filter as Qt writes it: one entry
// "description (pattern pattern)" per pair. A description that already ends in its own
// "(...)" loses it, so the patterns are not shown twice.
QString QtFileFilter(const Text& filter);

class QtFileDialog : public FileDialog {
 public:
  explicit QtFileDialog(QWidget* parent = nullptr) : parent_(parent) {}
  void SetParent(QWidget* parent) { parent_ = parent; }
  Text ShowOpen(const Text& filter) override;

 private:
  QWidget* parent_;
};

}  // namespace korvane
