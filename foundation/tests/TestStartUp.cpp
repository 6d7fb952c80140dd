/*
 * Runs GetGlobalInfo on a temporary program folder with its own INI file and checks what it leaves
 * in FGlobal, FSubDir and on disk: limited numbers, chosen folders and their rights, copied seed
 * files, and settings asked from the host callback. The fixture clears the globals and the
 * environment around each test, but a test that plays several starts has to end the log and clear
 * the globals itself. Disk shortage is played with test::TDoorRoom, which lasts as long as the
 * object lives. The last test stands apart and compares the scheduler's turn lengths of threads.
 */
#include "MvGlobalProgInfo.h"
#include "MvProgramLogForTest.h"
#include "MvNewFile.h"
#include "MvSmallDisk.h"
#include "MvStartUp.h"
#include "MvSysMisc.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>
#include <optional>
#include <string>
#include <thread>
#include <sys/stat.h>
#include <unistd.h>

namespace fs = std::filesystem;
using namespace mv;

namespace {

// A program folder and a home folder below a fresh temporary folder; HOME and the XDG folders
// point into it for the test's duration.
class StartUp : public ::testing::Test {
protected:
    fs::path root, prog, home;
    // The environment as found, put back after the test.
    std::map<std::string, std::optional<std::string>> savedEnv;
    void SetUp() override
    {
        // mkdtemp replaces the six X in place, so the template has to be a writable array and not
        // a string literal.
        char tmpl[] = "/tmp/mvstartXXXXXX";
        root = mkdtemp(tmpl);
        prog = root / "prog";
        home = root / "home";
        fs::create_directories(prog / "INI");
        fs::create_directories(home);
        // The values are saved before any of them is changed. An unset variable is kept as
        // nullopt, so that TearDown can tell it from one set to an empty text.
        for (const char* v : {"HOME", "XDG_CONFIG_HOME", "XDG_DATA_HOME", "AppData", "ProgramData"}) {
            const char* was = std::getenv(v);
            savedEnv[v] = was ? std::optional<std::string>(was) : std::nullopt;
        }
        setenv("HOME", home.c_str(), 1);
        // Without these variables the folders have to be derived from HOME, which gives .config
        // and .local/share below the temporary home.
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_DATA_HOME");
        unsetenv("AppData");
        unsetenv("ProgramData");
        test::EndProgramLogForTest();
        FGlobal = TGlobalInfo{};
        FSubDir = {};
    }
    void TearDown() override
    {
        test::EndProgramLogForTest();
        FGlobal = TGlobalInfo{};
        FSubDir = {};
        for (const auto& [name, value] : savedEnv) {
            if (value)
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
        }
        // Removed last, after the program log has been ended and the globals no longer name
        // folders in it.
        fs::remove_all(root);
    }
    // Replaces the whole file on each call, so a test can change its settings between two starts.
    // The temporary stream is closed at the end of the statement, which puts the text on disk
    // before GetGlobalInfo reads it.
    void WriteIni(const std::string& body)
    {
        std::ofstream(prog / "INI" / "Morvane.INI") << "[PROGRAM]\n" << body;
    }
    // Gives the permission bits of a path. The structure starts zeroed, so a path that cannot be
    // read gives 0 and fails a comparison with 0700.
    static unsigned Mode(const std::string& p)
    {
        struct stat st {};
        stat(p.c_str(), &st);
        return st.st_mode & 07777;
    }
};

// The numbers lie outside their limits on either side, for example MaxCurve 1000 comes back as 200
// and MaxPara 9 as 5, while EventWarning 3 rises to 10. MaxRecLimit is the exception: its 0 is
// accepted and stays.
TEST_F(StartUp, UserFolderFromAppDataIsPrivateAndLimitsAreClamped)
{
    WriteIni("UserDir=%AppData%\nMaxRecWarning=5\nMaxRecLimit=0\nFileErase=0\nEngine=innodb\n"
             "MaxCurve=1000\nEventWarning=3\nMaxPara=9\nMaxManager=0\nReason=Eins;Zwei\nLogoReport=a.png;b\n");
    fs::create_directories(home / ".config");
    fs::create_directories(home / ".local" / "share");
    // The program name loses its extension and is cut to 12 characters, and the shortened name
    // reappears in IniNam because no INI name is passed in.
    const std::string progFile = (prog / "MvLongProgramName.bin").string();
    GetGlobalInfo(progFile, "", {});

    EXPECT_EQ(FGlobal.MaxRecWarning, 10);
    EXPECT_EQ(FGlobal.MaxRecLimit, 0);
    EXPECT_EQ(FGlobal.FileErase, 1440);
    EXPECT_TRUE(FGlobal.InnoDB);
    EXPECT_EQ(FGlobal.MaxCurve, 200);
    EXPECT_EQ(FGlobal.EvtWarning, 10);
    EXPECT_EQ(FGlobal.MaxPara, 5);
    EXPECT_EQ(FGlobal.MaxMana, 1);
    // Only the first item of the separated value is taken as the logo.
    EXPECT_EQ(FGlobal.LogoReport, "a.png");
    EXPECT_EQ(CMvEvtReasTxt[reaU1], "Eins");
    EXPECT_EQ(CMvEvtReasTxt[reaU2], "Zwei");
    EXPECT_EQ(FGlobal.AppNam, "MvLongProgra");
    EXPECT_TRUE(FGlobal.UserDirSetup);

    // %AppData% resolves to .config below HOME, with a folder of the program's own under it. The
    // folder entries end in a slash, so file names can be appended directly.
    const std::string usr = (home / ".config" / "Morvane").string() + "/";
    EXPECT_EQ(FSubDir[sdLog], usr + "LOGFILES/");
    EXPECT_EQ(FSubDir[sdTMP], usr + "TMP/");
    EXPECT_EQ(FSubDir[sdIniUsr], usr + "INI/");
    EXPECT_EQ(FSubDir[sdDataPrg], prog.string() + "/DATA/");
    EXPECT_EQ(Mode(usr), 0700u);
    // Only the user's own folders have to be closed to others; sdDataPrg stays in the program
    // folder and is not part of this list.
    for (TSubDir sd : {sdLog, sdTMP, sdIniUsr, sdDataUsr}) {
        EXPECT_TRUE(fs::is_directory(FSubDir[sd])) << FSubDir[sd];
        EXPECT_EQ(Mode(FSubDir[sd]), 0700u) << FSubDir[sd];
    }
    // The common data folder is shared through its group at most, never with everyone.
    EXPECT_EQ(FGlobal.ProgDataDir, (home / ".local" / "share" / "Morvane").string() + "/");
    EXPECT_EQ(Mode(FGlobal.ProgDataDir) & 07, 0u);
    EXPECT_EQ(FSubDir[sdIniPrg], FGlobal.ProgDataDir + "INI/");
    EXPECT_EQ(FGlobal.IniNam, FSubDir[sdIniPrg] + "MvLongProgra");
    EXPECT_EQ(FGlobal.SQLiteUsr, FSubDir[sdIniUsr] + "MvdbUsr.db");
    EXPECT_EQ(FGlobal.PDFRecABDir, FSubDir[sdTMP]);
    EXPECT_NE(FGlobal.TimeInfo.find("SYS="), std::string::npos);
    EXPECT_NE(FGlobal.MorvaneLibDLL.find("Langu=GE"), std::string::npos);
}

// Without a UserDir key the program's INI folder becomes the root of the user folders, which is
// why the settings end up in INI/INI/. This test also covers the defaults that apply when the
// limits are not given, such as 30 for MaxRecWarning.
TEST_F(StartUp, NoUserDirKeyPutsUserFoldersBelowProgramIni)
{
    WriteIni("Debug=1\nTaskRegisterCmd=mv-task-register --name %n \"%x\"\n");
    std::ofstream(prog / "INI" / "Mess.QCL") << "x";
    // The time-zone part names both zones and the standard bias in summer and winter alike (one
    // of the two zones keeps daylight saving time whenever the test runs).
    const date::time_zone* zone = TM.Zone();
    // The bias is UTC minus local standard time in minutes: Sydney is ten hours ahead, so -600,
    // and Berlin one hour, so -60.
    for (auto [name, tail] : {std::pair{"Australia/Sydney", " [AEST/AEDT Bias=-600min]"},
                              std::pair{"Europe/Berlin", " [CET/CEST Bias=-60min]"}}) {
        ASSERT_TRUE(TM.SetZoneName(name));
        GetGlobalInfo((prog / "Prog").string(), "own.ini", {});
        EXPECT_TRUE(FGlobal.TimeInfo.ends_with(tail)) << FGlobal.TimeInfo;
    }
    // The time zone is shared by the whole test program and the fixture does not restore it.
    TM.SetZone(zone);
    const std::string ini = prog.string() + "/INI/";
    EXPECT_TRUE(FGlobal.Debug);
    // The command is split into words at blanks. Quotes are dropped, and the placeholders %n and
    // %x are still unreplaced at this point.
    EXPECT_EQ(FTaskScheduler.RegisterCmd, (std::vector<std::string>{"mv-task-register", "--name", "%n", "%x"}));
    // The fixture does not clear this global, so the test has to do it.
    FTaskScheduler = {};
    EXPECT_FALSE(FGlobal.UserDirSetup);
    EXPECT_EQ(FGlobal.MaxRecWarning, 30);
    EXPECT_EQ(FGlobal.MaxRecLimit, 50);
    EXPECT_EQ(FGlobal.FileErase, 5 * 1440);
    EXPECT_EQ(FSubDir[sdIniPrg], ini + "INI/");
    EXPECT_EQ(FSubDir[sdLog], ini + "LOGFILES/");
    EXPECT_EQ(FGlobal.IniNam, ini + "INI/own.ini");
    // The seed file reached the new user data folder.
    EXPECT_TRUE(fs::exists(ini + "DATA/Mess.QCL"));
    // No MappingDB.DB was put into the program's INI folder, so no name is set.
    EXPECT_EQ(FGlobal.MappingFN, "");
}

// The old %Public% setting is treated like %ProgramData%: the folders go below .local/share, and
// the update marks UpdHdl and UpdToSQLite are set.
TEST_F(StartUp, PublicUserFolderMovesToCommonDataAndIsWrittenBack)
{
    WriteIni("UserDir=%Public%\nFirmName=Old Firm\n");
    fs::create_directories(home / ".local" / "share");
    GetGlobalInfo((prog / "Prog").string(), "", {});
    EXPECT_EQ(FGlobal.UpdHdl, 2);
    EXPECT_TRUE(FGlobal.UpdToSQLite);
    EXPECT_EQ(FGlobal.FirmName, "Old Firm");
    const std::string common = (home / ".local" / "share" / "Morvane").string() + "/";
    EXPECT_EQ(FGlobal.ProgDataDir, common);
    EXPECT_EQ(FSubDir[sdLog], common + "LOGFILES/");
    // The program's own INI file must have been rewritten, so that the next start finds the new
    // variable directly.
    std::ifstream in(prog / "INI" / "Morvane.INI");
    std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(all.find("UserDir=%ProgramData%"), std::string::npos) << all;
}

// A plain path serves as the user's and the common folder at once, so both INI entries are the
// same. Seed files are sorted by type: Mess.QCL goes to DATA, the other two to INI.
TEST_F(StartUp, PlainUserFolderIsSeededAndAMissingOneFallsBackToTheProgram)
{
    const fs::path usr = root / "usr";
    fs::create_directories(usr);
    WriteIni("UserDir=" + usr.string() + "\n");
    std::ofstream(prog / "INI" / "Nova.DDF") << "x";
    std::ofstream(prog / "INI" / "Mess.QCL") << "x";
    std::ofstream(prog / "INI" / "MappingDB.DB") << "x";
    GetGlobalInfo((prog / "Prog").string(), "", {});
    EXPECT_FALSE(FGlobal.UserDirSetup);
    EXPECT_EQ(FGlobal.UserVariable, "");
    EXPECT_EQ(FGlobal.ProgDataDir, usr.string() + "/");
    EXPECT_EQ(FSubDir[sdIniPrg], usr.string() + "/INI/");
    EXPECT_EQ(FSubDir[sdIniUsr], FSubDir[sdIniPrg]);
    EXPECT_TRUE(fs::exists(usr / "INI" / "Nova.DDF"));
    EXPECT_TRUE(fs::exists(usr / "DATA" / "Mess.QCL"));
    EXPECT_EQ(FGlobal.MappingFN, usr.string() + "/INI/MappingDB.DB");

    // A folder that does not exist: the program folder holds the user folders, and the program's
    // own INI folder the measurement dictionary.
    test::EndProgramLogForTest();
    // A second start in the same test needs empty globals, or values of the first one could
    // satisfy the checks.
    FGlobal = TGlobalInfo{};
    FSubDir = {};
    WriteIni("UserDir=" + (root / "gone").string() + "\n");
    GetGlobalInfo((prog / "Prog").string(), "", {});
    EXPECT_EQ(FSubDir[sdLog], prog.string() + "/LOGFILES/");
    EXPECT_EQ(FSubDir[sdIniPrg], "");
    EXPECT_EQ(FGlobal.MappingFN, prog.string() + "/INI/MappingDB.DB");
    // The missing folder must not be created on the way.
    EXPECT_FALSE(fs::exists(root / "gone"));
}

// A first fill of the user's folders on a full disk: every file that did not arrive is written
// to the log and listed for the main window with its cause; the next start copies exactly those,
// never a file the user removed after the first fill.
TEST_F(StartUp, AFailedFirstFillIsToldAndCompletedAtTheNextStart)
{
    std::map<std::string, std::string> shipped = {
        {"A.DDF", std::string(3000, 'a')}, {"A.DEV", std::string(2000, 'b')}, {"B.XML", std::string(4000, 'c')},
        {"C.DB", std::string(1500, 'd')},  {"Mess.QCL", std::string(2500, 'e')}};
    for (const auto& [name, body] : shipped) std::ofstream(prog / "INI" / name) << body;
    // Three shortages are played, each with a user folder of its own: no room at all, a third of
    // the total size, and one byte less than the total, where at least one file cannot fit.
    for (int row = 0; row < 3; ++row) {
        const fs::path usr = root / ("usr" + std::to_string(row));
        fs::create_directories(usr);
        const std::string settings = "UserDir=" + usr.string() + "\n";
        WriteIni(settings);
        // The INI file is itself copied to the user's folder, so its expected text has to follow
        // the settings of this round.
        shipped["Morvane.INI"] = "[PROGRAM]\n" + settings;
        size_t total = 0;
        for (const auto& [name, body] : shipped) total += body.size();
        const long long room = std::array<long long, 3>{0, static_cast<long long>(total / 3),
                                                        static_cast<long long>(total - 1)}[row];
        SCOPED_TRACE("room " + std::to_string(room));
        const std::string ini = usr.string() + "/INI/", data = usr.string() + "/DATA/";
        // Tells where a shipped file belongs in the user's folders: names ending in .QCL in DATA,
        // the others in INI.
        auto place = [&](const std::string& name) { return (name.ends_with(".QCL") ? data : ini) + name; };
        auto body = [](const std::string& fn) {
            std::ifstream in(fn, std::ios::binary);
            return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        };
        {
            test::EndProgramLogForTest();
            FGlobal = TGlobalInfo{};
            FSubDir = {};
            // the disk has room again once the host is asked (after the copies, before the log is
            // named), so that the log can take what it is told
            std::optional<test::TDoorRoom> full(std::in_place, room);
            GetGlobalInfo((prog / "Prog").string(), "", [&](const std::string&, const std::string& def) {
                full.reset();
                return def;
            });
            // Shows that the host was really asked; otherwise the disk would have stayed full
            // during the whole start.
            ASSERT_FALSE(full);
        }
        std::set<std::string> missing, told;
        for (const auto& [name, content] : shipped) {
            if (!fs::exists(place(name))) {
                missing.insert(name);
            } else {
                EXPECT_EQ(body(place(name)), content) << name;  // a file that arrived is whole
            }
        }
        // Without a missing file the comparisons below would prove nothing.
        ASSERT_FALSE(missing.empty());
        for (const std::string& t : FGlobal.StartFailures) told.insert(t);
        // Compared as sets, so the order of the messages does not matter here.
        std::set<std::string> expected;
        for (const auto& name : missing) expected.insert(WriteFailureText(place(name), ENOSPC));
        EXPECT_EQ(told, expected);
        // The log has to be flushed before the file is read.
        FlushProgramLog();
        const std::string log = body(FlogInfo.LogName);
        for (const auto& name : missing)
            EXPECT_NE(log.find("Not copied at start: Die Datei " + place(name) +
                               " kann nicht gespeichert werden: kein Platz mehr auf dem Datentr"),
                      std::string::npos)
                << name << "\n" << log;

        // the user removes a file that did arrive; the next start brings only the missing ones
        std::string removed;
        for (const auto& [name, content] : shipped)
            if (!missing.contains(name) && removed.empty()) removed = name;
        // With no room at all no file has arrived, so removed stays empty and the checks on it are
        // skipped.
        if (!removed.empty()) fs::remove(place(removed));
        // The first start brings the missing files. The second shows that nothing is reported any
        // more and that the removed file does not come back then either.
        for (int start = 0; start < 2; ++start) {
            test::EndProgramLogForTest();
            FGlobal = TGlobalInfo{};
            FSubDir = {};
            GetGlobalInfo((prog / "Prog").string(), "", {});
            EXPECT_TRUE(FGlobal.StartFailures.empty());
            for (const auto& [name, content] : shipped)
                if (name != removed) {
                    EXPECT_EQ(body(place(name)), content) << name;
                }
            if (!removed.empty()) {
                EXPECT_FALSE(fs::exists(place(removed))) << removed;
            }
            // Once the fill is complete, no name beginning with a dot may be left in either
            // folder.
            for (const std::string& dir : {ini, data})
                for (const auto& e : fs::directory_iterator(dir))
                    EXPECT_FALSE(e.path().filename().string().starts_with(".")) << e.path();
        }
    }
}

// A seed file that still cannot be copied at the next start is told again and stays marked.
TEST_F(StartUp, ASeedFileStillFailingIsToldAgainUntilItArrives)
{
    const fs::path usr = root / "usr";
    fs::create_directories(usr);
    WriteIni("UserDir=" + usr.string() + "\n");
    std::ofstream(prog / "INI" / "A.DDF") << std::string(100, 'a');
    // Two starts find the disk full and the third has room. The globals are cleared each time, so
    // what is still to be copied can only be known from the disk.
    for (int start = 0; start < 3; ++start) {
        test::EndProgramLogForTest();
        FGlobal = TGlobalInfo{};
        FSubDir = {};
        std::optional<test::TDoorRoom> full;
        if (start < 2) full.emplace(0);
        GetGlobalInfo((prog / "Prog").string(), "", {});
        full.reset();
        if (start < 2) {
            // A vector is compared here, so the order counts too: A.DDF first, then the INI file,
            // which is copied along with the seed files.
            EXPECT_EQ(FGlobal.StartFailures,
                      (std::vector<std::string>{WriteFailureText(usr.string() + "/INI/A.DDF", ENOSPC),
                                                WriteFailureText(usr.string() + "/INI/Morvane.INI", ENOSPC)}));
            EXPECT_FALSE(fs::exists(usr / "INI" / "A.DDF"));
        } else {
            EXPECT_TRUE(FGlobal.StartFailures.empty());
            EXPECT_EQ(fs::file_size(usr / "INI" / "A.DDF"), 100u);
        }
    }
}

// The callback receives a key and its default, and returning the default stands for a setting that
// was never stored. Answers that do not fit are replaced: a PDF folder that does not exist gives
// way to the TMP folder, while the existing export folder is taken and gets its closing slash.
TEST_F(StartUp, HostCallbackSettingsAreReadWithTheirRules)
{
    WriteIni("");
    std::map<std::string, std::string> answers = {
        {"SQLBackup", "7"}, {"FirmName", "Acme"}, {"PdfDir", "/does/not/exist"}, {"ExportDir", root.string()},
        {"StatusLine", "1"}, {"MySQLChk", "x"}, {"ActFilter", "VisuDefault;Manager"}, {"SQLFilter", "a"}};
    std::vector<std::string> asked;
    GetGlobalInfo((prog / "Prog").string(), "", [&](const std::string& k, const std::string& def) {
        asked.push_back(k);
        auto it = answers.find(k);
        return it == answers.end() ? def : it->second;
    });
    EXPECT_EQ(FGlobal.SQLBackMeth, sqlUniDump);
    EXPECT_EQ(FGlobal.FirmName, "Acme");
    EXPECT_EQ(FGlobal.PDFRecABDir, FSubDir[sdTMP]);
    EXPECT_EQ(FGlobal.ExportDir, root.string() + "/");
    EXPECT_TRUE(FGlobal.ExtDisp);
    EXPECT_TRUE(FGlobal.MySQLChk);  // no number: the default
    // The filter is enclosed in semicolons, so a lone item has a separator on both sides.
    EXPECT_EQ(FGlobal.SQLFilter, ";a;");
    EXPECT_EQ(FGlobal.PrivileSet[MvUser], (TPrivilegeSet{prVisuDefault, prManager}));
    // An assertion, because front and back on an empty vector are undefined.
    ASSERT_FALSE(asked.empty());
    // The first and the last key pin both ends of the order in which the settings are asked.
    EXPECT_EQ(asked.front(), "SQLBackup");
    EXPECT_EQ(asked.back(), "ActOper");
}

} // namespace

