#include "platform/bug_log.h"

#include <gtest/gtest.h>

#include <functional>
#include <stdexcept>
#include <string>
#include <vector>

#include "text/error.h"

namespace korvane {
namespace {

class RecordingLog : public BugLog {
 public:
  void Write(const BugReport& report) noexcept override { reports.push_back(report); }
  std::vector<BugReport> reports;
};

// Installs a log for one test and takes it away again, whatever the test does.
class InstalledFor {
 public:
  explicit InstalledFor(BugLog* log) { InstallBugLog(log); }
  ~InstalledFor() { InstallBugLog(nullptr); }
  InstalledFor(const InstalledFor&) = delete;
  InstalledFor& operator=(const InstalledFor&) = delete;
};

TEST(RunCommandAtEntryTest, WithoutALogABugFailsLoudly) {
  ASSERT_EQ(InstalledBugLog(), nullptr);
  EXPECT_THROW(RunCommandAtEntry("Command7", [] { throw std::out_of_range("index 3"); }),
               std::out_of_range);
  EXPECT_THROW(RunCommandAtEntry("Command7", [] { throw UnknownControl("Text99"); }),
               UnknownControl);
}

TEST(RunCommandAtEntryTest, WithALogABugIsWrittenWithItsContextAndTheCommandEnds) {
  RecordingLog log;
  InstalledFor installed(&log);
  struct Case {
    std::function<void()> command;
    std::string type, what;
  };
  const Case cases[] = {
      {[] { throw std::out_of_range("index 3"); }, "std::out_of_range", "index 3"},
      {[] { throw UnknownControl("no control named Text99"); }, "korvane::UnknownControl",
       "no control named Text99"},
      // An unguarded step's failure reaching the entry point is a bug of the command too.
      {[] { throw NetworkError("refused"); }, "korvane::NetworkError", "refused"},
      {[] { throw 7; }, "int", ""},
  };
  for (const Case& c : cases) {
    log.reports.clear();
    EXPECT_FALSE(RunCommandAtEntry("Command8", c.command)) << c.type;
    ASSERT_EQ(log.reports.size(), 1U) << c.type;
    EXPECT_EQ(log.reports[0].command, "Command8");
    EXPECT_EQ(log.reports[0].type, c.type);
    EXPECT_EQ(log.reports[0].what, c.what);
  }
  log.reports.clear();
  bool ran = false;
  EXPECT_TRUE(RunCommandAtEntry("Command8", [&] { ran = true; }));
  EXPECT_TRUE(ran);
  EXPECT_TRUE(log.reports.empty());
}

TEST(BugsFailLoudlyTest, TheVariableWinsOverTheBuild) {
  EXPECT_TRUE(BugsFailLoudly("1"));
  EXPECT_TRUE(BugsFailLoudly("yes"));
  EXPECT_FALSE(BugsFailLoudly("0"));
#ifdef NDEBUG
  const bool debugBuild = false;
#else
  const bool debugBuild = true;
#endif
  EXPECT_EQ(BugsFailLoudly(nullptr), debugBuild);
  EXPECT_EQ(BugsFailLoudly(""), debugBuild);
}

}  // namespace
}  // namespace korvane
