// A file replaced through the one-file door keeps its owner, group and mode (a colleague's private
// file stays theirs and private, a team's 0660 file keeps its group), whoever writes it; where the
// writer may not give a new file that owner or group, the file's own bytes are replaced, or, where
// it may not write them either, the replacement is refused and told, the old file whole. A link
// the user put at the name is written through to the file it names, the link kept; a link anybody
// else put there is never followed.
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
using mv::test::WriteFile;
namespace fs = std::filesystem;

namespace {

constexpr uid_t COtherUser = 65534;  // "nobody"
constexpr gid_t COtherGroup = 65534;

struct TOwnerDoor {
    const char* Name;
    std::function<bool(const std::string& target, std::string& err, int& errNo)> Run;
};

const std::vector<TOwnerDoor>& OwnerDoors()
{
    static const std::vector<TOwnerDoor> doors = {
        {"ReplaceFileBytes", [](const std::string& t, std::string& err, int& e) { return ReplaceFileBytes(t, "new", 0666, &err, &e); }},
        {"CopyToNewFile",
         [](const std::string& t, std::string& err, int& e) {
             const std::string src = fs::path(t).parent_path().parent_path() / "copy-source";
             WriteFile(src, "new");
             return CopyToNewFile(src, t, 0600, &err, &e);
         }},
        {"TNewFile sealed, then committed unforced",
         [](const std::string& t, std::string& err, int& e) {
             TNewFile f(t, 0644);
             const bool ok = f.Write("new") && f.Seal() && f.Commit(TNewFileForce::No);
             err = f.Error();
             e = f.ErrorCode();
             return ok;
         }},
    };
    return doors;
}

struct TOwned {
    uid_t Uid;
    gid_t Gid;
    unsigned Mode;
};

TOwned OwnedOf(const std::string& path)
{
    struct stat st {};
    EXPECT_EQ(::lstat(path.c_str(), &st), 0) << path;
    return {st.st_uid, st.st_gid, st.st_mode & 07777u};
}

std::string Text(const TOwned& o) { return fmt::format("{}:{} {:o}", o.Uid, o.Gid, o.Mode); }

bool NoNewFileLeft(const fs::path& dir)
{
    for (const auto& e : fs::directory_iterator(dir))
        if (e.path().filename().string().starts_with(".mvtmp-")) return false;
    return true;
}

// Runs `body` in a child process as the user "nobody" (group "nogroup"); its exit code (0 when all
// held), or -1 when the child could not become that user.
int AsPlainUser(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(COtherGroup) != 0 || ::setuid(COtherUser) != 0) ::_exit(99);
        ::_exit(body());
    }
    int st = 0;
    if (pid < 0 || ::waitpid(pid, &st, 0) != pid || !WIFEXITED(st)) return -1;
    return WEXITSTATUS(st) == 99 ? -1 : WEXITSTATUS(st);
}

} // namespace

// As root (the tests run so in CI), the writer may set any owner and group: every file keeps
// them and its mode, through every door; a new file gets the writer's and the mode asked for.
TEST(FileDoorOwner, AReplacedFileKeepsItsOwnerGroupAndMode)
{
    if (::geteuid() != 0) GTEST_SKIP() << "giving a file another user's owner needs root; the plain user's part runs below";
    const std::vector<TOwned> files = {
        {COtherUser, COtherGroup, 0600}, {COtherUser, COtherGroup, 0640}, {0, COtherGroup, 0660}, {COtherUser, 0, 0604}};
    const mode_t mask = ::umask(022);
    for (const TOwnerDoor& door : OwnerDoors())
        for (const TOwned& had : files) {
            SCOPED_TRACE(std::string(door.Name) + ", the file was " + Text(had));
            TempDir d;
            fs::create_directories(d.dir / "shared");
            const std::string target = d / "shared/settings.xml";
            WriteFile(target, "old");
            ASSERT_EQ(::chown(target.c_str(), had.Uid, had.Gid), 0);
            ASSERT_EQ(::chmod(target.c_str(), had.Mode), 0);
            std::string err;
            int e = 0;
            ASSERT_TRUE(door.Run(target, err, e)) << err;
            EXPECT_EQ(Slurp(target), "new");
            EXPECT_EQ(Text(OwnedOf(target)), Text(had));
            EXPECT_TRUE(NoNewFileLeft(d.dir / "shared"));
        }
    ::umask(mask);
}

