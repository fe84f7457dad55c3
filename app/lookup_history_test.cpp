// The local history as lookups and batches fill it.
#include <gtest/gtest.h>

#include "app/single_lookup.h"
#include "batch/batch_run.h"
#include "testing/lookup_fixture.h"

namespace korvane {
namespace {

using testing::GoodsPage;
using testing::LookupFixture;

constexpr char16_t kAddress[] = u"https://m.market.test/goods.html?goods_id=5";
constexpr char16_t kPath[] = u"服装==>女装==>连衣裙";

class LookupHistoryTest : public ::testing::Test {
 protected:
  LookupHistoryTest() {
    x.ServeRuleSet();
    x.ServeTables(u"123", u"服装^女装", u"连衣裙");
    x.Route(x.ServiceA(u"vexlo/err_vexlo.asp"), u"提交成功");
    x.pages[kAddress] = GoodsPage(u"123", u"夏季碎花连衣裙");
    x.f.clock.Set({2024, 5, 10, 12, 30, 5});
  }
  LookupResult Lookup(const Text& input) {
    x.f.form1.input = input;
    return RunSingleLookupWithResult(x.rt);
  }
  std::vector<HistoryEntry>& Rows() { return x.f.history.entries; }

  LookupFixture x;
};

TEST_F(LookupHistoryTest, EveryLookupThatShowsACategoryAddsOneRow) {
  Lookup(kAddress);
  Lookup(u"123");
  Lookup(u"hello");  // refused
  Lookup(u"999");    // not found: the service knows it neither
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0], (HistoryEntry{1, u"2024-05-10 12:30:05", kAddress, u"5", u"夏季碎花连衣裙",
                                     u"123", kPath}));
  EXPECT_EQ(Rows()[1].input, u"123");
  EXPECT_EQ(Rows()[1].goodsId, u"");
  EXPECT_EQ(Rows()[1].goodsName, u"");
  EXPECT_EQ(Rows()[1].catId, u"123");
  EXPECT_EQ(Rows()[1].path, kPath);
}

TEST_F(LookupHistoryTest, KeepHistoryOffAddsNothingAndABrokenStoreStopsNoLookup) {
  x.rt.settings.KeepHistory = false;
  EXPECT_EQ(Lookup(kAddress).outcome, LookupResult::Outcome::kCategory);
  EXPECT_TRUE(Rows().empty());

  x.rt.settings.KeepHistory = true;
  x.f.history.failing = true;
  const LookupResult result = Lookup(kAddress);
  EXPECT_EQ(result.outcome, LookupResult::Outcome::kCategory);
  EXPECT_EQ(x.f.form1.lines.category, Text(u"商品类目：") + kPath);
  EXPECT_TRUE(x.f.form1.messages.empty());
}

TEST_F(LookupHistoryTest, TheBoundDropsTheOldestFirst) {
  x.rt.settings.HistoryLimit = 2;
  for (const Text& input : std::vector<Text>{u"123", kAddress, u"123"}) Lookup(input);
  ASSERT_EQ(Rows().size(), 2u);
  EXPECT_EQ(Rows()[0].input, kAddress);
  EXPECT_EQ(Rows()[1].input, u"123");
}

TEST_F(LookupHistoryTest, ABatchAddsTheRowsThatGotACategory) {
  const Text other = u"https://m.market.test/goods.html?goods_id=6";
  const Text missing = u"https://m.market.test/goods.html?goods_id=7";
  x.pages[other] = GoodsPage(u"77", u"类目表里没有的商品");
  x.f.files.files[u"/home/user/list.txt"] =
      ToUtf8(Text(kAddress) + u"\n" + other + u"\n" + missing);
  x.f.fileDialog.answer = u"/home/user/list.txt";
  x.rt.settings.BatchParallelFetches = 1;
  RunBatchLookupWithOutcome(x.rt);
  ASSERT_EQ(Rows().size(), 1u);
  HistoryEntry row = Rows()[0];
  EXPECT_EQ(row.time.substr(0, 11), u"2024-05-10 ");
  row.time.clear();
  EXPECT_EQ(row, (HistoryEntry{1, u"", kAddress, u"5", u"夏季碎花连衣裙", u"123", kPath}));
}

TEST_F(LookupHistoryTest, ATitleWhereAnAddressBelongsIsOfferedSuggestions) {
  const Text bad = u"输入有误：请粘贴以http开头的拼多多商品网址，或输入数字catID";
  const struct {
    Text input;
    MessageAnswer answer;
    bool offered, taken;
  } cases[] = {
      {u"冬季加厚羽绒服 男", MessageAnswer::kOk, true, true},
      {u"冬季加厚羽绒服 男", MessageAnswer::kCancel, true, false},
      {u"输入拼多多商品网址或catID", MessageAnswer::kOk, false, false},  // the box's own text
      {u"abc 羽绒", MessageAnswer::kOk, false, false},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(ToUtf8(c.input));
    LookupFixture y;
    y.f.form1.answers = {c.answer};
    y.f.form1.input = c.input;
    const LookupResult result = RunSingleLookupWithResult(y.rt);
    EXPECT_EQ(result.outcome, LookupResult::Outcome::kRefused);
    EXPECT_EQ(result.suggestForTitle, c.taken);
    ASSERT_EQ(y.f.form1.messages.size(), 1u);
    EXPECT_EQ(y.f.form1.messages[0].starts_with(bad), true);
    EXPECT_EQ(y.f.form1.messages[0].find(u"按标题推荐类目") != Text::npos, c.offered);
    EXPECT_EQ(y.f.form1.messageButtons[0],
              c.offered ? MessageButtons::kOkCancel : MessageButtons::kOk);
    EXPECT_TRUE(y.f.http.log.empty());
    EXPECT_TRUE(y.f.history.entries.empty());
  }
}

}  // namespace
}  // namespace korvane
