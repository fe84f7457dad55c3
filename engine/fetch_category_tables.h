#pragma once

#include <memory>

#include "net/fetchers.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

struct CategoryTables {
  Text parentTable;
  // Megabytes that a lookup searches for one record: kept in their bytes where the code page
  // allows (see EncodedText).
  EncodedText leafTable;
};

// Both scrambled table files, always from ServiceBaseA whatever order the startup settled;
// a table whose download fails is empty.
CategoryTables FetchCategoryTables(Runtime& rt);

// FetchCategoryTables in steps, so that its downloads can wait beside other fetches: both
// requests are sent at once, the parent table's first.
class PendingCategoryTables {
 public:
  explicit PendingCategoryTables(Runtime& rt);
  // Drives both downloads, blocking at most about milliseconds in all; true once both are
  // over.
  bool Poll(int milliseconds);
  // What FetchCategoryTables would have returned; call once, when Poll has said true.
  CategoryTables Take();
  void Abort();

 private:
  std::unique_ptr<PendingTextFetch> parent_, leaf_;
  bool parentOver_ = false, leafOver_ = false;
};

}  // namespace korvane
