// A loopback web server that misbehaves on request, for the tests of what the program does
// when the world is less tidy than the stand-in: each path answers with the status, headers
// and body it is told, redirects, stalls until the server stops, or streams a huge body.
#pragma once

#include <httplib.h>

#include <condition_variable>
#include <cstdint>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::testing {

struct HostileReply {
  int status = 200;
  std::string body;
  std::string contentType = "text/html; charset=utf-8";
  // Extra headers in order, e.g. {"Location", "/x"} or {"Set-Cookie", "a=1; HttpOnly"}.
  std::vector<std::pair<std::string, std::string>> headers;
  bool stall = false;           // accept the request and never answer
  std::uint64_t hugeBytes = 0;  // stream this many bytes of 'x', without a length
};

inline HostileReply Reply(int status, std::string body) {
  HostileReply reply;
  reply.status = status;
  reply.body = std::move(body);
  return reply;
}

class HostileServer {
 public:
  HostileServer() {
    server_.set_tcp_nodelay(true);
    server_.Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      Serve(request, response);
    });
    port_ = server_.bind_to_any_port("127.0.0.1");
    thread_ = std::thread([this] { server_.listen_after_bind(); });
    while (!server_.is_running()) std::this_thread::yield();
  }
  ~HostileServer() {
    {
      std::lock_guard lock(mutex_);
      stopping_ = true;
    }
    released_.notify_all();
    server_.stop();
    thread_.join();
  }
  HostileServer(const HostileServer&) = delete;
  HostileServer& operator=(const HostileServer&) = delete;

  // How the path (without query) answers from now on; unknown paths answer 404.
  void Answer(const std::string& path, HostileReply reply) {
    std::lock_guard lock(mutex_);
    replies_[path] = std::move(reply);
  }
  // How paths without an answer of their own answer (404 until this is called).
  void AnswerEverything(HostileReply reply) {
    std::lock_guard lock(mutex_);
    fallback_ = std::move(reply);
  }
  // Every request is redirected, with status, to the same path and query at origin
  // ("http://127.0.0.1:PORT").
  void RedirectEverythingTo(const std::string& origin, int status = 301) {
    std::lock_guard lock(mutex_);
    redirectOrigin_ = origin;
    redirectStatus_ = status;
  }

  std::string Url(const std::string& pathAndQuery) const {
    return "http://127.0.0.1:" + std::to_string(port_) + pathAndQuery;
  }
  // Paths with their queries, in the order they came.
  std::vector<std::string> Requests() {
    std::lock_guard lock(mutex_);
    return requests_;
  }

 private:
  void Serve(const httplib::Request& request, httplib::Response& response) {
    std::unique_lock lock(mutex_);
    requests_.push_back(request.target);
    if (!redirectOrigin_.empty()) {
      response.status = redirectStatus_;
      response.set_header("Location", redirectOrigin_ + request.target);
      return;
    }
    const auto it = replies_.find(request.path);
    const HostileReply reply = it != replies_.end() ? it->second : fallback_;
    if (reply.stall) {
      released_.wait(lock, [this] { return stopping_; });
      return;
    }
    lock.unlock();
    response.status = reply.status;
    for (const auto& [name, value] : reply.headers) response.set_header(name, value);
    if (reply.hugeBytes > 0) {
      const std::uint64_t total = reply.hugeBytes;
      response.set_chunked_content_provider(
          reply.contentType, [total](std::size_t offset, httplib::DataSink& sink) {
            static const std::string kChunk(64 * 1024, 'x');
            if (offset >= total) {
              sink.done();
              return true;
            }
            const std::uint64_t left = total - offset;
            return sink.write(kChunk.data(), left < kChunk.size() ? left : kChunk.size());
          });
      return;
    }
    response.set_content(reply.body, reply.contentType);
  }

  httplib::Server server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::condition_variable released_;
  bool stopping_ = false;
  std::map<std::string, HostileReply> replies_;
  HostileReply fallback_ = Reply(404, "<html>Not Found</html>");
  std::string redirectOrigin_;
  int redirectStatus_ = 301;
  std::vector<std::string> requests_;
};

}  // namespace korvane::testing
