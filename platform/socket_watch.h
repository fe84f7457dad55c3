#pragma once

#include <vector>

namespace korvane {

// Lets an event pump that blocks on its own queue wake as soon as a pending request's socket
// is ready, instead of at the end of its longest block. The HTTP client tells it, after every
// step of a transfer, which sockets the transfer now waits on.
class SocketWatch {
 public:
  struct Socket {
    int fd;
    bool read, write;
    friend bool operator==(const Socket&, const Socket&) = default;
  };
  virtual ~SocketWatch() = default;
  // Replaces what owner told before; an empty list once its transfer ended or was dropped.
  virtual void WatchSockets(const void* owner, const std::vector<Socket>& sockets) = 0;
};

}  // namespace korvane