// As a plain user in a folder shared with others: the team's 0660 file (another owner, the user's
// group) takes the new bytes and keeps owner, group and mode; another user's 0600 or 0640 file,
// which the user may not write, is refused and told, the old file whole and its own; a full disk
// while the bytes are replaced leaves the old file whole.
TEST(FileDoorOwner, APlainUserNeverTakesAnotherUsersFile)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a plain user's process (setuid) and to give the files their owners";
    TempDir d;
    fs::create_directories(d.dir / "shared");
    fs::permissions(d.dir, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(d.dir / "shared", fs::perms::all);  // written by everybody, not sticky
    struct TCase {
        const char* Name;
        TOwned Had;
        bool Written;
    };
    const std::vector<TCase> cases = {
        {"the team's file", {0, COtherGroup, 0660}, true},
        {"another user's private file", {0, 0, 0600}, false},
        {"another user's file the group may read", {0, COtherGroup, 0640}, false},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string target = d / "shared/settings.xml";
        WriteFile(target, "old");
        ASSERT_EQ(::chown(target.c_str(), c.Had.Uid, c.Had.Gid), 0);
        ASSERT_EQ(::chmod(target.c_str(), c.Had.Mode), 0);
        const int rc = AsPlainUser([&] {
            std::string err;
            int e = 0;
            const bool ok = ReplaceFileBytes(target, "new", 0666, &err, &e);
            if (ok != c.Written) return 1;
            if (!ok && (e != EACCES || err.find(target) == std::string::npos)) return 2;
            if (!ok && WriteFailureCause(e) != "keine Schreibberechtigung") return 3;
            return 0;
        });
        ASSERT_NE(rc, -1) << "no plain user's process";
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Slurp(target), c.Written ? "new" : "old");
        EXPECT_EQ(Text(OwnedOf(target)), Text(c.Had));
        EXPECT_TRUE(NoNewFileLeft(d.dir / "shared"));
    }
    // the team's file on a disk that fills while its bytes are replaced: the old bytes stay whole
    const std::string target = d / "shared/settings.xml";
    WriteFile(target, std::string(5000, 'o'));
    ASSERT_EQ(::chown(target.c_str(), 0, COtherGroup), 0);
    ASSERT_EQ(::chmod(target.c_str(), 0660), 0);
    // (room for the new file of 7000 bytes, then for none, 3 or 6000 of them in place)
    for (const long long room : {7000LL, 7003LL, 13000LL}) {
        SCOPED_TRACE("room " + std::to_string(room));
        const int rc = AsPlainUser([&] {
            std::string err;
            int e = 0;
            mv::test::TDoorRoom full(room);
            return !ReplaceFileBytes(target, std::string(7000, 'n'), 0666, &err, &e) && e == ENOSPC ? 0 : 1;
        });
        EXPECT_EQ(rc, 0);
        EXPECT_EQ(Slurp(target), std::string(5000, 'o'));
        EXPECT_EQ(Text(OwnedOf(target)), Text({0, COtherGroup, 0660}));
        EXPECT_TRUE(NoNewFileLeft(d.dir / "shared"));
    }
}

// A settings file the user keeps elsewhere behind a link (one of their own, or of the folder's
// owner): the file it names (link by link) is replaced in its own folder, with its owner, group and
// mode, and the link stays. A link another user put into the folder is never followed: the file it
// names stays as it was.
TEST(FileDoorOwner, ALinkIsWrittenThroughToItsFileAndKept)
{
    TempDir d;
    fs::create_directories(d.dir / "team");
    fs::create_directories(d.dir / "mine");
    const std::string shared = d / "team/MorvaneLite.xml";
    struct TCase {
        const char* Name;
        std::function<void(const std::string& at)> Link;
    };
    const std::vector<TCase> cases = {
        {"a link to another folder", [&](const std::string& at) { fs::create_symlink(shared, at); }},
        {"a relative link", [&](const std::string& at) { fs::create_symlink("../team/MorvaneLite.xml", at); }},
        {"a link to a link",
         [&](const std::string& at) {
             fs::create_symlink(shared, d / "mine/hop");
             fs::create_symlink("hop", at);
         }},
    };
    for (const TOwnerDoor& door : OwnerDoors())
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(door.Name) + ", " + c.Name);
            const std::string at = d / "mine/MorvaneLite.xml";
            fs::remove(at);
            fs::remove(d / "mine/hop");
            WriteFile(shared, "old");
            ASSERT_EQ(::chmod(shared.c_str(), 0660), 0);
            const TOwned had = OwnedOf(shared);
            c.Link(at);
            const std::string linkText = fs::read_symlink(at).string();
            std::string err;
            int e = 0;
            ASSERT_TRUE(door.Run(at, err, e)) << err;
            EXPECT_TRUE(fs::is_symlink(at));
            EXPECT_EQ(fs::read_symlink(at).string(), linkText);
            EXPECT_EQ(Slurp(shared), "new");
            EXPECT_EQ(Text(OwnedOf(shared)), Text(had));
            EXPECT_TRUE(NoNewFileLeft(d.dir / "team"));
            EXPECT_TRUE(NoNewFileLeft(d.dir / "mine"));
        }
    // another user's link in the folder: replaced itself, never written through
    if (::geteuid() != 0) {
        std::printf("[  SKIPPED ] another user's link: making one needs root\n");
        return;
    }
    WriteFile(shared, "precious");
    const std::string at = d / "mine/MorvaneLite.xml";
    fs::remove(at);
    fs::create_symlink(shared, at);
    ASSERT_EQ(::lchown(at.c_str(), COtherUser, COtherGroup), 0);
    std::string err;
    int e = 0;
    ASSERT_TRUE(ReplaceFileBytes(at, "mine", 0600, &err, &e)) << err;
    EXPECT_EQ(Slurp(shared), "precious");
    EXPECT_FALSE(fs::is_symlink(at));
    EXPECT_EQ(Slurp(at), "mine");
}
