// Sets of files replaced together (a COMTRADE record's files, a key pair, a read-out's texts) where
// the user stands: a slow disk with a second process using the folder, a writer killed between two
// steps, the folder copied or put back from a backup before the next use.
#include "MvNewFile.h"

#include "MvComtradeCfg.h"

#include <gtest/gtest.h>

#include "MvTestSupport.h"

#include <atomic>
#include <cerrno>
#include <csignal>
#include <ctime>
#include <fcntl.h>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>
#include <vector>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
using mv::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// A second process of the program that uses the folder all the time, as each use of a set does
// (the completion of half sets), until the object goes.
class TFileSetsSecondUse {
public:
    explicit TFileSetsSecondUse(const std::string& dir)
    {
        FPid = fork();
        if (FPid == 0) {
            for (;;) {
                (void)CompleteFileSets(dir);
                usleep(50000);
            }
        }
    }
    ~TFileSetsSecondUse()
    {
        if (FPid <= 0) return;
        kill(FPid, SIGKILL);
        waitpid(FPid, nullptr, 0);
    }
    TFileSetsSecondUse(const TFileSetsSecondUse&) = delete;
    TFileSetsSecondUse& operator=(const TFileSetsSecondUse&) = delete;

private:
    pid_t FPid = -1;
};

// The set's files of the tests: "rec.<ext>" in `dir`.
std::vector<std::string> FileSetNames(const std::string& dir, size_t n)
{
    static const char* const ext[] = {"CFG", "DAT", "HDR"};
    std::vector<std::string> names;
    for (size_t i = 0; i < n; ++i) names.push_back(dir + "rec." + ext[i]);
    return names;
}

std::vector<std::string> FileSetContents(const std::vector<std::string>& files)
{
    std::vector<std::string> out;
    for (const std::string& f : files) out.push_back(fs::exists(f) ? Slurp(f) : std::string("(none)"));
    return out;
}

std::vector<std::string> FileSetBytes(size_t n, const std::string& what)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < n; ++i) out.push_back(what + " part " + std::to_string(i) + std::string(40 * (i + 1), 'x'));
    return out;
}

// Writes the set `bytes` over `files` through CommitTogether; its result and the errors told.
bool CommitFileSet(const std::vector<std::string>& files, const std::vector<std::string>& bytes, std::string& err)
{
    std::vector<std::unique_ptr<TNewFile>> news;
    for (size_t i = 0; i < files.size(); ++i) {
        news.push_back(std::make_unique<TNewFile>(files[i], 0644));
        if (!news.back()->Write(bytes[i])) return false;
    }
    bool ok = false;
    if (news.size() == 2)
        ok = CommitTogether({news[0].get(), news[1].get()});
    else
        ok = CommitTogether({news[0].get(), news[1].get(), news[2].get()});
    err.clear();
    for (const auto& f : news) err += f->Error();
    return ok;
}

// The hidden names of the program left in `dir`.
std::vector<std::string> FileSetHidden(const std::string& dir)
{
    std::vector<std::string> hidden;
    for (const auto& e : fs::directory_iterator(dir))
        if (const std::string n = e.path().filename().string(); n.starts_with(".mv")) hidden.push_back(n);
    return hidden;
}

std::atomic<int> GFileSetFlushes{0};
std::atomic<int> GFileSetSlowFrom{0}, GFileSetSlowTo{0}, GFileSetSlowMs{0};

} // namespace

// A set written on a slow disk while another process uses the folder: the writer's sealed files
// are never taken from it, and it says "done" only with the whole new set in place.
TEST(FileSetsBesideASecondUse, ASlowWriterSaysDoneOnlyWithTheWholeNewSetInPlace)
{
    struct TCase {
        const char* Name;
        size_t Files;
        int SlowFrom, SlowTo, Ms;  // the flushes [from, to) take so long
    };
    const TCase cases[] = {
        {"every flush slow", 2, 0, 99, 1500},
        {"only the data file's flush slow", 2, 1, 2, 2600},
        {"a set of three, the last flush slow", 3, 2, 3, 2600},
    };
    mv_newfile_detail::gBeforeFlush = [](const char*) {
        const int n = GFileSetFlushes++;
        if (n >= GFileSetSlowFrom && n < GFileSetSlowTo) std::this_thread::sleep_for(std::chrono::milliseconds(GFileSetSlowMs));
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir d;
        const std::vector<std::string> files = FileSetNames(d.s(), c.Files);
        const std::vector<std::string> old = FileSetBytes(c.Files, "old"), fresh = FileSetBytes(c.Files, "new");
        for (size_t i = 0; i < files.size(); ++i) WriteFile(files[i], old[i]);
        GFileSetFlushes = 0;
        GFileSetSlowFrom = c.SlowFrom;
        GFileSetSlowTo = c.SlowTo;
        GFileSetSlowMs = c.Ms;
        bool ok = false;
        std::string err;
        {
            TFileSetsSecondUse second(d.s());
            ok = CommitFileSet(files, fresh, err);
        }
        EXPECT_TRUE(ok) << "a live writer's files were taken: " << err;
        if (ok) {
            EXPECT_EQ(FileSetContents(files), fresh) << "\"done\" with the old or a mixed set";
        }
        EXPECT_TRUE(FileSetHidden(d.s()).empty());
    }
    mv_newfile_detail::gBeforeFlush = nullptr;
}

