// Measures what the plain fetcher's wait costs: HttpGetText on a loopback server that accepts
// the connection and never answers, with the real libcurl client and the system clock, and an
// event pump that does nothing (so the figure is the wait's own). Prints CPU seconds over
// wall seconds.
//
//   korvane_bench_silent_wait [mode]   mode 2 (default): two probe waits, about 10 s;
//                                      mode 1: two waits until the minute turns.

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>

#include "net/fetchers.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/fakes/fakes.h"
#include "platform/system/system_clock.h"
#include "testing/raw_server.h"

namespace {

class NoOpPump : public korvane::EventPump {
 public:
  void ProcessEvents() override {}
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

  testing::RawServer server;  // accepts and never answers
  CurlHttpClient http;
  IconvCodec codec;
  SystemClock clock;
  NoOpPump pump;
  // Fakes fill the window ports; nothing here touches them.
  fakes::FakeRuntime f({.http = &http, .pump = &pump, .clock = &clock, .codec = &codec});
  Runtime& rt = f.rt;

  Text url = FromUtf8("http://127.0.0.1:" + std::to_string(server.Port()) + "/soft/vexlo/");
  const double cpuStart = ProcessCpuSeconds();
  const auto wallStart = std::chrono::steady_clock::now();
  const Text result = HttpGetText(rt, url, mode == 2 ? WaitMode::kProbe : WaitMode::kNormal);
  const double wall =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - wallStart).count();
  const double cpu = ProcessCpuSeconds() - cpuStart;

  std::printf("mode %d: waited %.2f s wall, %.3f s CPU = %.2f%% of one core (%s, %d connections)\n",
              mode, wall, cpu, 100.0 * cpu / wall,
              result.empty() ? "empty text" : "UNEXPECTED TEXT", server.Accepted());
  return result.empty() ? 0 : 1;
}
