/*
 * Decides by the number of non-blank lines whether incoming text is inserted or announced through
 * severalLinesPasted. Key, context menu and middle-button pastes meet in PasteText; a drop makes
 * the same test itself and leaves other text to QLineEdit. Key presses and mouse releases that are
 * no paste go on to the base class.
 */
#include "app/qt/input_box.h"

#include <QAction>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMimeData>
#include <QMouseEvent>
#include <QRegularExpression>
#include <memory>

namespace korvane {
namespace {

const QRegularExpression kLineEnds("[\\r\\n]+");

QString ClipboardText(QClipboard::Mode mode) { return QGuiApplication::clipboard()->text(mode); }

}  // namespace

// A run of \r and \n is one break and blank lines do not count: "9212\r\n" is one line,
// "1\r\n\r\n2" is two. Stops at the second line found.
bool InputBox::HasSeveralLines(const QString& text) {
  int lines = 0;
  for (const QString& line : text.split(kLineEnds)) {
    if (!line.trimmed().isEmpty() && ++lines > 1) return true;
  }
  return false;
}

void InputBox::PasteText(const QString& text) {
  if (isReadOnly()) return;
  if (HasSeveralLines(text)) {
    emit severalLinesPasted(text);
    return;
  }
  insert(QString(text).remove(kLineEnds));
}

void InputBox::keyPressEvent(QKeyEvent* event) {
  if (event->matches(QKeySequence::Paste)) {
    PasteText(ClipboardText(QClipboard::Clipboard));
    event->accept();
    return;
  }
  QLineEdit::keyPressEvent(event);
}

void InputBox::contextMenuEvent(QContextMenuEvent* event) {
  // The caller owns the standard menu; exec() blocks until it closes, so the menu outlives its
  // use.
  const std::unique_ptr<QMenu> menu(createStandardContextMenu());
  // The menu's own paste would run the lines together; it pastes through PasteText instead.
  const QString pasteText = QLineEdit::tr("&Paste");
  for (QAction* action : menu->actions()) {
    // A prefix match, since the shortcut may follow the label in the action's text.
    if (!action->text().startsWith(pasteText)) continue;
    // Drops the built-in paste slot; left connected, it would run as well as the lambda below.
    action->disconnect(this);
    connect(action, &QAction::triggered, this,
            [this] { PasteText(ClipboardText(QClipboard::Clipboard)); });
  }
  menu->exec(event->globalPos());
}

void InputBox::mouseReleaseEvent(QMouseEvent* event) {
  QClipboard* clipboard = QGuiApplication::clipboard();
  // Platforms without a mouse selection leave the middle button to the base class.
  if (event->button() == Qt::MiddleButton && clipboard->supportsSelection()) {
    PasteText(clipboard->text(QClipboard::Selection));
    event->accept();
    return;
  }
  QLineEdit::mouseReleaseEvent(event);
}

void InputBox::dragEnterEvent(QDragEnterEvent* event) {
  if (event->mimeData()->hasUrls()) {
    event->ignore();  // files are the window's: a dropped list runs the batch
    return;
  }
  QLineEdit::dragEnterEvent(event);
}

void InputBox::dropEvent(QDropEvent* event) {
  if (event->mimeData()->hasText() && HasSeveralLines(event->mimeData()->text())) {
    event->acceptProposedAction();
    emit severalLinesPasted(event->mimeData()->text());
    return;
  }
  QLineEdit::dropEvent(event);
}

}  // namespace korvane
