// The test programs' entry point. The program takes the user's regional settings from the
// environment at start (its application object sets the C library's locale), so every test
// program does the same before its first test: a machine text read or written through the C
// library's locale then fails here as it would for the user.
// A run in which a case skipped and none failed ends with the code CTest knows as "skipped"
// (SKIP_RETURN_CODE of every test of these programs, cmake/MvModules.cmake): a case that did not
// run is never reported as passed. Each skipped case is named on a line of its own with its
// reason, which the CI log repeats (tools/ctest-skips.sh).
// The signals start as the tests expect them, whatever the run was started under (nohup).
#include "MvSignalsAsDefault.h"

#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <string>

#include <gtest/gtest.h>

namespace {

constexpr int MvTestMainSkippedCode = 77;

// The reason a skipped case gave, on one line.
std::string MvTestMainSkipReason(const ::testing::TestResult& r)
{
    for (int i = 0; i < r.total_part_count(); ++i) {
        const auto& part = r.GetTestPartResult(i);
        if (!part.skipped()) continue;
        std::string m = part.message();
        for (char& c : m)
            if (c == '\n' || c == '\r') c = ' ';
        return m;
    }
    return {};
}

}  // namespace

int main(int argc, char** argv)
{
    mv::test::SignalsAsDefault();
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    const auto& unit = *::testing::UnitTest::GetInstance();
    // One of the CTest tests a long program is split into (mv_test_parts): a filter that selects
    // nothing would pass for cases that never ran.
    if (const char* part = std::getenv("MV_TEST_PART"); part && *part && unit.test_to_run_count() == 0) {
        std::printf("mv-test: the filter of this part selects no case\n");
        return 1;
    }
    if (rc != 0 || unit.skipped_test_count() == 0) return rc;
    for (int s = 0; s < unit.total_test_suite_count(); ++s) {
        const auto& suite = *unit.GetTestSuite(s);
        for (int t = 0; t < suite.total_test_count(); ++t) {
            const auto& info = *suite.GetTestInfo(t);
            if (info.should_run() && info.result()->Skipped())
                std::printf("mv-test: skipped %s.%s: %s\n", suite.name(), info.name(),
                            MvTestMainSkipReason(*info.result()).c_str());
        }
    }
    std::printf("mv-test: %d case(s) skipped, %d passed: the run counts as skipped\n", unit.skipped_test_count(),
                unit.successful_test_count());
    std::fflush(stdout);
    return MvTestMainSkippedCode;
}
