#include "tools/lib/report_committer.h"

#include <cstdio>
#include <stdexcept>

namespace korvane::tools {

ReportCommitter::ReportCommitter(ReportStore& store, std::size_t writers, std::size_t maxBatch)
    : store_(store), maxBatch_(std::max<std::size_t>(maxBatch, 1)) {
  for (std::size_t i = 0; i < std::max<std::size_t>(writers, 1); ++i) {
    writers_.emplace_back([this] { Write(); });
  }
}

ReportCommitter::~ReportCommitter() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
  }
  arrived_.notify_all();
  for (std::thread& writer : writers_) writer.join();
}

void ReportCommitter::Submit(StoredReport report, Done done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    queue_.push_back({std::move(report), std::move(done)});
  }
  arrived_.notify_one();
}

void ReportCommitter::Write() {
  for (;;) {
    std::vector<Pending> batch;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      arrived_.wait(lock, [&] { return stopping_ || !queue_.empty(); });
      if (queue_.empty()) return;
      while (!queue_.empty() && batch.size() < maxBatch_) {
        batch.push_back(std::move(queue_.front()));
        queue_.pop_front();
      }
    }
    std::vector<StoredReport> reports;
    reports.reserve(batch.size());
    for (const Pending& pending : batch) reports.push_back(pending.report);
    bool stored = true;
    try {
      store_.AddAll(reports);
    } catch (const std::runtime_error& e) {
      // Nothing of the batch is acknowledged; each client sends its report again.
      std::fprintf(stderr, "korvane-service: %s\n", e.what());
      stored = false;
    }
    for (Pending& pending : batch) pending.done(stored);
  }
}

}  // namespace korvane::tools
