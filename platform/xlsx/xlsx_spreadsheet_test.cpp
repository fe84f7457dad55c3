/*
 * Drives XlsxSpreadsheet through whole runs, Start, the cells, Show and Release, in a real
 * temporary folder, then reads the finished .xlsx back part by part and compares it with what was
 * put in. The clock and the shell are fakes, so file names can be predicted and an opened file is
 * recorded, not launched. Failures are provoked for real, with unusable folders and a file size
 * limit. The read-back check that stands before the move into place is also tested alone, on a
 * good workbook, damaged copies and small zip packages built by hand.
 */
#include "platform/xlsx/xlsx_spreadsheet.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <zlib.h>

#include <algorithm>
#include <csignal>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include "platform/fakes/fakes.h"
#include "platform/xlsx/xlsx_verify.h"
#include "testing/xlsx_read_back.h"
#include "text/error.h"

namespace korvane {
namespace {

namespace fs = std::filesystem;
using xlsx_read_back::ReadCells;

// Gives a test its own empty folder, so a check of the folder's complete listing sees only what
// that test made.
class XlsxSpreadsheetTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string pattern = (fs::temp_directory_path() / "korvane-xlsx-XXXXXX").string();
    // mkdtemp writes the chosen letters over the X's in place, so pattern must be a writable
    // string and holds the real folder name only after the call.
    ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
    folder_ = pattern;
  }
  void TearDown() override { fs::remove_all(folder_); }

  fs::path folder_;
  // Month, hour, minute and second have one digit, so the expected "2024-05-10_09-03-07" also
  // proves the zero padding in DatedName.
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
  // Cells may come in any order: row 4 is written from column 3 back to column 1, and row 3 is
  // left out altogether.
  sheet.SetCell(4, 3, u"00123");  // a text, even where it looks like a number
  sheet.SetCell(4, 1, u"😀 emoji");
  // SetCell must not touch the shell; the file is handed over only by Show, once it has its final
  // name.
  EXPECT_TRUE(shell_.openedFiles.empty());
  sheet.Show();
  // Show has already closed the workbook, so Release finds none to write and must neither write a
  // second file nor throw.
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
  // Comparing the whole map, not single cells, also catches a cell that nobody wrote, such as one
  // in the empty row 3.
  EXPECT_EQ(cells, want);
  // t="s" marks a cell that refers to a shared string; a numeric cell would have lost the leading
  // zeros of 00123.
  EXPECT_NE(xlsx_read_back::ReadPart(expected, "xl/worksheets/sheet1.xml").find(R"(r="C4" t="s")"),
            std::string::npos);
}

TEST_F(XlsxSpreadsheetTest, CutsAnOverLongTextToTheCellLimitInsteadOfDroppingIt) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  // The limit counts UTF-16 units, not UTF-8 bytes: this character is one unit but three bytes,
  // and 32767 of the 40000 must remain.
  sheet.SetCell(1, 1, Text(40000, u'类'));
  // A pair that would straddle the limit goes whole.
  sheet.SetCell(2, 1, Text(kXlsxCellLimit - 1, u'a') + u"😀");
  sheet.SetCell(3, 1, u"short");
  sheet.Show();
  sheet.Release();

  const xlsx_read_back::Cells cells = ReadCells(sheet.Path());
  EXPECT_EQ(cells.at({1, 1}), Text(kXlsxCellLimit, u'类'));
  // 32766 letters plus the two units of the emoji make 32768, one over the limit, so the loop
  // stops before the pair and the cell ends one unit short of full.
  EXPECT_EQ(cells.at({2, 1}), Text(kXlsxCellLimit - 1, u'a'));
  EXPECT_EQ(cells.at({3, 1}), u"short");
}

TEST_F(XlsxSpreadsheetTest, KeepsTextsThatLookLikeTheFormatsOwnEscapes) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  // Only the first underscore of a pattern is replaced: "_x0041_" goes out as "_x005F_x0041_",
  // which a reader decodes back to the literal text instead of "A". "_x00zz_" has no four hex
  // digits and passes unchanged, while "_x005F_" needs the same protection as any other pattern.
  sheet.SetCell(1, 1, u"a_x0041_b _x00zz_ _x005F_");
  sheet.SetCell(1, 2, Text(u"tab\there\x01"));
  sheet.Show();
  sheet.Release();
  const xlsx_read_back::Cells cells = ReadCells(sheet.Path());
  EXPECT_EQ(cells.at({1, 1}), u"a_x0041_b _x00zz_ _x005F_");
  EXPECT_EQ(cells.at({1, 2}), Text(u"tab\there\x01"));
}

