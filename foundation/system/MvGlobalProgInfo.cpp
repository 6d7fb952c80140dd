/*
 * Implements the operations on the global record: style colours, rights, log texts, the limit on
 * running instances, printer choice and parsing of settings. The work sits in free functions that
 * take the record as an argument, and the TGlobalInfo methods at the end forward to them.
 * InstanceChk and TInstanceListener form two ends of one channel: a refused unattended start sends
 * a number through BroadcastMessage to the socket on which the listener's thread waits. Both ends
 * derive the socket path from the program name, so they must be given the same name. Printer
 * state, instance hooks and phase colours are shared by all records.
 */
#include "MvGlobalProgInfo.h"

#include "MvCodec.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvFiles.h"
#include "MvNewFile.h"
#include "MvPQReserve.h"
#include "MvProcesses.h"
#include "MvSettingStr.h"
#include "MvSysInfo.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/sysinfo.h>
#include <sys/un.h>
#include <thread>
#include <unistd.h>

namespace fs = std::filesystem;

namespace mv {

// Both callbacks are empty until assigned; InstanceChk tests each one before calling it.
TInstanceHooks FInstanceHooks;
TPrinterState FPrinters;

// --- colours ---

TColor GetColorList(const TGlobalInfo& g, int32_t nr) { return CColorSelect[g.StyleDark ? 1 : 0][std::clamp(nr, 0, 20)]; }
// Returns a pointer into the constant table of the style in force at the call. After a change
// between dark and light style, a pointer kept from before still refers to the old table, so fetch
// it again.
const TColor* GetColAsPtr(const TGlobalInfo& g, int32_t nr) { return &CColorSelect[g.StyleDark ? 1 : 0][std::clamp(nr, 0, 20)]; }
TColor GetColorCurve(const TGlobalInfo& g, int32_t nr, TColor def)
{
    // Index 20 stands for the caller's own colour. Since clamping comes first, larger numbers end
    // there too: 25 becomes 20 and returns def, while -3 becomes 0 and returns the first table
    // entry.
    nr = std::clamp(nr, 0, 20);
    return nr == 20 ? def : GetColorList(g, nr);
}
TColor GetColorCursor(const TGlobalInfo& g) { return CCursorColor[g.StyleDark ? 1 : 0]; }
TColor GetColorRed(const TGlobalInfo& g) { return GetColorList(g, 4); }
TColor GetColorChange(const TGlobalInfo& g, bool flag) { return flag ? GetColorRed(g) : g.StyleFontCol; }
TColor GetColorPenBlue(const TGlobalInfo& g, bool flag) { return flag ? GetColorList(g, 0) : g.StyleFontCol; }
// The flagged colour is the same in both styles, whereas the red comes from the table of the
// current style.
TColor GetColorRedGreen(const TGlobalInfo& g, bool flag) { return flag ? clLime : GetColorRed(g); }
TColor GetColorUpDown(const TGlobalInfo& g, bool flag) { return GetColorList(g, flag ? 2 : 0); }
TColor GetColorNightMode(const TGlobalInfo& g, bool flag) { return flag ? g.StyleBtnDisabled : g.StyleBtnCol; }

// --- style ---

void CreateGlobalInfo(TGlobalInfo& g)
{
    // Gives the record usable colours before any call of SetStyleInfo.
    g.StyleBackCol = clBtnFace;
    g.StyleBtnCol = clBtnFace;
    g.StyleEndCol = clBtnShadow;
    g.StyleBtnDisabled = clBtnShadow;
    g.StylePenCol = clBtnText;
    g.StyleFontCol = clWindowText;
    g.SQLBackMeth = sqlUniDump;
    g.LogFile = true;
    g.MoniScale = 1.0;
}

// Stores the style in the record and derives StyleDark from its name, which then selects the row
// in every colour table. The six colour arguments count only for styles other than CWindows; for
// that one, system colours are used instead.
void SetStyleInfo(TGlobalInfo& g, const std::string& name, TColor back, TColor end, TColor btn, TColor btnDisabled,
                  TColor pen, TColor font)
{
    g.StyleName = name;
    g.StyleDark = false;
    // A dark style missing from this list is treated as light, so a new one has to be added here.
    for (std::string_view d : {"Auric", "Windows10 Dark", "Windows10 SlateGray", "Glossy"})
        g.StyleDark = g.StyleDark || SameTextAZ(name, d);
    if (SameTextAZ(name, CWindows)) {
        g.StyleBackCol = g.StyleEndCol = clWindow;
        g.StyleBtnCol = clBtnFace;
        g.StyleBtnDisabled = clBtnShadow;
        g.StylePenCol = g.StyleFontCol = clWindowText;
    } else {
        g.StyleBackCol = back;
        g.StyleEndCol = end;
        g.StyleBtnCol = btn;
        g.StyleBtnDisabled = btnDisabled;
        g.StylePenCol = pen;
        g.StyleFontCol = font;
    }
    // CPhaseCol is not part of the record: setting the style of any record switches the phase
    // colours for all users of that variable. It must follow the computation of StyleDark above.
    CPhaseCol = CPhaseDefColor[g.StyleDark ? 1 : 0];
}

// --- users and rights ---

void SetPassword(TGlobalInfo& g, TPassCheck level)
{
    // The action set is worked out once, here, from PrivileSet of the level. HasPrivilege reads
    // PrivileSet at each call, so after a change to PrivileSet this function must run again or the
    // two will disagree.
    g.PassChk = level;
    if (level == RuZezir) {
        g.ProgActSet = TProgActionSet::All();
    } else {
        // Starts from the one action that needs no privilege, then adds the actions of each
        // privilege the level holds.
        g.ProgActSet = TProgActionSet{viStartArchive};
        for (TPrivilege p : g.PrivileSet[level]) g.ProgActSet += CPrivProgActions[p];
    }
    // Has to stay last: it takes the action away from the full set of RuZezir as well as from sets
    // built out of privileges.
    g.ProgActSet.Exclude(viMviParaLoad);
}

bool HasPrivilege(const TGlobalInfo& g, TPrivilege p) { return g.PassChk == RuZezir || g.PrivileSet[g.PassChk].Contains(p); }

// Cuts one name after another off a local copy until nothing is left. Repeated names collapse in
// the set, and empty text gives an empty set.
TPrivilegeSet StrToPriviledgeSet(std::string_view text)
{
    TPrivilegeSet res;
    std::string s(text);
    while (!s.empty()) res.Include(GetPriviledgeTyp(Trim(ExtractToChar(s, CSepa))));
    return res;
}

// The names come out in the set's own order, joined by ";", which need not be the order of the
// text the set was read from.
std::string PriviledgeSetToStr(const TPrivilegeSet& set)
{
    std::string res;
    for (TPrivilege p : set) res += (res.empty() ? "" : ";") + GetPriviledgeNam(p);
    return res;
}

// Without UsrSelSetup the fixed name is returned. UserAtHost reads WinUsr directly and so shows
// the stored user in either case.
std::string GetWinUsr(const TGlobalInfo& g) { return g.UsrSelSetup ? g.WinUsr : std::string("Morvane"); }
std::string UserAtHost(const TGlobalInfo& g) { return fmt::sprintf("%s@%s", g.WinUsr, g.HostNam); }
std::string GetFileUpdate(const TGlobalInfo& g)
{
    return fmt::sprintf("%s,%s", UserAtHost(g), DateTimeToStr(TM.Now(), UserFormatSettings()));
}

bool IsLocalMachine(const TGlobalInfo& g, std::string_view addrOrHost)
{
    // Text made up solely of characters from CDefZiffDot is compared as an address, anything else
    // as a host name. The test for empty text keeps an empty argument out of the address branch.
    if (!addrOrHost.empty() && TestCharSet(addrOrHost, CDefZiffDot)) return IPasInteger(addrOrHost) == g.LocalIP.vaUInt32;
    return SameTextAZ(addrOrHost, g.HostNam);
}

void ReplaceIP(TGlobalInfo& g, std::string_view ip)
{
    const uint32_t v = IPasInteger(ip);
    // An address that converts to 0 is ignored, so the previous LocalIP survives.
    if (v != 0) g.LocalIP = TVar4Byte(v);
}

// --- program information ---

std::string GetPrgVers() { return "(x64)"; }

namespace {

std::string OwnExePath()
{
    // The error_code form keeps a failed read from throwing; the path is then empty and the log
    // line merely lacks its value.
    std::error_code ec;
    auto p = fs::read_symlink("/proc/self/exe", ec);
    return ec ? std::string() : p.string();
}

// Pads the label to 12 characters so that the colons line up: "OS" is followed by ten spaces. A
// longer label is not cut and shifts its colon to the right.
std::string Line(std::string_view label, std::string_view value) { return fmt::sprintf("%-12s: %s", label, value); }

} // namespace

void DefaulInfo(const TGlobalInfo& g, TStringList& sl, const std::string& dbVer)
{
    // The caller's list is replaced, not extended; BasicProgInfo therefore adds its own lines
    // after this call.
    sl.Clear();
    sl.Add(std::string(CCopyRight));
    sl.Add(Line("PROGRAM", OwnExePath()));
    sl.Add(Line("PROGRAM", g.AppNam + g.ProgInfo));
    sl.Add(Line("TimeInfo", g.TimeInfo));
    sl.Add(Line("Computer", g.Computer));
    sl.Add(Line("OS", g.OSInfo));
    sl.Add(Line("Hardware", MachineInfo()));
    // Zeroed first, so that a failing sysinfo call yields an uptime of 0 instead of random memory.
    struct sysinfo si {};
    sysinfo(&si);
    // This is the uptime of the machine, not of the program. The seconds are widened to 64 bits
    // before being multiplied into milliseconds.
    sl.Add(Line("RumTime", MilliSecToDuration(static_cast<uint64_t>(si.uptime) * 1000)));
    sl.Add(std::string(50, '.'));
    sl.Add(Line("Company", g.FirmName));
    sl.Add(Line("Language", g.MorvaneLibDLL));
    sl.Add(Line("Style", g.StyleName));
    sl.Add(Line("UserInfo", g.UserInfo));
    sl.Add(Line("UserRights", GetPassCheckNam(g.PassChk)));
    sl.Add(Line("Program-Dir", g.ProgDir));
    sl.Add(Line("Morvane.Ini", g.MorvaneIni));
    sl.Add(Line("MappingDB", g.MappingFN));
    sl.Add(Line("Program-Ini", g.IniNam));
    sl.Add(Line("Program-Log", FlogInfo.LogName));
    sl.Add(Line("PDF Recorder", g.PDFRecABDir));
    sl.Add(Line("PDF Reports", g.PDFENRepDir));
    sl.Add(Line(GetGlobInfoNam(giMessageFile), g.MessageFile ? "True" : "False"));
    sl.Add(Line(GetGlobInfoNam(giUniLoad), g.UniLoad ? "True" : "False"));
    sl.Add(std::string(50, '.'));
    for (size_t i = 0; i < EnumCount<TSubDir>; ++i) sl.Add(Line(GetSubDirNam(TSubDir(i)), FSubDir[i]));
}

// Handles both ways of passing a password. "-pwd=abc" becomes "-pwd=****" through the separator,
// and "-pwd abc" becomes "-pwd ****" through maskNext, which hides the following argument whatever
// it looks like.
std::string MaskedCommandLine(const std::vector<std::string>& args)
{
    std::string res;
    bool maskNext = false;
    for (const auto& a : args) {
        std::string shown = a;
        if (maskNext) {
            shown = "****";
            maskNext = false;
        } else if (a.size() > 1 && (a[0] == '-' || a[0] == '/')) {
            std::string up;
            for (char c : a) up += UpCaseAZ(c);
            // The search covers the whole argument, including the part after the separator, so
            // "-f=bypass" is also shown as "-f=****".
            if (up.find("PASS") != std::string::npos || up.find("PWD") != std::string::npos) {
                // Cuts at the first "=" or ":", so further separators inside the value are hidden
                // along with it.
                const auto eq = a.find_first_of("=:");
                if (eq != std::string::npos) shown = a.substr(0, eq + 1) + "****";
                else maskNext = true;
            }
        }
        res += (res.empty() ? "" : " ") + shown;
    }
    return res;
}

void BasicProgInfo(const TGlobalInfo& g, const std::string& sqlName, const std::string& dbVer)
{
    TStringList sl;
    DefaulInfo(g, sl, dbVer);
    // Goes to the front after DefaulInfo has cleared and filled the list; inserted earlier, it
    // would be lost.
    sl.Insert(0, fmt::sprintf("NEWSTART: %s", MaskedCommandLine(OwnCommandLine())));
    sl.Add(fmt::sprintf("%-12s: %d", "INSTANCE", g.InstCount));
    sl.Add(fmt::sprintf("%-12s: %s", "SQL-NAME", sqlName));
    // The lines are joined and written by one call, so the block reaches the log as a single
    // entry.
    std::string all;
    for (const auto& l : sl) all += (all.empty() ? "" : "\r\n") + l;
    WriteLogFile(all);
}

std::string GetMainCaption(const TGlobalInfo& g, const std::string& extra)
{
    // The asterisk in the caption shows that LogFile is on. It appears in the short and the
    // extended form; the argument extra is shown in the extended form only.
    const char* star = g.LogFile ? "*" : "";
    if (g.ExtDisp)
        return fmt::sprintf("%s%s%s/%s %s %s-ID/%s-UP - %s=%s@%s %s=%s %s%s", g.AppNam, GetPrgVers(), star,
                            GetLanguNam(g.FLangu), g.ProgInfo, g.ExtID ? "EXT" : "STD", g.ExtUP ? "EXT" : "STD",
                            CWindows, g.WinUsr, g.HostNam, "Morvane", GetPassCheckNam(g.PassChk),
                            extra.empty() ? "" : " - ", extra);
    return fmt::sprintf("%s%s%s%s", "Morvane", " - ", g.ProgInfo, star);
}

void DirectoryInfo(const TGlobalInfo&) {}

// highIdx is the last index included, not a count: {7, 8, 9} with 1 gives "7;8". A value of -1
// gives empty text, and one beyond the end stops at the last element.
std::string UIntArrAsStr(const std::vector<uint32_t>& arr, int32_t highIdx)
{
    std::string res;
    for (int32_t i = 0; i <= highIdx && i < static_cast<int32_t>(arr.size()); ++i)
        res += (i ? ";" : "") + std::to_string(arr[static_cast<size_t>(i)]);
    return res;
}

namespace {

// The program log's unit is written only through the log's own lock; a record's other unit as it is.
void FlushLogOf(const TGlobalInfo& g)
{
    // A record that shares the unit of FGlobal also takes the locked path, since the same unit
    // would otherwise be flushed outside the lock.
    if (&g == &FGlobal || g.FLogCls == FGlobal.FLogCls) FlushProgramLog();
    else if (g.FLogCls) g.FLogCls->Flush();
}

} // namespace

void OnExcept(const TGlobalInfo& g) { FlushLogOf(g); }

// The closing text is written first, while the log is still open. For FGlobal the program log
// itself is closed; another record flushes and then gives up its own unit, in that order because
// the flush needs FLogCls.
void DestroyGlobalInfo(TGlobalInfo& g, const std::string& text)
{
    WriteLogFile(text);
    if (&g == &FGlobal) {
        CloseProgramLog();
    } else {
        g.Destroyed = true;
        FlushLogOf(g);
        g.FLogCls.reset();
    }
}

// --- instance control ---

std::string InstanceSocketPath(const std::string& appNam)
{
    const char* rt = std::getenv("XDG_RUNTIME_DIR");
    std::string base = rt && *rt ? std::string(rt) : GetTmpDirectory();
    base = IncludeTrailingDelimiter(base) + fmt::format("Morvane-{}/", geteuid());
    std::string name;
    for (char c : appNam) name += (std::isalnum(static_cast<unsigned char>(c)) || c == '_' || c == '-') ? c : '_';
    return base + name + ".sock";
}

namespace {

// The folder of the socket must be the user's own and closed to others.
bool PrepareSocketFolder(const std::string& path)
{
    const std::string dir = path.substr(0, path.find_last_of('/'));
    // The result is not looked at because the folder usually exists already; the lstat check below
    // decides. As lstat does not follow links, a symbolic link in place of the folder is refused.
    mkdir(dir.c_str(), 0700);
    struct stat st {};
    if (lstat(dir.c_str(), &st) != 0 || !S_ISDIR(st.st_mode) || st.st_uid != geteuid()) return false;
    if ((st.st_mode & 077) != 0) SetModeNoFollow(dir, 0700);
    return true;
}

bool FillAddr(const std::string& path, sockaddr_un& sa)
{
    sa = {};
    sa.sun_family = AF_UNIX;
    // A path as long as the array is refused too, since one byte must remain for the terminating
    // zero. That zero comes from clearing the structure above.
    if (path.size() >= sizeof sa.sun_path) return false;
    std::memcpy(sa.sun_path, path.c_str(), path.size());
    return true;
}

} // namespace

TInstanceListener::~TInstanceListener() { Stop(); }

// Returns true once the thread is waiting for connections. A listener that is already running is
// stopped first, so Start may be called again with another name.
bool TInstanceListener::Start(const std::string& appNam, std::function<void(uint32_t)> onMessage)
{
    Stop();
    FPath = InstanceSocketPath(appNam);
    sockaddr_un sa;
    if (!PrepareSocketFolder(FPath) || !FillAddr(FPath, sa)) return false;
    FSock = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FSock < 0) return false;
    // A socket file left behind by an ended process would make bind fail with "address in use".
    unlink(FPath.c_str());
    // The pipe is created last in this chain, so on any failure here the socket is the only
    // descriptor to close.
    if (bind(FSock, reinterpret_cast<sockaddr*>(&sa), sizeof sa) != 0 || listen(FSock, 4) != 0 ||
        pipe(FStopPipe) != 0) {
        close(FSock);
        FSock = -1;
        return false;
    }
    SetModeNoFollow(FPath, 0600);
    // Must be set before the thread starts, because the thread reads it without a lock.
    FOnMessage = std::move(onMessage);
    FThread = std::make_unique<std::thread>([this] {
        for (;;) {
            // Waits for a connection and for the stop pipe together, without a time limit. Stop
            // needs the pipe to wake the thread.
            pollfd p[2] = {{FSock, POLLIN, 0}, {FStopPipe[0], POLLIN, 0}};
            // After an interruption by a signal, revents are still zero from the initialisation,
            // so the loop falls through both tests and waits again.
            if (poll(p, 2, -1) < 0 && errno != EINTR) return;
            if (p[1].revents) return;
            if (!(p[0].revents & POLLIN)) continue;
            const int c = accept4(FSock, nullptr, nullptr, SOCK_CLOEXEC);
            if (c < 0) continue;
            // Only a process of the same user may speak to the instance.
            ucred cr{};
            socklen_t len = sizeof cr;
            char buf[32] = {};
            if (getsockopt(c, SOL_SOCKET, SO_PEERCRED, &cr, &len) == 0 && cr.uid == geteuid()) {
                pollfd rp{c, POLLIN, 0};
                // A client that connects but sends nothing is dropped after one second. Clients
                // are served one at a time, so this also bounds how long it can hold up others or
                // Stop.
                if (poll(&rp, 1, 1000) > 0) {
                    const ssize_t n = read(c, buf, sizeof buf - 1);
                    uint32_t msg = 0;
                    // Expects the number as decimal text in a single read of at most 31 bytes.
                    // Text that is not a number is dropped without an answer.
                    if (n > 0 && TryStrToUInt(Trim(std::string(buf, static_cast<size_t>(n))), msg) && FOnMessage)
                        FOnMessage(msg);
                }
            }
            close(c);
        }
    });
    return true;
}

