#include "engine/category_search.h"

#include <gtest/gtest.h>

#include <sstream>

#include "engine/category_tables.h"
#include "engine/kept_tables.h"
#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

Text Scramble(const Text& plain) { return ShiftScramble(plain, ScrambleMode::kScramble); }

Text ParentRecord(const Text& id, const Text& plain) { return u"i" + id + u"d" + Scramble(plain); }
Text LeafRecord(const Text& catId, const Text& parentId, const Text& name) {
  return u"#" + catId + u"*i" + parentId + u"d" + Scramble(name);
}

const Text kParents =
    ParentRecord(u"100", u"家用电器^大家电^") + ParentRecord(u"200", u"一次性用品^餐具^") +
    ParentRecord(u"300", u"手机^iPhone配件^") + ParentRecord(u"400", u"服饰^男装^") +
    ParentRecord(u"500", u"汽车^配件^") + u"i";
const Text kLeaves = LeafRecord(u"11", u"100", u"冰箱") + LeafRecord(u"21", u"200", u"一次性纸杯") +
                     LeafRecord(u"22", u"200", u"纸杯套") + LeafRecord(u"31", u"300", u"保护壳") +
                     LeafRecord(u"32", u"300", u"数据线配件") + LeafRecord(u"41", u"400", u"Ｔ恤") +
                     LeafRecord(u"42", u"400", u"POLO衫") + LeafRecord(u"51", u"500", u"雨刷配件") +
                     u"#";

std::optional<CategoryFinder> FromBytes(const std::string& bytes, const std::string& key) {
  return CategoryFinder::FromIndex(SharedBytes::Of(bytes), key);
}

std::vector<Text> Ids(const std::vector<CategoryMatch>& matches) {
  std::vector<Text> ids;
  ids.reserve(matches.size());
  for (const CategoryMatch& match : matches) ids.push_back(match.catId);
  return ids;
}

