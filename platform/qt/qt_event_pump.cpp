#include "platform/qt/qt_event_pump.h"

#include <QEventLoop>
#include <QTimer>

namespace korvane {

void QtEventPump::ProcessEvents() {
  // The timer is the upper bound of the block: its event wakes the dispatcher when nothing
  // else arrives.
  QTimer wake;
  wake.setSingleShot(true);
  wake.start(kMaxBlockMilliseconds);
  QEventLoop loop;
  loop.processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
}

}  // namespace korvane
