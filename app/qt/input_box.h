#pragma once

#include <QLineEdit>
#include <QString>

class QMimeData;

namespace korvane {

// The lookup input box. A line edit runs the lines of a pasted list together into one
// address; this one hands a paste of several lines on (severalLinesPasted) and inserts one
// line without its line ends. Pastes come by keyboard, context menu, middle click and text
// dropped on it. A dropped file is left to the window.
class InputBox : public QLineEdit {
  Q_OBJECT

 public:
  using QLineEdit::QLineEdit;
  // Pastes text at the cursor as the user's paste would.
  void PasteText(const QString& text);
  // Whether text holds more than one non-blank line.
  static bool HasSeveralLines(const QString& text);

 signals:
  void severalLinesPasted(const QString& text);

 protected:
  void keyPressEvent(QKeyEvent* event) override;
  void contextMenuEvent(QContextMenuEvent* event) override;
  void mouseReleaseEvent(QMouseEvent* event) override;
  void dragEnterEvent(QDragEnterEvent* event) override;
  void dropEvent(QDropEvent* event) override;
};

}  // namespace korvane
