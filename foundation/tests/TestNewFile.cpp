#include "MvNewFile.h"
#include "MvFailureCause.h"

#include <gtest/gtest.h>

#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <fmt/format.h>
#include <sys/file.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <spawn.h>
#include <thread>
#include <unistd.h>
#include <set>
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

// A writer of `target` killed midway (SIGKILL before its Commit): its temporary file stays.
void KilledWriter(const std::string& target)
{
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
        EXPECT_EQ(fs::path(f.TempName()).parent_path(), d.dir);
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

// A link another user put into the folder (the user's own links are written through, see
// TestFileDoorOwner.cpp).
TEST(NewFile, AStrangersLinkAtTheTargetIsReplacedNeverWrittenThrough)
{
    if (geteuid() != 0) GTEST_SKIP() << "making another user's link needs root";
    TempDir d;
    const std::string victim = d / "victim", target = d / "store";
    WriteFile(victim, "precious");
    fs::create_symlink(victim, target);
    ASSERT_EQ(lchown(target.c_str(), 65534, 65534), 0);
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
    for (int i = 0; i < 3; ++i) KilledWriter(target);
    ASSERT_EQ(FilesIn(d.dir), 4u);
    std::string ownTag;  // ".mvtmp-<the tag of "store">-"
    for (const auto& e : fs::directory_iterator(d.dir)) {
        const std::string n = e.path().filename().string();
        if (n == "store") continue;
        EXPECT_EQ(n.rfind(".mvtmp-", 0), 0u) << n;
        EXPECT_EQ(n.size(), 24u) << n;
        if (ownTag.empty()) ownTag = n.substr(0, 16);
        EXPECT_EQ(n.substr(0, 16), ownTag) << n;
    }
    ASSERT_EQ(ownTag.size(), 16u);
    // a writer that still writes (stopped, its file held) and one killed just now
    int ready[2];
    ASSERT_EQ(pipe(ready), 0);
    const pid_t live = fork();
    ASSERT_GE(live, 0);
    if (live == 0) {
        TNewFile f(target);
        f.Write("slowly");
        if (write(ready[1], "x", 1) != 1) _exit(1);
        pause();
        _exit(0);
    }
    char c = 0;
    ASSERT_EQ(read(ready[0], &c, 1), 1);
    close(ready[0]);
    close(ready[1]);
    std::vector<std::string> kept;
    for (const auto& e : fs::directory_iterator(d.dir)) kept.push_back(e.path().filename().string());
    const std::string victim = d / "victim";
    WriteFile(victim, "precious");
    fs::create_symlink(victim, d / (ownTag + "11111111"));
    // everything written a minute ago but the file a writer killed just now wrote to
    const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    for (const auto& e : fs::directory_iterator(d.dir))
        ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), past, AT_SYMLINK_NOFOLLOW), 0) << e.path();
    std::set<std::string> before;
    for (const auto& e : fs::directory_iterator(d.dir)) before.insert(e.path().filename().string());
    KilledWriter(target);
    std::string justNow;
    for (const auto& e : fs::directory_iterator(d.dir))
        if (!before.count(e.path().filename().string())) justNow = e.path().filename().string();
    ASSERT_FALSE(justNow.empty());

    std::string err;
    ASSERT_TRUE(ReplaceFileBytes(target, "new", 0600, &err)) << err;
    kill(live, SIGKILL);
    waitpid(live, nullptr, 0);
    std::set<std::string> left;
    for (const auto& e : fs::directory_iterator(d.dir)) left.insert(e.path().filename().string());
    // the live writer's file (the only one of the kept names still locked), the link and the victim
    // stay; the killed writers' files go, the one killed just now too
    size_t liveLeft = 0;
    for (const std::string& n : kept) liveLeft += n != "store" && left.count(n);
    EXPECT_EQ(liveLeft, 1u) << "the killed writers' files stay, or the live writer's goes";
    EXPECT_TRUE(left.count(ownTag + "11111111"));
    EXPECT_FALSE(left.count(justNow)) << "the file of a writer killed just now stays";
    EXPECT_EQ(left.size(), 4u);
    EXPECT_EQ(Slurp(target), "new");
    EXPECT_EQ(Slurp(victim), "precious");
}

// A folder that gets file after file is not read again at each commit. What a killed writer left
// there is still removed: a file that was there at the last reading by the next commit into the
// folder, one that came after it once that reading is older than a second.
TEST(NewFile, KilledWritersFilesGoAlsoInAFolderWrittenFileAfterFile)
{
    TempDir d;
    const std::string a = d / "a", b = d / "b";
    KilledWriter(b);
    for (int i = 0; i < 20; ++i) ASSERT_TRUE(ReplaceFileBytes(a, std::to_string(i)));
    EXPECT_EQ(FilesIn(d.dir), 1u) << "the file found at the reading stays";
    ASSERT_TRUE(ReplaceFileBytes(b, "b1"));
    EXPECT_EQ(FilesIn(d.dir), 2u);

    KilledWriter(b);
    std::this_thread::sleep_for(std::chrono::milliseconds(1100));
    ASSERT_TRUE(ReplaceFileBytes(a, "a2"));
    EXPECT_EQ(FilesIn(d.dir), 2u) << "the file that came after the reading stays once the reading is a second old";
    EXPECT_EQ(Slurp(a), "a2");
    EXPECT_EQ(Slurp(b), "b1");
}

// New files take their random names from a stock fetched many at a time: a child forked after
// its parent drew from the stock never hands out the parent's next name.
TEST(NewFile, AForkedChildNeverTakesItsParentsNextName)
{
    TempDir d;
    const auto tag = [](const TNewFile& f) { return f.TempName().substr(f.TempName().size() - 8); };
    TNewFile first(d / "first");
    ASSERT_TRUE(first.Ok()) << first.Error();
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        TNewFile f(d / "child");
        const std::string t = f.Ok() ? tag(f) : std::string(8, '-');
        _exit(write(fds[1], t.data(), t.size()) == 8 ? 0 : 1);
    }
    close(fds[1]);
    TNewFile parent(d / "parent");
    ASSERT_TRUE(parent.Ok()) << parent.Error();
    char child[8];
    ASSERT_EQ(read(fds[0], child, sizeof child), 8);
    close(fds[0]);
    int st = 0;
    ASSERT_EQ(waitpid(pid, &st, 0), pid);
    EXPECT_NE(std::string(child, 8), tag(parent));
    EXPECT_NE(tag(first), tag(parent));
}

