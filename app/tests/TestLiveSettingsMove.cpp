// The settings moved from the program's former folder to its new one, as a set: a second start of the
// program beside a first one whose move is slow, a move killed midway and its note damaged after, and
// the note a former version of the program left.
#include "FrmMain.h"
#include "MvNewFile.h"
#include "MvStepProcess.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <chrono>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <poll.h>
#include <string>
#include <sys/wait.h>
#include <thread>
#include <unistd.h>

using namespace mv;
using mv::test::Slurp;
using mv::test::TempDir;
using mv::test::WriteFile;
namespace fs = std::filesystem;

namespace {

// The former folder with its settings, which keep the data folder inside it.
void FormerSettings(const std::string& dir)
{
    fs::remove_all(dir + "MorvaneLite");
    fs::remove_all(dir + "MorvaneNova");
    fs::create_directories(dir + "MorvaneNova/NovaData/21001234");
    WriteFile(dir + "MorvaneNova/NovaData/21001234/rec.CFG", "a record");
    WriteFile(dir + "MorvaneNova/MorvaneNova2.xml", "<?xml version=\"1.0\"?>\n<MvSettings><Stations><Stat ID=\"Trafo 1\">"
                                                   "<IP>127.0.0.1</IP></Stat></Stations><DataDir>" +
                                                       dir + "MorvaneNova/NovaData/</DataDir></MvSettings>\n");
}

// Every file and folder below `dir` with its content ("/" for a folder), but killed writers' new files.
std::map<std::string, std::string> Tree(const std::string& dir)
{
    std::map<std::string, std::string> out;
    std::error_code ec;
    for (auto it = fs::recursive_directory_iterator(dir, ec); it != fs::recursive_directory_iterator(); it.increment(ec)) {
        const std::string rel = fs::relative(it->path(), dir).string();
        // (a killed writer's new file, which the next use takes away)
        if (it->path().filename().string().starts_with(".mvtmp-")) continue;
        out[rel] = it->is_directory() ? std::string("/") : Slurp(it->path());
    }
    return out;
}

// True when the move is whole: the new folder with its settings pointing at its data folder.
::testing::AssertionResult MovedWhole(const std::string& dir)
{
    const std::string n = dir + "MorvaneLite/";
    if (fs::exists(dir + "MorvaneNova")) return ::testing::AssertionFailure() << "the former folder is still there";
    if (!fs::exists(n + "MorvaneLite.xml")) return ::testing::AssertionFailure() << "no settings file";
    if (Slurp(n + "MorvaneLite.xml").find(n + "Data/") == std::string::npos)
        return ::testing::AssertionFailure() << "the settings do not name the moved data folder: " << Slurp(n + "MorvaneLite.xml");
    if (!fs::exists(n + "Data/21001234/rec.CFG")) return ::testing::AssertionFailure() << "the data folder is not moved";
    for (const char* left : {"MorvaneNova2.xml", "NovaData", ".mvmove"})
        if (fs::exists(fs::symlink_status(n + left))) return ::testing::AssertionFailure() << left << " is left";
    return ::testing::AssertionSuccess();
}

int GSignalFd = -1;
int GSlowMs = 0;  // below 0: the start is killed there
const char* GAt = "";

// A start of the program in a process of its own, moving the settings below `dir`; at the step whose
// rename goes to a name ending in `at` ("" for a removal) it tells the test and takes `slowMs` (a slow
// disk) or is killed there (slowMs < 0).
class TMoveProcess : public mv::test::TStepProcess {
public:
    TMoveProcess(const std::string& dir, const char* at, int slowMs)
        : TStepProcess([&](int signalFd) {
              GSignalFd = signalFd;
              GSlowMs = slowMs;
              GAt = at;
              mv_newfile_detail::gBeforeRename = [](const char* from, const char* to) {
                  const std::string t = to, f = from;
                  const bool here = *GAt ? t.ends_with(GAt) : t.empty() && f.ends_with("MorvaneNova2.xml");
                  if (!here) return;
                  (void)!write(GSignalFd, "m", 1);
                  if (GSlowMs < 0) raise(SIGKILL);
                  std::this_thread::sleep_for(std::chrono::milliseconds(GSlowMs));
              };
              std::string folder, former;
              return TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former).empty() ? 0 : 1;
          })
    {
    }
};

