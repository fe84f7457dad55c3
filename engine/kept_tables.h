// The category tables as the client last kept them, for when the service cannot be reached
// at all: find and a typed catID still answer, and say from when the tables are.
#pragma once

#include <optional>

#include "engine/fetch_category_tables.h"
#include "platform/clock.h"
#include "platform/runtime.h"
#include "text/text.h"

namespace korvane {

struct KeptTables {
  CategoryTables tables;
  LocalTime confirmed;  // the older table's last confirmation by the service
};

// Both kept tables, or none when either is missing (a client that keeps no copies has none).
std::optional<KeptTables> KeptCategoryTables(Runtime& rt);

// "离线：类目表来自 YYYY-MM-DD HH:MM 的缓存"
Text OfflineNotice(const LocalTime& confirmed);

}  // namespace korvane
