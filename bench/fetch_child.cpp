// The process that korvane_bench_vs_curl fetch times beside curl: one HttpGetText as the
// command line makes it, linking only what korvane-cli needs for a fetch, so that the two
// start alike. Prints the text's length; fails when the text is empty.
//
//   korvane_bench_fetch_child URL
#include <cstdio>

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

}  // namespace

int main(int argc, char** argv) {
  using namespace korvane;
  if (argc != 2) {
    std::fprintf(stderr, "usage: %s URL\n", argv[0]);
    return 64;
  }
  CurlHttpClient http;
  IconvCodec codec("GBK");
  SystemClock clock;
  NoOpPump pump;  // the command line's pump: the request's own wait blocks on its sockets
  fakes::FakeRuntime f({.http = &http, .pump = &pump, .clock = &clock, .codec = &codec});
  Text address = FromUtf8(argv[1]);
  const Text text = HttpGetText(f.rt, address, WaitMode::kNormal);
  std::printf("%zu\n", text.size());
  return text.empty() ? 1 : 0;
}
