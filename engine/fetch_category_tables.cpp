/*
 * Downloads the two category tables, either one after the other in FetchCategoryTables or side by
 * side in PendingCategoryTables, whose constructor sends both requests and whose Poll is repeated
 * until both are over, before Take collects the results. Each download has its own guard, so a
 * failure in one does not stop the other.
 */
#include "engine/fetch_category_tables.h"

#include <algorithm>

#include "text/guarded.h"

namespace korvane {
namespace {

constexpr char16_t kParentPath[] = u"vexlo/vexlo_f1.txt?t=12413221";
constexpr char16_t kLeafPath[] = u"vexlo/vexlo_f2.txt?t=12413221";

}  // namespace

CategoryTables FetchCategoryTables(Runtime& rt) {
  CategoryTables tables;
  Guarded([&] {
    Text url = rt.settings.ServiceBaseA + kParentPath;
    tables.parentTable = HttpGetText(rt, url, WaitMode::kNormal);
  });
  Guarded([&] {
    Text url = rt.settings.ServiceBaseA + kLeafPath;
    tables.leafTable = HttpGetEncodedText(rt, url, WaitMode::kNormal);
  });
  return tables;
}

PendingCategoryTables::PendingCategoryTables(Runtime& rt) {
  // A request object that fails to start leaves its table empty, as a failed download does.
  Guarded([&] {
    parent_ = std::make_unique<PendingTextFetch>(rt, rt.settings.ServiceBaseA + kParentPath,
                                                 WaitMode::kNormal);
  });
  Guarded([&] {
    leaf_ = std::make_unique<PendingTextFetch>(rt, rt.settings.ServiceBaseA + kLeafPath,
                                               WaitMode::kNormal, PendingTextFetch::Form::kEncoded);
  });
  // A null pointer means the request never started. It has to count as over, or Poll would call
  // through it.
  parentOver_ = parent_ == nullptr;
  leafOver_ = leaf_ == nullptr;
}

bool PendingCategoryTables::Poll(int milliseconds) {
  const int inFlight = (parentOver_ ? 0 : 1) + (leafOver_ ? 0 : 1);
  // The wait is split among the requests in flight: 100 gives 50 to each while both run and 100 to
  // the last one, and the slice is at least 1.
  const int slice = std::max(1, milliseconds / std::max(1, inFlight));
  const auto drive = [&](std::unique_ptr<PendingTextFetch>& fetch, bool& over) {
    if (over) return;
    over = true;  // a request that fails while it runs is over, its table empty
    Guarded([&] { over = fetch->Poll(slice); });
  };
  drive(parent_, parentOver_);
  drive(leaf_, leafOver_);
  return parentOver_ && leafOver_;
}

CategoryTables PendingCategoryTables::Take() {
  CategoryTables tables;
  if (parent_) Guarded([&] { tables.parentTable = parent_->Result(); });
  if (leaf_) Guarded([&] { tables.leafTable = leaf_->EncodedResult(); });
  // The requests are released here, so a second Take would return two empty tables.
  parent_.reset();
  leaf_.reset();
  return tables;
}

void PendingCategoryTables::Abort() {
  for (auto* fetch : {&parent_, &leaf_}) {
    if (*fetch) Guarded([&] { (*fetch)->Abort(); });
  }
  // Makes a later Poll return true at once without driving the aborted requests.
  parentOver_ = leafOver_ = true;
}

}  // namespace korvane
