#include "platform/fakes/fakes.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace korvane::fakes {
namespace {

TEST(FakeRuntimeTest, WiresEveryFakeAndStartsWithTheDesignerTexts) {
  FakeRuntime f;
  EXPECT_EQ(&f.rt.form1, &f.form1);
  EXPECT_EQ(f.rt.PrimaryBase, u"http://a.test/soft/");
  EXPECT_EQ(f.rt.SecondaryBase, u"http://b.test/soft/");
  EXPECT_EQ(f.form1.GetText("Text2"), u"输入拼多多商品网址或catID");
  EnterBusyState(f.rt.form1, u"x");
  EXPECT_TRUE(f.form1.Busy());
  LeaveBusyState(f.rt.form1);
  EXPECT_FALSE(f.form1.Busy());
}

TEST(FakeClockTest, CarriesOverBoundaries) {
  FakeClock clock({2024, 12, 31, 23, 59, 59});
  clock.Advance(1);
  EXPECT_EQ(clock.Now(), (LocalTime{2025, 1, 1, 0, 0, 0}));
  const std::int64_t utcPlus8 = std::int64_t{8} * 3600;
  clock.SetZoneOffsetSeconds(utcPlus8);
  EXPECT_EQ(clock.UnixSeconds(), 1735689600 - utcPlus8);
}

}  // namespace
}  // namespace korvane::fakes
