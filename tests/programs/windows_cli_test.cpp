// korvane-cli.exe, cross-built for Windows, run under Wine against the Linux stand-in service
// and marketplace on loopback: what a seller on Windows sees, and the workbook it writes.
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "korvane/version.h"
#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "testing/xlsx_read_back.h"
#include "tests/batch/batch_expectations.h"
#include "text/text.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;

// Windows ends its console lines with CR LF; the texts compared here are the same otherwise.
std::string WithoutCr(std::string text) {
  std::string out;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (!(text[i] == '\r' && i + 1 < text.size() && text[i + 1] == '\n')) out += text[i];
  }
  return out;
}

// A Linux path as the Windows program names it: Wine maps the root to drive Z:.
std::string WindowsPath(const fs::path& path) {
  std::string out = "Z:" + path.string();
  for (char& c : out) c = c == '/' ? '\\' : c;
  return out;
}

ProgramRun RunExe(const std::string& exe, const std::vector<std::string>& args,
                  const fs::path& folder = {}) {
  // The prefix of the Windows build folder, quiet, and without the Mono and Gecko installs
  // Wine would download.
  static const bool environment = [] {
    if (*KORVANE_WINE_PREFIX != '\0') setenv("WINEPREFIX", KORVANE_WINE_PREFIX, 1);
    setenv("WINEDEBUG", "-all", 1);
    setenv("WINEDLLOVERRIDES", "mscoree,mshtml=", 1);
    // korvane-cli warns of KORVANE_ variables it does not know (the build's own, as
    // KORVANE_JOBS).
    std::vector<std::string> ours;
    for (char** variable = environ; *variable != nullptr; ++variable) {
      const std::string entry = *variable;
      if (entry.rfind("KORVANE_", 0) == 0) ours.push_back(entry.substr(0, entry.find('=')));
    }
    for (const std::string& name : ours) unsetenv(name.c_str());
    return true;
  }();
  (void)environment;
  std::vector<std::string> all = {exe};
  all.insert(all.end(), args.begin(), args.end());
  ProgramRun run = RunProgram(KORVANE_WINE, all, folder);
  run.out = WithoutCr(run.out);
  run.err = WithoutCr(run.err);
  return run;
}

std::string Shown(const std::string& name, const std::string& category) {
  return "商品名：" + name + "\n商品类目：" + category + "\n";
}

// Every file under folder, relative to it.
std::vector<std::string> FilesUnder(const fs::path& folder) {
  std::vector<std::string> files;
  if (!fs::exists(folder)) return files;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    files.push_back(fs::relative(entry.path(), folder).string());
  }
  std::sort(files.begin(), files.end());
  return files;
}

class WindowsCliTest : public ::testing::Test {
 protected:
  ProgramRun Cli(const std::vector<std::string>& args, const fs::path& folder = {}) {
    std::vector<std::string> all = standIn_.SetArgs();
    all.insert(all.end(), args.begin(), args.end());
    return RunExe(KORVANE_WINDOWS_CLI, all, folder);
  }

  StandIn standIn_;
};

TEST_F(WindowsCliTest, TellsItsVersion) {
  const ProgramRun run = RunExe(KORVANE_WINDOWS_CLI, {"--version"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, std::string("korvane-cli ") + kVersion + "\n");
}

TEST_F(WindowsCliTest, LooksUpACatIdAndAGoodsAddress) {
  const SampleGoods goods = SampleGoodsCase("non_bmp_name");
  const struct {
    std::string input, out;
  } cases[] = {
      {goods.catId, Shown("", ToUtf8(goods.expectedCategory))},
      {standIn_.GoodsUrl(goods), Shown(ToUtf8(goods.goodsName), ToUtf8(goods.expectedCategory))},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.input);
    const ProgramRun run = Cli({"lookup", c.input});
    EXPECT_EQ(run.exitStatus, 0) << run.err;
    EXPECT_EQ(run.out, c.out);
    EXPECT_EQ(run.err, "");
  }
  EXPECT_TRUE(standIn_.Reports().empty());
}

TEST_F(WindowsCliTest, AnUnreachableServiceEndsWithStatusFive) {
  // A port nothing listens on: the connection is refused at once.
  const ProgramRun run =
      RunExe(KORVANE_WINDOWS_CLI, {"--set", "ServiceBaseA=http://127.0.0.1:9/soft/", "--set",
                                   "ServiceBaseB=http://127.0.0.1:9/soft/", "lookup", "9212"});
  EXPECT_EQ(run.exitStatus, 5) << run.err;
  EXPECT_EQ(run.out, Shown("", "无法连接服务器，请检查网络后重试"));
}

