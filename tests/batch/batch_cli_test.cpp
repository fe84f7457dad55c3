// korvane-cli batch against the stand-in service and marketplace, the workbook read back.

#include <fcntl.h>
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "testing/raw_server.h"
#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "testing/xlsx_read_back.h"
#include "tests/batch/batch_expectations.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Runs korvane-cli in folder and waits for it.
ProgramRun RunCli(const std::vector<std::string>& args, const fs::path& folder) {
  return RunProgram(KORVANE_CLI_PATH, args, folder);
}

using ::testing::HasSubstr;
using ::testing::StartsWith;

// A file that cannot be opened reads as empty text, so WaitForText can poll a file the child has
// not created yet.
std::string Slurp(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

struct Launch {
  // Runs in the child just before the program starts (limits, signal dispositions).
  std::function<void()> beforeExec;
  // Runs in the test while the program runs, with its pid and its error stream's file.
  std::function<void(pid_t, const fs::path&)> whileRunning;
};

// korvane-cli run in folder with hooks around its start; waits for its end.
ProgramRun LaunchCli(const std::vector<std::string>& args, const fs::path& folder,
                     const Launch& launch) {
  const fs::path outFile = folder / "cli.out", errFile = folder / "cli.err";
  std::vector<std::string> argv = {KORVANE_CLI_PATH};
  argv.insert(argv.end(), args.begin(), args.end());
  // An earlier run's output must not pass for this one's.
  fs::remove(outFile);
  fs::remove(errFile);
  // The child redirects its output, changes folder, runs the hook and execs, in that order; if any
  // step of its own fails it leaves through _exit, so it never returns into the test program's
  // code.
  const pid_t child = ::fork();
  if (child == 0) {
    const int out = ::open(outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    const int err = ::open(errFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (out < 0 || err < 0 || ::dup2(out, 1) < 0 || ::dup2(err, 2) < 0 ||
        ::chdir(folder.c_str()) != 0) {
      ::_exit(127);
    }
    // Limits and ignored signals set here survive execv, so they hold for the program itself. The
    // hook runs after the redirection, so a failing open cannot be its doing.
    if (launch.beforeExec) launch.beforeExec();
    // execv takes a null-terminated array of mutable pointers. They point into argv's strings,
    // which stay untouched until the program image is replaced.
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    ::execv(raw[0], raw.data());
    ::_exit(127);
  }
  ProgramRun run;
  if (child < 0) return run;
  // The hook runs before waitpid: until the child is reaped its pid cannot be reused, so a signal
  // sent from the hook cannot reach another process, even if the program has already ended.
  if (launch.whileRunning) launch.whileRunning(child, errFile);
  int status = 0;
  // Only a normal exit sets exitStatus. A program killed by a signal leaves it as constructed, so
  // the 130 expected after SIGINT or SIGTERM has to be returned by the program itself.
  if (::waitpid(child, &status, 0) == child && WIFEXITED(status))
    run.exitStatus = WEXITSTATUS(status);
  run.out = Slurp(outFile);
  run.err = Slurp(errFile);
  return run;
}

// Waits until the error stream holds text (a progress line), at most ten seconds.
bool WaitForText(const fs::path& file, const std::string& text) {
  for (int i = 0; i < 1000; ++i) {
    if (Slurp(file).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  return false;
}

// Looks at the folder itself, not at its subfolders; the names come in no fixed order.
std::vector<std::string> XlsxFilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    if (entry.path().extension() == ".xlsx") names.push_back(entry.path().filename().string());
  }
  return names;
}

class BatchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-batch-cli-XXXXXX").string();
    // mkdtemp replaces the XXXXXX in place, hence the mutable string and the copy into folder_
    // only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  std::vector<std::string> Args(std::vector<std::string> command) const {
    std::vector<std::string> args = standIn_.SetArgs();
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }

  fs::path folder_;
  StandIn standIn_;
};

TEST_F(BatchCliTest, WritesARowPerReadableGoodsWithItsNameAndCategory) {
  const std::vector<SampleGoods> taken = WriteSampleBatchFile(standIn_, folder_ / "list.txt");
  const fs::path workbook = folder_ / "结果.xlsx";

  const ProgramRun run = RunCli(Args({"batch", "list.txt", "-o", workbook.string()}), folder_);

  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const int withCategory = RowsWithCategory(taken);
  const int skipped = SkippedLines(taken);
  const int goods = static_cast<int>(taken.size()) - skipped;
  // The login and verification pages: no window to pass them here.
  ASSERT_LT(withCategory, goods);
  // Together with the check above, this keeps the test from passing on samples that no longer
  // contain a row without category or a skipped line.
  ASSERT_GT(skipped, 0);
  EXPECT_EQ(run.out, "查询完成，结果已保存到：\n" + workbook.string() + "\n有类目 " +
                         std::to_string(withCategory) + " 条，没有类目 " +
                         std::to_string(goods - withCategory) + " 条，跳过 " +
                         std::to_string(skipped) + " 行（见“状态”列）\n");
  // Comparable removes the login rows' status from the sheet read back, because ExpectedSheet
  // makes no claim about it.
  EXPECT_EQ(Comparable(xlsx_read_back::ReadCells(workbook), taken),
            ExpectedSheet(standIn_, taken, IsOpenGoods));
  // Not a terminal: one line per address, each with its count, status and address.
  std::istringstream lines(run.err);
  std::string line;
  int n = 0;
  // The numbering must run from 1 without gaps up to goods, which leaves the skipped lines out:
  // they get a row in the workbook but no progress line.
  while (std::getline(lines, line)) {
    ++n;
    EXPECT_THAT(line, StartsWith(std::to_string(n) + "/" + std::to_string(goods) + " "));
    EXPECT_THAT(line, HasSubstr(standIn_.marketBase()));
  }
  EXPECT_EQ(n, goods);

  // The same workbook path is used again, so this also covers writing over an existing file. Only
  // the error stream may differ from the first run.
  const ProgramRun quiet =
      RunCli(Args({"batch", "list.txt", "-o", workbook.string(), "--quiet"}), folder_);
  EXPECT_EQ(quiet.exitStatus, 0);
  EXPECT_EQ(quiet.err, "");
  EXPECT_EQ(quiet.out, run.out);
}

// The list's name merely contains .txt, and its one address is indented and quoted; both must be
// accepted, and the address must still be looked up.
TEST_F(BatchCliTest, WithoutOutputTheWorkbookGoesToTheCurrentFolderUnderItsDate) {
  std::ofstream(folder_ / "one.txt.bak")
      << "  \"" << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\"\n";
  const ProgramRun run = RunCli(Args({"batch", "one.txt.bak"}), folder_);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  ASSERT_THAT(run.out, StartsWith("查询完成，结果已保存到：\n"));
  // The path is the second line of the output: cut off the first line, then take the text up to
  // the next line break.
  const std::string rest = run.out.substr(run.out.find('\n') + 1);
  const std::string path = rest.substr(0, rest.find('\n'));
  EXPECT_EQ(fs::path(path).parent_path(), folder_);
  EXPECT_THAT(
      fs::path(path).filename().string(),
      ::testing::MatchesRegex("Korvane_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}"
                              "\\.xlsx"));
  const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(path);
  EXPECT_EQ(cells.at({2, 1}), SampleGoodsCase("open").goodsName);
}

// Each case must fail with its own exit status and message, with no progress line, no standard
// output and no workbook in the folder.
TEST_F(BatchCliTest, TellsWhyNothingWasWrittenBeforeAnyLookup) {
  std::ofstream(folder_ / "list.csv") << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\n";
  std::ofstream(folder_ / "none.txt") << "no address here\n";
  std::ofstream(folder_ / "ok.txt") << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\n";
  struct Case {
    std::vector<std::string> command;
    int status;
    std::string error;
  };
  const fs::path missing = folder_ / "missing" / "out.xlsx";
  const fs::path readOnly = folder_ / "read-only";
  fs::create_directory(readOnly);
  fs::permissions(readOnly, fs::perms::owner_read | fs::perms::owner_exec);
  std::vector<Case> cases = {
      {{"batch", "list.csv"}, 2, "not a .txt file"},
      {{"batch", "none.txt"}, 1, "文件中没有可查询的商品网址"},
      {{"batch", "ok.txt", "-o", missing.string()},
       1,
       "无法写入工作簿：" + missing.string() + ": No such file or directory"},
      {{"batch"}, 64, "usage"},
  };
  // The superuser writes into any folder; for anyone else a read-only one fails at once.
  if (::geteuid() != 0) {
    cases.push_back(
        {{"batch", "ok.txt", "-o", (readOnly / "out.xlsx").string()},
         1,
         "无法写入工作簿：" + (readOnly / "out.xlsx").string() + ": Permission denied"});
  }
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    const ProgramRun run = RunCli(Args(c.command), folder_);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_THAT(run.err, HasSubstr(c.error));
    // None of the lists holds more than one address, so a lookup would show as a line starting
    // with 1/1.
    EXPECT_THAT(run.err, ::testing::Not(HasSubstr("1/1 ")));  // no address was looked up
    EXPECT_EQ(run.out, "");
  }
  EXPECT_TRUE(XlsxFilesIn(folder_).empty());
  fs::permissions(readOnly, fs::perms::owner_all);
}

