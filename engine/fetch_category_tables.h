#pragma once

#include <memory>

#include "net/fetchers.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

struct CategoryTables {
  // Megabytes that a lookup searches for one or two records: kept in their bytes where the
  // code page allows (see EncodedText). A reader of the whole text decodes it (Decoded()).
  EncodedText parentTable;
  EncodedText leafTable;
};

// Both scrambled table files, always from ServiceBaseA whatever order the startup settled,
// the parent table's first and the leaf table's once it is in; a table whose download fails
// is empty. PendingCategoryTables awaited.
CategoryTables FetchCategoryTables(Runtime& rt);

// The two downloads in steps, so that they can wait beside other fetches.
class PendingCategoryTables {
 public:
  enum class Order {
    kTogether,  // both requests sent at once, the parent table's first
    kInTurn,    // the leaf table's sent once the parent table is in, as FetchCategoryTables
  };
  explicit PendingCategoryTables(Runtime& rt, Order order = Order::kTogether);
  // Drives both downloads, blocking at most about milliseconds in all; true once both are
  // over.
  bool Poll(int milliseconds);
  // Both tables as downloaded; call once, when Poll has said true.
  CategoryTables Take();
  void Abort();

 private:
  void StartLeaf();

  Runtime& rt_;
  std::unique_ptr<PendingTextFetch> parent_, leaf_;
  EncodedText parentTable_;  // the parent table, read before the leaf's request in turn
  bool parentOver_ = false, leafOver_ = false;
  bool leafDeferred_;  // in turn, the leaf table's request not sent yet
};

}  // namespace korvane
