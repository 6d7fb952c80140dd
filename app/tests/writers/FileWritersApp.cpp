// The writers' cases of the program's own files and the platform's: settings moved to a new
// settings folder, the mass update's status file and log, the run log, the unit logs, the machine
// key pair, copied files, the task file, the registry keys' file, protected files and the
// credential store.
#include "writers/FileWriters.h"

#include "CredStore.h"
#include "DPAPIunit.h"
#include "FrmMain.h"
#include "LiteLog.h"
#include "M2MKey.h"
#include "MvFiles.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvRegistry.h"
#include "MvSysMisc.h"
#include "UnitLog.h"

#include "MvTestSupport.h"

#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace file_writers::app {

using namespace mv;
namespace fs = std::filesystem;

// The user's protection key, made once outside every test's full disk (the stores below are
// sealed with it; its own first making is a write of the protection unit, not of theirs).
const std::string& KeyFile()
{
    static const test::TempDir dir{"writers-key"};
    static const std::string file = [] {
        const std::string f = dir / "protect.key";
        const int fd = ::open(f.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0600);
        std::string key(32, '\0');
        for (size_t i = 0; i < key.size(); ++i) key[i] = char(i * 37 + 11);
        EXPECT_TRUE(fd >= 0 && ::write(fd, key.data(), key.size()) == ssize_t(key.size()));
        if (fd >= 0) ::close(fd);
        return f;
    }();
    return file;
}

// Points a store of the user's config folder at the test's file while a run lasts.
struct TUseKey {
    TUseKey() { SetProtectKeyFile(KeyFile()); }
    ~TUseKey() { SetProtectKeyFile(""); }
};

bool Sealed(const std::string& b) { return b.size() > 40 && b.starts_with("MVP1"); }

// ---- copied files (the start's copies of shipped settings into the user's folders)

const std::string& CopySource()
{
    static const test::TempDir dir{"writers-copysrc"};
    static const std::string folder = [] {
        std::string text = "[Allgemein]\r\n";
        for (int i = 0; i < 40; ++i) text += "Wert" + std::to_string(i) + "=" + std::string(40, 'k') + "\r\n";
        test::WriteFile(dir / "Vorlage.INI", text);
        return dir.s();
    }();
    return folder;
}

TRun CopyRun(const std::string& dir)
{
    TRun r;
    std::string err;
    int errNo = 0;
    r.Ok = CopyMyFile(CopySource(), dir, "Vorlage.INI", &err, &errNo);
    // as its callers tell it
    if (!r.Ok) r.Told = CopyFailureText(dir + "Vorlage.INI", err, errNo);
    return r;
}

// ---- the task scheduler's task file (written, then registered by the command set)

TRun TaskRun(const std::string& dir)
{
    TRun r;
    const TTaskScheduler keep = FTaskScheduler;
    FTaskScheduler = {};
    const std::string result = CreateTaskXML("/opt/mv/", "MvVisu", dir, "T03:00:00", true, false);
    FTaskScheduler = keep;
    r.Ok = result == "NOREGISTERCOMMAND";
    r.Told = result;
    return r;
}

bool TaskWhole(const std::string& b)
{
    static const std::string end("<\0/\0T\0a\0s\0k\0>\0", 14);
    return b.starts_with("\xff\xfe") && b.find(end, b.size() > 20 ? b.size() - 20 : 0) != std::string::npos;
}

// ---- the registry keys' file (the language of the program files, stored from the options)

TRun RegistryRun(const std::string& dir)
{
    TRun r;
    const TLangu keep = FGlobal.FLangu;
    SetRegistryFile(dir + "registry.ini");
    // only a change of language writes
    FGlobal.FLangu = laGE;
    r.Told = SetLanguageToRegistry(laEN, 2, false);
    SetRegistryFile("");
    FGlobal.FLangu = keep;
    r.Ok = r.Told.ends_with("Msg=OK");
    return r;
}

// ---- protected files (a file sealed in place with the user's key)

TRun ProtectRun(const std::string& dir)
{
    TRun r;
    TUseKey key;
    r.Ok = DPAPIEncryptFile(dir + "Zugang.txt", &r.Told);
    return r;
}

// ---- the credential store (a device login saved from the login dialog)

