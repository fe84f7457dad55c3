// What the window tests share: their main function and process, a bounded wait that pumps
// events, and a small loopback web server for pages the stand-in marketplace does not have.
#pragma once

#include <QApplication>
#include <QByteArray>
#include <QElapsedTimer>
#include <QList>
#include <QMap>
#include <QPair>
#include <QString>
#include <QStringList>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTimer>
#include <QtTest>
#include <functional>

#include "platform/qt/browser_profile.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/qt/qt_setup.h"

namespace korvane::testing {

// A window test's process, set up as the program sets itself up, with a data folder (and so a
// browser profile) of its own, so that tests running side by side never share one and never
// touch the seller's: a scratch folder, or the one named by KORVANE_TEST_DATA_DIR when a test
// starts this program again to stand for the same seller after a restart.
class WindowTestProcess {
 public:
  WindowTestProcess(int& argc, char** argv);

 private:
  struct DataFolder {
    DataFolder();
    QTemporaryDir scratch;
  };

  DataFolder data_;  // before the application: Qt WebEngine reads it once
  QApplication app_;
  BrowserProfile::Keeper browserProfile_;
};

// Pumps events until done() holds or milliseconds have passed; returns done().
inline bool PumpUntil(const std::function<bool()>& done, int milliseconds = 20000) {
  QtEventPump pump;
  QElapsedTimer timer;
  timer.start();
  while (!done()) {
    if (timer.hasExpired(milliseconds)) return done();
    pump.ProcessEvents();
  }
  return true;
}

// Once a modal dialog of type Dialog is up (the one a call about to block will open), hands it to
// act, from the event loop that call runs. It looks every 10 ms for 20 s, so a slow machine
// showing the dialog late changes nothing.
template <typename Dialog>
void WhenModalShows(std::function<void(Dialog&)> act) {
  auto* poll = new QTimer;
  auto* elapsed = new QElapsedTimer;
  elapsed->start();
  QObject::connect(poll, &QTimer::timeout, [poll, elapsed, act = std::move(act)] {
    auto* dialog = qobject_cast<Dialog*>(QApplication::activeModalWidget());
    if (dialog == nullptr && !elapsed->hasExpired(20000)) return;
    poll->stop();
    poll->deleteLater();
    delete elapsed;
    if (dialog != nullptr) act(*dialog);
  });
  poll->start(10);
}

// Answers GET requests on 127.0.0.1 (a port of the system's choosing) from a table of paths.
// A reply can be held back, to stand for a slow page.
class LocalWebServer : public QObject {
 public:
  struct Reply {
    QByteArray body;
    int status = 200;
    QList<QPair<QByteArray, QByteArray>> headers;
    int delayMilliseconds = 0;
  };

  LocalWebServer();
  // path as requested, query included ("/goods?id=1"); a path without a route gets 404.
  void Route(const QString& path, Reply reply) { routes_[path] = std::move(reply); }
  void RouteHtml(const QString& path, const QByteArray& html, int delayMilliseconds = 0);
  QString Url(const QString& path) const;
  // Paths in the order they were requested.
  QStringList requests;

 private:
  void Serve(QTcpSocket* socket);

  QTcpServer server_;
  QMap<QString, Reply> routes_;
};

}  // namespace korvane::testing

// The main function of a window test: the process set up as the program sets itself up.
#define KORVANE_GUI_TEST_MAIN(TestClass)                     \
  int main(int argc, char** argv) {                          \
    korvane::FollowProgramLanguage(argv);                    \
    korvane::testing::WindowTestProcess process(argc, argv); \
    TestClass test;                                          \
    return QTest::qExec(&test, argc, argv);                  \
  }
