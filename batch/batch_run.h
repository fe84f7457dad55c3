#pragma once

#include "batch/batch_input.h"
#include "platform/runtime.h"

namespace korvane {

// What one batch run did, for callers that report it (the command line).
struct BatchOutcome {
  bool started = false;  // a path containing ".txt" was chosen
  int accepted = 0;      // goods addresses taken from the file
  int processed = 0;     // addresses looked up; rule slot 89 can end the run before the last
  int rows = 0;          // goods rows written below the header
};

// "批量查询": asks for a .txt file of goods addresses and writes one spreadsheet row per goods.
void RunBatchLookup(Runtime& rt);

// The same command, telling what it did.
BatchOutcome RunBatchLookupWithOutcome(Runtime& rt);

}  // namespace korvane
