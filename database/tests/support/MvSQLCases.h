// A table of builder cases: the text built and the text expected.
#pragma once

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace mv::test {

struct TSQLCase {
    std::string got, want;
};

inline void ExpectCases(const std::vector<TSQLCase>& cases)
{
    for (size_t i = 0; i < cases.size(); ++i) EXPECT_EQ(cases[i].got, cases[i].want) << "case " << i;
}

} // namespace mv::test
