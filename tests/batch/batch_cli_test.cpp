// korvane-cli batch against the stand-in service and marketplace, the workbook read back.

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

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

class BatchCliTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-batch-cli-XXXXXX").string();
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
  int withoutRow = 0;
  for (const SampleGoods& goods : taken) withoutRow += IsOpenGoods(goods) ? 0 : 1;
  ASSERT_GT(withoutRow, 0);  // the login and verification pages: no window to pass them here
  EXPECT_EQ(run.out, workbook.string() +
                         "\nrows written: " + std::to_string(taken.size() - withoutRow) +
                         ", addresses without a row: " + std::to_string(withoutRow) + "\n");
  EXPECT_EQ(xlsx_read_back::ReadCells(workbook), ExpectedSheet(standIn_, taken, IsOpenGoods));
}

TEST_F(BatchCliTest, WithoutOutputTheWorkbookGoesToTheCurrentFolderUnderItsDate) {
  std::ofstream(folder_ / "one.txt.bak")
      << "  \"" << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\"\n";
  const ProgramRun run = RunCli(Args({"batch", "one.txt.bak"}), folder_);
  ASSERT_EQ(run.exitStatus, 0) << run.err;
  const std::string path = run.out.substr(0, run.out.find('\n'));
  EXPECT_EQ(fs::path(path).parent_path(), folder_);
  EXPECT_THAT(
      fs::path(path).filename().string(),
      ::testing::MatchesRegex("Korvane_[0-9]{4}-[0-9]{2}-[0-9]{2}_[0-9]{2}-[0-9]{2}-[0-9]{2}"
                              "\\.xlsx"));
  const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(path);
  EXPECT_EQ(cells.at({2, 1}), SampleGoodsCase("open").goodsName);
}

TEST_F(BatchCliTest, TellsWhyNothingWasWritten) {
  std::ofstream(folder_ / "LIST.TXT") << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\n";
  std::ofstream(folder_ / "none.txt") << "no address here\n";
  std::ofstream(folder_ / "ok.txt") << standIn_.GoodsUrl(SampleGoodsCase("open")) << "\n";
  struct Case {
    std::vector<std::string> command;
    int status;
    std::string error;
  };
  const std::vector<Case> cases = {
      {{"batch", "LIST.TXT"}, 2, "not a .txt file"},
      {{"batch", "none.txt"}, 1, "no goods address"},
      {{"batch", "ok.txt", "-o", (folder_ / "missing" / "out.xlsx").string()},
       1,
       "the workbook could not be written"},
      {{"batch"}, 64, "usage"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.command.back());
    const ProgramRun run = RunCli(Args(c.command), folder_);
    EXPECT_EQ(run.exitStatus, c.status);
    EXPECT_THAT(run.err, ::testing::HasSubstr(c.error));
    EXPECT_EQ(run.out, "");
  }
}

}  // namespace
}  // namespace korvane::testing
