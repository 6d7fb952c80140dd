// The data tests write numbers with "." decimals unless a case sets another format; each case
// starts and ends with the plain settings.
#pragma once

#include "MvFormatSettings.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace mv::stats_test {

class TStatsPointFormat : public ::testing::Test {
protected:
    void SetUp() override { SetUserFormatSettings(TFormatSettings{}); }
    void TearDown() override { SetUserFormatSettings(TFormatSettings{}); }
    static constexpr int64_t T0 = 1700000000LL * 1000000000LL;  // 2023-11-14 22:13:20
};

}  // namespace mv::stats_test
