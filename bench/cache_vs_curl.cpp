// korvane-cli with its kept copies of the service's files, beside curl of the same files, on a
// synthetic tree served with validators (ETag, Last-Modified, 304) by a loopback front that
// hands out korvane-service's own files. The two sides are launched in turn (which goes first
// alternates); medians of the times and of the paired ratios are printed.
//
//   korvane_bench_cache lookup [leaves=200000] [rounds=11]
//       typed-catID lookup, warm (copies kept) vs curl of the three files with If-None-Match,
//       each answered 304; cold (no copies) vs plain curl of the three files; and, for scale,
//       with a bound too small to keep anything
//   korvane_bench_cache find [leaves=200000] [rounds=11]
//       korvane-cli find, warm (copies and index kept) vs the warm typed-catID lookup, and
//       find's peak memory
//   korvane_bench_cache batch [leaves=200000] [rounds=5]
//       korvane-cli batch of 200 goods addresses, warm, vs one curl of the same goods pages
//       and the three files with If-None-Match
//
// Everything listens on loopback only.
#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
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
#include <functional>
#include <string>
#include <vector>

#include "bench/batch_goods.h"
#include "testing/stand_in.h"
#include "testing/validating_server.h"
#include "tools/lib/category_tree.h"

extern char** environ;

namespace korvane {
namespace {
namespace fs = std::filesystem;

struct Timing {
  double seconds = 0;
  double peakMiB = 0;  // the process's largest resident set
};

// Our own binary, started afresh to launch the measured one: a child spawned from this process
// would count this process's memory in its peak (the child shares it until it execs).
std::string self;

Timing Time(const std::vector<std::string>& command) {
  std::vector<std::string> args = {self, "peak"};
  args.insert(args.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  int pipeFds[2];
  if (pipe(pipeFds) != 0) std::exit(1);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, pipeFds[1], 3);
  posix_spawn_file_actions_addclose(&actions, pipeFds[0]);
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  close(pipeFds[1]);
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  char text[96] = {};
  const ssize_t n = read(pipeFds[0], text, sizeof text - 1);
  close(pipeFds[0]);
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0 || n <= 0) {
    std::fprintf(stderr, "%s failed\n", command.front().c_str());
    std::exit(1);
  }
  double seconds = 0, peakKiB = 0;
  std::sscanf(text, "%lf %lf", &seconds, &peakKiB);
  return {seconds, peakKiB / 1024.0};
}

// "peak COMMAND...": runs COMMAND with its output thrown away and writes its time from launch
// to exit in seconds and its peak resident set in KiB to descriptor 3; fails when it fails.
int Peak(char** command) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t pid = fork();
  if (pid == 0) {
    const int null = open("/dev/null", O_WRONLY);
    dup2(null, STDOUT_FILENO);
    dup2(null, STDERR_FILENO);
    close(3);
    execv(command[0], command);
    _exit(127);
  }
  int status = 0;
  rusage usage{};
  wait4(pid, &status, 0, &usage);
  const double seconds =
      std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return 1;
  const std::string text = std::to_string(seconds) + " " + std::to_string(usage.ru_maxrss);
  return write(3, text.data(), text.size()) > 0 ? 0 : 1;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

// before runs ahead of each launch of ours, outside its time.
void Compare(const std::string& what, const std::vector<std::string>& ours,
             const std::vector<std::string>& reference, int rounds, const char* referenceName,
             const std::function<void()>& before = {}) {
  const auto runOurs = [&] {
    if (before) before();
    return Time(ours);
  };
  runOurs();
  Time(reference);
  std::vector<double> a, b, ratios, peaks;
  for (int i = 0; i < rounds; ++i) {
    Timing x, y;
    if (i % 2 == 0) {
      x = runOurs();
      y = Time(reference);
    } else {
      y = Time(reference);
      x = runOurs();
    }
    a.push_back(x.seconds);
    b.push_back(y.seconds);
    ratios.push_back(x.seconds / y.seconds);
    peaks.push_back(x.peakMiB);
  }
  std::printf("%s: %.1f ms vs %s %.1f ms, paired ratio %.2fx (medians of %d; peak %.1f MiB)\n",
              what.c_str(), 1000 * Median(a), referenceName, 1000 * Median(b), Median(ratios),
              rounds, Median(peaks));
  std::fflush(stdout);
}

const char* const kFiles[] = {"vexlo/get_lm2.asp", "vexlo/vexlo_f1.txt", "vexlo/vexlo_f2.txt"};
const char* const kQueries[] = {"?na=bench&t=192212121", "?t=12413221", "?t=12413221"};

// A synthetic tree in dir, korvane-service over it, and the validating front over its files.
struct Rig {
  explicit Rig(int leaves, bool goods = false)
      : dir(fs::temp_directory_path() / ("korvane-bench-cache-" + std::to_string(getpid()))) {
    fs::create_directories(dir);
    Time({KORVANE_TABLES_PATH, "synth", "--leaves", std::to_string(leaves), "--out",
          (dir / "categories.tsv").string()});
    catId = LastLeaf();
    if (goods) goodsPaths = bench::WriteBatchGoods(dir);
    standIn = std::make_unique<testing::StandIn>(std::vector<std::string>{"--data", dir.string()});
    for (std::size_t k = 0; k < 3; ++k) {
      front.Serve(std::string("/soft/") + kFiles[k],
                  testing::HttpGet(standIn->serviceBaseA() + kFiles[k] + kQueries[k]).body);
      tags.push_back(testing::HttpGet(front.Base() + kFiles[k]).ok() ? Tag(front.Base() + kFiles[k])
                                                                     : "");
    }
    setenv("KORVANE_DATA_DIR", (dir / "data").c_str(), 1);
  }
  ~Rig() {
    standIn.reset();
    fs::remove_all(dir);
  }