TRun CredentialRun(const std::string& dir, const std::string& password = "Geheim-2")
{
    TRun r;
    TUseKey key;
    SetCredentialFile(dir + "credentials.dat");
    r.Ok = StoreCredential("MRV-127.0.0.1-22", "Morvane", password, &r.Told);
    std::string user, back;
    if (r.Ok && (!ReadCredential("MRV-127.0.0.1-22", user, back) || back != password)) {
        r.Ok = false;
        r.Told = "stored login not read back";
    }
    SetCredentialFile("");
    return r;
}

// ---- the machine key pair of a device (made in the commissioning wizard)

TM2MKeyFiles KeyPairFiles(const std::string& dir) { return {dir, "127.0.0.1_5040"}; }

TRun KeyPairRun(const std::string& dir)
{
    TRun r;
    TUseKey key;
    std::string auth;
    r.Ok = MakeM2MKeyPair(KeyPairFiles(dir), auth, r.Told);
    return r;
}

bool KeyPairWhole(const std::vector<std::string>& b)
{
    return b.size() == 2 && Sealed(b[0]) && b[1].starts_with("ecdsa-sha2-nistp256 ") && b[1].ends_with("\n");
}

// ---- the run log (one file a start, growing while the program runs)

std::string RunLogName(const std::string& dir) { return dir + "litelog_261216_101500.log"; }

// The run's log of each folder, held as the program holds it while it runs.
std::map<std::string, std::unique_ptr<TLiteLog>>& RunLogs()
{
    static std::map<std::string, std::unique_ptr<TLiteLog>> logs;
    return logs;
}

// A run started: its first line ends at a page's end (on a real disk the next line needs a page).
void RunLogStarted(const std::string& dir)
{
    auto& log = RunLogs()[dir];
    log.reset();
    fs::remove(RunLogName(dir));
    log = std::make_unique<TLiteLog>();
    log->SetFileName(RunLogName(dir));
    const size_t stamp = TLiteLog::FormatLine(TDateTime(46000.5), "").size();
    log->LogFromLibrary(nullptr, "Start " + std::string(4096 - stamp - 2 - 6, 's'));
}

TRun RunLogLine(const std::string& dir)
{
    if (!RunLogs()[dir]) RunLogStarted(dir);
    TLiteLog& log = *RunLogs()[dir];
    const uint64_t lost = log.LostLines();
    log.LogFromLibrary(nullptr, "Connection to Station 127.0.0.1:5040 successful " + std::string(200, 'r'));
    TRun r;
    r.Ok = log.LostLines() == lost;
    if (!r.Ok) r.Told = log.LostWhy();
    return r;
}

// ---- the unit logs' error file (a line each)

TRun ErrFileLine(const std::string& dir)
{
    TRun r;
    const TLogInfoRec keep = FlogInfo;
    FlogInfo.ErrName = dir + "Err_350.Log";
    FlogInfo.ErrLines = 0;
    WriteErrFile("Verbindung 127.0.0.1:5040 unterbrochen " + std::string(200, 'e'));
    r.Ok = FlogInfo.ErrLines == 1;
    if (!r.Ok) r.Told = LogWriteFailure();
    FlogInfo = keep;
    return r;
}

// ---- the mass update's files in the backup folder

TRun MassStatus(const std::string& dir)
{
    TRun r;
    r.Told = TFrmMain::MassFlashWriteStatus(dir, "Trafo 1 (127.0.0.1:5040)\r\nTrafo 2 (127.0.0.1:5041)\r\n");
    r.Ok = r.Told.empty();
    return r;
}

TRun MassLogLine(const std::string& dir)
{
    TRun r;
    r.Told = TFrmMain::MassFlashAppendLog(
        dir + "UpdateStatus_261216_101500.log",
        "16/12/26 10:15:07:120: Trafo 1 (127.0.0.1:5040) -> Firmwareupdate erfolgreich!\r\n");
    r.Ok = r.Told.empty();
    return r;
}

// ---- the settings moved from the program's former name to its new settings folder

std::vector<std::string> MovedSettings(const std::string& dir)
{
    return {dir + "MorvaneNova/MorvaneNova2.xml", dir + "MorvaneLite/MorvaneLite.xml"};
}

