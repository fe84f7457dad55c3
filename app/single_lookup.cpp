#include "app/single_lookup.h"

namespace korvane {

// Placeholder until the lookup command is built.
void RunSingleLookup(Runtime& rt) { (void)rt; }

}  // namespace korvane
