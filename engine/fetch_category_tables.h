#pragma once

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

struct CategoryTables {
  Text parentTable, leafTable;
};

// Both scrambled table files, always from ServiceBaseA whatever order the startup settled;
// a table whose download fails is empty.
CategoryTables FetchCategoryTables(Runtime& rt);

}  // namespace korvane
