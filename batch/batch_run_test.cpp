#include "batch/batch_run.h"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <map>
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
    Route(ServiceA(u"vexlo/get_lm2.asp"), [this](const Text&) { return Body(primaryReply); });
    Route(ServiceB(u"vexlo/get_lm2.asp"), [this](const Text&) { return Body(secondaryReply); });
    Route(ServiceA(u"vexlo/vexlo_f1.txt"), [this](const Text&) { return Body(parentTable); });
    Route(ServiceA(u"vexlo/vexlo_f2.txt"), [this](const Text&) { return Body(leafTable); });
  }

  static fakes::FakeResponse Body(const Text& text) { return {ToUtf8(text)}; }
  static Text RuleSetReply(const Text& slot89) {
    return testing::RuleSetReply() + slot89 + u"#89#";
  }

  // Puts a file where the batch reads its list from; returns its path.
  Text WriteFile(const std::string& name, const std::string& bytes) {
    const Text path = kFolder + FromUtf8(name);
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
  std::vector<Text> Label4Texts() const {
    std::vector<Text> texts;
    for (const auto& [name, value] : f.form1.captionLog) {
      if (name == "Label4") texts.push_back(value);
    }
    return texts;
  }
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
  Text primaryReply = RuleSetReply(u"199");
  Text secondaryReply;
  Text parentTable = u"i42d" + ShiftScramble(u"服饰^男装", ScrambleMode::kScramble) + u"i";
  Text leafTable = u"#501*i42d" + ShiftScramble(u"^T恤", ScrambleMode::kScramble) + u"#";
};

// --- The file and its addresses ---------------------------------------------------------

struct FileCase {
  const char* label;
  std::string content;
  std::vector<int> taken;  // goods ids in the order they were looked up
};

TEST_F(BatchRunTest, TakesTheGoodsAddressesOfTheFileInFileOrder) {
  auto a = [](int id) { return ToUtf8(GoodsAddress(id)); };
  const std::vector<FileCase> cases = {
      {"mixed lines",
       a(1) + "\r\nnot an address\r\n" + a(2) + "\nHTTP" + a(3).substr(5) +
           "\rhttps://m.market.test/mall.html?mall=4\n\n" + a(5) + "\n",
       {1, 2, 5}},
      {"indented and quoted", "   " + a(6) + "\n\"" + a(7) + "\"\n", {6, 7}},
      {"two on one line", a(8) + "," + a(9) + "\r\n", {8, 9}},
      {"byte-order mark", "\xEF\xBB\xBF" + a(10) + "\n" + a(11) + "\n", {11}},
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
        expected.push_back(step);
      }
    }
    EXPECT_THAT(MarketTrail(), ElementsAreArray(expected));
    EXPECT_EQ(outcome.accepted, static_cast<int>(c.taken.size()));
    EXPECT_TRUE(f.form1.messages.empty());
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
    f.form1.onMessage = [&](const Text&) { sentAtMessage = MarketTrail().size(); };

    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_EQ(outcome.accepted, 200);
    EXPECT_EQ(outcome.rows, 200);
    EXPECT_THAT(f.form1.messages, ElementsAre(kLimitMessage));
    EXPECT_EQ(sentAtMessage, 0u);
    const std::vector<Text> trail = MarketTrail();
    ASSERT_EQ(trail.size(), 200u);
    EXPECT_EQ(trail.back(), GoodsAddress(200));
    EXPECT_EQ(Cell(201, 3), RowAddress(u"200"));
    EXPECT_EQ(Cell(202, 1), u"<none>");
  }
}

TEST_F(BatchRunTest, APathWithoutLowerCaseTxtEndsTheCommandAtOnce) {
  WriteFile("LIST.TXT", ToUtf8(GoodsAddress(1)));
  for (const Text& answer : {Text(), kFolder + u"LIST.TXT"}) {
    f.fileDialog.answer = answer;
    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_FALSE(outcome.started);
  }
  EXPECT_THAT(f.fileDialog.filters,
              ElementsAre(u"商品网址文件(*.txt)|*.txt", u"商品网址文件(*.txt)|*.txt"));
  EXPECT_TRUE(f.http.log.empty());
  EXPECT_TRUE(f.form1.captionLog.empty());
  EXPECT_TRUE(f.form1.enabled["Command2"]);
  EXPECT_TRUE(f.spreadsheet.ops.empty());
}

TEST_F(BatchRunTest, APathContainingTxtIsReadEvenWithSpacesAroundOrAnotherEnding) {
  const Text bak = WriteFile("list.txt.bak", ToUtf8(GoodsAddress(1)));
  const Text plain = WriteFile("list.txt", ToUtf8(GoodsAddress(2)));
  for (const Text& answer : {bak, u"  " + plain + u"  "}) {
    f.fileDialog.answer = answer;
    EXPECT_EQ(RunBatchLookupWithOutcome(f.rt).accepted, 1);
  }
  EXPECT_EQ(SentContaining(GoodsAddress(1)), 3);
  EXPECT_EQ(SentContaining(GoodsAddress(2)), 3);
}

TEST_F(BatchRunTest, NoAddressToLookUpReturnsToIdleWithoutAMessage) {
  const std::vector<Text> answers = {
      WriteFile("empty.txt", ""),
      WriteFile("none.txt", "https://m.market.test/mall.html?mall=4\nhello\n"),
      kFolder + u"missing.txt",  // or a folder: nothing the reader can read
  };
  for (const Text& answer : answers) {
    SCOPED_TRACE(ToUtf8(answer));
    f.form1.captionLog.clear();
    f.fileDialog.answer = answer;
    const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);
    EXPECT_TRUE(outcome.started);
    EXPECT_EQ(outcome.accepted, 0);
    EXPECT_THAT(Label4Texts(), ElementsAre(u"正在查询......"));
    EXPECT_FALSE(f.form1.Busy());
    EXPECT_FALSE(f.form1.visible["Frame5"]);
  }
  EXPECT_TRUE(f.form1.messages.empty());
  EXPECT_TRUE(f.http.log.empty());
  EXPECT_TRUE(f.spreadsheet.ops.empty());
}

