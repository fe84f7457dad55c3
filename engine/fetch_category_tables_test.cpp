#include "engine/fetch_category_tables.h"

#include <gtest/gtest.h>

#include "platform/fakes/fakes.h"

namespace korvane {
namespace {

TEST(FetchCategoryTablesTest, ComesFromServiceBaseAWhateverTheBaseOrder) {
  fakes::FakeRuntime f;
  f.rt.PrimaryBase = f.rt.settings.ServiceBaseB;
  f.rt.SecondaryBase = f.rt.settings.ServiceBaseA;
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f1.txt?t=12413221", "i1dP^i");
  f.http.Serve(u"http://a.test/soft/vexlo/vexlo_f2.txt?t=12413221", "#2*i1dL#");
  const CategoryTables tables = FetchCategoryTables(f.rt);
  EXPECT_EQ(tables.parentTable, u"i1dP^i");
  EXPECT_EQ(tables.leafTable, u"#2*i1dL#");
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
  EXPECT_EQ(tables.parentTable, u"");
  EXPECT_EQ(tables.leafTable, u"#2*i1dL#");
}

}  // namespace
}  // namespace korvane
