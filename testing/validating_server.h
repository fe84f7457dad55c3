// A loopback stand-in of the service's static files that answers as a validating web server
// does: every file with a strong ETag and a Last-Modified, and "304 Not Modified" to a request
// whose If-None-Match (or, without it, If-Modified-Since) matches. Changing a file changes its
// tag and date. It can be stopped and started again on the same port, as a service that goes
// away and comes back.
#pragma once

#include <httplib.h>

#include <ctime>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace korvane::testing {

class ValidatingServer {
 public:
  ValidatingServer() { Start(0); }
  ~ValidatingServer() { Stop(); }
  ValidatingServer(const ValidatingServer&) = delete;
  ValidatingServer& operator=(const ValidatingServer&) = delete;

  // The body path (e.g. "/soft/vexlo/vexlo_f2.txt", any query) answers from now on; with
  // validators false, without ETag and Last-Modified.
  void Serve(const std::string& path, std::string body, bool validators = true) {
    std::lock_guard lock(mutex_);
    File& file = files_[path];
    file.body = std::move(body);
    file.validators = validators;
    ++file.version;
  }

  std::string Base() const { return "http://127.0.0.1:" + std::to_string(port_) + "/soft/"; }

  // Answers given so far with this status.
  int Answered(int status) {
    std::lock_guard lock(mutex_);
    return answered_[status];
  }

  void Stop() {
    if (!thread_.joinable()) return;
    server_->stop();
    thread_.join();
  }
  void Restart() {
    Stop();
    Start(port_);
  }

 private:
  struct File {
    std::string body;
    bool validators = true;
    int version = 0;
  };

  static std::string HttpDate(std::time_t t) {
    std::tm utc{};
    gmtime_r(&t, &utc);
    char text[64];
    std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &utc);
    return text;
  }

  void Start(int port) {
    server_ = std::make_unique<httplib::Server>();
    // Without it small answers wait on the client's delayed acknowledgement.
    server_->set_tcp_nodelay(true);
    server_->Get(".*", [this](const httplib::Request& request, httplib::Response& response) {
      std::lock_guard lock(mutex_);
      const auto it = files_.find(request.path);
      if (it == files_.end()) {
        response.status = 404;
        ++answered_[404];
        return;
      }
      const File& file = it->second;
      const std::string tag =
          "\"" + std::to_string(file.version) + "-" + std::to_string(file.body.size()) + "\"";
      // A second apart per version, so a changed file never keeps its date.
      const std::string date = HttpDate(1798761600 + file.version);
      if (file.validators) {
        response.set_header("ETag", tag);
        response.set_header("Last-Modified", date);
        const bool matched = request.has_header("If-None-Match")
                                 ? request.get_header_value("If-None-Match") == tag
                                 : request.get_header_value("If-Modified-Since") == date;
        if (matched) {
          response.status = 304;
          ++answered_[304];
          return;
        }
      }
      response.set_content(file.body, "text/plain; charset=gbk");
      ++answered_[200];
    });
    if (port == 0) {
      port_ = server_->bind_to_any_port("127.0.0.1");
    } else {
      server_->bind_to_port("127.0.0.1", port);
    }
    thread_ = std::thread([this] { server_->listen_after_bind(); });
    while (!server_->is_running()) std::this_thread::yield();
  }

  std::unique_ptr<httplib::Server> server_;
  int port_ = 0;
  std::thread thread_;
  std::mutex mutex_;
  std::map<std::string, File> files_;
  std::map<int, int> answered_;
};

}  // namespace korvane::testing
