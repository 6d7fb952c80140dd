/*
 * Fills the program-wide record FGlobal and the folder table FSubDir at program start, and tunes
 * the process's heap and the calling thread's scheduling. GetGlobalInfo is the main path: it
 * gathers locale, time, host and user, reads the INI file, derives the user's folder from it,
 * creates and seeds the folders, and then takes settings either from an older installation or from
 * the host program's callback. The order is binding, because the folder and logo rules fall back
 * on FSubDir entries that earlier steps fill. Copy failures do not stop the start; they gather in
 * StartFailures and go to the log near the end.
 */
#include "MvStartUp.h"

#include "MvCodec.h"
#include "MvEnumNames.h"
#include "MvFileNames.h"
#include "MvFiles.h"
#include "MvGlobalProgInfo.h"
#include "MvIniFile.h"
#include "MvNewFile.h"  // WriteFailureText
#include "MvProcesses.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "MvSysMisc.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <malloc.h>
#include <date/tz.h>
#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstdint>
#include <filesystem>
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mv {

namespace {

constexpr std::string_view CSection = "PROGRAM";

// The same word is the INI key and the key handed to the host's callback, so changing an
// enumerator's text affects both sources.
std::string Key(TGlobInfo gi) { return GetGlobInfoNam(gi); }

// Works on a copy, so the caller's string keeps its further fields.
std::string FirstField(const std::string& s)
{
    std::string t = s;
    return ExtractToChar(t, CSepa);
}

// An empty name, a missing folder and a failed query all answer false without throwing. A symbolic
// link to a folder counts as a folder.
bool DirExists(const std::string& d)
{
    std::error_code ec;
    return !d.empty() && fs::is_directory(d, ec);
}

// A folder below the user's own folder: created closed to others.
std::string UserDir(const std::string& parent, TSubDir sd, bool& isNew)
{
    const std::string d = CheckAndCreateDir(parent, std::string(CSubDir[sd]), isNew);
    // Only a folder created just now is closed; rights changed later on an existing folder stay as
    // they are. Callers also use isNew to choose between a first fill and a repair in SeedFolder.
    if (isNew) SetPrivateFolder(d);
    return d;
}

// Like UserDir, but for folders below the program or common data folder: the rights are left alone
// and the caller does not learn whether the folder is new.
std::string ProgSubDir(const std::string& parent, TSubDir sd)
{
    bool isNew = false;
    return CheckAndCreateDir(parent, std::string(CSubDir[sd]), isNew);
}

// A shipped file that a first fill of a user folder has not copied yet is marked by an empty
// hidden file beside its place (an empty file still fits on a full disk): the next start copies
// the marked files that are still missing. A file copied once and removed by the user since has
// no mark and stays removed.
std::string SeedMark(const std::string& dst, const std::string& name) { return dst + "." + name + ".mv-seed"; }

// Looks at the entry itself and does not follow links, so a dangling symbolic link counts as
// present and is not replaced by a copy. A failed query counts as absent.
bool SeedThere(const std::string& p)
{
    std::error_code ec;
    return fs::exists(fs::symlink_status(p, ec));
}

// Copies the program's files of `kinds` from srcDir into the user folder dstDir: all of them when
// the folder is new, later those a failed fill left missing. Each failure lands in StartFailures.
void SeedFolder(TGlobalInfo& g, const std::string& srcDir, const std::string& dstDir, const TFileExtSet& kinds,
                bool isNew)
{
    if (srcDir == dstDir || !DirExists(srcDir) || !DirExists(dstDir)) return;
    TFileList names;
    for (TFileExt fe : kinds) {
        TFileList some;
        GetFileLst(srcDir, fe, some, true, false);
        names.insert(names.end(), some.begin(), some.end());
    }
    std::error_code ec;
    TCopyFailures failed;
    // All marks are set before the first copy, so a fill that is cut short still has marks for the
    // files it did not reach. Example: of A, B and C only B fails; the marks of A and C go, B's
    // stays, and the next start, with isNew false, tries B alone.
    if (isNew) {
        for (const auto& name : names) {
            MakeEmptyFile(SeedMark(dstDir, name));
        }
        CopyFiles(srcDir, dstDir, kinds, &failed);
    } else {
        for (const auto& name : names) {
            // Without a mark the file was either copied earlier or added to the source after the
            // first fill; both are left alone. A file already in place is never overwritten here,
            // even if its mark is still there.
            if (!SeedThere(SeedMark(dstDir, name)) || SeedThere(dstDir + name)) continue;
            std::string err;
            int errNo = 0;
            if (!CopyMyFile(srcDir, dstDir, name, &err, &errNo))
                failed.push_back({name, CopyFailureText(dstDir + name, err, errNo)});
        }
    }
    // Runs for the skipped names too: removing a mark that does not exist does nothing, and a
    // marked file found in place loses its mark. Only names in `failed` keep theirs for the next
    // start.
    for (const auto& name : names)
        if (std::none_of(failed.begin(), failed.end(), [&](const TCopyFailure& f) { return f.Name == name; }))
            fs::remove(SeedMark(dstDir, name), ec);
    for (const auto& f : failed) g.StartFailures.push_back(f.Text);
}

// Copies a settings file of an older installation; a file that is not there is no failure.
void TakeOver(TGlobalInfo& g, const std::string& srcDir, const std::string& dstDir, const std::string& fn)
{
    std::error_code ec;
    if (SameTextAZ(srcDir, dstDir) || !fs::is_regular_file(srcDir + fn, ec)) return;
    std::string err;
    int errNo = 0;
    if (!CopyMyFile(srcDir, dstDir, fn, &err, &errNo))
        g.StartFailures.push_back(CopyFailureText(dstDir + fn, err, errNo));
}

// Zero passes through as a value of its own instead of being raised to the lower bound. With
// 10..100, 0 stays 0, 3 becomes 10 and 250 becomes 100.
int32_t ClampOrZero(int32_t v, int32_t lo, int32_t hi) { return v == 0 ? 0 : std::clamp(v, lo, hi); }

// The first variable that is set and not empty decides, even if its language is not in the list:
// LC_ALL=C with LANG=de_DE gives 0x0409, not 0x0407. Only the beginning is compared, so
// de_AT.UTF-8 counts as "de".
uint32_t LangIdOfEnvironment()
{
    for (const char* n : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(n);
        if (!v || !*v) continue;
        const std::string_view s(v);
        if (s.starts_with("de")) return 0x0407;
        if (s.starts_with("fr")) return 0x040C;
        if (s.starts_with("pl")) return 0x0415;
        if (s.starts_with("cs")) return 0x0405;
        if (s.starts_with("nl")) return 0x0413;
        if (s.starts_with("it")) return 0x0410;
        return 0x0409;
    }
    return 0x0409;
}

// Splits the time at midnight into a date and a time of day. The milliseconds follow a colon and
// are padded to four digits, so 42 ms prints as 0042.
std::string StartTimeText(const date::local_time<std::chrono::milliseconds>& t)
{
    const auto day = date::floor<date::days>(t);
    const date::year_month_day ymd{day};
    const date::hh_mm_ss hms{t - day};
    return fmt::sprintf("%.4d-%.2d-%.2d %.2d:%.2d:%.2d:%.4d", int(ymd.year()), unsigned(ymd.month()),
                        unsigned(ymd.day()), int(hms.hours().count()), int(hms.minutes().count()),
                        int(hms.seconds().count()), int(hms.subseconds().count()));
}

void ReadTimeInfo(TGlobalInfo& g)
{
    const auto now = date::floor<std::chrono::milliseconds>(std::chrono::system_clock::now());
    const date::time_zone* z = TM.Zone();
    const auto year = date::year_month_day{date::floor<date::days>(now)}.year();
    // One sample in January and one in July cover both halves of the year, whichever hemisphere
    // the zone lies in.
    const auto jan = z->get_info(date::sys_days{year / 1 / 1});
    const auto jul = z->get_info(date::sys_days{year / 7 / 1});
    // The sample without saving supplies the standard values: January in the north, July where
    // summer falls in January. A zone without daylight saving gives the same name twice and a
    // DaylightBias of 0.
    const auto& std_ = jan.save == std::chrono::minutes{0} ? jan : jul;
    const auto& dst = jan.save == std::chrono::minutes{0} ? jul : jan;
    g.tz.StandardName = std_.abbrev;
    g.tz.DaylightName = dst.abbrev;
    // The sign is turned round: the bias is what must be added to local time to get UTC. A zone
    // one hour ahead of UTC gives -60, and one hour of daylight saving gives a DaylightBias of
    // -60.
    g.tz.Bias = -static_cast<int32_t>(std::chrono::duration_cast<std::chrono::minutes>(std_.offset).count());
    g.tz.DaylightBias = -static_cast<int32_t>(std::chrono::duration_cast<std::chrono::minutes>(dst.save).count());
    // Relabels the UTC count as local time without shifting it, because StartTimeText accepts only
    // local times.
    const date::local_time<std::chrono::milliseconds> utcAsLocal{now.time_since_epoch()};
    // The bias is the zone's standard one, whatever the season (daylight saving is DaylightBias).
    g.TimeInfo = fmt::sprintf("SYS=%s LOC=%s [%s/%s Bias=%dmin]", StartTimeText(utcAsLocal),
                              StartTimeText(z->to_local(now)), g.tz.StandardName, g.tz.DaylightName, g.tz.Bias);
}

// Section "PROGRAM" of "Morvane.INI".
void ReadMorvaneIni(TGlobalInfo& g)
{
    const TMvIniFile ini(g.MorvaneIni);
    auto b = [&](TGlobInfo gi) { return ini.ReadBool(CSection, Key(gi), false); };
    auto i = [&](TGlobInfo gi, int32_t def) { return ini.ReadInteger(CSection, Key(gi), def); };
    g.ExtID = b(giExtendedID);
    g.ExtUP = b(giExtendedUP);
    // Without an entry this is the program's INI folder, a plain path and not a %variable%, so
    // GetGlobalInfo takes its plain-folder branch in step 12.
    g.UserVariable = ini.ReadString(CSection, Key(giUserDir), g.ProgIniDir);
    g.UniLoad = b(giUniLoad);
    g.AutoJoin = b(giAutoJoin);
    g.KeepTxtFile = b(giKeepTxtFile);
    g.Debug = b(giDebug);
    g.InnoDB = SameTextAZ(ini.ReadString(CSection, Key(giEngine), "MYISAM"), "InnoDB");
    g.MaxRecWarning = ClampOrZero(i(giMaxRecWarning, 30), 10, 100);
    g.MaxRecLimit = ClampOrZero(i(giMaxRecLimit, 50), 5, 100);
    std::string reason = ini.ReadString(CSection, Key(giReason), "");
    // All three texts come from the one entry, and each reason's present text is passed along as
    // its default.
    for (TMvEvtReason r : {reaU1, reaU2, reaU3}) CMvEvtReasTxt[r] = TxtFromStr(reason, CMvEvtReasTxt[r]);
    g.LogoHalvern = FirstField(ini.ReadString(CSection, Key(giLogoHalvern), ""));
    g.LogoReport = FirstField(ini.ReadString(CSection, Key(giLogoReport), ""));
    // Clamped before the multiplication, so the result lies between 1440 and 43200; the default of
    // 5 gives 7200.
    g.FileErase = std::clamp(i(giFileErase, 5), 1, 30) * 1440;
    g.MaxPara = std::clamp(i(giMaxPara, 4), 1, 5);
    g.MaxMana = std::clamp(i(giMaxManager, 1), 1, 5);
    g.MaxNovaMana = std::clamp(i(giMaxNovaMana, 1), 1, 5);
    g.MaxReport = std::clamp(i(giMaxReport, 1), 1, 5);
    g.MaxCurve = std::clamp(i(giMaxCurve, 200), 10, 200);
    g.EvtWarning = std::clamp(i(giEventWarning, 200), 10, 1000);
    // How scheduled tasks are registered here: an argument list ("%n" task name, "%x" definition
    // file); none by default.
    FTaskScheduler.RegisterCmd = SplitParams(ini.ReadString(CSection, CTaskRegisterKey, ""));
}

// Answers an existing folder with a trailing slash, otherwise the user's temporary folder.
// FSubDir[sdTMP] must therefore be filled before this is called, which step 16 of GetGlobalInfo
// does.
std::string FolderRule(const std::string& answer)
{
    return DirExists(answer) ? IncludeTrailingDelimiter(answer) : FSubDir[sdTMP];
}

// A name containing a slash is taken as a path as it stands; a bare name such as "Logo.jpg" is
// looked up in FSubDir[sdPict]. The result is either the name of an existing regular file or
// empty, so callers need not test for the file again.
std::string LogoRule(const std::string& answer)
{
    const std::string name = FirstField(answer);
    if (name.empty()) return {};
    std::error_code ec;
    if (name.find('/') != std::string::npos) return fs::is_regular_file(name, ec) ? name : std::string();
    const std::string fn = FSubDir[sdPict] + name;
    return fs::is_regular_file(fn, ec) ? fn : std::string();
}

void StandardHandling(TGlobalInfo& g, const TGlobalParam& param)
{
    // Without a callback the fields below keep the values they had; step 20 of GetGlobalInfo then
    // still supplies the two PDF folders if they are empty.
    if (!param) return;
    auto ask = [&](TGlobInfo gi, const std::string& def) { return param(Key(gi), def); };
    // The default is used twice: the host gets it as its own fallback, and StrToIntDef gets it for
    // an answer that is no number. Only 1 means on; any other number means off.
    auto b = [&](TGlobInfo gi, bool def) { return StrToIntDef(ask(gi, def ? "1" : "0"), def ? 1 : 0) == 1; };
    auto i = [&](TGlobInfo gi, int32_t def) { return StrToIntDef(ask(gi, std::to_string(def)), def); };
    g.SQLBackMeth = TSQLBackup(std::clamp(i(giSQLBackup, 2), 0, 2));
    g.FirmName = ask(giFirmName, "Company");
    g.StyleName = ask(giAppStyle, "");
    g.LogoHalvern = LogoRule(ask(giLogoHalvern, "Logo_Dravell.jpg"));
    g.LogoReport = LogoRule(ask(giLogoReport, "Logo_Dravell.jpg"));
    g.ExtDisp = b(giStatusLine, false);
    g.OfflineMana = b(giOfflineMana, false);
    g.SQLFilter = ask(giSQLFilter, "");
    g.SQLLogin = b(giSQLLogin, false);
    g.QCLLogin = b(giQCLLogin, false);
    g.HardwareRender = b(giHardwareRender, true);
    g.PDFRecABDir = FolderRule(ask(giPdfDir, ""));
    g.PDFENRepDir = FolderRule(ask(giPDFRepDir, ""));
    g.BackupDir = FolderRule(ask(giBackupDir, ""));
    g.ComtradeDir = FolderRule(ask(giComtradeDir, ""));
    g.ExportDir = FolderRule(ask(giExportDir, ""));
    g.VSEXMLDir = FolderRule(ask(giVSEXMLDir, ""));
    g.FileOutDir = FolderRule(ask(giFileOutDir, ""));
    g.MessageFile = b(giMessageFile, false);
    g.FontEmbedding = b(giFontEmbedding, false);
    // A switch already turned on in the INI file wins, and the host is asked only when it is off.
    // The host can thus turn these two on but not off.
    if (!g.UniLoad) g.UniLoad = b(giUniLoad, false);
    if (!g.AutoJoin) g.AutoJoin = b(giAutoJoin, false);
    g.SysLog = b(giSysLog, false);
    g.TrendLn = b(giTrendLn, false);
    g.MySQLChk = b(giMySQLChk, true);
    g.BeepOff = b(giBeepOff, false);
    g.UsrSelSetup = b(giUsrSelSetup, true);
    g.LogWeek = b(giLogWeek, false);
    g.PrivileSet[MvUser] = StrToPriviledgeSet(ask(giActFilter, ""));
    g.PrivileSet[MvOperator] = StrToPriviledgeSet(ask(giActOper, ""));
}

// Takes the place of StandardHandling when an older installation is found: the settings come from
// the INI file and the host's callback is not asked. `newVar` is the variable to store as the user
// folder, empty if that entry is to stay; `oldVar` tells where the old device files lie.
void UpdateHandling(TGlobalInfo& g, const std::string& newVar, const std::string& oldVar)
{
    CheckNewDay(TM.Now(), true);
    TMvIniFile ini(g.MorvaneIni);
    g.UpdToSQLite = true;
    auto b = [&](TGlobInfo gi) { return ini.ReadBool(CSection, Key(gi), false); };
    g.SQLBackMeth = TSQLBackup(std::clamp(ini.ReadInteger(CSection, Key(giSQLBackup), 2), 0, 2));
    g.FirmName = ini.ReadString(CSection, Key(giFirmName), "Company");
    g.LogoHalvern = FirstField(ini.ReadString(CSection, Key(giLogoHalvern), ""));
    g.LogoReport = FirstField(ini.ReadString(CSection, Key(giLogoReport), ""));
    g.SQLFilter = ini.ReadString(CSection, Key(giSQLFilter), "");
    g.SQLLogin = b(giSQLLogin);
    g.QCLLogin = b(giQCLLogin);
    g.PDFRecABDir = FolderRule(ini.ReadString(CSection, Key(giPdfDir), ""));
    g.PDFENRepDir = FolderRule(ini.ReadString(CSection, Key(giPDFRepDir), ""));
    g.MessageFile = b(giMessageFile);
    g.BackupDir = FolderRule(ini.ReadString(CSection, Key(giBackupDir), ""));
    g.BeepOff = b(giBeepOff);
    g.LogWeek = b(giLogWeek);
    g.PrivileSet[MvUser] = StrToPriviledgeSet(ini.ReadString(CSection, Key(giActFilter), ""));
    g.PrivileSet[MvOperator] = StrToPriviledgeSet(ini.ReadString(CSection, Key(giActOper), ""));
    // Once the new variable is stored, the next start reads it directly and no longer sets UpdHdl
    // to 2 or 3 in step 11.
    if (!newVar.empty()) {
        ini.WriteString(CSection, Key(giUserDir), newVar);
        ini.UpdateFile();
        for (const char* f : {"VeRU232Divoza.INI", "DiVorived.INI", "DiDovora.INI"})
            TakeOver(g, g.ProgDir + "INI/", FSubDir[sdIniPrg], f);
        // Step 11 sets these rights only on a folder it has just created; here a common folder
        // that existed before gets them as well.
        if (SameTextAZ(newVar, "%ProgramData%")) SetFolderRights(g.ProgDataDir);
    }
    g.LogFile = true;
    g.ExtDisp = true;
    const std::string oldDir = IncludeTrailingDelimiter(GetEnvoirnment(oldVar)) + "Morvane/INI/";
    WriteLogFile(oldDir);
    TFileList ddf;
    GetFileLst(oldDir, ".DDF", ddf);
    // The list holds only the .DDF files, and each one brings its .DEV partner along by base name.
    // A missing partner is passed over silently by TakeOver.
    for (const auto& f : ddf) {
        WriteLogFile(fmt::sprintf("Old=%s New=%s File=%s", oldDir, FSubDir[sdIniUsr], f));
        const std::string base = f.substr(0, f.find_last_of('.'));
        TakeOver(g, oldDir, FSubDir[sdIniUsr], base + ".DDF");
        TakeOver(g, oldDir, FSubDir[sdIniUsr], base + ".DEV");
    }
}

} // namespace

void GetGlobalInfo(const std::string& progFile, const std::string& iniFile, const TGlobalParam& param)
{
    TGlobalInfo& g = FGlobal;
    g.StartFailures.clear();
    // 1. locale
    g.LangID = LangIdOfEnvironment();
    g.FS = UserFormatSettings();
    g.FS.DecimalSeparator = '.';
    g.StatusEvalu = true;
    g.SysLogLimit = 30;
    // 2. time
    ReadTimeInfo(g);
    // 3. computer and user
    g.HostNam = GetComputerName();
    g.WinUsr = GetLocalUser();
    g.WinUsrID = 0;
    const std::string u16 = Utf8ToUtf16LE(g.WinUsr);
    // Adds up the low bytes of the UTF-16 units, hence the step of two. "abc" gives 97 + 98 + 99 =
    // 294, times 4 is 1176, shown as 498 in UserInfo, which prints it in hex. Different names can
    // share a number, for instance when they hold the same letters in another order.
    for (size_t k = 0; k < u16.size(); k += 2) g.WinUsrID += static_cast<uint8_t>(u16[k]);
    g.WinUsrID *= 4;
    g.OSInfo = GetOSInfo();
    // 4. program
    const auto slash = progFile.find_last_of('/');
    // ProgDir keeps its trailing slash because the paths below are built by plain concatenation:
    // "/opt/mv/prog" gives "/opt/mv/". A bare program name means the current folder.
    g.ProgDir = slash == std::string::npos ? std::string("./") : progFile.substr(0, slash + 1);
    g.AppNam = GetOnlyFileName(progFile).substr(0, 12);
    g.ProgIniDir = g.ProgDir + "INI/";
    g.ProgramData = GetEnvoirnment("%ProgramData%");
    // 5. rights and system generation (only "older than the newest" ever mattered)
    g.IsAdmin = IsAdmin();
    g.WindowsVer = win11;
    g.OSInfo += "/" + std::string(CWindowsVer[g.WindowsVer]);
    // 6.-8.
    g.Computer = GetLocalNameAddress();
    g.MorvaneIni = CompleteFileName(g.ProgIniDir, "Morvane", ".INI");
    g.SysAccount = SameTextAZ(g.WinUsr, "System");
    // 9.
    ReadMorvaneIni(g);
    CreateGlobalInfo(g);
    // 10.
    if (g.SysAccount && SameTextAZ(g.UserVariable, "%AppData%")) g.UserVariable = "%ProgramData%";
    // Evaluated after the system account has been switched to the common folder, so that account's
    // instances are counted without a user name. For per-user folders only the name of the present
    // user is passed.
    const bool perUser = SameTextAZ(g.UserVariable, "%AppData%") || SameTextAZ(g.UserVariable, "%UserProfile%");
    g.InstCount = GetInstanceCount(GetOnlyFileName(progFile), perUser ? g.WinUsr : std::string());
    g.ProgDataDir = g.ProgDir;
    g.UserDirSetup = g.UserVariable.starts_with("%");
    std::string usrDir;
    if (g.UserDirSetup) {
        // 11. user folder given as an environment variable
        std::string var = g.UserVariable;
        // The older variables are replaced in the local `var` only. g.UserVariable keeps the old
        // name for now, and UpdHdl remembers the case so that UpdateHandling can later move the
        // settings over.
        if (SameTextAZ(var, "%Public%")) {
            var = "%ProgramData%";
            g.UpdHdl = 2;
        } else if (SameTextAZ(var, "%UserProfile%")) {
            var = "%AppData%";
            g.UpdHdl = 3;
        }
        const std::string value = GetEnvoirnment(var);
        if (DirExists(value)) {
            usrDir = IncludeTrailingDelimiter(value) + "Morvane/";
            if (!DirExists(usrDir)) {
                std::error_code ec;
                // create_directories answers true only if it really created something, so a folder
                // made by someone else in the meantime keeps its rights.
                if (fs::create_directories(usrDir, ec)) SetPrivateFolder(usrDir);
            }
        } else {
            usrDir = g.ProgDir;
        }
        // If the common folder does not exist, ProgDataDir stays at the program folder set above.
        if (DirExists(g.ProgramData)) {
            bool isNew = false;
            g.ProgDataDir = CheckAndCreateDir(g.ProgramData, "Morvane", isNew);
            // The common folder is shared through its group, never with everyone.
            if (isNew) SetFolderRights(g.ProgDataDir);
            // From here on ProgramData means the suite's own folder below the common one;
            // SecureDir in step 13 is built on this value.
            g.ProgramData = g.ProgDataDir;
        }
        FSubDir[sdIniPrg] = ProgSubDir(g.ProgDataDir, sdIniPrg);
    } else {
        // 12. user folder given as a plain folder
        if (DirExists(g.UserVariable)) {
            usrDir = IncludeTrailingDelimiter(g.UserVariable);
            bool isNew = false;
            // Step 16 asks for this same folder again and then finds it existing, so the first
            // fill happens here, from the program's INI folder, and the later call only makes up
            // for marked files.
            FSubDir[sdDataUsr] = UserDir(usrDir, sdDataUsr, isNew);
            SeedFolder(g, g.ProgIniDir, FSubDir[sdDataUsr], TFileExtSet{fiQCL}, isNew);
            FSubDir[sdIniPrg] = UserDir(usrDir, sdIniPrg, isNew);
            SeedFolder(g, g.ProgIniDir, FSubDir[sdIniPrg], TFileExtSet{fiDDF, fiDEV, fiINI, fiXML, fiDB}, isNew);
            FSubDir[sdIniUsr] = FSubDir[sdIniPrg];
        } else {
            usrDir = g.ProgDir;
        }
        g.ProgramData = usrDir;
        g.ProgDataDir = usrDir;
        // After this a non-empty UserVariable is always an environment variable, and UserInfo
        // shows an empty PROFILE for a plain folder.
        g.UserVariable.clear();
    }
    // 13.-15.
    g.SecureDir = g.ProgramData + (g.ProgramData.ends_with("/") ? "" : "/") + "Secure/";
    g.PrgVerNum = ProgFileInfo(progFile);
    // A program file without version information, recognised by a major number of 0, is described
    // by its date instead.
    g.ProgInfo = GetPrgVers() + (g.PrgVerNum.Major != 0 ? ProgFileString(g.PrgVerNum) : ProgDateInfo(progFile));
    g.DayOfProgGene = static_cast<int32_t>(g.PrgVerNum.Build) + 36526;
    g.UserInfo = fmt::sprintf("USER=%s/%x ADMIN=%s PROFILE=%s", g.WinUsr, g.WinUsrID, g.IsAdmin ? "True" : "False",
                              g.UserVariable);
    // 16. folders
    FSubDir[sdDataAll] = ProgSubDir(g.ProgDataDir, sdDataAll);
    for (TSubDir sd : {sdDoc, sdMask, sdPict, sdDataPrg}) FSubDir[sd] = ProgSubDir(g.ProgDir, sd);
    // One flag serves all the folders below and holds the answer for the last one asked, so each
    // SeedFolder call must directly follow the UserDir call of its target.
    bool isNew = false;
    FSubDir[sdTMP] = UserDir(usrDir, sdTMP, isNew);
    FSubDir[sdLog] = UserDir(usrDir, sdLog, isNew);
    FSubDir[sdDataUsr] = UserDir(usrDir, sdDataUsr, isNew);
    SeedFolder(g, FSubDir[sdDataPrg], FSubDir[sdDataUsr], TFileExtSet{fiQCL}, isNew);
    FSubDir[sdIniUsr] = UserDir(usrDir, sdIniUsr, isNew);
    SeedFolder(g, FSubDir[sdIniPrg], FSubDir[sdIniUsr], TFileExtSet{fiDDF, fiDEV, fiXML}, isNew);
    // 17.
    g.SQLiteApp = FSubDir[sdIniPrg] + "MvdbApp.db";
    g.SQLiteUsr = FSubDir[sdIniUsr] + "MvdbUsr.db";
    // 18.-19.
    const TFileVersionInfo visu = ProgFileInfo(g.ProgDir + "MvVisu.EXE");
    g.TmpInf = fmt::sprintf("UPDATE=%s to %s HDL=%d", ProgFileString(visu), g.ProgInfo, g.UpdHdl);
    // Exactly one of the four branches runs. Cases 2 and 3 were set in step 11 from an outdated
    // user variable; an MvVisu.EXE of major version 1 beside the program also marks an older
    // installation, but leaves the stored user folder unchanged.
    if (g.UpdHdl == 2) {
        UpdateHandling(g, "%ProgramData%", "%Public%");
    } else if (g.UpdHdl == 3) {
        UpdateHandling(g, "%AppData%", "%UserProfile%");
    } else if (visu.Major == 1) {
        UpdateHandling(g, "", g.ProgDir);
        g.UpdHdl = 1;
    } else {
        StandardHandling(g, param);
    }
    // 20.
    if (g.PDFRecABDir.empty()) g.PDFRecABDir = FSubDir[sdTMP];
    // Must follow the line above, since the report folder falls back on the PDF folder already
    // settled there.
    if (g.PDFENRepDir.empty()) g.PDFENRepDir = g.PDFRecABDir;
    // Puts every entry between two semicolons, the first and last included: "A;B" becomes ";A;B;".
    if (!g.SQLFilter.empty()) g.SQLFilter = ";" + g.SQLFilter + ";";
    // 21.
    if (iniFile.find('/') != std::string::npos) g.IniNam = iniFile;
    else g.IniNam = FSubDir[sdIniPrg] + (Trim(iniFile).empty() ? g.AppNam : iniFile);
    // 22.
    CheckNewDay(TM.Now(), true);
    // Written only here because some of the failures arise in step 12, before the log folder is
    // set up in step 16.
    for (const auto& f : g.StartFailures) WriteLogFile("Not copied at start: " + f);
    // 23.
    g.FLangu = laGE;
    for (size_t l = 0; l < EnumCount<TLangu>; ++l)
        if (SameTextAZ(GetLanguNam(TLangu(l)), _S_LanguVersion.substr(0, 2))) g.FLangu = TLangu(l);
    g.MorvaneLibDLL = fmt::sprintf("Langu=%s ID=%d/%x VER=%s", GetLanguNam(g.FLangu), int(g.FLangu), g.LangID,
                                   _S_LanguVersion);
    // 24.-25.
    g.MappingFN = CheckTwoFiles(FSubDir[sdIniPrg] + "MappingDB.DB", g.ProgIniDir + "MappingDB.DB");
    g.CRHalvern = CCopyRight;
    GeneOpenStreetMapPath(g);
}

void KeepFreedMemory()
{
    constexpr int CKeep = 64 << 20;
    // The threshold concerns free memory at the top of the heap; a freed block below one still in
    // use stays with the process in either case.
    mallopt(M_TRIM_THRESHOLD, CKeep);
    // A threshold set by hand stops the C library from raising the mapping threshold as blocks
    // are freed: a file's buffer or an index of some 100 KB would be a mapping of its own again at
    // every load, its pages faulted in anew. Blocks up to the largest the library takes from the
    // heap come from the heap and are kept as the rest.
    constexpr int CMapAbove = 32 << 20;
    mallopt(M_MMAP_THRESHOLD, CMapAbove);
}

void ShortTurnsForTheWindowThread()
{
    // The kernel's scheduling attributes (sched_setattr(2)); the C library has no wrapper.
    struct {
        // Field order and widths must match the kernel's own structure, 56 bytes in all. A kernel
        // that knows a shorter form accepts the longer one only if the rest is zero, which the
        // empty braces ensure for UtilMin and UtilMax.
        uint32_t Size, Policy;
        uint64_t Flags;
        int32_t Nice;
        uint32_t Priority;
        uint64_t Runtime, Deadline, Period;
        uint32_t UtilMin, UtilMax;
    } attr{};
    attr.Size = sizeof attr;
    attr.Policy = SCHED_OTHER;
    attr.Flags = 0x01;  // SCHED_FLAG_RESET_ON_FORK: the threads started later keep the usual turns
    // The call sets the nice value along with the rest, so the present one is read back first; a 0
    // left here would ask for the default priority instead. A result of -1 is an ordinary nice
    // value.
    attr.Nice = static_cast<int32_t>(::getpriority(PRIO_PROCESS, 0));
    attr.Runtime = 300000;  // ns: the request of each turn
    // (an older kernel takes the runtime of a normal thread as nothing; one that refuses changes nothing)
    (void)::syscall(SYS_sched_setattr, 0, &attr, 0);
}

} // namespace mv
