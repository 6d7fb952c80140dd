// The command scripts of the memory overview and the parsers of the device's answers to them.
#include "MviGraphMemory.h"

#include "MvSettingStr.h"
#include "MviClassAnswer.h"
#include "MviClassConvert.h"
#include "MviClassRecEvt.h"

#include <fmt/printf.h>

#include <algorithm>

namespace mv {

namespace mv_graphmemcmds_detail {

// Builds the text scripts that query or change the device's data classes and decodes the answers
// into the members that the drawing reads. The read and release scripts are returned to the
// caller, while the menu actions and the LED and relay resets go out through OnGetFlags. No action
// changes a flag of the class itself: a switched state shows only after its answer has gone
// through one of the Set methods. The parsers take their fields in the order in which the matching
// query asks for them and put a default in place of an unreadable number, so a query and its
// parser must change together.
constexpr std::string_view CCrLf = "\r\n";

// The next line of the answer (up to CR LF, the rest when there is none); the text loses it.
std::string MemCmdLine(std::string_view& s)
{
    const size_t p = s.find(CCrLf);
    std::string line(s.substr(0, p));
    // Skipping two characters steps over both CR and LF. Without a separator the view becomes
    // empty, which is what ends the loops of the callers.
    s = p == std::string_view::npos ? std::string_view() : s.substr(p + 2);
    return line;
}

// Works like MemCmdLine with ";" as separator. On an empty view it returns an empty string, so
// reading past the last field is allowed and MemCmdInt then yields its default.
std::string MemCmdField(std::string_view& s)
{
    const size_t p = s.find(';');
    std::string f(s.substr(0, p));
    s = p == std::string_view::npos ? std::string_view() : s.substr(p + 1);
    return f;
}

// The default covers text that is no number as well as an empty field, so callers cannot tell a
// missing value from a garbled one.
int32_t MemCmdInt(std::string_view s, int32_t def)
{
    int32_t v = 0;
    return TryStrToInt(Trim(s), v) ? v : def;
}

// A number counts as true unless it is 0; text that is no number is true only if it reads "true",
// compared without regard to case.
bool MemCmdBool(std::string_view s)
{
    const std::string t = Trim(s);
    int32_t v = 0;
    if (TryStrToInt(t, v)) return v != 0;
    return SameTextAZ(t, "true");
}

// Puts CR LF between the lines but not after the last one, unlike GetDelMemCmd, which ends each
// line with it.
std::string JoinLines(std::initializer_list<std::string> lines)
{
    std::string r;
    for (const std::string& l : lines) {
        if (!r.empty()) r += CCrLf;
        r += l;
    }
    return r;
}

// Clears FLocalRead at the end of a script, also when building it fails.
struct TLocalReadScope {
    // A reference to the graph's member, so the scope object must not outlive the graph. The
    // destructor writes false and not the former value: a nested scope would clear the flag for
    // the outer one too.
    bool& flag;
    explicit TLocalReadScope(bool& f) : flag(f) { flag = true; }
    ~TLocalReadScope() { flag = false; }
};

} // namespace mv_graphmemcmds_detail
using namespace mv_graphmemcmds_detail;

// Turns the 0xFFFF of MvClassToID into 0, so that callers need just one test, id <= 0, before they
// put the number into a command or compute a table offset from it.
int32_t TMviGraphMemory::ClassID(TDataClass Cls) const
{
    const uint16_t id = MvClassToID(Cls, FMvVirtuVer);
    return id == 0xFFFF ? 0 : static_cast<int32_t>(id);
}

// ---------------------------------------------------------------------------------------------
// Scripts

namespace mv_graphmemcmds_detail {
// Cuts the handle to 32 bits and widens it again, so that "%d" prints it without a sign:
// 0xFFFFFFFF gives 4294967295 and not -1.
int64_t Hdl(uintptr_t h) { return static_cast<int64_t>(static_cast<uint32_t>(h)); }
} // namespace mv_graphmemcmds_detail

// The memory size (kind 2) is asked before the memory table (kind 6), because SetMemValue clamps
// the table's entries to the size that SetUpdateTime has stored. The lines for the voltage of one
// or both bus bars depend on the hardware, the last one on the variant.
std::string TMviGraphMemory::GetReadMemRec()
{
    const int64_t h = Hdl(FHandle);
    std::string r = fmt::sprintf("%d;2;%sHandle#,date//,%sBMemSize#", h, FPreCommand, FPreCommand);
    r += CCrLf;
    r += fmt::sprintf("%d;6;%s %s.MEM 0 *", h, FMviConvert->GetFread(), FPreCommand);
    if (FMvHardware == hwMvUI || FMvHardware == hwMvUU) {
        r += CCrLf;
        r += fmt::sprintf("%d;9;mviUC1#,mviLType1#,mviRunEvl1#", h);
    }
    if (FMvHardware == hwMvUU) {
        r += CCrLf;
        r += fmt::sprintf("%d;10;mviUC2#,mviLType2#,mviRunEvl2#", h);
    }
    r += CCrLf;
    r += fmt::sprintf("%d;11;%sBENum#,%sBANum#", h, FPreCommand, FPreCommand);
    if (FMvVirtuVer == mviU3 || FMvVirtuVer == mviI3) {
        r += CCrLf;
        r += fmt::sprintf("%d;14;mviCycPhr#", h);
    }
    return r;
}

// One line with seven queries. SetRelayStatus tells the seven answer lines apart by position
// alone, so their order here is fixed.
std::string TMviGraphMemory::GetReadLEDState()
{
    const std::string& p = FPreCommand;
    return fmt::sprintf("%d;3;%sleds## * 0,%sleds## * 1,%sled## *,%srel## *,%sbin## *,%sbinL## * 0,%sbinL## * 1",
                        Hdl(FHandle), p, p, p, p, p, p, p);
}

// With FLocalRead set, only the class's own lines come back, each with CR LF in front, or an empty
// string if the variant lacks the class. Otherwise the LED and status queries go first, so that a
// single class can be read on its own.
std::string TMviGraphMemory::GetReadMemCls(TDataClass Cls)
{
    std::string r = FLocalRead ? std::string() : GetReadLEDState() + std::string(CCrLf) + GetReadMemRec();
    const int32_t id = ClassID(Cls);
    if (id <= 0) return r;
    const int64_t h = Hdl(FHandle);
    const int64_t cls = Cls;
    r += CCrLf;
    // The class travels in the upper bits of the kind: class value 12 with kind 7 gives 7 + 65536
    // * 12 = 786439. The command text uses the device number instead, which differs from the class
    // value.
    r += fmt::sprintf("%d;%d;FSP# %s.%d,%sRunRec# %d", h, 7 + 65536 * cls, FPreCommand, id, FPreCommand, id);
    r += CCrLf;
    r += fmt::sprintf("%d;%d;%s %sC.%d 0 *", h, 8 + 65536 * cls, FMviConvert->GetFread(), FPreCommand, id);
    if ((FMvVirtuVer == mviU3 || FMvVirtuVer == mviI3 || FMvVirtuVer == mviI4) && CMvRecABSSet.Contains(Cls)) {
        const char letter = CMvRecSpeci[MvRecFromCls(Cls)].Kenn;
        r += CCrLf;
        r += fmt::sprintf("%d;%d;%sRec%cBM%d#", h, 12 + 65536 * cls, FPreCommand, letter,
                          CMvBusBarID[CMvBB2Set.Contains(Cls) ? ltg2 : ltg1]);
    }
    return r;
}

// The scope keeps GetReadMemCls from repeating the status queries for each class. Since a class
// text starts with CR LF itself, an empty line stands before each class.
std::string TMviGraphMemory::GetReadMemCmd()
{
    TLocalReadScope scope(FLocalRead);
    std::string r = GetReadMemRec();
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const std::string cs = GetReadMemCls(TDataClass(c));
        if (cs.empty()) continue;
        r += CCrLf;
        r += cs;
    }
    r += CCrLf;
    r += GetReadLEDState();
    return r;
}

