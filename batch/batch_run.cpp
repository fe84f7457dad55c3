#include "batch/batch_run.h"

namespace korvane {

// Placeholder until the batch command is built.
void RunBatchLookup(Runtime& rt) { (void)rt; }

}  // namespace korvane
