// The HTTP client that keeps validated copies of the service's static files (both category
// tables and the version file) and asks the service each time whether they changed.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/cache/copy_store.h"
#include "platform/http_request.h"
#include "text/text.h"

namespace korvane {

// Wraps the real client. A plain GET of a kept file goes out with If-None-Match and
// If-Modified-Since from the kept copy; "304 Not Modified" is answered as a 200 with the kept
// body; a 200 that carries an ETag or a Last-Modified replaces the copy, one without either
// drops it. Every other answer, and every failure, passes through as it came, so a failed
// request is never answered from a copy. Other addresses and browser-identity requests pass
// through untouched.
//
// The rule set is not kept: it carries the open-platform credentials, which stay off the disk.
class CachingHttpClient : public HttpClient {
 public:
  // serviceBases are the addresses the kept files lie under (ServiceBaseA, ServiceBaseB).
  CachingHttpClient(HttpClient& inner, std::vector<Text> serviceBases, std::filesystem::path folder,
                    std::uint64_t boundBytes);

  std::unique_ptr<HttpRequest> CreateRequest(const Text& progId) override;
  std::unique_ptr<BrowserHttpRequest> CreateBrowserRequest() override;
  std::optional<KeptCopy> Kept(const Text& url) override;
  SharedBytes MapBeside(const std::string& name) override;
  void WriteBeside(const std::string& name, const std::string& bytes) override;

  // The key a kept file is stored under; empty for an address that is not kept. A query of
  // digits only (the startup's random number against stale proxies) is no part of the key.
  std::string KeyOf(const Text& url) const;

  struct Shared;

 private:
  HttpClient& inner_;
  std::shared_ptr<Shared> shared_;
};

// <data folder>/cache: where the front ends keep the copies.
std::filesystem::path CacheFolder();

}  // namespace korvane
