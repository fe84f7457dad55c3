// A plain-socket HTTP peer on a free loopback port, for the curl tests and benchmarks: it
// records each request head and either answers with a fixed reply or never answers at all.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "text/text.h"

namespace korvane::testing {

inline std::string LoopbackUrl(int port, const std::string& path) {
  return "http://127.0.0.1:" + std::to_string(port) + path;
}

// A loopback port nothing listens on: bound for a moment to learn a free one, then let go.
inline int UnusedLoopbackPort() {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  socklen_t length = sizeof address;
  if (fd < 0 || bind(fd, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
      getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
    std::perror("unused loopback port");
    std::abort();
  }
  close(fd);
  return ntohs(address.sin_port);
}

// Accepts connections on a free loopback port and records each request head. With a reply it
// answers every request with it, replyDelay after the request came in; without one it holds
// the connection and never answers.
class RawServer {
 public:
  explicit RawServer(std::string reply = {},
                     std::chrono::milliseconds replyDelay = std::chrono::milliseconds(0))
      : reply_(std::move(reply)), replyDelay_(replyDelay) {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(wake_) != 0) {
      std::perror("raw server");
      std::abort();
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~RawServer() {
    const char stop = 's';
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
    for (const Client& c : clients_) close(c.fd);
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
  }

  int Port() const { return port_; }
  Text Url(const std::string& path) const { return FromUtf8(LoopbackUrl(port_, path)); }

  // Waits (without a fixed sleep) until the condition on the server's record holds.
  bool WaitUntil(const std::function<bool(const RawServer&)>& condition) {
    std::unique_lock lock(mutex_);
    return changed_.wait_for(lock, std::chrono::seconds(10), [&] { return condition(*this); });
  }
  std::vector<std::string> Heads() {
    std::lock_guard lock(mutex_);
    return heads_;
  }
  int Accepted() {
    std::lock_guard lock(mutex_);
    return accepted;
  }
  int accepted = 0;        // read under WaitUntil
  int requests = 0;        // request heads recorded; read under WaitUntil
  int closedByClient = 0;  // read under WaitUntil

 private:
  struct Client {
    int fd;
    std::string head;
    bool recorded = false;
  };

  void Serve() {
    for (;;) {
      std::vector<pollfd> fds = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      for (const Client& c : clients_) fds.push_back({c.fd, POLLIN, 0});
      if (poll(fds.data(), fds.size(), -1) < 0) continue;
      if (fds[0].revents != 0) return;
      std::lock_guard lock(mutex_);
      for (std::size_t i = fds.size(); i-- > 2;) {
        if (fds[i].revents == 0) continue;
        Client& c = clients_[i - 2];
        char buffer[4096];
        const ssize_t n = read(c.fd, buffer, sizeof buffer);
        if (n <= 0) {
          ++closedByClient;
          close(c.fd);
          clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i - 2));
          continue;
        }
        c.head.append(buffer, static_cast<std::size_t>(n));
        const std::size_t end = c.head.find("\r\n\r\n");
        if (c.recorded || end == std::string::npos) continue;
        c.recorded = true;
        heads_.push_back(c.head.substr(0, end + 2));
        ++requests;
        if (!reply_.empty()) {
          if (replyDelay_.count() > 0) std::this_thread::sleep_for(replyDelay_);
          (void)!write(c.fd, reply_.data(), reply_.size());
          close(c.fd);
          clients_.erase(clients_.begin() + static_cast<std::ptrdiff_t>(i - 2));
        }
      }
      if (fds[1].revents != 0) {
        const int fd = accept(listener_, nullptr, nullptr);
        if (fd >= 0) {
          clients_.push_back({fd, {}});
          ++accepted;
        }
      }
      changed_.notify_all();
    }
  }

  std::string reply_;
  std::chrono::milliseconds replyDelay_;
  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::vector<Client> clients_;
  std::vector<std::string> heads_;
  std::mutex mutex_;
  std::condition_variable changed_;
  std::thread thread_;
};

}  // namespace korvane::testing