TEST_F(BatchCliTest, AFullDiskIsReportedWithThePathAndLeavesNoWorkbook) {
  const std::vector<SampleGoods> taken = WriteSampleBatchFile(standIn_, folder_ / "list.txt");
  const fs::path workbook = folder_ / "out.xlsx";
  Launch launch;
  // Every file the program writes stops growing at 2 KiB, as on a disk that is full.
  launch.beforeExec = [] {
    // By default SIGXFSZ ends the process when a write passes the limit. Ignored, the write fails
    // with an error instead, which the program can report.
    std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit{2048, 2048};
    ::setrlimit(RLIMIT_FSIZE, &limit);
  };
  // The limit also covers the redirected output and error files, so --quiet keeps progress lines
  // from using up the 2 KiB the error message needs.
  const ProgramRun run =
      LaunchCli(Args({"batch", "list.txt", "-o", workbook.string(), "--quiet"}), folder_, launch);
  EXPECT_EQ(run.exitStatus, 1);
  // The reason after the colon is left open, since passing a size limit gives a different system
  // error than a full disk.
  EXPECT_THAT(run.err, HasSubstr("无法写入工作簿：" + workbook.string() + ": "));
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(XlsxFilesIn(folder_).empty());
}

// A marketplace that takes its time, so a signal can come half way.
class SlowBatchCliTest : public BatchCliTest {
 protected:
  SlowBatchCliTest() : slow_(std::vector<std::string>{"--page-delay", "300"}) {}
  std::vector<std::string> SlowArgs(std::vector<std::string> command) const {
    std::vector<std::string> args = slow_.SetArgs();
    // With one fetch at a time, most of the list is still waiting when the signal arrives after
    // the second progress line.
    args.insert(args.end(), {"--set", "BatchParallelFetches=1"});
    args.insert(args.end(), command.begin(), command.end());
    return args;
  }
  StandIn slow_;
};

