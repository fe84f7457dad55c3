// A file the service hands out the same to every client (the rule set, the version, the
// tables): its bytes once in memory, shared by every reply, with the validators that let a
// client ask "changed?" and get 304 instead of the whole file again.
#pragma once

#include <ctime>
#include <memory>
#include <optional>
#include <string>

#include "tools/lib/http_server.h"

namespace korvane::tools {

struct StaticFile {
  std::shared_ptr<const std::string> bytes;
  std::string etag;  // strong, quoted: taken from the bytes, so two services agree on it
  std::time_t lastModified = 0;
  std::string contentType;

  static StaticFile Of(std::string bytes, std::time_t lastModified, std::string contentType);
};

// "Sun, 06 Nov 1994 08:49:37 GMT".
std::string HttpDate(std::time_t when);
// The IMF-fixdate form only; nothing for anything else, which a server then ignores.
std::optional<std::time_t> ParseHttpDate(const std::string& text);

// True when the request's If-None-Match (or, without one, its If-Modified-Since) says the
// client holds this very file.
bool ClientHoldsCurrent(const HttpRequest& request, const StaticFile& file);

// 200 with the file, or 304 when the client holds it; both carry the validators.
HttpResponse ServeStatic(const HttpRequest& request, const StaticFile& file);

}  // namespace korvane::tools
