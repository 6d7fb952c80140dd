// A file replaced through the one-file door keeps its owner, group and mode (a colleague's private
// file stays theirs and private, a team's 0660 file keeps its group), whoever writes it; where the
// writer may not give a new file that owner or group, the file's own bytes are replaced, or, where
// it may not write them either, the replacement is refused and told, the old file whole. A link
// the user put at the name (or one whose owner owns the file it names) is written through to that
// file, the link kept; a link of anybody else is never followed.
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cstring>
#include <filesystem>
#include <tuple>
#include <functional>
#include <string>
#include <vector>

#include <grp.h>
#include <sys/stat.h>
#include <sys/xattr.h>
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
             // (a folder of the process's own, gone after the copy: the target's folders are the
             // case's, and the one above them may be the system's temporary folder)
             const fs::path from = fs::temp_directory_path() / ("mvtest_" + std::to_string(::getpid()) + "_copy-source");
             fs::create_directories(from);
             WriteFile(from / "copy-source", "new");
             const bool ok = CopyToNewFile((from / "copy-source").string(), t, 0600, &err, &e);
             std::error_code ec;
             fs::remove_all(from, ec);
             return ok;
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

// A settings file the user keeps elsewhere behind a link of their own: the file it names (link by link) is replaced in its own folder, with its owner, group and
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
}

// Another user's link in the folder is replaced itself, never written through.
TEST(FileDoorOwner, AnotherUsersLinkIsReplacedNeverWrittenThrough)
{
    TempDir d;
    fs::create_directories(d.dir / "team");
    fs::create_directories(d.dir / "mine");
    const std::string shared = d / "team/MorvaneLite.xml";
    WriteFile(shared, "precious");
    const std::string at = d / "mine/MorvaneLite.xml";
    fs::create_symlink(shared, at);
    MV_LINK_OF_ANOTHER_USER(at);
    std::string err;
    int e = 0;
    ASSERT_TRUE(ReplaceFileBytes(at, "mine", 0600, &err, &e)) << err;
    EXPECT_EQ(Slurp(shared), "precious");
    EXPECT_FALSE(fs::is_symlink(at));
    EXPECT_EQ(Slurp(at), "mine");
}

// A link is followed only where its owner could write what it names itself: the writer's own link,
// or one whose owner owns the file it names. The owner of a folder the writer (root) writes into
// cannot send the writer's bytes into root's own private file elsewhere by a link: it is replaced by
// a plain file, the file it names untouched. One rule for single files and sets.
TEST(FileDoorOwner, ALinkIsFollowedOnlyWhereItsOwnerCouldWriteWhatItNames)
{
    if (::geteuid() != 0) GTEST_SKIP() << "making another user's folder and link needs root";
    TempDir d;
    fs::create_directories(d.dir / "elsewhere");
    fs::create_directories(d.dir / "team");
    // the folder's owner is another user; the writer writes into it as root
    ASSERT_EQ(::chown((d.dir / "team").c_str(), COtherUser, COtherGroup), 0);
    const std::string rootsOwn = d / "elsewhere/root-private", theirs = d / "elsewhere/their-file";
    struct TCase {
        const char* Name;
        uid_t LinkOwner;
        std::string Names;  // what the link names
        bool Followed;
    };
    const std::vector<TCase> cases = {
        {"the folder owner's link to root's private file", COtherUser, rootsOwn, false},
        {"the folder owner's link to a file of its own", COtherUser, theirs, true},
        {"root's own link to its private file", 0, rootsOwn, true},
    };
    std::vector<TOwnerDoor> doors = OwnerDoors();
    doors.push_back({"CommitTogether", [](const std::string& t, std::string& err, int& e) {
                         TNewFile a(t, 0600), b(t + ".pub", 0644);
                         const bool ok = a.Write("new") && b.Write("pub") && CommitTogether({&a, &b});
                         err = a.Error() + b.Error();
                         e = a.ErrorCode() ? a.ErrorCode() : b.ErrorCode();
                         return ok;
                     }});
    for (const TOwnerDoor& door : doors)
        for (const TCase& c : cases) {
            SCOPED_TRACE(std::string(door.Name) + ", " + c.Name);
            WriteFile(rootsOwn, "root's own");
            ASSERT_EQ(::chmod(rootsOwn.c_str(), 0600), 0);
            WriteFile(theirs, "theirs");
            ASSERT_EQ(::chown(theirs.c_str(), COtherUser, COtherGroup), 0);
            ASSERT_EQ(::chmod(theirs.c_str(), 0600), 0);
            const std::string at = d / "team/MorvaneLite.xml";
            fs::remove(at);
            fs::remove(at + ".pub");
            fs::create_symlink(c.Names, at);
            ASSERT_EQ(::lchown(at.c_str(), c.LinkOwner, c.LinkOwner ? COtherGroup : 0), 0);
            EXPECT_EQ(StrangersLink(at), !c.Followed);
            const TOwned had = OwnedOf(c.Names);
            std::string err;
            int e = 0;
            ASSERT_TRUE(door.Run(at, err, e)) << err;
            if (c.Followed) {
                EXPECT_TRUE(fs::is_symlink(at)) << "the link was replaced";
                EXPECT_EQ(Slurp(c.Names), "new");
                EXPECT_EQ(Text(OwnedOf(c.Names)), Text(had));
            } else {
                EXPECT_EQ(Slurp(rootsOwn), "root's own") << "root's private file was written through the folder owner's link";
                EXPECT_EQ(Text(OwnedOf(rootsOwn)), Text(had));
                EXPECT_FALSE(fs::is_symlink(at));
                EXPECT_EQ(Slurp(at), "new");
            }
            EXPECT_TRUE(NoNewFileLeft(d.dir / "team"));
            EXPECT_TRUE(NoNewFileLeft(d.dir / "elsewhere"));
        }
}

