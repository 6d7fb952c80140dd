// Sets of files replaced together against a second live process of the program: two writers of one
// set, a reader while a writer is between its renames (a slow disk's rename), a writer killed there,
// and the set's note damaged afterwards; for each kind of set the program writes together.
#include "MvNewFile.h"

#include <gtest/gtest.h>

#include "MvStepProcess.h"
#include "MvTestSupport.h"

#include <cerrno>
#include <csignal>
#include <chrono>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <functional>
#include <memory>
#include <poll.h>
#include <string>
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

// The kinds of sets, by the names their files have.
struct TSetKind {
    const char* Name;
    std::vector<std::string> Files;
};
const TSetKind CSetKinds[] = {
    {"a COMTRADE record", {"rec.cfg", "rec.dat", "rec.hdr"}},
    {"a machine key pair", {"192.168.1.20_22.pk", "192.168.1.20_22.pub"}},
    {"a read-out's SQL texts", {"Rec_0001.sql", "Rec_0001_Ev.sql"}},
};

std::vector<std::string> SetPaths(const std::string& dir, const TSetKind& k)
{
    std::vector<std::string> out;
    for (const std::string& f : k.Files) out.push_back(dir + f);
    return out;
}

std::vector<std::string> SetBytes(const TSetKind& k, const std::string& who)
{
    std::vector<std::string> out;
    for (size_t i = 0; i < k.Files.size(); ++i) out.push_back(who + " " + k.Files[i] + std::string(100 * (i + 1), 'x'));
    return out;
}

std::vector<std::string> SetNow(const std::vector<std::string>& paths)
{
    std::vector<std::string> out;
    for (const std::string& p : paths) out.push_back(fs::exists(p) ? Slurp(p) : std::string("(none)"));
    return out;
}

// Writes a set through CommitTogether; false with the first error's number in `err`.
bool WriteSet(const std::vector<std::string>& paths, const std::vector<std::string>& bytes, int& err)
{
    std::vector<std::unique_ptr<TNewFile>> news;
    for (size_t i = 0; i < paths.size(); ++i) {
        news.push_back(std::make_unique<TNewFile>(paths[i], 0644));
        news.back()->Write(bytes[i]);
    }
    const bool ok = news.size() == 2 ? CommitTogether({news[0].get(), news[1].get()})
                                     : CommitTogether({news[0].get(), news[1].get(), news[2].get()});
    err = 0;
    for (const auto& f : news)
        if (!err) err = f->ErrorCode();
    return ok;
}

int GSignalFd = -1;
int GRenames = 0;
int GSlowMs = 0;  // below 0: the writer is killed there

// A second process of the program writing `bytes` over `paths`; before its second rename it tells the
// test (through a pipe) and takes `slowMs` (a slow disk's rename), or is killed there (slowMs < 0).
class TSetWriterProcess : public mv::test::TStepProcess {
public:
    TSetWriterProcess(const std::vector<std::string>& paths, const std::vector<std::string>& bytes, int slowMs)
        : TStepProcess([&](int signalFd) {
              GSignalFd = signalFd;
              GRenames = 0;
              GSlowMs = slowMs;
              mv_newfile_detail::gBeforeRename = [](const char*, const char* to) {
                  if (!*to || ++GRenames != 2) return;
                  (void)!write(GSignalFd, "r", 1);
                  if (GSlowMs < 0) raise(SIGKILL);
                  std::this_thread::sleep_for(std::chrono::milliseconds(GSlowMs));
              };
              int err = 0;
              return WriteSet(paths, bytes, err) ? 0 : 1;
          })
    {
    }
    // True once the writer has put its first file in place and is at its second rename.
    bool AtSecondRename() { return AtTheStep(); }
};

std::vector<std::string> HiddenNew(const std::string& dir)
{
    std::vector<std::string> out;
    for (const auto& e : fs::directory_iterator(dir))
        if (const std::string n = e.path().filename().string(); n.starts_with(".mvtmp-")) out.push_back(Slurp(e.path()));
    std::sort(out.begin(), out.end());
    return out;
}

struct TSetLockWait {
    explicit TSetLockWait(int ms) { mv_newfile_detail::gSetLockWaitMs = ms; }
    ~TSetLockWait() { mv_newfile_detail::gSetLockWaitMs = 10000; }
};

} // namespace

