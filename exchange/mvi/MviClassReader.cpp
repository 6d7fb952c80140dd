/*
 * Reads one data class of a measuring station from the ring buffer on the device: it builds the
 * request texts, decodes the answers and renders the records as text or numbers. AnalyseConfig
 * takes over the ring limits and picks a start position, AnalyseChMap fills the channel IDs, and
 * AllocSymByID completes the channels and opens the gate for GetReadStr. After that GetReadStr and
 * AnalyseValues alternate. They share FNextIdx, an absolute record number that is reduced modulo
 * the ring size only when a command is built, and FNextAction, which tells the caller what to
 * request next. A changed class handle resets the position, so configuration and channel map are
 * needed again.
 */
#include "MviClassReader.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

// Indexed by the numeric value of TNextAction, so the order must follow the enum. An enumerator
// added without a colour here would compile and get a zero colour.
const std::array<TColor, EnumCount<TNextAction>> CNextActCol = {
    clWindowText, clWindowText, clWindowText, clWindowText, clRed, clRed, clGreen, clWindowText};

namespace {

constexpr double CMSecDay = 86400000.0;

// A TDateTime counts days, so the difference is scaled by 24 * 60 * 60 * 1000. The result is
// negative for a time in the future.
double MSecsSince(TDateTime dt) { return (TM.Now() - dt) * CMSecDay; }

// The first line of an answer (up to CR LF) and the rest, without copying the rest.
std::pair<std::string_view, std::string_view> SplitFirstLine(std::string_view Val)
{
    // Without a CR LF the whole text is the first line and the rest is empty. Both views point
    // into the caller's text and are valid only as long as that lives.
    const size_t p = Val.find("\r\n");
    if (p == std::string_view::npos) return {Val, {}};
    return {Val.substr(0, p), Val.substr(p + 2)};
}

} // namespace

TMviVal::TMviVal(bool Bin, TDataClass Cls, const TMvVerNum& VN)
{
    if (Bin)
        FConfBinHex = std::make_unique<TMviConvertBin>();
    else
        FConfBinHex = std::make_unique<TMviConvertHex>();
    // The converter and FConfVV must exist before BuildReadCmds runs below, because that asks the
    // converter for its read command.
    FConfVV = std::make_unique<TConfVirtuVer>(VN);
    FMvCls = Cls;
    FMvTmBase = CMvTmBase[Cls];
    FMvTmStep = std::max<uint32_t>(2, CMvTmStep[Cls]);
    // The timeout is five steps, held between 60 and 255 seconds: a step of 2 gives 10 and becomes
    // 60, 30 gives 150, and 60 gives 300 and becomes 255.
    FMvTmOutStep = std::clamp<uint32_t>(5 * FMvTmStep, 60, 255);
    FFldSepa = SQLSyntax ? SQLSyntax->FieldSepa() : std::string(1, CComma);
    FStatKenn = VN.SK;
    BuildReadCmds();
    FFrqNom = float(CNomFrq[0]);
    // Dating the last data 20 seconds back lets GetCheckNext ask for classes with a shorter step
    // without first waiting a full step.
    FDTLastData = TM.Now() - 20.0 / 86400.0;
    FSQLMinDT = FSQLMaxDT = EncodeDate(2000, 1, 1);
    // The same start of 2000 as above, here as seconds since 1970 scaled to nanoseconds.
    FMviKTmStamp.TSLoc = 946684800LL * CNanoPerSec;
    // Safety distance used by GetReadStr when it has to jump forward: short-term rings are
    // refilled while being read, so the new position must not sit right at the oldest slot.
    FSecureIdx = IsShortTerm() ? 10 : 0;
}

void TMviVal::Log(const std::string& Text) const
{
    if (OnInfoString) OnInfoString(Text);
}

// ---------------------------------------------------------------------------------------------
// Names

std::string TMviVal::MvClassName() const { return GeneClsShortName(FMvCls, MvHardware()); }

std::string TMviVal::FullStatName() const
{
    std::string s = LowerCaseAZ(NrToKennEmpty(FStatKenn, CUnderLn));
    if (FGlobal.ExtID) s += FStatName;
    return s;
}

std::string TMviVal::StatClsName() const { return FullStatName() + "/" + MvClassName(); }

