#include "batch/batch_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "engine/category_tables.h"
#include "platform/fakes/fakes.h"
#include "testing/lookup_fixture.h"
#include "text/text.h"

namespace korvane {
namespace {

using ::testing::ElementsAre;
using ::testing::ElementsAreArray;
using testing::GoodsPage;

constexpr char16_t kHeaderName[] = u"商品名称";
constexpr char16_t kLimitMessage[] = u"最多导入商品网址200条，其余的不再导入";
constexpr char16_t kNoAddressMessage[] = u"文件中没有可查询的商品网址";
// Columns count from 1. The ten are name, path, address, goods id, catID, four category levels and
// the status, as the header row in WritesOneRowPerGoodsAndShowsTheSheetAtTheEnd spells out.
constexpr int kStatusColumn = 10;

// Matches only the opening words, for tests that care that a run ended normally but not about its
// counts. An interrupted run opens with u"查询已中断" and does not match.
MATCHER(IsSummary, "") { return StartsWith(arg, u"查询完成"); }

// The address as the user's list holds it. It differs on purpose from RowAddress in scheme and in
// the extra parameter, so a check on the address column also proves that the row's address was
// rebuilt from the goods id and not copied from the list.
Text GoodsAddress(int id) {
  return u"https://m.market.test/goods.html?goods_id=" + ToText(id) + u"&from=list";
}
Text RowAddress(const Text& id) { return u"http://m.market.test/goods.html?goods_id=" + id; }

// The lookup fixture with a rule set whose slot 89 is set per test, one category 501 in the
// tables, and a login window that keeps the page of loginPages for its address.
class BatchRunTest : public ::testing::Test, public testing::LookupFixture {
 protected:
  void SetUp() override {
    f.pump.advanceSecondsPerCall = 1;
    // One fetch at a time keeps the order of requests the steps are written in.
    f.rt.settings.BatchParallelFetches = 1;
    // The lambdas capture this and build the body on each request, so assigning primaryReply or a
    // table after SetUp still takes effect. A captured copy of the text would freeze the defaults.
    Route(ServiceA(u"vexlo/get_lm2.asp"), [this](const Text&) { return Body(primaryReply); });
    Route(ServiceB(u"vexlo/get_lm2.asp"), [this](const Text&) { return Body(secondaryReply); });
    Route(ServiceA(u"vexlo/vexlo_f1.txt"), [this](const Text&) { return Body(parentTable); });
    Route(ServiceA(u"vexlo/vexlo_f2.txt"), [this](const Text&) { return Body(leafTable); });
  }

  static fakes::FakeResponse Body(const Text& text) { return {ToUtf8(text)}; }
  // A slot's value stands before its own marker, so slot 89 set to 199 adds "199#89#" behind the
  // fixture's common reply. The qualified call is needed because this method hides the function of
  // the same name.
  static Text RuleSetReply(const Text& slot89) {
    return testing::RuleSetReply() + slot89 + u"#89#";
  }

  // Puts a file where the batch reads its list from; returns its path.
  Text WriteFile(const std::string& name, const std::string& bytes) {
    Text path = kFolder + FromUtf8(name);
    f.files.files[path] = bytes;
    return path;
  }
  // Writes the addresses one a line and answers the dialog with the file.
  void ChooseAddresses(const std::vector<Text>& addresses) {
    std::string bytes;
    for (const Text& a : addresses) bytes += ToUtf8(a) + "\r\n";
    f.fileDialog.answer = WriteFile("list.txt", bytes);
  }
  void ServeGoods(int id, const Text& catId, const Text& name) {
    pages[GoodsAddress(id)] = GoodsPage(catId, name);
  }

  // Marketplace addresses fetched and login-window sessions, in order.
  std::vector<Text> MarketTrail() const {
    std::vector<Text> trail;
    for (const auto& [kind, url] : f.http.log) {
      if (kind == "send" && !StartsWith(url, u"http://a.test/") &&
          !StartsWith(url, u"http://b.test/")) {
        trail.push_back(url);
      }
      if (kind == "login") trail.push_back(u"login:" + url);
    }
    return trail;
  }
  int SentContaining(const Text& part) const {
    int n = 0;
    for (const Text& url : f.http.SentUrls()) n += Contains(url, part) ? 1 : 0;
    return n;
  }
  std::vector<Text> Label4Texts() const { return f.form1.busyCaptions; }
  std::vector<int> FilledRows() const {
    std::vector<int> rows;
    for (const auto& [cell, value] : f.spreadsheet.cells) {
      if (cell.second == 1 && (rows.empty() || rows.back() != cell.first)) {
        rows.push_back(cell.first);
      }
    }
    return rows;
  }
  Text Cell(int row, int column) const {
    auto it = f.spreadsheet.cells.find({row, column});
    return it == f.spreadsheet.cells.end() ? Text(u"<none>") : it->second;
  }