TEST_F(WindowsCliTest, FindsCategoriesByName) {
  const ProgramRun run = Cli({"find", "短袖", "t恤"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out,
            "9212\t女装==>上衣==>T恤==>短袖T恤\n"
            "3997\t男装==>上装==>男士T恤==>男士短袖T恤\n");
}

TEST_F(WindowsCliTest, ReportsAMissingCategory) {
  const SampleGoods goods = SampleGoodsCase("open");
  const ProgramRun run = Cli({"report", standIn_.GoodsUrl(goods), "--no-category"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "提交网址成功！\n");
  const std::vector<StoredReport> reports = standIn_.Reports();
  ASSERT_EQ(reports.size(), 1u);
  EXPECT_EQ(reports[0].goodsId, goods.goodsId);
  EXPECT_EQ(reports[0].catId, goods.catId);
  EXPECT_EQ(reports[0].kind, "1");
}

// The workbook goes by a Chinese name into a Chinese folder with a space, which the ANSI file
// functions libxlsxwriter uses under MinGW read in the local code page: in Wine's (1252) the
// long name cannot be written, so its short name is used.
TEST_F(WindowsCliTest, BatchWritesTheWorkbookUnderAChineseName) {
  char pattern[] = "/tmp/korvane-windows-batch-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  const fs::path folder = scratch / "卖家 文档";
  fs::create_directories(folder);
  const std::vector<SampleGoods> taken = WriteSampleBatchFile(standIn_, folder / "清单.txt");
  const fs::path workbook = folder / "类目_测试.xlsx";

  const ProgramRun run = Cli(
      {"batch", WindowsPath(folder / "清单.txt"), "-o", WindowsPath(workbook), "--quiet"}, folder);

  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_NE(run.out.find(WindowsPath(workbook)), std::string::npos) << run.out;
  ASSERT_TRUE(fs::exists(workbook)) << run.out << run.err;
  EXPECT_EQ(Comparable(xlsx_read_back::ReadCells(workbook), taken),
            ExpectedSheet(standIn_, taken, IsOpenGoods));
  // Only the workbook and the list: no hidden or scratch file is left beside them.
  EXPECT_EQ(FilesUnder(folder), (std::vector<std::string>{"清单.txt", "类目_测试.xlsx"}));
  fs::remove_all(scratch);
}

// The Start menu of every user in the prefix, where the installer puts its entries.
fs::path StartMenu() {
  const char* prefix = std::getenv("WINEPREFIX");
  return fs::path(prefix != nullptr ? prefix : "") / "drive_c" / "ProgramData" / "Microsoft" /
         "Windows" / "Start Menu" / "Programs" / "Korvane";
}

TEST_F(WindowsCliTest, TheInstallerInstallsSilentlyAndItsUninstallerRemovesItAll) {
  if (*KORVANE_WINDOWS_SETUP == '\0') GTEST_SKIP() << "no installer was built";
  char pattern[] = "/tmp/korvane-windows-setup-XXXXXX";
  ASSERT_NE(mkdtemp(pattern), nullptr);
  const fs::path scratch = pattern;
  const fs::path target = scratch / "卖家工具";
  fs::create_directories(scratch / "工作");

  // /D must come last and unquoted.
  const ProgramRun install = RunExe(KORVANE_WINDOWS_SETUP, {"/S", "/D=" + WindowsPath(target)});
  ASSERT_EQ(install.exitStatus, 0) << install.err;
  const std::vector<std::string> installed = FilesUnder(target);
  for (const char* file : {"korvane-cli.exe", "libcurl.dll", "LICENSE.txt", "README.md",
                           "uninstall.exe", "licenses"}) {
    EXPECT_NE(std::find(installed.begin(), installed.end(), file), installed.end()) << file;
  }
  EXPECT_TRUE(fs::exists(StartMenu() / "Korvane 命令行.lnk"));
  const std::vector<std::string> uninstallEntry = {
      "reg", "query", R"(HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Korvane)", "/v",
      "UninstallString"};
  const ProgramRun entry =
      RunExe(uninstallEntry[0], {uninstallEntry.begin() + 1, uninstallEntry.end()});
  EXPECT_EQ(entry.exitStatus, 0) << entry.err;
  EXPECT_NE(entry.out.find("uninstall.exe"), std::string::npos) << entry.out;

  // Run from the installed folder, as from the console its Start-menu entry opens.
  const std::string exe = WindowsPath(target / "korvane-cli.exe");
  const ProgramRun version = RunExe(exe, {"--version"}, scratch / "工作");
  EXPECT_EQ(version.exitStatus, 0) << version.err;
  EXPECT_EQ(version.out, std::string("korvane-cli ") + kVersion + "\n");
  std::vector<std::string> lookup = standIn_.SetArgs();
  lookup.insert(lookup.end(), {"lookup", "9212"});
  const ProgramRun run = RunExe(exe, lookup, scratch / "工作");
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.out, Shown("", "女装==>上衣==>T恤==>短袖T恤"));

  // The uninstaller copies itself away and returns at once; its copy removes the folder.
  const ProgramRun uninstall = RunExe(WindowsPath(target / "uninstall.exe"), {"/S"});
  EXPECT_EQ(uninstall.exitStatus, 0) << uninstall.err;
  for (int i = 0; i < 300 && fs::exists(target); ++i) {
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
  }
  EXPECT_FALSE(fs::exists(target)) << ::testing::PrintToString(FilesUnder(target));
  EXPECT_FALSE(fs::exists(StartMenu()));
  EXPECT_NE(
      RunExe(uninstallEntry[0], {uninstallEntry.begin() + 1, uninstallEntry.end()}).exitStatus, 0);
  EXPECT_EQ(FilesUnder(scratch), (std::vector<std::string>{"工作"}));
  fs::remove_all(scratch);
}

}  // namespace
}  // namespace korvane::testing