std::string TMviVal::BBExt() const
{
    std::string s;
    if (MvHardware() == hwMvUU) {
        s = CUnderLn;
        s += std::to_string(CMvBusBarID[MvBusBar()]);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// Commands

void TMviVal::BuildReadCmds()
{
    // Both prefixes are cached with the station code and the transfer format in them, so they have
    // to be rebuilt when the station changes, as SetStatKenn does.
    FRead = StationCode() + FConfBinHex->GetFread();
    FReadAI = fmt::sprintf("%s%s,%s", StationCode(), fmt::sprintf("%sAbsIndex# %d", FPreFixCmd, MvClassID()),
                           FConfBinHex->GetFread());
}

std::string TMviVal::GetAbsIdxStr()
{
    FLastCmd = fmt::sprintf("%sAbsIndex# %d", FPreFixCmd, MvClassID());
    return FLastCmd;
}

std::string TMviVal::GetConfStr()
{
    FLastCmd = fmt::sprintf("%sfsp# %s.%d,%s %sc.%d 0 *", StationCode(), FPreFixCmd, MvClassID(), FRead, FPreFixCmd,
                            MvClassID());
    return FLastCmd;
}

std::string TMviVal::GetMapStr()
{
    FLastCmd = fmt::sprintf("%s %sm.%d 0 *", FRead, FPreFixCmd, MvClassID());
    return FLastCmd;
}

std::string TMviVal::GetReadStr()
{
    // No request is built until AllocSymByID has resolved all channels; callers must expect an
    // empty text.
    if (!FReadyForData) return {};
    const int32_t pos = MvIndex();
    // A short-term class that has already read more than one ring's worth of records asks with an
    // open end. Otherwise the length of one record is requested in units of 16 bytes, rounded up:
    // 100 bytes give (100 + 15) / 16 = 7.
    if (IsShortTerm() && int64_t(FReadRecs) > BSize())
        FLastCmd = fmt::sprintf("%s %s.%d %d *", FReadAI, FPreFixCmd, MvClassID(), pos);
    else
        FLastCmd = fmt::sprintf("%s %s.%d %d %d", FReadAI, FPreFixCmd, MvClassID(), pos,
                                (std::max(0, FConfVV->FIndexSize) + 15) / 16);
    // The slot was overwritten on the device: the next command starts behind the write position.
    if (int64_t(FNextIdx) < int64_t(AI()) - BSize()) {
        // The command above still carries the old position; only the next one uses this value.
        // With AI 1000, ring size 100 and distance 10, any position below 900 moves to 910. The
        // cap at AI + 1 matters for rings smaller than the distance: size 5 would give 1005 and is
        // held at 1001.
        FNextIdx = int32_t(std::min<int64_t>(int64_t(AI()) + FSecureIdx - BSize(), int64_t(AI()) + 1));
        ++FCorrIdx;
    }
    ++FReadNum;
    return FLastCmd;
}

std::string TMviVal::GetClearCommand() const
{
    return fmt::sprintf("%sSysOpen,%sBRESET# %d", StationCode(), FPreFixCmd, MvClassID());
}

std::string TMviVal::GetClearInfo() const { return fmt::sprintf("%s [Idx=%d]", MvClassName(), FNextIdx); }

// ---------------------------------------------------------------------------------------------
// Ring indexes

bool TMviVal::GetMvClsRdy() const
{
    // Ready means a known ring size, a valid first index and a loaded channel map. The classes in
    // the two sets are exempt from the map.
    return BSize() > 0 && FI() >= 0 && (!FMvValue.empty() || CMvEvtSet.Contains(FMvCls) || CMvRecCSet.Contains(FMvCls));
}

int32_t TMviVal::GetMvIndex() const
{
    // The check also protects the modulo below from a ring size of zero. Position 250 in a ring of
    // 100 is slot 50.
    if (!MvClsRdy() || FNextIdx < 0) return -1;
    return (FNextIdx % BSize()) * 32768;
}

int32_t TMviVal::GetIndexCount() const
{
    if (!MvClsRdy()) return 0;
    // Counts from first to last slot inclusive, across the wrap: size 100, first 90, last 9 gives
    // (9 + 100 - 90) % 100 + 1 = 20.
    return int32_t(((int64_t(LI()) + BSize() - FI()) % BSize()) + 1);
}

int32_t TMviVal::GetAbsStart() const
{
    if (BSize() <= 0) return 0;
    // Absolute number at which the ring turn before the current one began: AI 1050 with size 100
    // gives 100 * 10 - 100 = 900. In the first turn the result is negative and is clamped to 0.
    const int64_t v = int64_t(BSize()) * (AI() / uint32_t(BSize())) - BSize();
    return int32_t(std::clamp<int64_t>(v, 0, INT32_MAX));
}

// Idx counts from GetAbsStart, not from zero: with a start of 900, passing 20 sets the position to
// 920.
void TMviVal::SetNextIndex(int32_t Idx) { FNextIdx = int32_t(std::clamp<int64_t>(int64_t(Idx) + GetAbsStart(), INT32_MIN, INT32_MAX)); }

void TMviVal::IncNextIndex()
{
    if (MvClsRdy()) ++FNextIdx;
}

bool TMviVal::GetDataAvail() const { return FNextIdx >= 0 && int64_t(FNextIdx) <= int64_t(AI()); }

void TMviVal::GetTSMvData(TMvTimeStamp& TS1, TMvTimeStamp& TS2) const
{
    TS1 = FConfVV->FFstTS;
    TS2 = FConfVV->FLastTS;
}

// ---------------------------------------------------------------------------------------------
// State

void TMviVal::SetNextAction(TNextAction Val)
{
    // This overrides whatever action was requested: four or more faulty answers without a record
    // since the last configuration mark the class as not ready.
    if (FErrCnt >= 4 && FReadRecs == 0 && int64_t(AI()) >= FNextIdx)
        FNextAction = nxClsNotRdy;
    else if (Val != nxGetData)
        FNextAction = Val;
    else
        FNextAction = (FSQLAvail && MvClsRdy()) ? nxGetData : nxNoData;
}

void TMviVal::SetClsHandle(uint16_t Val)
{
    // An unchanged handle must leave the reading position alone, since AnalyseChMap calls this for
    // each map it receives.
    if (Val == FMvClsHdl) return;
    const uint16_t old = FMvClsHdl;
    // Bulk files are emptied while the old handle and table name are still set. A zero handle
    // means nothing was assigned yet, so there is neither a file to empty nor a change to report.
    if (old != 0) EmptyBulkFiles();
    // Invalid until a caller sets a start; AnalyseConfig does so after this call.
    FNextIdx = -1;
    FMvClsHdl = Val;
    FNextAction = nxGetConf;
    FSQLTblExist = false;
    // Must follow the assignment of the new handle, so that the name is generated for the new
    // state.
    GeneSQLTableName();
    Log(fmt::sprintf("NEW_TABLE: CLS=%s ID=%s TBL=%s", MvClassName(), FullStatName(),
                     Trim(FSQLTblNam).empty() ? std::string(CEmpty) : FSQLTblNam));
    if (OnClsHdlChange && old != 0) OnClsHdlChange(this, old, Val, FStatKenn, FTag);
}

void TMviVal::SetStatHandle(uint16_t Val)
{
    if (Val != FMvStatHdl) FMvStatHdl = Val;
}

void TMviVal::SetStatKenn(TStatKenn Val)
{
    FStatKenn = Val;
    BuildReadCmds();
}

void TMviVal::SetOffline(bool Val)
{
    FOffline = Val;
    // Starts again from the table, which drops an interval set by AnalyseBB_UC. Only classes that
    // are not short-term are slowed to 30 seconds when offline; the timeout keeps its value from
    // the constructor.
    FMvTmStep = CMvTmStep[FMvCls];
    if (Val && !IsShortTerm()) FMvTmStep = 30;
}

void TMviVal::SetPlannedSwitch(int32_t Minutes)
{
    // Kept in seconds between ten minutes and one day: 5 minutes become 600, 2000 minutes become
    // 86400.
    FPlanSwitch = int32_t(std::clamp<int64_t>(int64_t(Minutes) * 60, 600, 86400));
}

bool TMviVal::GetCheckNext() const
{
    // There are two reasons to ask again: the regular step has passed and the class is not
    // waiting, or records are still pending. The second applies after 2 seconds and even in
    // nxWait, so a backlog is worked off faster than the step.
    const double ms = MSecsSince(FDTLastData);
    return (FNextAction != nxWait && ms > double(FMvTmStep) * 1000.0) || (ms > 2000 && int64_t(AI()) >= FNextIdx);
}

bool TMviVal::GetCheckTimeOut() const { return MSecsSince(FDTLastData) > double(FMvTmOutStep) * 1000.0; }

int32_t TMviVal::LastCmdDiff() const { return int32_t(MSecsSince(FDTLastData) / 1000.0); }

// Restarts the clock without any data having arrived, so the timeout is not reported again at
// once. The step in GetCheckNext starts anew as well.
void TMviVal::ResetTimeAfterTimeout() { FDTLastData = TM.Now(); }

void TMviVal::ResetSQLTime()
{
    FSQLMinDT = FSQLMaxDT = EncodeDate(2000, 1, 1);
}

// ---------------------------------------------------------------------------------------------
// Answers

bool TMviVal::AnalyseConfig(const std::string& Val, bool Curr)
{
    // Set before any check, so that even an unusable answer counts as a sign of life and restarts
    // the timeout.
    FDTLastData = TM.Now();
    const auto [line, rest] = SplitFirstLine(Val);
    FMvFuell = StrToIntDef(Trim(line), 0);
    const TBytes bytes = FConfBinHex->Convert(rest);
    if (!FConfVV->AnalyseConfigRec(bytes)) {
        FLastErr = fmt::sprintf("%s: IST=%d < SOLL=%d", StatClsName(), bytes.size(), CMviConfRecLen);
        return false;
    }
    Log(fmt::sprintf("AnalyseConfig=%s:%s - %s", FullStatName(), CMvClsID[FMvCls], FConfVV->InfoStr()));
    SetStatHandle(FConfVV->FMvStaHdl);
    // False therefore also means that nothing changed, not just that the answer was bad. Only a
    // new handle with a known ring size goes on to reset the reader.
    if (FConfVV->FMvClsHdl == FMvClsHdl || BSize() <= 0) return false;
    // Has to come before FNextIdx is computed below, because it sets the position to -1.
    SetClsHandle(FConfVV->FMvClsHdl);
    FMvValue.clear();
    // The old channel map no longer fits the new handle; this blocks GetReadStr until AllocSymByID
    // succeeds again.
    FReadyForData = false;
    FReadRecs = 0;
    // The same count as GetIndexCount, which cannot be used here: with the channels just cleared
    // it would report 0 for classes that need a map.
    const int64_t avail = ((int64_t(BSize()) + LI() - FI()) % BSize()) + 1;
    // How far to start behind the newest record. With AI 1000 and 20 records available, Curr
    // starts at 995, a short-term class halfway back at 990, and any other class at 981, the
    // oldest one. If fewer than 5 exist, the next line limits the distance to what is there.
    int64_t back = Curr ? 5 : IsShortTerm() ? avail / 2 : avail - 1;
    back = std::max<int64_t>(0, std::min(back, avail));
    FNextIdx = int32_t(std::clamp<int64_t>(int64_t(AI()) - back, INT32_MIN, INT32_MAX));
    return true;
}

bool TMviVal::AnalyseChMap(const std::string& Val)
{
    const TBytes bytes = FConfBinHex->Convert(Val);
    // The answer starts with the two-byte class handle, followed by two bytes for each channel ID.
    if (bytes.size() < 2) {
        FLastErr = fmt::sprintf("%s: IST=%d < SOLL=%d", StatClsName(), bytes.size(), 2);
        return false;
    }
    // If the handle differs from the configured one, this discards the position and requests the
    // configuration again.
    SetClsHandle(KonvertMviHandle(bytes[0], bytes[1]));
    FMvValue.resize(size_t(ChNum()));
    FReadyForData = false;
    bool result = true;
    size_t taken = 0;
    for (size_t pos = 2; result && pos + 2 <= bytes.size() && taken < FMvValue.size(); pos += 2) {
        const uint16_t id = KonvertMviUInt16(bytes[pos], bytes[pos + 1]);
        // A zero ID within the expected number of channels makes the map invalid. Entries stored
        // before it stay, but FReadyForData remains false.
        if (id == 0) {
            result = false;
            break;
        }
        FMvValue[taken++].ID = id;
    }
    return result;
}

bool TMviVal::AllocSymByID()
{
    for (auto& ch : FMvValue) {
        TMessRec mr;
        // The first unknown ID stops the run, and FReadyForData keeps the false set by
        // AnalyseChMap, so no data is requested with incomplete channels.
        if (!OnGetMessPtr || !OnGetMessPtr(this, uint32_t(ch.ID), MvVirtuVer(), mr)) {
            FLastErr = fmt::sprintf("Err_%d", ch.ID);
            return false;
        }
        ch.Short = mr.Short;
        ch.Syno = mr.Syno;
        ch.Unt = mr.Unt;
        ch.MvValGrp = mr.ValGrp;
        ch.MvValTyp = mr.ValTyp;
        ch.MvLtrNum = mr.Phase;
    }
    FReadyForData = true;
    return true;
}

bool TMviVal3SecUU::AllocSymByID()
{
    // The base call assigns Short afresh, so repeated calls do not pile up suffixes.
    if (!TMviVal::AllocSymByID()) return false;
    for (auto& ch : FMvValue) {
        // IDs are grouped in blocks of 128, and the second set of blocks is the first one shifted
        // by 56: ID 2500 is in block 19 and gets "_1", ID 9668 is in block 75 and gets "_2".
        const int32_t g = ch.ID / 128;
        if (g == 8 || (g >= 19 && g <= 25) || (g >= 40 && g <= 46))
            ch.Short += "_1";
        else if (g == 64 || (g >= 75 && g <= 81) || (g >= 96 && g <= 102))
            ch.Short += "_2";
    }
    return true;
}

void TMviVal::CheckAnalyse(int32_t Received, int32_t IndexSize)
{
    // Cleared first, so the text afterwards belongs to the current answer only.
    FLastErr.clear();
    if (Received < IndexSize) FLastErr = fmt::sprintf("%s: IST=%d < SOLL=%d", StatClsName(), Received, IndexSize);
}

int32_t TMviVal::RecordBytesNeeded() const
{
    // 14 bytes of head: handle 2, status 4, time stamp 8. The sizes per type must match
    // DecodeChannels; two floats and one extreme value need 14 + 4 + 4 + 12 = 34.
    int64_t n = 14;
    for (const auto& ch : FMvValue) {
        switch (ch.MvValTyp) {
        case vtUInt16: n += 2; break;
        case vtExtreme: n += 12; break;
        default: n += 4; break;
        }
    }
    return int32_t(std::min<int64_t>(n, INT32_MAX));
}

void TMviVal::DecodeChannels(TByteSpan Rec)
{
    // Starts behind the head and does no length check itself; AnalyseValues must have compared the
    // record size with RecordBytesNeeded before. Channels lie back to back, so one wrong size
    // shifts all that follow.
    size_t pos = 14;
    for (auto& ch : FMvValue) {
        switch (ch.MvValTyp) {
        case vtFloat32:
            ch.VV.vaFlt = KonvertMviFloat(Rec.subspan(pos, 4));
            pos += 4;
            break;
        case vtUInt16:
            // The 32-bit view is cleared first because OneDataRecord and OneScaledRecord read it
            // for 16-bit channels too, and upper bits of an earlier value must not remain.
            ch.VV.vaUInt32 = 0;
            ch.VV.vaUInt16 = KonvertMviUInt16(Rec[pos], Rec[pos + 1]);
            pos += 2;
            break;
        case vtUInt32:
        case vtBit32:
            ch.VV.vaUInt32 = KonvertMviDWord(Rec.subspan(pos, 4));
            pos += 4;
            break;
        case vtExtreme:
            // An extreme value is its own 8-byte time stamp followed by a 4-byte float.
            ch.VV.vaExtr.TS = FConfVV->FConvertTime->ConvertTimeStamp(Rec.subspan(pos, 8), false).TSLoc;
            ch.VV.vaExtr.ev = KonvertMviFloat(Rec.subspan(pos + 8, 4));
            pos += 12;
            break;
        default:
            // An unknown type is recast for good: this record yields 0, and later records decode
            // the channel as a plain 32-bit value. The four bytes match the default in
            // RecordBytesNeeded.
            ch.MvValTyp = vtUInt32;
            ch.VV.vaUInt32 = 0;
            pos += 4;
            break;
        }
    }
}

int32_t TMviVal::AnalyseValues(const std::string& Val)
{
    FDTLastData = TM.Now();
    const auto [line, rest] = SplitFirstLine(Val);
    uint32_t ai = 0;
    // The first line carries the device's current absolute index. If it is not a number, the
    // previous index stays in force.
    if (TryStrToUInt(Trim(line), ai)) FConfVV->FAbsIdx = ai;
    const TBytes bytes = FConfBinHex->Convert(rest);
    const int32_t size = FConfVV->FIndexSize;
    // Only notes the error; complete records are still processed below. An incomplete tail is
    // dropped: 250 bytes at 100 per record give 2 records.
    CheckAnalyse(int32_t(bytes.size()), size);
    int32_t records = 0;
    if (size > 0) {
        records = int32_t(bytes.size() / size_t(size));
        // A record too short for its head and channels is never read past its end.
        if (records > 0 && RecordBytesNeeded() > size) {
            FLastErr = fmt::sprintf("%s: IST=%d < SOLL=%d", StatClsName(), size, RecordBytesNeeded());
            records = 0;
        }
    }
    int32_t errors = 0;
    size_t chIdx = 0;
    try {
        for (int32_t k = 0; k < records; ++k) {
            const TByteSpan rec = TByteSpan(bytes).subspan(size_t(k) * size_t(size), size_t(size));
            // Each record carries the class handle. A different one means the device was
            // reconfigured, so decoding stops and the configuration is requested; records before
            // it have already been passed on.
            if (KonvertMviHandle(rec[0], rec[1]) != FMvClsHdl) {
                SetNextAction(nxGetConf);
                return 0;
            }
            FConfVV->AnalyseMvStatus(rec.subspan(2, 4));
            // Assumed good until SetMviTimeStamp, which also has the say on the index window,
            // clears the flag.
            FMvNewRec = true;
            SetMviTimeStamp(FConfVV->FConvertTime->ConvertTimeStamp(rec.subspan(6, 8), true));
            if (FMvNewRec) {
                chIdx = 0;
                DecodeChannels(rec);
                if (FBulkLoader < 1) {
                    if (OnMviOneRecord) OnMviOneRecord(this);
                } else {
                    // In bulk mode rows are collected, and the callback runs only for the last
                    // record of the answer that fills the bulk, not for each record.
                    const bool last = k == records - 1 && FBulkNum >= FBulkLoader - 1;
                    AppendBulkRow(last);
                    if (last && OnMviOneRecord) OnMviOneRecord(this);
                }
                // Advances only for accepted records, while FReadRecs below counts the rejected
                // ones as well.
                ++FNextIdx;
            } else {
                ++errors;
            }
            ++FReadRecs;
        }
    } catch (const std::exception& e) {
        FLastErr = std::string(e.what()) + fmt::sprintf(" %s:%s", "EXCEPT", fmt::sprintf("Idx=%d/%d", chIdx, ChNum()));
        return 0;
    }
    // Counts faulty answers, not faulty records: three rejected records in one answer add one.
    if (errors > 0) ++FErrCnt;
    const int32_t result = records - errors;
    // The condition serves as index 0 or 1 into CNextAction. It holds if at least one record was
    // accepted and the position has not passed AI, or the class is short-term.
    SetNextAction(CNextAction[result >= 1 && (int64_t(FNextIdx) <= int64_t(AI()) || IsShortTerm())]);
    return result;
}

void TMviVal::SetMviTimeStamp(const TMvTimeStamp& Stamp)
{
    // Acceptance depends on the position alone; the stamps only appear in the error text. With AI
    // 1000 and size 100, positions 900 to 1001 pass. The 64-bit copy keeps the subtraction from
    // wrapping while AI is still smaller than the ring.
    const int64_t ai = AI();
    if (ai - BSize() <= FNextIdx && FNextIdx <= ai + 1) {
        FMviKTmStamp = Stamp;
        return;
    }
    FMvNewRec = false;
    FLastErr = fmt::sprintf("%s: Not(%s<%s OR %d<=%d)", StatClsName(), TMvTimeProgs::NovaTS_to_StrMilSec(FMviKTmStamp.TSLoc),
                            TMvTimeProgs::NovaTS_to_StrMilSec(Stamp.TSLoc), FNextIdx, ai);
}

bool TMviValDay::GetDataAvail() const
{
    // With the old time behaviour the newest record is not yet offered: AI 10 makes 9 the last
    // readable position. The 64-bit arithmetic turns AI 0 into -1 instead of a huge number.
    const int64_t top = FConfVV->OldTimeBehavior() ? int64_t(AI()) - 1 : int64_t(AI());
    return FNextIdx >= 0 && FNextIdx <= top;
}

void TMviValDay::SetMviTimeStamp(const TMvTimeStamp& Stamp)
{
    const int64_t ai = AI();
    // The same upper limit as in GetDataAvail above, and the two must stay in step. Unlike the
    // base class there is no lower limit.
    if (FConfVV->OldTimeBehavior() ? FNextIdx < ai : FNextIdx <= ai) {
        FMviKTmStamp = Stamp;
        return;
    }
    FMvNewRec = false;
    FLastErr = fmt::sprintf("%s: Not(%s<%s OR %d<=%d)", StatClsName(), TMvTimeProgs::NovaTS_to_StrMilSec(FMviKTmStamp.TSLoc),
                            TMvTimeProgs::NovaTS_to_StrMilSec(Stamp.TSLoc), FNextIdx, ai);
}

bool TMviVal::AnalyseBB_UC(std::string Itm, bool& First)
{
    // Tells the caller whether this is the first evaluation, so it must be read before FEvaluated
    // is set below.
    First = !FEvaluated;
    Itm = DeleteChar(Itm, CMinus);
    // Each extraction takes its part off the front of Itm, so the order of these calls is the
    // format of the text.
    FGroup = ExtractToCrLf(Itm);
    FBusbar = ExtractToChar(Itm, CSepa);
    FField = ExtractToChar(Itm, CSepa);
    FPlant = ExtractToCrLf(Itm);
    const double uc = PasStrToFlt(Trim(ExtractToCrLf(Itm)), 0);
    FUC[1] = uc;
    // Index 1 holds the given voltage, index 0 the same divided by the square root of 3: 110 gives
    // about 63.5.
    FUC[0] = uc / std::sqrt(3.0);
    FLType = StrToIntDef(Trim(ExtractToCrLf(Itm)), 3);
    FRunEval = StrToIntDef(Trim(ExtractToCrLf(Itm)), 1) == 1;
    FEvaluated = true;
    if (Itm.empty()) return true;
    const TVirtuVer vv = MvVirtuVer();
    double interval = 0;
    if ((vv == mviU3 || vv == mviI3) && (FMvCls == mv_10m_1 || FMvCls == mv_10m_2)) {
        // The number here is records per hour, so 6 means 600 seconds. Zero or less falls back to
        // 6, which also avoids a division by zero.
        int32_t n = StrToIntDef(Trim(Itm), 6);
        if (n <= 0) n = 6;
        interval = 3600.0 / n;
    } else if (vv == mviI4 && (FMvCls == mv_ns_1 || FMvCls == mv_ns_2)) {
        interval = StrToIntDef(Trim(ExtractToCrLf(Itm)), 10);
    } else if (vv == mviI4 && (FMvCls == mv_nm_1 || FMvCls == mv_nm_2)) {
        (void)ExtractToCrLf(Itm);
        // The line before this value is skipped, and the value is in minutes: 15 gives 900
        // seconds.
        interval = 60.0 * StrToIntDef(Trim(ExtractToCrLf(Itm)), 15);
    }
    if (interval > 0) {
        FMvTmBase = interval;
        // The base keeps the fraction while the step is rounded: 7 records per hour give 514.29
        // and 514 seconds.
        FMvTmStep = uint32_t(std::lround(interval));
    }
    return true;
}

bool TMviVal::AnalyseAbsIdx(std::string Itm) const
{
    const std::string code = ExtractToChar(Itm, CColon);
    if (KennToNr(Trim(code)) != FStatKenn) return false;
    uint32_t v = AI();
    // An unreadable number is replaced by the current index, so it counts as no change. The new
    // index is only compared, not stored.
    if (!TryStrToUInt(Trim(Itm), v)) v = AI();
    return v != AI();
}

// ---------------------------------------------------------------------------------------------
// Values and texts

std::string TMviVal::SymbAt(int32_t Num) const
{
    // Number 0 stands for the time and status columns; channels start at 1, hence the Num - 1 used
    // in these accessors.
    if (Num == 0) return "TIME;TSUTC;STATUS";
    if (Num < 1 || Num > int32_t(FMvValue.size())) return {};
    const TMviValRec& ch = FMvValue[size_t(Num - 1)];
    if (!FReadyForData && ch.Syno.empty()) return fmt::sprintf("Err_%d", ch.ID);
    // An extreme value fills two columns, time and value, as StringAt does for the data.
    if (ch.MvValTyp == vtExtreme) return fmt::sprintf("TS%s%s", std::string(1, CSepa), ch.Syno);
    return ch.Syno;
}

std::string TMviVal::UnitAt(int32_t Num) const
{
    return (Num >= 1 && Num <= int32_t(FMvValue.size())) ? FMvValue[size_t(Num - 1)].Unt : std::string();
}

int32_t TMviVal::IDAt(int32_t Num) const
{
    return (Num >= 1 && Num <= int32_t(FMvValue.size())) ? FMvValue[size_t(Num - 1)].ID : -1;
}

TMvValGrp TMviVal::GroupAt(int32_t Num) const
{
    return (Num >= 1 && Num <= int32_t(FMvValue.size())) ? FMvValue[size_t(Num - 1)].MvValGrp : TMvValGrp(0);
}

std::string TMviVal::DesigAt(int32_t Num) const
{
    if (Num < 1 || Num > int32_t(FMvValue.size())) return {};
    const int32_t id = FMvValue[size_t(Num - 1)].ID;
    TMessRec mr;
    // The lookup is made on each call and not cached. The callback expects a non-const object,
    // hence the cast.
    if (OnGetMessPtr && OnGetMessPtr(const_cast<TMviVal*>(this), uint32_t(id), MvVirtuVer(), mr)) return mr.Design;
    return fmt::sprintf("Err_%d", id);
}

std::string TMviVal::GetSymbStr() const
{
    std::string r;
    for (int32_t i = 0; i <= ChNum(); ++i) {
        if (i) r += CSepa;
        r += SymbAt(i);
    }
    return r;
}

std::string TMviVal::GetIDStr() const
{
    std::string r;
    for (size_t i = 0; i < FMvValue.size(); ++i) {
        if (i) r += CSepa;
        r += std::to_string(FMvValue[i].ID);
    }
    return r;
}

void TMviVal::SymbToRow(std::vector<std::string>& Row) const
{
    // The row's size decides how much is filled; cells beyond the last channel become empty.
    for (size_t i = 0; i < Row.size(); ++i) Row[i] = SymbAt(int32_t(i));
}

std::string TMviVal::StringAt(int32_t Num) const
{
    if (Num == 0) return TMvTimeProgs::NovaTS_to_StrMilSec(FMviKTmStamp.TSLoc);
    if (Num < 1 || Num > int32_t(FMvValue.size())) return fmt::sprintf("%s_%d", "ERROR", Num);
    const TMviValRec& ch = FMvValue[size_t(Num - 1)];
    switch (ch.MvValTyp) {
    case vtFloat32: return TSQLMySQL::SglToPasStr(ch.VV.vaFlt);
    case vtUInt16: return std::to_string(ch.VV.vaUInt16);
    case vtUInt32: return std::to_string(ch.VV.vaUInt32);
    case vtBit32: {
        std::string s;
        // Shows only the lower 16 bits, highest first: the value 5 ends in "+-+" after 13 minus
        // signs.
        for (int b = 15; b >= 0; --b) s += (ch.VV.vaUInt32 >> b) & 1 ? '+' : '-';
        return s;
    }
    case vtExtreme:
        return TMvTimeProgs::NovaTS_to_StrMilSec(ch.VV.vaExtr.TS) + ";" + TSQLMySQL::SglToPasStr(ch.VV.vaExtr.ev);
    default: return fmt::sprintf("%s_%d", "ERROR", Num);
    }
}

std::string TMviVal::DataAsString() const
{
    std::string r;
    for (int32_t i = 0; i <= ChNum(); ++i) r += StringAt(i) + ";";
    return r;
}

void TMviVal::OneDataRecord(int32_t, int64_t& TS, std::span<uint32_t> VV) const
{
    TS = FMviKTmStamp.TSLoc;
    // Copies the raw 32 bits, so a float arrives as its bit pattern and the receiver has to know
    // the type. Elements beyond the channels stay untouched.
    for (size_t j = 0; j < VV.size() && j < FMvValue.size(); ++j) VV[j] = FMvValue[j].VV.vaUInt32;
}

void TMviVal::OneScaledRecord(double URef, double Frq, int64_t& TS, std::span<double> VV) const
{
    TS = FMviKTmStamp.TSLoc;
    for (size_t j = 0; j < VV.size() && j < FMvValue.size(); ++j) {
        const TMviValRec& ch = FMvValue[j];
        double v = ch.MvValTyp == vtFloat32 ? ch.VV.vaFlt : double(ch.VV.vaUInt32);
        // Frequencies become relative to Frq: 50.1 at 50 gives 1.002. Channels outside the groups
        // handled here pass unscaled.
        if (ch.MvValGrp == valfrq) v /= Frq;
        else if (ch.MvValGrp == valule) v = v / URef / std::sqrt(3.0);
        else if (ch.MvValGrp == valull) v /= URef;
        VV[j] = v;
    }
}

void TMviVal::FillColumn(int32_t, std::vector<std::string>&) { MviBeepCond(10000, 100, true); }

std::string TMviVal::FlagAsStr() const
{
    std::string s;
    const uint32_t f = Flagging();
    for (int b = 15; b >= 0; --b) s += (f >> b) & 1 ? '1' : '0';
    return s;
}

std::string TMviVal::StatusString()
{
    // Has side effects besides the text: the counter drives ShowStatus, and the colour follows the
    // pending action.
    ++FStatusNum;
    FStatusCol = CNextActCol[FNextAction];
    return fmt::sprintf(
        "%d:%s->%s/%s/%s/%s TS=%d/%d%s FT=%d CN=%d BS=%d IC=%d RR=%d ERR=%d/%d DBL=%d NI=%d AI=%d/%d/%d FS=%d REQ=%d "
        "CLR=%d [%s]",
        FTag, IndexErr() ? "IND!!" : "OK", MvVirVerName(), StatClsName(), FSQLTblNam, GetNextActionNam(FNextAction),
        FMvTmStep, FMvTmOutStep, "sec", FMvFType, ChNum(), BSize(), GetIndexCount(), FReadRecs, FErrCnt, FSQLErrNum,
        FErrDblRec, FNextIdx, AI(), int64_t(AI()) - FNextIdx, FCorrIdx, FMvFuell, FReadNum, FClearCnt,
        FormatDateTime("hh:nn:ss", FDTLastData, UserFormatSettings()));
}

std::string TMviVal::StatusShort() const
{
    return fmt::sprintf("%s ID=%s [%s] RR=%d ERR=%d NI=%d AI=%d", MvClassName(), FullStatName(),
                        TMvTimeProgs::NovaTS_to_StrMilSec(FMviKTmStamp.TSLoc), FReadRecs, FErrCnt, FNextIdx, AI());
}

// Short-term classes are hidden while the counter is odd, so with one StatusString call per round
// they appear every second time.
bool TMviVal::ShowStatus() const { return !(IsShortTerm() && (FStatusNum % 2) != 0); }

} // namespace mv
