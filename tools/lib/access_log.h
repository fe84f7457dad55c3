// One line per request, for an operator: when, method, target with every value that could
// be a token or a credential blanked out, status and how long the answer took.
#pragma once

#include <chrono>
#include <cstdio>
#include <ctime>
#include <mutex>
#include <string>

namespace korvane::tools {

// The target with the value of every query key not known to be harmless replaced by "-"
// (resolution tokens, signatures, client ids, login codes ...), and every byte outside
// printable ASCII percent-encoded, so that a line stays one line.
std::string RedactTarget(const std::string& target);

// "2024-05-10T01:59:30Z GET /soft/vexlo/getvexlo.asp?id=9212&m=- 200 0.125ms"
std::string AccessLogLine(std::time_t when, const std::string& method, const std::string& target,
                          int status, std::chrono::microseconds took);

class AccessLog {
 public:
  // Appends to the file; throws std::runtime_error when it cannot be opened.
  explicit AccessLog(const std::string& path);
  ~AccessLog();
  AccessLog(const AccessLog&) = delete;
  AccessLog& operator=(const AccessLog&) = delete;

  void Write(const std::string& method, const std::string& target, int status,
             std::chrono::microseconds took);

 private:
  std::mutex mutex_;
  std::FILE* file_ = nullptr;
};

}  // namespace korvane::tools
