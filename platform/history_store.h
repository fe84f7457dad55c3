// The local history of lookups and learnt examples: what the seller looked up, with its
// category, kept on this machine only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "platform/clock.h"
#include "text/text.h"

namespace korvane {

struct HistoryEntry {
  std::int64_t id = 0;  // given by the store; later entries have larger ids
  Text time;            // local "YYYY-MM-DD HH:MM:SS"
  Text input;           // the address or catID as typed; empty for a learnt example
  Text goodsId, goodsName, catId, path;
  friend bool operator==(const HistoryEntry&, const HistoryEntry&) = default;
};

class HistoryStore {
 public:
  virtual ~HistoryStore() = default;
  // Adds the entries in one transaction, then drops the oldest until at most limit remain.
  // Throws PlatformError when the store cannot be written.
  virtual void Add(const std::vector<HistoryEntry>& entries, std::size_t limit) = 0;
  // The newest first, at most limit of them (0: all).
  virtual std::vector<HistoryEntry> Latest(std::size_t limit) = 0;
  virtual void Clear() = 0;
};

inline Text HistoryTime(const LocalTime& t) {
  char buffer[32];
  std::snprintf(buffer, sizeof buffer, "%04d-%02d-%02d %02d:%02d:%02d", t.year, t.month, t.day,
                t.hour, t.minute, t.second);
  return FromUtf8(buffer);
}

}  // namespace korvane
