/*
 * Keeps the window's remembered values under three keys of one QSettings object, which the
 * constructor binds to an INI file or, on Windows, possibly the registry. Each setter writes its
 * value and syncs at once, so nothing waits for a clean exit. Reading tolerates whatever the store
 * holds: the history is tidied on every read, and adding an entry starts from that tidied list.
 */
#include "platform/qt/window_memory.h"

#include <QStandardPaths>
#include <QVariant>

namespace korvane {
namespace {

constexpr char kHistoryKey[] = "Window/History";
constexpr char kPositionKey[] = "Window/Position";
constexpr char kListFolderKey[] = "Window/ListFolder";

}  // namespace

QString WindowMemory::DefaultFile() {
  // A path: on Windows qgetenv would hand it over in the local code page.
  const QString overridden = qEnvironmentVariable("KORVANE_WINDOW_FILE");
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Korvane/window.ini";
}

WindowMemory::WindowMemory(const QString& iniFile) {
#ifdef _WIN32
  // The registry serves only when neither an argument nor the variable names a file; a given
  // iniFile wins over the variable, which only DefaultFile reads.
  if (iniFile.isEmpty() && qEnvironmentVariableIsEmpty("KORVANE_WINDOW_FILE")) {
    settings_ = std::make_unique<QSettings>(QSettings::NativeFormat, QSettings::UserScope,
                                            "Korvane", "Korvane");
    return;
  }
#endif
  settings_ = std::make_unique<QSettings>(iniFile.isEmpty() ? DefaultFile() : iniFile,
                                          QSettings::IniFormat);
}

QStringList WindowMemory::History() const {
  QStringList history = settings_->value(kHistoryKey).toStringList();
  history.removeAll(QString());
  // Keeps the first of equal entries, which is the newest.
  history.removeDuplicates();
  while (history.size() > kHistorySize) history.removeLast();
  return history;
}

void WindowMemory::AddToHistory(const QString& input) {
  const QString entry = input.trimmed();
  if (entry.isEmpty()) return;
  QStringList history = History();
  // Taking the entry out first moves a repeat to the front: adding C to A, B, C gives C, A, B.
  history.removeAll(entry);
  history.prepend(entry);
  while (history.size() > kHistorySize) history.removeLast();
  settings_->setValue(kHistoryKey, history);
  settings_->sync();
}

std::optional<QPoint> WindowMemory::Position() const {
  const QVariant value = settings_->value(kPositionKey);
  // An absent key gives an invalid value; toPoint would turn that into (0, 0), a real position.
  if (!value.canConvert<QPoint>() || !value.isValid()) return std::nullopt;
  return value.toPoint();
}

void WindowMemory::SetPosition(const QPoint& position) {
  settings_->setValue(kPositionKey, position);
  settings_->sync();
}

QString WindowMemory::ListFolder() const { return settings_->value(kListFolderKey).toString(); }

void WindowMemory::SetListFolder(const QString& folder) {
  settings_->setValue(kListFolderKey, folder);
  settings_->sync();
}

}  // namespace korvane