// --- The run -------------------------------------------------------------------------------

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

  const std::map<std::pair<int, int>, Text> expected = {
      {{1, 1}, kHeaderName},
      {{1, 2}, u"商品类目"},
      {{1, 3}, u"商品网址"},
      {{2, 1}, u"纯棉T恤"},
      {{2, 2}, u"服饰==>男装==>T恤"},
      {{2, 3}, RowAddress(u"1")},
      {{3, 1}, u"未知类目的商品"},
      {{3, 2}, u"没找到ID：77 类目"},
      {{3, 3}, RowAddress(u"2")},
      {{4, 1}, u"坏\\u00zz转义"},      // a malformed escape keeps the name as cut
      {{4, 2}, u"服饰==>男装==>T恤"},  // the catID from its second place
      {{4, 3}, RowAddress(u"3")},
      {{5, 1}, u"没有类目"},
      {{5, 2}, u"没找到ID： 类目"},  // not the first record that an empty catID would match
      {{5, 3}, RowAddress(u"4")},
      {{6, 1}, u"老式地址"},
      {{6, 2}, u"服饰==>男装==>T恤"},
      {{6, 3}, noGoodsId},  // no goods id to rebuild the address from
  };
  EXPECT_EQ(f.spreadsheet.cells, expected);
  ASSERT_GE(f.spreadsheet.ops.size(), 3u);
  EXPECT_EQ(f.spreadsheet.ops.front(), "start");
  EXPECT_EQ(f.spreadsheet.ops[f.spreadsheet.ops.size() - 2], "show");
  EXPECT_EQ(f.spreadsheet.ops.back(), "release");
  EXPECT_EQ(outcome.rows, 5);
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
    f.form1.captionLog.clear();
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
    std::vector<std::pair<int, int>> progress;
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

TEST_F(BatchRunTest, AnAddressWhosePageNeverBecomesValidLeavesItsRowEmpty) {
  ServeGoods(1, u"501", u"第一");
  ServeGoods(3, u"501", u"第三");
  const Text resolved = u"https://m.market.test/goods.html?goods_id=2&resolved=1";
  f.webBrowser1.redirects[GoodsAddress(2)] = resolved;
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_EQ(FilledRows(), (std::vector<int>{1, 2, 4}));
  EXPECT_EQ(Cell(4, 1), u"第三");
  EXPECT_EQ(Cell(4, 3), RowAddress(u"3"));
  EXPECT_THAT(MarketTrail(),
              ElementsAre(GoodsAddress(1), GoodsAddress(2), u"login:" + GoodsAddress(2),
                          GoodsAddress(2), resolved, GoodsAddress(3)));
  EXPECT_THAT(f.webBrowser1.navigations, ElementsAre(GoodsAddress(2)));
  EXPECT_EQ(outcome.rows, 2);
  EXPECT_TRUE(f.form1.messages.empty());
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
         f.http.ServeInTurn(address, {{""}, {ToUtf8(GoodsPage(u"501", u"a"))}});
       },
       {address, u"login:" + address, address}},
      {"resolved address",
       [&] { pages[resolved] = GoodsPage(u"501", u"a"); },
       {address, u"login:" + address, address, resolved}},
  };
  f.webBrowser1.redirects[address] = resolved;
  const auto route = f.http.route;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.label);
    f.http.log.clear();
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

TEST_F(BatchRunTest, WithoutRuleSetOrTablesEveryNonEmptyPageGivesANotFoundRow) {
  primaryReply = u"down";
  secondaryReply = u"also down";
  leafTable.clear();
  parentTable.clear();
  ServeGoods(1, u"501", u"x");
  ChooseAddresses({GoodsAddress(1)});
  RunBatchLookupWithOutcome(f.rt);
  EXPECT_EQ(SentContaining(u"http://a.test/soft/vexlo/get_lm2.asp?na=&t=1993221"), 1);
  EXPECT_EQ(SentContaining(u"http://b.test/soft/vexlo/get_lm2.asp?na=&t=1274333221"), 1);
  // Empty markers cut empty fields out of any page that is not empty.
  EXPECT_EQ(Cell(2, 1), u"");
  EXPECT_EQ(Cell(2, 2), u"没找到ID： 类目");
  EXPECT_EQ(Cell(2, 3), RowAddress(u"1"));
}

TEST_F(BatchRunTest, ASpreadsheetThatCannotBeWrittenDoesNotStopTheLookups) {
  f.spreadsheet.fail = true;
  for (int id = 1; id <= 3; ++id) ServeGoods(id, u"501", u"商品");
  ChooseAddresses({GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)});

  const BatchOutcome outcome = RunBatchLookupWithOutcome(f.rt);

  EXPECT_THAT(MarketTrail(), ElementsAre(GoodsAddress(1), GoodsAddress(2), GoodsAddress(3)));
  EXPECT_EQ(outcome.processed, 3);
  EXPECT_EQ(f.spreadsheet.ops.front(), "start");
  EXPECT_EQ(f.spreadsheet.ops.back(), "release");
  EXPECT_TRUE(f.form1.messages.empty());
  EXPECT_FALSE(f.form1.Busy());
  EXPECT_EQ(Label4Texts().back(), u"查询完成，正在输出到Excel，请稍候...");
}

}  // namespace
}  // namespace korvane
