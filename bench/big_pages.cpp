// Peak memory of korvane-cli on goods pages of tens of megabytes from a loopback server: one
// lookup against 3 x its body, and a batch of 16 such pages against BatchParallelFetches x 3 x
// the goods-page bound. The pages are the stand-in's open goods page padded with ASCII (the
// costliest text per byte) and sent with their length.
//   korvane_bench_big_pages [--cli PATH] [--without-page-bound] [--parallel N]
// --cli measures another build of korvane-cli; --without-page-bound is for one that does not
// know the setting MaxGoodsPageBytes.

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/hostile_server.h"
#include "testing/stand_in.h"

namespace {

namespace fs = std::filesystem;
using korvane::testing::HostileServer;
using korvane::testing::Reply;
using korvane::testing::SampleGoodsCase;
using korvane::testing::StandIn;

constexpr std::uint64_t kMiB = std::uint64_t{1} << 20;
constexpr std::uint64_t kBigPage = 63'000'000;  // the page of the first measurement
constexpr std::uint64_t kBound = 16 * kMiB;     // MaxGoodsPageBytes' default
constexpr int kBatchPages = 16;

struct Run {
  int status = -1;
  long peakKiB = 0;
};

// A child forked from this process starts with its pages mapped, and its peak would count
// them: so a fresh copy of this program, small, starts korvane-cli and tells its peak.
int MeasureChild(std::vector<std::string> argv) {
  const pid_t child = ::fork();
  if (child == 0) {
    const int null = ::open("/dev/null", O_WRONLY);
    if (null < 0 || ::dup2(null, 1) < 0 || ::dup2(null, 2) < 0) ::_exit(127);
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  int status = 0;
  rusage usage{};
  if (child < 0 || ::wait4(child, &status, 0, &usage) != child || !WIFEXITED(status)) return 1;
  std::printf("%d %ld\n", WEXITSTATUS(status), usage.ru_maxrss);
  return 0;
}

Run RunCli(std::vector<std::string> argv, const fs::path& folder) {
  argv.insert(argv.begin(), {"/proc/self/exe", "--measure"});
  const fs::path result = folder / "measured.txt";
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(result.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || ::dup2(out, 1) < 0 || ::chdir(folder.c_str()) != 0) ::_exit(127);
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  Run run;
  int status = 0;
  if (child > 0) ::waitpid(child, &status, 0);
  std::ifstream(result) >> run.status >> run.peakKiB;
  return run;
}

// The open goods page grown to bytes with a comment after its data.
std::string PaddedPage(const std::string& page, std::uint64_t bytes) {
  const std::string open = "<!--", close = "-->";
  const std::size_t fill = bytes - page.size() - open.size() - close.size();
  return page + open + std::string(fill, 'x') + close;
}

bool Report(const char* what, const Run& run, int wantStatus, double goalMiB) {
  const double peak = static_cast<double>(run.peakKiB) / 1024.0;
  const bool within = run.status == wantStatus && peak < goalMiB;
  std::printf("%-58s peak %7.1f MiB (goal < %6.1f MiB), exit %d: %s\n", what, peak, goalMiB,
              run.status, within ? "within" : "OUTSIDE");
  return within;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 2 && std::string(argv[1]) == "--measure") {
    return MeasureChild(std::vector<std::string>(argv + 2, argv + argc));
  }
  std::string cli = KORVANE_CLI_PATH;
  bool pageBound = true;
  int parallel = 4;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--cli" && i + 1 < argc) {
      cli = argv[++i];
    } else if (arg == "--parallel" && i + 1 < argc) {
      parallel = std::atoi(argv[++i]);
    } else if (arg == "--without-page-bound") {
      pageBound = false;
    } else {
      std::fprintf(stderr, "usage: %s [--cli PATH] [--without-page-bound] [--parallel N]\n",
                   argv[0]);
      return 64;
    }
  }
  std::string pattern = (fs::temp_directory_path() / "korvane-bench-pages-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) return 1;
  const fs::path folder = pattern;

  StandIn standIn;
  const auto goods = SampleGoodsCase("open");
  const std::string page = korvane::testing::HttpGet(standIn.GoodsUrl(goods)).body;
  HostileServer market;
  market.Answer("/big.html", Reply(200, PaddedPage(page, kBigPage)));
  market.Answer("/bound.html", Reply(200, PaddedPage(page, kBound - 4096)));
  // Without a length nothing can be reserved up front; it holds no goods data ("x" only).
  korvane::testing::HostileReply unsized;
  unsized.hugeBytes = kBigPage;
  market.Answer("/unsized.html", unsized);
  const std::string query = "?goods_id=" + goods.goodsId;
  const std::string hostPort = market.Url("").substr(std::string("http://").size());

  std::vector<std::string> base = {cli};
  for (const std::string& a : standIn.SetArgs()) base.push_back(a);
  base.insert(base.end(), {"--set", "MarketWebDomains=" + hostPort + ",localhost"});

  bool allWithin = true;
  for (const char* path : {"/big.html", "/unsized.html"}) {
    std::vector<std::string> args = base;
    // Let the big page through: the point is what a page that is taken costs.
    if (pageBound) {
      args.insert(args.end(), {"--set", "MaxGoodsPageBytes=" + std::to_string(64 * kMiB)});
    }
    args.insert(args.end(), {"lookup", market.Url(path + query)});
    const bool sized = std::string(path) == "/big.html";
    // The unsized page is no goods page: without a login window that is exit 3.
    allWithin &=
        Report(sized ? "lookup, one 63 MB page" : "lookup, one 63 MB page without a length",
               RunCli(args, folder), sized ? 0 : 3, 3.0 * static_cast<double>(kBigPage) / kMiB);
  }
  for (const char* path : {"/bound.html", "/big.html"}) {
    {
      std::ofstream list(folder / "list.txt");
      for (int i = 0; i < kBatchPages; ++i) list << market.Url(path + query) << "\n";
    }
    std::vector<std::string> args = base;
    args.insert(args.end(), {"--set", "BatchParallelFetches=" + std::to_string(parallel), "batch",
                             "list.txt", "-o", (folder / "out.xlsx").string(), "--quiet"});
    const bool atBound = std::string(path) == "/bound.html";
    // Pages over the bound fail as a broken transfer, 8 in a row end the run: exit 7.
    const int want = atBound || !pageBound ? 0 : 7;
    const std::string what = "batch, 16 pages of " +
                             std::string(atBound ? "16 MiB (just within the bound)" : "63 MB") +
                             ", " + std::to_string(parallel) + " at a time";
    allWithin &= Report(what.c_str(), RunCli(args, folder), want,
                        static_cast<double>(parallel) * 3.0 * kBound / kMiB);
  }
  fs::remove_all(folder);
  return allWithin ? 0 : 1;
}
