// korvane-service as a child process on free loopback ports, for tests that need the real
// service and marketplace: its bases, the settings that point Korvane and korvane-cli at it,
// its fault switches and the reports it stored.
#pragma once

#include <sys/types.h>

#include <string>
#include <utility>
#include <vector>

#include "tools/lib/credentials.h"
#include "tools/lib/goods_catalog.h"
#include "tools/lib/report_store.h"
#include "tools/lib/stand_in_server.h"

namespace korvane::testing {

using tools::FaultMode;
using tools::kTestApiClientId;
using tools::kTestApiClientSecret;
using tools::SampleGoods;
using tools::StoredReport;

struct StandInOptions {
  // More korvane-service flags, e.g. {"--fault", "A=hang"} or {"--token-time", "..."}.
  std::vector<std::string> extraArgs;
  bool market = true;
  // Empty: a new temporary file, removed with the StandIn. Also a "postgresql://" address.
  std::string reportsFile;
  bool control = true;  // --control: the fault switches and Reports() need it
};

struct HttpReply {
  std::string error;  // empty when an answer arrived; otherwise what went wrong
  int status = 0;
  std::string body;
  std::string location;                 // the Location header, if any
  std::string setCookie;                // the first Set-Cookie header, if any
  std::vector<std::string> setCookies;  // every Set-Cookie header in order
  std::string contentType;
  bool ok() const { return error.empty(); }
};

using HttpHeaders = std::vector<std::pair<std::string, std::string>>;

// One blocking request to a loopback address; redirects are not followed.
HttpReply HttpGet(const std::string& url, const HttpHeaders& headers = {}, int timeoutMs = 10000);
HttpReply HttpPost(const std::string& url, int timeoutMs = 10000);

class StandIn {
 public:
  // Starts korvane-service with --listen 127.0.0.1:0 twice, --market 127.0.0.1:0 and the
  // published test credentials, and waits until it prints its addresses. Throws
  // std::runtime_error when it does not start.
  explicit StandIn(StandInOptions options = {});
  // The same with more korvane-service flags: StandIn({"--fault", "B=hang"}).
  explicit StandIn(std::vector<std::string> extraArgs);
  // SIGTERM, then waits; SIGKILL if it has not ended after ten seconds.
  ~StandIn();
  StandIn(const StandIn&) = delete;
  StandIn& operator=(const StandIn&) = delete;

  const std::string& serviceBaseA() const { return serviceBaseA_; }  // "http://127.0.0.1:P/soft/"
  const std::string& serviceBaseB() const { return serviceBaseB_; }
  const std::string& marketBase() const { return marketBase_; }  // "http://127.0.0.1:P/"
  const std::string& openApiEndpoint() const { return openApiEndpoint_; }
  // "127.0.0.1:P": what a market address must contain to pass the batch input filter.
  std::string marketHostPort() const;
  // The market address of a goods.tsv row: marketBase() + its path.
  std::string GoodsUrl(const SampleGoods& goods) const;

  // "--set", "Name=Value" pairs for Korvane and korvane-cli: ServiceBaseA, ServiceBaseB,
  // CompanionPageUrl and, with a market, MarketMobileBase, OpenApiEndpoint and
  // MarketWebDomains ("127.0.0.1:P,localhost:P", so only this market's addresses pass).
  std::vector<std::string> SetArgs() const;

  // Base 'A' or 'B'. Throws std::runtime_error when the service refuses.
  void SetFault(char base, FaultMode mode, int slowMs = tools::kDefaultSlowMs);
  // Check tokens as if the service's clock read "YYYY-MM-DD HH:MM:SS"; "" for the real clock.
  void SetTokenTime(const std::string& localTime);
  void SetMarketClockOffset(long long seconds);

  // The stored reports through the control path, in the order they came.
  std::vector<StoredReport> Reports() const;
  // The same, read from the store itself (works after Kill()).
  std::vector<StoredReport> ReportsInFile() const;
  const std::string& reportsFile() const { return reportsFile_; }

  pid_t pid() const { return pid_; }
  // SIGKILL without warning, then reaps the child.
  void Kill();

 private:
  std::string Control(const std::string& pathAndQuery) const;
  void Stop(int signal);

  pid_t pid_ = -1;
  std::string serviceBaseA_, serviceBaseB_, marketBase_, openApiEndpoint_;
  std::string reportsFile_;
  std::string temporaryDir_;
};

// tools/data in the source tree, and its sample goods (goods.tsv, checked against the tree).
std::string BundledDataDir();
std::vector<SampleGoods> LoadSampleGoods();
// The row of the named case ("open", "login", ...); throws std::out_of_range when absent.
SampleGoods SampleGoodsCase(const std::string& caseName);

}  // namespace korvane::testing
