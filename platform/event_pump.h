#pragma once

namespace korvane {

// Hands pending window events over. Every wait of the logic calls this in its loop; the
// real pump blocks briefly (about 10 ms at most) for new events so that a wait does not spin.
class EventPump {
 public:
  virtual ~EventPump() = default;
  virtual void ProcessEvents() = 0;
};

}  // namespace korvane
