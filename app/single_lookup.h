#pragma once

#include "platform/runtime.h"

namespace korvane {

// "查询类目": looks up the goods address or catID in Text2 and shows name and category.
void RunSingleLookup(Runtime& rt);

}  // namespace korvane
