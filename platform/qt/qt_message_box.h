#pragma once

#include <QMessageBox>
#include <functional>
#include <memory>

#include "platform/main_window.h"

class QWidget;

namespace korvane {

// Every message of the program: modal, no icon, the caption given, OK or OK and Cancel, or OK
// and the button named kOpenFolderName.
std::unique_ptr<QMessageBox> MakeMessageBox(QWidget* parent, const Text& caption, const Text& text,
                                            MessageButtons buttons);

// The width a box needs so that the window manager can show its whole caption.
int MessageBoxCaptionRoom(const QWidget& box, const Text& caption);

// Shows the box and waits for the user. An answerer, when given, is asked instead of the user:
// it gets the box exactly as it would be shown.
inline constexpr char kOpenFolderName[] = "openFolder";

using MessageAnswerer = std::function<MessageAnswer(QMessageBox&)>;
MessageAnswer AskMessageBox(QMessageBox& box, const MessageAnswerer& answerer);

}  // namespace korvane
