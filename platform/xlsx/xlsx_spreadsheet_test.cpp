#include "platform/xlsx/xlsx_spreadsheet.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "platform/fakes/fakes.h"
#include "platform/xlsx/xlsx_read_back.h"
#include "text/error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using xlsx_read_back::ReadCells;

class XlsxSpreadsheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-xlsx-XXXXXX").string();
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  fakes::FakeClock clock_{{2024, 5, 10, 9, 3, 7}};
  fakes::FakeShell shell_;
};

TEST_F(XlsxSpreadsheetTest, WritesTheCellsAsTextsIntoADatedFileAndOpensIt) {
  XlsxSpreadsheet sheet(folder_, clock_, &shell_);
  sheet.Start();
  sheet.SetCell(1, 1, u"商品名称");
  sheet.SetCell(1, 2, u"商品类目");
  sheet.SetCell(1, 3, u"商品网址");
  sheet.SetCell(2, 1, u"纯棉T恤 <男款> & \"女款\"");
  sheet.SetCell(2, 2, u"服饰==>男装==>T恤");
  sheet.SetCell(4, 3, u"00123");  // a text, even where it looks like a number
  sheet.SetCell(4, 1, u"😀 emoji");
  EXPECT_TRUE(shell_.openedFiles.empty());
  sheet.Show();
  sheet.Release();

  const fs::path expected = folder_ / "Korvane_2024-05-10_09-03-07.xlsx";
  EXPECT_EQ(sheet.Path(), expected);
  EXPECT_TRUE(sheet.Written());
  EXPECT_EQ(shell_.openedFiles, std::vector<Text>{FromUtf8(expected.string())});
  const xlsx_read_back::Cells cells = ReadCells(expected);
  const xlsx_read_back::Cells want = {{{1, 1}, u"商品名称"},
                                      {{1, 2}, u"商品类目"},
                                      {{1, 3}, u"商品网址"},
                                      {{2, 1}, u"纯棉T恤 <男款> & \"女款\""},
                                      {{2, 2}, u"服饰==>男装==>T恤"},
                                      {{4, 1}, u"😀 emoji"},
                                      {{4, 3}, u"00123"}};
  EXPECT_EQ(cells, want);
  EXPECT_NE(xlsx_read_back::ReadPart(expected, "xl/worksheets/sheet1.xml").find(R"(r="C4" t="s")"),
            std::string::npos);
}

TEST_F(XlsxSpreadsheetTest, CutsAnOverLongTextToTheCellLimitInsteadOfDroppingIt) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  sheet.SetCell(1, 1, Text(40000, u'类'));
  // A pair that would straddle the limit goes whole.
  sheet.SetCell(2, 1, Text(kXlsxCellLimit - 1, u'a') + u"😀");
  sheet.SetCell(3, 1, u"short");
  sheet.Show();
  sheet.Release();

  const xlsx_read_back::Cells cells = ReadCells(sheet.Path());
  EXPECT_EQ(cells.at({1, 1}), Text(kXlsxCellLimit, u'类'));
  EXPECT_EQ(cells.at({2, 1}), Text(kXlsxCellLimit - 1, u'a'));
  EXPECT_EQ(cells.at({3, 1}), u"short");
}

TEST_F(XlsxSpreadsheetTest, KeepsTextsThatLookLikeTheFormatsOwnEscapes) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  sheet.SetCell(1, 1, u"a_x0041_b _x00zz_ _x005F_");
  sheet.SetCell(1, 2, Text(u"tab\there\x01"));
  sheet.Show();
  sheet.Release();
  const xlsx_read_back::Cells cells = ReadCells(sheet.Path());
  EXPECT_EQ(cells.at({1, 1}), u"a_x0041_b _x00zz_ _x005F_");
  EXPECT_EQ(cells.at({1, 2}), Text(u"tab\there\x01"));
}

TEST_F(XlsxSpreadsheetTest, AFolderThatCannotBeWrittenFailsEveryOperation) {
  std::ofstream(folder_ / "plain-file") << "not a folder";
  for (const fs::path& bad : {folder_ / "plain-file", folder_ / "plain-file" / "sub"}) {
    SCOPED_TRACE(bad.string());
    XlsxSpreadsheet sheet(bad, clock_, &shell_);
    EXPECT_THROW(sheet.Start(), PlatformError);
    EXPECT_THROW(sheet.SetCell(1, 1, u"商品名称"), PlatformError);
    EXPECT_THROW(sheet.Show(), PlatformError);
    EXPECT_THROW(sheet.Release(), PlatformError);
    EXPECT_FALSE(sheet.Written());
  }
  EXPECT_TRUE(shell_.openedFiles.empty());
}

TEST_F(XlsxSpreadsheetTest, AMissingFolderIsCreated) {
  XlsxSpreadsheet sheet(folder_ / "Documents", clock_, nullptr);
  sheet.Start();
  sheet.SetCell(1, 1, u"x");
  sheet.Release();
  EXPECT_EQ(sheet.Path().parent_path(), folder_ / "Documents");
  EXPECT_EQ(ReadCells(sheet.Path()).at({1, 1}), u"x");
}

TEST_F(XlsxSpreadsheetTest, RunsInTheSameSecondGetTheirOwnFiles) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  fs::path first;
  for (const Text& value : {Text(u"first"), Text(u"second")}) {
    sheet.Start();
    sheet.SetCell(1, 1, value);
    sheet.Show();
    sheet.Release();
    if (first.empty()) first = sheet.Path();
  }
  EXPECT_EQ(sheet.Path(), folder_ / "Korvane_2024-05-10_09-03-07 (2).xlsx");
  EXPECT_EQ(ReadCells(first).at({1, 1}), u"first");
  EXPECT_EQ(ReadCells(sheet.Path()).at({1, 1}), u"second");
}

TEST_F(XlsxSpreadsheetTest, AGivenFileIsReplaced) {
  const fs::path file = folder_ / "out.xlsx";
  std::ofstream(file) << "old";
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.WriteTo(file);
  sheet.Start();
  sheet.SetCell(1, 1, u"新");
  sheet.Show();
  sheet.Release();
  EXPECT_EQ(sheet.Path(), file);
  EXPECT_EQ(ReadCells(file).at({1, 1}), u"新");
}

TEST_F(XlsxSpreadsheetTest, ReleaseWithoutShowStillWritesTheFileButOpensNothing) {
  XlsxSpreadsheet sheet(folder_, clock_, &shell_);
  sheet.Start();
  sheet.SetCell(1, 1, u"留下");
  sheet.Release();
  EXPECT_TRUE(sheet.Written());
  EXPECT_EQ(ReadCells(sheet.Path()).at({1, 1}), u"留下");
  EXPECT_TRUE(shell_.openedFiles.empty());
  EXPECT_THROW(sheet.SetCell(1, 1, u"x"), PlatformError);
}

class ThrowingShell : public fakes::FakeShell {
 public:
  void OpenFile(const Text&) override { throw PlatformError("no program for .xlsx"); }
};

TEST_F(XlsxSpreadsheetTest, ADesktopWithoutASpreadsheetProgramIsNoFailure) {
  ThrowingShell shell;
  XlsxSpreadsheet sheet(folder_, clock_, &shell);
  sheet.Start();
  sheet.SetCell(1, 1, u"x");
  EXPECT_NO_THROW(sheet.Show());
  EXPECT_NO_THROW(sheet.Release());
  EXPECT_TRUE(sheet.Written());
}

}  // namespace
}  // namespace korvane
