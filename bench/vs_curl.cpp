// Whole processes side by side with curl fetching the same addresses, the floor of the work:
// the server's answers plus one pass over each body. The two are launched in turn (which goes
// first alternates), and the medians of the times and of the paired ratios are printed.
//
//   korvane_bench_vs_curl fetch  [MB=10] [rounds=11]     HttpGetText of a GBK body of MB MiB
//                                                       (korvane_bench_fetch_child) vs
//                                                       curl -s -o /dev/null
//   korvane_bench_vs_curl lookup [leaves=50000] [rounds=11]
//                                                       korvane-cli lookup of a typed catID on
//                                                       tables of that many leaves vs curl of
//                                                       the rule set and both table files
//   korvane_bench_vs_curl batch  [leaves=200000] [rounds=5]
//                                                       korvane-cli batch of 200 goods addresses
//                                                       on tables of that many leaves vs one curl
//                                                       of the rule set, both tables and the 200
//                                                       goods pages
//   korvane_bench_vs_curl start  [leaves=200000] [rounds=11]
//                                                       korvane-service from launch to ready
//
// Everything listens on loopback only.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/time.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "bench/batch_goods.h"
#include "testing/raw_server.h"
#include "testing/stand_in.h"
#include "tools/lib/category_tree.h"

extern char** environ;

namespace korvane {
namespace {

struct Timing {
  double seconds = 0;  // from launch to exit
  double cpu = 0;      // user and system seconds of the process
};

// Aborts when the program fails.
Timing Time(const std::vector<std::string>& command, bool quiet = true) {
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (quiet) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  posix_spawn_file_actions_destroy(&actions);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
    std::fprintf(stderr, "%s failed\n", argv[0]);
    std::exit(1);
  }
  const auto inSeconds = [](const timeval& t) {
    return static_cast<double>(t.tv_sec) + 1e-6 * static_cast<double>(t.tv_usec);
  };
  return {seconds, inSeconds(usage.ru_utime) + inSeconds(usage.ru_stime)};
}

double Run(const std::vector<std::string>& command, bool quiet = true) {
  return Time(command, quiet).seconds;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

void Compare(const char* what, const std::vector<std::string>& ours,
             const std::vector<std::string>& reference, int rounds) {
  Run(ours);  // warm the caches of both once
  Run(reference);
  std::vector<double> a, b, ratios, cpuA, cpuB;
  for (int i = 0; i < rounds; ++i) {
    Timing x, y;
    if (i % 2 == 0) {
      x = Time(ours);
      y = Time(reference);
    } else {
      y = Time(reference);
      x = Time(ours);
    }
    a.push_back(x.seconds);
    b.push_back(y.seconds);
    ratios.push_back(x.seconds / y.seconds);
    cpuA.push_back(x.cpu);
    cpuB.push_back(y.cpu);
  }
  std::printf(
      "%s: %.1f ms vs curl %.1f ms, paired ratio %.2fx (medians of %d; CPU %.1f ms vs %.1f ms)\n",
      what, 1000 * Median(a), 1000 * Median(b), Median(ratios), rounds, 1000 * Median(cpuA),
      1000 * Median(cpuB));
}

std::string Curl() { return "/usr/bin/curl"; }

// A GBK text of about bytes bytes: category-table-like records with Chinese names.
std::string GbkBody(std::size_t bytes) {
  const std::string record = "#2000001*i100001d\xB7\xFE\xD7\xB0\xD0\xAC\xB0\xFC^\xC5\xAE\xD7\xB0";
  std::string body;
  body.reserve(bytes + record.size());
  while (body.size() < bytes) body += record;
  return body;
}

int FetchBench(int megabytes, int rounds) {
  const std::string body = GbkBody(static_cast<std::size_t>(megabytes) << 20);
  testing::RawServer server("HTTP/1.1 200 OK\r\nContent-Type: text/plain\r\nContent-Length: " +
                            std::to_string(body.size()) + "\r\n\r\n" + body);
  const std::string url = testing::LoopbackUrl(server.Port(), "/soft/vexlo/vexlo_f2.txt");
  Compare(("HttpGetText of " + std::to_string(megabytes) + " MiB GBK").c_str(),
          {KORVANE_FETCH_CHILD_PATH, url}, {Curl(), "-s", "-o", "/dev/null", url}, rounds);
  return 0;
}

// A data folder with a synthetic tree of leaves leaves; its first published leaf's catID.
std::string SyntheticData(const std::filesystem::path& dir, int leaves) {
  std::filesystem::create_directories(dir);
  Run({KORVANE_TABLES_PATH, "synth", "--leaves", std::to_string(leaves), "--out",
       (dir / "categories.tsv").string()});
  std::ifstream tsv(dir / "categories.tsv");
  std::string line;
  std::string lastLeaf;
  while (std::getline(tsv, line)) {
    // catID, parent, level, name, published: a level-4 published row is a leaf.
    std::vector<std::string> cells;
    std::size_t start = 0;
    for (std::size_t tab = line.find('\t'); tab != std::string::npos;
         tab = line.find('\t', start)) {
      cells.push_back(line.substr(start, tab - start));
      start = tab + 1;
    }
    cells.push_back(line.substr(start));
    if (cells.size() >= 5 && cells[2] == "4" && cells[4] == "1") lastLeaf = cells[0];
  }
  return lastLeaf;
}

int LookupBench(int leaves, int rounds) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()));
  const std::string catId = SyntheticData(dir, leaves);
  int status = 0;
  {
    testing::StandIn standIn(std::vector<std::string>{"--data", dir.string()});
    std::vector<std::string> cli = {KORVANE_CLI_PATH};
    for (const std::string& arg : standIn.SetArgs()) cli.push_back(arg);
    cli.insert(cli.end(), {"lookup", catId});
    const std::string base = standIn.serviceBaseA();
    Compare(("typed catID lookup on " + std::to_string(leaves) + " leaves").c_str(), cli,
            {Curl(), "-s", "-o", "/dev/null", base + "vexlo/get_lm2.asp?na=bench", "-o",
             "/dev/null", base + "vexlo/vexlo_f1.txt?t=12413221", "-o", "/dev/null",
             base + "vexlo/vexlo_f2.txt?t=12413221"},
            rounds);
  }
  std::filesystem::remove_all(dir);
  return status;
}

