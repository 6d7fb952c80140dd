// A file the writer may not replace by a new one of the same owner and group (the team's settings,
// another member's, in a folder they share) is changed in place: after a kill at any step of it
// and after any failure, on tmpfs, ext4 and btrfs (a copy-on-write disk refuses an overwrite when
// full), the file is its old or its new bytes, whole, from its next use on, and what failed is told.
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstring>
#include <filesystem>
#include <functional>
#include <memory>
#include <tuple>
#include <string>
#include <thread>
#include <vector>

#include <fcntl.h>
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

constexpr uid_t CInPlaceUser = 65534;  // "nobody", of the group "nogroup"
constexpr gid_t CInPlaceGroup = 65534;

// The team's settings with `count` stations, one a line: a file cut or spliced anywhere has another
// count, or lines of two versions.
std::string InPlaceStations(int count, char version)
{
    std::string text = "<?xml version=\"1.0\"?>\n<MvSettings><Stations>\n";
    for (int i = 0; i < count; ++i)
        text += fmt::format("<Station ID=\"{}\" Name=\"Station {} {}\" Host=\"10.0.{}.{}\"/>\n", i, version, i, i / 250, i % 250);
    return text + "</Stations></MvSettings>\n";
}

// Runs `body` in a child process as the user "nobody" of the group "nogroup": its exit code, 128 +
// the signal that ended it, or -1 when it could not become that user.
int InPlaceAsUser(const std::function<int()>& body)
{
    const pid_t pid = ::fork();
    if (pid == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(CInPlaceGroup) != 0 || ::setuid(CInPlaceUser) != 0) ::_exit(99);
        ::_exit(body());
    }
    int st = 0;
    if (pid < 0 || ::waitpid(pid, &st, 0) != pid) return -1;
    if (WIFSIGNALED(st)) return 128 + WTERMSIG(st);
    return WIFEXITED(st) && WEXITSTATUS(st) != 99 ? WEXITSTATUS(st) : -1;
}

// The team's file in a folder everybody writes: root's, of the group "nogroup", 0664. The plain
// user may write it but not give a new file root as owner: it is changed in place; others read it.
std::string InPlaceTeamFile(const fs::path& folder, const std::string& bytes)
{
    fs::create_directories(folder / "shared");
    fs::permissions(folder, fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
    fs::permissions(folder / "shared", fs::perms::all);
    const std::string target = (folder / "shared/MorvaneLite.xml").string();
    WriteFile(target, bytes);
    EXPECT_EQ(::chown(target.c_str(), 0, CInPlaceGroup), 0);
    EXPECT_EQ(::chmod(target.c_str(), 0664), 0);
    return target;
}

// What the doors left beside the file: their copies of old bytes, and (`temps`) their new files.
std::vector<std::string> InPlaceLeft(const fs::path& folder, bool temps = true)
{
    std::vector<std::string> left;
    for (const auto& e : fs::directory_iterator(folder))
        if (const std::string n = e.path().filename().string(); n.starts_with(".mvold-") || (temps && n.starts_with(".mvtmp-")))
            left.push_back(n);
    return left;
}

// Which version the text is, for the messages: "old", "new", or what a cut or spliced file holds.
std::string InPlaceVersion(const std::string& got, const std::string& old, const std::string& fresh)
{
    if (got == old) return "old";
    if (got == fresh) return "new";
    size_t lines = 0;
    for (const char c : got) lines += c == '\n';
    return fmt::format("neither: {} bytes, {} lines (old {}, new {})", got.size(), lines, old.size(), fresh.size());
}

// The kill at the n-th step of a change in place (a child's own copy of the counters).
int GInPlaceKillAt = 0;
int GInPlaceSteps = 0;
void InPlaceKillAtStep(const char*)
{
    if (++GInPlaceSteps == GInPlaceKillAt) ::raise(SIGKILL);
}

// A pause at the n-th step: the child tells `GInPlaceReady` and waits until `GInPlaceGo` closes.
int GInPlacePauseAt = 0, GInPlaceReady = -1, GInPlaceGo = -1;
void InPlacePauseAtStep(const char*)
{
    if (++GInPlaceSteps != GInPlacePauseAt) return;
    char c = 'p';
    (void)!::write(GInPlaceReady, &c, 1);
    (void)!::read(GInPlaceGo, &c, 1);
}

struct TInPlaceDisk {
    std::string Name;
    fs::path Dir;
};

} // namespace

