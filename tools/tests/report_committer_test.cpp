// Group commit: reports that arrive while a transaction is on its way share the next one,
// and each is told stored only when its own transaction committed.
#include "tools/lib/report_committer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <stdexcept>
#include <thread>

namespace korvane::tools {
namespace {

// Holds its first transaction until released, so that the reports behind it pile up.
class GatedStore : public ReportStore {
 public:
  std::int64_t Add(const StoredReport&) override { return 0; }
  std::vector<std::int64_t> AddAll(const std::vector<StoredReport>& reports) override {
    std::unique_lock<std::mutex> lock(mutex_);
    groups_.push_back(reports.size());
    entered_.notify_all();
    opened_.wait(lock, [&] { return open_; });
    if (failing_) throw std::runtime_error("disk full");
    stored_ += reports.size();
    return std::vector<std::int64_t>(reports.size(), 1);
  }
  std::vector<StoredReport> All() override { return {}; }

  void WaitForFirstGroup() {
    std::unique_lock<std::mutex> lock(mutex_);
    entered_.wait(lock, [&] { return !groups_.empty(); });
  }
  void Open(bool failing) {
    std::lock_guard<std::mutex> lock(mutex_);
    open_ = true;
    failing_ = failing;
    opened_.notify_all();
  }
  std::vector<std::size_t> groups() {
    std::lock_guard<std::mutex> lock(mutex_);
    return groups_;
  }
  std::size_t stored() {
    std::lock_guard<std::mutex> lock(mutex_);
    return stored_;
  }

 private:
  std::mutex mutex_;
  std::condition_variable entered_;
  std::condition_variable opened_;
  std::vector<std::size_t> groups_;
  bool open_ = false;
  bool failing_ = false;
  std::size_t stored_ = 0;
};

struct Outcome {
  std::atomic<int> stored{0};
  std::atomic<int> refused{0};
  ReportCommitter::Done Counter() {
    return [this](bool ok) { ++(ok ? stored : refused); };
  }
};

TEST(ReportCommitterTest, ReportsThatWaitedShareOneTransaction) {
  GatedStore store;
  Outcome outcome;
  {
    ReportCommitter committer(store, 1);
    committer.Submit({0, "1", "", "1", "", ""}, outcome.Counter());
    store.WaitForFirstGroup();
    for (int i = 0; i < 40; ++i) committer.Submit({0, "2", "", "1", "", ""}, outcome.Counter());
    EXPECT_EQ(outcome.stored, 0) << "told stored before the commit";
    store.Open(false);
  }
  EXPECT_EQ(store.groups(), (std::vector<std::size_t>{1, 40}));
  EXPECT_EQ(outcome.stored, 41);
  EXPECT_EQ(store.stored(), 41u);
}

TEST(ReportCommitterTest, AFailedTransactionAcknowledgesNoneOfItsReports) {
  GatedStore store;
  Outcome outcome;
  {
    ReportCommitter committer(store, 2, 8);
    for (int i = 0; i < 20; ++i) committer.Submit({0, "3", "", "1", "", ""}, outcome.Counter());
    store.WaitForFirstGroup();
    store.Open(true);
  }
  EXPECT_EQ(outcome.stored, 0);
  EXPECT_EQ(outcome.refused, 20);
  for (const std::size_t group : store.groups()) EXPECT_LE(group, 8u);
}

}  // namespace
}  // namespace korvane::tools
