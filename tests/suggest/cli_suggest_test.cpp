// korvane-cli history, learn and suggest against the stand-in service and the bundled tree.
#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "testing/run_program.h"
#include "testing/stand_in.h"
#include "testing/xlsx_read_back.h"

namespace korvane::testing {
namespace {

namespace fs = std::filesystem;
using ::testing::HasSubstr;

class CliSuggestTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id keeps test processes running side by side apart, and the test name separates
    // the tests within one process.
    folder_ = fs::temp_directory_path() /
              ("korvane-suggest-" + std::to_string(::getpid()) + "-" +
               ::testing::UnitTest::GetInstance()->current_test_info()->name());
    // A killed run never reaches TearDown and a later process may get the same id, so leftovers go
    // before the folder is made.
    fs::remove_all(folder_);
    fs::create_directories(folder_);
    // The history lives in the data folder; each test keeps its own.
    ::setenv("KORVANE_DATA_DIR", (folder_ / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(folder_); }

  ProgramRun Cli(const std::vector<std::string>& args,
                 const std::vector<std::string>& settings = {}) {
    std::vector<std::string> all = standIn.SetArgs();
    all.insert(all.end(), settings.begin(), settings.end());
    all.insert(all.end(), args.begin(), args.end());
    return RunProgram(KORVANE_CLI_PATH, all, folder_);
  }
  fs::path Write(const std::string& name, const std::string& bytes) {
    // The temporary stream closes at the end of this statement, so the bytes are on disk before
    // the path is returned. Binary mode keeps \r\n and NUL bytes exactly as the test wrote them.
    std::ofstream(folder_ / name, std::ios::binary) << bytes;
    return folder_ / name;
  }

  StandIn standIn;
  fs::path folder_;
};

TEST_F(CliSuggestTest, SuggestPrintsTheBestLeavesWithTheirConfidence) {
  const ProgramRun run = Cli({"suggest", "【买一送一】2024新款", "男士冰丝内裤", "--limit", "2"});
  EXPECT_EQ(run.exitStatus, 0) << run.err;
  EXPECT_EQ(run.err, "");
  std::istringstream lines(run.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  ASSERT_EQ(rows.size(), 2u) << run.out;
  // MatchesRegex must match the whole row: catId, path and a confidence with three decimals,
  // parted by tabs. The full-width brackets in the path are ordinary characters to the regex, not
  // a group.
  EXPECT_THAT(rows[0], ::testing::MatchesRegex(
                           "25130\t男装==>内衣袜子==>男士内裤==>冰丝内裤（3条装）\t0\\.[0-9]{3}"));
  // The text after the last tab is the confidence. The comparison is strict, so two equal
  // confidences would fail too.
  EXPECT_LT(std::stod(rows[1].substr(rows[1].rfind('\t') + 1)),
            std::stod(rows[0].substr(rows[0].rfind('\t') + 1)));

  // Here the limit is attached with "=", where the run above passed it as a separate argument;
  // both spellings have to work.
  const ProgramRun json = Cli({"suggest", "--json", "--limit=1", "20寸 拉杆箱"});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  EXPECT_THAT(json.out,
              ::testing::MatchesRegex(
                  "\\{\"title\":\"20寸 拉杆箱\",\"suggestions\":\\[\\{\"catId\":\"16631\","
                  "\"path\":\"鞋靴箱包==>箱包==>旅行箱包==>拉杆箱（20寸）\","
                  "\"confidence\":0\\.[0-9]{3}\\}\\]\\}\n"));
}

// The leaves built on the first run are kept in the data folder and mapped by the next; a kept
// file that is cut short or emptied is built again, never read past its end.
TEST_F(CliSuggestTest, KeptLeavesAnswerAsTheTablesDoAndABrokenOneIsMadeAgain) {
  const std::vector<std::string> args = {"suggest", "--limit", "3", "男士冰丝内裤 2条装"};
  const ProgramRun first = Cli(args);
  ASSERT_EQ(first.exitStatus, 0) << first.err;
  // Only the prefix of the file's name is fixed here, so the folder is searched for it. An empty
  // path means that no leaves were kept.
  const auto keptFile = [&] {
    for (const auto& entry : fs::directory_iterator(folder_ / "data")) {
      if (entry.path().filename().string().starts_with("suggest-leaves-")) return entry.path();
    }
    return fs::path();
  };
  const fs::path kept = keptFile();
  ASSERT_FALSE(kept.empty());
  const auto size = fs::file_size(kept);
  // The uncut size comes first as a control, then half the file, a single byte and an empty file.
  // Each pass starts from a whole file because the pass before checked that the size was restored.
  for (const std::uintmax_t cut : {size, size / 2, std::uintmax_t{1}, std::uintmax_t{0}}) {
    SCOPED_TRACE(cut);
    fs::resize_file(kept, cut);
    const ProgramRun again = Cli(args);
    EXPECT_EQ(again.exitStatus, 0) << again.err;
    EXPECT_EQ(again.out, first.out);
    // The file is looked up again rather than through kept, since the rebuilt one need not have
    // the same name.
    EXPECT_EQ(fs::file_size(keptFile()), size);
  }
}

TEST_F(CliSuggestTest, NoSuggestionExitsOneAndABadCommandLineIsRefused) {
  // Each row gives the arguments, the exit status, the exact stdout and a piece of stderr; an
  // empty err demands that stderr be empty. In these rows 64 goes with a command line that is
  // refused, and 1 with a valid one that found nothing or could not read its file.
  const struct {
    std::vector<std::string> args;
    int exitStatus;
    std::string out, err;
  } cases[] = {
      {{"suggest", "qwxz"}, 1, "", ""},
      {{"suggest", "--json", "qwxz"}, 1, "{\"title\":\"qwxz\",\"suggestions\":[]}\n", ""},
      {{"suggest"}, 64, "", "usage"},
      {{"suggest", "T恤", "--limit", "0"}, 64, "", "--limit"},
      {{"suggest", "T恤", "-o", "x.xlsx"}, 64, "", "usage"},
      {{"suggest", "--file", "a.txt", "T恤"}, 64, "", "usage"},
      {{"suggest", "--file"}, 64, "", "--file"},
      {{"suggest", "--file", "missing.txt"}, 1, "", "missing.txt"},
      {{"learn"}, 64, "", "usage"},
      {{"learn", "missing.txt"}, 1, "", "missing.txt"},
      {{"history", "export"}, 64, "", "usage"},
      {{"history", "clear", "now"}, 64, "", "usage"},
      {{"history", "--limit", "x"}, 64, "", "--limit"},
  };
  for (const auto& c : cases) {
    // Only the last argument labels a failure, and "qwxz" and "missing.txt" each end two rows, so
    // the status and output are needed to tell those apart.
    SCOPED_TRACE(c.args.back());
    const ProgramRun run = Cli(c.args);
    EXPECT_EQ(run.exitStatus, c.exitStatus) << run.err;
    EXPECT_EQ(run.out, c.out);
    if (c.err.empty()) {
      EXPECT_EQ(run.err, "");
    } else {
      EXPECT_THAT(run.err, HasSubstr(c.err));
    }
  }
  // The tables cannot be fetched: nothing to suggest from, and the seller hears why.
  const ProgramRun offline =
      Cli({"suggest", "T恤"}, {"--set", "ServiceBaseA=http://127.0.0.1:1/soft/"});
  // The rows above ran in the same data folder, yet this run must still fail. The status is the
  // same as for a title without suggestions, so only the message tells the two apart.
  EXPECT_EQ(offline.exitStatus, 1);
  EXPECT_THAT(offline.err, HasSubstr("类目表下载失败"));
}

TEST_F(CliSuggestTest, LookupsFillTheHistoryWhichListsExportsAndClears) {
  ASSERT_EQ(Cli({"lookup", "9212"}).exitStatus, 0);
  ASSERT_EQ(Cli({"lookup", "3997"}).exitStatus, 0);
  ASSERT_EQ(Cli({"lookup", "hello"}).exitStatus, 2);  // refused: nothing kept
  ASSERT_EQ(Cli({"lookup", "16835"}, {"--set", "KeepHistory=0"}).exitStatus, 0);

  // 3997 was looked up after 9212, so a limit of 1 must show 3997 alone. The column between the
  // two 3997s is empty because a lookup by catID brings no goods with it.
  const ProgramRun list = Cli({"history", "--limit", "1"});
  EXPECT_EQ(list.exitStatus, 0) << list.err;
  EXPECT_THAT(list.out, ::testing::MatchesRegex("[0-9-]{10} [0-9:]{8}\t3997\t\t3997\t"
                                                "男装==>上装==>男士T恤==>男士短袖T恤\n"));
  const ProgramRun json = Cli({"history", "--json"});
  EXPECT_THAT(json.out, HasSubstr("\"input\":\"3997\",\"goodsId\":\"\",\"goodsName\":\"\","
                                  "\"catId\":\"3997\""));
  // The closing "}]" pins 9212 as the last element, which makes it the oldest entry kept.
  EXPECT_THAT(json.out, HasSubstr("\"catId\":\"9212\",\"path\":\"女装==>上衣==>T恤==>短袖T恤\"}]"));
  EXPECT_THAT(json.out, ::testing::Not(HasSubstr("16835")));

  const ProgramRun exported = Cli({"history", "export", "history.xlsx"});
  EXPECT_EQ(exported.exitStatus, 0) << exported.err;
  EXPECT_THAT(exported.out, HasSubstr("2"));
  // Cells are keyed by row and column, both from 1. Row 1 holds the headings, so the two entries
  // fill rows 2 and 3 and row 4 must be absent.
  const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(folder_ / "history.xlsx");
  EXPECT_EQ(cells.at({1, 1}), u"时间");
  EXPECT_EQ(cells.at({1, 6}), u"商品类目");
  EXPECT_EQ(cells.at({2, 5}), u"3997");  // newest first
  EXPECT_EQ(cells.at({3, 6}), u"女装==>上衣==>T恤==>短袖T恤");
  EXPECT_FALSE(cells.contains({4, 5}));

  EXPECT_EQ(Cli({"history", "clear"}).exitStatus, 0);
  EXPECT_EQ(Cli({"history", "--json"}).out, "[]\n");
}

TEST_F(CliSuggestTest, LearningFromATextFileMakesTheSellersWordsCount) {
  // "保护套" is no category's word, and "苹果" a fruit's: the tree alone misses the phone case.
  const ProgramRun before = Cli({"suggest", "--limit", "1", "苹果15保护套 磨砂 透明"});
  EXPECT_THAT(before.out, ::testing::Not(HasSubstr("22822")));
  const fs::path file = Write("examples.txt",
                              "\xEF\xBB\xBF标题\tcatID\n"
                              "苹果15保护套 磨砂 防摔\t22822\n"
                              "华为保护套 磨砂\t22822\n"
                              "\t22822\n"
                              "未发布类目的商品\t2102\n");  // 2102 is not published
  // Of the four rows below the heading two are learned, one is skipped for its unpublished catID
  // and one for its empty title. The heading itself counts as neither, and the byte order mark
  // must not hide it.
  const ProgramRun learn = Cli({"learn", file.string()});
  EXPECT_EQ(learn.exitStatus, 0) << learn.err;
  EXPECT_EQ(learn.out, "已学习 2 条，跳过 2 条（catID不在类目表中 1 条，标题为空 1 条）\n");
  // The title ends in 透明 where the learned example has 防摔, so the answer has to come from shared
  // words and not from an identical title.
  const ProgramRun after = Cli({"suggest", "--limit", "1", "苹果15保护套 磨砂 透明"});
  EXPECT_EQ(after.exitStatus, 0) << after.err;
  EXPECT_THAT(after.out, ::testing::StartsWith("22822\t手机数码==>手机通讯==>手机配件==>手机壳\t"));

  // The explicit length is needed because the data begins with a NUL, at which a plain literal
  // would end.
  EXPECT_EQ(Cli({"learn", Write("binary.dat", std::string("\x00\x01\x02", 3)).string()}).exitStatus,
            1);
}

TEST_F(CliSuggestTest, LearningFromTheBatchsWorkbookTakesItsNamesAndCatIds) {
  std::string list;
  int expected = 0;
  for (const SampleGoods& goods : LoadSampleGoods()) {
    // rfind with position 0 can match only at the start, so this keeps the samples whose case name
    // begins with "open".
    if (goods.caseName.rfind("open", 0) != 0) continue;
    list += standIn.GoodsUrl(goods) + "\n";
    ++expected;
  }
  // Without this check an empty sample set would leave the batch nothing to do, and the failure
  // would show up far from its cause.
  ASSERT_GT(expected, 0);
  const fs::path input = Write("list.txt", list);
  const ProgramRun batch = Cli({"batch", input.string(), "-o", "goods.xlsx", "--quiet"});
  ASSERT_EQ(batch.exitStatus, 0) << batch.err;
  const ProgramRun learn = Cli({"learn", (folder_ / "goods.xlsx").string()});
  EXPECT_EQ(learn.exitStatus, 0) << learn.err;
  EXPECT_THAT(learn.out, HasSubstr("已学习 "));
  // The batch's own rows are in the history already; learning adds each again.
  const ProgramRun history = Cli({"history", "--json"});
  // An empty input marks the entries that came from learning, since nobody typed anything for
  // them.
  EXPECT_THAT(history.out, HasSubstr("\"input\":\"\""));
  // The bytes are the signature of a zip file with nothing behind it: it starts like a workbook
  // but cannot be read as one, and the message must name it.
  EXPECT_THAT(Cli({"learn", Write("no-columns.xlsx", "PK\x03\x04").string()}).err,
              HasSubstr("no-columns.xlsx"));
}

TEST_F(CliSuggestTest, SuggestForAFileKeepsItsOrderAndWritesAWorkbook) {
  const fs::path titles = Write("titles.txt",
                                "\xEF\xBB\xBF"
                                "纯棉短袖T恤女\r\n"
                                "\r\n"
                                "qwxz\r\n"
                                "24寸拉杆箱 大容量\r\n");
  const ProgramRun json = Cli({"suggest", "--file", titles.string(), "--json"});
  EXPECT_EQ(json.exitStatus, 0) << json.err;
  std::istringstream lines(json.out);
  std::vector<std::string> rows;
  for (std::string line; std::getline(lines, line);) rows.push_back(line);
  // Four lines give three rows: the blank one is dropped. The rows also show that neither the byte
  // order mark nor the \r of each line ends up in a title.
  ASSERT_EQ(rows.size(), 3u) << json.out;
  EXPECT_THAT(rows[0], ::testing::StartsWith("{\"title\":\"纯棉短袖T恤女\",\"suggestions\":[{"));
  EXPECT_EQ(rows[1], "{\"title\":\"qwxz\",\"suggestions\":[]}");
  EXPECT_THAT(rows[2], HasSubstr("\"catId\":\"10017\""));

  const ProgramRun sheet = Cli({"suggest", "--file", titles.string(), "-o", "out.xlsx"});
  EXPECT_EQ(sheet.exitStatus, 0) << sheet.err;
  const xlsx_read_back::Cells cells = xlsx_read_back::ReadCells(folder_ / "out.xlsx");
  EXPECT_EQ(cells.at({1, 1}), u"商品标题");
  EXPECT_EQ(cells.at({1, 2}), u"推荐1 catID");
  // A suggestion takes three columns, the first starting at 2 and the second at 5. Three of them
  // fill columns 2 to 10, which puts the confirmation mark in 11.
  EXPECT_EQ(cells.at({1, 11}), u"需要确认");
  EXPECT_EQ(cells.at({2, 1}), u"纯棉短袖T恤女");
  EXPECT_FALSE(cells.at({2, 2}).empty());
  EXPECT_EQ(cells.at({3, 1}), u"qwxz");
  EXPECT_FALSE(cells.contains({3, 2}));
  EXPECT_EQ(cells.at({3, 11}), u"是");  // nothing suggested: look at it
  EXPECT_EQ(cells.at({4, 2}), u"10017");
  EXPECT_EQ(cells.at({4, 3}), u"鞋靴箱包==>箱包==>旅行箱包==>拉杆箱（24寸）");
  EXPECT_EQ(cells.at({4, 5}), u"16631");  // the look-alike second
}

}  // namespace
}  // namespace korvane::testing
