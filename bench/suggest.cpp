// Category suggestions for goods titles, measured:
//
//   korvane_bench_suggest accuracy [categories.tsv] [titles.tsv]
//     right leaf first and among the first three over the titles' test part, with the tree
//     alone and with the example part learnt (defaults: the bundled tree and bench/data).
//   korvane_bench_suggest speed [leaves] [rounds]
//     korvane-cli suggest of one title beside korvane-cli lookup of a typed catID on the same
//     synthetic tables served by korvane-service (paired, medians), suggest --file of 200
//     titles, and one suggest with no leaves kept from an earlier run.
//   korvane_bench_suggest learn [examples]
//     korvane-cli learn of a text file of that many examples (default 100,000) on the bundled
//     tree: wall time and the size of the history file.
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "suggest/suggester.h"
#include "testing/stand_in.h"
#include "text/text.h"

extern char** environ;

namespace korvane {
namespace {

namespace fs = std::filesystem;

// Ends the process when the file cannot be opened. Empty cells inside a row are kept, but one
// after a last tab is lost: "a", tab, tab, "b" gives three cells, while "a", tab gives one.
// Callers therefore check the row's size before they index it.
std::vector<std::vector<std::string>> ReadTsv(const fs::path& file) {
  std::ifstream in(file);
  if (!in) {
    std::fprintf(stderr, "cannot read %s\n", file.c_str());
    std::exit(1);
  }
  std::vector<std::vector<std::string>> rows;
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    std::vector<std::string> cells;
    std::stringstream cut(line);
    for (std::string cell; std::getline(cut, cell, '\t');) cells.push_back(cell);
    if (!cells.empty()) rows.push_back(cells);
  }
  return rows;
}

// The published leaves of a categories.tsv, with the paths the tables give them.
std::vector<CategoryMatch> PublishedLeaves(const fs::path& file) {
  struct Node {
    std::string parent, name;
    bool published, hasChild = false;
  };
  std::map<std::string, Node> nodes;
  std::vector<std::string> order;
  for (const auto& row : ReadTsv(file)) {
    if (row.size() < 5) continue;
    // The cells used are 0 for the id, 1 for the parent's id, 3 for the name and 4 for the
    // published mark; only "1" counts as published.
    nodes[row[0]] = {row[1], row[3], row[4] == "1"};
    order.push_back(row[0]);
  }
  // This needs a pass of its own, since a child's row may stand before its parent's. An
  // unpublished child counts too: its parent is then no leaf.
  for (const auto& [id, node] : nodes) {
    if (const auto parent = nodes.find(node.parent); parent != nodes.end()) {
      parent->second.hasChild = true;
    }
  }
  std::vector<CategoryMatch> leaves;
  // Walking order instead of nodes keeps the leaves in the file's order; the map would give them
  // sorted by id.
  for (const std::string& id : order) {
    const Node& node = nodes[id];
    if (node.hasChild || !node.published) continue;
    std::string path = node.name;
    // Climbs from parent to parent and puts each name in front, so C under B under A becomes
    // "A==>B==>C". It stops at the first parent id without a row, so the parents must not form a
    // circle.
    for (auto up = nodes.find(node.parent); up != nodes.end(); up = nodes.find(up->second.parent)) {
      path = up->second.name + "==>" + path;
    }
    leaves.push_back({FromUtf8(id), FromUtf8(path)});
  }
  return leaves;
}

int Accuracy(const fs::path& categories, const fs::path& titles) {
  const std::vector<CategoryMatch> leaves = PublishedLeaves(categories);
  std::vector<LabelledTitle> examples, tests;
  for (const auto& row : ReadTsv(titles)) {
    if (row.size() < 3) continue;
    (row[0] == "example" ? examples : tests).push_back({FromUtf8(row[1]), FromUtf8(row[2])});
  }
  // Asks for three suggestions per test title and notes where the wanted leaf stands. Of 200
  // titles, 120 right at first place and 30 at second or third print as 60.0% and 75.0%.
  const auto measure = [&](const Suggester& suggester, const char* what, bool verbose) {
    int first = 0, three = 0;
    for (const LabelledTitle& t : tests) {
      const std::vector<Suggestion> found = suggester.Suggest(t.title, 3);
      const auto at = std::find_if(found.begin(), found.end(),
                                   [&](const Suggestion& s) { return s.catId == t.catId; });
      // With no suggestions begin() equals end(), so the second test keeps an empty answer from
      // counting as a hit.
      first += at == found.begin() && at != found.end() ? 1 : 0;
      three += at != found.end() ? 1 : 0;
      if (verbose && (found.empty() || found[0].catId != t.catId)) {
        std::fprintf(stderr, "  miss: %s -> %s (want %s)\n", ToUtf8(t.title).c_str(),
                     found.empty() ? "none" : ToUtf8(found[0].path).c_str(),
                     ToUtf8(suggester.PathOf(t.catId)).c_str());
      }
    }
    const double n = static_cast<double>(tests.size());
    std::printf("%s: first %.1f%%, among the first three %.1f%% (%zu test titles, %zu leaves)\n",
                what, 100 * first / n, 100 * three / n, tests.size(), leaves.size());
  };
  const bool verbose = std::getenv("KORVANE_BENCH_VERBOSE") != nullptr;
  Suggester treeOnly(leaves);
  measure(treeOnly, "tree only", verbose);
  // A second suggester takes the examples, so treeOnly stays without them. The test titles are
  // never added to either, which keeps the two measurements comparable.
  Suggester learnt(leaves);
  const std::size_t kept = learnt.AddExamples(examples);
  std::printf("examples learnt: %zu of %zu\n", kept, examples.size());
  measure(learnt, "with the examples", verbose);
  return 0;
}

struct Timing {
  double seconds = 0;
  int status = 0;
};

// Runs one command to its end and gives the wall time from just before the spawn until after the
// wait, process start included. A command that fails is not an error here: its exit status, or -1
// after a signal, goes to the caller. Only a failed spawn ends the process.
Timing Time(const std::vector<std::string>& command, const std::vector<std::string>& env = {}) {
  std::vector<std::string> args = command;
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  std::vector<std::string> envs;
  for (char** e = environ; *e != nullptr; ++e) envs.emplace_back(*e);
  envs.insert(envs.end(), env.begin(), env.end());
  std::vector<char*> envp;
  for (std::string& e : envs) envp.push_back(e.data());
  envp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  // The command's output is dropped, so that the terminal's speed is not in the figure; stderr
  // still shows.
  posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid = 0;
  if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::perror(argv[0]);
    std::exit(1);
  }
  int status = 0;
  waitpid(pid, &status, 0);
  posix_spawn_file_actions_destroy(&actions);
  return {std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(),
          WIFEXITED(status) ? WEXITSTATUS(status) : -1};
}