// Sets the block size of each held class to 0, each inside its own BOpen and BClose. Classes in
// CMvLeitSet and those that already have no blocks are passed over; if none remains, only the
// SysOpen line is returned.
std::string TMviGraphMemory::GetDelMemCmd()
{
    TLocalReadScope scope(FLocalRead);
    const int64_t h = Hdl(FHandle);
    std::string r = fmt::sprintf("%d;0;SysOpen", h) + std::string(CCrLf);
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const TDataClass cls = TDataClass(c);
        const TMemClass* mc = FMemLst.FindByMviCls(cls);
        const int32_t id = ClassID(cls);
        // a class the device has no number for is left alone
        if (!mc || CMvLeitSet.Contains(cls) || mc->BSize <= 0 || id <= 0) continue;
        r += fmt::sprintf("%d;0;%sBOpen# %d", h, FPreCommand, id) + std::string(CCrLf);
        r += fmt::sprintf("%d;0;%sBSize %d=%d", h, FPreCommand, id, 0) + std::string(CCrLf);
        r += fmt::sprintf("%d;0;%sBClose", h, FPreCommand) + std::string(CCrLf);
    }
    return r;
}

std::string TMviGraphMemory::GetTrgBus(TMvBusBar BB) { return fmt::sprintf("%d;0;mviRecTrg%d#", Hdl(FHandle), CMvBusBarID[BB]); }

