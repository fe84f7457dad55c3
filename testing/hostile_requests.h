// Requests an attacker would send to a web service, each with the answer a careful server
// gives: bounded heads and bodies, and framing that two parties could read two ways refused.
// Shared by the service's own tests and those of a web server in front of it.
#pragma once

#include <string>
#include <vector>

namespace korvane::testing {

struct HostileRequest {
  std::string name;
  std::string bytes;
  int status;  // what korvane-service answers; a web server in front may pick another 4xx/5xx
};

inline std::string RequestHead(const std::string& path, const std::string& extraHeaders) {
  return "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\n" + extraHeaders + "\r\n";
}

// Framing a proxy and the service could read differently, so that a second request hides in
// the first one's body.
inline std::vector<HostileRequest> AmbiguousFraming(const std::string& path) {
  const std::string hidden = "GET /control/state HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n";
  return {
      {"length and chunked",
       RequestHead(path, "Content-Length: 5\r\nTransfer-Encoding: chunked\r\n") + "0\r\n\r\n", 400},
      {"chunked and length",
       RequestHead(path, "Transfer-Encoding: chunked\r\nContent-Length: 5\r\n") + "0\r\n\r\n", 400},
      {"two different lengths",
       RequestHead(
           path, "Content-Length: 0\r\nContent-Length: " + std::to_string(hidden.size()) + "\r\n") +
           hidden,
       400},
      {"two equal lengths", RequestHead(path, "Content-Length: 0\r\nContent-Length: 0\r\n"), 400},
      {"length with a sign", RequestHead(path, "Content-Length: +0\r\n"), 400},
      {"length in hex", RequestHead(path, "Content-Length: 0x10\r\n") + std::string(16, 'a'), 400},
      {"length list", RequestHead(path, "Content-Length: 0, 0\r\n"), 400},
      {"unknown coding", RequestHead(path, "Transfer-Encoding: xchunked\r\n") + hidden, 400},
      {"chunked then identity",
       RequestHead(path, "Transfer-Encoding: chunked, identity\r\n") + hidden, 400},
      {"identity", RequestHead(path, "Transfer-Encoding: identity\r\n") + hidden, 400},
  };
}

// Heads and bodies beyond the bounds (8 KiB a line, 100 headers, a few KiB of body).
inline std::vector<HostileRequest> OversizedRequests(const std::string& path) {
  std::string manyHeaders;
  for (int i = 0; i < 101; ++i) manyHeaders += "X-Filler-" + std::to_string(i) + ": 1\r\n";
  return {
      {"request line of 9 KiB", RequestHead(path + "?q=" + std::string(9 * 1024, 'a'), ""), 414},
      {"header line of 9 KiB", RequestHead(path, "X-Long: " + std::string(9 * 1024, 'a') + "\r\n"),
       431},
      {"101 headers", RequestHead(path, manyHeaders), 431},
      // Only the head is sent: the refusal must come before the body is read.
      {"declared body of 1 GiB", RequestHead(path, "Content-Length: 1073741824\r\n"), 413},
      {"chunked body of 64 KiB",
       RequestHead(path, "Transfer-Encoding: chunked\r\n") + "10000\r\n" + std::string(65536, 'a') +
           "\r\n0\r\n\r\n",
       413},
  };
}

}  // namespace korvane::testing