// Killed at each step of a change in place in turn (the copy, its name, each piece of the new
// bytes, the new size, the flush, the copy's removal), the writer leaves a file that its next use
// (a reading through the doors, or the next save) finds old or new, whole: never part of each, never
// cut; and the next save after it is whole. On tmpfs, ext4 and the test's own temporary folder.
TEST(InPlaceWrite, KilledAtEveryStepTheFileIsOldOrNewWhole)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a plain user's process and give the team's file its owner";
    TempDir d;
    mv::test::TSmallDisk tmpfs(8u << 20, "inplace");
    mv::test::TLoopDisk ext4("ext4", 32u << 20, "inplace");
    std::vector<TInPlaceDisk> disks = {{"the temporary folder", d.dir}};
    for (const auto& [name, ok, why, dir] : {std::tuple{"tmpfs", tmpfs.Ok(), tmpfs.Why(), tmpfs.Dir()},
                                             std::tuple{"ext4", ext4.Ok(), ext4.Why(), ext4.Dir()}}) {
        if (ok)
            disks.push_back({name, dir});
        else
            std::printf("mv-test: skipped %s: %s\n", name, why.c_str());
    }
    ASSERT_FALSE(disks.empty());
    const std::string old = InPlaceStations(3000, 'a');
    struct TNext {
        const char* Name;
        std::function<int(const std::string& target)> Run;
    };
    const std::string third = InPlaceStations(10, 'c');
    const std::vector<TNext> nexts = {
        {"read next", [&](const std::string& target) {
             std::string got;
             return ReadRegularFile(target, got) ? 0 : 1;
         }},
        {"saved next", [&](const std::string& target) { return ReplaceFileBytes(target, third, 0666) ? 0 : 1; }},
    };
    size_t kills = 0;
    for (const TInPlaceDisk& disk : disks)
        for (const std::string& fresh : {InPlaceStations(2923, 'b'), InPlaceStations(3100, 'b')})
            for (int n = 1;; ++n) {
                SCOPED_TRACE(fmt::format("{}, {} bytes new, killed at step {}", disk.Name, fresh.size(), n));
                const TNext& next = nexts[n % 2];
                const std::string target = InPlaceTeamFile(disk.Dir, old);
                const int rc = InPlaceAsUser([&] {
                    GInPlaceKillAt = n;
                    GInPlaceSteps = 0;
                    mv_newfile_detail::gBeforeInPlaceWrite = InPlaceKillAtStep;
                    std::string err;
                    return ReplaceFileBytes(target, fresh, 0666, &err) ? 0 : 1;
                });
                ASSERT_NE(rc, -1) << "no plain user's process";
                if (rc == 0) {
                    // no step left to kill at: written whole, in place
                    EXPECT_EQ(InPlaceVersion(Slurp(target), old, fresh), "new");
                    EXPECT_TRUE(InPlaceLeft(disk.Dir / "shared").empty());
                    EXPECT_GT(n, 5) << "the change in place has too few steps: was it written in place?";
                    break;
                }
                ASSERT_EQ(rc, 128 + SIGKILL);
                ++kills;
                // a reader who may read the file but not write it ("daemon": others may read it) reads
                // it old or new, whole, and leaves the copy for a writer
                const pid_t reader = ::fork();
                if (reader == 0) {
                    if (::setgroups(0, nullptr) != 0 || ::setgid(1) != 0 || ::setuid(1) != 0) ::_exit(99);
                    std::string got;
                    if (::access(target.c_str(), W_OK) == 0) ::_exit(98);
                    ::_exit(!ReadRegularFile(target, got) ? 2 : got == old || got == fresh ? 0 : 3);
                }
                int rst = 0;
                ASSERT_EQ(::waitpid(reader, &rst, 0), reader);
                EXPECT_TRUE(WIFEXITED(rst) && WEXITSTATUS(rst) == 0)
                    << "a reader who may not write it: unread (2), neither old nor new (3): " << rst;
                // a next use killed while it puts the old bytes back leaves the same to the one after
                ASSERT_NE(InPlaceAsUser([&] {
                    GInPlaceKillAt = 2;
                    GInPlaceSteps = 0;
                    mv_newfile_detail::gBeforeInPlaceWrite = InPlaceKillAtStep;
                    std::string got;
                    return ReadRegularFile(target, got) ? 0 : 1;
                }), -1);
                // the next use: the plain user reads it, or saves it anew
                SCOPED_TRACE(next.Name);
                std::string seen;
                const int used = InPlaceAsUser([&] {
                    std::string got;
                    if (!ReadRegularFile(target, got)) return 2;
                    if (got != old && got != fresh) return 3;
                    return next.Run(target);
                });
                EXPECT_EQ(used, 0) << "the next use read a file neither old nor new (3), or failed";
                const std::string now = Slurp(target);
                if (next.Name == std::string("read next"))
                    EXPECT_TRUE(now == old || now == fresh) << InPlaceVersion(now, old, fresh);
                else
                    EXPECT_TRUE(now == third) << InPlaceVersion(now, old, fresh);
                // (a reading leaves the killed writer's new file to the next save, which takes it)
                const bool read = next.Name == std::string("read next");
                EXPECT_TRUE(InPlaceLeft(disk.Dir / "shared", !read).empty()) << InPlaceLeft(disk.Dir / "shared", !read).front();
                struct stat st {};
                ASSERT_EQ(::stat(target.c_str(), &st), 0);
                EXPECT_EQ(st.st_uid, 0u) << "not written in place";
                EXPECT_EQ(st.st_mode & 0777, 0664u);
                if (n > 40) FAIL() << "the change in place never ends";
            }
    EXPECT_GT(kills, 10u);
}

