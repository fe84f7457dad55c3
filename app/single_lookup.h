#pragma once

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// "查询类目": looks up the goods address or catID in the window's input box and shows name
// and category.
void RunSingleLookup(Runtime& rt);

// How one run ended, for front ends that report more than the result lines (korvane-cli).
struct LookupResult {
  using Outcome = LookupOutcome;
  Outcome outcome = Outcome::kRefused;
  // category is what the category line shows after "商品类目：" (for kNotFound: what the
  // lookup found, before the failure captions).
  Text goodsName, category;
  // The path came from the kept tables, the service being out of reach.
  bool offline = false;
  // Refused as a goods title, and the seller took the offer of suggestions for it.
  bool suggestForTitle = false;
};

// RunSingleLookup, telling how it ended.
LookupResult RunSingleLookupWithResult(Runtime& rt);
// The same lookup of a text given by the caller instead of the input box.
LookupResult RunSingleLookupWithResult(Runtime& rt, const Text& input);

}  // namespace korvane