// A target of a long name (up to the longest one the folder takes) is written through a temporary
// name that is as long as for any other target.
TEST(NewFile, TargetsOfTheLongestNamesAreWritten)
{
    TempDir d;
    for (const size_t len : {size_t(1), size_t(200), size_t(241), size_t(255)}) {
        SCOPED_TRACE(len);
        const std::string target = d / std::string(len, 'k');
        std::string err;
        ASSERT_TRUE(ReplaceFileBytes(target, "first", 0600, &err)) << err;
        TNewFile f(target);
        ASSERT_TRUE(f.Ok()) << f.Error();
        EXPECT_EQ(fs::path(f.TempName()).filename().string().size(), 24u) << f.TempName();
        ASSERT_TRUE(f.Write("second"));
        ASSERT_TRUE(f.Commit()) << f.Error();
        EXPECT_EQ(Slurp(target), "second");
    }
    EXPECT_EQ(FilesIn(d.dir), 4u);
}

// The append door takes a file of one name only: a hard link planted at a log's name (a second
// name of a file someone else meant) is refused and the file it shares stays as it was, as the
// whole-file door replaces such a name.
TEST(NewFile, TheAppendDoorRefusesAFileOfTwoNames)
{
    TempDir d;
    const std::string victim = d / "victim", log = d / "log";
    WriteFile(victim, "precious");
    ASSERT_EQ(link(victim.c_str(), log.c_str()), 0);
    std::string err;
    EXPECT_FALSE(AppendFileBytes(log, "line\r\n", 0644, &err));
    EXPECT_NE(err.find("Cannot append to " + log + ": the file has another name too"), std::string::npos) << err;
    errno = 0;
    EXPECT_LT(OpenAppendFile(log), 0);
    EXPECT_EQ(errno, EMLINK);
    EXPECT_EQ(Slurp(victim), "precious");
    // the whole-file door replaces the name and leaves the other one alone
    ASSERT_TRUE(ReplaceFileBytes(log, "own\n", 0600, &err)) << err;
    ASSERT_TRUE(AppendFileBytes(log, "more\n", 0644, &err)) << err;
    EXPECT_EQ(Slurp(log), "own\nmore\n");
    EXPECT_EQ(Slurp(victim), "precious");
}

// Folders and modes are reached by descriptor, never through a link, whether or not the name ends
// in "/" (with one, a plain open follows a link at the last part); a mode change reaches a file no
// one may read and a socket, and refuses a FIFO.
TEST(NewFile, FolderAndModeDoorsNeverFollowALink)
{
    TempDir d;
    const std::string folder = d / "folder", file = d / "file", away = d / "away", secret = d / "secret";
    fs::create_directory(folder);
    fs::create_directory(away);
    WriteFile(file, "x");
    WriteFile(secret, "y");
    ASSERT_EQ(chmod(secret.c_str(), 0000), 0);
    fs::create_symlink(away, d / "folderlink");
    fs::create_symlink(file, d / "filelink");
    ASSERT_EQ(mkfifo((d / "fifo").c_str(), 0600), 0);
    const auto modeOf = [](const std::string& p) {
        struct stat st {};
        EXPECT_EQ(lstat(p.c_str(), &st), 0) << p;
        return st.st_mode & 07777;
    };
    ASSERT_EQ(chmod(away.c_str(), 0755), 0);
    ASSERT_EQ(chmod(file.c_str(), 0444), 0);
    struct TCase {
        std::string Path;
        bool Folder;  // OpenFolderNoFollow opens it
        bool Mode;    // SetModeNoFollow changes it
    };
    const TCase cases[] = {
        {folder, true, true},          {folder + "/", true, true},         {folder + "//", true, true},
        {d / "folderlink", false, false}, {d / "folderlink/", false, false}, {d / "folderlink//", false, false},
        {file, false, true},           {d / "filelink", false, false},     {d / "fifo", false, false},
        {secret, false, true},         {d / "missing", false, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Path);
        const int fd = OpenFolderNoFollow(c.Path);
        EXPECT_EQ(fd >= 0, c.Folder);
        if (fd >= 0) close(fd);
        EXPECT_EQ(SetModeNoFollow(c.Path, 0700), c.Mode);
    }
    EXPECT_EQ(modeOf(folder), 0700u);
    EXPECT_EQ(modeOf(file), 0700u);
    EXPECT_EQ(modeOf(secret), 0700u);
    EXPECT_EQ(modeOf(away), 0755u) << "the linked folder keeps its mode";
    EXPECT_EQ(modeOf(d / "fifo"), 0600u);
    // a socket (the instance listener's) is changed by its descriptor too
    const std::string sock = d / "sock";
    const int s = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un sa{};
    sa.sun_family = AF_UNIX;
    ASSERT_LT(sock.size(), sizeof sa.sun_path);
    std::memcpy(sa.sun_path, sock.c_str(), sock.size());
    ASSERT_EQ(bind(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa), 0);
    EXPECT_TRUE(SetModeNoFollow(sock, 0600));
    EXPECT_EQ(modeOf(sock), 0600u);
    close(s);
}