// A rename that does not put the file in place (another took the sealed file away) is a failure,
// never "done"; the half set is told at the next use.
TEST(FileSetsBesideASecondUse, ARenameThatPutsNothingInPlaceIsAFailure)
{
    TempDir d;
    const std::vector<std::string> files = FileSetNames(d.s(), 2);
    WriteFile(files[0], "old cfg");
    WriteFile(files[1], "old dat");
    mv_newfile_detail::gBeforeRename = [](const char* from, const char* to) {
        if (std::string_view(to).ends_with("/rec.DAT")) unlink(from);
    };
    std::string err;
    const bool ok = CommitFileSet(files, {"new cfg", "new dat"}, err);
    mv_newfile_detail::gBeforeRename = nullptr;
    EXPECT_FALSE(ok) << "the data file is not in place, the writer says done";
    EXPECT_NE(err.find("rec.DAT"), std::string::npos) << err;
    const std::vector<THalfFileSet> told = CompleteFileSets(d.s());
    ASSERT_EQ(told.size(), 1u) << "the half set is not told at the next use";
    EXPECT_NE(told[0].Text.find("rec.DAT"), std::string::npos) << told[0].Text;
    EXPECT_EQ(told[0].Files, (std::vector<std::string>{"rec.CFG", "rec.DAT"}));
    // the record's reading tells it, never reads the half record as a whole
    TCTAnalogList ana;
    TCTDigitalList dig;
    TLogLines log;
    TCTInfo info;
    try {
        AnalyseComtradeCFG(files[0], ana, dig, log, info);
        ADD_FAILURE() << "a half record is read";
    } catch (const EComtradeFileError& e) {
        EXPECT_EQ(std::string(e.what()), told[0].Text);
    }
}

// A writer killed between the renames of its set, the folder copied (new files, as a backup put back
// or cp -a makes them) before the next use: the copy's next use makes the set whole by content, as
// the original's does.
TEST(FileSetsCopied, AHalfRenamedSetCopiedIsWholeAfterItsNextUse)
{
    static int gKillAt = -1, gRenames = 0;
    mv_newfile_detail::gBeforeRename = [](const char*, const char* to) {
        if (std::string_view(to).find("/rec.") != std::string_view::npos && gRenames++ == gKillAt) raise(SIGKILL);
    };
    for (const size_t n : {size_t(2), size_t(3)})
        for (int k = 0; k < static_cast<int>(n); ++k) {
            SCOPED_TRACE(std::to_string(n) + " files, killed before rename " + std::to_string(k + 1));
            TempDir d;
            const std::string orig = d.s() + "orig/", copy = d.s() + "copy/";
            fs::create_directories(orig);
            const std::vector<std::string> files = FileSetNames(orig, n);
            const std::vector<std::string> old = FileSetBytes(n, "old"), fresh = FileSetBytes(n, "new");
            for (size_t i = 0; i < n; ++i) WriteFile(files[i], old[i]);
            gKillAt = k;
            gRenames = 0;
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                std::string err;
                CommitFileSet(files, fresh, err);
                _exit(0);
            }
            int st = 0;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(st)) << "the writer was not killed";
            fs::copy(orig, copy, fs::copy_options::recursive);
            for (const std::string& dir : {copy, orig}) {
                SCOPED_TRACE(dir);
                EXPECT_TRUE(CompleteFileSets(dir).empty());
                EXPECT_EQ(FileSetContents(FileSetNames(dir, n)), fresh) << "the set is old or mixed";
                const std::vector<std::string> hidden = FileSetHidden(dir);
                EXPECT_TRUE(hidden.empty()) << hidden.front();
            }
        }
    mv_newfile_detail::gBeforeRename = nullptr;
}

