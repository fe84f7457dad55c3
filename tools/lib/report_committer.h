// Group commit of reports: the reports that arrive while a transaction is being committed go
// together into the next one, so many clients share each wait for the disk instead of
// queueing behind one commit each. A report is told stored only once its transaction is.
#pragma once

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "tools/lib/report_store.h"

namespace korvane::tools {

class ReportCommitter {
 public:
  // Called once per report from a writer thread: true when it was committed.
  using Done = std::function<void(bool stored)>;

  // `writers` transactions may be under way at once (1 for SQLite, the pool's size for
  // PostgreSQL); each takes at most `maxBatch` reports.
  ReportCommitter(ReportStore& store, std::size_t writers, std::size_t maxBatch = 256);
  // Commits what is queued, then stops.
  ~ReportCommitter();
  ReportCommitter(const ReportCommitter&) = delete;
  ReportCommitter& operator=(const ReportCommitter&) = delete;

  void Submit(StoredReport report, Done done);

 private:
  struct Pending {
    StoredReport report;
    Done done;
  };
  void Write();

  ReportStore& store_;
  const std::size_t maxBatch_;
  std::mutex mutex_;
  std::condition_variable arrived_;
  std::deque<Pending> queue_;  // REQUIRES: mutex_ is held
  bool stopping_ = false;      // REQUIRES: mutex_ is held
  std::vector<std::thread> writers_;
};

}  // namespace korvane::tools
