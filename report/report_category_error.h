#pragma once

#include "platform/runtime.h"

namespace korvane {

// "提交错误类目": reports a missing or wrong category of the goods in the report box (or, while
// it holds its placeholder, the input box) to the service. Run by a lookup that found no
// category (rt.session.shownLookup is reporting), it reports the looked-up address silently.
void ReportCategoryError(Runtime& rt);

// What a report sends, when the caller gives it instead of the window's boxes.
struct CategoryReport {
  Text address;
  bool missingCategory = false;  // "没有类目"; else "类目有误"
};

// How a report ended, for front ends that tell more than the message boxes (korvane-cli).
enum class ReportOutcome {
  kRefused,      // the address or its goods id did not pass; nothing was sent
  kAccepted,     // the service's reply says the report was taken
  kNotAccepted,  // sent twice, and the second reply still does not say so
};

// ReportCategoryError, telling how it ended.
ReportOutcome ReportCategoryErrorWithResult(Runtime& rt);
ReportOutcome ReportCategoryErrorWithResult(Runtime& rt, const CategoryReport& report);

}  // namespace korvane
