#include "platform/qt/qt_setup.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QStyleFactory>
#include <QTranslator>
#include <clocale>
#include <string_view>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace korvane {

namespace {

// The locale names Qt's system locale is read from; LC_ALL would override them all.
constexpr const char* kLocaleNames[] = {"LC_ALL", "LC_TIME", "LC_NUMERIC", "LC_MESSAGES",
                                        "LC_MEASUREMENT"};
// Carries the user's own values of those names across the new start ("-" for unset).
constexpr char kUserLocale[] = "KORVANE_USER_LOCALE";
constexpr char kChinese[] = "zh_CN.UTF-8";

// Whether the locale in effect for that category is Chinese, as the C library resolves it.
bool NamesChinese(const char* name) {
  for (const char* source : {"LC_ALL", name, "LANG"}) {
    if (!qEnvironmentVariableIsEmpty(source)) return qEnvironmentVariable(source).startsWith("zh");
  }
  return false;
}

}  // namespace

void FollowProgramLanguage(char** argv) {
#ifdef __linux__
  if (qEnvironmentVariableIsSet(kUserLocale)) return;  // this is the new start
  if (NamesChinese("LC_TIME") && NamesChinese("LC_NUMERIC") && NamesChinese("LC_MESSAGES")) return;
  QByteArray saved;
  for (const char* name : kLocaleNames) {
    saved += (qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray("-")) + '\n';
  }
  qputenv(kUserLocale, saved);
  qunsetenv("LC_ALL");
  for (const char* name : kLocaleNames) {
    if (std::string_view(name) != "LC_ALL") qputenv(name, kChinese);
  }
  ::execv("/proc/self/exe", argv);
  // Could not start again: go on with Qt's views in the user's locale.
  RestoreUserLocale();
#else
  (void)argv;
#endif
}

void RestoreUserLocale() {
#ifdef __linux__
  if (!qEnvironmentVariableIsSet(kUserLocale)) return;
  const QList<QByteArray> values = qgetenv(kUserLocale).split('\n');
  qsizetype i = 0;
  for (const char* name : kLocaleNames) {
    const QByteArray value = i < values.size() ? values[i] : QByteArray("-");
    ++i;
    if (value == "-") {
      qunsetenv(name);
    } else {
      qputenv(name, value);
    }
  }
  qunsetenv(kUserLocale);
  std::setlocale(LC_ALL, "");
#endif
}

void PrepareQtProcess() {
#ifndef _WIN32
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
  // Qt reads this attribute while the application object is constructed, so setting it later has
  // no effect.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool ApplyProgramLook(QApplication& app) {
  RestoreUserLocale();
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  QFont font = app.font();
  font.setFamilies({"Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "WenQuanYi Micro Hei",
                    "Source Han Sans SC"});
  font.setPointSize(9);
  app.setFont(font);

  // Every text of the program is Chinese, whatever the system's language.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  auto* translator = new QTranslator(&app);
  if (!translator->load(QLocale(QLocale::Chinese, QLocale::China), "qtbase", "_",
                        QLibraryInfo::path(QLibraryInfo::TranslationsPath))) {
    delete translator;
    return false;
  }
  return QCoreApplication::installTranslator(translator);
}

bool HasUsableDisplay() {
  // With no application object, or one without a GUI, the answer is false before any platform name
  // is asked for.
  if (qobject_cast<QGuiApplication*>(QCoreApplication::instance()) == nullptr) return false;
  const QString platform = QGuiApplication::platformName();
  return !platform.isEmpty() && platform != "minimal" && platform != "minimalegl" &&
         platform != "offscreen";
}

}  // namespace korvane