TEST_F(SlowBatchCliTest, StoppedHalfWayItKeepsTheRowsDoneAndMarksTheRest) {
  std::ofstream list(folder_ / "list.txt");
  const int total = 12;
  for (int i = 0; i < total; ++i) list << slow_.GoodsUrl(SampleGoodsCase("open")) << "\n";
  // Closing flushes the list to disk before the program reads it.
  list.close();
  for (const int signal : {SIGINT, SIGTERM}) {
    SCOPED_TRACE(signal);
    // The signal's number in the name gives each run its own workbook, so the second run cannot be
    // judged by the first one's file.
    const fs::path workbook = folder_ / ("stopped-" + std::to_string(signal) + ".xlsx");
    Launch launch;
    launch.whileRunning = [&](pid_t pid, const fs::path& err) {
      // EXPECT does not leave the hook, so the signal is sent even if the progress line never
      // came.
      EXPECT_TRUE(WaitForText(err, "2/" + std::to_string(total)));
      ::kill(pid, signal);
    };
    const ProgramRun run =
        LaunchCli(SlowArgs({"batch", "list.txt", "-o", workbook.string()}), folder_, launch);

    EXPECT_EQ(run.exitStatus, 130) << run.err;
    EXPECT_THAT(run.out, StartsWith("查询已中断，已查询的结果已保存到：\n" + workbook.string()));
    const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(workbook);
    int found = 0, notLookedUp = 0;
    for (int row = 2; row <= total + 1; ++row) {
      // A cell missing from the file counts as empty text, because at() would throw for it.
      const Text status = cells.count({row, 10}) > 0 ? cells.at({row, 10}) : Text();
      found += status == u"成功" ? 1 : 0;
      notLookedUp += status == u"未查询" ? 1 : 0;
      if (status == u"未查询") {
        EXPECT_EQ(cells.count({row, 1}), 0U);
      }
      EXPECT_EQ(cells.count({row, 3}), 1U);  // every address keeps its row
    }
    EXPECT_GE(found, 2);
    EXPECT_GE(notLookedUp, 1);
    // With twelve addresses in rows 2 to 13, the two counts must add up to 12: a fetch cut off by
    // the signal may not leave a row with some third status.
    EXPECT_EQ(found + notLookedUp, total);
  }
}

}  // namespace
}  // namespace korvane::testing