  const Text kFolder = u"/home/user/batch/";
  // Slot 89 lets its value plus one addresses through, so 199 allows 200, as many as a list can
  // import. The default therefore never shortens a run.
  Text primaryReply = RuleSetReply(u"199");
  Text secondaryReply;
  // The two tables join on the key i42d: the leaf record of catID 501 names it, and the parent
  // record under it supplies the upper levels. "服饰^男装" followed by "^T恤" becomes 服饰==>男装==>T恤,
  // each ^ turning into the path separator.
  Text parentTable = u"i42d" + ShiftScramble(u"服饰^男装", ScrambleMode::kScramble) + u"i";
  Text leafTable = u"#501*i42d" + ShiftScramble(u"^T恤", ScrambleMode::kScramble) + u"#";
};

// --- The file and its addresses ---------------------------------------------------------

std::string Utf16(const Text& text, bool bigEndian) {
  // Splits each 16-bit unit by hand, so the bytes do not depend on the machine's own order. The
  // mark U+FEFF becomes FF FE in little-endian and FE FF in big-endian.
  std::string bytes;
  for (char16_t unit : text) {
    const char high = static_cast<char>(unit >> 8), low = static_cast<char>(unit & 0xFF);
    bytes += bigEndian ? std::string{high, low} : std::string{low, high};
  }
  return bytes;
}

struct FileCase {
  const char* label;
  std::string content;
  std::vector<int> taken;  // goods ids in the order they were looked up
};

// No page is served here, so each address taken leaves a full set of fetch steps in the trail. The
// trail thus shows both which addresses were taken and in what order.
TEST_F(BatchRunTest, TakesTheGoodsAddressesOfTheFileInFileOrder) {
  auto a = [](int id) { return ToUtf8(GoodsAddress(id)); };
  const std::vector<FileCase> cases = {
      {"mixed lines",
       a(1) + "\r\nnot an address\r\n" + a(2) + "\nHTTP" + a(3).substr(5) +
           "\rhttps://m.market.test/mall.html?mall=4\n\n" + a(5) + "\n",
       {1, 2, 5}},
      {"indented and quoted", "   " + a(6) + "\n\"" + a(7) + "\"\n", {6, 7}},
      {"two on one line", a(8) + "," + a(9) + "\r\n", {8, 9}},
      {"UTF-8 byte-order mark", "\xEF\xBB\xBF" + a(10) + "\n" + a(11) + "\n", {10, 11}},
      {"UTF-16 LE",
       Utf16(u"\uFEFF" + GoodsAddress(12) + u"\r\n" + GoodsAddress(13), false),
       {12, 13}},
      {"UTF-16 BE",
       Utf16(u"\uFEFF" + GoodsAddress(14) + u"\r\n" + GoodsAddress(15), true),
       {14, 15}},
  };
  for (const FileCase& c : cases) {
    SCOPED_TRACE(c.label);
    f.http.log.clear();
    f.fileDialog.answer = WriteFile("list.txt", c.content);
    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    std::vector<Text> expected;
    for (int id : c.taken) {
      // Each address went through all four fetch steps, since no page is served.
      for (const Text& step :
           {GoodsAddress(id), u"login:" + GoodsAddress(id), GoodsAddress(id), GoodsAddress(id)}) {
        // The steps are a plain fetch, the login window, a second fetch and a fetch of the address
        // the browser resolved. With no redirect set, the last one is the list address again.
        expected.push_back(step);
      }
    }
    EXPECT_THAT(MarketTrail(), ElementsAreArray(expected));
    EXPECT_EQ(outcome.accepted, static_cast<int>(c.taken.size()));
    EXPECT_THAT(f.form1.messages, ElementsAre(IsSummary()));
    f.form1.messages.clear();
  }
}

TEST_F(BatchRunTest, StopsAtTwoHundredAddressesAndSaysSoBeforeTheFirstLookup) {
  for (int total : {200, 250}) {
    SCOPED_TRACE(total);
    f.http.log.clear();
    f.form1.messages.clear();
    std::vector<Text> addresses;
    for (int id = 1; id <= total; ++id) {
      addresses.push_back(GoodsAddress(id));
      if (id % 3 == 0) addresses.emplace_back(u"a line that is no address");
      ServeGoods(id, u"501", u"商品" + ToText(id));
    }
    ChooseAddresses(addresses);
    size_t sentAtMessage = 0;
    f.form1.onMessage = [&](const Text& text) {
      if (text == kLimitMessage) sentAtMessage = MarketTrail().size();
    };

    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_EQ(outcome.accepted, 200);
    EXPECT_EQ(outcome.rows, 200);
    EXPECT_THAT(f.form1.messages, ElementsAre(kLimitMessage, IsSummary()));
    EXPECT_EQ(sentAtMessage, 0u);
    const std::vector<Text> trail = MarketTrail();
    ASSERT_EQ(trail.size(), 200u);
    EXPECT_EQ(trail.back(), GoodsAddress(200));
    // The other lines up to the 200th address keep their rows in the list's order.
    EXPECT_EQ(outcome.skipped, 66);
    EXPECT_EQ(Cell(5, 3), u"a line that is no address");
    EXPECT_EQ(Cell(5, 10), u"不是商品网址");
    EXPECT_EQ(Cell(267, 3), RowAddress(u"200"));
    EXPECT_EQ(Cell(268, 1), u"<none>");
  }
}

TEST_F(BatchRunTest, APathWithoutTxtEndsTheCommandAtOnce) {
  WriteFile("list.csv", ToUtf8(GoodsAddress(1)));
  for (const Text& answer : {Text(), kFolder + u"list.csv"}) {
    f.fileDialog.answer = answer;
    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_FALSE(outcome.started);
  }
  EXPECT_THAT(f.fileDialog.filters,
              ElementsAre(u"商品网址文件(*.txt)|*.txt", u"商品网址文件(*.txt)|*.txt"));
  EXPECT_TRUE(f.http.log.empty());
  EXPECT_TRUE(f.form1.ShowedNothing());
  EXPECT_FALSE(f.form1.busy);
  EXPECT_TRUE(f.spreadsheet.ops.empty());
}

TEST_F(BatchRunTest, TheTxtTestIgnoresLetterCaseAsTheDialogDoes) {
  for (const char* name : {"LIST.TXT", "List.Txt"}) {
    SCOPED_TRACE(name);
    f.fileDialog.answer = WriteFile(name, ToUtf8(GoodsAddress(1)));
    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.accepted, 1);
  }
}

// The test on the path is "contains .txt", not "ends with .txt", so list.txt.bak is read. Spaces
// around the answer must be trimmed before the file is opened, or the padded path would name no
// file.
TEST_F(BatchRunTest, APathContainingTxtIsReadEvenWithSpacesAroundOrAnotherEnding) {
  const Text bak = WriteFile("list.txt.bak", ToUtf8(GoodsAddress(1)));
  const Text plain = WriteFile("list.txt", ToUtf8(GoodsAddress(2)));
  for (const Text& answer : {bak, u"  " + plain + u"  "}) {
    f.fileDialog.answer = answer;
    EXPECT_EQ(RunBatchLookupWithOutcome(f.rt).accepted, 1);
  }
  // No page is served, so each goods is fetched three times: the first fetch, the one after the
  // login window and the one of the resolved address.
  EXPECT_EQ(SentContaining(GoodsAddress(1)), 3);
  EXPECT_EQ(SentContaining(GoodsAddress(2)), 3);
}

TEST_F(BatchRunTest, NoAddressToLookUpIsToldAndReturnsToIdle) {
  const Text missing = kFolder + u"missing.txt";  // or a folder: nothing the reader can read
  const Text huge = WriteFile("huge.txt", std::string(kBatchFileByteLimit + 1, '\n'));
  const std::vector<std::pair<Text, Text>> cases = {
      {WriteFile("empty.txt", ""), kNoAddressMessage},
      {WriteFile("none.txt", "https://m.market.test/mall.html?mall=4\nhello\n"), kNoAddressMessage},
      {missing, u"无法读取文件：" + missing},
      {huge, u"文件太大（超过4MB），不是商品网址列表：" + huge},
  };
  for (const auto& [answer, message] : cases) {
    SCOPED_TRACE(ToUtf8(answer));
    f.form1.ClearShown();
    f.form1.messages.clear();
    f.fileDialog.answer = answer;
    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.accepted, 0);
    EXPECT_THAT(Label4Texts(), ElementsAre(u"正在查询......"));
    EXPECT_FALSE(f.form1.Busy());
    EXPECT_THAT(f.form1.messages, ElementsAre(message));
  }
  EXPECT_TRUE(f.http.log.empty());
  EXPECT_TRUE(f.spreadsheet.ops.empty());
}

