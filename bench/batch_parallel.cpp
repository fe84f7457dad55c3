// Wall time and peak memory of korvane-cli batch over 200 addresses on a marketplace that
// takes 50 ms per goods page, one fetch at a time and several at once. Prints one line per run
// and whether the time stays within 1.3 times 200 x 50 ms / parallel fetches.
//   korvane_bench_batch_parallel [parallel fetches ...]     (default: 1 4)

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/stand_in.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::SampleGoodsCase;
using korvane::testing::StandIn;

constexpr int kAddresses = 200;
constexpr int kPageDelayMs = 50;

struct Run {
  // Stays -1 when the fork failed or the child ended on a signal. A failed setup or exec in the
  // child shows as 127.
  int status = -1;
  double seconds = 0;
  long peakKiB = 0;
};

Run RunCli(std::vector<std::string> argv, const fs::path& folder) {
  const auto start = std::chrono::steady_clock::now();
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0 || ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  rusage usage{};
  // wait4 reports the usage of this child alone, so the peak of an earlier, larger run cannot
  // carry over into this one.
  if (child > 0 && ::wait4(child, &status, 0, &usage) == child && WIFEXITED(status)) {
    run.status = WEXITSTATUS(status);
  }
  run.seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  run.peakKiB = usage.ru_maxrss;
  return run;
}

}  // namespace

int main(int argc, char** argv) {
  std::vector<int> parallels;
  for (int i = 1; i < argc; ++i) parallels.push_back(std::atoi(argv[i]));
  if (parallels.empty()) parallels = {1, 4};

  std::string pattern = (fs::temp_directory_path() / "korvane-bench-batch-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;
  StandIn standIn(std::vector<std::string>{"--page-delay", std::to_string(kPageDelayMs)});
  {
    // The inner block closes the stream, so the list is flushed to disk before a child reads it.
    std::ofstream list(folder / "list.txt");
    for (int i = 0; i < kAddresses; ++i) list << standIn.GoodsUrl(SampleGoodsCase("open")) << "\n";
  }

  bool allWithin = true;
  for (const int parallel : parallels) {
    std::vector<std::string> args = {KORVANE_CLI_PATH};
    for (const std::string& a : standIn.SetArgs()) args.push_back(a);
    args.insert(args.end(), {"--set", "BatchParallelFetches=" + std::to_string(parallel), "batch",
                             "list.txt", "-o", (folder / "out.xlsx").string(), "--quiet"});
    const Run run = RunCli(args, folder);
    // The delays alone add up to 200 x 50 ms = 10 s, so the goal is 13 s for one fetch and 3.25 s
    // for four.
    const double goal = 1.3 * kAddresses * kPageDelayMs / 1000.0 / parallel;
    const bool within = run.status == 0 && run.seconds <= goal && run.peakKiB < 50 * 1024;
    allWithin = allWithin && within;
    std::printf(
        "parallel fetches %2d: %6.2f s (goal <= %.2f s), peak memory %5.1f MB (goal < 50 MB), "
        "exit %d: %s\n",
        parallel, run.seconds, goal, static_cast<double>(run.peakKiB) / 1024.0, run.status,
        within ? "within" : "OUTSIDE");
  }
  fs::remove_all(folder);
  return allWithin ? 0 : 1;
}
