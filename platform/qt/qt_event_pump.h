#pragma once

#include <QSocketNotifier>
#include <map>
#include <memory>
#include <vector>

#include "platform/event_pump.h"
#include "platform/socket_watch.h"

namespace korvane {

// Hands the pending Qt events over, and when there are none blocks on the window system's
// queue for at most maxBlockMilliseconds, so a wait that calls this in a loop stays cheap.
// As the HTTP client's SocketWatch it also watches the sockets of pending requests, so the
// block ends within a moment of a request's data, not at its longest.
class QtEventPump : public EventPump, public SocketWatch {
 public:
  static constexpr int kMaxBlockMilliseconds = 10;
  explicit QtEventPump(int maxBlockMilliseconds = kMaxBlockMilliseconds)
      : maxBlockMilliseconds_(maxBlockMilliseconds) {}

  void ProcessEvents() override;
  void WatchSockets(const void* owner, const std::vector<Socket>& sockets) override;

 private:
  int maxBlockMilliseconds_;
  // The notifiers' only task is to wake the blocked dispatcher; they need no slot.
  std::map<const void*, std::vector<std::unique_ptr<QSocketNotifier>>> notifiers_;
};

}  // namespace korvane