// --- The run -------------------------------------------------------------------------------

// What the tables lack is asked of the resolution script as the single lookup asks it, but
// no more often than BatchResolutions a run; an unusable answer leaves "not found".
TEST_F(BatchRunTest, CatIdsTheTablesLackAreResolvedUpToTheSetting) {
  const struct {
    int limit;
    std::vector<Text> statuses;  // rows 2 to 5
  } cases[] = {
      {20, {u"成功", u"成功", u"没找到类目", u"成功"}},
      {1, {u"成功", u"没找到类目", u"没找到类目", u"成功"}},
      {0, {u"没找到类目", u"没找到类目", u"没找到类目", u"成功"}},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.limit);
    f.http.log.clear();
    f.spreadsheet.cells.clear();
    f.rt.settings.BatchResolutions = c.limit;
    f.rt.settings.BatchParallelFetches = 1;  // the rows in list order, so the limit's cut is known
    Route(ServiceA(u"vexlo/getvexlo.asp?id=77&"), u"家居==>床品==>枕头");
    Route(ServiceA(u"vexlo/getvexlo.asp?id=78&"), u"家居==>收纳");
    Route(ServiceA(u"vexlo/getvexlo.asp?id=79&"), u"没找到");
    ServeGoods(1, u"77", u"枕");
    ServeGoods(2, u"78", u"箱");
    ServeGoods(3, u"79", u"无");
    ServeGoods(4, u"501", u"衫");
    ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3), GoodsAddress(4)});

    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

    for (int row = 2; row <= 5; ++row) EXPECT_EQ(Cell(row, 10), c.statuses[row - 2]) << row;
    EXPECT_EQ(SentWithPrefix(ServiceA(u"vexlo/getvexlo.asp")).size(),
              static_cast<std::size_t>(std::min(c.limit, 3)));
    EXPECT_EQ(outcome.resolved, std::min(c.limit, 3));
    if (c.limit > 0) {
      EXPECT_EQ(Cell(2, 2), u"家居==>床品==>枕头");
      EXPECT_EQ(Cell(2, 6), u"家居");
      EXPECT_EQ(Cell(2, 8), u"枕头");
    }
    EXPECT_EQ(Cell(4, 2), u"没找到ID：79 类目");
  }
}

// A line that is no goods address keeps its place in the sheet and is counted.
TEST_F(BatchRunTest, ALineThatIsNoGoodsAddressGetsItsRow) {
  ServeGoods(1, u"501", u"衫");
  ChooseAddresses({u"shop page http://m.market.test/shop", GoodsAddress(1), u"", u"HTTP://X"});
  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
  EXPECT_EQ(outcome.skipped, 2);
  EXPECT_EQ(outcome.accepted, 1);
  EXPECT_EQ(Cell(2, 3), u"shop page http://m.market.test/shop");
  EXPECT_EQ(Cell(2, 10), u"不是商品网址");
  EXPECT_EQ(Cell(3, 10), u"成功");
  EXPECT_EQ(Cell(4, 3), u"HTTP://X");  // the blank line gives no row
  EXPECT_EQ(Cell(4, 10), u"不是商品网址");
  EXPECT_TRUE(Contains(BatchSummaryText(outcome), u"跳过 2 行"));
}

