// The service's connections as a client sees them: kept alive across many requests, and
// accepted with Nagle's algorithm off so that no answer waits for a delayed acknowledgement.
#include <arpa/inet.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <string>

#include "tools/lib/stand_in_server.h"

namespace korvane::tools {
namespace {

// Owns a fresh directory under /tmp and deletes it with its contents at the end of the scope.
// Copying is disabled because two owners would both remove the same path.
class ScratchDir {
 public:
  ScratchDir() {
    // mkdtemp writes the generated name over the X's, so this has to be a writable array and not a
    // pointer to a literal.
    char pattern[] = "/tmp/korvane-connection-XXXXXX";
    if (mkdtemp(pattern) != nullptr) path_ = pattern;
  }
  ~ScratchDir() {
    std::error_code ignored;
    // The overload with an error code reports failure without throwing, as a destructor must.
    std::filesystem::remove_all(path_, ignored);
  }
  ScratchDir(const ScratchDir&) = delete;
  ScratchDir& operator=(const ScratchDir&) = delete;
  const std::string& path() const { return path_; }

 private:
  std::string path_;
};

int PortOf(const std::string& base) {
  const std::size_t colon = base.rfind(':');
  return std::atoi(base.c_str() + colon + 1);
}

// Returns a connected descriptor that the caller must close, or -1 when the connection is refused.
int ConnectLoopback(int port) {
  const int fd = socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in address{};
  address.sin_family = AF_INET;
  address.sin_port = htons(static_cast<std::uint16_t>(port));
  address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// Reads one answer with a Content-Length body; empty when the connection ended first.
std::string ReadAnswer(int fd) {
  std::string data;
  char buffer[4096];
  for (;;) {
    // Looks for a complete answer before reading again: on a connection that is kept alive, one
    // more read would block with nothing left to come.
    const std::size_t headEnd = data.find("\r\n\r\n");
    if (headEnd != std::string::npos) {
      const std::size_t field = data.find("Content-Length: ");
      // 16 is the length of "Content-Length: "; without that field the body is taken as empty.
      const std::size_t length =
          field == std::string::npos ? 0 : std::strtoul(data.c_str() + field + 16, nullptr, 10);
      // With the blank line found at 100 and a length of 20, the answer is complete at 124 bytes,
      // 4 of them the separator.
      if (data.size() >= headEnd + 4 + length) return data.substr(0, headEnd + 4 + length);
    }
    const ssize_t got = read(fd, buffer, sizeof buffer);
    if (got <= 0) return "";
    data.append(buffer, static_cast<std::size_t>(got));
  }
}

// The server's end of a connection lives in this process: the socket whose peer is the
// client's own address.
int ServerSideOf(int clientFd) {
  sockaddr_in client{};
  socklen_t size = sizeof client;
  getsockname(clientFd, reinterpret_cast<sockaddr*>(&client), &size);
  DIR* fds = opendir("/proc/self/fd");
  int found = -1;
  while (dirent* entry = readdir(fds)) {
    const int fd = std::atoi(entry->d_name);
    sockaddr_in peer{};
    socklen_t peerSize = sizeof peer;
    // getpeername fails for descriptors that are not connected sockets, such as files and
    // listeners, so those are skipped.
    if (fd == clientFd || getpeername(fd, reinterpret_cast<sockaddr*>(&peer), &peerSize) != 0) {
      continue;
    }
    // Both sides are in network byte order and can be compared without conversion.
    if (peer.sin_family == AF_INET && peer.sin_port == client.sin_port &&
        peer.sin_addr.s_addr == client.sin_addr.s_addr) {
      found = fd;
    }
  }
  closedir(fds);
  return found;
}

TEST(ServiceConnectionTest, KeepsAConnectionAliveWithNagleOffOnEveryListener) {
  // Declared before the server so that it is destroyed after it, when the reports database is no
  // longer in use.
  ScratchDir scratch;
  StandInConfig config;
  // Port 0 lets the system pick a free port; the real one is read from the server's bases after
  // Start.
  config.services = {{"127.0.0.1", 0}};
  config.market = ListenAddress{"127.0.0.1", 0};
  config.reportsPath = scratch.path() + "/reports.sqlite3";
  StandInServer server(config);
  server.Start();

  const struct {
    std::string base;
    std::string path;
  } listeners[] = {{server.serviceBases()[0], "/soft/vexlo/s_ver.txt?1"},
                   {server.marketBase(), "/goods.html?goods_id=1"}};
  for (const auto& listener : listeners) {
    const int fd = ConnectLoopback(PortOf(listener.base));
    ASSERT_GE(fd, 0) << listener.base;
    const std::string request = "GET " + listener.path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
    // Well past httplib's own default of five requests per connection.
    for (int i = 0; i < 50; ++i) {
      ASSERT_EQ(write(fd, request.data(), request.size()), static_cast<ssize_t>(request.size()));
      const std::string answer = ReadAnswer(fd);
      ASSERT_FALSE(answer.empty()) << listener.base << " closed after " << i << " requests";
      EXPECT_EQ(answer.find("Connection: close"), std::string::npos) << listener.base;
    }
    // Must run while the client's end is still open, since the match rests on its address.
    const int accepted = ServerSideOf(fd);
    ASSERT_GE(accepted, 0) << listener.base;
    int noDelay = 0;
    socklen_t size = sizeof noDelay;
    ASSERT_EQ(getsockopt(accepted, IPPROTO_TCP, TCP_NODELAY, &noDelay, &size), 0);
    EXPECT_NE(noDelay, 0) << listener.base;
    close(fd);
  }
  server.Stop();
}

}  // namespace
}  // namespace korvane::tools
