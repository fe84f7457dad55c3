#include "platform/qt/qt_message_box.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFontMetrics>
#include <QGridLayout>
#include <QPushButton>
#include <QSpacerItem>

#include "platform/qt/qt_text.h"

namespace korvane {
namespace {

constexpr char16_t kOpenFolderButton[] = u"打开文件夹";

}  // namespace

int MessageBoxCaptionRoom(const QWidget& box, const Text& caption) {
  const QFontMetrics metrics(QApplication::font("QMdiSubWindowTitleBar"));
  // Title bars use a larger, bolder font than the box and carry an icon and three buttons.
  return metrics.horizontalAdvance(ToQString(caption)) * 3 / 2 + box.logicalDpiX() * 5 / 3;
}

std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const Text& caption, const Text& text,
                                            MessageButtons buttons) {
  const QMessageBox::StandardButtons shown = buttons == MessageButtons::kOkCancel
                                                 ? QMessageBox::Ok | QMessageBox::Cancel
                                                 : QMessageBox::StandardButtons(QMessageBox::Ok);
  auto box = std::make_unique<QMessageBox>(QMessageBox::NoIcon, ToQString(caption), ToQString(text),
                                           shown, parent);
  // Service and page texts end up in messages; none of them is markup.
  box->setTextFormat(Qt::PlainText);
  if (buttons == MessageButtons::kOkOpenFolder) {
    box->addButton(ToQString(kOpenFolderButton), QMessageBox::ActionRole)
        ->setObjectName(kOpenFolderName);
  }
  box->setDefaultButton(QMessageBox::Ok);
  box->setEscapeButton(buttons == MessageButtons::kOkCancel ? QMessageBox::Cancel
                                                            : QMessageBox::Ok);
  box->setWindowModality(Qt::ApplicationModal);
  // A box sized to a short message leaves the window manager no room for its caption, which
  // then shows as "K… e"; the box is made wide enough for the caption and the title buttons.
  if (auto* grid = qobject_cast<QGridLayout*>(box->layout())) {
    const int captionRoom = MessageBoxCaptionRoom(*box, caption);
    grid->addItem(new QSpacerItem(captionRoom, 0, QSizePolicy::Minimum, QSizePolicy::Fixed),
                  grid->rowCount(), 0, 1, grid->columnCount());
  }
  return box;
}

MessageAnswer AskMessageBox(QMessageBox& box, const MessageAnswerer& answerer) {
  if (answerer) return answerer(box);
  const int result = box.exec();
  const QAbstractButton* clicked = box.clickedButton();
  if (clicked != nullptr && clicked->objectName() == kOpenFolderName) {
    return MessageAnswer::kOpenFolder;
  }
  return result == QMessageBox::Ok ? MessageAnswer::kOk : MessageAnswer::kCancel;
}

}  // namespace korvane