TEST_F(BatchRunTest, WritesOneRowPerGoodsAndShowsTheSheetAtTheEnd) {
  ServeGoods(1, u"501", u"纯棉\\u0054恤");
  ServeGoods(2, u"77", u"未知类目的商品");
  pages[GoodsAddress(3)] = u"<html><cat></cat><cat2>=501</cat2><name>:坏\\u00zz转义</name></html>";
  pages[GoodsAddress(4)] = u"<html><cat></cat><name>:没有类目</name></html>";
  const Text noGoodsId = u"https://m.market.test/goods2.html?id=5";
  pages[noGoodsId] = GoodsPage(u"501", u"老式地址");
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3), GoodsAddress(4), noGoodsId});
  f.spreadsheet.ops.clear();

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  const Text path = u"服饰==>男装==>T恤";
  const Text none = u"<none>";  // a cell the row leaves unwritten
  const std::vector<std::vector<Text>> rows = {
      {kHeaderName, u"商品类目", u"商品网址", u"商品ID", u"catID", u"一级类目", u"二级类目",
       u"三级类目", u"四级类目", u"状态"},
      {u"纯棉T恤", path, RowAddress(u"1"), u"1", u"501", u"服饰", u"男装", u"T恤", none, u"成功"},
      {u"未知类目的商品", u"没找到ID：77 类目", RowAddress(u"2"), u"2", u"77", none, none, none,
       none, u"没找到类目"},
      // A malformed escape keeps the name as cut; the catID comes from its second place.
      {u"坏\\u00zz转义", path, RowAddress(u"3"), u"3", u"501", u"服饰", u"男装", u"T恤", none,
       u"成功"},
      // Not the first record that an empty catID would match.
      {u"没有类目", u"没找到ID： 类目", RowAddress(u"4"), u"4", u"", none, none, none, none,
       u"页面无效"},
      // No goods id to rebuild the address from.
      {u"老式地址", path, noGoodsId, u"", u"501", u"服饰", u"男装", u"T恤", none, u"成功"},
  };
  std::map<std::pair<int, int>, Text> expected;
  for (std::size_t r = 0; r < rows.size(); ++r) {
    for (std::size_t c = 0; c < rows[r].size(); ++c) {
      if (rows[r][c] != none) {
        expected[{static_cast<int>(r) + 1, static_cast<int>(c) + 1}] = rows[r][c];
      }
    }
  }
  EXPECT_EQ(f.spreadsheet.cells, expected);
  ASSERT_GE(f.spreadsheet.ops.size(), 3u);
  EXPECT_EQ(f.spreadsheet.ops.front(), "start");
  EXPECT_EQ(f.spreadsheet.ops[f.spreadsheet.ops.size() - 2], "show");
  EXPECT_EQ(f.spreadsheet.ops.back(), "release");
  EXPECT_EQ(f.spreadsheet.links,
            (std::set<std::pair<int, int>>{{2, 3}, {3, 3}, {4, 3}, {5, 3}, {6, 3}}));
  EXPECT_EQ(outcome.rows, 5);
  EXPECT_EQ(outcome.withCategory, 3);
  EXPECT_EQ(outcome.withoutCategory, 2);
  EXPECT_THAT(f.form1.messages,
              ElementsAre(u"查询完成，结果已写入工作簿\n有类目 3 条，没有类目 2 条（见“状态”列）"));
  EXPECT_EQ(SentContaining(u"get_lm2.asp"), 1);
  EXPECT_EQ(SentContaining(u"vexlo_f1.txt"), 1);
  EXPECT_EQ(SentContaining(u"vexlo_f2.txt"), 1);
  EXPECT_FALSE(f.form1.Busy());
}

TEST_F(BatchRunTest, SlotEightyNineBoundsTheRun) {
  struct Case {
    Text slot89;
    int count;
    std::vector<int> rows;
  };
  const std::vector<Case> cases = {
      {u"199", 3, {1, 2, 3, 4}}, {u"1", 5, {1, 2, 3}},      {u"-1", 3, {1}},      {u"0", 2, {1, 2}},
      {u"", 3, {1, 2, 3, 4}},    {u"1.5", 3, {1, 2, 3, 4}}, {u"x", 2, {1, 2, 3}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(ToUtf8(c.slot89));
    f.spreadsheet.cells.clear();
    f.form1.ClearShown();
    f.form1.progressLog.clear();
    primaryReply = RuleSetReply(c.slot89);
    std::vector<Text> addresses;
    for (int id = 1; id <= c.count; ++id) {
      addresses.push_back(GoodsAddress(id));
      ServeGoods(id, u"501", u"商品");
    }
    ChooseAddresses(addresses);

    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

    EXPECT_EQ(FilledRows(), c.rows);
    const int extent = static_cast<int>(c.rows.size()) - 1;
    EXPECT_EQ(outcome.processed, extent);
    std::vector<Text> label4 = {u"正在查询......"};
    // The bar starts empty and moves as rows are done.
    std::vector<std::pair<int, int>> progress = {{0, extent}};
    for (int i = 1; i <= extent; ++i) {
      label4.push_back(u"共查询" + ToText(c.count) + u"个商品，正在查询第" + ToText(i) + u"个商品");
      progress.emplace_back(i, extent);
    }
    label4.emplace_back(u"查询完成，正在输出到Excel，请稍候...");
    progress.emplace_back(0, 0);  // leaving the busy state hides the bar
    EXPECT_EQ(Label4Texts(), label4);
    EXPECT_EQ(f.form1.progressLog, progress);
    EXPECT_FALSE(f.form1.Busy());
  }
}

// An invalid page does not shift the rows behind it: goods 3 stays in row 4 while row 3 holds only
// what can be told from the address, plus the status. Such an address is missing from
// outcome.rows, which counts pages that were read.
TEST_F(BatchRunTest, AnAddressWhosePageNeverBecomesValidKeepsOnlyItsAddressAndStatus) {
  ServeGoods(1, u"501", u"第一");
  ServeGoods(3, u"501", u"第三");
  const Text resolved = u"https://m.market.test/goods.html?goods_id=2&resolved=1";
  // The browser lands on this other address, and the last fetch step must ask for it instead of
  // repeating the list address.
  f.webBrowser1.redirects[GoodsAddress(2)] = resolved;
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_EQ(FilledRows(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Cell(3, 1), u"<none>");
  EXPECT_EQ(Cell(3, 2), u"<none>");
  EXPECT_EQ(Cell(3, 3), RowAddress(u"2"));
  EXPECT_EQ(Cell(3, kStatusColumn), u"页面无效");
  EXPECT_EQ(Cell(4, 1), u"第三");
  EXPECT_EQ(Cell(4, 3), RowAddress(u"3"));
  EXPECT_THAT(MarketTrail(),
              ElementsAre(GoodsAddress(1), GoodsAddress(2), u"login:" + GoodsAddress(2),
                          GoodsAddress(2), resolved, GoodsAddress(3)));
  EXPECT_THAT(f.webBrowser1.navigations, ElementsAre(GoodsAddress(2)));
  EXPECT_EQ(outcome.rows, 2);
  EXPECT_THAT(f.form1.messages, ElementsAre(IsSummary()));
}

// A 404 or 410 is a final answer even with a readable body, so neither the login window nor the
// browser is tried. The trail has one request per goods, and the run goes on to the next address.
TEST_F(BatchRunTest, AGoodsTheMarketplaceAnswers404Or410ForEndsItsStepsAtOnce) {
  ServeGoods(3, u"501", u"第三");
  for (const auto& [id, status] : {std::pair{1, 404}, std::pair{2, 410}}) {
    // The status is copied into the lambda, because the route is called during the run, when the
    // loop variable is gone.
    Route(GoodsAddress(id), [status = status](const Text&) {
      fakes::FakeResponse r{"<html>商品已下架</html>"};
      r.status = status;
      return r;
    });
  }
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)});

  RunBatchLookupWithOutcome(f.rt);

  EXPECT_THAT(MarketTrail(), ElementsAre(GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)));
  EXPECT_EQ(f.form4.shows, 0);
  EXPECT_TRUE(f.webBrowser1.navigations.empty());
}

