#include "platform/qt/qt_shell.h"

#include <QCoreApplication>
#include <QDesktopServices>
#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QStringList>
#include <QUrl>

#include "platform/qt/qt_text.h"

namespace korvane {

void QtShell::OpenUrl(const Text& address) {
  if (!IsWebAddress(address)) return;
  const QUrl url(ToQString(address), QUrl::StrictMode);
  if (!url.isValid()) return;
  QDesktopServices::openUrl(url);
}

void QtShell::OpenFile(const Text& path) {
  QDesktopServices::openUrl(QUrl::fromLocalFile(ToQString(path)));
}

void QtShell::StartProgram(const Text& path) {
  const QString program = ToQString(path);
  QStringList arguments;
  const QString self = QFileInfo(QCoreApplication::applicationFilePath()).canonicalFilePath();
  if (!self.isEmpty() && QFileInfo(program).canonicalFilePath() == self) {
    arguments = QCoreApplication::arguments().mid(1);
  }
  QProcess::startDetached(program, arguments);
}

Text QtShell::ProgramFolder() {
  return FromQString(QDir::toNativeSeparators(QCoreApplication::applicationDirPath() + "/"));
}

}  // namespace korvane