  static std::string Tag(const std::string& url) {
    // The front's tag is "<version>-<size>"; asked once to learn it.
    const testing::HttpReply reply = testing::HttpGet(url);
    return "\"1-" + std::to_string(reply.body.size()) + "\"";
  }

  std::string LastLeaf() const {
    std::ifstream tsv(dir / "categories.tsv");
    std::string line, last;
    while (std::getline(tsv, line)) {
      std::vector<std::string> cells;
      std::size_t start = 0;
      for (std::size_t tab = line.find('\t'); tab != std::string::npos;
           tab = line.find('\t', start)) {
        cells.push_back(line.substr(start, tab - start));
        start = tab + 1;
      }
      cells.push_back(line.substr(start));
      if (cells.size() >= 5 && cells[2] == "4" && cells[4] == "1") last = cells[0];
    }
    return last;
  }

  std::vector<std::string> Cli(const std::vector<std::string>& args) const {
    std::vector<std::string> cli = {KORVANE_CLI_PATH};
    for (const std::string& arg : standIn->SetArgs()) cli.push_back(arg);
    cli.insert(cli.end(),
               {"--set", "ServiceBaseA=" + front.Base(), "--set", "ServiceBaseB=" + front.Base()});
    cli.insert(cli.end(), args.begin(), args.end());
    return cli;
  }
  // curl of the three files (conditional: with each one's tag) and then of extra addresses.
  std::vector<std::string> Curl(bool conditional, const std::vector<std::string>& extra = {}) {
    std::vector<std::string> curl = {"/usr/bin/curl"};
    for (std::size_t k = 0; k < 3; ++k) {
      if (k > 0) curl.push_back("--next");
      curl.insert(curl.end(), {"-s", "-o", "/dev/null"});
      if (conditional) curl.insert(curl.end(), {"-H", "If-None-Match: " + tags[k]});
      curl.push_back(front.Base() + kFiles[k] + kQueries[k]);
    }
    for (const std::string& url : extra)
      curl.insert(curl.end(), {"--next", "-s", "-o", "/dev/null", url});
    return curl;
  }
  void ClearCache() const { fs::remove_all(dir / "data"); }

  fs::path dir;
  std::string catId;
  std::vector<std::string> goodsPaths;
  std::unique_ptr<testing::StandIn> standIn;
  testing::ValidatingServer front;
  std::vector<std::string> tags;
};

int LookupBench(int leaves, int rounds) {
  Rig rig(leaves);
  const std::string on = " on " + std::to_string(leaves) + " leaves";
  const std::vector<std::string> lookup = rig.Cli({"lookup", rig.catId});
  Compare("typed catID lookup, warm" + on, lookup, rig.Curl(true), rounds, "curl (304s)");
  Compare("typed catID lookup, cold" + on, lookup, rig.Curl(false), rounds, "curl",
          [&] { rig.ClearCache(); });
  // For scale, the same with nothing kept: what writing the copies costs.
  std::vector<std::string> keepingNothing =
      rig.Cli({"--set", "CacheMaxBytes=1", "lookup", rig.catId});
  Compare("typed catID lookup, nothing kept" + on, keepingNothing, rig.Curl(false), rounds, "curl",
          [&] { rig.ClearCache(); });
  return 0;
}

int FindBench(int leaves, int rounds) {
  Rig rig(leaves);
  const std::string on = " on " + std::to_string(leaves) + " leaves";
  // Two words that many leaves of the synthetic tree hold, in their names and above them.
  Compare("find, warm" + on, rig.Cli({"find", "儿童", "收纳", "--limit", "20"}),
          rig.Cli({"lookup", rig.catId}), rounds, "lookup warm");
  return 0;
}

int BatchBench(int leaves, int rounds) {
  Rig rig(leaves, true);
  std::vector<std::string> list;
  for (const std::string& path : rig.goodsPaths) list.push_back(rig.standIn->marketBase() + path);
  {
    std::ofstream out(rig.dir / "list.txt");
    for (const std::string& url : list) out << url << "\n";
  }
  Compare("batch of 200, warm, on " + std::to_string(leaves) + " leaves",
          rig.Cli({"batch", (rig.dir / "list.txt").string(), "-o", (rig.dir / "out.xlsx").string(),
                   "--quiet"}),
          rig.Curl(true, list), rounds, "curl (304s)");
  return 0;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "";
  if (mode == "peak" && argc > 2) return korvane::Peak(argv + 2);
  korvane::self = std::filesystem::canonical("/proc/self/exe").string();
  auto number = [&](int at, int fallback) { return argc > at ? std::atoi(argv[at]) : fallback; };
  if (mode == "lookup") return korvane::LookupBench(number(2, 200000), number(3, 11));
  if (mode == "find") return korvane::FindBench(number(2, 200000), number(3, 11));
  if (mode == "batch") return korvane::BatchBench(number(2, 200000), number(3, 5));
  std::fprintf(stderr, "usage: %s lookup|find|batch [leaves] [rounds]\n", argv[0]);
  return 64;
}
