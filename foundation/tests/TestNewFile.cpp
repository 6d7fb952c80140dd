#include "MvNewFile.h"

#include <gtest/gtest.h>

#include "MvTestSupport.h"

#include <cerrno>
#include <filesystem>
#include <sys/stat.h>
#include <unistd.h>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
using mv::test::WriteFile;
namespace fs = std::filesystem;

namespace {

size_t FilesIn(const fs::path& dir)
{
    size_t n = 0;
    for ([[maybe_unused]] const auto& e : fs::directory_iterator(dir)) ++n;
    return n;
}

} // namespace

TEST(NewFile, ReplacesTheTargetOnlyWhenCommittedAndLeavesNoTemporaryFile)
{
    TempDir d;
    const std::string target = d / "store";
    WriteFile(target, "old");
    {
        TNewFile f(target);
        ASSERT_TRUE(f.Ok()) << f.Error();
        EXPECT_NE(f.TempName(), target + ".tmp");  // a name nobody can plant in advance
        EXPECT_EQ(f.TempName().rfind(target + ".", 0), 0u);
        EXPECT_TRUE(f.Write("new "));
        EXPECT_TRUE(f.Write(std::string_view("content")));
        EXPECT_EQ(Slurp(target), "old");
        // left without Commit
    }
    EXPECT_EQ(Slurp(target), "old");
    EXPECT_EQ(FilesIn(d.dir), 1u);

    TNewFile f(target);
    ASSERT_TRUE(f.Write("new content"));
    ASSERT_TRUE(f.Commit()) << f.Error();
    EXPECT_EQ(Slurp(target), "new content");
    EXPECT_EQ(FilesIn(d.dir), 1u);
    struct stat st {};
    ASSERT_EQ(stat(target.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_FALSE(f.Commit());  // once only

    TNewFile g(target);
    g.Write("x");
    g.Discard();
    EXPECT_FALSE(g.Commit());
    EXPECT_EQ(Slurp(target), "new content");
    EXPECT_EQ(FilesIn(d.dir), 1u);
}

TEST(NewFile, ALinkAtTheTargetIsReplacedNeverWrittenThrough)
{
    TempDir d;
    const std::string victim = d / "victim", target = d / "store";
    WriteFile(victim, "precious");
    fs::create_symlink(victim, target);
    std::string err;
    ASSERT_TRUE(ReplaceFileBytes(target, "mine", 0600, &err)) << err;
    EXPECT_EQ(Slurp(victim), "precious");
    EXPECT_FALSE(fs::is_symlink(target));
    EXPECT_EQ(Slurp(target), "mine");
}

TEST(NewFile, FailuresLeaveTheTargetAsItWas)
{
    TempDir d;
    // the folder is gone: nothing can be created
    TNewFile none(d / "missing/store");
    EXPECT_FALSE(none.Ok());
    EXPECT_NE(none.Error().find("missing"), std::string::npos);
    EXPECT_FALSE(none.Write("x"));
    EXPECT_FALSE(none.Commit());

    // a folder standing at the target cannot be replaced; the new file goes
    const std::string target = d / "dir";
    fs::create_directory(target);
    WriteFile(d / "dir/inside", "kept");
    std::string err;
    EXPECT_FALSE(ReplaceFileBytes(target, "bytes", 0600, &err));
    EXPECT_FALSE(err.empty());
    EXPECT_EQ(Slurp(d / "dir/inside"), "kept");
    EXPECT_EQ(FilesIn(d.dir), 1u);

    // a write that fails (its descriptor taken away)
    TNewFile f(d / "store");
    ASSERT_TRUE(f.Ok());
    close(f.Fd());
    EXPECT_FALSE(f.Write("x"));
    EXPECT_FALSE(f.Commit());
    EXPECT_FALSE(fs::exists(d / "store"));
    EXPECT_EQ(FilesIn(d.dir), 1u);
}

TEST(NewFile, ReadingAndLockingRefuseLinksFifosAndFolders)
{
    TempDir d;
    const std::string regular = d / "regular", fifo = d / "fifo", link = d / "link", dir = d / "dir";
    WriteFile(regular, "text");
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    fs::create_symlink(regular, link);
    fs::create_directory(dir);

    std::string out;
    EXPECT_TRUE(ReadRegularFile(regular, out));
    EXPECT_EQ(out, "text");
    EXPECT_FALSE(ReadRegularFile(regular, out, 3));
    EXPECT_EQ(errno, EFBIG);
    EXPECT_TRUE(out.empty());

    const struct {
        std::string name;
        int err;
    } refused[] = {{fifo, EINVAL}, {link, ELOOP}, {dir, EINVAL}, {d / "missing", ENOENT}};
    for (const auto& r : refused) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(OpenRegularFileRead(r.name), -1);
        EXPECT_EQ(errno, r.err);
        EXPECT_FALSE(ReadRegularFile(r.name, out));
    }

    // locks: the link's target is never created, the FIFO never waited on
    const std::string linkedLock = d / "store.lock", lockTarget = d / "created-through-link";
    fs::create_symlink(lockTarget, linkedLock);
    for (const std::string& bad : {linkedLock, fifo, dir}) {
        SCOPED_TRACE(bad);
        TLockFile l(bad);
        EXPECT_FALSE(l.Ok());
        EXPECT_FALSE(l.Error().empty());
    }
    EXPECT_FALSE(fs::exists(lockTarget));

    TLockFile good(d / "other.lock");
    EXPECT_TRUE(good.Ok()) << good.Error();
    struct stat st {};
    ASSERT_EQ(stat((d / "other.lock").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}