// The judge of a half set whose copy lost part of it: made whole by content, rolled back where no new
// file is in place yet, or left as it is with its note and told (never its note deleted in silence);
// a later whole set of the same files ends the telling.
TEST(FileSetsCopied, EveryVerdictOnAHalfSet)
{
    enum class TVerdict { Whole, RolledBack, Told };
    struct TCase {
        const char* Name;
        int KillAt;
        // changes the copy; `temps` the sealed files left, in the order of the set
        std::function<void(const std::vector<std::string>& files, const std::vector<std::string>& temps)> Change;
        TVerdict Verdict;
    };
    const auto cut = [](const std::string& f) { fs::resize_file(f, fs::file_size(f) / 2); };
    const TCase cases[] = {
        {"copied whole, killed before the first rename", 0, [](auto&, auto&) {}, TVerdict::Whole},
        {"copied whole, killed before the second rename", 1, [](auto&, auto&) {}, TVerdict::Whole},
        {"a sealed file cut short, nothing renamed yet", 0, [&](auto&, auto& t) { cut(t[1]); }, TVerdict::RolledBack},
        {"a sealed file missing, nothing renamed yet", 0, [](auto&, auto& t) { fs::remove(t[0]); }, TVerdict::RolledBack},
        {"the first file put back old from a backup", 1, [](auto& f, auto&) { WriteFile(f[0], FileSetBytes(2, "old")[0]); },
         TVerdict::RolledBack},
        {"the sealed file cut short, the first renamed", 1, [&](auto&, auto& t) { cut(t.back()); }, TVerdict::Told},
        {"the sealed file missing, the first renamed", 1, [](auto&, auto& t) { fs::remove(t.back()); }, TVerdict::Told},
    };
    static int gKillAt = -1, gRenames = 0;
    mv_newfile_detail::gBeforeRename = [](const char*, const char* to) {
        if (std::string_view(to).find("/rec.") != std::string_view::npos && gRenames++ == gKillAt) raise(SIGKILL);
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        TempDir d;
        const std::string orig = d.s() + "orig/", copy = d.s() + "copy/";
        fs::create_directories(orig);
        const std::vector<std::string> old = FileSetBytes(2, "old"), fresh = FileSetBytes(2, "new");
        {
            const std::vector<std::string> files = FileSetNames(orig, 2);
            for (size_t i = 0; i < 2; ++i) WriteFile(files[i], old[i]);
            gKillAt = c.KillAt;
            gRenames = 0;
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                std::string err;
                CommitFileSet(files, fresh, err);
                _exit(0);
            }
            int st = 0;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            ASSERT_TRUE(WIFSIGNALED(st));
        }
        gKillAt = -1;
        fs::copy(orig, copy, fs::copy_options::recursive);
        const std::vector<std::string> files = FileSetNames(copy, 2);
        std::vector<std::string> temps;  // the sealed files in the order of the set
        for (const std::string& target : files)
            for (const auto& e : fs::directory_iterator(copy)) {
                const std::string n = e.path().filename().string();
                if (n.starts_with(".mvtmp-") && Slurp(e.path()) == fresh[&target - &files[0]]) temps.push_back(e.path().string());
            }
        ASSERT_EQ(temps.size(), size_t(2 - c.KillAt));
        c.Change(files, temps);
        const std::vector<std::string> before = FileSetContents(files);
        const std::vector<THalfFileSet> told = CompleteFileSets(copy);
        switch (c.Verdict) {
        case TVerdict::Whole:
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(FileSetContents(files), fresh);
            EXPECT_TRUE(FileSetHidden(copy).empty());
            break;
        case TVerdict::RolledBack:
            EXPECT_TRUE(told.empty());
            EXPECT_EQ(FileSetContents(files), old);
            for (const std::string& n : FileSetHidden(copy)) EXPECT_FALSE(n.starts_with(".mvset-")) << n;
            break;
        case TVerdict::Told: {
            ASSERT_EQ(told.size(), 1u) << "a half set that cannot be mended is not told";
            EXPECT_NE(told[0].Text.find("rec.DAT"), std::string::npos) << told[0].Text;
            EXPECT_EQ(FileSetContents(files), before) << "the half set was changed";
            EXPECT_EQ(CompleteFileSets(copy).size(), 1u) << "told once only";
            // a whole set of the same files written later ends it
            std::string err;
            ASSERT_TRUE(CommitFileSet(files, old, err)) << err;
            EXPECT_TRUE(CompleteFileSets(copy).empty());
            EXPECT_EQ(FileSetContents(files), old);
            const std::vector<std::string> hidden = FileSetHidden(copy);
            EXPECT_TRUE(hidden.empty()) << hidden.front();
            break;
        }
        }
    }
    mv_newfile_detail::gBeforeRename = nullptr;
}

// A user's file named exactly as the program names a set's note stays as it is through exports.
TEST(FileSetsCopied, AUsersFileOfANotesNameStays)
{
    TempDir d;
    const std::vector<std::string> files = FileSetNames(d.s(), 2);
    static std::string gNote;
    mv_newfile_detail::gBeforeRename = [](const char* from, const char* to) {
        if (!*to) gNote = from;
    };
    std::string err;
    ASSERT_TRUE(CommitFileSet(files, {"cfg 1", "dat 1"}, err)) << err;
    mv_newfile_detail::gBeforeRename = nullptr;
    ASSERT_FALSE(gNote.empty());
    // the user's file under the note's name, and under its name without the mark
    std::vector<std::string> users = {gNote};
    if (const std::string base = fs::path(gNote).filename().string(); base.size() > 15)
        users.push_back(d.s() + base.substr(0, 15));
    for (const std::string& u : users) WriteFile(u, "a user's notes");
    ASSERT_TRUE(CommitFileSet(files, {"cfg 2", "dat 2"}, err)) << err;
    EXPECT_TRUE(CompleteFileSets(d.s()).empty());
    for (const std::string& u : users) EXPECT_EQ(Slurp(u), "a user's notes") << u;
    EXPECT_EQ(FileSetContents(files), (std::vector<std::string>{"cfg 2", "dat 2"}));
}
