/*
 * Process-wide Qt set-up in two steps, one before and one after the application object is built,
 * plus a check for a visible display.
 */
#include "platform/qt/qt_setup.h"

#include <QApplication>
#include <QFont>
#include <QGuiApplication>
#include <QLibraryInfo>
#include <QLocale>
#include <QStringList>
#include <QStyleFactory>
#include <QTranslator>

#ifndef _WIN32
#include <unistd.h>
#endif

namespace korvane {

void PrepareQtProcess() {
#ifndef _WIN32
  if (geteuid() == 0) qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
#endif
  // Qt reads this attribute while the application object is constructed, so setting it later has
  // no effect.
  QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}

bool ApplyProgramLook(QApplication& app) {
  if (QStyle* fusion = QStyleFactory::create("Fusion")) app.setStyle(fusion);
  QFont font = app.font();
  font.setFamilies({"Microsoft YaHei", "SimSun", "Noto Sans CJK SC", "WenQuanYi Micro Hei",
                    "Source Han Sans SC"});
  font.setPointSize(9);
  app.setFont(font);

  // Every text of the program is Chinese, whatever the system's language.
  QLocale::setDefault(QLocale(QLocale::Chinese, QLocale::China));
  // installTranslator does not take ownership, so the application as parent keeps the translator
  // alive for as long as its texts are needed.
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
