// Measures what the plain fetcher's wait costs: HttpGetText on a loopback server that accepts
// the connection and never answers, with the real libcurl client and the system clock, and an
// event pump that does nothing (so the figure is the wait's own). Prints CPU seconds over
// wall seconds.
//
//   korvane_bench_silent_wait [mode]   mode 2 (default): two probe waits, about 10 s;
//                                      mode 1: two waits until the minute turns.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <thread>
#include <vector>

#include "net/fetchers.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/fakes/fakes.h"
#include "platform/system/system_clock.h"

namespace {

class NoOpPump : public korvane::EventPump {
 public:
  void ProcessEvents() override {}
};

// Listens on a free loopback port, accepts every connection and holds it unanswered.
class SilentServer {
 public:
  SilentServer() {
    listener_ = socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    socklen_t length = sizeof address;
    if (listener_ < 0 || bind(listener_, reinterpret_cast<sockaddr*>(&address), length) != 0 ||
        listen(listener_, 16) != 0 ||
        getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length) != 0 ||
        pipe(wake_) != 0) {
      std::perror("silent server");
      std::exit(1);
    }
    port_ = ntohs(address.sin_port);
    thread_ = std::thread([this] { Serve(); });
  }
  ~SilentServer() {
    const char stop = 's';
    (void)!write(wake_[1], &stop, 1);
    thread_.join();
    for (int fd : held_) close(fd);
    close(listener_);
    close(wake_[0]);
    close(wake_[1]);
  }
  int Port() const { return port_; }
  int Accepted() const { return accepted_; }

 private:
  void Serve() {
    for (;;) {
      pollfd fds[] = {{wake_[0], POLLIN, 0}, {listener_, POLLIN, 0}};
      if (poll(fds, 2, -1) < 0) continue;
      if (fds[0].revents != 0) return;
      const int fd = accept(listener_, nullptr, nullptr);
      if (fd < 0) continue;
      held_.push_back(fd);
      ++accepted_;
    }
  }

  int listener_ = -1;
  int wake_[2] = {-1, -1};
  int port_ = 0;
  std::vector<int> held_;
  std::atomic<int> accepted_ = 0;
  std::thread thread_;
};

double ProcessCpuSeconds() {
  timespec t{};
  clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
  return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) / 1e9;
}

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  const int mode = argc > 1 ? std::atoi(argv[1]) : 2;

  SilentServer server;
  fakes::FakeRuntime windows;  // the window ports; nothing here touches them
  CurlHttpClient http;
  IconvCodec codec;
  SystemClock clock;
  NoOpPump pump;
  Runtime rt(fakes::TestSettings(), windows.form1, windows.form4, windows.webBrowser1, http, pump,
             clock, windows.random, windows.shell, windows.registry, windows.spreadsheet,
             windows.fileDialog, codec, windows.system);

  Text url = FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/soft/vexlo/");
  const double cpuStart = ProcessCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  const Text result = HttpGetText(rt, url, mode);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = ProcessCpuSeconds() - cpuStart;

  std::printf("mode %d: waited %.2f s wall, %.3f s CPU = %.2f%% of one core (%s, %d connections)\n",
              mode, wall, cpu, 100.0 * cpu / wall,
              result.empty() ? "empty text" : "UNEXPECTED TEXT", server.Accepted());
  return result.empty() ? 0 : 1;
}