// A stale file of a killed writer is unlinked inside a folder of the program's own: another user
// who may rename in the shared folder cannot put a file of theirs under the name that is unlinked
// between the check and the unlink. (Run as root, the stranger is the user "nobody".)
TEST(NewFile, AStrangerCannotSlipAFileIntoTheStaleFilesRemoval)
{
    if (geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir d;
    ASSERT_EQ(chmod(d.dir.c_str(), 0777), 0);  // a folder everybody may write to
    const std::string target = d / "store", theirs = d / "theirs";
    WriteFile(target, "old");
    WriteFile(theirs, "a stranger's");
    constexpr uid_t kNobody = 65534;
    ASSERT_EQ(chown(theirs.c_str(), kNobody, kNobody), 0);
    KilledWriter(target);
    const timespec past[2] = {{time(nullptr) - 60, 0}, {time(nullptr) - 60, 0}};
    for (const auto& e : fs::directory_iterator(d.dir))
        ASSERT_EQ(utimensat(AT_FDCWD, e.path().c_str(), past, AT_SYMLINK_NOFOLLOW), 0);

    static std::string gTheirs;
    static int gStrangerMoved;
    gTheirs = theirs;
    gStrangerMoved = -1;
    mv_newfile_detail::gBeforeStaleUnlink = [](int dirFd, const char* name) {
        const pid_t stranger = fork();
        if (stranger == 0) {
            if (setgid(kNobody) != 0 || setuid(kNobody) != 0) _exit(2);
            _exit(renameat(AT_FDCWD, gTheirs.c_str(), dirFd, name) == 0 ? 0 : 1);
        }
        int rc = 0;
        waitpid(stranger, &rc, 0);
        gStrangerMoved = WIFEXITED(rc) ? WEXITSTATUS(rc) : 3;
    };
    std::string err;
    const bool ok = ReplaceFileBytes(target, "new", 0600, &err);
    mv_newfile_detail::gBeforeStaleUnlink = nullptr;
    ASSERT_TRUE(ok) << err;
    EXPECT_EQ(gStrangerMoved, 1) << "the stranger could put a file under the name that is unlinked";
    EXPECT_EQ(Slurp(theirs), "a stranger's");
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(d.dir)) left.push_back(e.path().filename().string());
    std::sort(left.begin(), left.end());
    EXPECT_EQ(left, (std::vector<std::string>{"store", "theirs"}));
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
    // (a copy replaces a link another user planted; the user's own links it writes through)
    const bool strangers = geteuid() == 0;
    for (const bool dangling : {false, true}) {
        SCOPED_TRACE(dangling ? "dangling link" : "link to a file");
        const std::string at = d / (dangling ? "d" : "l");
        const auto plant = [&] {
            fs::remove(at);
            fs::create_symlink(dangling ? missing : victim, at);
            if (strangers) {
                ASSERT_EQ(lchown(at.c_str(), 65534, 65534), 0);
            }
        };
        std::string err;
        plant();
        if (strangers) {
            ASSERT_TRUE(CopyToNewFile(src, at, 0600, &err)) << err;
            EXPECT_FALSE(fs::is_symlink(at));
            EXPECT_EQ(Slurp(at), Slurp(src));
            untouched();
            plant();
        }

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

// A download killed midway leaves its hidden answer file (".mv-answer-<pid>-<hex>") or the new file
// of its target, a parameter read killed midway its unpack folder (".untar-<pid>-<hex>", with what it
// holds): they go with the next clean-up of their folder (a commit there, or the next answer file or
// unpack made there) once their process is gone, however soon after the kill. Those of running
// processes, this one's, links (and what a folder's links point to) and other shapes stay.
namespace {

// What a download and an unpacking of a process leave in `dir`: an answer file and an unpack
// folder with files, a folder and links in it. The process ends at once (`dead`: its files are a
// killed writer's) or waits until killed; its id and the two names.
struct TLeft {
    pid_t Pid = -1;
    std::string Answer, Unpack;
};

TLeft LeaveAnswerAndUnpack(const fs::path& dir, const fs::path& victim, bool dead)
{
    int ready[2];
    EXPECT_EQ(pipe(ready), 0);
    const pid_t pid = fork();
    if (pid == 0) {
        std::string answer;
        const int fd = CreateAnswerFile(dir.string(), answer);
        const std::string unpack = MakeUnpackFolder(dir.string());
        if (fd < 0 || unpack.empty() || write(fd, "half an answer", 14) != 14) _exit(1);
        fs::create_directories(fs::path(unpack) / "setupfiles");
        WriteFile(fs::path(unpack) / "setup.xml", "half a set");
        WriteFile(fs::path(unpack) / "setupfiles" / "station.icd", "<SCL/>");
        fs::create_symlink(victim, fs::path(unpack) / "link");
        fs::create_directory_symlink(victim.parent_path(), fs::path(unpack) / "setupfiles" / "up");
        const std::string names = answer + "\n" + unpack + "\n";
        if (write(ready[1], names.data(), names.size()) != static_cast<ssize_t>(names.size())) _exit(1);
        close(ready[1]);
        if (dead) _exit(0);
        pause();
        _exit(0);
    }
    close(ready[1]);
    std::string names;
    char buf[512];
    for (ssize_t n; (n = read(ready[0], buf, sizeof buf)) > 0;) names.append(buf, static_cast<size_t>(n));
    close(ready[0]);
    if (dead) waitpid(pid, nullptr, 0);
    TLeft left;
    left.Pid = pid;
    const size_t nl = names.find('\n');
    if (nl != std::string::npos) {
        left.Answer = fs::path(names.substr(0, nl)).filename().string();
        left.Unpack = fs::path(names.substr(nl + 1, names.size() - nl - 2)).filename().string();
    }
    return left;
}

void Backdate(const fs::path& p)
{
    const timespec times[2] = {{time(nullptr) - 600, 0}, {time(nullptr) - 600, 0}};
    ASSERT_EQ(utimensat(AT_FDCWD, p.c_str(), times, AT_SYMLINK_NOFOLLOW), 0) << p;
}

} // namespace

TEST(NewFile, AnswerFilesOfKilledDownloadsGoOnceTheirProcessIsGone)
{
    TempDir d;
    const fs::path victim = d.dir / "victim";
    WriteFile(victim, "precious");
    for (const bool byCommit : {false, true}) {
        SCOPED_TRACE(byCommit ? "a commit into the folder" : "the next download");
        const fs::path dir = d.dir / (byCommit ? "commit" : "answer");
        fs::create_directories(dir);
        const TLeft aged = LeaveAnswerAndUnpack(dir, victim, true);
        const TLeft recent = LeaveAnswerAndUnpack(dir, victim, true);
        const TLeft alive = LeaveAnswerAndUnpack(dir, victim, false);
        // a download of another file killed just now: its new file
        std::set<std::string> before;
        for (const auto& e : fs::directory_iterator(dir)) before.insert(e.path().filename().string());
        KilledWriter((dir / "R_2.srb").string());
        std::string killedNew;
        for (const auto& e : fs::directory_iterator(dir))
            if (!before.count(e.path().filename().string())) killedNew = e.path().filename().string();
        ASSERT_TRUE(killedNew.starts_with(".mvtmp-")) << killedNew;
        ASSERT_FALSE(aged.Answer.empty() || recent.Answer.empty() || alive.Answer.empty());
        EXPECT_EQ(aged.Answer.rfind(".mv-answer-" + std::to_string(aged.Pid) + "-", 0), 0u) << aged.Answer;
        EXPECT_EQ(aged.Unpack.rfind(".untar-" + std::to_string(aged.Pid) + "-", 0), 0u) << aged.Unpack;
        std::string ownAnswer;
        const int own = CreateAnswerFile(dir.string(), ownAnswer);
        ASSERT_GE(own, 0);
        close(own);
        const std::string ownUnpack = MakeUnpackFolder(dir.string());
        ASSERT_FALSE(ownUnpack.empty());
        for (const TLeft* l : {&aged, &alive}) {
            Backdate(dir / l->Answer);
            Backdate(dir / l->Unpack);
        }
        Backdate(ownAnswer);
        Backdate(ownUnpack);
        if (byCommit) {
            TNewFile f((dir / "R_1.srb").string());
            ASSERT_TRUE(f.Write("record") && f.Commit()) << f.Error();
        } else {
            RemoveStaleAnswerFiles(dir.string());  // as the next download does
        }
        // those of killed processes, however soon after the kill
        for (const std::string& n : {aged.Answer, aged.Unpack, recent.Answer, recent.Unpack, killedNew})
            EXPECT_FALSE(fs::exists(fs::symlink_status(dir / n))) << n;
        for (const std::string& n : {alive.Answer, alive.Unpack})
            EXPECT_TRUE(fs::exists(fs::symlink_status(dir / n))) << n;
        EXPECT_TRUE(fs::exists(ownAnswer));
        EXPECT_TRUE(fs::exists(ownUnpack));
        kill(alive.Pid, SIGKILL);
        waitpid(alive.Pid, nullptr, 0);
    }
    EXPECT_EQ(Slurp(victim), "precious");
}

// The removal of killed writers' files takes only what the program made: a user's file or folder
// of any shape the removal knows (a killed writer's temporary file, answer file or unpack folder,
// of a process that is gone, old enough) stays with what it holds, beside the program's own
// leftovers, which go.
TEST(NewFile, UserFilesOfEveryShapeTheCleanUpKnowsStay)
{
    TempDir d;
    const std::string target = d / "report.pdf";
    WriteFile(target, "old");
    pid_t dead = fork();
    if (dead == 0) _exit(0);
    waitpid(dead, nullptr, 0);
    const std::string pid = std::to_string(dead);
    KilledWriter(target);
    std::string ownTag, killed;
    for (const auto& e : fs::directory_iterator(d.dir))
        if (e.path().filename().string().rfind(".mvtmp-", 0) == 0) killed = e.path().filename().string();
    ASSERT_EQ(killed.size(), 24u);
    ownTag = killed.substr(0, 16);
    const std::vector<std::string> files = {ownTag + "0123abcd", ownTag + "00000000", "report.pdf.mvtmp-5555aaaa",
                                            ".mv-answer-" + pid + "-0badf00d", ".mv-answer-" + pid + "-backup12",
                                            ".untar-" + pid + "-aB3xY9"};
    const std::vector<std::string> folders = {".untar-" + pid + "-backup", ".untar-" + pid + "-aB3xY9z",
                                              ".untar-" + pid + "-0123abcd", ".mv-answer-" + pid + "-0badf00d.d",
                                              ownTag + "89abcdef"};
    for (const std::string& f : files) WriteFile(d / f, "a user's " + f);
    for (const std::string& f : folders) {
        fs::create_directories(d.dir / f / "2023");
        WriteFile(d.dir / f / "kept.txt", "a user's file in " + f);
        WriteFile(d.dir / f / "2023" / "deep.txt", "deeper");
    }
    for (const auto& e : fs::directory_iterator(d.dir)) Backdate(e.path());

    std::string err;
    ASSERT_TRUE(ReplaceFileBytes(target, "new", 0600, &err)) << err;
    RemoveStaleAnswerFiles(d.dir.string());
    EXPECT_FALSE(fs::exists(d.dir / killed)) << "the program's own leftover stays";
    for (const std::string& f : files) EXPECT_EQ(Slurp(d / f), "a user's " + f) << f;
    for (const std::string& f : folders) {
        EXPECT_EQ(Slurp(d.dir / f / "kept.txt"), "a user's file in " + f) << f;
        EXPECT_EQ(Slurp(d.dir / f / "2023" / "deep.txt"), "deeper") << f;
    }
    EXPECT_EQ(Slurp(target), "new");
}

// ---------------------------------------------------------------------------------------------
// Full disks: every door leaves the user's file as it was (or lands the new one whole), and its
// error names the user's file and the cause, never the hidden new file.

namespace {

struct TDoorCase {
    const char* Name;
    bool Appends;
    // writes `bytes` to `target` through the door; false with the error text and number
    std::function<bool(const std::string& target, const std::string& bytes, std::string& err, int& errNo)> Run;
};

const std::vector<TDoorCase>& DoorCases()
{
    static const std::vector<TDoorCase> cases = {
        {"ReplaceFileBytes", false,
         [](const std::string& t, const std::string& b, std::string& err, int& e) {
             return ReplaceFileBytes(t, b, 0600, &err, &e);
         }},
        {"CopyToNewFile", false,
         [](const std::string& t, const std::string& b, std::string& err, int& e) {
             const std::string src = t + ".source";
             WriteFile(src, b);  // not through a door: the room is the copy's
             const bool ok = CopyToNewFile(src, t, 0600, &err, &e);
             fs::remove(src);
             return ok;
         }},
        {"TNewFile sealed, then committed", false,
         [](const std::string& t, const std::string& b, std::string& err, int& e) {
             TNewFile f(t);
             // in two writes: the second finds the disk full
             const bool ok = f.Write(b.substr(0, b.size() / 2)) && f.Write(b.substr(b.size() / 2)) && f.Seal() && f.Commit();
             err = f.Error();
             e = f.ErrorCode();
             return ok;
         }},
        {"AppendFileBytes", true,
         [](const std::string& t, const std::string& b, std::string& err, int& e) {
             return AppendFileBytes(t, b, 0600, &err, &e);
         }},
        {"AppendWholeFd on a log held open", true,
         [](const std::string& t, const std::string& b, std::string& err, int& e) {
             const int fd = OpenAppendFile(t, 0600, &err);
             if (fd < 0) return false;
             const bool ok = AppendWholeFd(fd, b);
             e = ok ? 0 : errno;
             if (!ok) err = "Cannot append to " + t + ": " + std::strerror(e);
             ::close(fd);
             return ok;
         }},
        {"TAppendFile in pieces", true,
         [](const std::string& t, const std::string& b, std::string& err, int& e) {
             TAppendFile f(t, 0600);
             bool ok = true;
             for (size_t at = 0; at < b.size() && ok; at += 100) ok = f.Write(std::string_view(b).substr(at, 100));
             ok = ok && f.Commit();
             err = f.Error();
             e = f.ErrorCode();
             return ok;
         }},
    };
    return cases;
}

bool TempLeft(const fs::path& dir)
{
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().find(".mvtmp-") != std::string::npos) return true;
    return false;
}

} // namespace

TEST(NewFileFullDisk, EveryDoorLeavesTheOldFileWholeAndNamesTheCause)
{
    const std::string old = "old line 1\r\nold line 2\r\n";
    const std::string fresh(5000, 'n');
    for (const TDoorCase& c : DoorCases())
        for (const long long room : {0LL, 1LL, 2500LL, 4999LL}) {
            SCOPED_TRACE(std::string(c.Name) + ", room " + std::to_string(room));
            TempDir d;
            const std::string target = d / "user file.csv";
            WriteFile(target, old);
            std::string err;
            int e = 0;
            bool ok;
            {
                mv::test::TDoorRoom full(room);
                ok = c.Run(target, fresh, err, e);
            }
            EXPECT_FALSE(ok);
            EXPECT_EQ(Slurp(target), old) << "the user's file is cut or replaced";
            EXPECT_FALSE(TempLeft(d.dir));
            EXPECT_EQ(e, ENOSPC) << err;
            EXPECT_NE(err.find(target), std::string::npos) << err;
            EXPECT_EQ(err.find(".mvtmp-"), std::string::npos) << "names the hidden new file: " << err;
            EXPECT_NE(WriteFailureText(target, e).find("kein Platz mehr auf dem Datenträger"), std::string::npos);
            // room again: the next write lands whole, with nothing of the failed one joined to it
            std::string err2;
            int e2 = 0;
            ASSERT_TRUE(c.Run(target, "next\r\n", err2, e2)) << err2;
            EXPECT_EQ(Slurp(target), c.Appends ? old + "next\r\n" : "next\r\n");
        }
}

TEST(NewFileFullDisk, OnARealFullFileSystem)
{
    TempDir d;
    mv::test::TSmallDisk disk(256 * 1024, "doors");
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const std::string old(100 * 1024, 'o');
    for (const TDoorCase& c : DoorCases()) {
        SCOPED_TRACE(c.Name);
        const std::string target = disk.s() + "report.pdf";
        WriteFile(target, old);
        // room for part of the new bytes only: a page or two
        disk.FillLeaving(8192);
        std::string err;
        int e = 0;
        EXPECT_FALSE(c.Run(target, std::string(64 * 1024, 'n'), err, e));
        EXPECT_EQ(Slurp(target), old) << "the user's file is cut or replaced";
        EXPECT_FALSE(TempLeft(disk.s()));
        EXPECT_EQ(e, ENOSPC) << err;
        EXPECT_EQ(err.find(".mvtmp-"), std::string::npos) << err;
        disk.Unfill();
        fs::remove(target);
    }
}

TEST(NewFileFullDisk, TheCauseIsNamedForEachKindOfFailure)
{
    TempDir d;
    // a folder standing at the file's name
    fs::create_directories(d.dir / "taken" / "inside");
    std::string err;
    int e = 0;
    EXPECT_FALSE(ReplaceFileBytes(d / "taken", "x", 0600, &err, &e));
    EXPECT_EQ(e, EISDIR) << err;
    EXPECT_NE(WriteFailureText(d / "taken", e).find("unter dem Namen steht ein Ordner"), std::string::npos);
    EXPECT_EQ(err.find(".mvtmp-"), std::string::npos) << err;
    EXPECT_FALSE(AppendFileBytes(d / "taken", "x", 0600, &err, &e));
    EXPECT_NE(WriteFailureCause(e), std::strerror(e));
    // a missing folder
    EXPECT_FALSE(ReplaceFileBytes(d / "missing/file", "x", 0600, &err, &e));
    EXPECT_EQ(WriteFailureCause(e), "der Ordner fehlt");
    EXPECT_EQ(WriteFailureCause(ENOSPC), "kein Platz mehr auf dem Datenträger");
    EXPECT_EQ(WriteFailureCause(EACCES), "keine Schreibberechtigung");
    // a cause without words of its own: its number, never the system's English text
    for (const int e : {ENOLCK, ESTALE, ENXIO})
        EXPECT_EQ(WriteFailureCause(e).find(std::strerror(e)), std::string::npos) << WriteFailureCause(e);
}

// A folder the user may not write to is named as such (root may write anywhere: run as a plain user).
TEST(NewFileFullDisk, AClosedFolderIsNamedAsNoRightToWrite)
{
    MV_AS_PLAIN_USER();
    TempDir d;
    std::string err;
    int e = 0;
    fs::create_directories(d.dir / "closed");
    fs::permissions(d.dir / "closed", fs::perms::owner_read | fs::perms::owner_exec);
    EXPECT_FALSE(ReplaceFileBytes(d / "closed/file", "x", 0600, &err, &e));
    EXPECT_EQ(WriteFailureCause(e), "keine Schreibberechtigung");
    EXPECT_FALSE(fs::exists(d.dir / "closed/file"));
}

// A log, the run log and the SQL command file have more than one writer. An append that fails
// takes back its own bytes only: a line another writer appended meanwhile, and was told written,
// stays.
TEST(NewFileFullDisk, AFailedAppendTakesBackOnlyItsOwnBytes)
{
    TempDir d;
    const std::string target = d / "run.log";
    WriteFile(target, "old\n");
    {
        // an append opened, then another writer's line, then the first one's write fails
        TAppendFile slow(target, 0600);
        ASSERT_TRUE(AppendFileBytes(target, "other writer\n"));
        mv::test::TDoorRoom full(3);
        EXPECT_FALSE(slow.Write("a long line that does not fit\n"));
        EXPECT_FALSE(slow.Commit());
    }
    EXPECT_EQ(Slurp(target), "old\nother writer\n");
}

// A disk with room for bytes but too few free file slots for a set of three files: the set fails
// and is told as short of file slots, judged when its third file could not be made, not after its
// own two new files went again and freed two slots. A disk short of bytes is still told so.
TEST(NewFileFullDisk, ASetAFewFileSlotsShortIsToldShortOfSlots)
{
    mv::test::TSmallDisk disk(4 << 20, "fewslots", 64);
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    disk.FillSlots();
    const fs::path slots = disk.Dir() / ".slots";
    ASSERT_TRUE(fs::remove(slots / "0") && fs::remove(slots / "1"));
    const std::string dir = disk.s();
    TNewFile a(dir + "rec.cfg", 0644), b(dir + "rec.dat", 0644), c(dir + "rec.hdr", 0644);
    a.Write("cfg");
    b.Write("dat");
    c.Write("hdr");
    EXPECT_FALSE(CommitTogether({&a, &b, &c}));
    const int err = a.ErrorCode() ? a.ErrorCode() : b.ErrorCode() ? b.ErrorCode() : c.ErrorCode();
    EXPECT_EQ(err, ENOSPC);
    struct statvfs st {};
    ASSERT_EQ(statvfs(dir.c_str(), &st), 0);
    EXPECT_GT(st.f_favail, 0u) << "the set's own new files did not go";
    const std::string told = WriteFailureText(dir + "rec.hdr", err);
    EXPECT_NE(told.find("Dateieinträge"), std::string::npos) << told;
    // bytes short, slots free: the old words
    mv::test::TSmallDisk bytes(256 << 10, "fewbytes");
    if (!bytes.Ok()) GTEST_SKIP() << bytes.Why();
    bytes.FillLeaving(0);
    TNewFile big(bytes.s() + "big.dat", 0644);
    EXPECT_FALSE(big.Write(std::string(64 << 10, 'x')) && big.Commit());
    const std::string full = WriteFailureText(bytes.s() + "big.dat", big.ErrorCode());
    EXPECT_NE(full.find("kein Platz mehr auf dem Datenträger"), std::string::npos) << full;
    EXPECT_EQ(full.find("Dateieinträge"), std::string::npos) << full;
}

// An appender killed mid-line leaves its cut part at the file's end: the next appender's line, once
// confirmed, stands whole on a line of its own, in the line ending the file's lines use (a cut
// "\r" only completed), and a line after a whole one gets no break of its own.
TEST(NewFile, AKilledAppendersCutLineNeverGluesTheNextConfirmedLine)
{
    struct TCase {
        const char* Cut;   // what the killed appender wrote of its line
        const char* Next;  // the next appender's line
        const char* Want;  // the file after it (its old head "head;line\r\n" left out)
    };
    const TCase cases[] = {
        {"12;34;5", "next;row\r\n", "12;34;5\r\nnext;row\r\n"},
        {"12;34;56\r", "next;row\r\n", "12;34;56\r\nnext;row\r\n"},
        {"a log line cu", "next line\n", "a log line cu\nnext line\n"},
        {"whole\r\n", "next;row\r\n", "whole\r\nnext;row\r\n"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Cut);
        TempDir d;
        const std::string target = d / "rows.csv";
        WriteFile(target, "head;line\r\n");
        const pid_t pid = fork();
        ASSERT_GE(pid, 0);
        if (pid == 0) {
            TAppendFile f(target, 0600);
            (void)f.Write(c.Cut);
            raise(SIGKILL);
            _exit(0);
        }
        int st = 0;
        ASSERT_EQ(waitpid(pid, &st, 0), pid);
        ASSERT_TRUE(WIFSIGNALED(st));
        ASSERT_EQ(Slurp(target), std::string("head;line\r\n") + c.Cut);
        // by the one-call door and by an append in pieces
        std::string err;
        ASSERT_TRUE(AppendFileBytes(target, c.Next, 0600, &err)) << err;
        EXPECT_EQ(Slurp(target), std::string("head;line\r\n") + c.Want);
        TAppendFile more(target, 0600);
        ASSERT_TRUE(more.Write("x;") && more.Write("y\r\n") && more.Commit());
        EXPECT_EQ(Slurp(target), std::string("head;line\r\n") + c.Want + "x;y\r\n");
    }
    // a failed append takes its break back with its bytes: the cut part stays as it was
    TempDir d;
    const std::string target = d / "rows.csv";
    WriteFile(target, "head;line\r\ncut");
    {
        TAppendFile f(target, 0600);
        mv::test::TDoorRoom full(3);
        EXPECT_FALSE(f.Write("a row that does not fit\r\n"));
        EXPECT_FALSE(f.Commit());
    }
    EXPECT_EQ(Slurp(target), "head;line\r\ncut");
}

// Two processes append to one file on a real full disk: one a block that never fits (a log held
// open, and an append in pieces, by turns), the other short lines. Every line the second was told
// written is in the file, whole and in its order, and nothing else is.
TEST(NewFileFullDisk, TwoAppendersOnAFullDiskKeepEveryConfirmedLine)
{
    mv::test::TSmallDisk disk(512 * 1024, "appenders");
    if (!disk.Ok()) GTEST_SKIP() << disk.Why();
    const std::string target = disk.s() + "MorvaneLite.log";
    int pipeFd[2];
    ASSERT_EQ(pipe(pipeFd), 0);
    const pid_t pid = fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        close(pipeFd[0]);
        for (int i = 0; i < 4000; ++i) {
            const std::string line = "line " + std::to_string(i) + "\n";
            if (AppendFileBytes(target, line) && write(pipeFd[1], &i, sizeof i) != sizeof i) _exit(2);
        }
        _exit(0);
    }
    close(pipeFd[1]);
    const std::string block(1024 * 1024, 'B');
    int childLeft = 0;
    std::vector<int> told;
    const int held = OpenAppendFile(target, 0600);
    ASSERT_GE(held, 0);
    for (int round = 0; !childLeft; ++round) {
        if (round % 2 == 0) {
            EXPECT_FALSE(AppendWholeFd(held, block));
        } else {
            TAppendFile f(target, 0600);
            EXPECT_FALSE(f.Write(std::string_view(block).substr(0, 4096)) && f.Write(block) && f.Commit());
        }
        childLeft = waitpid(pid, nullptr, WNOHANG) == pid;
    }
    close(held);
    int n = 0;
    while (read(pipeFd[0], &n, sizeof n) == sizeof n) told.push_back(n);
    close(pipeFd[0]);
    std::string want;
    for (const int i : told) want += "line " + std::to_string(i) + "\n";
    const std::string got = Slurp(target);
    EXPECT_GT(told.size(), 100u);
    EXPECT_EQ(got.find('B'), std::string::npos) << "a failed block stays in part";
    EXPECT_TRUE(got == want) << told.size() << " lines told written, the file has " << std::count(got.begin(), got.end(), '\n');
}