struct TSetLockWait {
    explicit TSetLockWait(int ms) { mv_newfile_detail::gSetLockWaitMs = ms; }
    ~TSetLockWait() { mv_newfile_detail::gSetLockWaitMs = 10000; }
};

} // namespace

// A second start while the first one's move is slow at each of its steps: it waits for the move to be
// whole before it reads the settings, so that what it saves then is never overwritten by the first
// one's late step; waiting too short, it is refused, told, and changes nothing.
TEST(SettingsMove, ASecondStartWaitsForTheFirstOnesMoveOrIsRefusedNeverBetweenItsSteps)
{
    struct TStep {
        const char* Name;
        const char* At;
    };
    const TStep steps[] = {
        {"the folder's rename", "/MorvaneLite/"},
        {"the converted settings' rename", "MorvaneLite.xml"},
        {"the former settings file's removal", ""},
        {"the data folder's rename", "/Data"},
    };
    for (const TStep& step : steps)
        for (const bool shortWait : {false, true}) {
            SCOPED_TRACE(std::string("the first start slow at ") + step.Name + (shortWait ? ", the second waits too short" : ""));
            TempDir d;
            const std::string dir = d.s();
            FormerSettings(dir);
            TMoveProcess first(dir, step.At, 1500);
            ASSERT_TRUE(first.AtTheStep());
            std::string folder, former, told;
            bool busy = false;
            {
                TSetLockWait wait(shortWait ? 200 : 10000);
                told = TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former, &busy);
            }
            if (shortWait) {
                EXPECT_TRUE(busy) << "the second start went on between the first one's steps: " << told;
                EXPECT_NE(told.find("gerade"), std::string::npos) << told;
                EXPECT_EQ(first.End(), 0);
                EXPECT_TRUE(MovedWhole(dir));
                continue;
            }
            EXPECT_FALSE(busy) << told;
            EXPECT_EQ(told, "");
            EXPECT_EQ(folder, dir + "MorvaneLite/");
            EXPECT_TRUE(MovedWhole(dir)) << "the second start read the settings before the move was whole";
            // the second start goes on and saves its settings, as a user's change does
            const std::string saved = "<?xml version=\"1.0\"?>\n<MvSettings><DataDir>" + dir +
                                      "MorvaneLite/Data/</DataDir><Saved>by the second start</Saved></MvSettings>\n";
            ASSERT_TRUE(ReplaceFileBytes(dir + "MorvaneLite/MorvaneLite.xml", saved, 0666));
            EXPECT_EQ(first.End(), 0);
            EXPECT_EQ(Slurp(dir + "MorvaneLite/MorvaneLite.xml"), saved) << "the first start's late step undid the save";
            EXPECT_TRUE(fs::exists(dir + "MorvaneLite/Data/21001234/rec.CFG"));
        }
}