// The former folder with its settings, which keep the data folder inside it.
void FormerSettings(const std::string& dir)
{
    fs::remove_all(dir + "MorvaneLite");
    fs::remove_all(dir + "MorvaneNova");
    fs::create_directories(dir + "MorvaneNova/NovaData/21001234");
    std::string stations;
    for (int i = 0; i < 20; ++i)
        stations += "<Stat ID=\"Trafo " + std::to_string(i) + "\"><IP>127.0.0.1</IP><Port>" + std::to_string(5040 + i) +
                    "</Port></Stat>";
    test::WriteFile(dir + "MorvaneNova/MorvaneNova2.xml", "<?xml version=\"1.0\"?>\n<MvSettings><Stations>" + stations +
                                                              "</Stations><DataDir>" + dir +
                                                              "MorvaneNova/NovaData/</DataDir></MvSettings>\n");
}

TRun SettingsMove(const std::string& dir)
{
    TRun r;
    std::string folder, former;
    r.Told = TFrmMain::MigrateOldSettings(dir.substr(0, dir.size() - 1), folder, former);
    r.Ok = r.Told.empty() && folder == dir + "MorvaneLite/" && fs::is_directory(dir + "MorvaneLite/Data/21001234");
    // after a failure the program goes on in the former folder, where all is as it was
    if (!r.Ok && (folder != dir + "MorvaneNova/" || former != "MorvaneNova2.xml"))
        r.Told += " (goes on with " + folder + former + ")";
    return r;
}

// ---- the unit logs' program log (rotating files; lines handed over in blocks)

std::string ProgramLogName(const std::string& dir) { return dir + "MvVisu_350_1.Log"; }

std::map<std::string, std::unique_ptr<TLogUnit>>& ProgramLogs()
{
    static std::map<std::string, std::unique_ptr<TLogUnit>> logs;
    return logs;
}

// A new log file: its date line and one more end at a page's end.
void ProgramLogStarted(const std::string& dir)
{
    auto& log = ProgramLogs()[dir];
    log.reset();
    fs::remove(ProgramLogName(dir));
    log = std::make_unique<TLogUnit>(ProgramLogName(dir));
    log->WriteBuffer();
    const size_t first = size_t(fs::file_size(ProgramLogName(dir)));
    log->WriteLine(std::string(4096 - first - 2, 'p') + "\r\n");
    log->WriteBuffer();
}

TRun ProgramLogLine(const std::string& dir)
{
    if (!ProgramLogs()[dir]) ProgramLogStarted(dir);
    TLogUnit& log = *ProgramLogs()[dir];
    const uint64_t lost = log.LostWrites();
    log.WriteLog("Verbindung 127.0.0.1:5040 aufgebaut " + std::string(200, 'g'));
    log.WriteBuffer();
    TRun r;
    r.Ok = log.LostWrites() == lost;
    if (!r.Ok) r.Told = LogWriteFailure();
    return r;
}

// ---- the shipped dictionary copied into the settings folder at start

const std::string& ShippedDictionary()
{
    static const test::TempDir dir{"writers-prog"};
    static const std::string file = [] {
        std::string bytes = "SQLite format 3";
        bytes += '\0';
        for (int i = 0; bytes.size() < 6000; ++i) bytes += "U_RMS_L" + std::to_string(i) + ";";
        test::WriteFile(dir / "MappingDB.db", bytes);
        return dir / "MappingDB.db";
    }();
    return file;
}

TRun DictionaryCopy(const std::string& dir)
{
    TRun r;
    r.Told = TFrmMain::CopyDictionary(ShippedDictionary(), dir + "MappingDB.db");
    r.Ok = r.Told.empty();
    return r;
}