int BatchBench(int leaves, int rounds) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()));
  SyntheticData(dir, leaves);
  const std::vector<std::string> paths = bench::WriteBatchGoods(dir);
  {
    testing::StandIn standIn(std::vector<std::string>{"--data", dir.string()});
    {
      std::ofstream list(dir / "list.txt");
      for (const std::string& path : paths) list << standIn.marketBase() << path << "\n";
    }
    std::vector<std::string> cli = {KORVANE_CLI_PATH};
    for (const std::string& arg : standIn.SetArgs()) cli.push_back(arg);
    cli.insert(cli.end(), {"batch", (dir / "list.txt").string(), "-o", (dir / "out.xlsx").string(),
                           "--quiet"});
    const std::string base = standIn.serviceBaseA();
    std::vector<std::string> curl = {Curl(), "-s"};
    std::vector<std::string> urls = {base + "vexlo/get_lm2.asp?na=bench&t=1993221",
                                     base + "vexlo/vexlo_f1.txt?t=12413221",
                                     base + "vexlo/vexlo_f2.txt?t=12413221"};
    for (const std::string& path : paths) urls.push_back(standIn.marketBase() + path);
    for (const std::string& url : urls) curl.insert(curl.end(), {"-o", "/dev/null", url});
    Compare(
        ("batch of " + std::to_string(paths.size()) + " on " + std::to_string(leaves) + " leaves")
            .c_str(),
        cli, curl, rounds);
  }
  std::filesystem::remove_all(dir);
  return 0;
}

int StartBench(int leaves, int rounds) {
  const std::filesystem::path dir =
      std::filesystem::temp_directory_path() / ("korvane-bench-" + std::to_string(getpid()));
  SyntheticData(dir, leaves);
  const auto since = [](std::chrono::steady_clock::time_point start) {
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  };
  std::vector<double> seconds, toReady;
  for (int i = 0; i < rounds; ++i) {
    const auto start = std::chrono::steady_clock::now();
    {
      testing::StandIn standIn(std::vector<std::string>{"--data", dir.string()});
      toReady.push_back(since(start));
    }
    seconds.push_back(since(start));
  }
  std::printf(
      "korvane-service with %d leaves, launch to ready and stopped: %.2f s (to ready %.2f s; "
      "medians of %d)\n",
      leaves, Median(seconds), Median(toReady), rounds);
  std::filesystem::remove_all(dir);
  return 0;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  auto number = [&](int at, int fallback) { return argc > at ? std::atoi(argv[at]) : fallback; };
  if (mode == "fetch") return korvane::FetchBench(number(2, 10), number(3, 11));
  if (mode == "lookup") return korvane::LookupBench(number(2, 50000), number(3, 11));
  if (mode == "batch") return korvane::BatchBench(number(2, 200000), number(3, 5));
  if (mode == "start") return korvane::StartBench(number(2, 200000), number(3, 11));
  std::fprintf(
      stderr,
      "usage: %s fetch [MB] [rounds] | lookup [leaves] [rounds] | batch [leaves] [rounds] | "
      "start [leaves] [rounds]\n",
      argv[0]);
  return 64;
}