// Two writers of one set, the first one's second rename slow: the second waits and its set stands
// whole; with too short a wait it fails, told ("in Gebrauch"), and the first one's set stands whole.
TEST(FileSetWriters, TheSecondWriterOfASetWaitsOrFailsToldNeverMixed)
{
    for (const TSetKind& k : CSetKinds)
        for (const bool shortWait : {false, true}) {
            SCOPED_TRACE(std::string(k.Name) + (shortWait ? ", the second writer waits too short" : ""));
            TempDir d;
            const std::vector<std::string> paths = SetPaths(d.s(), k);
            const std::vector<std::string> old = SetBytes(k, "old"), first = SetBytes(k, "first"), second = SetBytes(k, "second");
            for (size_t i = 0; i < paths.size(); ++i) WriteFile(paths[i], old[i]);
            TSetWriterProcess writer(paths, first, 1500);
            ASSERT_TRUE(writer.AtSecondRename());
            int err = 0;
            bool ok = false;
            {
                TSetLockWait wait(shortWait ? 200 : 10000);
                ok = WriteSet(paths, second, err);
            }
            EXPECT_EQ(writer.End(), 0) << "the first writer failed";
            if (shortWait) {
                EXPECT_FALSE(ok) << "both writers said done";
                EXPECT_EQ(err, EBUSY);
                EXPECT_NE(WriteFailureText(paths[0], err).find("in Gebrauch"), std::string::npos) << WriteFailureText(paths[0], err);
                EXPECT_EQ(SetNow(paths), first) << "the set is mixed or not the first writer's";
            } else {
                EXPECT_TRUE(ok) << "the second writer did not wait: " << err;
                EXPECT_EQ(SetNow(paths), second) << "the set is mixed or not the last writer's";
            }
            EXPECT_TRUE(CompleteFileSets(d.s()).empty());
            EXPECT_TRUE(HiddenNew(d.s()).empty());
        }
}

// A reader while a writer is between its renames waits for the whole new set (or, waiting too short,
// is told and reads nothing); after a writer killed there, readers of three processes at once each
// read the whole set.
TEST(FileSetReaders, AReaderNeverReadsASetBetweenItsRenames)
{
    for (const TSetKind& k : CSetKinds) {
        SCOPED_TRACE(k.Name);
        TempDir d;
        const std::vector<std::string> paths = SetPaths(d.s(), k);
        const std::vector<std::string> old = SetBytes(k, "old"), fresh = SetBytes(k, "new");
        for (size_t i = 0; i < paths.size(); ++i) WriteFile(paths[i], old[i]);
        {
            TSetWriterProcess writer(paths, fresh, 1500);
            ASSERT_TRUE(writer.AtSecondRename());
            {
                TSetLockWait wait(200);
                TFileSetRead tooShort(d.s());
                EXPECT_FALSE(tooShort.Ok()) << "read while a writer is between its renames";
                EXPECT_NE(tooShort.HalfOf(k.Files[0]), nullptr);
                EXPECT_NE(tooShort.Error().find("gerade"), std::string::npos) << tooShort.Error();
            }
            {
                TFileSetRead reading(d.s());
                EXPECT_TRUE(reading.Ok()) << reading.Error();
                EXPECT_EQ(reading.HalfOf(k.Files[0]), nullptr);
                EXPECT_EQ(SetNow(paths), fresh) << "the reader saw the old set beside the new one";
            }
            EXPECT_EQ(writer.End(), 0);
        }
        // killed at its second rename; three readers start at once
        for (size_t i = 0; i < paths.size(); ++i) WriteFile(paths[i], old[i]);
        {
            TSetWriterProcess writer(paths, fresh, -1);
            ASSERT_TRUE(writer.AtSecondRename());
            EXPECT_EQ(writer.End(), -1);
        }
        std::vector<pid_t> readers;
        for (int r = 0; r < 3; ++r) {
            const pid_t pid = fork();
            ASSERT_GE(pid, 0);
            if (pid == 0) {
                TFileSetRead reading(d.s());
                _exit(reading.Ok() && !reading.HalfOf(k.Files[0]) && SetNow(paths) == fresh ? 0 : 1);
            }
            readers.push_back(pid);
        }
        for (const pid_t pid : readers) {
            int st = 0;
            ASSERT_EQ(waitpid(pid, &st, 0), pid);
            EXPECT_TRUE(WIFEXITED(st) && WEXITSTATUS(st) == 0) << "a reader read a half set";
        }
        EXPECT_EQ(SetNow(paths), fresh);
    }
}