TEST_F(BatchRunTest, TheFetchStepsStopAtTheFirstValidPage) {
  const Text address = GoodsAddress(1);
  const Text resolved = u"https://m.market.test/goods.html?goods_id=1&resolved=1";
  struct Case {
    const char* label;
    std::function<void()> serve;
    std::vector<Text> trail;
  };
  const std::vector<Case> cases = {
      {"first fetch", [&] { pages[address] = GoodsPage(u"501", u"a"); }, {address}},
      {"login window",
       [&] { loginPages[address] = GoodsPage(u"501", u"a"); },
       {address, u"login:" + address}},
      {"second fetch",
       [&] {
         // The first fetch gets an empty page and the second one the goods page, so only the step
         // after the login window succeeds.
         f.http.ServeInTurn(address, {{""}, {ToUtf8(GoodsPage(u"501", u"a"))}});
       },
       {address, u"login:" + address, address}},
      {"resolved address",
       [&] { pages[resolved] = GoodsPage(u"501", u"a"); },
       {address, u"login:" + address, address, resolved}},
  };
  // Set for all four cases, yet only the last one may follow it. An earlier valid page must end
  // the steps before the resolved address is asked for.
  f.webBrowser1.redirects[address] = resolved;
  // Kept outside the loop so that each case wraps the fixture's own route, not the wrapper of the
  // case before.
  const auto route = f.http.route;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    f.http.log.clear();
    // Answers queued by one case come before the pages of the next. The goods page left over from
    // "second fetch" would otherwise satisfy the first step of "resolved address" and shorten its
    // trail.
    f.http.responses.clear();
    loginPages.clear();
    pages.clear();
    f.spreadsheet.cells.clear();
    c.serve();
    // Exact answers first, then the fake service and marketplace.
    f.http.route = [&](const Text& url) {
      if (f.http.responses.count(url) > 0) {
        auto& answers = f.http.responses[url];
        fakes::FakeResponse r = answers.front();
        // The last answer is never removed, so it repeats for any further request and front()
        // always finds one.
        if (answers.size() > 1) answers.pop_front();
        return r;
      }
      return route(url);
    };
    ChooseAddresses({address});
    RunBatchLookupWithOutcome(f.rt);
    EXPECT_EQ(MarketTrail(), c.trail);
    EXPECT_EQ(Cell(2, 1), u"a");
  }
}

// Error pages from both bases: no page could be read, so no row of "页面无效" pretends one was.
TEST_F(BatchRunTest, WithoutRuleSetTheRunSaysTheServiceCannotBeReachedAndLooksNothingUp) {
  primaryReply = u"<html>502 Bad Gateway</html>";
  secondaryReply = u"<html>503 Service Unavailable</html>";
  ServeGoods(1, u"501", u"x");
  ChooseAddresses({GoodsAddress(1)});
  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
  EXPECT_EQ(SentContaining(u"http://a.test/soft/vexlo/get_lm2.asp?na=&t=1993221"), 1);
  EXPECT_EQ(SentContaining(u"http://b.test/soft/vexlo/get_lm2.asp?na=&t=1274333221"), 1);
  EXPECT_TRUE(outcome.serviceUnreachable);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(outcome.processed, 0);
  EXPECT_EQ(MarketTrail(), std::vector<Text>{});
  EXPECT_TRUE(f.spreadsheet.ops.empty());
  EXPECT_THAT(f.form1.messages, ElementsAre(u"无法连接服务器，请检查网络后重试"));
  EXPECT_FALSE(f.form1.Busy());
}

TEST_F(BatchRunTest, AWorkbookThatCannotBeStartedIsToldBeforeAnyLookup) {
  f.spreadsheet.fail = true;
  for (int id = 1; id <= 3; ++id) ServeGoods(id, u"501", u"商品");
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_EQ(MarketTrail(), std::vector<Text>{});  // only the rule set was asked for
  EXPECT_EQ(outcome.processed, 0);
  EXPECT_FALSE(outcome.written);
  EXPECT_EQ(f.spreadsheet.ops.front(), "start");
  EXPECT_THAT(f.form1.messages, ElementsAre(u"无法写入工作簿：fake: no spreadsheet"));
  EXPECT_FALSE(f.form1.Busy());
}

// Here the start succeeds and only showing the finished sheet fails. The lookups still count as
// processed, but written stays false and the failure message takes the place of the summary.
TEST_F(BatchRunTest, AWorkbookThatCannotBeWrittenAtTheEndIsAFailureNotASummary) {
  f.spreadsheet.failShow = "/out/book.xlsx: No space left on device";
  ServeGoods(1, u"501", u"商品");
  ChooseAddresses({GoodsAddress(1)});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_EQ(outcome.processed, 1);
  EXPECT_FALSE(outcome.written);
  EXPECT_THAT(f.form1.messages,
              ElementsAre(u"无法写入工作簿：/out/book.xlsx: No space left on device"));
  EXPECT_FALSE(f.form1.Busy());
}

