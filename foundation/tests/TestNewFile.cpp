#include "MvNewFile.h"

#include <gtest/gtest.h>

#include "MvTestSupport.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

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

// A file past the step at which its bytes are sent towards the disk while it is written: written in
// pieces that straddle the steps, it is committed byte for byte, and nothing appears at the target
// before the commit.
TEST(NewFile, LargeFileWrittenInPiecesIsCommittedExactly)
{
    TempDir d;
    const std::string target = d / "large";
    std::string block(4093, '\0');  // a length that no piece or step is a multiple of
    for (size_t i = 0; i < block.size(); ++i) block[i] = static_cast<char>((i * 2654435761u) >> 13);
    std::string data;
    while (data.size() < CNewFileWritebackStep + 12345) data += block;
    TNewFile f(target, 0666);
    ASSERT_TRUE(f.Ok()) << f.Error();
    for (size_t at = 0, piece = 777; at < data.size(); at += piece, piece = piece * 3 % 1500007 + 1)
        ASSERT_TRUE(f.Write(std::string_view(data).substr(at, piece)));
    EXPECT_FALSE(fs::exists(target));
    ASSERT_TRUE(f.Commit()) << f.Error();
    std::string got(data.size() + 1, '\0');  // read whole: a byte too many shows as well
    std::ifstream in(target, std::ios::binary);
    got.resize(static_cast<size_t>(in.read(got.data(), static_cast<std::streamsize>(got.size())).gcount()));
    EXPECT_TRUE(got == data);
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

// Writers killed midway (a child process stopped with SIGKILL before its Commit) leave their
// temporary files; the next Commit of the same store removes those, and only those: a file of
// another store, a name off the program's own shape (a user's "store.<8 hex>.tmp" among them), a
// link (its target untouched), a folder, a file a live writer holds, and one written to just now
// all stay.
TEST(NewFile, TemporaryFilesOfKilledWritersGoWithTheNextCommit)
{
    TempDir d;
    const std::string target = d / "store";
    WriteFile(target, "old");
    for (int i = 0; i < 3; ++i) {
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TNewFile f(target);
            f.Write("half a sto");
            raise(SIGKILL);
            _exit(0);
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(st));
    }
    ASSERT_EQ(FilesIn(d.dir), 4u);
    for (const auto& e : fs::directory_iterator(d.dir))
        if (e.path().filename() != "store") EXPECT_EQ(e.path().filename().string().rfind("store.mvtmp-", 0), 0u);
    const std::string victim = d / "victim";
    WriteFile(victim, "precious");
    const std::vector<std::string> stay = {"other.mvtmp-0123abcd", "store.mvtmp-0123ABCD", "store.mvtmp-0123abc",
                                           "store.mvtmp-0123abcde", "store.mvtmp-0123abcd.x", "store.0123abcd.tmp",
                                           "store.mvtmp0123abcd", "store.55555555.tmp"};
    for (const auto& n : stay) WriteFile(d / n, "a user's file");
    fs::create_symlink(victim, d / "store.mvtmp-11111111");
    fs::create_directory(d / "store.mvtmp-22222222");
    WriteFile(d / "store.mvtmp-44444444", "live writer");
    // everything written a minute ago but the file a writer wrote to just now
    const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    for (const auto& e : fs::directory_iterator(d.dir))
        ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), past, AT_SYMLINK_NOFOLLOW), 0) << e.path();
    WriteFile(d / "store.mvtmp-33333333", "just now");
    const int live = open((d / "store.mvtmp-44444444").c_str(), O_RDONLY);
    ASSERT_GE(live, 0);
    ASSERT_EQ(flock(live, LOCK_EX), 0);

    std::string err;
    ASSERT_TRUE(ReplaceFileBytes(target, "new", 0600, &err)) << err;
    close(live);
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(d.dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> want = stay;
    want.insert(want.end(), {"store", "store.mvtmp-11111111", "store.mvtmp-22222222", "store.mvtmp-33333333",
                             "store.mvtmp-44444444", "victim"});
    std::sort(want.begin(), want.end());
    EXPECT_EQ(left, want);
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(Slurp(victim), "precious");
    for (const auto& n : stay) EXPECT_EQ(Slurp(d / n), "a user's file") << n;
}

// The doors built on the new file and the append door: a copy replaces whatever stands at its
// target (a link too) and refuses a source that is no regular file; an append goes to a regular
// file only, never through a link (dangling ones included); a new file committed as new never
// replaces anything standing at the name.
TEST(NewFile, CopyAppendAndCommitNewNeverWriteThroughALink)
{
    TempDir d;
    const std::string victim = d / "victim", missing = d / "missing", src = d / "src";
    WriteFile(victim, "precious");
    WriteFile(src, std::string(3u << 20, 'x') + "end");
    const auto untouched = [&] {
        EXPECT_EQ(Slurp(victim), "precious");
        EXPECT_FALSE(fs::exists(fs::symlink_status(missing)));
    };
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        const std::string at = d / (dangling ? "d" : "l");
        const auto plant = [&] {
            fs::remove(at);
            fs::create_symlink(dangling ? missing : victim, at);
        };
        std::string err;
        plant();
        ASSERT_TRUE(CopyToNewFile(src, at, 0600, &err)) << err;
        EXPECT_FALSE(fs::is_symlink(at));
        EXPECT_EQ(Slurp(at), Slurp(src));
        untouched();

        plant();
        EXPECT_FALSE(AppendFileBytes(at, "line\r\n", 0644, &err));
        EXPECT_NE(err.find("Cannot append to " + at), std::string::npos) << err;
        EXPECT_TRUE(fs::is_symlink(at));
        untouched();

        TNewFile n(at);
        ASSERT_TRUE(n.Write("new"));
        EXPECT_FALSE(n.CommitNew());
        EXPECT_EQ(errno, EEXIST);
        EXPECT_TRUE(fs::is_symlink(at));
        untouched();
    }
    // a regular file grows; a new name is made by CommitNew
    const std::string log = d / "log";
    ASSERT_TRUE(AppendFileBytes(log, "a\n"));
    ASSERT_TRUE(AppendFileBytes(log, "b\n"));
    EXPECT_EQ(Slurp(log), "a\nb\n");
    TNewFile n(d / "fresh");
    ASSERT_TRUE(n.Write("fresh"));
    ASSERT_TRUE(n.CommitNew()) << n.Error();
    EXPECT_EQ(Slurp(d / "fresh"), "fresh");
    // a source that is no regular file is refused, the target stays
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    std::string err;
    EXPECT_FALSE(CopyToNewFile(d / "fifo", log, 0600, &err));
    EXPECT_NE(err.find("not a regular file"), std::string::npos) << err;
    EXPECT_EQ(Slurp(log), "a\nb\n");
}
