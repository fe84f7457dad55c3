#include "platform/qt/qt_event_pump.h"

#include <QEventLoop>
#include <QTimer>

namespace korvane {

void QtEventPump::ProcessEvents() {
  // The timer is the upper bound of the block: its event wakes the dispatcher when nothing
  // else arrives.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(maxBlockMilliseconds_);
  QEventLoop loop;
  loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

void QtEventPump::WatchSockets(const void* owner, const std::vector<Socket>& sockets) {
  std::vector<std::unique_ptr<QSocketNotifier>>& watched = notifiers_[owner];
  watched.clear();
  for (const Socket& socket : sockets) {
    if (socket.read) {
      watched.push_back(std::make_unique<QSocketNotifier>(socket.fd, QSocketNotifier::Read));
    }
    if (socket.write) {
      watched.push_back(std::make_unique<QSocketNotifier>(socket.fd, QSocketNotifier::Write));
    }
  }
  if (watched.empty()) notifiers_.erase(owner);
}

}  // namespace korvane