// Asks for the opposite of the last known state: with FEvl1 true the command ends in "=0".
std::string TMviGraphMemory::GetStatEvlBus(TMvBusBar BB)
{
    return BB == ltg1 ? fmt::sprintf("%d;0;mviRunEvl1=%d", Hdl(FHandle), int32_t{CBoolValue[!FEvl1]})
                      : fmt::sprintf("%d;0;mviRunEvl2=%d", Hdl(FHandle), int32_t{CBoolValue[!FEvl2]});
}

// ---------------------------------------------------------------------------------------------
// Actions of the class menu

void TMviGraphMemory::RunScript(const std::string& Cmd, bool ReRead)
{
    if (OnGetFlags) OnGetFlags(this, Cmd, ReRead);
}

// The line holds two commands, one that sets the flag and one that queries it. The memory is not
// read again, so the new state has to come in through SetRunRec.
void TMviGraphMemory::SwitchStopClass()
{
    if (!OnGetFlags || !FMemCls || FMemCls->ID <= 0) return;
    const int32_t id = FMemCls->ID;
    RunScript(fmt::sprintf("%d;13;mviRunRec %d=%d,mviRunRec %d", Hdl(FHandle), id, int32_t{CBoolValue[!FMemCls->RunRec]}, id), false);
}

// Works on a whole bus bar and not on one class, hence no check of the device number. Any class
// other than mv_Day_1 and mv_Evt_1 selects bus bar 2.
void TMviGraphMemory::SwitchStatistic()
{
    if (!OnGetFlags || !FMemCls) return;
    const bool bus1 = FMemCls->Cls == mv_Day_1 || FMemCls->Cls == mv_Evt_1;
    RunScript(GetStatEvlBus(bus1 ? ltg1 : ltg2), true);
}

void TMviGraphMemory::SwitchRecordMode()
{
    if (!OnGetFlags || !FMemCls || FMemCls->ID <= 0) return;
    const int64_t h = Hdl(FHandle);
    const int32_t id = FMemCls->ID;
    RunScript(JoinLines({fmt::sprintf("%d;0;SysOpen", h), fmt::sprintf("%d;0;%sBOpen# %d", h, FPreCommand, id),
                         fmt::sprintf("%d;1;%sBMode %d=%d", h, FPreCommand, id, int32_t{CBoolValue[!FMemCls->RecMode]}),
                         fmt::sprintf("%d;0;%sBClose", h, FPreCommand)}),
              true);
}

// Without the background memory a single BReset is enough. With it the block size is set to 0 and
// then back to its old value, in two separate open and close pairs. The old size comes from
// FMemCls, so it must be current: with 1200 blocks the script holds "=0" and later "=1200".
void TMviGraphMemory::ClearClass(bool WithBack)
{
    if (!OnGetFlags || !FMemCls || FMemCls->BSize <= 0 || FMemCls->ID <= 0) return;
    const int64_t h = Hdl(FHandle);
    const int32_t id = FMemCls->ID;
    const std::string& p = FPreCommand;
    if (!WithBack) {
        RunScript(JoinLines({fmt::sprintf("%d;0;SysOpen", h), fmt::sprintf("%d;0;%sBReset# %d", h, p, id)}), true);
        return;
    }
    RunScript(JoinLines({fmt::sprintf("%d;0;SysOpen", h), fmt::sprintf("%d;0;%sBOpen# %d", h, p, id),
                         fmt::sprintf("%d;0;%sBSize %d=%d", h, p, id, 0), fmt::sprintf("%d;0;%sBClose", h, p),
                         fmt::sprintf("%d;0;%sBOpen# %d", h, p, id),
                         fmt::sprintf("%d;0;%sBSize %d=%d", h, p, id, FMemCls->BSize),
                         fmt::sprintf("%d;0;%sBClose", h, p)}),
              true);
}

