#pragma once

#include <atomic>

namespace korvane {

// A request to end the running command's waits, from Esc or the busy panel's "取消" (the
// window) or Ctrl-C (the console). Every wait of the logic tests it and ends as if its fetch
// had failed, and no new request goes out while it stands, so the command runs to its end at
// once. The front end clears it before it starts a command. Request is async-signal-safe.
class Cancellation {
 public:
  void Request() noexcept { requested_.store(true, std::memory_order_relaxed); }
  void Clear() noexcept { requested_.store(false, std::memory_order_relaxed); }
  [[nodiscard]] bool Requested() const noexcept {
    return requested_.load(std::memory_order_relaxed);
  }

 private:
  static_assert(std::atomic<bool>::is_always_lock_free);
  std::atomic<bool> requested_{false};
};

}  // namespace korvane