// A writer killed between its renames, its note then damaged: the next use tells it, every use after
// too, and the new files waiting sealed stay (never deleted, the set never rolled back), until the
// user decides.
TEST(FileSetNotes, ADamagedNoteIsToldAndTheNewFilesStay)
{
    // in place: the note keeps its file; elsewhere a new one takes its name
    const auto edit = [](const std::string& note, const std::function<void(std::string&)>& change) {
        std::string text = Slurp(note);
        change(text);
        std::fstream f(note, std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    const auto field = [](std::string& text, int n) -> size_t {
        size_t at = text.find('\n') + 1;
        for (int i = 0; i < n; ++i) at = text.find('\0', at) + 1;
        return at;
    };
    struct TDamage {
        const char* Name;
        std::function<void(const std::string& note)> Do;
    };
    const TDamage damages[] = {
        {"cut in half", [](const std::string& n) { fs::resize_file(n, fs::file_size(n) / 2); }},
        {"cut before its end", [](const std::string& n) { fs::resize_file(n, fs::file_size(n) - 2); }},
        {"emptied", [](const std::string& n) { fs::resize_file(n, 0); }},
        {"a digest changed", [&](const std::string& n) { edit(n, [&](std::string& t) { t[field(t, 3)] ^= 0x01; }); }},
        {"a size changed", [&](const std::string& n) { edit(n, [&](std::string& t) { t[field(t, 2)] = t[field(t, 2)] == '9' ? '8' : '9'; }); }},
        {"its head changed", [&](const std::string& n) { edit(n, [](std::string& t) { t[6] = '7'; }); }},
        {"a name changed", [&](const std::string& n) { edit(n, [&](std::string& t) { t[field(t, 1)] ^= 0x20; }); }},
        {"something written after its end", [](const std::string& n) { std::ofstream(n, std::ios::app) << "more\n"; }},
        {"deleted", [](const std::string& n) { fs::remove(n); }},
        {"rewritten by an editor, its first digest changed",
         [&](const std::string& n) {
             std::string t = Slurp(n);
             t[field(t, 3)] ^= 0x01;
             fs::remove(n);
             WriteFile(n, t);
         }},
        {"a folder in its place", [](const std::string& n) {
             fs::remove(n);
             fs::create_directory(n);
         }},
    };
    for (const TSetKind& k : CSetKinds)
        for (const TDamage& dmg : damages) {
            SCOPED_TRACE(std::string(k.Name) + ", its note " + dmg.Name);
            TempDir d;
            const std::vector<std::string> paths = SetPaths(d.s(), k);
            const std::vector<std::string> old = SetBytes(k, "old"), fresh = SetBytes(k, "new");
            for (size_t i = 0; i < paths.size(); ++i) WriteFile(paths[i], old[i]);
            {
                TSetWriterProcess writer(paths, fresh, -1);
                ASSERT_TRUE(writer.AtSecondRename());
                EXPECT_EQ(writer.End(), -1);
            }
            std::string note;
            for (const auto& e : fs::directory_iterator(d.s()))
                if (e.path().filename().string().starts_with(".mvset-")) note = e.path().string();
            ASSERT_FALSE(note.empty());
            const std::vector<std::string> before = SetNow(paths), waiting = HiddenNew(d.s());
            ASSERT_EQ(waiting.size(), paths.size() - 1);
            dmg.Do(note);
            for (int use = 0; use < 2; ++use) {
                SCOPED_TRACE(use == 0 ? "the next use" : "the use after");
                const std::vector<THalfFileSet> told = CompleteFileSets(d.s());
                bool named = false;
                for (const THalfFileSet& h : told)
                    named = named || (std::find(h.Files.begin(), h.Files.end(), k.Files[1]) != h.Files.end() &&
                                      h.Text.find(k.Files[1]) != std::string::npos);
                EXPECT_TRUE(named) << "the half set is not told";
                EXPECT_EQ(SetNow(paths), before) << "the half set was changed";
                EXPECT_EQ(HiddenNew(d.s()), waiting) << "the waiting new files were deleted";
                TFileSetRead reading(d.s());
                EXPECT_NE(reading.HalfOf(k.Files[1]), nullptr) << "a reading takes the half set for whole";
            }
            // a TNewFile's commit into the folder (its clean-up of killed writers' files) keeps them too
            ASSERT_TRUE(ReplaceFileBytes(d.s() + "other.txt", "other"));
            EXPECT_EQ(HiddenNew(d.s()), waiting) << "a later commit deleted the waiting new files";
            // the set written again whole ends it, as its text says: read as whole from then on
            const std::vector<std::string> again = SetBytes(k, "again");
            int err = 0;
            ASSERT_TRUE(WriteSet(paths, again, err)) << err;
            EXPECT_EQ(SetNow(paths), again);
            EXPECT_TRUE(CompleteFileSets(d.s()).empty()) << "the set written again whole is still told";
            TFileSetRead reading(d.s());
            EXPECT_EQ(reading.HalfOf(k.Files[1]), nullptr) << "the set written again whole is still half";
            EXPECT_TRUE(HiddenNew(d.s()).empty()) << "the held-back new files of the ended set stay";
            for (const auto& e : fs::directory_iterator(d.s()))
                EXPECT_FALSE(e.is_regular_file() && e.path().filename().string().starts_with(".mvset-")) << e.path();
        }
}

// A reader that reads a set's files apart from each other (a record continued: its configuration,
// then its data; a read-out's texts loaded one after the other) opens them together while a writer is
// between its renames: it waits, and what it reads is the whole new set; a writer that comes while it
// reads is not held back, and what it reads stays the set it opened. Waiting too short, it is told
// and opens nothing.
TEST(FileSetReaders, ASetsFilesOpenedTogetherAreOneWholeSet)
{
    const auto read = [](int fd) {
        std::string out;
        char buf[4096];
        for (off_t at = 0;;) {
            const ssize_t n = pread(fd, buf, sizeof buf, at);
            if (n <= 0) return fd < 0 ? std::string("(none)") : out;
            out.append(buf, size_t(n));
            at += n;
        }
    };
    for (const TSetKind& k : CSetKinds) {
        SCOPED_TRACE(k.Name);
        TempDir d;
        const std::vector<std::string> paths = SetPaths(d.s(), k);
        const std::vector<std::string> old = SetBytes(k, "old"), fresh = SetBytes(k, "new"), later = SetBytes(k, "later");
        for (size_t i = 0; i < paths.size(); ++i) WriteFile(paths[i], old[i]);
        TSetWriterProcess writer(paths, fresh, 1500);
        ASSERT_TRUE(writer.AtSecondRename());
        {
            TSetLockWait wait(200);
            const TFileSetOpen tooShort(d.s(), k.Files);
            EXPECT_FALSE(tooShort.Ok()) << "opened while a writer is between its renames";
            EXPECT_NE(tooShort.Error().find("gerade"), std::string::npos) << tooShort.Error();
            EXPECT_EQ(tooShort.Fd(0), -1);
        }
        const TFileSetOpen opened(d.s(), k.Files);
        ASSERT_TRUE(opened.Ok()) << opened.Error();
        std::vector<std::string> got;
        for (size_t i = 0; i < k.Files.size(); ++i) got.push_back(read(opened.Fd(i)));
        EXPECT_EQ(got, fresh) << "the reader read the old set beside the new one";
        EXPECT_EQ(writer.End(), 0);
        // a writer while the reader still reads: never waits for it, and the reader's set stays whole
        {
            TSetLockWait wait(200);
            int err = 0;
            EXPECT_TRUE(WriteSet(paths, later, err)) << "the writer was held back by a reader: " << err;
        }
        got.clear();
        for (size_t i = 0; i < k.Files.size(); ++i) got.push_back(read(opened.Fd(i)));
        EXPECT_EQ(got, fresh) << "what the reader opened changed under it";
        EXPECT_EQ(SetNow(paths), later);
    }
}
