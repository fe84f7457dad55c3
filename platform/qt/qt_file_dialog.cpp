/*
 * Turns a "|"-separated filter into Qt's form and runs the open dialog, feeding the chosen file's
 * folder back as the next start folder. A cancelled dialog returns empty text and leaves the
 * remembered folder as it was.
 */
#include "platform/qt/qt_file_dialog.h"

#include <QDir>
#include <QFileDialog>
#include <QFileInfo>
#include <QStandardPaths>
#include <QStringList>

#include "platform/qt/qt_text.h"

namespace korvane {

QString QtFileFilter(const Text& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList entries;
  // "Lists (*.txt)|*.txt;*.csv" becomes "Lists (*.txt *.csv)"; the i + 1 bound keeps a last part
  // without a partner out of the pairs.
  for (qsizetype i = 0; i + 1 < parts.size(); i += 2) {
    QString description = parts[i].trimmed();
    if (description.endsWith(')')) {
      const qsizetype open = description.lastIndexOf('(');
      if (open >= 0) description = description.left(open).trimmed();
    }
    QStringList patterns = parts[i + 1].split(';', Qt::SkipEmptyParts);
    for (QString& pattern : patterns) pattern = pattern.trimmed();
    entries.append(description + " (" + patterns.join(' ') + ")");
  }
  if (parts.size() % 2 == 1 && !parts.back().trimmed().isEmpty()) {
    entries.append(parts.back().trimmed());
  }
  return entries.join(";;");
}

QString QtFileDialog::StartFolder() const {
  QString folder = lastFolder_;
  // This run's folder comes before the stored one; if it no longer exists, documents and then home
  // are tried.
  if (folder.isEmpty() && memory_ != nullptr) folder = memory_->ListFolder();
  if (!folder.isEmpty() && QDir(folder).exists()) return folder;
  folder = QStandardPaths::writableLocation(QStandardPaths::DocumentsLocation);
  if (!folder.isEmpty() && QDir(folder).exists()) return folder;
  return QDir::homePath();
}

void QtFileDialog::RememberList(const QString& path) {
  lastFolder_ = QFileInfo(path).absolutePath();
  if (memory_ != nullptr) memory_->SetListFolder(lastFolder_);
}

Text QtFileDialog::ShowOpen(const Text& filter) {
  const QString path =
      QFileDialog::getOpenFileName(parent_, QString(), StartFolder(), QtFileFilter(filter));
  if (!path.isEmpty()) RememberList(path);
  return FromQString(path);
}

}  // namespace korvane
