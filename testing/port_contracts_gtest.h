// The port contracts as gtest suites: KORVANE_CONTRACT(Suite, Rig, RigBase, CasesFn) runs every
// case of CasesFn() over a fresh Rig, one test per case, named after it.
#pragma once

#include <gtest/gtest.h>

#include <string>

#include "testing/port_contracts.h"

#define KORVANE_CONTRACT(Suite, RigType, BaseRig, CasesFn)                                     \
  class Suite : public ::testing::TestWithParam<::korvane::testing::ContractCase<BaseRig>> {}; \
  TEST_P(Suite, Holds) {                                                                       \
    RigType rig;                                                                               \
    ::korvane::testing::Faults faults;                                                         \
    GetParam().run(rig, faults);                                                               \
    EXPECT_TRUE(faults.empty()) << ::korvane::testing::AllFaults(faults);                      \
  }                                                                                            \
  INSTANTIATE_TEST_SUITE_P(Cases, Suite, ::testing::ValuesIn(CasesFn()),                       \
                           [](const auto& info) { return std::string(info.param.name); })
