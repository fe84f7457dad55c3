#include "platform/fakes/fakes.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <stdexcept>
#include <string>

#include "testing/port_contracts_gtest.h"

namespace korvane::fakes {
namespace {

TEST(FakeRuntimeTest, WiresEveryFakeAndStartsWithTheDesignerTexts) {
  FakeRuntime f;
  EXPECT_EQ(&f.rt.form1, &f.form1);
  EXPECT_EQ(f.rt.session.primaryBase, u"http://a.test/soft/");
  EXPECT_EQ(f.rt.session.secondaryBase, u"http://b.test/soft/");
  EXPECT_TRUE(f.form1.input.empty());  // the box shows only its hint
  EnterBusyState(f.rt.form1, u"x");
  EXPECT_TRUE(f.form1.Busy());
  LeaveBusyState(f.rt.form1);
  EXPECT_FALSE(f.form1.Busy());
}

// What the window's hidden fields held when it opened: nothing but the count of one opening.
TEST(RuntimeTest, TheSessionStartsAsTheRunDoes) {
  FakeRuntime f;
  const Session& s = f.rt.session;
  EXPECT_EQ(s.clientId, u"");
  EXPECT_EQ(s.loginOpenings, 1);
  EXPECT_FALSE(s.loginDone);
  EXPECT_EQ(s.loginAddress, u"");
  EXPECT_EQ(s.loginCookie, u"");
  EXPECT_EQ(s.helpAddress, u"");
  EXPECT_EQ(s.capturedPageHtml, u"");
  EXPECT_TRUE(s.serviceReachable);
  EXPECT_FALSE(s.shownLookup.has_value());
}

// A rig names only the ports it brings; every other port is the rig's fake, and the settings
// passed in are the runtime's.
TEST(FakeRuntimeTest, OverridesReplaceOnlyTheNamedPorts) {
  FakeHttpClient ownHttp;
  FakeMainWindow ownForm1;
  Settings settings = TestSettings();
  settings.ServiceBaseA = u"http://own.test/soft/";
  FakeRuntime f({.form1 = &ownForm1, .http = &ownHttp}, settings);
  EXPECT_EQ(&f.rt.form1, &ownForm1);
  EXPECT_EQ(&f.rt.http, &ownHttp);
  EXPECT_EQ(&f.rt.form4, &f.form4);
  EXPECT_EQ(&f.rt.clock, &f.clock);
  EXPECT_EQ(&f.rt.system, &f.system);
  EXPECT_EQ(f.rt.session.primaryBase, u"http://own.test/soft/");
}

TEST(RuntimeTest, RefusesAMissingPort) {
  FakeRuntime f;
  Ports ports = f.FakePorts();
  // FakePorts fills every port, so this null is the only gap the constructor can object to.
  ports.codec = nullptr;
  EXPECT_THROW(Runtime(TestSettings(), ports), std::invalid_argument);
}

// As the real adapters: a workbook takes cells only between Start and Show, inside the sheet,
// and no login window opens where none can.
TEST(StrictFakesTest, RefuseWhatTheirAdaptersRefuse) {
  FakeSpreadsheet sheet;
  EXPECT_THROW(sheet.SetCell(1, 1, u"x"), PlatformError);
  EXPECT_THROW(sheet.Show(), PlatformError);
  sheet.Start();
  EXPECT_THROW(sheet.SetCell(0, 1, u"x"), PlatformError);
  EXPECT_THROW(sheet.SetLink(2, 0, u"http://x/"), PlatformError);
  sheet.SetLink(2, 1, u"http://x/");
  sheet.Show();
  EXPECT_THROW(sheet.SetCell(3, 1, u"late"), PlatformError);
  EXPECT_EQ(sheet.cells.size(), 1u);

  FakeLoginWindow form4;
  form4.canOpen = false;
  form4.Show();
  EXPECT_FALSE(form4.IsOpen());
  EXPECT_EQ(form4.openings, 0);
}

TEST(FakeClockTest, CarriesOverBoundaries) {
  FakeClock clock({2024, 12, 31, 23, 59, 59});
  clock.Advance(1);
  EXPECT_EQ(clock.Now(), (LocalTime{2025, 1, 1, 0, 0, 0}));
  const std::int64_t utcPlus8 = std::int64_t{8} * 3600;
  clock.SetZoneOffsetSeconds(utcPlus8);
  // 1735689600 is 2025-01-01 00:00:00 UTC; the same local reading at UTC+8 comes 28800 seconds
  // earlier, at 1735660800.
  EXPECT_EQ(clock.UnixSeconds(), 1735689600 - utcPlus8);
}

}  // namespace
}  // namespace korvane::fakes

namespace korvane::fakes {
namespace {

using testing::ContractCase;
using testing::Faults;

class FakeViewRig : public testing::ViewRig {
 public:
  MainWindow& View() override { return view_; }
  ResultLines Lines() override { return view_.lines; }
  bool Closed() override { return view_.closed; }
  void AnswerOk() override { view_.answers = {MessageAnswer::kOk}; }

 private:
  FakeMainWindow view_;
};

class FakeFileReaderRig : public testing::FileReaderRig {
 public:
  FileReader& Reader() override { return reader_; }
  Text Put(const std::string& name, const std::string& bytes) override {
    Text path = u"/lists/" + FromUtf8(name);
    reader_.files[path] = bytes;
    return path;
  }
  Text MissingPath() override { return u"/lists/missing.txt"; }
  Text FolderPath() override { return u"/lists"; }

 private:
  FakeFileReader reader_;
};

class FakeRegistryRig : public testing::RegistryRig {
 public:
  Registry& Store() override { return registry_; }

 private:
  FakeRegistry registry_;
};

class FakeClockRig : public testing::ClockRig {
 public:
  Clock& TheClock() override { return clock_; }

 private:
  FakeClock clock_;
};

KORVANE_CONTRACT(FakeMainWindowContract, FakeViewRig, testing::ViewRig,
                 testing::MainWindowContract);
KORVANE_CONTRACT(FakeFileReaderContract, FakeFileReaderRig, testing::FileReaderRig,
                 testing::FileReaderContract);
KORVANE_CONTRACT(FakeRegistryContract, FakeRegistryRig, testing::RegistryRig,
                 testing::RegistryContract);
KORVANE_CONTRACT(FakeClockContract, FakeClockRig, testing::ClockRig, testing::ClockContract);

}  // namespace
}  // namespace korvane::fakes
