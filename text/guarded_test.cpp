/*
 * Checks the line Guarded draws between two kinds of exception: those derived from Error make it
 * return false, and the others pass through to the caller. Both tests run a table of throwing
 * steps and name the row on failure, so a new exception type is covered by adding a row to the
 * table of its kind.
 */
#include "text/guarded.h"

#include <gtest/gtest.h>

#include <functional>
#include <new>
#include <stdexcept>
#include <string>

#include "text/error.h"

namespace korvane {
namespace {

struct Case {
  std::string name;
  std::function<void()> step;
};

TEST(GuardedTest, AnExpectedFailureSkipsOnlyItsStep) {
  const Case cases[] = {
      {"Error", [] { throw Error("e"); }},
      {"FormatError", [] { throw FormatError("bad escape"); }},
      {"RangeError", [] { throw RangeError("shift"); }},
      {"NetworkError", [] { throw NetworkError("refused"); }},
      {"PlatformError", [] { throw PlatformError("registry"); }},
      {"CancelledError", [] { throw CancelledError("cancelled"); }},
  };
  for (const Case& c : cases) {
    int after = 0;
    EXPECT_FALSE(Guarded([&] {
      c.step();
      after = 1;
    })) << c.name;
    // The assignment stands behind the throwing call, so 0 shows that the rest of the step was
    // dropped.
    EXPECT_EQ(after, 0) << c.name;
  }
  int set = 0;
  EXPECT_TRUE(Guarded([&] { set = 5; }));
  EXPECT_EQ(set, 5);
}

TEST(GuardedTest, ABugLeavesTheCommand) {
  const Case cases[] = {
      {"logic_error", [] { throw std::logic_error("broken invariant"); }},
      {"out_of_range", [] { (void)std::string("ab").at(5); }},
      {"bad_alloc", [] { throw std::bad_alloc(); }},
      {"UnknownControl", [] { throw UnknownControl("no control named Text99"); }},
      // A runtime_error from outside the family is no failure the program planned for either.
      {"runtime_error", [] { throw std::runtime_error("plain"); }},
      {"int", [] { throw 42; }},
  };
  for (const Case& c : cases) {
    bool escaped = false;
    try {
      Guarded(c.step);
    } catch (...) {
      // Only catch (...) takes every row, since the int is no std::exception.
      escaped = true;
    }
    EXPECT_TRUE(escaped) << c.name;
  }
}

}  // namespace
}  // namespace korvane
