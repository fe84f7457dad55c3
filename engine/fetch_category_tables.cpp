#include "engine/fetch_category_tables.h"

#include "net/fetchers.h"
#include "text/guarded.h"

namespace korvane {

CategoryTables FetchCategoryTables(Runtime& rt) {
  CategoryTables tables;
  Guarded([&] {
    Text url = rt.settings.ServiceBaseA + u"vexlo/vexlo_f1.txt?t=12413221";
    tables.parentTable = HttpGetText(rt, url, WaitMode::kNormal);
  });
  Guarded([&] {
    Text url = rt.settings.ServiceBaseA + u"vexlo/vexlo_f2.txt?t=12413221";
    tables.leafTable = HttpGetText(rt, url, WaitMode::kNormal);
  });
  return tables;
}

}  // namespace korvane