TEST(CategoryFinderTest, FindsLeavesHoldingEveryWordBestFirst) {
  const CategoryFinder finder(kLeaves, kParents);
  ASSERT_EQ(finder.LeafCount(), 8u);
  const struct {
    Text query;
    std::size_t limit;
    std::vector<Text> ids;
  } cases[] = {
      {u"冰箱", 10, {u"11"}},
      // Any order; 21 holds both words in its own name, 22 one of them only above it.
      {u"纸杯 一次性", 10, {u"21", u"22"}},
      {u"一次性　纸杯", 10, {u"21", u"22"}},  // the ideographic space separates too
      {u"  纸杯\t", 10, {u"22", u"21"}},
      // Own-name matches first (shorter path first among them), then matches above the leaf.
      {u"配件", 10, {u"51", u"32", u"31"}},
      {u"配件", 2, {u"51", u"32"}},
      {u"配件", 0, {}},
      {u"iphone", 10, {u"31", u"32"}},
      {u"IPHONE 壳", 10, {u"31"}},
      {u"ＩＰｈｏｎｅ", 10, {u"31", u"32"}},  // full-width letters
      {u"t恤", 10, {u"41"}},                  // the table holds a full-width Ｔ
      {u"Ｔ恤", 10, {u"41"}},
      {u"polo", 10, {u"42"}},
      {u"冰箱 手机", 10, {}},  // each word somewhere, never together
      {u"电器大", 10, {}},     // no word reaches across a level
      {u"==>", 10, {}},
      {u"洗衣机", 10, {}},
      {u"", 10, {}},
      {u"   ", 10, {}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(Ids(finder.Find(c.query, c.limit)), c.ids) << ToUtf8(c.query) << " / " << c.limit;
  }
  EXPECT_EQ(finder.Find(u"纸杯套", 1),
            (std::vector<CategoryMatch>{{u"22", u"一次性用品==>餐具==>纸杯套"}}));
}

// Each listed leaf carries the path the single lookup shows for its catID, over the records
// the lookup treats specially.
TEST(CategoryFinderTest, ListsTheLeavesThatTheLookupResolvesWithTheirPaths) {
  const Text parents = u"i100d" + Scramble(u"家用电器^大家电^") + u"i300d" + Scramble(u"母婴^");
  const Text leaves = u"123*i100d" + Scramble(u"冰箱") + u"#77*i999d" + Scramble(u"未知类目") +
                      u"#88*i100d" + u"#66*i300d" + Scramble(u"奶粉") + u"#61*i100d\u7FFF" +
                      u"#123*i300d" + Scramble(u"重复") + u"#nostar" + u"#9*i100d" +
                      Scramble(u"筷子");
  const CategoryFinder finder(leaves, parents);
  std::vector<Text> ids;
  for (std::size_t k = 0; k < finder.LeafCount(); ++k) {
    const CategoryMatch leaf = finder.LeafAt(k);
    ids.push_back(leaf.catId);
    const TableLookup lookup = LookupCategoryInTables(leaf.catId, leaves, parents);
    EXPECT_EQ(lookup.kind, TableLookup::Kind::kPath) << ToUtf8(leaf.catId);
    EXPECT_EQ(leaf.path, lookup.path) << ToUtf8(leaf.catId);
  }
  EXPECT_EQ(ids, (std::vector<Text>{u"123", u"77", u"88", u"66", u"61"}));
  EXPECT_EQ(CategoryFinder(u"", parents).LeafCount(), 0u);
  EXPECT_EQ(Ids(CategoryFinder(leaves, u"").Find(u"重复", 5)), std::vector<Text>{u"123"});
}

TEST(CategorySearchTest, FetchesTheTablesOnceWhenASearchFirstNeedsThem) {
  fakes::FakeRuntime f;
  const Text parentUrl = u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221";
  const Text leafUrl = u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221";
  f.http.Serve(parentUrl, ToUtf8(kParents));
  f.http.Serve(leafUrl, fakes::FakeResponse{"", 0, true});
  CategorySearch search(f.rt);
  EXPECT_TRUE(search.Find(u" ", 5).empty());
  EXPECT_TRUE(f.http.SentUrls().empty());
  // A failed leaf table is not kept: the next search fetches again.
  EXPECT_TRUE(search.Find(u"冰箱", 5).empty());
  EXPECT_FALSE(search.Loaded());
  f.http.Serve(leafUrl, ToUtf8(kLeaves));
  EXPECT_EQ(Ids(search.Find(u"冰箱", 5)), std::vector<Text>{u"11"});
  EXPECT_EQ(Ids(search.Find(u"纸杯", 5)), (std::vector<Text>{u"22", u"21"}));
  EXPECT_TRUE(search.Loaded());
  // The refused leaf download sent nothing; each search asked for both tables.
  EXPECT_EQ(f.http.SentUrls(), (std::vector<Text>{parentUrl, parentUrl, leafUrl}));
}

TEST(CategoryFinderTest, AWordAcrossAParentWithoutItsLastLevelMarkFindsTheLeaf) {
  // The path reads "家用电器==>大家电冰箱": the lookup shows the two plain texts run together.
  const Text parents = ParentRecord(u"100", u"家用电器^大家") + u"i";
  const Text leaves = LeafRecord(u"11", u"100", u"电冰箱") + u"#";
  const CategoryFinder finder(leaves, parents);
  EXPECT_EQ(finder.LeafAt(0).path, u"家用电器==>大家电冰箱");
  EXPECT_EQ(Ids(finder.Find(u"家电", 5)), std::vector<Text>{u"11"});
  EXPECT_EQ(Ids(finder.Find(u"器大", 5)), std::vector<Text>{});
}

TEST(CategoryFinderTest, AnIndexReadsBackAsTheSameListOnlyUnderItsKey) {
  const CategoryFinder built(kLeaves, kParents);
  const std::string index = built.ToIndex("k1");
  const std::optional<CategoryFinder> read = FromBytes(index, "k1");
  ASSERT_TRUE(read.has_value());
  ASSERT_EQ(read->LeafCount(), built.LeafCount());
  for (std::size_t k = 0; k < built.LeafCount(); ++k) EXPECT_EQ(read->LeafAt(k), built.LeafAt(k));
  for (const Text query : {u"配件", u"iphone 壳", u"t恤", u"纸杯 一次性"}) {
    EXPECT_EQ(read->Find(query, 10), built.Find(query, 10)) << ToUtf8(query);
  }

  std::string countTooLarge = index;
  countTooLarge[std::string("korvane-find-index 3 k1\n").size() + 7] = '\x7f';
  std::string positionOutside = index;
  positionOutside[positionOutside.size() - 8] = '\x7f';  // the last leaf's parent
  const struct {
    const char* what;
    std::string bytes;
    std::string key;
  } refused[] = {
      {"another pair of tables", index, "k2"},
      {"cut short", index.substr(0, index.size() - 1), "k1"},
      {"longer", index + "x", "k1"},
      {"a count beyond the file", countTooLarge, "k1"},
      {"a parent that is not there", positionOutside, "k1"},
      {"no index", "", "k1"},
  };
  for (const auto& c : refused) {
    EXPECT_FALSE(FromBytes(c.bytes, c.key).has_value()) << c.what;
  }
}

// A client that keeps copies: the files beside them in memory, and the kept bodies by address.
class KeepingHttpClient : public fakes::FakeHttpClient {
 public:
  std::optional<KeptCopy> Kept(const Text& url) override {
    const auto it = kept.find(url);
    if (it == kept.end()) return std::nullopt;
    return KeptCopy{it->second, {2027, 1, 2, 23, 5, 9}};
  }
  SharedBytes MapBeside(const std::string& name) override {
    const auto it = beside.find(name);
    if (it == beside.end()) return {};
    return SharedBytes::Of(it->second);
  }
  void WriteBeside(const std::string& name, const std::string& bytes) override {
    beside[name] = bytes;
    ++writes;
  }
  std::map<Text, std::string> kept;
  std::map<std::string, std::string> beside;
  int writes = 0;
};

const Text kParentUrl = u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221";
const Text kLeafUrl = u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221";

TEST(CategorySearchTest, BuildsTheListOncePerPairOfTablesAndKeepsItBesideThem) {
  KeepingHttpClient http;
  fakes::FakeRuntime f({.http = &http});
  http.Serve(kParentUrl, ToUtf8(kParents));
  http.Serve(kLeafUrl, ToUtf8(kLeaves));
  EXPECT_EQ(Ids(CategorySearch(f.rt).Find(u"冰箱", 5)), std::vector<Text>{u"11"});
  EXPECT_EQ(http.writes, 1);

  // Under the key of these tables, a list of other tables: a search that reads it shows so.
  const Text otherLeaves = LeafRecord(u"99", u"100", u"冰箱") + u"#";
  const EncodedText leafAsFetched =
      f.codec.AsciiStandsAlone() ? EncodedText(ToUtf8(kLeaves), f.codec) : EncodedText(kLeaves);
  const EncodedText parentAsFetched =
      f.codec.AsciiStandsAlone() ? EncodedText(ToUtf8(kParents), f.codec) : EncodedText(kParents);
  http.beside["find-index"] =
      CategoryFinder(otherLeaves, kParents).ToIndex(TablesKey(leafAsFetched, parentAsFetched));
  EXPECT_EQ(Ids(CategorySearch(f.rt).Find(u"冰箱", 5)), std::vector<Text>{u"99"});
  EXPECT_EQ(http.writes, 1);

  // A damaged index is replaced by a new list.
  http.beside["find-index"].resize(http.beside["find-index"].size() - 1);
  EXPECT_EQ(Ids(CategorySearch(f.rt).Find(u"冰箱", 5)), std::vector<Text>{u"11"});
  EXPECT_EQ(http.writes, 2);
  EXPECT_TRUE(FromBytes(http.beside["find-index"], TablesKey(leafAsFetched, parentAsFetched)));

  // A changed table makes a new list.
  http.Serve(kLeafUrl, ToUtf8(kLeaves + LeafRecord(u"12", u"100", u"冰箱贴") + u"#"));
  EXPECT_EQ(Ids(CategorySearch(f.rt).Find(u"冰箱", 5)), (std::vector<Text>{u"11", u"12"}));
  EXPECT_EQ(http.writes, 3);
}

TEST(CategorySearchTest, OnlyAServiceThatCannotBeReachedMakesTheKeptTablesServe) {
  const struct {
    const char* what;
    int status;
    bool offline;
  } cases[] = {
      {"no answer", 0, true},
      {"an error page", 500, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    KeepingHttpClient http;
    fakes::FakeRuntime f({.http = &http});
    http.kept[kParentUrl] = ToUtf8(kParents);
    http.kept[kLeafUrl] = ToUtf8(kLeaves);
    http.fallback = fakes::FakeResponse{"", 0, false, c.status};
    CategorySearch search(f.rt);
    EXPECT_EQ(Ids(search.Find(u"冰箱", 5)),
              c.offline ? std::vector<Text>{u"11"} : std::vector<Text>{});
    EXPECT_EQ(search.OfflineSince().has_value(), c.offline);
  }
  EXPECT_EQ(OfflineNotice({2027, 1, 2, 23, 5, 9}), u"离线：类目表来自 2027-01-02 23:05 的缓存");
}

}  // namespace
}  // namespace korvane