namespace {

// A plain user's change of the team's file on a disk that refuses what it cannot hold: what it
// said and what its next use finds. Returns "" when all held, otherwise what did not.
std::string InPlaceOnFullDisk(const std::string& target, const std::string& old, const std::string& fresh,
                              const std::function<void()>& fill, const char* door)
{
    // 0 written and new; 10 refused, told "kein Platz", the doors read the old bytes; others: failures
    const int rc = InPlaceAsUser([&] {
        fill();
        std::string err;
        int e = 0;
        bool ok = false;
        if (std::string(door) == "CopyToNewFile") {
            const std::string src = fs::path(target).parent_path() / ".." / "source.xml";
            ok = CopyToNewFile(src, target, 0666, &err, &e);
        } else {
            ok = ReplaceFileBytes(target, fresh, 0666, &err, &e);
        }
        std::string got;
        if (!ReadRegularFile(target, got)) return 20;
        if (ok) return got == fresh ? 0 : 21;
        if (WriteFailureCause(e) != "kein Platz mehr auf dem Datenträger") return 22;
        return got == old ? 10 : 23;
    });
    if (rc != 0 && rc != 10) return fmt::format("the writer's process ended {} (20 unread, 21 told written but not "
                                                "new, 22 another cause told, 23 told failed but not old)",
                                                rc);
    // the next use, with room again
    std::string got;
    if (!RestoreInterruptedWrite(target)) return std::string("not restored at the next use: ") + std::strerror(errno);
    if (!ReadRegularFile(target, got)) return "unread at the next use";
    const std::string want = rc == 0 ? fresh : old;
    if (Slurp(target) != want)
        return fmt::format("told {}, but the file is {}", rc == 0 ? "written" : "failed", InPlaceVersion(Slurp(target), old, fresh));
    if (!InPlaceLeft(fs::path(target).parent_path()).empty()) return "left " + InPlaceLeft(fs::path(target).parent_path()).front();
    return "";
}

} // namespace