TEST_F(XlsxSpreadsheetTest, ANulCharacterDoesNotCutTheRestOfTheCellOff) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  // The length is given because a literal alone would end at its NUL: 6 + 1 + 5 = 12 units.
  sheet.SetCell(1, 1, Text(u"before\0after", 12));
  sheet.Show();
  sheet.Release();
  EXPECT_EQ(ReadCells(sheet.Path()).at({1, 1}), u"before\uFFFDafter");
}

TEST_F(XlsxSpreadsheetTest, NoCellHoldsAHiddenChangeOfDirection) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  // A name holding "exe.jpg" that shows as "gpj.exe", and a path with isolates and marks.
  sheet.SetCell(2, 1, u"T恤\u202Eexe.jpg\u202C");
  sheet.SetCell(2, 2, u"女装\u2066==>\u2067上衣\u2068\u2069\u202A\u202B\u202D\u200E\u200F\u061C");
  sheet.SetCell(2, 3, u"\u200D\u2028\u05D0");  // joiner, line separator, a Hebrew letter: kept
  sheet.Show();
  sheet.Release();
  const xlsx_read_back::Cells cells = ReadCells(sheet.Path());
  EXPECT_EQ(cells.at({2, 1}), u"T恤\uFFFDexe.jpg\uFFFD");
  // One U+FFFD stands for each control, so the eight after the last word give eight marks and the
  // text keeps its length.
  EXPECT_EQ(cells.at({2, 2}), u"女装\uFFFD==>\uFFFD上衣" + Text(8, u'\uFFFD'));
  EXPECT_EQ(cells.at({2, 3}), u"\u200D\u2028\u05D0");
}

TEST_F(XlsxSpreadsheetTest, AFolderThatCannotBeWrittenFailsEveryOperation) {
  std::ofstream(folder_ / "plain-file") << "not a folder";
  // A name whose lookup itself fails (ELOOP): the file system's error is the port's failure.
  fs::create_symlink(folder_ / "loop", folder_ / "loop");
  // The first two get past the lookup of the dated name, which merely reports it as absent, and
  // fail when the hidden file is created; the link loop already fails in the lookup.
  for (const fs::path& bad :
       {folder_ / "plain-file", folder_ / "plain-file" / "sub", folder_ / "loop"}) {
    SCOPED_TRACE(bad.string());
    XlsxSpreadsheet sheet(bad, clock_, &shell_);
    EXPECT_THROW(sheet.Start(), PlatformError);
    // Start sets failed_ before it tries anything and clears it only at its very end, so the calls
    // after a failed Start throw as well instead of dropping cells silently.
    EXPECT_THROW(sheet.SetCell(1, 1, u"商品名称"), PlatformError);
    EXPECT_THROW(sheet.Show(), PlatformError);
    EXPECT_THROW(sheet.Release(), PlatformError);
    EXPECT_FALSE(sheet.Written());
  }
  EXPECT_TRUE(shell_.openedFiles.empty());
}

TEST_F(XlsxSpreadsheetTest, AMissingFolderIsCreated) {
  XlsxSpreadsheet sheet(folder_ / "Documents", clock_, nullptr);
  // Start creates the folder itself, since the hidden file has to be made there before any cell is
  // written.
  sheet.Start();
  sheet.SetCell(1, 1, u"x");
  sheet.Release();
  EXPECT_EQ(sheet.Path().parent_path(), folder_ / "Documents");
  EXPECT_EQ(ReadCells(sheet.Path()).at({1, 1}), u"x");
}

