// The tests' temporary folders are removed whatever a test left in them, and their clean-up
// changes nothing a link in them points at: a link may lead to a device file or any file of
// the machine, and the clean-up runs as root in CI.
#include "MessFixtureDB.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// (a number, so that a failure shows the mode)
unsigned TempFolderCleanUpModeOf(const fs::path& p) { return unsigned(fs::symlink_status(p).permissions() & fs::perms::mask); }

TEST(TempFolderCleanUp, LeavesWhatALinkPointsAtAsItWas)
{
    // Outside the folder that is cleaned up: a file and a folder with few rights, read-only
    // and locked as a device file or a system folder would be to the tests' user.
    mv::test::TempDir outside("mvcleanup_outside");
    const fs::path file = outside.dir / "file";
    const fs::path folder = outside.dir / "folder";
    mv::test::WriteFile(file, "x");
    fs::create_directory(folder);
    mv::test::WriteFile(folder / "inner", "y");
    const fs::perms fileMode = fs::perms::owner_read;
    const fs::perms folderMode = fs::perms::owner_read | fs::perms::owner_exec;
    fs::permissions(file, fileMode);
    fs::permissions(folder, folderMode);
    const unsigned fileModeNo = unsigned(fileMode), folderModeNo = unsigned(folderMode);

    {
        mv::test::TempDir in("mvcleanup_in");
        fs::create_directory_symlink(folder, in.dir / "folderlink");
        fs::create_symlink(file, in.dir / "filelink");
        fs::create_directories(in.dir / "sub" / "deeper");
        fs::create_symlink(file, in.dir / "sub" / "deeper" / "filelink");
        fs::create_directory_symlink(folder, in.dir / "sub" / "folderlink");
        // a locked sub-folder, which the clean-up opens before it removes what is in it
        fs::permissions(in.dir / "sub", fs::perms::none);
    }
    {
        // the dictionary files' folder, cleaned up by its own destructor
        mv::testing::TMessFixtureDir mess;
        fs::create_symlink(file, mess.Path("filelink"));
        fs::create_directory_symlink(folder, mess.Path("folderlink"));
    }
    EXPECT_EQ(TempFolderCleanUpModeOf(file), fileModeNo);
    EXPECT_EQ(TempFolderCleanUpModeOf(folder), folderModeNo);
    EXPECT_TRUE(fs::exists(folder / "inner"));
    EXPECT_EQ(mv::test::Slurp(file), "x");
    fs::permissions(folder, fs::perms::owner_all);
}

TEST(TempFolderCleanUp, RemovesAFolderLeftLocked)
{
    fs::path left;
    {
        mv::test::TempDir d("mvcleanup_locked");
        left = d.dir;
        fs::create_directories(d.dir / "a" / "b");
        mv::test::WriteFile(d.dir / "a" / "b" / "f", "z");
        fs::permissions(d.dir / "a" / "b", fs::perms::none);
        fs::permissions(d.dir / "a", fs::perms::owner_read);
        fs::permissions(d.dir, fs::perms::owner_read | fs::perms::owner_exec);
    }
    EXPECT_FALSE(fs::exists(left));
}

}  // namespace