// The first half of ClearClass with background: the size stays at 0, so the class gives up its
// memory.
void TMviGraphMemory::DropClass()
{
    if (!OnGetFlags || !FMemCls || FMemCls->BSize <= 0 || FMemCls->ID <= 0) return;
    const int64_t h = Hdl(FHandle);
    const int32_t id = FMemCls->ID;
    const std::string& p = FPreCommand;
    RunScript(JoinLines({fmt::sprintf("%d;0;SysOpen", h), fmt::sprintf("%d;0;%sBOpen# %d", h, p, id),
                         fmt::sprintf("%d;0;%sBSize %d=%d", h, p, id, 0), fmt::sprintf("%d;0;%sBClose", h, p)}),
              true);
}

// ---------------------------------------------------------------------------------------------
// Answers

void TMviGraphMemory::SetUpdateTime(const std::string& Ans)
{
    std::string_view s = Ans;
    FMviHandle = static_cast<uint16_t>(MemCmdInt(MemCmdLine(s), 0));
    const std::string dt = MemCmdLine(s);
    try {
        FLastUpdate = KRINGDateTimeToDateTim(Trim(dt));
    } catch (const std::exception&) {
        // an unreadable device time leaves the last one
    }
    int32_t v = 0;
    // An unreadable or negative size falls back to the default, but 0 is accepted, so code that
    // divides by FMemSize must allow for it.
    FMemSize = TryStrToInt(Trim(s), v) && v >= 0 ? static_cast<uint32_t>(v) : CMvMemSizeDef;
}

void TMviGraphMemory::SetUCEvl(const std::string& Ans, float& UC, int32_t& LT, bool& Evl)
{
    std::string_view s = Ans;
    double uc = 0;
    // The device writes a "." whatever number format the user has set, so the separator is given
    // explicitly.
    UC = TryStrToFloat(Trim(MemCmdLine(s)), uc, '.') ? static_cast<float>(uc) : 0.0F;
    LT = MemCmdInt(MemCmdLine(s), 3);
    Evl = MemCmdBool(MemCmdField(s));
}

void TMviGraphMemory::SetUCEvl1(const std::string& Ans) { SetUCEvl(Ans, FUC1, FLT1, FEvl1); }
void TMviGraphMemory::SetUCEvl2(const std::string& Ans) { SetUCEvl(Ans, FUC2, FLT2, FEvl2); }

void TMviGraphMemory::SetMviCycPhr(const std::string& Ans) { FmviCycPhr = MemCmdInt(Ans, 6); }

void TMviGraphMemory::SetRelayStatus(const std::string& Ans)
{
    std::string_view s = Ans;
    for (int line = 1; line <= 7 && !s.empty(); ++line) {
        // The copy must live as long as the view on it, which the inner loop shortens field by
        // field.
        const std::string keep = MemCmdLine(s);
        std::string_view f = keep;
        const int count = line <= 3 ? 6 : 16;
        for (int k = 0; k < count; ++k) {
            const int32_t v = MemCmdInt(MemCmdField(f), 0);
            const auto u = static_cast<size_t>(k);
            switch (line) {
            case 1: FLEDStat[u].ColStatOff = static_cast<TLEDColor>(std::clamp(v, 0, 255)); break;
            case 2: FLEDStat[u].ColStatOn = static_cast<TLEDColor>(std::clamp(v, 0, 255)); break;
            case 3: FLEDStat[u].Stat = static_cast<TLEDColor>(std::clamp(v, 0, 3)); break;
            case 4: FRelStat[u] = v != 0 ? colRelRed : colRelOff; break;
            case 5: FBINStat[u].Statu = v != 0; break;
            case 6: FBINStat[u].Logik = v; break;
            default: FBINStat[u].Logik += 2 * v; break;
            }
        }
    }
    BildToMonitor();
}

// Line breaks are dropped first, since they may fall in the middle of the hex digits. If nothing
// can be decoded, the list and the picture stay as they are.
void TMviGraphMemory::SetMemValue(const std::string& Ans)
{
    std::string hex;
    hex.reserve(Ans.size());
    for (char ch : Ans)
        if (ch != '\r' && ch != '\n') hex += ch;
    const TBytes bytes = FMviConvert->Convert(hex);
    if (bytes.empty()) return;
    for (size_t c = 0; c < EnumCount<TDataClass>; ++c) {
        const TDataClass cls = TDataClass(c);
        const int32_t id = ClassID(cls);
        if (id <= 0) continue;
        // Two bytes of handle precede the table, then each device number has eight bytes, start
        // and size. Number 3 begins at (3 - 1) * 8 + 2 = 18, with its size at 22.
        const size_t j = static_cast<size_t>(id - 1) * 8 + 2;
        // an entry needs its eight bytes: one cut off by the end of the answer is skipped
        if (j + 8 > bytes.size()) continue;
        const uint32_t start = std::min(KonvertMviDWord(TByteSpan(bytes).subspan(j, 4)), FMemSize);
        const uint32_t size = std::min(KonvertMviDWord(TByteSpan(bytes).subspan(j + 4, 4)), FMemSize);
        SetMemory(FMvVirtuVer, id, cls, start, size);
    }
    CalculateMemFree();
    BildToMonitor();
}

