// The main window at rest: how long from launch to its first paint, and how many processes
// and how much memory it holds a moment later, beside the same window without its browser
// view (a plain Qt window of the same widgets), and for scale the window whose browser has
// been started, as a command that needs it leaves it. Each figure comes from fresh processes, the
// two kinds launched in turn, and the medians are printed with their ratios.
//
//   korvane_bench_window_at_rest [rounds]     needs a display (xvfb-run -a ... works)
//
// Memory is summed over the window's process and every process it started: resident set
// (RSS, shared pages counted in each process) and proportional set (PSS, shared pages split).
#include <dirent.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <QApplication>
#include <QElapsedTimer>
#include <QEvent>
#include <QTemporaryDir>
#include <QTimer>
#include <QWebEngineView>
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "app/qt/form1.h"
#include "platform/qt/browser_profile.h"
#include "platform/qt/qt_setup.h"

extern char** environ;

namespace {

constexpr int kSettleMilliseconds = 1500;

// The ids of pid's descendants, from the parent links in /proc.
std::vector<int> Descendants(int pid) {
  std::vector<std::pair<int, int>> links;  // (child, parent)
  if (DIR* proc = opendir("/proc")) {
    while (dirent* entry = readdir(proc)) {
      const int child = std::atoi(entry->d_name);
      if (child <= 0) continue;
      std::ifstream stat("/proc/" + std::to_string(child) + "/stat");
      std::string line;
      std::getline(stat, line);
      const std::size_t close = line.rfind(')');
      if (close == std::string::npos) continue;
      std::istringstream rest(line.substr(close + 2));
      char state = 0;
      int parent = 0;
      rest >> state >> parent;
      links.emplace_back(child, parent);
    }
    closedir(proc);
  }
  std::vector<int> found{pid};
  for (std::size_t i = 0; i < found.size(); ++i) {
    for (const auto& [child, parent] : links) {
      if (parent == found[i]) found.push_back(child);
    }
  }
  return found;
}

long KibField(const std::string& file, const std::string& field) {
  std::ifstream in(file);
  std::string line;
  while (std::getline(in, line)) {
    if (line.rfind(field, 0) == 0) return std::atol(line.c_str() + field.size());
  }
  return 0;
}

enum class Kind { kWindow, kPlain, kBrowserStarted };
const char* const kChildFlags[] = {"--child", "--child-plain", "--child-browser-started"};

// The child: shows the window, reports the first paint, then the processes and memory.
int RunWindow(int argc, char** argv, Kind kind) {
  // A browser profile of its own, away from the seller's.
  QTemporaryDir data;
  qputenv("KORVANE_DATA_DIR", data.path().toLocal8Bit());
  korvane::PrepareQtProcess();
  QApplication app(argc, argv);
  korvane::BrowserProfile::Keeper browserProfile;
  korvane::Form1 form1(u"Korvane");
  if (kind == Kind::kPlain) delete form1.findChild<QWebEngineView*>("WebBrowser1");
  if (kind == Kind::kBrowserStarted) form1.WebBrowser1().Navigate(u"about:blank");

  struct PaintWatch : QObject {
    bool painted = false;
    bool eventFilter(QObject* watched, QEvent* event) override {
      if (event->type() == QEvent::Paint && !painted) {
        painted = true;
        std::printf("painted\n");
        std::fflush(stdout);
      }
      return QObject::eventFilter(watched, event);
    }
  } watch;
  form1.installEventFilter(&watch);
  form1.show();
  QTimer::singleShot(kSettleMilliseconds, [&] {
    long rss = 0;
    long pss = 0;
    const std::vector<int> tree = Descendants(static_cast<int>(getpid()));
    for (const int pid : tree) {
      rss += KibField("/proc/" + std::to_string(pid) + "/status", "VmRSS:");
      pss += KibField("/proc/" + std::to_string(pid) + "/smaps_rollup", "Pss:");
    }
    std::printf("%zu %ld %ld\n", tree.size(), rss, pss);
    std::fflush(stdout);
    app.quit();
  });
  return app.exec();
}

struct Sample {
  double paintMs = 0;
  double processes = 0, rssMiB = 0, pssMiB = 0;
};

Sample Launch(const char* self, Kind kind) {
  int out[2];
  if (pipe(out) != 0) std::abort();
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, out[1], STDOUT_FILENO);
  posix_spawn_file_actions_addclose(&actions, out[0]);
  std::vector<std::string> args = {self, kChildFlags[static_cast<int>(kind)]};
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, self, &actions, nullptr, argv.data(), environ) != 0) std::abort();
  close(out[1]);
  FILE* lines = fdopen(out[0], "r");
  Sample s;
  char line[256];
  if (std::fgets(line, sizeof line, lines) == nullptr) std::abort();
  s.paintMs =
      std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
  long processes = 0, rss = 0, pss = 0;
  if (std::fgets(line, sizeof line, lines) == nullptr ||
      std::sscanf(line, "%ld %ld %ld", &processes, &rss, &pss) != 3) {
    std::abort();
  }
  std::fclose(lines);
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  s.processes = static_cast<double>(processes);
  s.rssMiB = static_cast<double>(rss) / 1024;
  s.pssMiB = static_cast<double>(pss) / 1024;
  return s;
}

double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

}  // namespace

int main(int argc, char** argv) {
  for (const Kind kind : {Kind::kWindow, Kind::kPlain, Kind::kBrowserStarted}) {
    if (argc > 1 && std::string(argv[1]) == kChildFlags[static_cast<int>(kind)]) {
      return RunWindow(argc, argv, kind);
    }
  }
  const int rounds = argc > 1 ? std::atoi(argv[1]) : 7;
  std::vector<Sample> window, plain, started;
  for (int i = 0; i < rounds; ++i) {
    // Alternating which goes first keeps a drift in the machine's load out of the ratio.
    if (i % 2 == 0) {
      window.push_back(Launch(argv[0], Kind::kWindow));
      plain.push_back(Launch(argv[0], Kind::kPlain));
    } else {
      plain.push_back(Launch(argv[0], Kind::kPlain));
      window.push_back(Launch(argv[0], Kind::kWindow));
    }
    started.push_back(Launch(argv[0], Kind::kBrowserStarted));
  }
  auto median = [](const std::vector<Sample>& samples, double Sample::*field) {
    std::vector<double> values;
    for (const Sample& s : samples) values.push_back(s.*field);
    return Median(values);
  };
  std::printf("%-18s %12s %12s %8s %16s\n", "median", "main window", "plain window", "ratio",
              "browser started");
  const struct {
    const char* name;
    double Sample::*field;
  } rows[] = {{"first paint, ms", &Sample::paintMs},
              {"processes", &Sample::processes},
              {"memory RSS, MiB", &Sample::rssMiB},
              {"memory PSS, MiB", &Sample::pssMiB}};
  for (const auto& row : rows) {
    const double w = median(window, row.field);
    const double p = median(plain, row.field);
    std::printf("%-18s %12.1f %12.1f %7.2fx %16.1f\n", row.name, w, p, p > 0 ? w / p : 0.0,
                median(started, row.field));
  }
  return 0;
}
