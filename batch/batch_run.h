#pragma once

#include "platform/runtime.h"

namespace korvane {

// "批量查询": asks for a .txt file of goods addresses and writes one spreadsheet row per goods.
void RunBatchLookup(Runtime& rt);

}  // namespace korvane
