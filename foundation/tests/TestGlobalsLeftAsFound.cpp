// Every case of this program leaves the process-wide settings as it found them: the suites run
// in one process, and a later suite (in whatever order the cases run) reads the folder table,
// the phase colours and the home folder as the program starts with them.
#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <optional>
#include <string>

using namespace mv;

namespace {

class TGlobalsLeftAsFound : public ::testing::EmptyTestEventListener {
    decltype(FSubDir) FDirs{};
    decltype(CPhaseCol) FPhase{};
    std::optional<std::string> FHome;

    static std::optional<std::string> Home()
    {
        const char* h = std::getenv("HOME");
        return h ? std::optional<std::string>(h) : std::nullopt;
    }
    void OnTestStart(const ::testing::TestInfo&) override
    {
        FDirs = FSubDir;
        FPhase = CPhaseCol;
        FHome = Home();
    }
    void OnTestEnd(const ::testing::TestInfo& t) override
    {
        for (size_t i = 0; i < FDirs.size(); ++i)
            EXPECT_EQ(FSubDir[i], FDirs[i]) << t.test_suite_name() << "." << t.name() << " left folder " << i;
        EXPECT_EQ(CPhaseCol, FPhase) << t.test_suite_name() << "." << t.name() << " left the phase colours";
        EXPECT_EQ(Home(), FHome) << t.test_suite_name() << "." << t.name() << " left HOME";
    }
};

[[maybe_unused]] const bool CGlobalsWatched = [] {
    ::testing::UnitTest::GetInstance()->listeners().Append(new TGlobalsLeftAsFound);
    return true;
}();

} // namespace
