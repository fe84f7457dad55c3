// korvane-service under load over loopback, driven by wrk: requests a second and p50/p99
// latency of the rule set, the tables, the resolution script and the error report, at 1 and
// at 64 kept-alive connections, with the SQLite store and with the PostgreSQL one; then the
// reports wrk saw acknowledged against the rows the store holds.
//
//   korvane_bench_service_load [--seconds N] [--store sqlite|postgresql|both] [--leaves N]
//
// Every run lasts N seconds (default 3, at most 60) and talks to 127.0.0.1 only. Besides, the
// service's resident memory at ready and after 64 concurrent fetches of the leaf table of a
// synthetic tree of --leaves leaves (default 200000; 0 skips it): the tables are shared by
// every reply, so the goal is at most 1.1x. And reports at 64 connections against 1: with
// group commit the goal is at least 3x, with no acknowledged report lost.
#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "engine/resolution_token.h"
#include "testing/raw_client.h"
#include "testing/scratch_postgres.h"
#include "testing/stand_in.h"
#include "text/text.h"
#include "tools/lib/report_store.h"
#include "tools/lib/resolution.h"

extern char** environ;

namespace korvane::testing {
namespace {

// Cycles through KORVANE_LOAD_PATHS ("|"-separated); with KORVANE_LOAD_REPORTS=1 it sends
// reports with ids unique per thread and run instead, and counts the acknowledged ones (the
// GBK bytes of "提交成功").
constexpr char kScript[] = R"lua(
local paths = {}
for path in string.gmatch(os.getenv("KORVANE_LOAD_PATHS") or "/", "[^|]+") do
  paths[#paths + 1] = path
end
local reports = os.getenv("KORVANE_LOAD_REPORTS") == "1"
local idBase = tonumber(os.getenv("KORVANE_LOAD_ID_BASE") or "0")
local threads = {}

function setup(thread)
  table.insert(threads, thread)
  thread:set("tid", #threads)
end

counter, sent, acked = 0, 0, 0

function request()
  counter = counter + 1
  if reports then
    sent = sent + 1
    return wrk.format("GET", "/soft/vexlo/err_vexlo.asp?id=" ..
      string.format("%d", idBase + tid * 100000000 + counter) .. "&lmid=9212&ws=s&f=2")
  end
  return wrk.format("GET", paths[(counter % #paths) + 1])
end

if reports then
  function response(status, headers, body)
    if body:find("\204\225\189\187\179\201\185\166", 1, true) then acked = acked + 1 end
  end
end

function done(summary, latency, requests)
  local s, a = 0, 0
  for _, thread in ipairs(threads) do
    s = s + (thread:get("sent") or 0)
    a = a + (thread:get("acked") or 0)
  end
  local e = summary.errors
  io.write(string.format("KORVANE %d %d %d %d %d %d %d\n", summary.requests, summary.duration,
    latency:percentile(50), latency:percentile(99),
    e.connect + e.read + e.write + e.status + e.timeout, s, a))
end
)lua";

// The fields follow the order in which the script's done() prints them, and RunWrk reads them by
// position, so both must change together. sent and acknowledged stay 0 unless the script sends
// reports.
struct Figures {
  long long requests = 0;
  long long durationUs = 0;
  long long p50Us = 0;
  long long p99Us = 0;
  long long errors = 0;
  long long sent = 0;
  long long acknowledged = 0;
};

std::string Origin(const std::string& base) {
  return base.substr(0, base.find('/', base.find("://") + 3));
}

Figures RunWrk(const std::string& script, const std::string& origin, int connections, int seconds,
               const std::map<std::string, std::string>& variables) {
  // wrk refuses fewer connections than threads, so one connection gets one thread; 64 connections
  // spread over 4 threads, 16 each.
  const int threads = connections < 4 ? connections : 4;
  std::vector<std::string> args = {"wrk",
                                   "-t" + std::to_string(threads),
                                   "-c" + std::to_string(connections),
                                   "-d" + std::to_string(seconds) + "s",
                                   "--timeout",
                                   "5s",
                                   "-s",
                                   script,
                                   origin + "/"};
  std::vector<std::string> environment;
  for (char** entry = environ; *entry != nullptr; ++entry) environment.emplace_back(*entry);
  for (const auto& [name, value] : variables) environment.push_back(name + "=" + value);
  // argv and envp point into the strings of args and environment, so those vectors must be
  // complete by now and must not grow before the spawn: a reallocation would move the strings.
  std::vector<char*> argv;
  for (std::string& arg : args) argv.push_back(arg.data());
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (std::string& entry : environment) envp.push_back(entry.data());
  envp.push_back(nullptr);

  int out[2];
  if (pipe2(out, O_CLOEXEC) != 0) throw std::runtime_error("pipe failed");
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  pid_t pid = -1;
  const int spawned = posix_spawnp(&pid, "wrk", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  // The parent has to give up its write end, or the read loop below would never see the end of the
  // output once wrk exits.
  close(out[1]);
  if (spawned != 0) {
    close(out[0]);
    throw std::runtime_error("cannot start wrk (scripts/bootstrap installs it)");
  }
  std::string output;
  char buffer[4096];
  ssize_t got;
  // The pipe is emptied before waitpid; otherwise wrk could block on a full pipe while this
  // process waits for it to exit.
  while ((got = read(out[0], buffer, sizeof buffer)) > 0) {
    output.append(buffer, static_cast<std::size_t>(got));
  }
  close(out[0]);
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  // wrk prints a report of its own as well, so the script's line is searched for. Its presence,
  // not the exit status, decides whether the run counts; 8 is the length of "KORVANE ".
  const std::size_t line = output.find("KORVANE ");
  if (line == std::string::npos) throw std::runtime_error("wrk gave no figures:\n" + output);
  Figures f;
  std::istringstream(output.substr(line + 8)) >> f.requests >> f.durationUs >> f.p50Us >> f.p99Us >>
      f.errors >> f.sent >> f.acknowledged;
  return f;
}

struct Endpoint {
  const char* name;
  std::string paths;
  bool reports = false;
};

// Returns false when an acknowledged report is missing from the store.
bool MeasureStore(const std::string& storeName, const std::string& location, int seconds,
                  const std::string& script) {
  // One fixed moment goes both to the service as --token-time and into ResolutionToken, so the
  // token does not depend on when the benchmark runs.
  const std::string tokenTime = "2024-05-10 09:59:30";
  StandInOptions options;
  options.market = false;
  options.reportsFile = location;
  options.extraArgs = {"--report-rate",        "0", "--token-time", tokenTime,
                       "--report-connections", "16"};
  const std::string catId = SampleGoodsCase("service_only").catId;
  const std::string token = ToUtf8(ResolutionToken(
      *tools::ParseLocalTime(tokenTime), FromUtf8(kTestApiClientSecret), FromUtf8(catId)));
  long long acknowledged = 0;
  long long sent = 0;
  std::map<int, double> reportRates;  // by connections
  {
    StandIn standIn(options);
    const std::string origin = Origin(standIn.serviceBaseA());
    const Endpoint endpoints[] = {
        {"rule set", "/soft/vexlo/get_lm2.asp?na=K0RVANE&t=192212121"},
        {"tables", "/soft/vexlo/vexlo_f1.txt?t=12413221|/soft/vexlo/vexlo_f2.txt?t=12413221"},
        {"resolution", "/soft/vexlo/getvexlo.asp?id=" + catId + "&m=" + token},
        {"report", "", true},
    };
    long long idBase = 0;
    for (const Endpoint& endpoint : endpoints) {
      for (const int connections : {1, 64}) {
        const Figures f = RunWrk(script, origin, connections, seconds,
                                 {{"KORVANE_LOAD_PATHS", endpoint.paths},
                                  {"KORVANE_LOAD_REPORTS", endpoint.reports ? "1" : "0"},
                                  {"KORVANE_LOAD_ID_BASE", std::to_string(idBase)}});
        // Runs are 10^10 ids apart and the threads of a run 10^8, so no id repeats while a thread
        // sends fewer than 10^8 reports. The eighth run has idBase 70000000000, and the fifth
        // request of its thread 2 gets 70000000000 + 200000000 + 5 = 70200000005.
        idBase += 10000000000LL;
        if (endpoint.reports) {
          // The duration is in microseconds: 45000 acknowledged in 3000000 gives 15000 a second.
          // The req/s column below counts requests instead, acknowledged or not.
          reportRates[connections] =
              static_cast<double>(f.acknowledged) * 1e6 / static_cast<double>(f.durationUs);
        }
        acknowledged += f.acknowledged;
        sent += f.sent;
        std::printf(
            "%-10s  %-10s  %5d  %10.0f  %8.3f  %8.3f  %6lld\n", storeName.c_str(), endpoint.name,
            connections, static_cast<double>(f.requests) * 1e6 / static_cast<double>(f.durationUs),
            static_cast<double>(f.p50Us) / 1000.0, static_cast<double>(f.p99Us) / 1000.0, f.errors);
        std::fflush(stdout);
      }
    }
  }
  // Every row is counted, so location must start out empty; Main passes a file in a new scratch
  // folder or a database from NewDatabase.
  const long long stored =
      static_cast<long long>(tools::OpenReportStore(location, 1)->All().size());
  // wrk stops with up to one request per connection on its way; the service may have stored
  // those without wrk reading the answer.
  std::printf(
      "%-10s  reports sent %lld, acknowledged %lld, stored %lld (%lld cut off in flight "
      "when wrk stopped), acknowledged but missing: %lld\n",
      storeName.c_str(), sent, acknowledged, stored, stored - acknowledged,
      acknowledged > stored ? acknowledged - stored : 0);
  if (reportRates[1] > 0) {
    std::printf("%-10s  reports acknowledged a second, 64 connections vs 1: %.2fx (goal >= 3x)\n",
                storeName.c_str(), reportRates[64] / reportRates[1]);
  }
  // Counts are compared, not ids. With 1000 sent, 990 acknowledged and 996 stored the check holds,
  // and 6 were cut off; with 985 stored it fails, and 5 are missing. More rows than reports sent
  // fails too.
  return acknowledged <= stored && stored <= sent;
}

// Linux gives VmRSS in kB. atoll starts behind the six characters of the label, skips the blanks
// and stops at the unit. The result is 0 when the status file cannot be read or has no such line.
long long ResidentKiB(pid_t pid) {
  std::ifstream status("/proc/" + std::to_string(pid) + "/status");
  std::string line;
  while (std::getline(status, line)) {
    if (line.rfind("VmRSS:", 0) == 0) return std::atoll(line.c_str() + 6);
  }
  return 0;
}

// Waits for korvane-tables to end and throws unless it exits with 0, death by a signal included.
// MeasureMemory needs that, as its build step reads the file its synth step wrote.
void RunTables(const std::vector<std::string>& args) {
  std::vector<std::string> all = {KORVANE_TABLES_PATH};
  all.insert(all.end(), args.begin(), args.end());
  std::vector<char*> argv;
  for (std::string& arg : all) argv.push_back(arg.data());
  argv.push_back(nullptr);
  pid_t pid = -1;
  if (posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ) != 0) {
    throw std::runtime_error("cannot start korvane-tables");
  }
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {
  }
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
    throw std::runtime_error("korvane-tables failed");
}

// The service's memory around 64 clients fetching the leaf table at once.
void MeasureMemory(const std::string& folder, int leaves) {
  const std::string data = folder + "/tree";
  std::filesystem::create_directories(data);
  RunTables({"synth", "--leaves", std::to_string(leaves), "--out", data + "/categories.tsv"});
  RunTables({"build", "--categories", data + "/categories.tsv", "--out", data});
  StandInOptions options;
  options.market = false;
  options.extraArgs = {"--data", data};
  StandIn standIn(options);
  const long long atReady = ResidentKiB(standIn.pid());
  const int port = PortOfUrl(standIn.serviceBaseA());
  // A start gate: each client connects, counts itself off and spins until the count is 0, so all
  // 64 connections are made before the first request goes out.
  std::atomic<int> waiting{64};
  std::atomic<long long> received{0};
  std::vector<std::thread> clients;
  for (int i = 0; i < 64; ++i) {
    clients.emplace_back([&] {
      const int fd = ConnectTo(port);
      --waiting;
      while (waiting > 0) std::this_thread::yield();
      SendAll(fd, "GET /soft/vexlo/vexlo_f2.txt?t=1 HTTP/1.1\r\nHost: 127.0.0.1\r\n\r\n");
      received += static_cast<long long>(ReadOneAnswer(fd, 60000).size());
      close(fd);
    });
  }
  for (std::thread& client : clients) client.join();
  // Read after all clients have joined, so it shows what the service still holds, not its peak
  // during the fetches. 100 MiB at ready and 108 MiB here print as 1.08x.
  const long long after = ResidentKiB(standIn.pid());
  std::printf(
      "memory      %d leaves: resident %.1f MiB at ready, %.1f MiB after 64 concurrent fetches "
      "of the leaf table (%.1f MiB sent): %.2fx (goal <= 1.1x)\n",
      leaves, static_cast<double>(atReady) / 1024, static_cast<double>(after) / 1024,
      static_cast<double>(received) / 1048576,
      static_cast<double>(after) / static_cast<double>(atReady));
}

// A flag given last, without its value, matches no branch and ends in the usage text. atoi turns a
// value that is not a number into 0, which the range check refuses for --seconds and which skips
// the memory part for --leaves.
int Main(int argc, char** argv) {
  int seconds = 3;
  int leaves = 200000;
  std::string stores = "both";
  for (int i = 1; i < argc; ++i) {
    const std::string flag = argv[i];
    if (flag == "--seconds" && i + 1 < argc) {
      seconds = std::atoi(argv[++i]);
    } else if (flag == "--store" && i + 1 < argc) {
      stores = argv[++i];
    } else if (flag == "--leaves" && i + 1 < argc) {
      leaves = std::atoi(argv[++i]);
    } else {
      std::fprintf(stderr,
                   "usage: korvane_bench_service_load [--seconds N] [--store "
                   "sqlite|postgresql|both] [--leaves N]\n");
      return 2;
    }
  }
  if (seconds < 1 || seconds > 60) {
    std::fprintf(stderr, "--seconds takes 1 to 60\n");
    return 2;
  }

  char pattern[] = "/tmp/korvane-load-XXXXXX";
  if (mkdtemp(pattern) == nullptr) throw std::runtime_error("cannot create a scratch folder");
  const std::string folder = pattern;
  const std::string script = folder + "/load.lua";
  // The temporary stream closes at the end of this statement, so the script is complete on disk
  // before wrk opens it.
  std::ofstream(script) << kScript;

  std::printf("%-10s  %-10s  %5s  %10s  %8s  %8s  %6s\n", "store", "endpoint", "conns", "req/s",
              "p50 ms", "p99 ms", "errors");
  bool complete = true;
  if (stores == "sqlite" || stores == "both") {
    complete = MeasureStore("sqlite", folder + "/reports.sqlite3", seconds, script) && complete;
  }
  if (stores == "postgresql" || stores == "both") {
    std::string whyNot;
    // A null result is reported with its reason but leaves the exit status alone, so a machine
    // without PostgreSQL can still pass.
    const std::unique_ptr<ScratchPostgres> postgres = ScratchPostgres::Start(&whyNot, true);
    if (postgres) {
      // The call stands left of &&, so this store is measured even when the SQLite run has already
      // made complete false.
      complete = MeasureStore("postgresql", postgres->NewDatabase(), seconds, script) && complete;
    } else {
      std::printf("postgresql  not measured: %s\n", whyNot.c_str());
    }
  }
  if (leaves > 0) MeasureMemory(folder, leaves);
  std::error_code ignored;
  std::filesystem::remove_all(folder, ignored);
  return complete ? 0 : 1;
}

}  // namespace
}  // namespace korvane::testing

int main(int argc, char** argv) {
  try {
    return korvane::testing::Main(argc, argv);
  } catch (const std::exception& e) {
    std::fprintf(stderr, "korvane_bench_service_load: %s\n", e.what());
    return 1;
  }
}
