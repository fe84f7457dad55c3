#pragma once

#include <QPoint>
#include <QSettings>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

namespace korvane {

// What the main window remembers between runs, so a seller finds it as they left it: the last
// lookups, where the window stood and the folder of the last batch list. Kept with QSettings:
// an INI file ($KORVANE_WINDOW_FILE, else window.ini in Korvane's configuration folder), or the
// user's part of the registry on Windows.
class WindowMemory {
 public:
  static constexpr int kHistorySize = 20;

  // iniFile empty: the default place.
  explicit WindowMemory(const QString& iniFile = {});
  static QString DefaultFile();

  // Newest first, at most kHistorySize, no entry twice.
  QStringList History() const;
  void AddToHistory(const QString& input);

  std::optional<QPoint> Position() const;
  void SetPosition(const QPoint& position);

  QString ListFolder() const;
  void SetListFolder(const QString& folder);

 private:
  std::unique_ptr<QSettings> settings_;
};

}  // namespace korvane