// A change in place on a full disk: on btrfs (copy-on-write: no reservation covers an overwrite,
// and the old bytes' way back may be refused as well) at every fill level, and on a stand-in that
// refuses overwrites when full (wherever no btrfs disk can be made): told as failed only when the
// file is its old bytes, whole, at once through the doors and on disk from its next use; told as
// written only when it is its new bytes. Through ReplaceFileBytes and CopyToNewFile.
TEST(InPlaceWrite, AFullCopyOnWriteDiskLeavesTheOldFileWholeAndTellsIt)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a plain user's process and give the team's file its owner";
    const std::string old = InPlaceStations(300, 'a'), fresh = InPlaceStations(280, 'b');
    size_t failures = 0;
    for (const char* door : {"ReplaceFileBytes", "CopyToNewFile"}) {
        // the stand-in: a disk that takes room for every overwrite, full at each of these
        TempDir d;
        WriteFile(d.dir / "source.xml", fresh);
        ::chmod((d.dir / "source.xml").c_str(), 0644);
        for (const long long room : {0LL, 100LL, (long long)fresh.size(), (long long)(fresh.size() + old.size() / 2),
                                     (long long)(fresh.size() + old.size() + 200), (long long)(2 * fresh.size() + old.size() + 4096),
                                     (long long)(3 * fresh.size() + 2 * old.size() + 8192)}) {
            SCOPED_TRACE(fmt::format("{}, the stand-in, room {}", door, room));
            const std::string target = InPlaceTeamFile(d.dir, old);
            const std::string why = InPlaceOnFullDisk(target, old, fresh, [room] {
                mv_newfile_detail::gOverwriteTakesRoom = true;
                mv_newfile_detail::gDoorRoom = room;
            }, door);
            EXPECT_EQ(why, "");
            failures += Slurp(target) == old;
        }
        // a real btrfs disk, filled to each level
        mv::test::TLoopDisk btrfs("btrfs", 128u << 20, "inplace");
        if (!btrfs.Ok()) {
            std::printf("mv-test: skipped the btrfs disk, the stand-in ran: %s\n", btrfs.Why().c_str());
            continue;
        }
        WriteFile(btrfs.Dir() / "source.xml", fresh);
        ::chmod((btrfs.Dir() / "source.xml").c_str(), 0644);
        const fs::path filler = btrfs.Dir() / "filler";
        for (long long leave = 0; leave <= 160 * 1024; leave += 8192) {
            SCOPED_TRACE(fmt::format("{}, btrfs, {} bytes left", door, leave));
            const std::string target = InPlaceTeamFile(btrfs.Dir(), old);
            ::sync();
            // full, then the filler cut back by `leave` bytes
            {
                const int f = ::open(filler.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
                ASSERT_GE(f, 0);
                const std::string block(1 << 16, 'F');
                while (::write(f, block.data(), block.size()) > 0) {
                }
                const std::string page(4096, 'F');
                while (::write(f, page.data(), page.size()) > 0) {
                }
                ::fsync(f);
                struct stat st {};
                ::fstat(f, &st);
                ASSERT_EQ(::ftruncate(f, std::max<off_t>(0, st.st_size - leave)), 0);
                ::fsync(f);
                ::close(f);
                ::sync();
            }
            const std::string why = InPlaceOnFullDisk(target, old, fresh, [] {}, door);
            EXPECT_EQ(why, "");
            failures += Slurp(target) == old;
            fs::remove(filler);
            ::sync();
        }
    }
    EXPECT_GT(failures, 0u) << "no fill level refused the change: the full disk was never met";
}