TEST_F(BatchRunTest, TheSummaryTellsWhereTheWorkbookWentAndCanOpenItsFolder) {
  // With a location the summary names the file. Without one it says only that the result was
  // written to the workbook.
  f.spreadsheet.location = u"/home/u/文档/Korvane_1.xlsx";
  f.form1.answers.push_back(MessageAnswer::kOpenFolder);
  ServeGoods(1, u"501", u"商品");
  // Goods 2 has no page, which gives the one row without category in the summary.
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2)});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_EQ(outcome.location, u"/home/u/文档/Korvane_1.xlsx");
  EXPECT_THAT(f.form1.messages,
              ElementsAre(u"查询完成，结果已保存到：\n/home/u/文档/Korvane_1.xlsx\n"
                          u"有类目 1 条，没有类目 1 条（见“状态”列）"));
  // The folder is the location without its last part, so the file itself is not opened.
  EXPECT_THAT(f.shell.openedFiles, ElementsAre(u"/home/u/文档"));
}

// No program on this machine for the workbook or its folder: the seller is told where it is.
TEST_F(BatchRunTest, AWorkbookOrFolderThatCannotBeOpenedIsToldWithItsPath) {
  f.spreadsheet.location = u"/home/u/文档/Korvane_1.xlsx";
  f.spreadsheet.unopened = true;
  f.shell.failOpenFile = "no program opens /home/u/文档";
  f.form1.answers.push_back(MessageAnswer::kOpenFolder);
  ServeGoods(1, u"501", u"商品");
  ChooseAddresses({GoodsAddress(1)});

  RunBatchLookupWithOutcome(f.rt);

  EXPECT_THAT(
      f.form1.messages,
      ElementsAre(u"查询完成，结果已保存到：\n/home/u/文档/Korvane_1.xlsx\n"
                  u"有类目 1 条，没有类目 0 条\n本机没有能打开工作簿的程序，请到这里找它：\n"
                  u"/home/u/文档/Korvane_1.xlsx",
                  u"无法打开文件夹，请自行前往：\n/home/u/文档"));
}

TEST_F(BatchRunTest, EveryRowTellsWhatBecameOfItsAddress) {
  // Category 502 hangs below the same parent as 501 but brings three levels of its own, making
  // five in all. The sheet has four level columns, so the last one takes the rest unsplit:
  // 长袖==>秋款.
  leafTable = u"#501*i42d" + ShiftScramble(u"^T恤", ScrambleMode::kScramble) + u"#" + u"#502*i42d" +
              ShiftScramble(u"^上衣==>长袖==>秋款", ScrambleMode::kScramble) + u"#";
  struct Case {
    const char* label;
    std::optional<Text> page;  // none: the marketplace answers nothing
    Text status;
    std::vector<Text> levels;
  };
  const std::vector<Case> cases = {
      {"a category", GoodsPage(u"501", u"a"), u"成功", {u"服饰", u"男装", u"T恤"}},
      {"deeper than four levels",
       GoodsPage(u"502", u"a"),
       u"成功",
       {u"服饰", u"男装", u"上衣", u"长袖==>秋款"}},
      {"a catID the tables lack", GoodsPage(u"77", u"a"), u"没找到类目", {}},
      {"no catID on the page", Text(u"<html><cat></cat></html>"), u"页面无效", {}},
      {"a login page", Text(u"<html>请登录</html>"), u"需要登录", {}},
      {"no page at all", std::nullopt, u"页面无效", {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    pages.clear();
    f.spreadsheet.cells.clear();
    if (c.page) pages[GoodsAddress(1)] = *c.page;
    ChooseAddresses({GoodsAddress(1)});
    RunBatchLookupWithOutcome(f.rt);
    EXPECT_EQ(Cell(2, kStatusColumn), c.status);
    // Address and goods id come from the list address alone, so they are filled in whatever became
    // of the page.
    EXPECT_EQ(Cell(2, 3), RowAddress(u"1"));
    EXPECT_EQ(Cell(2, 4), u"1");
    for (int level = 0; level < 4; ++level) {
      const Text want = level < static_cast<int>(c.levels.size()) ? c.levels[level] : u"<none>";
      EXPECT_EQ(Cell(2, 6 + level), want) << level;
    }
  }
}

// --- Parallel fetches and interruption -------------------------------------------------

class ParallelBatchTest : public BatchRunTest {
 protected:
  // Goods i's page completes after its own number of polls, so answers come out of order.
  void ServeSlowly(const std::vector<int>& pollsById) {
    // The lambda holds its own copy of the former route, since this local ends with the method
    // while the route is used throughout the run.
    const auto route = f.http.route;
    f.http.route = [route, pollsById](const Text& url) {
      fakes::FakeResponse r = route(url);
      for (std::size_t id = 1; id <= pollsById.size(); ++id) {
        // A count of 0 completes at once and -1 never does. Only the exact list address is
        // delayed, so the service downloads keep their speed.
        if (url == GoodsAddress(static_cast<int>(id))) r.pollsUntilDone = pollsById[id - 1];
      }
      return r;
    };
  }
};

TEST_F(ParallelBatchTest, FetchesABoundedNumberAtOnceAndKeepsTheListOrder) {
  f.rt.settings.BatchParallelFetches = 3;
  const std::vector<int> polls = {9, 1, 5, 0, 7, 2, 3};
  std::vector<Text> addresses;
  for (int id = 1; id <= 7; ++id) {
    ServeGoods(id, u"501", u"商品" + ToText(id));
    addresses.push_back(GoodsAddress(id));
  }
  ServeSlowly(polls);
  ChooseAddresses(addresses);
  std::vector<int> finished;
  std::vector<std::size_t> sentAtFinish;
  BatchHooks hooks;
  hooks.progress = [&](const BatchProgress& p) {
    sentAtFinish.push_back(MarketTrail().size());
    finished.push_back(std::stoi(ToUtf8(p.address.substr(p.address.find(u'=') + 1))));
    EXPECT_EQ(p.total, 7);
    EXPECT_EQ(p.done, static_cast<int>(finished.size()));
  };

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt, hooks);

  // The first three went out before any answer came.
  const std::vector<Text> trail = MarketTrail();
  ASSERT_GE(trail.size(), 3u);
  EXPECT_THAT(std::vector<Text>(trail.begin(), trail.begin() + 3),
              ElementsAre(GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)));
  EXPECT_EQ(trail.size(), 7u);  // one plain fetch each: every page was valid at once
  // Never more than three out: the next goes only once one is done.
  ASSERT_EQ(sentAtFinish.size(), 7u);
  for (std::size_t k = 0; k < sentAtFinish.size(); ++k) {
    EXPECT_LE(sentAtFinish[k], std::min<std::size_t>(7, k + 3)) << k;
  }
  EXPECT_NE(finished.front(), 1);    // answers came out of order...
  for (int id = 1; id <= 7; ++id) {  // ...yet every row sits at its own place
    EXPECT_EQ(Cell(id + 1, 1), u"商品" + ToText(id));
    EXPECT_EQ(Cell(id + 1, 3), RowAddress(ToText(id)));
  }
  EXPECT_EQ(outcome.withCategory, 7);
}

