#pragma once

#include "platform/runtime.h"

namespace korvane {

// "提交错误类目": reports a missing or wrong category of the goods in Text1 (or Text2) to the
// service. Silent while Label3 tells of a failed lookup.
void ReportCategoryError(Runtime& rt);

// How a report ended, for front ends that tell more than the message boxes (korvane-cli).
enum class ReportOutcome {
  kRefused,      // the address or its goods id did not pass; nothing was sent
  kAccepted,     // the service's reply says the report was taken
  kNotAccepted,  // sent twice, and the second reply still does not say so
};

// ReportCategoryError, telling how it ended.
ReportOutcome ReportCategoryErrorWithResult(Runtime& rt);

}  // namespace korvane
