// One small plain fetch as the window makes it (the Qt event pump, watching the request's
// sockets) beside the same fetch as the command line makes it (no window events to hand
// over), and for scale the window's pump without the socket watch. The three kinds take
// turns, and the medians are printed with the ratio to the command line.
//
//   QT_QPA_PLATFORM=offscreen korvane_bench_window_fetch [rounds=200]
#include <QApplication>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <vector>

#include "net/fetchers.h"
#include "platform/codec/iconv_codec.h"
#include "platform/curl/curl_http_client.h"
#include "platform/fakes/fakes.h"
#include "platform/qt/qt_event_pump.h"
#include "platform/system/system_clock.h"
#include "testing/raw_server.h"

namespace korvane {
namespace {

class NoOpPump : public EventPump {
 public:
  void ProcessEvents() override {}
};

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  using namespace korvane;
  QApplication app(argc, argv);
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 200;
  testing::RawServer server("HTTP/1.1 200 OK\r\nContent-Length: 12\r\n\r\nshort answer");
  const Text url = server.Url("/soft/vexlo/s_ver.txt");

  IconvCodec codec("GBK");
  SystemClock clock;
  QtEventPump windowPump;
  CurlHttpClient watchedHttp({}, &windowPump);
  QtEventPump unwatchedPump;
  CurlHttpClient plainHttp;
  NoOpPump consolePump;
  fakes::FakeRuntime window(
      {.http = &watchedHttp, .pump = &windowPump, .clock = &clock, .codec = &codec});
  fakes::FakeRuntime unwatched(
      {.http = &plainHttp, .pump = &unwatchedPump, .clock = &clock, .codec = &codec});
  fakes::FakeRuntime console(
      {.http = &plainHttp, .pump = &consolePump, .clock = &clock, .codec = &codec});

  auto time = [&](Runtime& rt) {
    Text address = url;
    const auto start = std::chrono::steady_clock::now();
    if (HttpGetText(rt, address, WaitMode::kNormal).empty()) std::abort();
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start)
        .count();
  };
  std::vector<double> w, u, c;
  for (int i = 0; i < rounds; ++i) {
    if (i % 2 == 0) {
      w.push_back(time(window.rt));
      c.push_back(time(console.rt));
    } else {
      c.push_back(time(console.rt));
      w.push_back(time(window.rt));
    }
    u.push_back(time(unwatched.rt));
  }
  const double cm = Median(c);
  std::printf(
      "one small fetch, median of %d: command line %.2f ms; window %.2f ms (%.2fx); "
      "window without the socket watch %.2f ms (%.2fx)\n",
      rounds, cm, Median(w), Median(w) / cm, Median(u), Median(u) / cm);
  return 0;
}