std::vector<TWriter> Writers()
{
    return {
        {"copied file", {"foundation/files/MvFiles.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "Vorlage.INI"}; },
         [](const std::string& d, bool) { return CopyRun(d); },
         [](const std::vector<std::string>& b) { return b[0] == test::Slurp(CopySource() + "Vorlage.INI"); }},
        {"task scheduler's task file", {"foundation/system/MvSysMisc.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "MvVisu-task.xml"}; },
         [](const std::string& d, bool) { return TaskRun(d); },
         [](const std::vector<std::string>& b) { return TaskWhole(b[0]); }},
        {"registry keys' file", {"platform/registry/MvRegistry.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "registry.ini"}; },
         [](const std::string& d, bool) { return RegistryRun(d); },
         [](const std::vector<std::string>& b) {
             return b[0].find("[Software\\Morvane\\Locales]") != std::string::npos && b[0].ends_with("\n");
         }},
        {"protected file", {"platform/protect/DPAPIunit.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "Zugang.txt"}; },
         [](const std::string& d, bool) { return ProtectRun(d); },
         [](const std::vector<std::string>& b) { return Sealed(b[0]); },
         [](const std::string& d) { test::WriteFile(d + "Zugang.txt", "Benutzer=Morvane\r\nKennwort=Geheim-1\r\n"); }},
        {"credential store", {"platform/credentials/CredStore.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "credentials.dat"}; },
         [](const std::string& d, bool) { return CredentialRun(d); },
         [](const std::vector<std::string>& b) { return Sealed(b[0]); },
         // a store with an earlier login (a store that does not open is never overwritten)
         [](const std::string& d) {
             fs::remove(d + "credentials.dat");
             EXPECT_TRUE(CredentialRun(d, "Alt-1").Ok);
         }},
        {"machine key pair", {"app/M2MKey.cpp"}, TKind::Own,
         [](const std::string& d) {
             return std::vector<std::string>{KeyPairFiles(d).PrivateFile(), KeyPairFiles(d).PublicFile()};
         },
         [](const std::string& d, bool) { return KeyPairRun(d); },
         [](const std::vector<std::string>& b) { return KeyPairWhole(b); }},
        {"mass update's status file", {"app/FrmMainMassFlash.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "Status.txt"}; },
         [](const std::string& d, bool) { return MassStatus(d); },
         [](const std::vector<std::string>& b) { return b[0].ends_with("Trafo 2 (127.0.0.1:5041)\r\n"); }},
        {"mass update's status log", {"app/FrmMainMassFlash.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{d + "UpdateStatus_261216_101500.log"}; },
         [](const std::string& d, bool) { return MassLogLine(d); },
         [](const std::vector<std::string>& b) { return b[0].ends_with("-> Firmwareupdate erfolgreich!\r\n"); }},
        {"settings moved to the new settings folder", {"app/FrmMainStart.cpp"}, TKind::Own, MovedSettings,
         [](const std::string& d, bool) { return SettingsMove(d); },
         [](const std::vector<std::string>& b) {
             return b[0] == "<none>" && b[1].find("/MorvaneLite/Data/</DataDir>") != std::string::npos &&
                    b[1].find("Trafo 19") != std::string::npos;
         },
         FormerSettings},
        {"dictionary copied into the settings folder", {"app/FrmMainStart.cpp"}, TKind::Own,
         [](const std::string& d) { return std::vector<std::string>{d + "MappingDB.db"}; },
         [](const std::string& d, bool) { return DictionaryCopy(d); },
         [](const std::vector<std::string>& b) { return b[0] == test::Slurp(ShippedDictionary()); }},
        {"run log", {"app/LiteLog.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{RunLogName(d)}; },
         [](const std::string& d, bool) { return RunLogLine(d); },
         [](const std::vector<std::string>& b) { return b[0].ends_with(std::string(200, 'r') + "\r\n"); },
         RunLogStarted},
        {"unit logs' program log", {"foundation/log/UnitLog.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{ProgramLogName(d)}; },
         [](const std::string& d, bool) { return ProgramLogLine(d); },
         [](const std::vector<std::string>& b) { return b[0].ends_with(std::string(200, 'g') + "\r\n"); },
         ProgramLogStarted},
        {"unit logs' error file", {"foundation/log/UnitLog.cpp"}, TKind::Grows,
         [](const std::string& d) { return std::vector<std::string>{d + "Err_350.Log"}; },
         [](const std::string& d, bool) { return ErrFileLine(d); },
         [](const std::vector<std::string>& b) { return b[0].ends_with(std::string(200, 'e') + "\r\n"); }},
    };
}

const TWriterGroup CGroup{Writers};

} // namespace file_writers::app
