#include "report/report_category_error.h"

namespace korvane {

// Placeholder until the report command is built.
void ReportCategoryError(Runtime& rt) { (void)rt; }

}  // namespace korvane