namespace {

// A writer's door to the team's file: the bytes of `version` (also in the file `source`) put in
// place; false with what it said in `err`.
struct TInPlaceDoor {
    const char* Name;
    std::function<bool(const std::string& target, const std::string& version, const std::string& source, std::string& err)> Write;
};

const std::vector<TInPlaceDoor>& InPlaceDoors()
{
    static const std::vector<TInPlaceDoor> doors = {
        {"ReplaceFileBytes", [](const std::string& target, const std::string& version, const std::string&, std::string& err) {
             return ReplaceFileBytes(target, version, 0666, &err);
         }},
        {"CopyToNewFile", [](const std::string& target, const std::string&, const std::string& source, std::string& err) {
             return CopyToNewFile(source, target, 0666, &err);
         }},
        {"CommitTogether", [](const std::string& target, const std::string& version, const std::string&, std::string& err) {
             TNewFile f(target, 0666);
             const bool ok = f.Write(version) && CommitTogether({&f});
             err = f.Error();
             return ok;
         }},
    };
    return doors;
}

// Whether the process `pid` holds a copy of old bytes open (a writer waiting for the copy's writer).
bool InPlaceHoldsCopy(pid_t pid)
{
    std::error_code ec;
    for (const auto& e : fs::directory_iterator(fmt::format("/proc/{}/fd", pid), ec))
        if (fs::read_symlink(e.path(), ec).filename().string().starts_with(".mvold-")) return true;
    return false;
}

} // namespace

