// korvane-service's servers: the service bases under "/soft/", the marketplace stand-in with
// its open-platform router, and, when asked for, the loopback-only control paths under
// "/control/".
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "korvane/version.h"
#include "platform/clock.h"
#include "tools/lib/credentials.h"
#include "tools/lib/data_dir.h"
#include "tools/lib/report_intake.h"
#include "tools/lib/report_store.h"

namespace korvane::tools {

struct ListenAddress {
  std::string host;
  int port = 0;  // 0 asks the system for a free port
};

// "HOST:PORT" or "[IPv6]:PORT"; throws std::invalid_argument otherwise.
ListenAddress ParseListenAddress(const std::string& text);

enum class FaultMode {
  kNone,
  kNoMarker,  // the profile is answered with a maintenance text
  kHang,      // connections are accepted and requests never answered
  kSlow,      // every answer waits slowMs first
};
inline constexpr int kDefaultSlowMs = 6000;

struct Fault {
  FaultMode mode = FaultMode::kNone;
  int slowMs = kDefaultSlowMs;
};

// "none", "no-marker", "hang", "slow".
std::optional<FaultMode> ParseFaultMode(const std::string& name);
std::string FaultModeName(FaultMode mode);

struct StandInConfig {
  std::vector<ListenAddress> services;  // first = ServiceBaseA, second = ServiceBaseB
  std::optional<ListenAddress> market;
  std::string dataDir = DefaultDataDir();
  // An SQLite file, or a "postgresql://..." database (see OpenReportStore).
  std::string reportsPath = "korvane-reports.sqlite3";
  std::size_t reportConnections = kDefaultReportConnections;
  std::size_t reportsPerMinute = kDefaultReportsPerMinute;  // per client address; 0: no limit
  std::string accessLogPath;                                // empty: no access log
  std::string version = kVersion;                           // the client's own: no update prompt
  // Profile slot 14; empty means the answering base + "vexlo/help.html".
  std::string helpUrl;
  std::map<std::size_t, Fault> faults;  // by service index (0 = A)
  std::optional<LocalTime> tokenTime;   // the clock tokens are checked by; none = real clock
  std::int64_t marketClockOffsetSeconds = 0;
  ApiCredentials credentials;
  std::string codePage = "GBK";
  int pageDelayMs = 0;   // every goods page waits this long before it is answered
  bool control = false;  // the /control/ paths, for tests and the demo only
};

class StandInServer {
 public:
  // Loads the data, builds or reads the tables and opens the report store; throws on any
  // problem with them.
  explicit StandInServer(StandInConfig config);
  ~StandInServer();
  StandInServer(const StandInServer&) = delete;
  StandInServer& operator=(const StandInServer&) = delete;

  // Writes the files a web server can hand out in the service's place (the rule set with
  // --help-url or base A's help address, the version, both tables and the three pages) into
  // `folder`, each written aside and renamed in; throws std::runtime_error when it cannot.
  void ExportStaticFiles(const std::string& folder);

  // Binds every listener and returns once all accept connections; throws
  // std::runtime_error when an address cannot be bound.
  void Start();
  // Releases hanging requests and stops every listener.
  void Stop();

  // "http://HOST:PORT/soft/" per service listener, in --listen order.
  const std::vector<std::string>& serviceBases() const;
  // "http://HOST:PORT/", empty without a market listener.
  const std::string& marketBase() const;

 private:
  struct Impl;
  std::unique_ptr<Impl> impl_;
};

}  // namespace korvane::tools
