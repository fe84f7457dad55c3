#pragma once

#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

// "查询类目": looks up the goods address or catID in Text2 and shows name and category.
void RunSingleLookup(Runtime& rt);

// How one run ended, for front ends that report more than the labels (korvane-cli).
struct LookupResult {
  enum class Outcome {
    kRejected,  // a validation message was shown; nothing else changed
    kShown,     // the category (a path, the service's answer or the guidance) is shown
    kNotFound,  // the failure captions were shown and the report ran
    // the start reached neither service base and this lookup did not either; nothing was
    // looked up and no report was sent
    kServiceUnreachable,
  };
  Outcome outcome = Outcome::kRejected;
  Text goodsName, category;
};

// RunSingleLookup, telling how it ended.
LookupResult RunSingleLookupWithResult(Runtime& rt);

}  // namespace korvane
