#include <gtest/gtest.h>

#include <sstream>
#include <string>

#include "app/cli/console_main_window.h"
#include "app/cli/console_runtime.h"
#include "testing/port_contracts_gtest.h"

namespace korvane {
namespace {

class ConsoleViewRig : public testing::ViewRig {
 public:
  MainWindow& View() override { return view_; }
  ResultLines Lines() override { return view_.Lines(); }
  bool Closed() override { return view_.closed(); }
  // The console answers every box OK by itself.
  void AnswerOk() override {}

 private:
  std::ostringstream messages_;
  ConsoleMainWindow view_{messages_};
};

class ConsoleRegistryRig : public testing::RegistryRig {
 public:
  Registry& Store() override { return registry_; }

 private:
  ConsoleRegistry registry_;
};

KORVANE_CONTRACT(ConsoleMainWindowContract, ConsoleViewRig, testing::ViewRig,
                 testing::MainWindowContract);
KORVANE_CONTRACT(ConsoleRegistryContract, ConsoleRegistryRig, testing::RegistryRig,
                 testing::RegistryContract);

// A box is one line on the error stream, and text from a foreign page cannot steer the
// terminal it lands on.
TEST(ConsoleMainWindowTest, AMessageIsOneSafeLineOnTheErrorStream) {
  std::ostringstream messages;
  ConsoleMainWindow view(messages);
  EXPECT_EQ(view.ShowMessage(u"提交网址成功！", MessageButtons::kOkCancel), MessageAnswer::kOk);
  EXPECT_EQ(view.ShowMessage(u"bad\x1b[2Jname", MessageButtons::kOk), MessageAnswer::kOk);
  const std::string shown = messages.str();
  EXPECT_EQ(shown.rfind("提交网址成功！\n", 0), 0u) << shown;
  EXPECT_EQ(shown.find('\x1b'), std::string::npos) << shown;
  EXPECT_EQ(shown.back(), '\n');
}

}  // namespace
}  // namespace korvane