TEST_F(ParallelBatchTest, ASilentAddressHoldsUpOnlyItsOwnPlace) {
  f.rt.settings.BatchParallelFetches = 4;
  std::vector<Text> addresses;
  for (int id = 1; id <= 6; ++id) {
    if (id != 2) ServeGoods(id, u"501", u"商品" + ToText(id));
    addresses.push_back(GoodsAddress(id));
  }
  ServeSlowly({0, -1, 0, 0, 0, 0});  // goods 2 never answers
  f.clock.Set({2024, 5, 10, 12, 0, 0});
  ChooseAddresses(addresses);
  std::vector<Text> order;
  BatchHooks hooks;
  hooks.progress = [&](const BatchProgress& p) { order.push_back(p.address); };

  RunBatchLookupWithOutcome(f.rt, hooks);

  // Everything behind the silent address was done before its first wait ran out.
  ASSERT_EQ(order.size(), 6u);
  EXPECT_EQ(order.back(), GoodsAddress(2));
  const auto firstAbort = std::find(f.http.log.begin(), f.http.log.end(),
                                    std::pair<std::string, Text>("abort", GoodsAddress(2)));
  const auto lastSend = std::find(f.http.log.rbegin(), f.http.log.rend(),
                                  std::pair<std::string, Text>("send", GoodsAddress(6)));
  ASSERT_NE(firstAbort, f.http.log.end());
  EXPECT_LT(lastSend.base() - 1 - f.http.log.begin(), firstAbort - f.http.log.begin());
  EXPECT_EQ(Cell(3, kStatusColumn), u"无法连接");
  EXPECT_EQ(Cell(7, 1), u"商品6");
}

// The leaf table takes long; the pages come at once. They are all fetched while the table is
// still on its way, and their rows still get their categories.
TEST_F(ParallelBatchTest, ThePagesAreFetchedWhileTheTablesDownload) {
  // Only two places, yet all five pages are out before the first row. A page that has been read
  // must give up its place while it waits for the tables.
  f.rt.settings.BatchParallelFetches = 2;
  std::vector<Text> addresses;
  for (int id = 1; id <= 5; ++id) {
    // Goods 4 has a catID the tables lack, so a row held back for the tables is shown to get a
    // real lookup and not a fixed result.
    ServeGoods(id, id == 4 ? u"77" : u"501", u"商品" + ToText(id));
    addresses.push_back(GoodsAddress(id));
  }
  const auto route = f.http.route;
  f.http.route = [route](const Text& url) {
    fakes::FakeResponse r = route(url);
    if (Contains(url, u"vexlo_f2.txt")) r.pollsUntilDone = 30;
    return r;
  };
  ChooseAddresses(addresses);
  std::vector<std::size_t> sentAtRow;
  BatchHooks hooks;
  hooks.progress = [&](const BatchProgress&) { sentAtRow.push_back(MarketTrail().size()); };

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt, hooks);

  ASSERT_EQ(sentAtRow.size(), 5u);
  EXPECT_EQ(sentAtRow.front(), 5u);  // no row before the table, but every page by then
  for (int id = 1; id <= 5; ++id) {
    EXPECT_EQ(Cell(id + 1, 1), u"商品" + ToText(id));
    EXPECT_EQ(Cell(id + 1, 2), id == 4 ? u"没找到ID：77 类目" : u"服饰==>男装==>T恤") << id;
  }
  EXPECT_EQ(outcome.withCategory, 4);
  EXPECT_EQ(SentContaining(u"vexlo_f2.txt"), 1);
}

// Stopped before the tables came, a page already read has no category to show: its row is
// marked as not looked up rather than as a goods without category.
TEST_F(ParallelBatchTest, AStopBeforeTheTablesCameLeavesTheReadPagesNotLookedUp) {
  f.rt.settings.BatchParallelFetches = 2;
  std::vector<Text> addresses;
  for (int id = 1; id <= 4; ++id) {
    ServeGoods(id, u"501", u"商品" + ToText(id));
    addresses.push_back(GoodsAddress(id));
  }
  const auto route = f.http.route;
  f.http.route = [this, route](const Text& url) {
    fakes::FakeResponse r = route(url);
    if (Contains(url, u"vexlo_f2.txt")) r.pollsUntilDone = -1;
    // With two places, goods 3 can go out only after one of the first two has been read. The stop
    // thus falls when at least one page is in hand and the leaf table is still missing.
    if (url == GoodsAddress(3)) f.rt.cancel.Request();
    return r;
  };
  ChooseAddresses(addresses);

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_TRUE(outcome.interrupted);
  // The pages in hand count on neither side, since saying that they have no category would be a
  // guess without the tables.
  EXPECT_EQ(outcome.withCategory + outcome.withoutCategory, 0);
  EXPECT_EQ(outcome.notLookedUp, 4);
  for (int id = 1; id <= 4; ++id) EXPECT_EQ(Cell(id + 1, kStatusColumn), u"未查询") << id;
  EXPECT_FALSE(f.form1.Busy());
}