namespace korvane::testing {
namespace {

std::string UnusedOrigin() { return "127.0.0.1:" + std::to_string(UnusedLoopbackPort()); }

TEST_F(BatchCliTest, AServiceWithoutRuleSetIsToldAndNothingIsLookedUp) {
  std::ofstream(folder_ / "list.txt") << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\n";
  const std::string down = "http://" + UnusedOrigin() + "/soft/";
  std::vector<std::string> args = Args({});
  // Both service bases point at the dead origin, so neither can stand in for the other.
  args.insert(args.end(), {"--set", "ServiceBaseA=" + down, "--set", "ServiceBaseB=" + down,
                           "batch", "list.txt", "-o", (folder_ / "out.xlsx").string()});
  const ProgramRun run = RunCli(args, folder_);
  EXPECT_EQ(run.exitStatus, 5) << run.err;
  EXPECT_THAT(run.err, HasSubstr("无法连接服务器，请检查网络后重试"));
  EXPECT_EQ(run.out, "");
  EXPECT_TRUE(XlsxFilesIn(folder_).empty());
}

TEST_F(BatchCliTest, AMarketplaceThatAnswersNothingStopsTheRunAfterEightPages) {
  const std::string market = UnusedOrigin();
  std::ofstream list(folder_ / "list.txt");
  for (int id = 1; id <= 12; ++id)
    list << "http://" << market << "/goods.html?goods_id=" << id << "\n";
  list.close();
  const fs::path workbook = folder_ / "out.xlsx";
  std::vector<std::string> args = Args({});
  // The dead origin is listed as a market domain so that its addresses count as goods addresses
  // instead of being skipped. One fetch at a time makes the stopping point exact: no further page
  // is under way when the eighth fails.
  args.insert(args.end(), {"--set", "MarketWebDomains=" + market + ",localhost", "--set",
                           "BatchParallelFetches=1", "batch", "list.txt", "-o", workbook.string()});
  const ProgramRun run = RunCli(args, folder_);
  EXPECT_EQ(run.exitStatus, 7) << run.err;
  EXPECT_THAT(run.out, StartsWith("无法连接拼多多，查询已停止，已查询的结果已保存到：\n"));
  EXPECT_THAT(run.out, HasSubstr("未查询 4 条"));
  const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(workbook);
  // The goods with id n is in row n + 1, so ids 1 to 8 fill rows 2 to 9 and the four never tried,
  // 9 to 12, fill rows 10 to 13.
  EXPECT_EQ(cells.at({2, 10}), u"无法连接");
  EXPECT_EQ(cells.at({9, 10}), u"无法连接");
  EXPECT_EQ(cells.at({10, 10}), u"未查询");
  EXPECT_EQ(cells.at({13, 10}), u"未查询");
}

}  // namespace
}  // namespace korvane::testing
