#pragma once

#include "platform/runtime.h"

namespace korvane {

// "提交错误类目": reports a missing or wrong category of the goods in Text1 (or Text2) to the
// service. Silent while Label3 tells of a failed lookup.
void ReportCategoryError(Runtime& rt);

}  // namespace korvane
