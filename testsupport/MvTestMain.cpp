// The test programs' entry point. The program takes the user's regional settings from the
// environment at start (its application object sets the C library's locale), so every test
// program does the same before its first test: a machine text read or written through the C
// library's locale then fails here as it would for the user.
// A run in which a case skipped and none failed ends with the code CTest knows as "skipped"
// (SKIP_RETURN_CODE of every test of these programs, cmake/MvModules.cmake): a case that did not
// run is never reported as passed. Each skipped case is named on a line of its own with its
// reason, which the CI log repeats (tools/ctest-skips.sh).
// The signals start as the tests expect them, whatever the run was started under (nohup).
// After the cases, the threads a program leaves idle end, and the program ends only once no thread
// is still on its way out: a thread that ended while the leak check at the program's end held the
// program's threads still (Qt's pooled threads end 30 s after their last work, and where Qt ends
// them it waits for their run, not for the thread) crashed the check's tracer after every case had
// passed. (The check itself stays at the end: run earlier, it takes what the libraries free at
// the end, fontconfig's caches, for leaks.)
#include "MvSignalsAsDefault.h"

#include <chrono>
#include <clocale>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

#include <unistd.h>

#include <gtest/gtest.h>


// A Qt test program's: ends the threads Qt keeps idle (testsupport/MvQtTestSupport.h).
extern "C" void MvTestEndThreads() __attribute__((weak));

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

// The number of this process's threads, and whether one besides this one is ready to run: a
// thread on its way out runs until it has left, and on a busy machine it may wait for the
// processor longer than any quiet spell.
struct TMvTestMainThreads {
    size_t Count = 0;
    bool OtherRunning = false;
    bool operator!=(const TMvTestMainThreads& o) const { return Count != o.Count || OtherRunning != o.OtherRunning; }
};
TMvTestMainThreads MvTestMainThreads()
{
    TMvTestMainThreads r;
    const std::string self = std::to_string(::gettid());
    std::error_code ec;
    for (auto it = std::filesystem::directory_iterator("/proc/self/task", ec);
         !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
        ++r.Count;
        const std::string tid = it->path().filename().string();
        if (tid == self) continue;
        std::ifstream in(it->path() / "stat");
        std::string stat;
        std::getline(in, stat);
        // "<tid> (<name>) <state> ...": the name may hold blanks and brackets
        const size_t close = stat.rfind(')');
        if (close != std::string::npos && close + 2 < stat.size() && stat[close + 2] == 'R') r.OtherRunning = true;
    }
    return r;
}

// Waits (up to 10 s) until no thread has come or gone for 100 ms and none but this one is ready to
// run: a thread told to end has then left the kernel, not only its own code. A program of one
// thread does not wait.
void MvTestMainSettleThreads()
{
    using namespace std::chrono;
    const auto until = steady_clock::now() + seconds(10);
    TMvTestMainThreads last = MvTestMainThreads();
    auto since = steady_clock::now();
    while (last.Count > 1 && steady_clock::now() < until &&
           (last.OtherRunning || steady_clock::now() - since < milliseconds(100))) {
        std::this_thread::sleep_for(milliseconds(10));
        if (const TMvTestMainThreads now = MvTestMainThreads(); now != last) {
            last = now;
            since = steady_clock::now();
        }
    }
}

}  // namespace

int main(int argc, char** argv)
{
    mv::test::SignalsAsDefault();
    std::setlocale(LC_ALL, "");
    ::testing::InitGoogleTest(&argc, argv);
    const int rc = RUN_ALL_TESTS();
    if (MvTestEndThreads) MvTestEndThreads();
    MvTestMainSettleThreads();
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