// A move killed midway, its note then damaged: each start after tells it, naming the note, and
// changes nothing (the former settings file is never deleted, the data folder never renamed), until the
// user decides. An undamaged note is completed.
TEST(SettingsMove, AMoveKilledMidwayWithItsNoteDamagedIsToldAndItsFilesStay)
{
    const auto edit = [](const std::string& note, size_t line, size_t at) {
        std::string text = Slurp(note);
        size_t p = 0;
        for (size_t i = 0; i < line; ++i) p = text.find('\n', p) + 1;
        text[p + at] = text[p + at] == '1' ? '2' : '1';
        std::fstream f(note, std::ios::in | std::ios::out | std::ios::binary);
        f.write(text.data(), static_cast<std::streamsize>(text.size()));
    };
    struct TDamage {
        const char* Name;
        std::function<void(const std::string& note)> Do;
        // a former version's note in its shape: where it fits the files, it is completed
        bool FormerShape = false;
    };
    const TDamage damages[] = {
        {"none", {}},
        {"cut in half", [](const std::string& n) { fs::resize_file(n, fs::file_size(n) / 2); }},
        {"cut before its end", [](const std::string& n) { fs::resize_file(n, fs::file_size(n) - 2); }},
        {"emptied", [](const std::string& n) { fs::resize_file(n, 0); }},
        {"emptied by an editor (a new file)",
         [](const std::string& n) {
             fs::remove(n);
             WriteFile(n, "");
         },
         true},
        {"its size changed", [&](const std::string& n) { edit(n, 2, 0); }},
        {"its digest changed", [&](const std::string& n) { edit(n, 3, 5); }},
        {"its head changed", [&](const std::string& n) { edit(n, 0, 7); }},
        {"its name changed to the other settings name",
         [](const std::string& n) {
             std::string t = Slurp(n);
             t.replace(t.find("MorvaneNova2.xml"), 16, "MorvaneNova.xml");
             fs::remove(n);
             WriteFile(n, t);
         }},
        {"written over with a former version's note of the other name",
         [](const std::string& n) {
             fs::remove(n);
             WriteFile(n, "MorvaneNova.xml");
         },
         true},
        {"something written after its end", [](const std::string& n) { std::ofstream(n, std::ios::app) << "more\n"; }},
        {"deleted", [](const std::string& n) { fs::remove(n); }},
        {"a folder in its place",
         [](const std::string& n) {
             fs::remove(n);
             fs::create_directory(n);
         }},
    };
    const char* kills[] = {"MorvaneLite.xml", "", "/Data"};
    for (const char* at : kills)
        for (const TDamage& dmg : damages) {
            SCOPED_TRACE(std::string("killed before ") + (*at ? at : "the former file's removal") + ", its note " + dmg.Name);
            TempDir d;
            const std::string dir = d.s();
            FormerSettings(dir);
            {
                TMoveProcess mover(dir, at, -1);
                ASSERT_TRUE(mover.AtTheStep());
                ASSERT_EQ(mover.End(), -1);
            }
            const std::string note = dir + "MorvaneLite/.mvmove";
            ASSERT_TRUE(fs::exists(note));
            if (!dmg.Do) {
                std::string folder, former;
                EXPECT_EQ(TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former), "");
                EXPECT_TRUE(MovedWhole(dir));
                continue;
            }
            // (killed before the data folder's rename, only the data folder is left to move)
            const bool settingsLeft = *at != '/';
            dmg.Do(note);
            if (!settingsLeft && dmg.FormerShape) {
                // (all a former version's note says is left is the data folder's rename: that is done)
                std::string folder, former;
                EXPECT_EQ(TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former), "");
                EXPECT_TRUE(MovedWhole(dir));
                continue;
            }
            if (settingsLeft && *at && std::string_view(dmg.Name) == "deleted") {
                // the note removed (as its damage would have asked) and no settings file in place:
                // the former one is the only settings, and the next start moves it on
                std::string folder, former;
                EXPECT_EQ(TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former), "");
                EXPECT_TRUE(MovedWhole(dir));
                continue;
            }
            std::map<std::string, std::string> before = Tree(dir);
            for (int use = 0; use < 2; ++use) {
                SCOPED_TRACE(use == 0 ? "the next start" : "the start after");
                std::string folder, former;
                const std::string told = TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former);
                EXPECT_EQ(folder, dir + "MorvaneLite/");
                EXPECT_NE(told.find(".mvmove"), std::string::npos) << "not told: " << told;
                EXPECT_NE(told.find(settingsLeft ? "MorvaneNova2.xml" : "NovaData"), std::string::npos) << told;
                EXPECT_EQ(Tree(dir), before) << "the half move was changed";
            }
            if (settingsLeft) {
                EXPECT_TRUE(fs::exists(dir + "MorvaneLite/MorvaneNova2.xml")) << "the former settings file went";
            }
        }
}

// The note of a former version of the program (the bare name of the former settings file, or nothing
// when there was none) after a move killed midway: completed.
TEST(SettingsMove, AFormerVersionsNoteIsCompleted)
{
    for (const bool withSettings : {true, false}) {
        SCOPED_TRACE(withSettings ? "with a settings file" : "without one");
        TempDir d;
        const std::string dir = d.s();
        FormerSettings(dir);
        if (!withSettings) fs::remove(dir + "MorvaneNova/MorvaneNova2.xml");
        fs::rename(dir + "MorvaneNova", dir + "MorvaneLite");
        WriteFile(dir + "MorvaneLite/.mvmove", withSettings ? "MorvaneNova2.xml" : "");
        std::string folder, former;
        EXPECT_EQ(TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former), "");
        EXPECT_EQ(folder, dir + "MorvaneLite/");
        if (withSettings) {
            EXPECT_TRUE(MovedWhole(dir));
        } else {
            EXPECT_TRUE(fs::exists(dir + "MorvaneLite/Data/21001234/rec.CFG"));
            EXPECT_FALSE(fs::exists(dir + "MorvaneLite/.mvmove"));
        }
    }
}
