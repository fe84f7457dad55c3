// Adding a shown category to the local history, as every command that shows one does.
#pragma once

#include "platform/history_store.h"
#include "platform/runtime.h"
#include "text/guarded.h"

namespace korvane {

// A history that cannot be written never stops the lookup that fills it.
inline void RecordInHistory(Runtime& rt, HistoryEntry entry) {
  if (!rt.settings.KeepHistory) return;
  Guarded([&] {
    if (entry.time.empty()) entry.time = HistoryTime(rt.clock.Now());
    rt.history.Add({entry}, rt.settings.HistoryLimit);
  });
}

inline void RecordInHistory(Runtime& rt, const Text& input, const Text& goodsId,
                            const Text& goodsName, const Text& catId, const Text& path) {
  RecordInHistory(rt, {0, {}, input, goodsId, goodsName, catId, path});
}

}  // namespace korvane
