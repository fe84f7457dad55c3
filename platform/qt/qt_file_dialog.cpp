#include "platform/qt/qt_file_dialog.h"

#include <QFileDialog>
#include <QStringList>

#include "platform/qt/qt_text.h"

namespace korvane {

QString QtFileFilter(const Text& filter) {
  const QStringList parts = ToQString(filter).split('|');
  QStringList entries;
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

Text QtFileDialog::ShowOpen(const Text& filter) {
  return FromQString(
      QFileDialog::getOpenFileName(parent_, QString(), QString(), QtFileFilter(filter)));
}

}  // namespace korvane
