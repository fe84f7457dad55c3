#include "tools/lib/access_log.h"

#include <cerrno>
#include <cstring>
#include <set>
#include <stdexcept>

namespace korvane::tools {

namespace {

// Query keys whose values carry no secret: ids, report fields, switches of the control
// paths, the open platform's public parameters.
const std::set<std::string>& HarmlessKeys() {
  static const std::set<std::string> keys = {
      "id",   "lmid", "ws",   "f",      "t",    "goods_id",  "from",    "submit",   "base",
      "mode", "ms",   "time", "offset", "type", "data_type", "version", "timestamp"};
  return keys;
}

void AppendPrintable(std::string& out, const std::string& text) {
  static constexpr char kHex[] = "0123456789ABCDEF";
  for (const char c : text) {
    const auto byte = static_cast<unsigned char>(c);
    if (byte > 0x20 && byte < 0x7F && byte != '"') {
      out += c;
    } else {
      out += '%';
      out += kHex[byte >> 4];
      out += kHex[byte & 0x0F];
    }
  }
}

bool IsDigitsOnly(const std::string& text) {
  return !text.empty() && text.find_first_not_of("0123456789") == std::string::npos;
}

}  // namespace

std::string RedactTarget(const std::string& target) {
  const std::size_t question = target.find('?');
  std::string out;
  AppendPrintable(out, target.substr(0, question));
  if (question == std::string::npos) return out;
  out += '?';
  const std::string query = target.substr(question + 1);
  std::size_t start = 0;
  for (;;) {
    const std::size_t end = std::min(query.find('&', start), query.size());
    const std::string piece = query.substr(start, end - start);
    const std::size_t equals = piece.find('=');
    if (equals == std::string::npos) {
      // "get_lm2.asp?48213": the probe's random number.
      AppendPrintable(out, IsDigitsOnly(piece) || piece.empty() ? piece : "-");
    } else {
      const std::string key = piece.substr(0, equals);
      AppendPrintable(out, key);
      out += '=';
      AppendPrintable(out, HarmlessKeys().count(key) != 0 ? piece.substr(equals + 1) : "-");
    }
    if (end >= query.size()) break;
    out += '&';
    start = end + 1;
  }
  return out;
}

std::string AccessLogLine(std::time_t when, const std::string& method, const std::string& target,
                          int status, std::chrono::microseconds took) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char stamp[32];
  std::strftime(stamp, sizeof stamp, "%Y-%m-%dT%H:%M:%SZ", &tm);
  char duration[32];
  std::snprintf(duration, sizeof duration, "%.3fms", static_cast<double>(took.count()) / 1000.0);
  std::string line = stamp;
  line += ' ';
  AppendPrintable(line, method);
  line += ' ' + RedactTarget(target) + ' ' + std::to_string(status) + ' ' + duration;
  return line;
}

AccessLog::AccessLog(const std::string& path) : file_(std::fopen(path.c_str(), "a")) {
  if (file_ == nullptr) {
    throw std::runtime_error("cannot open the access log " + path + ": " + std::strerror(errno));
  }
}

AccessLog::~AccessLog() { std::fclose(file_); }

void AccessLog::Write(const std::string& method, const std::string& target, int status,
                      std::chrono::microseconds took) {
  const std::string line = AccessLogLine(std::time(nullptr), method, target, status, took) + "\n";
  std::lock_guard<std::mutex> lock(mutex_);
  std::fwrite(line.data(), 1, line.size(), file_);
  // One line at a time, so that `tail -f` and a killed service both see whole lines.
  std::fflush(file_);
}

}  // namespace korvane::tools