TEST_F(XlsxSpreadsheetTest, RunsInTheSameSecondGetTheirOwnFiles) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  fs::path first;
  // One object serves both runs. The fake clock gives the same second again, so the second Start
  // finds the plain name taken and goes on to " (2)".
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
  // With a fixed file Start skips the search for a free name, and Close moves the new workbook
  // over the old content.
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
  // Here failed_ is false, as the run went well; the call fails because Release left no worksheet
  // to write to.
  EXPECT_THROW(sheet.SetCell(1, 1, u"x"), PlatformError);
}

// Lists hidden names too, which is how a leftover temporary file shows up. The directory gives its
// entries in no fixed order, hence the sort.
std::vector<std::string> FilesIn(const fs::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

TEST_F(XlsxSpreadsheetTest, TheHeaderIsBoldFrozenAndFiltersAndAddressesAreLinks) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  sheet.SetCell(1, 1, u"商品名称");
  sheet.SetCell(1, 2, u"商品网址");
  // The quotes, the space and the ampersand must come out in two forms: encoded in the link's
  // target, but as typed in the cell's text.
  sheet.SetLink(2, 2, u"https://mobile.example.com/goods.html?goods_id=1&x=\"a b\"");
  // Only the web is linked: other schemes stay plain texts.
  sheet.SetLink(3, 2, u"file:///etc/passwd");
  sheet.SetLink(4, 2, u"javascript:alert(1)");
  sheet.Release();

  const std::string xml = xlsx_read_back::ReadPart(sheet.Path(), "xl/worksheets/sheet1.xml");
  // The filter covers the furthest row and column that Grow has seen: row 4 and column 2 give
  // A1:B4, so plain texts written through SetLink count too.
  EXPECT_NE(xml.find(R"(<autoFilter ref="A1:B4"/>)"), std::string::npos) << xml;
  EXPECT_NE(xml.find(R"(ySplit="1")"), std::string::npos);
  EXPECT_NE(xml.find(R"(<hyperlink ref="B2")"), std::string::npos);
  EXPECT_EQ(xml.find(R"(<hyperlink ref="B3")"), std::string::npos);
  EXPECT_EQ(xml.find(R"(<hyperlink ref="B4")"), std::string::npos);
  const std::string rels =
      xlsx_read_back::ReadPart(sheet.Path(), "xl/worksheets/_rels/sheet1.xml.rels");
  EXPECT_NE(rels.find("https://mobile.example.com/goods.html?goods_id=1&amp;x=%22a%20b%22"),
            std::string::npos)
      << rels;
  EXPECT_EQ(rels.find("passwd"), std::string::npos);
  // The header cells carry the one bold style.
  const std::size_t a1 = xml.find(R"(<c r="A1")");
  ASSERT_NE(a1, std::string::npos);
  // The search is confined to the opening tag of A1, from its start to the next '>', so the style
  // of a later cell cannot be picked up by mistake.
  const std::string style = xlsx_read_back::Attribute(xml.substr(a1, xml.find('>', a1) - a1), "s");
  ASSERT_FALSE(style.empty());
  const std::string styles = xlsx_read_back::ReadPart(sheet.Path(), "xl/styles.xml");
  EXPECT_NE(styles.find("<b/>"), std::string::npos);

  const xlsx_read_back::Cells cells = ReadCells(sheet.Path());
  EXPECT_EQ(cells.at({2, 2}), u"https://mobile.example.com/goods.html?goods_id=1&x=\"a b\"");
  EXPECT_EQ(cells.at({3, 2}), u"file:///etc/passwd");
}

TEST_F(XlsxSpreadsheetTest, NoWorkbookNameExistsUntilTheWholeFileIsWritten) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  sheet.SetCell(1, 1, u"x");
  // A run killed now leaves only a hidden temporary file, never an unreadable .xlsx.
  const std::vector<std::string> during = FilesIn(folder_);
  ASSERT_EQ(during.size(), 1U);
  // rfind with position 0 tests for a prefix; the random letters after the last dot cannot be
  // predicted.
  EXPECT_EQ(during[0].rfind(".Korvane_2024-05-10_09-03-07.xlsx.", 0), 0U) << during[0];
  EXPECT_TRUE(sheet.Location().empty());
  sheet.Release();
  // The hidden file was renamed, not copied, so the workbook is the only entry left.
  EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"Korvane_2024-05-10_09-03-07.xlsx"});
  EXPECT_EQ(sheet.Location(), FromUtf8((folder_ / "Korvane_2024-05-10_09-03-07.xlsx").string()));
}

