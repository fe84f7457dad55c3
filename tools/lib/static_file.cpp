#include "tools/lib/static_file.h"

#include <strings.h>

#include <cstdint>
#include <cstdio>
#include <ctime>

namespace korvane::tools {

namespace {

// FNV-1a: a tag only has to change when the bytes do, it guards nothing.
std::uint64_t Fnv1a(const std::string& bytes) {
  std::uint64_t hash = 14695981039346656037ull;
  for (const char c : bytes) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  return hash;
}

std::string_view Trimmed(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// If-None-Match compares weakly: W/"x" names the same file as "x".
bool TagListHolds(const std::string& list, const std::string& etag) {
  std::size_t start = 0;
  while (start <= list.size()) {
    std::size_t end = list.find(',', start);
    if (end == std::string::npos) end = list.size();
    std::string_view tag = Trimmed(std::string_view(list).substr(start, end - start));
    if (tag == "*") return true;
    if (tag.substr(0, 2) == "W/") tag.remove_prefix(2);
    if (tag == etag) return true;
    start = end + 1;
  }
  return false;
}

}  // namespace

StaticFile StaticFile::Of(std::string bytes, std::time_t lastModified, std::string contentType) {
  char tag[48];
  std::snprintf(tag, sizeof tag, "\"%016llx-%zx\"", static_cast<unsigned long long>(Fnv1a(bytes)),
                bytes.size());
  StaticFile file;
  file.etag = tag;
  file.bytes = std::make_shared<const std::string>(std::move(bytes));
  file.lastModified = lastModified;
  file.contentType = std::move(contentType);
  return file;
}

std::string HttpDate(std::time_t when) {
  std::tm tm{};
  gmtime_r(&when, &tm);
  char text[40];
  std::strftime(text, sizeof text, "%a, %d %b %Y %H:%M:%S GMT", &tm);
  return text;
}

std::optional<std::time_t> ParseHttpDate(const std::string& text) {
  std::tm tm{};
  const char* end = strptime(text.c_str(), "%a, %d %b %Y %H:%M:%S GMT", &tm);
  if (end == nullptr || *end != '\0') return std::nullopt;
  return timegm(&tm);
}

bool ClientHoldsCurrent(const HttpRequest& request, const StaticFile& file) {
  if (request.method != "GET" && request.method != "HEAD") return false;
  bool sawTags = false;
  for (const auto& [name, value] : request.headers) {
    if (name.size() == 13 && strncasecmp(name.c_str(), "If-None-Match", 13) == 0) {
      sawTags = true;
      if (TagListHolds(value, file.etag)) return true;
    }
  }
  // A client that sent tags is answered by them alone.
  if (sawTags) return false;
  const std::optional<std::time_t> since = ParseHttpDate(request.Header("If-Modified-Since"));
  return since && file.lastModified <= *since;
}

HttpResponse ServeStatic(const HttpRequest& request, const StaticFile& file) {
  HttpResponse response;
  response.contentType = file.contentType;
  response.headers = {{"ETag", file.etag},
                      {"Last-Modified", HttpDate(file.lastModified)},
                      // Kept copies are asked about every time, so a changed file shows at once.
                      {"Cache-Control", "no-cache"}};
  if (ClientHoldsCurrent(request, file)) {
    response.status = 304;
    return response;
  }
  response.body = file.bytes;
  return response;
}

}  // namespace korvane::tools