// A note of a set names files to put into place: only the program's own sealed files are moved,
// each to the target it was made for; a note someone else wrote moves nothing else.
TEST(NewFile, ASetNoteMovesOnlyTheProgramsOwnSealedFiles)
{
    TempDir d;
    WriteFile(d / "a.CFG", "old cfg");
    WriteFile(d / "a.DAT", "old dat");
    WriteFile(d / "victim", "precious");
    KilledWriter(d / "a.DAT");
    std::string sealed;
    for (const auto& e : fs::directory_iterator(d.dir))
        if (e.path().filename().string().starts_with(".mvtmp-")) sealed = e.path().filename().string();
    ASSERT_FALSE(sealed.empty());
    // a note naming the victim as a sealed file, a sealed file for another target, and a path out
    const std::string note = std::string("mvset 1\n") + "victim" + '\0' + "a.CFG" + '\0' + sealed + '\0' + "a.CFG" + '\0' +
                             sealed + '\0' + "../a.DAT" + '\0';
    WriteFile(d / ".mvset-0123abcd", note);
    CompleteFileSets(d.dir.string());
    EXPECT_EQ(Slurp(d / "a.CFG"), "old cfg");
    EXPECT_EQ(Slurp(d / "a.DAT"), "old dat");
    EXPECT_EQ(Slurp(d / "victim"), "precious");
    // (the killed writer's file no note of the program names is gone)
    EXPECT_FALSE(fs::exists(d.dir / sealed));
    // the note as the program writes it moves the sealed file into its place
    KilledWriter(d / "a.DAT");
    for (const auto& e : fs::directory_iterator(d.dir))
        if (e.path().filename().string().starts_with(".mvtmp-")) sealed = e.path().filename().string();
    WriteFile(d / ".mvset-0123abcd", std::string("mvset 1\n") + sealed + '\0' + "a.DAT" + '\0');
    CompleteFileSets(d.dir.string());
    EXPECT_EQ(Slurp(d / "a.DAT"), "half a sto");
    EXPECT_FALSE(fs::exists(d.dir / ".mvset-0123abcd"));
    EXPECT_EQ(FilesIn(d.dir), 3u);
}