// Takes the fill level from the first line and the running flag from the rest, as the kind 7 query
// asks for them. It does not redraw.
void TMviGraphMemory::SetFillSize(TDataClass Cls, const std::string& Ans)
{
    TMemClass* mc = FMemLst.FindByMviCls(Cls);
    if (!mc) return;
    std::string_view s = Ans;
    mc->Fill = MemCmdInt(MemCmdLine(s), 0);
    mc->RunRec = MemCmdInt(s, 0) == 1;
}

void TMviGraphMemory::SetBackMem(TDataClass Cls, const std::string& Ans)
{
    // -1 stands for an unknown background count, as opposed to a real 0.
    if (TMemClass* mc = FMemLst.FindByMviCls(Cls)) mc->Back = MemCmdInt(Ans, -1);
}

// Parses the command's echo: "mviRunRec 6 = 0" loses everything up to the first blank and then the
// other blanks, leaving "6=0". The blanks must go before the search for "=", so that both
// spellings read alike.
void TMviGraphMemory::SetRunRec(const std::string& Ans)
{
    const size_t blank = Ans.find(' ');
    std::string rest = blank == std::string::npos ? std::string() : Ans.substr(blank + 1);
    rest.erase(std::remove(rest.begin(), rest.end(), ' '), rest.end());
    const size_t eq = rest.find('=');
    const int32_t id = MemCmdInt(rest.substr(0, eq), 1);
    const std::string flag = eq == std::string::npos ? std::string() : rest.substr(eq + 1);
    if (TMemClass* mc = FMemLst.FindByClsID(id)) mc->RunRec = MemCmdInt(flag, 0) == 1;
    BildToMonitor();
}

void TMviGraphMemory::SetConfRec(TDataClass Cls, const std::string& Ans)
{
    const TBytes bytes = FMviConvert->Convert(Ans);
    // a refused record would leave the previous class's values in the decoder: nothing is copied
    if (!FConfVirtuVer->AnalyseConfigRec(bytes)) return;
    TMemClass* mc = FMemLst.FindByMviCls(Cls);
    if (!mc) return;
    const TConfVirtuVer& cv = *FConfVirtuVer;
    mc->MviHdl = cv.FMvStaHdl;
    mc->ClsHdl = cv.FMvClsHdl;
    mc->AI = cv.FAbsIdx;
    mc->ChNum = cv.FChanNumber;
    mc->BSize = cv.FIndexNumber;
    mc->ISize = cv.FIndexSize;
    mc->FI = cv.FFstIdx;
    mc->LI = cv.FLastIdx;
    mc->RecMode = cv.FMode == 1;
    mc->RunRec = cv.FState == 1;
    mc->FirstTime = cv.FFstTS;
    mc->LastTime = cv.FLastTS;
    BildToMonitor();
}

// Builds one line that first sets each signal number of the answer to 0 and then the LED or relay
// itself. The answer "3;0;12" for LED 2 gives "5;1;mvisgnl 3 0=0;mvisgnl 12 0=0;mviled 2=0" with
// handle 5; fields that are 0 or no number are left out.
void TMviGraphMemory::SetMvMeld(const std::string& Ans, const char* Word, int32_t Nr)
{
    if (!OnGetFlags) return;
    std::string r = fmt::sprintf("%d;1", Hdl(FHandle));
    std::string_view s = Ans;
    while (!s.empty()) {
        const int32_t v = MemCmdInt(MemCmdField(s), 0);
        if (v > 0) r += fmt::sprintf(";mvisgnl %d 0=0", v);
    }
    OnGetFlags(this, fmt::sprintf("%s;%s %d=0", r, Word, Nr), true);
}

void TMviGraphMemory::SetLEDFlags(const std::string& Ans, int32_t Nr) { SetMvMeld(Ans, "mviled", Nr); }
void TMviGraphMemory::SetRelFlags(const std::string& Ans, int32_t Nr) { SetMvMeld(Ans, "mvirel", Nr); }

} // namespace mv
