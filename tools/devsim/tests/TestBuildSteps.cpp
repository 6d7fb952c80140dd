// tools/build-steps.sh as `make build` asks it before it builds, on a small CMake project whose
// sources are globbed as the program's are: a build with nothing to do has no steps left (so
// `make build` says it is up to date), a changed source is counted, and a source added to a
// globbed folder is found and counted without a configure by hand.
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>

using namespace mv::test;
namespace fs = std::filesystem;

namespace {

struct BuildSteps : ::testing::Test {
    TempDir tmp{"buildsteps"};
    fs::path src = tmp.dir / "src", build = tmp.dir / "build";

    // A shell command's exit code; its output in `out`.
    int Shell(const std::string& cmd, std::string& out)
    {
        const std::string full = "timeout 100 " + cmd + " >'" + (tmp.dir / "out").string() + "' 2>&1";
        const int rc = std::system(full.c_str());
        out = Slurp(tmp.dir / "out");
        return WIFEXITED(rc) ? WEXITSTATUS(rc) : -1;
    }
    // What the script prints for the build folder, or its error.
    std::string Steps()
    {
        std::string out;
        const int rc = Shell("bash '" MV_BUILD_STEPS_SCRIPT "' '" + build.string() + "'", out);
        return rc == 0 ? out : "exit " + std::to_string(rc) + ": " + out;
    }
    void Build()
    {
        std::string out;
        ASSERT_EQ(Shell("ninja -C '" + build.string() + "'", out), 0) << out;
    }
};

} // namespace

TEST_F(BuildSteps, NothingToDoIsNoStepAndEveryChangeOfTheSourcesIsCounted)
{
    PutFile(src / "CMakeLists.txt", "cmake_minimum_required(VERSION 3.25)\nproject(steps C)\n"
                                    "file(GLOB sources CONFIGURE_DEPENDS \"${CMAKE_CURRENT_SOURCE_DIR}/*.c\")\n"
                                    "add_executable(steps ${sources})\n");
    PutFile(src / "main.c", "int other(void);\nint main(void) { return other(); }\n");
    PutFile(src / "other.c", "int other(void) { return 0; }\n");
    std::string out;
    ASSERT_EQ(Shell("cmake -S '" + src.string() + "' -B '" + build.string() + "' -G Ninja", out), 0) << out;
    EXPECT_EQ(Steps(), "3\n") << "two compilations and the link";
    Build();
    EXPECT_EQ(Steps(), "0\n");
    EXPECT_EQ(Steps(), "0\n") << "asking changes nothing";

    // A changed source: it is compiled and the program linked again. (Its object is made older
    // than it, as a source saved after the build would be, however fast the build was.)
    const fs::path object = build / "CMakeFiles/steps.dir/other.c.o";
    ASSERT_TRUE(fs::exists(object));
    fs::last_write_time(object, fs::last_write_time(src / "other.c") - std::chrono::seconds(10));
    EXPECT_EQ(Steps(), "2\n");
    Build();
    EXPECT_EQ(Steps(), "0\n");

    // A new source in the globbed folder: the script configures again and counts it.
    PutFile(src / "third.c", "int third(void) { return 3; }\n");
    EXPECT_EQ(Steps(), "2\n") << "the new source and the link";
    Build();
    EXPECT_EQ(Steps(), "0\n");
}
