#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include "engine/category_tables.h"
#include "platform/codec/iconv_codec.h"
#include "tools/lib/category_tables_builder.h"
#include "tools/lib/category_tree.h"
#include "tools/lib/goods_catalog.h"
#include "tools/lib/tsv.h"

namespace korvane::tools {
namespace {

using ::testing::HasSubstr;

const char kHeader[] = "cat_id\tparent_id\tlevel\tname\tpublished\n";

CategoryTree Tree(const std::string& rows) {
  return CategoryTree::FromTsv(ParseTsv("cats.tsv", kHeader + rows));
}

// The message of a tree read from a parsed file, which must be the one of the same tree read
// row by row from its text.
std::string TreeError(const std::string& rows) {
  std::string parsed, streamed;
  try {
    Tree(rows);
  } catch (const DataError& e) {
    parsed = e.what();
  }
  try {
    CategoryTree::FromTsvText("cats.tsv", kHeader + rows);
  } catch (const DataError& e) {
    streamed = e.what();
  }
  EXPECT_EQ(parsed, streamed) << rows;
  return parsed;
}

TEST(CategoryTreeTest, RefusesMalformedTreesNamingTheRow) {
  const struct {
    std::string rows, message;
  } cases[] = {
      {"1\t0\t1\t女装\t1\n1\t0\t1\t男装\t1\n", "cats.tsv:3: cat_id 1 appears twice"},
      {"1\t0\t1\t女装\t1\n2\t9\t2\t上衣\t1\n", "cats.tsv:3: parent 9 is not listed"},
      {"1\t0\t1\t女装\t1\n2\t1\t3\t上衣\t1\n", "cats.tsv:3: level 3 under a level 1 parent"},
      {"1\t0\t1\t女^装\t1\n", "cats.tsv:2: the name"},
      {"1\t0\t1\t   \t1\n", "cats.tsv:2: the name is blank"},
      {"1\t0\t1\t女装\t0\n2\t1\t2\t上衣\t1\n", "cats.tsv:2: only leaves can be left out"},
      {"x1\t0\t1\t女装\t1\n", "cats.tsv:2: cat_id \"x1\" is not a positive number"},
      {"1\t0\t1\t女装\n", "cats.tsv:2: 4 cells, the header has 5"},
      // A short row is named before a fault of the tree above it.
      {"1\t0\t1\t女装\t1\n1\t0\t1\t男装\t1\n2\t1\t2\n", "cats.tsv:4: 3 cells"},
      {"1\t0\t1\t女装\t0\n2\t1\t2\t上衣\t1\n", "cats.tsv:2: only leaves can be left out"},
  };
  for (const auto& c : cases) {
    EXPECT_THAT(TreeError(c.rows), HasSubstr(c.message)) << c.rows;
  }
}

TEST(CategoryTreeTest, PathsRunFromTheTopLevelDown) {
  const CategoryTree tree = Tree(
      "7\t0\t1\t家居日用\t1\n70\t7\t2\t收纳清洁\t1\n701\t70\t3\t一次性用品\t1\n"
      "7011\t701\t4\t一次性餐具\t1\n7012\t701\t4\t一次性手套\t0\n");
  EXPECT_EQ(tree.DisplayPath("7011"), u"家居日用==>收纳清洁==>一次性用品==>一次性餐具");
  EXPECT_EQ(PlainParentPath(tree, "701"), u"家居日用^收纳清洁^一次性用品^");
  EXPECT_TRUE(tree.DisplayPath("999").empty());
  ASSERT_EQ(tree.Leaves().size(), 2u);
  ASSERT_EQ(tree.PublishedParents().size(), 1u);
  EXPECT_EQ(tree.PublishedParents()[0]->catId, "701");
}

class TablesTest : public ::testing::Test {
 protected:
  IconvCodec codec_{"GBK"};
};

// Level names joined with nothing between: the "^" before the leaf is the parent text's.
TEST_F(TablesTest, BuiltTablesResolveThroughTheClientLookup) {
  const CategoryTree tree = Tree(
      "5\t0\t1\t手机数码\t1\n50\t5\t2\t3C数码配件\t1\n501\t50\t3\t影音娱乐\t1\n"
      "5011\t501\t4\tMP3/MP4播放器\t1\n15011\t501\t4\t蓝牙耳机（TWS）\t1\n"
      "502\t50\t3\t一体机&配件\t1\n");
  const TableTexts texts =
      DecodeTables(EncodeTables(BuildTableTexts(tree, codec_), codec_), codec_);
  EXPECT_TRUE(VerifyTables(tree, texts).empty());
  EXPECT_EQ(LookupCategoryInTables(u"5011", texts.leafTable, texts.parentTable).path,
            u"手机数码==>3C数码配件==>影音娱乐==>MP3/MP4播放器");
  EXPECT_EQ(LookupCategoryInTables(u"502", texts.leafTable, texts.parentTable).path,
            u"手机数码==>3C数码配件==>一体机&配件");
  EXPECT_EQ(texts.leafTable.front(), u'#');
  EXPECT_EQ(texts.leafTable.back(), u'#');
  EXPECT_EQ(texts.parentTable.back(), u'i');
}

// The first record that cannot stand in the tables is named, whichever way they are built.
TEST(TablesRefusalTest, NamesTheFirstRecordThatCannotBeWritten) {
  const struct {
    const char* codePage;
    std::string rows, record, reason;
  } cases[] = {
      // U+3400 (CJK Extension A) is outside what the scrambler writes.
      {"GBK", "1\t0\t1\t女装\t1\n11\t1\t2\t上衣\t1\n111\t11\t3\t\u3400衫\t1\n",
       "cats.tsv:4: leaf 111", "cannot be scrambled"},
      {"GBK", "1\t0\t1\t女装\t1\n11\t1\t2\t上衣\t1\n111\t11\t3\t衬衫\t1\n112\t11\t3\t\u3400\t1\n",
       "cats.tsv:5: leaf 112", "cannot be scrambled"},
      // The parents come first; no scrambled ideograph fits Latin-1.
      {"ISO-8859-1", "1\t0\t1\t女装\t1\n11\t1\t2\t上衣\t1\n111\t11\t3\t衬衫\t1\n",
       "cats.tsv:3: parent path of 11", "does not fit the code page"},
  };
  for (const auto& c : cases) {
    IconvCodec codec(c.codePage);
    const CategoryTree tree = Tree(c.rows);
    for (const bool encoded : {false, true}) {
      try {
        if (encoded) {
          BuildTables(tree, codec);
        } else {
          BuildTableTexts(tree, codec);
        }
        ADD_FAILURE() << "no error: " << c.rows;
      } catch (const DataError& e) {
        EXPECT_THAT(e.what(), HasSubstr(c.record)) << c.rows;
        EXPECT_THAT(e.what(), HasSubstr(c.reason)) << c.rows;
      }
    }
  }
}

// Both checks, the client's lookup and the one-pass reading, must see the same wrong records.
// A record whose id merely ends with an unknown catID no longer misleads this client's lookup,
// but the start check still refuses it, for the sake of clients that search less strictly.
TEST_F(TablesTest, ChecksFindWrongAndLeakingRecords) {
  const CategoryTree tree = Tree(
      "1\t0\t1\t女装\t1\n11\t1\t2\t上衣\t1\n111\t11\t3\tT恤\t1\n"
      "112\t11\t3\t衬衫\t1\n12\t1\t2\t裙装\t1\n345\t12\t3\t长裙\t0\n");
  const TableTexts texts = BuildTableTexts(tree, codec_);
  TableTexts renamed = texts;
  renamed.leafTable = ReplaceAll(renamed.leafTable, u"#112*i11d", u"#112*i12d");
  // A search without the leading "#" would find catID 345 at the end of 12345.
  TableTexts leaking = texts;
  leaking.leafTable += u"12345*i11d" + ShiftScramble(u"背心", ScrambleMode::kScramble) + u"#";

  using Check = std::vector<std::string> (*)(const CategoryTree&, const TableTexts&,
                                             const std::vector<std::string>&);
  for (const Check check : {Check{VerifyTables}, Check{CheckTablesRecordByRecord}}) {
    EXPECT_THAT(check(tree, texts, {"9999"}), ::testing::IsEmpty());
    EXPECT_THAT(check(tree, renamed, {}),
                ::testing::ElementsAre(HasSubstr("leaf 112 \"衬衫\": resolves to \"衬衫\"")));
  }
  EXPECT_THAT(VerifyTables(tree, leaking, {"2345"}), ::testing::IsEmpty());
  const std::vector<std::string> problems = CheckTablesRecordByRecord(tree, leaking, {"2345"});
  EXPECT_THAT(problems,
              ::testing::Contains(HasSubstr("catID 345 would be found in the record of 12345")));
  EXPECT_THAT(problems,
              ::testing::Contains(HasSubstr("catID 2345 would be found in the record of 12345")));
}

// Damaged files read as a map assigned record by record would read them: the last record of
// an id counts, and every record with a known id counts once.
TEST_F(TablesTest, TheStartCheckNamesDamagedRecords) {
  const CategoryTree tree = Tree(
      "1\t0\t1\t女装\t1\n11\t1\t2\t上衣\t1\n111\t11\t3\tT恤\t1\n"
      "112\t11\t3\t衬衫\t1\n12\t1\t2\t裙装\t1\n121\t12\t3\t长裙\t1\n");
  const TableTexts texts = BuildTableTexts(tree, codec_);
  const Text shirt = ShiftScramble(u"衬衫", ScrambleMode::kScramble);
  const struct {
    Text parentTable, leafTable;
    std::vector<std::string> problems;
    std::vector<std::string> missing = {};
  } cases[] = {
      {texts.parentTable, texts.leafTable, {}, {"45", "3"}},
      {texts.parentTable.substr(1),
       texts.leafTable,
       {R"(the parent table does not start and end with "i")"}},
      {texts.parentTable,
       texts.leafTable.substr(0, texts.leafTable.size() - 1),
       {R"(the leaf table does not start and end with "#")"}},
      {texts.parentTable,
       texts.leafTable + u"112*i12d" + shirt + u"#",
       {R"(cats.tsv:5: leaf 112 "衬衫": resolves to "女装==>裙装==>衬衫")"}},
      {texts.parentTable,
       texts.leafTable + u"113*i11d" + shirt + u"#",
       {"the leaf table holds 4 records for 3 published leaves"}},
      {texts.parentTable,
       texts.leafTable + u"113i11d#",
       {R"(leaf record "113i11d" is not catID*i parentId d text)"}},
      {u"i12" + texts.parentTable, texts.leafTable, {R"(parent record "12" has no "d")"}},
      // Of the records that end with a missing id, the one named comes first by its reversed
      // digits; each time the id is listed it is named again.
      {texts.parentTable,
       texts.leafTable + u"12345*i11d" + shirt + u"#145*i11d" + shirt + u"#99945*i11d" + shirt +
           u"#",
       {"the leaf table holds 6 records for 3 published leaves",
        "catID 45 would be found in the record of 145",
        "catID 112 would be found in the record of 112",
        "catID 45 would be found in the record of 145"},
       {"45", "112", "45", "9"}},
  };
  for (const auto& c : cases) {
    std::vector<::testing::Matcher<std::string>> expected;
    for (const std::string& problem : c.problems) expected.push_back(HasSubstr(problem));
    EXPECT_THAT(CheckTablesRecordByRecord(tree, {c.parentTable, c.leafTable}, c.missing),
                ::testing::ElementsAreArray(expected))
        << ToUtf8(c.leafTable);
  }
}

TEST(BundledDataTest, EveryPublishedLeafResolvesAndTheSamplesAgree) {
  IconvCodec codec("GBK");
  const std::string dir = KORVANE_BUNDLED_DATA_DIR;
  const CategoryTree tree = CategoryTree::Load(dir + "/categories.tsv");
  const GoodsCatalog catalog = GoodsCatalog::Load(dir + "/goods.tsv", tree);
  const TableTexts texts = DecodeTables(EncodeTables(BuildTableTexts(tree, codec), codec), codec);
  EXPECT_THAT(VerifyTables(tree, texts, catalog.UnknownCatIds(tree)), ::testing::IsEmpty());

  std::size_t leaves = 0, unpublished = 0, startsWithYi = 0;
  for (const CategoryNode* leaf : tree.Leaves()) {
    ++leaves;
    unpublished += leaf->published ? 0 : 1;
  }
  for (const CategoryNode& node : tree.nodes()) startsWithYi += node.name[0] == u'一' ? 1 : 0;
  EXPECT_GE(leaves, 300u);
  EXPECT_GE(unpublished, 1u);
  EXPECT_GE(startsWithYi, 1u);
}

TEST(GoodsCatalogTest, RefusesRowsWhoseExpectationsDoNotFollowFromTheTree) {
  const CategoryTree tree = Tree(
      "1\t0\t1\t女装\t1\n11\t1\t2\t上衣\t1\n111\t11\t3\tT恤\t1\n"
      "112\t11\t3\t衬衫\t0\n");
  const std::string header =
      "case\tpath\tgoods_id\tdelivery\tcatid_place\tcat_id\tgoods_name\tcategory_source\t"
      "expected_category\n";
  const auto error = [&](const std::string& rows) -> std::string {
    try {
      GoodsCatalog::FromTsv(ParseTsv("goods.tsv", header + rows), tree);
    } catch (const DataError& e) {
      return e.what();
    }
    return "";
  };
  EXPECT_EQ(
      error("a\tgoods.html?goods_id=5\t5\topen\tfirst\t111\t短袖\ttables\t女装==>上衣==>T恤\n"
            "b\tgoods.html?goods_id=6\t6\tlogin\tfirst\t112\t衬衫\tservice\t女装==>上衣==>衬衫\n"
            "c\ts/Ab1\t5\tredirect\tfirst\t111\t短袖\ttables\t女装==>上衣==>T恤\n"),
      "");
  EXPECT_THAT(error("a\tgoods.html?goods_id=5\t5\topen\tfirst\t111\t短袖\ttables\t女装==>T恤\n"),
              HasSubstr("goods.tsv:2: expected_category should be \"女装==>上衣==>T恤\""));
  EXPECT_THAT(
      error("a\tgoods.html?goods_id=5\t5\topen\tfirst\t112\t衬衫\ttables\t女装==>上衣==>衬衫\n"),
      HasSubstr("category_source should be service"));
  EXPECT_THAT(
      error("a\tgoods.html?goods_id=5\t5\topen\tfirst\t111\t短\"袖\ttables\t女装==>上衣==>T恤\n"),
      HasSubstr("quote"));
  EXPECT_THAT(error("c\ts/Ab1\t7\tredirect\tfirst\t111\t短袖\ttables\t女装==>上衣==>T恤\n"),
              HasSubstr("leads to goods 7, which has no page row"));
}

}  // namespace
}  // namespace korvane::tools
