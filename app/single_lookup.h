#pragma once

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// "查询类目": looks up the goods address or catID in Text2 and shows name and category.
void RunSingleLookup(Runtime& rt);

// How one run ended, for front ends that report more than the labels (korvane-cli).
struct LookupResult {
  enum class Outcome {
    kCategory,    // a category path (or the service's usable answer) is shown
    kNotFound,    // the failure captions were shown and the report ran
    kRefused,     // a validation message was shown; nothing else changed
    kNeedsLogin,  // no goods page came (a login or verification page): guidance shown
    kNoCatId,     // the goods page holds no numeric catID: guidance shown
    // no request to the service got any HTTP answer (or the start reached neither base and
    // this lookup did not either); nothing was looked up or reported
    kServiceUnreachable,
    kGoodsMissing,  // the marketplace answered 404 or 410 for the goods page
  };
  Outcome outcome = Outcome::kRefused;
  // category is what Label3 shows after "商品类目：" (for kNotFound: what the lookup found,
  // before the failure captions).
  Text goodsName, category;
  // Refused as a goods title, and the seller took the offer of suggestions for it.
  bool suggestForTitle = false;
};

// RunSingleLookup, telling how it ended.
LookupResult RunSingleLookupWithResult(Runtime& rt);

}  // namespace korvane