// Writers changing the team's file in place at once, again and again, through each door: a
// second waits for the first's copy to go, however many rounds the first takes meanwhile, and copies
// what the first wrote, so each change is whole and none is put back over another's: the file ends
// as one of them, whole, with no copy left; a writer killed beside live ones is rolled back by their
// next change. (A reader beside a live writer in place may read a mix, as of any file written in
// place: the rule holds for what stays after kills and failures.)
TEST(InPlaceWrite, ASecondWriterBesideWaitsAndNeitherIsSpliced)
{
    if (::geteuid() != 0) GTEST_SKIP() << "needs root to start a plain user's process and give the team's file its owner";
    TempDir d;
    const std::string old = InPlaceStations(2000, 'a');
    const std::string target = InPlaceTeamFile(d.dir, old);
    // (four writers: a writer that gave up after a few rounds lost to the others failed here)
    const std::vector<std::string> versions = {InPlaceStations(1900, 'b'), InPlaceStations(2100, 'c'),
                                               InPlaceStations(1950, 'd'), InPlaceStations(2050, 'e')};
    std::vector<std::string> sources;
    for (size_t w = 0; w < versions.size(); ++w) {
        sources.push_back((d.dir / "shared" / fmt::format("source-{}.xml", w)).string());
        WriteFile(sources.back(), versions[w]);
        ::chmod(sources.back().c_str(), 0644);
    }
    std::string got;
    for (const TInPlaceDoor& door : InPlaceDoors()) {
        SCOPED_TRACE(door.Name);
        WriteFile(target, old);
        std::vector<std::pair<pid_t, int>> writers;  // each with the pipe its failure comes by
        for (size_t w = 0; w < versions.size(); ++w) {
            int said[2];
            ASSERT_EQ(::pipe(said), 0);
            const pid_t pid = ::fork();
            if (pid == 0) {
                ::close(said[0]);
                if (::setgroups(0, nullptr) != 0 || ::setgid(CInPlaceGroup) != 0 || ::setuid(CInPlaceUser) != 0) ::_exit(99);
                for (int round = 0; round < 25; ++round) {
                    std::string err;
                    if (!door.Write(target, versions[w], sources[w], err)) {
                        const std::string text = fmt::format("round {}: {}", round + 1, err);
                        (void)!::write(said[1], text.data(), text.size());
                        ::_exit(1);
                    }
                }
                ::_exit(0);
            }
            ::close(said[1]);
            ASSERT_GT(pid, 0);
            writers.emplace_back(pid, said[0]);
        }
        // a third writer killed in the middle of its change, beside the two
        const int killedBeside = InPlaceAsUser([&] {
            GInPlaceKillAt = 3;
            GInPlaceSteps = 0;
            mv_newfile_detail::gBeforeInPlaceWrite = InPlaceKillAtStep;
            return ReplaceFileBytes(target, InPlaceStations(10, 'k'), 0666) ? 0 : 1;
        });
        EXPECT_EQ(killedBeside, 128 + SIGKILL) << "failed (1) before its change";
        for (const auto& [pid, said] : writers) {
            int st = 0;
            ASSERT_EQ(::waitpid(pid, &st, 0), pid);
            std::string text(4096, '\0');
            const ssize_t n = ::read(said, text.data(), text.size());
            text.resize(n > 0 ? static_cast<size_t>(n) : 0);
            ::close(said);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a writer failed (" << st << "): " << text;
        }
        ASSERT_TRUE(ReadRegularFile(target, got));
        EXPECT_NE(std::find(versions.begin(), versions.end(), got), versions.end()) << InPlaceVersion(got, versions[0], versions[1]);
        EXPECT_TRUE(InPlaceLeft(d.dir / "shared", false).empty());
        struct stat st {};
        ASSERT_EQ(::stat(target.c_str(), &st), 0);
        EXPECT_EQ(st.st_uid, 0u) << "not written in place";
    }

    // A first writer held in the middle of its change (its first piece written, the file half); a
    // second one started beside it and killed once its own copy is named: its copy must be of the
    // first one's whole file, so that rolling it back gives that, never the first one's half.
    WriteFile(target, old);
    int ready[2], go[2];
    ASSERT_EQ(::pipe(ready), 0);
    ASSERT_EQ(::pipe(go), 0);
    const pid_t first = ::fork();
    if (first == 0) {
        if (::setgroups(0, nullptr) != 0 || ::setgid(CInPlaceGroup) != 0 || ::setuid(CInPlaceUser) != 0) ::_exit(99);
        ::close(go[1]);
        GInPlaceSteps = 0;
        GInPlacePauseAt = 4;  // the copy, its name, the first piece: before the second piece
        GInPlaceReady = ready[1];
        GInPlaceGo = go[0];
        mv_newfile_detail::gBeforeInPlaceWrite = InPlacePauseAtStep;
        ::_exit(ReplaceFileBytes(target, versions[0], 0666) ? 0 : 1);
    }
    ::close(ready[1]);
    ::close(go[0]);
    char c = 0;
    ASSERT_EQ(::read(ready[0], &c, 1), 1) << "the first writer never reached the middle of its change";
    EXPECT_NE(Slurp(target), old) << "held before its first piece: the case shows nothing";
    const pid_t second = ::fork();
    if (second == 0) {
        ::close(go[1]);  // (the first writer goes on when the parent's end alone closes)
        if (::setgroups(0, nullptr) != 0 || ::setgid(CInPlaceGroup) != 0 || ::setuid(CInPlaceUser) != 0) ::_exit(99);
        GInPlaceKillAt = 3;  // the copy, its name, then killed before its first piece
        GInPlaceSteps = 0;
        mv_newfile_detail::gBeforeInPlaceWrite = InPlaceKillAtStep;
        ::_exit(ReplaceFileBytes(target, versions[1], 0666) ? 0 : 1);
    }
    // the first one goes on once the second waits for its copy (or has ended: its verdict tells why)
    int st2 = 0;
    bool secondEnded = false;
    for (int pause = 1; !InPlaceHoldsCopy(second);) {
        if (::waitpid(second, &st2, WNOHANG) == second) {
            secondEnded = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(pause));
        pause = std::min(pause * 2, 50);
    }
    ::close(go[1]);
    int st1 = 0;
    ASSERT_EQ(::waitpid(first, &st1, 0), first);
    if (!secondEnded) {
        ASSERT_EQ(::waitpid(second, &st2, 0), second);
    }
    ::close(ready[0]);
    const int secondRc = WIFSIGNALED(st2) ? 128 + WTERMSIG(st2) : WIFEXITED(st2) ? WEXITSTATUS(st2) : -1;
    EXPECT_TRUE(WIFEXITED(st1) && WEXITSTATUS(st1) == 0) << st1;
    EXPECT_EQ(secondRc, 128 + SIGKILL);
    ASSERT_TRUE(ReadRegularFile(target, got));
    EXPECT_TRUE(got == versions[0]) << "rolled back to " << InPlaceVersion(got, versions[0], versions[1]);
    EXPECT_TRUE(InPlaceLeft(d.dir / "shared", false).empty());
}