TEST_F(ParallelBatchTest, AnInterruptedRunKeepsTheRowsDoneAndMarksTheRest) {
  for (const int parallel : {1, 4}) {
    SCOPED_TRACE(parallel);
    f.rt.settings.BatchParallelFetches = parallel;
    f.spreadsheet.cells.clear();
    f.form1.messages.clear();
    std::vector<Text> addresses;
    for (int id = 1; id <= 8; ++id) {
      ServeGoods(id, u"501", u"商品" + ToText(id));
      addresses.push_back(GoodsAddress(id));
    }
    ChooseAddresses(addresses);
    int done = 0;
    BatchHooks hooks;
    // A stop request stays set until it is cleared. Left over from the pass before, it would end
    // this run before its first address.
    f.rt.cancel.Clear();
    // The user stops the run (Esc, "取消", Ctrl-C) once three rows are done.
    hooks.progress = [&](const BatchProgress&) {
      if (++done >= 3) f.rt.cancel.Request();
    };

    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt, hooks);

    // What was done when the stop came is kept: with four at once, a fourth may have landed.
    EXPECT_TRUE(outcome.interrupted);
    EXPECT_GE(outcome.withCategory, 3);
    // One at a time, the stop takes effect right after the third row. With four at once, three
    // other pages may be out when the third is done, so up to six rows can be complete.
    EXPECT_LE(outcome.withCategory, parallel == 1 ? 3 : 6);
    // Every page served has a known category, so each address is either found or not looked up,
    // and the two counts must add up to the full list.
    EXPECT_EQ(outcome.withCategory + outcome.notLookedUp, 8);
    EXPECT_LT(MarketTrail().size(), 8u);  // nothing more was fetched
    int marked = 0;
    for (int id = 1; id <= 8; ++id) {
      const Text status = Cell(id + 1, kStatusColumn);
      EXPECT_TRUE(status == u"成功" || status == u"未查询") << ToUtf8(status);
      marked += status == u"未查询" ? 1 : 0;
      EXPECT_EQ(Cell(id + 1, 3), RowAddress(ToText(id)));  // every address keeps its row
    }
    EXPECT_EQ(marked, outcome.notLookedUp);
    EXPECT_EQ(f.spreadsheet.ops.back(), "release");
    // An interrupted run opens with other words and adds a third count for the addresses not
    // looked up, which a complete run leaves out.
    EXPECT_THAT(f.form1.messages,
                ElementsAre(u"查询已中断，已查询的结果已写入工作簿\n有类目 " +
                            ToText(outcome.withCategory) + u" 条，没有类目 0 条，未查询 " +
                            ToText(outcome.notLookedUp) + u" 条（见“状态”列）"));
    EXPECT_FALSE(f.form1.Busy());
  }
}

}  // namespace
}  // namespace korvane

namespace korvane {
namespace {

// A fresh fixture per row of a table.
class BatchRig : public BatchRunTest {
 public:
  BatchRig() { SetUp(); }
  void TestBody() override {}
  using BatchRunTest::Cell;
  using BatchRunTest::ChooseAddresses;
  using BatchRunTest::MarketTrail;
  using BatchRunTest::ServeGoods;
};

// A marketplace that answers nothing: after kMarketGiveUp pages in a row without an answer the
// run stops fetching, and what it did not look up is marked so, not waited for.
TEST(BatchGiveUpTest, AfterEightPagesInARowWithoutAnswerTheRunStopsWaiting) {
  struct Case {
    const char* name;
    int answeredAt;  // the id of the one goods that answers, 0 for none
    int parallel;
    bool stops;
  } cases[] = {
      {"nothing answers, one at a time", 0, 1, true},
      {"nothing answers, four at a time", 0, 4, true},
      // An answer between them starts the count again: 7 and 7 never make 8.
      {"the eighth answers", 8, 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    BatchRig t;
    t.f.rt.settings.BatchParallelFetches = c.parallel;
    std::vector<Text> addresses;
    for (int id = 1; id <= 15; ++id) addresses.push_back(GoodsAddress(id));
    t.ServeGoods(c.answeredAt, u"501", u"商品");
    const auto route = t.f.http.route;
    t.f.http.route = [&, route](const Text& url) {
      if (StartsWith(url, u"https://m.market.test/") && url != GoodsAddress(c.answeredAt)) {
        return fakes::FakeResponse{"", 0, false, 0};  // refused
      }
      return route(url);
    };
    t.ChooseAddresses(addresses);

    const BatchOutcome outcome = RunBatchLookupWithOutcome(t.f.rt);

    EXPECT_EQ(outcome.marketUnreachable, c.stops);
    EXPECT_FALSE(outcome.interrupted);
    EXPECT_TRUE(outcome.written);
    EXPECT_EQ(t.f.form4.shows, 0);  // no login window on pages that never came
    if (c.stops) {
      // The pages already on their way when the eighth failed are not waited for.
      EXPECT_GE(t.MarketTrail().size(), 8u);
      EXPECT_LE(t.MarketTrail().size(), 8u + c.parallel - 1);
      EXPECT_EQ(t.Cell(2, kStatusColumn), u"无法连接");
      EXPECT_EQ(t.Cell(9, kStatusColumn), u"无法连接");
      EXPECT_EQ(t.Cell(16, kStatusColumn), u"未查询");
      EXPECT_EQ(outcome.notLookedUp + outcome.processed, 15);
      ASSERT_EQ(t.f.form1.messages.size(), 1u);
      EXPECT_TRUE(StartsWith(t.f.form1.messages[0], u"无法连接拼多多，查询已停止"));
    } else {
      EXPECT_EQ(t.MarketTrail().size(), 15u);
      EXPECT_EQ(t.Cell(9, kStatusColumn), u"成功");
      EXPECT_EQ(outcome.notLookedUp, 0);
    }
  }
}

}  // namespace
}  // namespace korvane
