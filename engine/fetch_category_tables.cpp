#include "engine/fetch_category_tables.h"

#include <algorithm>

#include "platform/wait.h"
#include "text/guarded.h"

namespace korvane {
namespace {

constexpr char16_t kParentPath[] = u"vexlo/vexlo_f1.txt?t=12413221";
constexpr char16_t kLeafPath[] = u"vexlo/vexlo_f2.txt?t=12413221";

}  // namespace

PendingCategoryTables::PendingCategoryTables(Runtime& rt, Order order)
    : rt_(rt), leafDeferred_(order == Order::kInTurn) {
  // A request object that fails to start leaves its table empty, as a failed download does.
  Guarded([&] {
    parent_ =
        std::make_unique<PendingTextFetch>(rt, rt.settings.ServiceBaseA + kParentPath,
                                           WaitMode::kNormal, PendingTextFetch::Form::kEncoded);
  });
  parentOver_ = parent_ == nullptr;
  if (!leafDeferred_) StartLeaf();
}

void PendingCategoryTables::StartLeaf() {
  Guarded([&] {
    leaf_ = std::make_unique<PendingTextFetch>(rt_, rt_.settings.ServiceBaseA + kLeafPath,
                                               WaitMode::kNormal, PendingTextFetch::Form::kEncoded);
  });
  leafOver_ = leaf_ == nullptr;
}

bool PendingCategoryTables::Poll(int milliseconds) {
  const int inFlight = (parentOver_ ? 0 : 1) + (leafOver_ || leafDeferred_ ? 0 : 1);
  const int slice = std::max(1, milliseconds / std::max(1, inFlight));
  const auto drive = [&](std::unique_ptr<PendingTextFetch>& fetch, bool& over) {
    if (over) return;
    over = true;  // a request that fails while it runs is over, its table empty
    Guarded([&] { over = fetch->Poll(slice); });
  };
  drive(parent_, parentOver_);
  if (leafDeferred_ && parentOver_) {
    // One after the other: the parent table is read (a block page handed over) before the
    // leaf table is asked for, which is then polled at once.
    if (parent_) Guarded([&] { parentTable_ = parent_->EncodedResult(); });
    parent_.reset();
    leafDeferred_ = false;
    StartLeaf();
  }
  if (!leafDeferred_) drive(leaf_, leafOver_);
  return parentOver_ && leafOver_ && !leafDeferred_;
}

CategoryTables PendingCategoryTables::Take() {
  CategoryTables tables;
  tables.parentTable = std::move(parentTable_);
  if (parent_) Guarded([&] { tables.parentTable = parent_->EncodedResult(); });
  if (leaf_) Guarded([&] { tables.leafTable = leaf_->EncodedResult(); });
  parent_.reset();
  leaf_.reset();
  return tables;
}

void PendingCategoryTables::Abort() {
  for (auto* fetch : {&parent_, &leaf_}) {
    if (*fetch) Guarded([&] { (*fetch)->Abort(); });
  }
  parentOver_ = leafOver_ = true;
  leafDeferred_ = false;
}

CategoryTables FetchCategoryTables(Runtime& rt) {
  PendingCategoryTables pending(rt, PendingCategoryTables::Order::kInTurn);
  Await(rt, pending);
  return pending.Take();
}

}  // namespace korvane