// Takes a copy, so sorting leaves the caller's order alone. The two indexes meet for an odd count
// (2 and 2 of five values) and are the middle pair for an even one: 4, 1, 3, 2 gives (2 + 3) / 2 =
// 2.5.
double Median(std::vector<double> v) {
  std::sort(v.begin(), v.end());
  return v.empty() ? 0 : (v[(v.size() - 1) / 2] + v[v.size() / 2]) / 2;
}

std::vector<std::string> Cli(const testing::StandIn& standIn) {
  std::vector<std::string> cli = {KORVANE_CLI_PATH};
  for (const std::string& arg : standIn.SetArgs()) cli.push_back(arg);
  return cli;
}

int Speed(int leaves, int rounds) {
  const fs::path dir =
      fs::temp_directory_path() / ("korvane-bench-suggest-" + std::to_string(getpid()));
  fs::create_directories(dir / "history");
  Time({KORVANE_TABLES_PATH, "synth", "--leaves", std::to_string(leaves), "--out",
        (dir / "categories.tsv").string()});
  const std::vector<CategoryMatch> tree = PublishedLeaves(dir / "categories.tsv");
  // Titles as a seller would write them for leaves spread over the tree.
  std::vector<std::string> titles;
  // The stride scatters the titles over the tree instead of taking 200 neighbours: with 50000
  // leaves, k = 7 takes leaf 55433 % 50000 = 5433. The tree must not be empty, as its size is the
  // divisor.
  for (std::size_t k = 0; k < 200; ++k) {
    const CategoryMatch& leaf = tree[(k * 7919) % tree.size()];
    std::string name = ToUtf8(leaf.path.substr(leaf.path.rfind(u">") + 1));
    titles.push_back("2024新款 " + name + " 包邮 热卖");
  }
  {
    std::ofstream out(dir / "titles.txt");
    for (const std::string& t : titles) out << t << "\n";
  }
  const std::vector<std::string> env = {"KORVANE_DATA_DIR=" + (dir / "history").string()};
  {
    testing::StandIn standIn(std::vector<std::string>{"--data", dir.string()});
    std::vector<std::string> lookup = Cli(standIn), suggest = Cli(standIn), file = Cli(standIn);
    lookup.insert(lookup.end(), {"lookup", ToUtf8(tree.back().catId)});
    suggest.insert(suggest.end(), {"suggest", titles[0]});
    file.insert(file.end(), {"suggest", "--file", (dir / "titles.txt").string()});
    // Two runs whose times are dropped. The one of suggest also leaves the kept leaves in the
    // history folder, so the first timed suggest finds them.
    Time(lookup, env);
    Time(suggest, env);
    std::vector<double> a, b, ratios, files, cold;
    for (int i = 0; i < rounds; ++i) {
      // Even rounds run suggest first and odd ones lookup, so neither always gains from running
      // second. z is the suggest timing either way; in odd rounds x is an unused placeholder.
      const bool suggestFirst = i % 2 == 0;
      const Timing x = suggestFirst ? Time(suggest, env) : Timing{};
      const Timing y = Time(lookup, env);
      const Timing z = suggestFirst ? x : Time(suggest, env);
      if (z.status != 0 || y.status != 0) {
        std::fprintf(stderr, "a command failed: suggest %d, lookup %d\n", z.status, y.status);
        return 1;
      }
      a.push_back(z.seconds);
      b.push_back(y.seconds);
      // The ratio is taken within a round, so a slow spell hits both sides. Suggest times 30, 60,
      // 33 against lookups 20, 40, 30 give 1.5, 1.5, 1.1 and a median of 1.5, while the medians
      // alone would give 33 / 30 = 1.1.
      ratios.push_back(z.seconds / y.seconds);
      // This must come before the kept leaves are deleted below, or it would also pay for building
      // them.
      files.push_back(Time(file, env).seconds);
      // The first run on new tables: nothing kept, so the leaves are built from the tables.
      for (const auto& entry : fs::directory_iterator(dir / "history")) {
        if (entry.path().filename().string().starts_with("suggest-leaves-")) fs::remove(entry);
      }
      // Besides being the cold figure, this run puts the kept leaves back, so the next round's
      // suggest starts warm again.
      cold.push_back(Time(suggest, env).seconds);
    }
    std::printf(
        "suggest of one title on %d leaves: %.1f ms vs typed-catID lookup %.1f ms, paired ratio "
        "%.2fx (medians of %d)\n",
        leaves, 1000 * Median(a), 1000 * Median(b), Median(ratios), rounds);
    std::printf("suggest --file of 200 titles on %d leaves: %.1f ms (median of %d)\n", leaves,
                1000 * Median(files), rounds);
    std::printf("suggest of one title with no leaves kept: %.1f ms (median of %d)\n",
                1000 * Median(cold), rounds);
  }
  fs::remove_all(dir);
  return 0;
}

