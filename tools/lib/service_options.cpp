#include "tools/lib/service_options.h"

#include <stdexcept>

#include "tools/lib/resolution.h"

namespace korvane::tools {

std::string ServiceUsage() {
  std::string usage =
      "Usage: korvane-service [options]\n"
      "\n"
      "Serves the Korvane web service (one base per --listen, each under /soft/), the\n"
      "marketplace stand-in with its open-platform router, and with --control the\n"
      "loopback-only control paths under /control/. Once every listener accepts\n"
      "connections it prints one line per address (\"service A: http://HOST:PORT/soft/\",\n"
      "\"service B: ...\", \"market: http://HOST:PORT/\", \"open platform:\n"
      "http://HOST:PORT/api/router\"), then \"ready\". SIGTERM or SIGINT stops it.\n"
      "\n"
      "Options:\n"
      "  --listen HOST:PORT      serve a service base; repeat for base B. Port 0 picks a\n"
      "                          free port. Default: 127.0.0.1:8600 and 127.0.0.1:8601\n"
      "  --market HOST:PORT      serve the marketplace stand-in. Default: 127.0.0.1:8602\n"
      "  --no-market             serve no marketplace stand-in\n"
      "  --data DIR              categories.tsv and goods.tsv, and optionally prebuilt\n"
      "                          vexlo_f1.txt and vexlo_f2.txt. Default: share/korvane\n"
      "                          beside the installed program (/usr/share/korvane), else\n"
      "                          the source tree's tools/data\n"
      "  --reports FILE|postgresql://...\n"
      "                          where error reports are kept: an SQLite file, or a\n"
      "                          PostgreSQL database that several services can share (keep\n"
      "                          its password in PGPASSWORD or ~/.pgpass). Default:\n"
      "                          korvane-reports.sqlite3 in the current directory\n"
      "  --report-connections N  PostgreSQL connections per service. Default: " +
      std::to_string(kDefaultReportConnections) + "\n" +
      "  --report-rate N         reports a client address may send per minute (at once, then\n"
      "                          spread over the minute); 0 for no limit. Default: " +
      std::to_string(kDefaultReportsPerMinute) + "\n" +
      "  --access-log FILE       append one line per request to FILE (tokens and credential\n"
      "                          values blanked). Default: no access log\n" +
      "  --service-version TEXT  the version that s_ver.txt announces. Default: " +
      std::string(kVersion) +
      "\n"
      "  --help-url URL          profile slot 14. Default: the answering base +\n"
      "                          vexlo/help.html\n"
      "  --fault BASE=MODE[:MS]  start base A, B, ... in a fault mode: none, no-marker\n"
      "                          (profile without its marker), hang (accept, never\n"
      "                          answer), slow (answer after MS milliseconds, default ";
  usage += std::to_string(kDefaultSlowMs) + ")\n";
  usage +=
      "  --token-time \"YYYY-MM-DD HH:MM:SS\"\n"
      "                          check resolution tokens as if the local clock read this\n"
      "                          (for tests); default: the real clock\n"
      "  --market-clock-offset SECONDS\n"
      "                          run the open platform's clock this far from the real one\n";
  usage +=
      "  --api-client-id ID      open-platform client id, exactly 32 printable ASCII\n"
      "                          characters; or set " +
      std::string(kClientIdVariable) + ".\n                          Default: the test id " +
      kTestApiClientId + "\n";
  usage +=
      "  --api-client-secret S   open-platform client secret, exactly 40 printable ASCII\n"
      "                          characters; or set " +
      std::string(kClientSecretVariable) +
      ".\n                          Default: the test secret " + kTestApiClientSecret +
      "\n                          (prefer the environment: flags show in process lists)\n";
  usage +=
      "  --code-page NAME        iconv name of the service texts' code page. Default: GBK\n"
      "  --page-delay MS         answer every goods page MS milliseconds late. Default: 0\n"
      "  --control               serve the /control/ paths (fault modes, clocks, the\n"
      "                          stored reports) to loopback peers: for tests only\n"
      "  --no-control            serve no /control/ paths (the default)\n"
      "  --export-static DIR     write the files a web server can serve in the service's\n"
      "                          place (get_lm2.asp, s_ver.txt, vexlo_f1.txt, vexlo_f2.txt,\n"
      "                          help.html, companion.html, index.html) into DIR and exit\n"
      "  -h, --help              show this text and exit\n"
      "  --version               show the version and exit\n"
      "\n"
      "Exit status:\n"
      "  0   stopped by SIGTERM or SIGINT, or --help or --version\n"
      "  1   could not start (a port in use, unreadable data, ...)\n"
      "  2   the command line was refused\n";
  return usage;
}

namespace {

// Splits "B=slow:250" into base index 1 and a slow fault of 250 ms. Without ":MS" the fault keeps
// the default slowMs it was constructed with.
std::pair<std::size_t, Fault> ParseFault(const std::string& text) {
  const std::size_t equals = text.find('=');
  // The '=' must stand at index 1, so the base is a single letter. Empty text fails this first
  // test, before text[0] is looked at.
  if (equals != 1 || text[0] < 'A' || text[0] > 'Z') {
    throw std::invalid_argument("--fault takes BASE=MODE with BASE a letter (A, B, ...)");
  }
  std::string mode = text.substr(2);
  Fault fault;
  const std::size_t colon = mode.find(':');
  if (colon != std::string::npos) {
    const std::string ms = mode.substr(colon + 1);
    // Seven digits at most keep the value below 10,000,000, which std::stoi can hold in an int.
    if (!IsDigits(ms) || ms.size() > 7) throw std::invalid_argument("--fault: MS is not a number");
    fault.slowMs = std::stoi(ms);
    mode = mode.substr(0, colon);
  }
  const std::optional<FaultMode> parsed = ParseFaultMode(mode);
  if (!parsed) throw std::invalid_argument("--fault: unknown mode \"" + mode + "\"");
  fault.mode = *parsed;
  // The letter becomes a zero-based index, A to 0 and B to 1, in the order of the --listen flags.
  return {static_cast<std::size_t>(text[0] - 'A'), fault};
}

// Takes off one leading minus and reads the rest as digits: "-90" gives -90, while "--90" still
// has a minus left and is refused.
std::int64_t ParseOffset(const std::string& text) {
  std::string digits = text;
  const bool negative = !digits.empty() && digits[0] == '-';
  if (negative) digits.erase(0, 1);
  if (!IsDigits(digits) || digits.size() > 9) {
    throw std::invalid_argument("--market-clock-offset takes a whole number of seconds");
  }
  return (negative ? -1 : 1) * std::stoll(digits);
}

// A whole number from `min` to `max`.
std::size_t ParseCount(const std::string& flag, const std::string& text, std::size_t min,
                       std::size_t max) {
  // The order of the tests matters: digits and length are settled before std::stoul runs, so it
  // cannot throw its own exceptions for text that is no number or is too large. Both bounds are
  // inclusive.
  if (!IsDigits(text) || text.size() > 9 || std::stoul(text) < min || std::stoul(text) > max) {
    throw std::invalid_argument(flag + " takes a whole number from " + std::to_string(min) +
                                " to " + std::to_string(max));
  }
  return std::stoul(text);
}

}  // namespace

ServiceOptions ParseServiceOptions(const std::vector<std::string>& args,
                                   const std::map<std::string, std::string>& environment) {
  ServiceOptions options;
  StandInConfig& config = options.config;
  bool noMarket = false;
  if (const auto id = environment.find(kClientIdVariable); id != environment.end()) {
    config.credentials.clientId = id->second;
  }
  if (const auto secret = environment.find(kClientSecretVariable); secret != environment.end()) {
    config.credentials.clientSecret = secret->second;
  }
  for (const auto& [variable, value] : environment) {
    if (variable.rfind("KORVANE_API_", 0) == 0 && variable != kClientIdVariable &&
        variable != kClientSecretVariable) {
      options.unknownVariables.push_back(variable);
    }
  }

  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string& flag = args[i];
    const auto value = [&]() -> const std::string& {
      if (i + 1 >= args.size()) throw std::invalid_argument(flag + " needs a value");
      return args[++i];
    };
    if (flag == "--help" || flag == "-h") {
      options.help = true;
    } else if (flag == "--version") {
      options.version = true;
    } else if (flag == "--listen") {
      config.services.push_back(ParseListenAddress(value()));
    } else if (flag == "--market") {
      config.market = ParseListenAddress(value());
    } else if (flag == "--no-market") {
      noMarket = true;
    } else if (flag == "--data") {
      config.dataDir = value();
    } else if (flag == "--reports") {
      config.reportsPath = value();
    } else if (flag == "--report-connections") {
      config.reportConnections = ParseCount(flag, value(), 1, 1000);
    } else if (flag == "--report-rate") {
      config.reportsPerMinute = ParseCount(flag, value(), 0, 1000000);
    } else if (flag == "--access-log") {
      config.accessLogPath = value();
    } else if (flag == "--service-version") {
      config.version = value();
    } else if (flag == "--help-url") {
      config.helpUrl = value();
    } else if (flag == "--fault") {
      const auto [base, fault] = ParseFault(value());
      config.faults[base] = fault;
    } else if (flag == "--token-time") {
      const std::string& text = value();
      config.tokenTime = ParseLocalTime(text);
      if (!config.tokenTime) {
        throw std::invalid_argument("--token-time takes \"YYYY-MM-DD HH:MM:SS\"");
      }
    } else if (flag == "--market-clock-offset") {
      config.marketClockOffsetSeconds = ParseOffset(value());
    } else if (flag == "--api-client-id") {
      config.credentials.clientId = value();
    } else if (flag == "--api-client-secret") {
      config.credentials.clientSecret = value();
    } else if (flag == "--code-page") {
      config.codePage = value();
    } else if (flag == "--page-delay") {
      const std::string& ms = value();
      if (!IsDigits(ms) || ms.size() > 7) {
        throw std::invalid_argument("--page-delay takes a number of milliseconds");
      }
      config.pageDelayMs = std::stoi(ms);
    } else if (flag == "--export-static") {
      options.exportFolder = value();
    } else if (flag == "--control") {
      config.control = true;
    } else if (flag == "--no-control") {
      config.control = false;
    } else {
      throw std::invalid_argument("unknown argument " + flag);
    }
  }
  if (config.services.empty()) {
    config.services = {{"127.0.0.1", 8600}, {"127.0.0.1", 8601}};
  }
  if (noMarket) {
    config.market.reset();
  } else if (!config.market) {
    config.market = ListenAddress{"127.0.0.1", 8602};
  }
  if (config.version.find_first_of("\r\n") != std::string::npos) {
    throw std::invalid_argument("--service-version must be one line");
  }
  return options;
}

}  // namespace korvane::tools
