/*
 * Prepares the process that window tests run in and gives them a small web server on the loopback
 * address. The environment is settled first, and PrepareQtProcess runs after it so that it finds
 * the final values. In the server, a new connection leads to Serve, which looks the path up in the
 * routes, notes it in requests and sends one reply after the route's delay. Each connection
 * carries one request and is then closed.
 */
#include "tests/gui/gui_test_support.h"

#include <QHostAddress>
#include <QPointer>
#include <QTcpSocket>
#include <QTimer>

namespace korvane::testing {

WindowTestProcess::DataFolder::DataFolder() {
  // A folder named from outside wins, so its data stays after the run; otherwise a scratch folder
  // is used.
  const QByteArray named = qgetenv("KORVANE_TEST_DATA_DIR");
  if (!named.isEmpty()) {
    qputenv("KORVANE_DATA_DIR", named);
  } else {
    if (!scratch.isValid()) qFatal("WindowTestProcess: no scratch folder");
    qputenv("KORVANE_DATA_DIR", scratch.path().toLocal8Bit());
  }
  // Without a session bus, libdbus would start one by forking this process, whose threads
  // may hold a lock at that moment (AddressSanitizer's allocator did): the child then spins
  // on it for good and the test hangs. An address that cannot connect makes it give up at once.
  if (qEnvironmentVariableIsEmpty("DBUS_SESSION_BUS_ADDRESS")) {
    qputenv("DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/korvane-tests-have-no-bus");
  }
  PrepareQtProcess();
}

WindowTestProcess::WindowTestProcess(int& argc, char** argv) : app_(argc, argv) {
  ApplyProgramLook(app_);
}

LocalWebServer::LocalWebServer() {
  // Port 0 lets the system choose a free one, which Url then reads back, so test processes can run
  // side by side.
  if (!server_.listen(QHostAddress::LocalHost, 0)) qFatal("LocalWebServer: cannot listen");
  connect(&server_, &QTcpServer::newConnection, this, [this] {
    while (QTcpSocket* socket = server_.nextPendingConnection()) {
      connect(socket, &QTcpSocket::disconnected, socket, &QObject::deleteLater);
      connect(socket, &QTcpSocket::readyRead, this, [this, socket] { Serve(socket); });
    }
  });
}

void LocalWebServer::RouteHtml(const QString& path, const QByteArray& html, int delayMilliseconds) {
  Reply reply;
  reply.body = html;
  reply.headers.append(
      qMakePair(QByteArray("Content-Type"), QByteArray("text/html; charset=utf-8")));
  reply.delayMilliseconds = delayMilliseconds;
  Route(path, reply);
}

QString LocalWebServer::Url(const QString& path) const {
  return QString("http://127.0.0.1:%1%2").arg(server_.serverPort()).arg(path);
}

void LocalWebServer::Serve(QTcpSocket* socket) {
  // readyRead can fire several times for one request; the mark keeps the reply single.
  if (socket->property("answered").toBool()) return;
  // Peeking leaves the bytes in place, so a head arriving in pieces is seen whole on a later call.
  const QByteArray head = socket->peek(qint64{64} * 1024);
  if (!head.contains("\r\n\r\n")) return;
  socket->setProperty("answered", true);
  // "GET /a?x=1 HTTP/1.1" gives "/a?x=1": the query is part of the path, and a route must include
  // it to match.
  const QList<QByteArray> requestLine = head.left(head.indexOf("\r\n")).split(' ');
  const QString path = requestLine.size() >= 2 ? QString::fromLatin1(requestLine[1]) : "/";
  requests.append(path);

  Reply reply;
  if (const auto it = routes_.constFind(path); it != routes_.constEnd()) {
    reply = *it;
  } else {
    reply.status = 404;
    reply.body = "not here";
  }
  QByteArray response = "HTTP/1.1 " + QByteArray::number(reply.status) + " X\r\n";
  for (const auto& [name, value] : reply.headers) response += name + ": " + value + "\r\n";
  response += "Content-Length: " + QByteArray::number(reply.body.size()) +
              "\r\nConnection: close\r\n\r\n" + reply.body;
  // The client may hang up during the delay and the socket is then deleted, so the timer holds a
  // guarded pointer.
  QPointer<QTcpSocket> alive(socket);
  QTimer::singleShot(reply.delayMilliseconds, this, [alive, response] {
    if (alive == nullptr) return;
    alive->write(response);
    alive->disconnectFromHost();
  });
}

}  // namespace korvane::testing
