#include "engine/fetch_category_tables.h"

#include <gtest/gtest.h>

#include <vector>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

TEST(FetchCategoryTablesTest, ComesFromServiceBaseAWhateverTheBaseOrder) {
  fakes::FakeRuntime f;
  f.rt.session.primaryBase = f.rt.settings.ServiceBaseB;
  f.rt.session.secondaryBase = f.rt.settings.ServiceBaseA;
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221", "i1dP^i");
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221", "#2*i1dL#");
  const CategoryTables tables = FetchCategoryTables(f.rt);
  EXPECT_EQ(tables.parentTable.Decoded(), u"i1dP^i");
  EXPECT_EQ(tables.leafTable.Decoded(), u"#2*i1dL#");
  EXPECT_NE(tables.leafTable.Bytes(), nullptr);  // kept undecoded: the code page allows it
  EXPECT_EQ(f.http.SentUrls(),
            (std::vector<Text>{u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221",
                               u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221"}));
}

TEST(FetchCategoryTablesTest, AFailedDownloadLeavesOnlyItsTableEmpty) {
  fakes::FakeRuntime f;
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221",
               fakes::FakeResponse{"", 0, true});
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221", "#2*i1dL#");
  const CategoryTables tables = FetchCategoryTables(f.rt);
  EXPECT_EQ(tables.parentTable.Decoded(), u"");
  EXPECT_EQ(tables.leafTable.Decoded(), u"#2*i1dL#");
}

// One after the other: while the parent table is awaited the leaf table's request is not out,
// and the leaf table's answer, there at once, is taken without handing events over.
TEST(FetchCategoryTablesTest, AsksForTheLeafTableOnlyOnceTheParentTableIsIn) {
  fakes::FakeRuntime f;
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221",
               fakes::FakeResponse{"i1dP^i", 3});
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221", "#2*i1dL#");
  std::vector<std::size_t> sentAtRound;
  f.pump.onProcessEvents = [&] { sentAtRound.push_back(f.http.SentUrls().size()); };
  const CategoryTables tables = FetchCategoryTables(f.rt);
  EXPECT_EQ(sentAtRound, (std::vector<std::size_t>{1, 1, 1}));
  EXPECT_EQ(f.http.SentUrls().size(), 2u);
  EXPECT_EQ(tables.parentTable.Decoded(), u"i1dP^i");
  EXPECT_EQ(tables.leafTable.Decoded(), u"#2*i1dL#");
}

// The downloads in steps end as the plain ones do, whichever way each goes.
TEST(FetchCategoryTablesTest, InStepsGivesWhatTheDownloadsInTurnGive) {
  const Text parentUrl = u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221";
  const Text leafUrl = u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221";
  struct Case {
    const char* what;
    fakes::FakeResponse parent, leaf;
  };
  const Case cases[] = {
      {"both come", {"i1dP^i"}, {"#2*i1dL#"}},
      {"slowly, the leaf table first", {"i1dP^i", 7}, {"#2*i1dL#", 2}},
      {"the parent table refused", {"", 0, true}, {"#2*i1dL#"}},
      {"an error page", {"i1dP^i"}, {"oops", 0, false, 500}},
      {"no answer", {"i1dP^i", 0, false, 0}, {"", 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    fakes::FakeRuntime inTurn, inSteps;
    for (fakes::FakeRuntime* f : {&inTurn, &inSteps}) {
      f->http.Serve(parentUrl, c.parent);
      f->http.Serve(leafUrl, c.leaf);
    }
    const CategoryTables expected = FetchCategoryTables(inTurn.rt);

    PendingCategoryTables pending(inSteps.rt);
    // Both requests are out before either is waited on.
    EXPECT_EQ(inSteps.http.SentUrls().size(), c.parent.failOnOpen ? 1u : 2u);
    int polls = 0;
    while (!pending.Poll(1)) ASSERT_LT(++polls, 100);
    const CategoryTables tables = pending.Take();
    EXPECT_EQ(tables.parentTable.Decoded(), expected.parentTable.Decoded());
    EXPECT_EQ(tables.leafTable.Decoded(), expected.leafTable.Decoded());
  }
}

}  // namespace
}  // namespace korvane
