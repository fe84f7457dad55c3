// korvane-service's own HTTP/1.1 server: event-driven (Boost.Asio, with Beast's parser), so
// that idle or trickling connections cost a socket each and never a thread, with hard bounds
// on every request and strict framing, since it may face the open internet.
#pragma once

#include <chrono>
#include <cstddef>
#include <functional>
#include <map>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace korvane::tools {

struct HttpLimits {
  std::size_t lineBytes = 8 * 1024;  // the request line, and each header line
  std::size_t headerCount = 100;
  std::size_t bodyBytes = 4 * 1024;                 // none of the service's paths takes a body
  std::chrono::milliseconds headerDeadline{10000};  // from a request's first byte to its end
  std::chrono::milliseconds idleTimeout{5000};      // waiting for a request's first byte
  std::chrono::milliseconds writeTimeout{60000};    // sending one answer
  std::size_t requestsPerConnection = 10000;
};

struct HttpRequest {
  std::string method;
  std::string target;  // as sent, for the access log
  std::string path;    // percent-decoded
  std::multimap<std::string, std::string> params;
  std::vector<std::pair<std::string, std::string>> headers;
  std::string remoteAddress;
  std::chrono::steady_clock::time_point arrived;

  bool HasParam(const std::string& name) const { return params.count(name) > 0; }
  // The first value of a query parameter, empty when it is absent.
  std::string Param(const std::string& name) const;
  // The first header of this name (any case), empty when it is absent.
  std::string Header(const std::string& name) const;
};

struct HttpResponse {
  int status = 200;
  std::string contentType;
  // Shared, so the same table goes out to any number of clients without a copy each.
  std::shared_ptr<const std::string> body;
  std::vector<std::pair<std::string, std::string>> headers;
  bool omitBody = false;  // HEAD and 304: the headers only

  static HttpResponse Text(std::string text, std::string type, int status = 200);
};

// Called exactly once per request, from any thread.
using HttpReply = std::function<void(HttpResponse)>;
using HttpHandler = std::function<void(const HttpRequest&, HttpReply)>;
// Told every request that got an answer, once its answer was written or refused.
using HttpLogger = std::function<void(const HttpRequest&, int status)>;

// "a%20b" -> "a b"; with `plusIsSpace`, "+" too (query strings).
std::string PercentDecode(const std::string& text, bool plusIsSpace);
std::multimap<std::string, std::string> ParseQuery(const std::string& query);

class HttpServer {
 public:
  explicit HttpServer(HttpLimits limits = {});
  ~HttpServer();
  HttpServer(const HttpServer&) = delete;
  HttpServer& operator=(const HttpServer&) = delete;

  // Binds and listens; returns the bound port. Throws std::runtime_error when it cannot.
  int Listen(const std::string& host, int port, HttpHandler handler, HttpLogger logger = {});
  // Starts serving every listener on `threads` threads.
  void Start(std::size_t threads);
  // Runs `task` on a server thread after `delay`, unless the server stops first.
  void RunAfter(std::chrono::milliseconds delay, std::function<void()> task);
  // Closes every listener and connection; answers not yet given are dropped.
  void Stop();

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

// Raises the soft limit of open files to the hard one: thousands of connections each hold one.
void RaiseOpenFileLimit();

}  // namespace korvane::tools
