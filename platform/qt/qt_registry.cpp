#include "platform/qt/qt_registry.h"

#include <QSettings>
#include <QStandardPaths>
#include <QVariant>
#include <memory>
#include <utility>

#include "platform/qt/qt_text.h"
#include "text/error.h"

namespace korvane {
namespace {

struct ValueLocation {
  QString key;   // registry key path, "\"-separated
  QString name;  // the value's name within the key
};

ValueLocation Split(const Text& valuePath) {
  const QString path = ToQString(valuePath);
  const qsizetype last = path.lastIndexOf('\\');
  if (last <= 0 || last == path.size() - 1) {
    throw PlatformError("registry: not a value path: " + ToUtf8(valuePath));
  }
  return {path.left(last), path.mid(last + 1)};
}

std::unique_ptr<QSettings> Open(const QString& iniFile, const ValueLocation& location,
                                QString& key) {
  if (iniFile.isEmpty()) {
    key = location.name;
    return std::make_unique<QSettings>(location.key, QSettings::NativeFormat);
  }
  // QSettings separates groups with "/", so the whole path becomes one nested key.
  key = QString(location.key).replace('\\', '/') + '/' + location.name;
  return std::make_unique<QSettings>(iniFile, QSettings::IniFormat);
}

}  // namespace

QString QtRegistry::DefaultFile() {
  // A path: on Windows qgetenv would hand it over in the local code page.
  const QString overridden = qEnvironmentVariable("KORVANE_REGISTRY_FILE");
  if (!overridden.isEmpty()) return overridden;
  return QStandardPaths::writableLocation(QStandardPaths::GenericConfigLocation) +
         "/Korvane/registry.ini";
}

QtRegistry::QtRegistry() {
#ifndef _WIN32
  iniFile_ = DefaultFile();
#endif
}

QtRegistry::QtRegistry(QString iniFile) : iniFile_(std::move(iniFile)) {}

Text QtRegistry::RegRead(const Text& valuePath) {
  QString key;
  const auto settings = Open(iniFile_, Split(valuePath), key);
  if (settings->status() != QSettings::NoError) {
    throw PlatformError("registry: cannot read " + ToUtf8(valuePath));
  }
  const QVariant value = settings->value(key);
  if (!value.isValid()) throw PlatformError("registry: no value " + ToUtf8(valuePath));
  return FromQString(value.toString());
}

void QtRegistry::RegWriteDword(const Text& valuePath, std::uint32_t value) {
  QString key;
  const auto settings = Open(iniFile_, Split(valuePath), key);
  // A 32-bit unsigned number is what the native registry stores as REG_DWORD.
  settings->setValue(key, QVariant::fromValue<quint32>(value));
  settings->sync();
  if (settings->status() != QSettings::NoError) {
    throw PlatformError("registry: cannot write " + ToUtf8(valuePath));
  }
}

}  // namespace korvane