// A disk that fills up while the workbook is written: every file stops growing at the limit.
class FileSizeLimit {
 public:
  // Limits the whole process, not one file, so an object of this class should live only around the
  // call under test.
  explicit FileSizeLimit(rlim_t bytes) {
    ::getrlimit(RLIMIT_FSIZE, &saved_);
    // By default SIGXFSZ ends the process; ignored, it lets the write past the limit return an
    // error that the code can report.
    previous_ = std::signal(SIGXFSZ, SIG_IGN);
    rlimit limit = saved_;
    // Only the soft limit goes down. The hard one stays, so the destructor may raise the soft
    // limit again without special rights.
    limit.rlim_cur = bytes;
    ::setrlimit(RLIMIT_FSIZE, &limit);
  }
  ~FileSizeLimit() {
    ::setrlimit(RLIMIT_FSIZE, &saved_);
    std::signal(SIGXFSZ, previous_);
  }
  FileSizeLimit(const FileSizeLimit&) = delete;
  FileSizeLimit& operator=(const FileSizeLimit&) = delete;

 private:
  rlimit saved_{};
  void (*previous_)(int) = nullptr;
};

TEST_F(XlsxSpreadsheetTest, AFullDiskIsAFailureWithThePathAndLeavesNoWorkbook) {
  const fs::path file = folder_ / "out.xlsx";
  std::ofstream(file) << "the earlier run's workbook";
  for (const bool fixed : {false, true}) {
    SCOPED_TRACE(fixed);
    XlsxSpreadsheet sheet(folder_, clock_, &shell_);
    if (fixed) sheet.WriteTo(file);
    sheet.Start();
    for (int row = 1; row <= 300; ++row) {
      // The row number makes the texts differ, so they cannot share one entry in the string table:
      // 300 texts of at least 24 bytes are over 7000 bytes, well past the limit of 4096.
      sheet.SetCell(row, 1, u"服饰==>男装==>T恤 " + ToText(row));
    }
    try {
      // Declared inside the try block, so the limit is lifted during unwinding, before the handler
      // and the checks below run.
      const FileSizeLimit full(4096);
      sheet.Show();
      ADD_FAILURE() << "a workbook cut at 4 KiB was taken as written";
    } catch (const PlatformError& e) {
      EXPECT_THAT(std::string(e.what()), ::testing::StartsWith(sheet.Path().string() + ": "));
    }
    EXPECT_FALSE(sheet.Written());
    EXPECT_TRUE(sheet.Location().empty());
  }
  EXPECT_TRUE(shell_.openedFiles.empty());
  // Holds for both rounds: the hidden files are gone, no dated workbook has appeared, and the
  // fixed name is still there.
  EXPECT_EQ(FilesIn(folder_), std::vector<std::string>{"out.xlsx"});
  std::ifstream kept(file);
  std::string old;
  std::getline(kept, old);
  // The move comes last in Close, after flushing and reading back, so a failure before it cannot
  // touch the earlier file.
  EXPECT_EQ(old, "the earlier run's workbook");
}