namespace {

// An access (or default) ACL as the kernel keeps it: a version word, then entries of tag, rights and
// id, in the order of their tags.
std::string Acl(std::initializer_list<std::tuple<uint16_t, uint16_t, uint32_t>> entries)
{
    std::string out(4, '\0');
    out[0] = 2;
    for (const auto& [tag, perm, id] : entries) {
        char e[8];
        std::memcpy(e, &tag, 2);
        std::memcpy(e + 2, &perm, 2);
        std::memcpy(e + 4, &id, 4);
        out.append(e, 8);
    }
    return out;
}
constexpr uint16_t CUserObj = 1, CUser = 2, CGroupObj = 4, CMask = 0x10, COther = 0x20;
constexpr uint32_t CNoId = 0xffffffff;

// The attribute `name` of `path`, "(none)" when it has none.
std::string Attr(const std::string& path, const char* name)
{
    std::string v(4096, '\0');
    const ssize_t n = ::lgetxattr(path.c_str(), name, v.data(), v.size());
    if (n < 0) return "(none)";
    v.resize(size_t(n));
    return v;
}

struct TAttributesRefused {
    TAttributesRefused() { mv_newfile_detail::gAttributesRefused = true; }
    ~TAttributesRefused() { mv_newfile_detail::gAttributesRefused = false; }
};

} // namespace