namespace {

// The length of the calling thread's turns as the scheduler notes it (ns), 0 when it notes none.
long long StartUpThreadSlice()
{
    // The path stands for the thread that reads it, so each thread has to call this function
    // itself to learn its own value.
    std::ifstream in("/proc/thread-self/sched");
    for (std::string line; std::getline(in, line);)
        if (line.rfind("se.slice", 0) == 0) return std::atoll(line.substr(line.find(':') + 1).c_str());
    return 0;
}

} // namespace

// The window's thread asks for short turns of 0.3 ms; a thread it starts afterwards (a listing's)
// keeps the usual ones, and so do the threads of the rest of the program.
TEST(StartUpTurns, TheWindowThreadTakesShortTurnsAndTheThreadsItStartsTheUsualOnes)
{
    long long before = 0, window = 0, started = 0;
    // The measurement runs in a thread of its own, so the test runner's thread keeps its turns.
    // The inner thread starts only after the change, which is what shows whether the short turns
    // are handed on, and the joins make the three values ready to read.
    std::thread([&] {
        before = StartUpThreadSlice();
        if (before == 0) return;
        ShortTurnsForTheWindowThread();
        window = StartUpThreadSlice();
        std::thread([&] { started = StartUpThreadSlice(); }).join();
    }).join();
    if (before == 0) GTEST_SKIP() << "this kernel notes no length of a thread's turns";
    // 0.3 ms are 300000 ns.
    EXPECT_EQ(window, 300000);
    EXPECT_EQ(started, before);
    EXPECT_EQ(StartUpThreadSlice(), before) << "the other threads keep theirs";
}