int Learn(int count) {
  const fs::path dir =
      fs::temp_directory_path() / ("korvane-bench-learn-" + std::to_string(getpid()));
  fs::create_directories(dir / "history");
  const std::vector<CategoryMatch> tree =
      PublishedLeaves(fs::path(KORVANE_SOURCE_DIR) / "tools/data/categories.tsv");
  {
    std::ofstream out(dir / "examples.txt");
    out << "标题\tcatID\n";
    for (int k = 0; k < count; ++k) {
      // The examples go round the tree when count exceeds its leaves. The number k in the title
      // keeps titles for the same leaf distinct.
      const CategoryMatch& leaf = tree[static_cast<std::size_t>(k) % tree.size()];
      out << "2024新款 " << ToUtf8(leaf.path.substr(leaf.path.rfind(u">") + 1)) << " 款式" << k
          << " 大容量 加厚 包邮 送礼\t" << ToUtf8(leaf.catId) << "\n";
    }
  }
  testing::StandIn standIn;
  std::vector<std::string> learn = Cli(standIn);
  // HistoryLimit is set to the number of examples, so the limit is not below what the file holds.
  // As a setting it goes before the command word.
  learn.insert(learn.end(), {"--set", "HistoryLimit=" + std::to_string(count), "learn",
                             (dir / "examples.txt").string()});
  const Timing t = Time(learn, {"KORVANE_DATA_DIR=" + (dir / "history").string()});
  std::uintmax_t bytes = 0;
  // The data folder also holds the tables' kept copies, in a folder of their own.
  for (const auto& entry : fs::directory_iterator(dir / "history")) {
    if (entry.is_regular_file() && entry.path().filename().string().starts_with("history")) {
      bytes += entry.file_size();
    }
  }
  std::printf("learn of %d examples: %.2f s (status %d), history files %.1f MB\n", count, t.seconds,
              t.status, static_cast<double>(bytes) / 1e6);
  fs::remove_all(dir);
  // The command's own status becomes the exit status, so a failed learn fails the benchmark
  // although its figures are printed.
  return t.status;
}

}  // namespace
}  // namespace korvane

int main(int argc, char** argv) {
  const std::string mode = argc > 1 ? argv[1] : "accuracy";
  // A missing argument takes the fallback, but one that is not a number becomes 0 through atoi.
  const auto number = [&](int at, int fallback) {
    return argc > at ? std::atoi(argv[at]) : fallback;
  };
  if (mode == "accuracy") {
    const std::filesystem::path source = KORVANE_SOURCE_DIR;
    return korvane::Accuracy(argc > 2 ? argv[2] : source / "tools/data/categories.tsv",
                             argc > 3 ? argv[3] : source / "bench/data/titles.tsv");
  }
  if (mode == "speed") return korvane::Speed(number(2, 50000), number(3, 21));
  if (mode == "learn") return korvane::Learn(number(2, 100000));
  std::fprintf(stderr, "usage: korvane_bench_suggest accuracy|speed|learn [...]\n");
  return 64;
}