// May be called repeatedly, and the destructor calls it as well: descriptors return to -1 and the
// path is emptied. It must not be called from onMessage, since the thread would then try to join
// itself.
void TInstanceListener::Stop()
{
    if (FThread) {
        const char x = 1;
        (void)!write(FStopPipe[1], &x, 1);
        // The join comes before the descriptors are closed because the thread still polls them
        // until it ends.
        FThread->join();
        FThread.reset();
    }
    for (int* fd : {&FSock, &FStopPipe[0], &FStopPipe[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    // With the file gone, a later BroadcastMessage fails to connect and returns false.
    if (!FPath.empty()) unlink(FPath.c_str());
    FPath.clear();
}

// True means the whole number was handed to the socket, not that the receiver acted on it. For
// 1025 it sends the five bytes "1025" and a newline, which the listener trims off.
bool BroadcastMessage(uint32_t msg, const std::string& info)
{
    WriteLogFile(fmt::sprintf("%s=%u [%s]", "BROADCAST", msg, info));
    sockaddr_un sa;
    if (!FillAddr(InstanceSocketPath(info), sa)) return false;
    const int s = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (s < 0) return false;
    bool ok = connect(s, reinterpret_cast<sockaddr*>(&sa), sizeof sa) == 0;
    if (ok) {
        const std::string t = std::to_string(msg) + "\n";
        ok = write(s, t.data(), t.size()) == static_cast<ssize_t>(t.size());
    }
    close(s);
    return ok;
}

bool InstanceChk(TGlobalInfo& g, int32_t maxCount, uint32_t msgNum)
{
    WriteLogFile(fmt::sprintf("ChkInstance=%d Max=%d ", g.InstCount, maxCount));
    // InstCount may equal the limit: with maxCount 1, a count of 1 passes and 2 is refused.
    if (g.InstCount <= maxCount) return true;
    if (isInteractiveUser()) {
        const std::string t = fmt::sprintf("Dieses Programm darf nur %d Mal gestartet werden!", maxCount);
        // Without an interface layer the message goes to the log, so the refusal still leaves a
        // trace.
        if (FInstanceHooks.ShowError) FInstanceHooks.ShowError(t);
        else WriteLogFile(t);
    } else {
        // Started by a scheduler: the running instance is told; it decides itself what to do.
        BroadcastMessage(msgNum, g.AppNam);
        WriteLogFile("Task Scheduler Start");
        FlushLogOf(g);
    }
    // Terminate merely asks for the end; control comes back here, and the caller has to act on the
    // false result.
    if (FInstanceHooks.Terminate) FInstanceHooks.Terminate();
    return false;
}

// --- printers ---

void SetDefPrinter(TGlobalInfo& g, const std::string& name, int32_t orientation)
{
    // Cleared first, so without a valid current printer DefPrinter ends up empty and the
    // orientation is left as it was.
    g.DefPrinter.clear();
    const auto& p = FPrinters;
    if (p.Names.empty() || p.Index < 0 || p.Index >= static_cast<int32_t>(p.Names.size())) return;
    const bool known = std::any_of(p.Names.begin(), p.Names.end(), [&](const std::string& n) { return n == name; });
    // An unknown name falls back to the current printer. The current index itself is not changed
    // by either choice.
    g.DefPrinter = known ? name : p.Names[static_cast<size_t>(p.Index)];
    FPrinters.Orientation = std::clamp(orientation, 0, 1);
}

bool GetCurrPrinter(std::string& name, char& orientation)
{
    const auto& p = FPrinters;
    // Both outputs get defined values before the check, so they can be read even when the result
    // is false.
    name.clear();
    orientation = '0';
    if (p.Names.empty() || p.Index < 0 || p.Index >= static_cast<int32_t>(p.Names.size())) return false;
    name = p.Names[static_cast<size_t>(p.Index)];
    orientation = p.Orientation == 1 ? '1' : '0';
    return true;
}

// --- evaluation settings ---

void StrToReserve(TGlobalInfo& g, std::string text)
{
    // The fields are taken from the local copy of the text in this order, the second argument
    // being the default. The second weight is capped by the first: 25 and 50 give 25, 25 and a
    // remainder of 50.
    g.MvMethod = TMvMethod(std::clamp(IntFromStr(text, 0), 0, 1));
    g.mvWicht[0] = std::clamp(IntFromStr(text, 25), 0, 100);
    g.mvWicht[1] = std::clamp(IntFromStr(text, 50), 0, g.mvWicht[0]);
    // The reserve total divides by 100: the three weights add up to 100.
    g.mvWicht[2] = std::max(0, 100 - g.mvWicht[0] - g.mvWicht[1]);
}

std::string ReserveToStr(const TGlobalInfo& g)
{
    // Writes the third weight too, although StrToReserve does not read it back but computes it
    // from the first two.
    return fmt::sprintf("%d;%d;%d;%d", int(g.MvMethod), g.mvWicht[0], g.mvWicht[1], g.mvWicht[2]);
}

void StrToAdmissble(TGlobalInfo& g, std::string text)
{
    // The order of the groups in the enumeration is the order of the numbers in the text, with
    // ENShortLong last. Reordering the enumeration would change the meaning of stored settings.
    for (int grp = evFC; grp <= evPLT; ++grp)
        g.ENAdmissible[static_cast<size_t>(grp)] = IntFromStr(text, CalcENAdmissible(TEN50160Grp(grp), 365));
    g.ENShortLong = IntFromStr(text, 180);
}

// The first entry is the bare name of rea__; the others read "name:text", with CMvEvtReasTxt
// indexed by the enumeration value.
void FillReasonList(TStringList& sl)
{
    sl.Clear();
    sl.Add(GetMvEvtReasonNam(rea__));
    for (int r = reaPL; r <= reaRD; ++r)
        sl.Add(fmt::sprintf("%s:%s", GetMvEvtReasonNam(TMvEvtReason(r)), CMvEvtReasTxt[static_cast<size_t>(r)]));
}

// HeatNum outside 0..2 uses the nearest end of the table, so 5 reads entry 2.
int32_t GetHrmLimit(const TGlobalInfo& g) { return CHeatHrmLimit[static_cast<size_t>(std::clamp(g.HeatNum, 0, 2))]; }

// Builds a file URL for the map folder, or empties OSMPath if that folder does not exist. "OSM/"
// is appended directly, so ProgDir must end with a separator.
void GeneOpenStreetMapPath(TGlobalInfo& g)
{
    const std::string dir = g.ProgDir + "OSM/";
    std::error_code ec;
    if (!g.ProgDir.empty() && fs::is_directory(dir, ec)) {
        std::string p = dir;
        std::replace(p.begin(), p.end(), '\\', '/');
        g.OSMPath = "file:///" + (p.starts_with("/") ? p.substr(1) : p);
    } else {
        g.OSMPath.clear();
    }
}

// Counts the insertions, deletions and replacements that turn one text into the other, keeping
// just two rows of the distance table. "abc" against "abd" gives 1, and an empty text gives the
// length of the other. Upper and lower case differ, and a character outside the basic plane counts
// as two units.
int32_t Levenshtein(std::string_view s8, std::string_view t8)
{
    // Compared as 16-bit code units.
    const std::string s16 = Utf8ToUtf16LE(s8), t16 = Utf8ToUtf16LE(t8);
    const size_t n = s16.size() / 2, m = t16.size() / 2;
    // Joins two bytes, low byte first. The casts to uint8_t keep bytes above 127 from turning
    // negative.
    auto unit = [](const std::string& b, size_t i) { return uint16_t(uint8_t(b[2 * i]) | (uint8_t(b[2 * i + 1]) << 8)); };
    std::vector<int32_t> prev(m + 1), cur(m + 1);
    for (size_t j = 0; j <= m; ++j) prev[j] = static_cast<int32_t>(j);
    for (size_t i = 1; i <= n; ++i) {
        cur[0] = static_cast<int32_t>(i);
        for (size_t j = 1; j <= m; ++j) {
            const int32_t cost = unit(s16, i - 1) == unit(t16, j - 1) ? 0 : 1;
            cur[j] = std::min({prev[j] + 1, cur[j - 1] + 1, prev[j - 1] + cost});
        }
        // The finished row becomes prev, which is why the result is read from there. With an empty
        // first text the loop does not run and prev still holds the starting row.
        std::swap(prev, cur);
    }
    return prev[m];
}

// Looks for the keyword in the first six lines, in any letter case. A result of 0 can mean a
// missing file, a missing keyword or an unreadable number, so callers cannot tell these apart.
int32_t RevisionOfXML(const std::string& fileName)
{
    std::ifstream in(FSubDir[sdIniPrg] + fileName);
    if (!in) return 0;
    std::string line;
    for (int i = 0; i < 6 && std::getline(in, line); ++i) {
        std::string up;
        for (char c : line) up += UpCaseAZ(c);
        const auto p = up.find("REVISION:");
        if (p == std::string::npos) continue;
        // Skips the nine characters of the keyword and the blank after it; std::min keeps substr
        // from throwing when the line ends there. "$Revision: 12 $" leaves "12 $", and the part
        // before "$" gives 12.
        const std::string rest = line.substr(std::min(line.size(), p + 10));
        const auto d = rest.find('$');
        if (d == std::string::npos) continue;
        if (d == 0) return 0;
        return StrToIntDef(Trim(rest.substr(0, d)), 0);
    }
    return 0;
}

// --- the record's own operations

TColor TGlobalInfo::GetColorList(int32_t nr) const { return mv::GetColorList(*this, nr); }
// The mv:: prefix is required in these forwarders: inside the class the plain name finds the
// member, which hides the free function of the same name.
const TColor* TGlobalInfo::GetColAsPtr(int32_t nr) const { return mv::GetColAsPtr(*this, nr); }
TColor TGlobalInfo::GetColorCurve(int32_t nr, TColor def) const { return mv::GetColorCurve(*this, nr, def); }
TColor TGlobalInfo::GetColorCursor() const { return mv::GetColorCursor(*this); }
TColor TGlobalInfo::GetColorRed() const { return mv::GetColorRed(*this); }
TColor TGlobalInfo::GetColorChange(bool flag) const { return mv::GetColorChange(*this, flag); }
TColor TGlobalInfo::GetColorPenBlue(bool flag) const { return mv::GetColorPenBlue(*this, flag); }
TColor TGlobalInfo::GetColorRedGreen(bool flag) const { return mv::GetColorRedGreen(*this, flag); }
TColor TGlobalInfo::GetColorUpDown(bool flag) const { return mv::GetColorUpDown(*this, flag); }
TColor TGlobalInfo::GetColorNightMode(bool flag) const { return mv::GetColorNightMode(*this, flag); }

void TGlobalInfo::Create() { CreateGlobalInfo(*this); }
void TGlobalInfo::SetStyleInfo(const std::string& name, TColor back, TColor end, TColor btn, TColor btnDisabled,
                               TColor pen, TColor font)
{
    mv::SetStyleInfo(*this, name, back, end, btn, btnDisabled, pen, font);
}

void TGlobalInfo::SetPassword(TPassCheck level) { mv::SetPassword(*this, level); }
bool TGlobalInfo::HasPrivilege(TPrivilege p) const { return mv::HasPrivilege(*this, p); }
TPrivilegeSet TGlobalInfo::StrToPriviledgeSet(std::string_view text) { return mv::StrToPriviledgeSet(text); }
std::string TGlobalInfo::PriviledgeSetToStr(const TPrivilegeSet& set) { return mv::PriviledgeSetToStr(set); }
std::string TGlobalInfo::GetWinUsr() const { return mv::GetWinUsr(*this); }
std::string TGlobalInfo::UserAtHost() const { return mv::UserAtHost(*this); }
std::string TGlobalInfo::GetFileUpdate() const { return mv::GetFileUpdate(*this); }
bool TGlobalInfo::IsLocalMachine(std::string_view addrOrHost) const { return mv::IsLocalMachine(*this, addrOrHost); }
void TGlobalInfo::ReplaceIP(std::string_view ip) { mv::ReplaceIP(*this, ip); }

std::string TGlobalInfo::GetPrgVers() { return mv::GetPrgVers(); }
void TGlobalInfo::DefaulInfo(TStringList& sl, const std::string& dbVer) const { mv::DefaulInfo(*this, sl, dbVer); }
void TGlobalInfo::BasicProgInfo(const std::string& sqlName, const std::string& dbVer) const
{
    mv::BasicProgInfo(*this, sqlName, dbVer);
}
std::string TGlobalInfo::GetMainCaption(const std::string& extra) const { return mv::GetMainCaption(*this, extra); }
void TGlobalInfo::DirectoryInfo() const { mv::DirectoryInfo(*this); }
std::string TGlobalInfo::UIntArrAsStr(const std::vector<uint32_t>& arr, int32_t highIdx)
{
    return mv::UIntArrAsStr(arr, highIdx);
}
void TGlobalInfo::OnExcept() const { mv::OnExcept(*this); }
void TGlobalInfo::Destroy(const std::string& text) { DestroyGlobalInfo(*this, text); }

bool TGlobalInfo::BroadcastMessage(uint32_t msg, const std::string& info) { return mv::BroadcastMessage(msg, info); }
bool TGlobalInfo::InstanceChk(int32_t maxCount, uint32_t msgNum) { return mv::InstanceChk(*this, maxCount, msgNum); }

void TGlobalInfo::SetDefPrinter(const std::string& name, int32_t orientation)
{
    mv::SetDefPrinter(*this, name, orientation);
}
// Reads the shared FPrinters rather than this record, so the result is the same for every record.
bool TGlobalInfo::GetCurrPrinter(std::string& name, char& orientation) { return mv::GetCurrPrinter(name, orientation); }

// The text is passed by value and moved on because the parser uses up its own copy.
void TGlobalInfo::StrToReserve(std::string text) { mv::StrToReserve(*this, std::move(text)); }
std::string TGlobalInfo::ReserveToStr() const { return mv::ReserveToStr(*this); }
void TGlobalInfo::StrToAdmissble(std::string text) { mv::StrToAdmissble(*this, std::move(text)); }
void TGlobalInfo::FillReasonList(TStringList& sl) { mv::FillReasonList(sl); }
int32_t TGlobalInfo::GetHrmLimit() const { return mv::GetHrmLimit(*this); }
void TGlobalInfo::GeneOpenStreetMapPath() { mv::GeneOpenStreetMapPath(*this); }
int32_t TGlobalInfo::Levenshtein(std::string_view s, std::string_view t) { return mv::Levenshtein(s, t); }
int32_t TGlobalInfo::RevisionOfXML(const std::string& fileName) { return mv::RevisionOfXML(fileName); }

} // namespace mv