// An append that holds a file past the bound another append waits (3 s, a slow writer or disk):
// the other is refused and told, nothing of it written, so nothing of the first is ever left glued
// before another's line: the first, refused on a full disk, takes all of its bytes back, and
// committed it stands whole. Through each door of the waiting append (a file opened for it, a log
// held open). A reader's lock held long never refuses an append (a reader cannot write to it).
TEST(NewFileFullDisk, AnAppendWaitingPastTheBoundIsRefusedAndNoRefusedAppendLeavesAPart)
{
    struct TOther {
        const char* Name;
        std::function<bool(const std::string& target, int& err)> Run;
    };
    const std::vector<TOther> others = {
        {"AppendFileBytes",
         [](const std::string& t, int& e) { return AppendFileBytes(t, "other line\n", 0600, nullptr, &e); }},
        {"AppendWholeFd",
         [](const std::string& t, int& e) {
             const int fd = OpenAppendFile(t, 0600);
             const bool ok = fd >= 0 && AppendWholeFd(fd, "other line\n");
             e = ok ? 0 : errno;
             if (fd >= 0) close(fd);
             return ok;
         }},
    };
    for (const TOther& o : others)
        for (const bool firstFails : {true, false}) {
            SCOPED_TRACE(std::string(o.Name) + (firstFails ? ", the first append fails" : ", the first append commits"));
            TempDir d;
            const std::string target = d / "run.log";
            WriteFile(target, "old\n");
            {
                TAppendFile slow(target, 0600);
                ASSERT_TRUE(slow.Write("first part of a block, "));
                bool othersOk = true;
                int othersErr = 0;
                const auto t0 = std::chrono::steady_clock::now();
                std::thread other([&] { othersOk = o.Run(target, othersErr); });
                other.join();
                EXPECT_GE(std::chrono::steady_clock::now() - t0, std::chrono::milliseconds(2900));
                EXPECT_FALSE(othersOk) << "the other append was written after a part of the first";
                EXPECT_EQ(othersErr, EBUSY);
                EXPECT_EQ(WriteFailureCause(EBUSY), "die Datei ist in Gebrauch");
                if (firstFails) {
                    mv::test::TDoorRoom full(10);
                    EXPECT_FALSE(slow.Write("the rest of the block that does not fit\n"));
                    EXPECT_FALSE(slow.Commit());
                } else {
                    ASSERT_TRUE(slow.Write("the rest of the block\n"));
                    ASSERT_TRUE(slow.Commit());
                }
            }
            EXPECT_EQ(Slurp(target), firstFails ? "old\n" : "old\nfirst part of a block, the rest of the block\n");
        }
    // a reader's locks, held all along: the append goes on
    TempDir d;
    const std::string target = d / "run.log";
    WriteFile(target, "old\n");
    const int reader = open(target.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(reader, 0);
    ASSERT_EQ(flock(reader, LOCK_SH | LOCK_NB), 0);
    struct flock whole {};
    whole.l_type = F_RDLCK;
    whole.l_whence = SEEK_SET;
    ASSERT_EQ(fcntl(reader, F_OFD_SETLK, &whole), 0);
    std::string err;
    EXPECT_TRUE(AppendFileBytes(target, "line\n", 0600, &err)) << err;
    close(reader);
    EXPECT_EQ(Slurp(target), "old\nline\n");
}

// A file replaced through any door keeps the mode it had (a private file stays private, a file a
// group may read stays so); a new file gets the mode asked for.
TEST(NewFile, AReplacedFileKeepsItsMode)
{
    struct TCase {
        const char* Door;
        std::function<bool(const std::string& target, unsigned mode)> Run;
    };
    const TCase cases[] = {
        {"ReplaceFileBytes", [](const std::string& t, unsigned m) { return ReplaceFileBytes(t, "new", m); }},
        {"CopyToNewFile",
         [](const std::string& t, unsigned m) {
             WriteFile(t + ".src", "new");
             return CopyToNewFile(t + ".src", t, m);
         }},
        {"TNewFile sealed, then committed",
         [](const std::string& t, unsigned m) {
             TNewFile f(t, m);
             return f.Write("new") && f.Seal() && f.Commit(TNewFileForce::No);
         }},
        {"CommitTogether",
         [](const std::string& t, unsigned m) {
             TNewFile a(t, m), b(t + ".other", m);
             return a.Write("new") && b.Write("other") && CommitTogether({&a, &b});
         }},
    };
    const mode_t mask = umask(022);
    for (const TCase& c : cases)
        for (const unsigned had : {0640u, 0600u, 0604u, 0664u})
            for (const unsigned asked : {0600u, 0644u}) {
                SCOPED_TRACE(fmt::format("{}, the file had {:o}, {:o} asked for", c.Door, had, asked));
                TempDir d;
                const std::string target = d / "settings.xml";
                WriteFile(target, "old");
                ASSERT_EQ(chmod(target.c_str(), had), 0);
                ASSERT_TRUE(c.Run(target, asked));
                EXPECT_EQ(Slurp(target), "new");
                struct stat st {};
                ASSERT_EQ(stat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, had);
                // a new file: the mode asked for, as the umask leaves it
                const std::string fresh = d / "new.xml";
                ASSERT_TRUE(c.Run(fresh, asked));
                ASSERT_EQ(stat(fresh.c_str(), &st), 0);
                EXPECT_EQ(st.st_mode & 07777, asked & ~022u);
            }
    umask(mask);
}

// A writer killed between the creation of its new file (or folder) and its marking leaves nothing
// that stays: the next clean-up of the folder takes it.
TEST(NewFile, AWriterKilledBeforeItsFileIsMarkedLeavesNothingForLong)
{
    struct TCase {
        const char* What;
        std::function<void(const std::string& dir)> Make;
    };
    const TCase cases[] = {
        {"a new file", [](const std::string& dir) { TNewFile f(dir + "store"); }},
        {"an answer file",
         [](const std::string& dir) {
             std::string path;
             CreateAnswerFile(dir, path);
         }},
        {"an unpack folder", [](const std::string& dir) { MakeUnpackFolder(dir); }},
    };
    TempDir top;
    for (const TCase& c : cases)
        for (const bool born : {false, true}) {
            SCOPED_TRACE(std::string(c.What) + (born ? ", born under a name of its own first" : ", made without a name"));
            const fs::path dir = top.dir / (std::to_string(&c - cases) + (born ? "born" : "unnamed"));
            fs::create_directories(dir);
            WriteFile(dir / "store", "old");
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                mv_newfile_detail::gNoUnnamedFiles = born;
                mv_newfile_detail::gBeforeMarking = [](const char*) { raise(SIGKILL); };
                c.Make(dir.string() + "/");
                _exit(0);
            }
            int st = 0;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(st));
            for (const auto& e : fs::directory_iterator(dir)) Backdate(e.path());
            RemoveStaleAnswerFiles(dir.string() + "/");  // the next download
            ASSERT_TRUE(ReplaceFileBytes((dir / "store").string(), "new"));
            std::vector<std::string> left;
            for (const auto& e : fs::directory_iterator(dir)) left.push_back(e.path().filename().string());
            EXPECT_EQ(left, std::vector<std::string>{"store"});
        }
}
