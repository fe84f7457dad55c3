#include "platform/qt/qt_message_box.h"

#include "platform/qt/qt_text.h"

namespace korvane {

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const Text& caption, const Text& text,
                                            MessageButtons buttons) {
  const QMessageBox::StandardButtons shown = buttons == MessageButtons::kOkCancel
                                                 ? QMessageBox::Ok | QMessageBox::Cancel
                                                 : QMessageBox::StandardButtons(QMessageBox::Ok);
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, ToQString(caption), ToQString(text),
                                           shown, parent);
  // Service and page texts end up in messages; none of them is markup.
  box->setTextFormat(Qt::PlainText);
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(buttons == MessageButtons::kOkCancel ? QMessageBox::Cancel
                                                            : QMessageBox::Ok);
  box->setWindowModality(Qt::ApplicationModal);
  return box;
}

MessageAnswer AskMessageBox(QMessageBox& box, const MessageAnswerer& answerer) {
  if (answerer) return answerer(box);
  return box.exec() == QMessageBox::Ok ? MessageAnswer::kOk : MessageAnswer::kCancel;
}

}  // namespace korvane