// A zip package with its parts stored as they are, as a reader would find it on disk.
std::string StoredZip(const std::vector<std::pair<std::string, std::string>>& parts) {
  // Appends the lowest byte first, as zip wants its numbers: 0x04034b50 in four bytes becomes 50
  // 4B 03 04, which starts with "PK".
  auto le = [](std::string& out, std::uint32_t value, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((value >> (8 * i)) & 0xFF);
  };
  std::string body, directory;
  for (const auto& [name, content] : parts) {
    const auto crc = static_cast<std::uint32_t>(
        crc32(0L, reinterpret_cast<const Bytef*>(content.data()), content.size()));
    // Must be taken before the local header is added, as the directory entry points at that
    // header. The first part has offset 0; after 30 header bytes, a 19-byte name and 8 bytes of
    // content the second has 57.
    const auto offset = static_cast<std::uint32_t>(body.size());
    le(body, 0x04034b50, 4), le(body, 20, 2), le(body, 0, 2), le(body, 0, 2), le(body, 0, 4);
    // Stored parts are not compressed, so both size fields hold the same number.
    le(body, crc, 4), le(body, content.size(), 4), le(body, content.size(), 4);
    le(body, name.size(), 2), le(body, 0, 2);
    body += name + content;
    le(directory, 0x02014b50, 4), le(directory, 20, 2), le(directory, 20, 2), le(directory, 0, 2);
    le(directory, 0, 2), le(directory, 0, 4), le(directory, crc, 4);
    le(directory, content.size(), 4), le(directory, content.size(), 4);
    le(directory, name.size(), 2), le(directory, 0, 2), le(directory, 0, 2), le(directory, 0, 2);
    le(directory, 0, 2), le(directory, 0, 4), le(directory, offset, 4);
    directory += name;
  }
  std::string end;
  le(end, 0x06054b50, 4), le(end, 0, 4), le(end, parts.size(), 2), le(end, parts.size(), 2);
  // The directory's offset equals the size of body, which is right only while the directory
  // follows body directly in the returned string.
  le(end, directory.size(), 4), le(end, body.size(), 4), le(end, 0, 2);
  return body + directory + end;
}

TEST_F(XlsxSpreadsheetTest, OnlyAWholeWorkbookPassesTheReadBack) {
  XlsxSpreadsheet sheet(folder_, clock_, nullptr);
  sheet.Start();
  sheet.SetCell(1, 1, u"商品名称");
  sheet.Release();
  std::ifstream in(sheet.Path(), std::ios::binary);
  // The extra parentheses keep the compiler from reading this line as a function declaration.
  const std::string good((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  ASSERT_NO_THROW(VerifyWorkbookFile(sheet.Path()));

  std::string flipped = good;
  // XOR with a value other than zero is certain to change the byte, whatever it was.
  flipped[good.size() / 3] = static_cast<char>(flipped[good.size() / 3] ^ 0x5A);
  const std::string sheetXml = "<worksheet><sheetData/></worksheet>\n";
  // The first three damage the package as a whole. The last two are well-formed zips with matching
  // checksums, so they are caught only by looking at what the parts contain.
  const std::vector<std::pair<const char*, std::string>> broken = {
      {"empty", ""},
      {"cut short", good.substr(0, good.size() - 200)},
      {"a changed byte", flipped},
      {"parts written empty", StoredZip({{"[Content_Types].xml", ""},
                                         {"xl/workbook.xml", ""},
                                         {"xl/worksheets/sheet1.xml", ""}})},
      {"a worksheet cut short", StoredZip({{"[Content_Types].xml", "<Types/>"},
                                           {"xl/workbook.xml", "<workbook/>"},
                                           {"xl/worksheets/sheet1.xml", "<worksheet><sheetD"}})},
  };
  for (const auto& [what, bytes] : broken) {
    SCOPED_TRACE(what);
    const fs::path file = folder_ / "broken.xlsx";
    // The stream is a temporary that closes at the end of the statement, so the bytes are in the
    // file before the check opens it.
    std::ofstream(file, std::ios::binary | std::ios::trunc) << bytes;
    EXPECT_THROW(VerifyWorkbookFile(file), PlatformError);
  }
  const fs::path whole = folder_ / "whole.xlsx";
  std::ofstream(whole, std::ios::binary) << StoredZip({{"[Content_Types].xml", "<Types/>"},
                                                       {"xl/workbook.xml", "<workbook/>"},
                                                       {"xl/worksheets/sheet1.xml", sheetXml}});
  // The same hand-built packaging passes with complete parts, so the two stored cases above fail
  // for their content and not for the way they were packed.
  EXPECT_NO_THROW(VerifyWorkbookFile(whole));
}

// Stands for a desktop that has no program for the file; the exception comes after the workbook
// has been written and moved.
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
  // Show swallowed the shell's error and left failed_ alone, so Release has nothing to report.
  EXPECT_NO_THROW(sheet.Release());
  EXPECT_TRUE(sheet.Written());
  EXPECT_TRUE(sheet.ShownUnopened());  // kept, and the seller is told it was not opened
}

}  // namespace
}  // namespace korvane
