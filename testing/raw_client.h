// A plain-socket HTTP client for the hostile-client tests: it sends bytes exactly as given
// (malformed, endless, trickled) and reads whatever comes back, with a deadline each time.
#pragma once

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <string>

namespace korvane::testing {

// The port of "http://127.0.0.1:P/..."; 0 when there is none.
inline int PortOfUrl(const std::string& url) {
  const std::size_t scheme = url.find("://");
  const std::size_t colon = url.find(':', scheme == std::string::npos ? 0 : scheme + 3);
  return colon == std::string::npos ? 0 : std::atoi(url.c_str() + colon + 1);
}

// A connected socket to 127.0.0.1:port, or -1.
inline int ConnectTo(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (fd < 0 || connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    if (fd >= 0) close(fd);
    return -1;
  }
  return fd;
}

// False once the peer stopped taking bytes (closed, or reset after refusing).
inline bool SendAll(int fd, const std::string& data) {
  std::size_t sent = 0;
  while (sent < data.size()) {
    const ssize_t n = send(fd, data.data() + sent, data.size() - sent, MSG_NOSIGNAL);
    if (n <= 0) return false;
    sent += static_cast<std::size_t>(n);
  }
  return true;
}

// Everything the peer sends until it closes, or until `timeoutMs` passed without a byte;
// `closed` tells which.
inline std::string ReadUntilClosed(int fd, int timeoutMs, bool* closed = nullptr) {
  std::string data;
  char buffer[16384];
  if (closed != nullptr) *closed = false;
  for (;;) {
    pollfd waiting{fd, POLLIN, 0};
    if (poll(&waiting, 1, timeoutMs) <= 0) return data;
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) {
      if (closed != nullptr) *closed = true;
      return data;
    }
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

// One answer with a Content-Length body (or none); empty when none came within `timeoutMs`.
inline std::string ReadOneAnswer(int fd, int timeoutMs) {
  std::string data;
  char buffer[16384];
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
  for (;;) {
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      std::size_t length = 0;
      const std::size_t field = data.find("\r\nContent-Length: ");
      if (field != std::string::npos && field < headEnd) {
        length = std::strtoul(data.c_str() + field + 18, nullptr, 10);
      }
      if (data.size() >= headEnd + 4 + length) return data.substr(0, headEnd + 4 + length);
    }
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
        deadline - std::chrono::steady_clock::now());
    pollfd waiting{fd, POLLIN, 0};
    if (left.count() <= 0 || poll(&waiting, 1, static_cast<int>(left.count())) <= 0) return "";
    const ssize_t got = recv(fd, buffer, sizeof buffer, 0);
    if (got <= 0) return "";
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

// The status of an answer's first line ("HTTP/1.1 413 ..." -> 413); 0 for no answer.
inline int StatusOf(const std::string& answer) {
  if (answer.rfind("HTTP/1.", 0) != 0 || answer.size() < 12) return 0;
  return std::atoi(answer.c_str() + 9);
}

// How many whole answers (each with a Content-Length body, or none) a reply stream holds.
inline int AnswerCount(const std::string& stream) {
  int count = 0;
  std::size_t at = 0;
  while (stream.compare(at, 7, "HTTP/1.") == 0) {
    const std::size_t headEnd = stream.find("\r\n\r\n", at);
    if (headEnd == std::string::npos) break;
    std::size_t length = 0;
    const std::size_t field = stream.find("\r\nContent-Length: ", at);
    if (field != std::string::npos && field < headEnd) {
      length = std::strtoul(stream.c_str() + field + 18, nullptr, 10);
    }
    ++count;
    at = headEnd + 4 + length;
  }
  return count;
}

// A fresh connection's GET of `path`: its status (0 for none within `timeoutMs`) and how long
// the answer took.
struct FreshGet {
  int status = 0;
  std::chrono::milliseconds took{0};
};
inline FreshGet GetOnFreshConnection(int port, const std::string& path, int timeoutMs) {
  const auto start = std::chrono::steady_clock::now();
  FreshGet result;
  const int fd = ConnectTo(port);
  if (fd >= 0) {
    SendAll(fd, "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
    result.status = StatusOf(ReadOneAnswer(fd, timeoutMs));
    close(fd);
  }
  result.took = std::chrono::duration_cast<std::chrono::milliseconds>(
      std::chrono::steady_clock::now() - start);
  return result;
}

// Raises this process's open-file soft limit to its hard one; returns the limit now in force.
inline std::size_t RaiseOwnOpenFileLimit() {
  rlimit limit{};
  if (getrlimit(RLIMIT_NOFILE, &limit) != 0) return 1024;
  limit.rlim_cur = limit.rlim_max;
  setrlimit(RLIMIT_NOFILE, &limit);
  getrlimit(RLIMIT_NOFILE, &limit);
  return static_cast<std::size_t>(limit.rlim_cur);
}

}  // namespace korvane::testing
