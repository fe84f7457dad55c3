#pragma once

#include "platform/event_pump.h"

namespace korvane {

// Hands the pending Qt events over, and when there are none blocks on the window system's
// queue for at most kMaxBlockMilliseconds, so a wait that calls this in a loop stays cheap.
class QtEventPump : public EventPump {
 public:
  static constexpr int kMaxBlockMilliseconds = 10;
  void ProcessEvents() override;
};

}  // namespace korvane
