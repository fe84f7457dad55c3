/*
 * Checks that a Suggester can be built from two published category tables, kept as bytes and read
 * back, and taught by labelled titles from the history or a text file. The fixture's fake runtime
 * serves both tables by URL and holds the history, so a test that needs other data must set it
 * before loading. The workbook tests need no runtime: Zip builds an archive in memory, and
 * ReadWorkbookCells must give back its cells or throw FormatError.
 */
#include "suggest/suggest_source.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <map>

#include "engine/category_tables.h"
#include "platform/fakes/fakes.h"
#include "suggest/workbook_cells.h"
#include "text/error.h"

namespace korvane {
namespace {

Text Scrambled(const Text& plain) { return ShiftScramble(plain, ScrambleMode::kScramble); }

// Two parents and four leaves; 40 is published under a parent the table lacks, and 99 (an
// unpublished leaf) is not in the tables at all.
class SuggestSourceTest : public ::testing::Test {
 protected:
  SuggestSourceTest() {
    // A parent record runs from one "i" to the next, so the last "i" closes parent 8; without it
    // FromTables would drop that record.
    const Text parent =
        u"i7d" + Scrambled(u"女装^上衣^") + u"i8d" + Scrambled(u"男装^上装^") + u"i";
    // The last "#" closes leaf 40 in the same way. Its text brings its own "^", which shows as the
    // "==>" at the front of its path.
    const Text leaf = u"#10*i7d" + Scrambled(u"短袖T恤") + u"#20*i8d" + Scrambled(u"男士短袖T恤") +
                      u"#30*i8d" + Scrambled(u"羽绒服") + u"#40*i9d" + Scrambled(u"^收纳箱") + u"#";
    // The tables are captured by value because the route is called after the constructor's locals
    // are gone.
    f.http.route = [parent, leaf](const Text& url) {
      if (Contains(url, u"vexlo_f1.txt")) return fakes::FakeResponse{ToUtf8(parent)};
      if (Contains(url, u"vexlo_f2.txt")) return fakes::FakeResponse{ToUtf8(leaf)};
      return fakes::FakeResponse{"", 0, false, 404};
    };
  }
  Suggester Load() {
    std::optional<Suggester> s = LoadSuggester(f.rt);
    // An ASSERT cannot stand in a function that returns a value, so a failed load is reported here
    // and the test goes on with a Suggester of no leaves.
    EXPECT_TRUE(s.has_value());
    return s ? std::move(*s) : Suggester(std::vector<CategoryMatch>{});
  }
  fakes::FakeRuntime f;
};

TEST_F(SuggestSourceTest, TheTablesGiveTheLeavesWithTheLookupsPaths) {
  const Suggester s = Load();
  ASSERT_EQ(s.LeafCount(), 4u);
  EXPECT_EQ(s.PathOf(u"10"), u"女装==>上衣==>短袖T恤");
  EXPECT_EQ(s.PathOf(u"40"), u"==>收纳箱");  // its parent is missing: the leaf's own text
  // Apart from letter case, the title holds the whole names of both 10 and 20; 20 wins because it
  // also accounts for 男士.
  EXPECT_EQ(s.Suggest(u"男士短袖t恤 纯棉", 1)[0].catId, u"20");
}

TEST_F(SuggestSourceTest, KeptLeavesServeTheSameTablesAndABrokenFileIsReadAnew) {
  std::map<std::string, std::string> files;
  int reads = 0;
  const KeptLeaves kept{
      [&](const std::string& key) {
        ++reads;
        // A key not yet kept gets an empty entry here, so a first read hands back no bytes.
        return ShareBytes(files[key]);
      },
      [&](const std::string& key, std::string_view bytes) { files[key] = bytes; }};
  const std::optional<Suggester> first = LoadSuggester(f.rt, false, kept);
  ASSERT_TRUE(first && files.size() == 1);
  // The key is chosen by the loader, so the test learns it from the map.
  const std::string key = files.begin()->first;
  const std::optional<Suggester> second = LoadSuggester(f.rt, false, kept);
  ASSERT_TRUE(second);
  EXPECT_EQ(files.size(), 1u);  // read, not made again
  EXPECT_EQ(second->PathOf(u"20"), u"男装==>上装==>男士短袖T恤");
  // These bytes lack the magic that LoadLeaves asks for first, so they cannot be taken for kept
  // leaves.
  files[key] = "broken";
  const std::optional<Suggester> third = LoadSuggester(f.rt, false, kept);
  ASSERT_TRUE(third);
  EXPECT_EQ(third->LeafCount(), 4u);
  EXPECT_NE(files[key], "broken");  // made from the tables and kept again
  // One read for each load: the broken bytes are not tried a second time.
  EXPECT_EQ(reads, 3);
}

TEST_F(SuggestSourceTest, WithoutALeafTableThereIsNothingToSuggestFrom) {
  f.http.route = [](const Text&) { return fakes::FakeResponse{"", 0, false, 0}; };
  EXPECT_FALSE(LoadSuggester(f.rt).has_value());
}

TEST_F(SuggestSourceTest, TheHistorysExamplesCountButNeverAnUnpublishedLeaf) {
  f.history.entries = {
      {1, u"", u"", u"", u"防风保暖外套 连帽", u"30", u""},
      {2, u"", u"", u"", u"冰箱贴 磁贴 创意", u"99", u""},  // not in the tables
      {3, u"", u"", u"", u"", u"10", u""},                  // no goods name: no example
  };
  const Suggester s = Load();
  EXPECT_EQ(s.ExampleCount(), 1u);
  // No category name shares a character with this title, so only the learnt title can lead to 30.
  EXPECT_EQ(s.Suggest(u"冬季防风保暖外套", 1)[0].catId, u"30");
  // The list may be empty or hold 40, whose name shares 箱 with the title; only 99 is ruled out.
  for (const Suggestion& found : s.Suggest(u"冰箱贴 磁贴 创意", 10)) EXPECT_NE(found.catId, u"99");

  f.history.failing = true;  // a history that cannot be read leaves the tree
  EXPECT_EQ(Load().ExampleCount(), 0u);
}

TEST_F(SuggestSourceTest, LearningAddsTheKnownPairsAndCountsTheRest) {
  // Mixes a byte-order mark, a header and both kinds of line ending. Of the seven lines after the
  // header, the counts below cover six; the empty line is in none of them.
  const std::string text =
      "\xEF\xBB\xBF"
      "标题\tcatID\r\n"
      "男士 短袖T恤 夏\t20\r\n"
      "\t10\n"
      "   \t10\n"
      "不在表里\t99\n"
      "no tab here\n"
      "\n"
      "羽绒服 加厚\t 30 \n";
  Suggester s = Load();
  const LabelledFile file = ReadLabelledFile(text, f.codec);
  const LearnCounts counts = LearnExamples(f.rt, s, file);
  EXPECT_EQ(counts.added, 2u);
  EXPECT_EQ(counts.unknownCatId, 1u);
  EXPECT_EQ(counts.emptyTitle, 3u);  // two blank titles and a line that is no pair
  // Only the added pairs reach the history, with the spaces around " 30 " trimmed away.
  ASSERT_EQ(f.history.entries.size(), 2u);
  EXPECT_EQ(f.history.entries[0].goodsName, u"男士 短袖T恤 夏");
  EXPECT_EQ(f.history.entries[1].catId, u"30");
  EXPECT_EQ(f.history.entries[1].path, u"男装==>上装==>羽绒服");
  EXPECT_EQ(f.history.entries[1].input, u"");
  EXPECT_EQ(s.ExampleCount(), 2u);

  // A first line that is a pair is no header.
  EXPECT_EQ(ReadLabelledFile("短袖\t10\n", f.codec).pairs.size(), 1u);
  // The length is given because a plain C string would end at the zero byte.
  EXPECT_THROW(ReadLabelledFile(std::string("\x01\x00\x02", 3), f.codec), FormatError);
}

// A stored (not deflated) zip of the given parts, as a reader meets one.
std::string Zip(const std::vector<std::pair<std::string, std::string>>& parts, bool deflate) {
  // Zip numbers are little-endian: 20 in two bytes becomes 14 00 in hex.
  const auto le = [](std::string& out, std::uint32_t v, int width) {
    for (int i = 0; i < width; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
  };
  std::string body, directory;
  for (const auto& [name, data] : parts) {
    std::string packed = data;
    if (deflate) {
      z_stream z{};
      // Negative window bits give a raw deflate stream, as zip parts need, without the zlib header
      // and checksum.
      deflateInit2(&z, Z_BEST_COMPRESSION, Z_DEFLATED, -MAX_WBITS, 8, Z_DEFAULT_STRATEGY);
      // With room for the worst case, a single call with Z_FINISH can complete the stream; the
      // spare bytes are cut off afterwards.
      packed.assign(deflateBound(&z, static_cast<uLong>(data.size())), '\0');
      z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.data()));
      z.avail_in = static_cast<uInt>(data.size());
      z.next_out = reinterpret_cast<Bytef*>(packed.data());
      z.avail_out = static_cast<uInt>(packed.size());
      ::deflate(&z, Z_FINISH);
      packed.resize(z.total_out);
      deflateEnd(&z);
    }
    // The checksum is of the plain data, even when the part is stored deflated.
    const auto crc = static_cast<std::uint32_t>(
        crc32(0, reinterpret_cast<const Bytef*>(data.data()), static_cast<uInt>(data.size())));
    // Taken before this part is appended, so it is where the part's local header will start.
    const auto offset = static_cast<std::uint32_t>(body.size());
    std::string local;
    le(local, 0x04034b50, 4), le(local, 20, 2), le(local, 0, 2), le(local, deflate ? 8 : 0, 2);
    le(local, 0, 4), le(local, crc, 4), le(local, static_cast<std::uint32_t>(packed.size()), 4);
    le(local, static_cast<std::uint32_t>(data.size()), 4),
        le(local, static_cast<std::uint32_t>(name.size()), 2);
    le(local, 0, 2);
    body.append(local).append(name).append(packed);
    std::string central;
    le(central, 0x02014b50, 4), le(central, 20, 2), le(central, 20, 2), le(central, 0, 2);
    le(central, deflate ? 8 : 0, 2), le(central, 0, 4), le(central, crc, 4);
    le(central, static_cast<std::uint32_t>(packed.size()), 4),
        le(central, static_cast<std::uint32_t>(data.size()), 4);
    le(central, static_cast<std::uint32_t>(name.size()), 2), le(central, 0, 2), le(central, 0, 2);
    le(central, 0, 2), le(central, 0, 2), le(central, 0, 4), le(central, offset, 4);
    directory.append(central).append(name);
  }
  std::string end;
  le(end, 0x06054b50, 4), le(end, 0, 2), le(end, 0, 2);
  le(end, static_cast<std::uint32_t>(parts.size()), 2),
      le(end, static_cast<std::uint32_t>(parts.size()), 2);
  // The directory follows straight after the parts, so its offset is the size of the body.
  le(end, static_cast<std::uint32_t>(directory.size()), 4),
      le(end, static_cast<std::uint32_t>(body.size()), 4);
  le(end, 0, 2);
  return body.append(directory).append(end);
}

TEST(WorkbookCellsTest, ReadsSharedInlineAndNumberCellsOfTheFirstSheet) {
  // Cells refer to these entries by position from 0: entry 2 joins its two runs and leaves out the
  // phonetic text in rPh.
  const std::string shared =
      "<sst><si><t>商品名称</t></si><si><t>catID</t></si>"
      "<si><r><t>纯棉</t></r><r><t xml:space=\"preserve\"> T恤 &amp; 短袖</t></r>"
      "<rPh><t>ちゅん</t></rPh></si><si/></sst>";
  // Row 3 is absent and columns are skipped, so places must come from the references: E4 is row 4,
  // column 5. B4 has a style but no value and gives no cell.
  const std::string sheet =
      "<worksheet><sheetData><row r=\"1\"><c r=\"A1\" t=\"s\"><v>0</v></c>"
      "<c r=\"E1\" t=\"s\"><v>1</v></c></row>"
      "<row r=\"2\"><c r=\"A2\" t=\"s\"><v>2</v></c><c r=\"E2\"><v>9212</v></c></row>"
      "<row r=\"4\"><c r=\"A4\" t=\"inlineStr\"><is><t>羽绒服_x000D_</t></is></c>"
      "<c r=\"B4\" s=\"1\"/><c r=\"E4\" t=\"str\"><v>&#51;0</v></c></row></sheetData></worksheet>";
  for (const bool deflate : {false, true}) {
    // The second sheet lies before the first in the archive, so the order of the parts must not
    // decide which is read.
    const WorkbookCells cells = ReadWorkbookCells(Zip({{"xl/sharedStrings.xml", shared},
                                                       {"xl/worksheets/sheet2.xml", "<worksheet/>"},
                                                       {"xl/worksheets/sheet1.xml", sheet}},
                                                      deflate));
    const WorkbookCells expected = {{{1, 1}, u"商品名称"},        {{1, 5}, u"catID"},
                                    {{2, 1}, u"纯棉 T恤 & 短袖"}, {{2, 5}, u"9212"},
                                    {{4, 1}, u"羽绒服\r"},        {{4, 5}, u"30"}};
    EXPECT_EQ(cells, expected) << deflate;
  }
}

TEST(WorkbookCellsTest, WhatIsNoWorkbookIsRefused) {
  const std::string good = Zip({{"xl/worksheets/sheet1.xml", "<worksheet/>"}}, true);
  const std::vector<std::string> bad = {
      "", "PK\x03\x04 not really a zip",
      Zip({{"xl/workbook.xml", "<workbook/>"}}, false),  // no worksheet
      good.substr(0, good.size() / 2),                   // cut short
  };
  for (const std::string& bytes : bad) EXPECT_THROW(ReadWorkbookCells(bytes), FormatError);
  // A sheet without cells is valid, which also shows that the half above is refused for being cut,
  // not for its content.
  EXPECT_TRUE(ReadWorkbookCells(good).empty());
}

TEST(LooksLikeTitleTest, SeveralHanCharactersAndNoAddress) {
  EXPECT_TRUE(LooksLikeTitle(u"夏季纯棉短袖T恤"));
  EXPECT_TRUE(LooksLikeTitle(u"2024新款 连衣裙"));
  // One Han character is too few, while the address below fails although it holds several.
  EXPECT_FALSE(LooksLikeTitle(u"T恤"));
  EXPECT_FALSE(LooksLikeTitle(u"hello world"));
  EXPECT_FALSE(LooksLikeTitle(u"https://拼多多商品.test/goods"));
}

}  // namespace
}  // namespace korvane