// A replaced file keeps its ACL (a named user's read right, the group's entry below its mask) and the
// user's extended attributes, through every door and in a set; a new file never takes an ACL from its
// folder's default that the old file did not have; where the attributes cannot be carried over, the
// one-file doors write the file in place (its ACL kept), and a set's file grants less, never more.
// A second hard link keeps the old bytes, whole.
TEST(FileDoorOwner, AReplacedFileKeepsItsAclAndExtendedAttributes)
{
    TempDir d;
    const std::string probe = d / "probe";
    WriteFile(probe, "");
    const std::string acl = Acl({{CUserObj, 6, CNoId}, {CUser, 4, COtherUser}, {CGroupObj, 0, CNoId}, {CMask, 4, CNoId}, {COther, 0, CNoId}});
    if (::lsetxattr(probe.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0) != 0 ||
        ::lsetxattr(probe.c_str(), "user.mvtest", "x", 1, 0) != 0) {
        GTEST_SKIP() << "the file system of " << d.s() << " keeps no ACLs or user attributes: " << std::strerror(errno);
    }
    const auto plant = [&](const std::string& at) {
        fs::remove(at);
        WriteFile(at, "old");
        ASSERT_EQ(::chmod(at.c_str(), 0600), 0);
        ASSERT_EQ(::lsetxattr(at.c_str(), "system.posix_acl_access", acl.data(), acl.size(), 0), 0);
        ASSERT_EQ(::lsetxattr(at.c_str(), "user.comment", "the team's", 10, 0), 0);
    };
    struct TDoor {
        const char* Name;
        std::function<bool(const std::string& at)> Run;
    };
    std::vector<TDoor> doors;
    for (const TOwnerDoor& door : OwnerDoors())
        doors.push_back({door.Name, [&door](const std::string& at) {
                             std::string err;
                             int e = 0;
                             return door.Run(at, err, e);
                         }});
    doors.push_back({"CommitTogether", [](const std::string& at) {
                         TNewFile a(at, 0644), b(at + ".pub", 0644);
                         return a.Write("new") && b.Write("pub") && CommitTogether({&a, &b});
                     }});
    for (const TDoor& door : doors) {
        SCOPED_TRACE(door.Name);
        const std::string at = d / "keys.pk";
        plant(at);
        const unsigned mode = OwnedOf(at).Mode;
        ASSERT_TRUE(door.Run(at));
        EXPECT_EQ(Slurp(at), "new");
        EXPECT_EQ(Attr(at, "system.posix_acl_access"), acl) << "the ACL was not kept";
        EXPECT_EQ(Attr(at, "user.comment"), "the team's");
        EXPECT_EQ(OwnedOf(at).Mode, mode);
        EXPECT_EQ(Attr(at, "user.mvset"), "(none)");
        EXPECT_TRUE(NoNewFileLeft(d.dir));
        fs::remove(at + ".pub");
    }
    // the folder's default ACL gives every new file a named user's rights: not the replaced one
    {
        fs::create_directories(d.dir / "shared");
        const std::string at = d / "shared/settings.xml";
        WriteFile(at, "old");
        ASSERT_EQ(::chmod(at.c_str(), 0600), 0);
        const std::string def = Acl({{CUserObj, 7, CNoId}, {CUser, 6, COtherUser}, {CGroupObj, 0, CNoId}, {CMask, 6, CNoId}, {COther, 0, CNoId}});
        ASSERT_EQ(::lsetxattr((d / "shared").c_str(), "system.posix_acl_default", def.data(), def.size(), 0), 0);
        for (const TDoor& door : doors) {
            SCOPED_TRACE(std::string(door.Name) + ", a folder's default ACL");
            ASSERT_TRUE(door.Run(at));
            EXPECT_EQ(Attr(at, "system.posix_acl_access"), "(none)") << "the new file grants a user the old one did not";
            EXPECT_EQ(OwnedOf(at).Mode, 0600u);
            fs::remove(at + ".pub");
        }
    }
    // attributes refused: a file replaced in place keeps its ACL; a set's file grants less
    {
        const TAttributesRefused refused;
        for (const TDoor& door : doors) {
            SCOPED_TRACE(std::string(door.Name) + ", attributes refused");
            const std::string at = d / "keys.pk";
            plant(at);
            struct stat was {};
            ASSERT_EQ(::lstat(at.c_str(), &was), 0);
            const ino_t ino = was.st_ino;
            ASSERT_TRUE(door.Run(at));
            EXPECT_EQ(Slurp(at), "new");
            struct stat st {};
            ASSERT_EQ(::lstat(at.c_str(), &st), 0);
            if (std::string(door.Name) == "CommitTogether") {
                EXPECT_EQ(st.st_mode & 0077u, 0u) << "a set's file grants its group or others what the ACL did not";
                EXPECT_EQ(Attr(at, "system.posix_acl_access"), "(none)");
            } else {
                EXPECT_EQ(st.st_ino, ino) << "not written in place";
                EXPECT_EQ(Attr(at, "system.posix_acl_access"), acl);
                EXPECT_EQ(Attr(at, "user.comment"), "the team's");
            }
            fs::remove(at + ".pub");
        }
    }
    // a second name: keeps the old bytes, whole
    {
        const std::string at = d / "report.pdf", other = d / "copy-of-report.pdf";
        WriteFile(at, "old");
        fs::remove(other);
        fs::create_hard_link(at, other);
        ASSERT_TRUE(ReplaceFileBytes(at, "new"));
        EXPECT_EQ(Slurp(at), "new");
        EXPECT_EQ(Slurp(other), "old");
    }
}

// Every door, on a file whose folder lies right in the temporary folder, leaves nothing beside that
// folder (a copy's source was left in the system's temporary folder).
TEST(FileDoorOwner, NoDoorLeavesAFileBesideTheCasesFolder)
{
    TempDir outer;
    const char* had = std::getenv("TMPDIR");
    const std::string hadValue = had ? had : "";
    ::setenv("TMPDIR", outer.dir.c_str(), 1);
    {
        TempDir inner;
        for (const TOwnerDoor& door : OwnerDoors()) {
            SCOPED_TRACE(door.Name);
            std::string err;
            int e = 0;
            EXPECT_TRUE(door.Run(inner / "file", err, e)) << err;
            EXPECT_EQ(Slurp(inner / "file"), "new");
        }
        std::vector<std::string> beside;
        for (const auto& entry : fs::directory_iterator(outer.dir))
            if (entry.path() != inner.dir) beside.push_back(entry.path().filename().string());
        EXPECT_EQ(beside, std::vector<std::string>{});
    }
    if (had) ::setenv("TMPDIR", hadValue.c_str(), 1);
    else ::unsetenv("TMPDIR");
}
