// The common base of the recorder and event readers: the identity of the current trigger or
// event, re-trigger bookkeeping, the whole-record read command, the resume point and the SQL
// statements that mark events and re-trigger records.
#include "MviClassRecEvt.h"

#include "MviClassCatalog.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <climits>
#include <fmt/printf.h>
#include <thread>

namespace mv {

// One row per TMvRecTyp value, in the order of that enumeration, so a new type needs its row at
// the matching place. Recorder C has length and interval 0 because it stores orders, not samples;
// the interval of recorder A, 97656.25 ns, means 10240 samples per second.
const std::array<TMvRecSpecify, EnumCount<TMvRecTyp>> CMvRecSpeci = {{
    {"", "", 0, ' ', rsmvTrgAB, 0x20000000, 100, 0},
    {"RecA - Oszilloskop", "OSCI", 2048, 'A', rsmvTrgAB, 0xFACE87, 255, 97656.25},
    {"RecB - 10ms-RMS", "TRMS", 300, 'B', rsmvTrgAB, 0x8000, 255, 10000000},
    {"RecC - Harmonische", "HARM", 0, 'C', rsmvTrgC, 0xA5FF, 100, 0},
    {"RecS - Signalspannung", "SIGNAL", 300, 'S', rsmvTrgAB, 0x507FFF, 100, 200000000},
    {"RecT - Transienten [Tornet]", "TRANS", 65535, 'T', rstnRecT, 0xFF, 100, 1},
}};

namespace {
// Atomic, so the switch can be set from another thread while a reader is in FinishAnswer.
std::atomic<bool> GEmptyAnswerPause{true};
} // namespace

void SetMviEmptyAnswerPause(bool On) { GEmptyAnswerPause = On; }

TMvRecTyp MvRecFromCls(TDataClass Cls)
{
    // Both variants of a recorder class map to the same type. Classes that are not recorders, the
    // event classes among them, give reNone.
    switch (Cls) {
    case mv_RecA_1:
    case mv_RecA_2: return reRECA;
    case mv_RecB_1:
    case mv_RecB_2: return reRECB;
    case mv_RecC_1:
    case mv_RecC_2: return reRECC;
    case mv_RecS_1:
    case mv_RecS_2: return reRECS;
    case mv_RecT: return reRECT;
    default: return reNone;
    }
}

TMviValRecEvt::TMviValRecEvt(bool Bin, TDataClass Cls, const TMvVerNum& VN) : TMviVal(Bin, Cls, VN)
{
    // A stand-by text until the first trigger or event sets the real symbol.
    FEvSymb = GetStdFldNam(flEvSym);
}

// ---------------------------------------------------------------------------------------------
// Identity of the current trigger or event

void TMviValRecEvt::SetValFromTriggerLst(bool ReTrg)
{
    // A re-trigger record continues an earlier trigger, so start index and pre-trigger count stay
    // as that trigger left them.
    if (ReTrg) {
        FEvSymb = FEvDesig = "RETRIGGER";
        FReTrgNum = FEvID;  // a re-trigger record carries its running number here
        return;
    }
    // -1 marks a genuine trigger, as opposed to the running number of a re-trigger record.
    FReTrgNum = -1;
    FReTrgStartIdx = FNextIdx;
    FReTrgPre = int32_t(std::min<uint32_t>(FPreTrigger, INT32_MAX));
    // The signal-voltage recorders send trigger bits, not a number.
    if (FMvCls == mv_RecS_1 || FMvCls == mv_RecS_2) {
        // The lowest set bit wins, and bits 0-2 go before bits 4-6. Bits 0-2 become 8-10, bits 4-6
        // become 11-13 and no known bit gives 14: 0x20 becomes 12, while 0x21 becomes 8.
        const uint16_t bits = FEvID;
        if (bits & 0x07)
            FEvID = uint16_t(8 + std::countr_zero(unsigned(bits & 0x07)));
        else if (bits & 0x70)
            FEvID = uint16_t(11 + std::countr_zero(unsigned((bits & 0x70) >> 4)));
        else
            FEvID = 14;
    }
    const uint32_t id = GetEvtOffset() + FEvID;
    const TVirtuVer vv = MvVirtuVer();
    TMessRec mr;
    // For mviU2 and mviI2 the dictionary is asked for the ID one lower. The fallback text below
    // shows the ID without this shift.
    if (OnGetMessPtr && OnGetMessPtr(this, id - ((vv == mviU2 || vv == mviI2) ? 1 : 0), vv, mr)) {
        FEvSymb = mr.Short;
        FEvDesig = CheckItem(mr.Design, mr.Short);
    } else {
        FEvSymb = FEvDesig = fmt::sprintf("Err_%d", id);
    }
}

void TMviValRecEvt::SetValFromEventLst(uint16_t EvtID)
{
    TMessRec mr;
    if (OnGetMessPtr && OnGetMessPtr(this, uint32_t(EvtID) + GetEvtOffset(), MvVirtuVer(), mr)) {
        FEvSymb = mr.Short;
        FEvValTyp = mr.ValTyp;
        // The design text may carry the threshold after the first semicolon: "Dip;90%" gives the
        // description "Dip" and the threshold "90%". Without a semicolon the whole text is the
        // description.
        const size_t p = mr.Design.find(';');
        FEvDesig = mr.Design.substr(0, p);
        FEvThresh = p == std::string::npos ? std::string() : mr.Design.substr(p + 1);
        FEvGroup = GetMvEvtGrpTyp(mr.Temp);
        FEvPhase = mr.Phase;
        return;
    }
    // Numbers from 10000 to 19999 missing from the dictionary are shown as user events, so 12000
    // becomes "USER_12000". The number appears without the dictionary offset.
    FEvSymb = (EvtID >= 10000 && EvtID <= 19999) ? fmt::sprintf("%s_%d", "USER", EvtID) : fmt::sprintf("Err_%d", EvtID);
    // The remaining fields are reset as well; otherwise the unknown event would show the group,
    // phase or threshold of the one before.
    FEvValTyp = vtFloat32;
    FEvGroup = evtSys;
    FEvPhase = phNone;
    FEvDesig.clear();
    FEvThresh.clear();
}

// ---------------------------------------------------------------------------------------------
// Commands

std::string TMviValRecEvt::GetReadStr()
{
    // Nothing is requested until the reader is ready. The block count is rounded up: an index size
    // of 255 asks for 1 block, 256 for 2.
    if (!FReadyForData) return {};
    // Whole records: the length counts blocks of 255 bytes.
    FLastCmd = fmt::sprintf("%s %s.%d %d %d", FReadAI, FPreFixCmd, MvClassID(), GetMvIndex(),
                            (std::max(0, FConfVV->FIndexSize) + 254) / 255);
    return FLastCmd;
}

std::string TMviValRecEvt::GetMviSgnlResetCmd()
{
    const TVirtuVer vv = MvVirtuVer();
    // One reset per index position: after a command at index 120, further calls return nothing
    // until FNextIdx exceeds 120. A negative index also ends here, so the cast further down cannot
    // wrap.
    if ((vv != mviU2 && vv != mviI2) || int64_t(FModIXReset) >= int64_t(FNextIdx)) return {};
    int32_t sig = 0;
    switch (FMvCls) {
    case mv_RecA_1: sig = 13; break;
    case mv_RecB_1: sig = 14; break;
    case mv_RecC_1: sig = 15; break;
    case mv_RecS_1: sig = 54; break;
    case mv_Evt_1: sig = 16; break;
    case mv_RecA_2: sig = 56; break;
    case mv_RecB_2: sig = 57; break;
    case mv_RecC_2: sig = 58; break;
    case mv_RecS_2: sig = 103; break;
    case mv_Evt_2: sig = 59; break;
    // A class without a signal number leaves FModIXReset untouched.
    default: return {};
    }
    FModIXReset = uint32_t(FNextIdx);
    FLastCmd = fmt::sprintf("%s%sSGNL %d 0=0", StationCode(), FPreFixCmd, sig);
    return FLastCmd;
}

// ---------------------------------------------------------------------------------------------
// SQL

std::string TMviValRecEvt::GetSQLMinMaxTime() const
{
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetMinMaxIDTimeUTCRecID(FSQLTblNam);
}

std::string TMviValRecEvt::GetSQLUpdateEvent() const
{
    // Only recorders A, B and S mark events; recorder C and the event classes give no statement.
    if (!dynamic_cast<const TMviValRecAB*>(this)) return {};
    const TSQLMySQL& d = MviDialect();
    const TDateTime dt = TMvTimeProgs::NovaTS_to_DateTime(FMviKTmStamp.TSLoc);
    // Date values count days, so this is five seconds. The event is found by station and a window
    // of five seconds either side of the record, not by an ID.
    constexpr double C5Sec = 5.0 / 86400.0;
    return fmt::sprintf("UPDATE %s SET %s WHERE %s %s %s", CMvSysTblName[tyAllEvt], d.GetEqualStr(flRecAB, "Y"),
                        d.GetEqualStr(flStat, FullStatName() + BBExt()), d.OpAnd(), d.DTToSQLStr(dt - C5Sec, dt + C5Sec));
}

std::string TMviValRecEvt::GetSQLReTrgRecord() const
{
    if (FSQLTblNam.empty()) return {};
    const TSQLMySQL& d = MviDialect();
    // Corrects the row of the original trigger, which lies FReTrgNum records back. With 2048
    // samples, FReTrgNum 2 and FNextIdx 502, record 500 gets 6144 samples. Meant for re-trigger
    // records only: the -1 of a genuine trigger would set the count to 0.
    return fmt::sprintf("UPDATE %s SET %s=%d WHERE %s %s %s=%d", CMvSysTblName[tyRecord], "Sample",
                        int64_t(FSampleNum) * (int64_t(FReTrgNum) + 1), d.GetCompareStr(flTabName, FSQLTblNam),
                        d.OpAnd(), "RecID", int64_t(FNextIdx) - FReTrgNum);
}

void TMviValRecEvt::SetSQLLastRecCnt(const std::string& Itm)
{
    std::string s = Itm;
    FSQLLastRecCnt = StrToIntDef(Trim(ExtractToChar(s, CSepa)), 0);
}

void TMviValRecEvt::ResumeAt(int32_t RecID)
{
    FSQLLastIdx = std::max(RecID, -1);
    // FSQLMaxDT must already hold the newest stored time, which is why SetSQLMinMaxVal calls this
    // last.
    FMviKTmStamp.TSLoc = TMvTimeProgs::DT_to_MvTimStamp_l(FSQLMaxDT);
    const int64_t ai = AI();
    const int64_t oldest = ai - GetIndexCount();
    // With AI() at 1000 and 200 records in the ring, stored record 950 resumes at 951. Record 700
    // has already left the ring, so reading starts at 801, as it does for -1.
    const int64_t next = (RecID >= 0 && RecID >= oldest) ? int64_t(RecID) + 1 : oldest + 1;
    // A stored index beyond the device's own, say 1500 against 1000, is held at 1001, which leaves
    // the reader idle until it is given something to fetch.
    FNextIdx = int32_t(std::clamp<int64_t>(next, 0, std::min<int64_t>(ai + 1, INT32_MAX)));
    if (FNextIdx >= 0 && int64_t(FNextIdx) <= ai)
        SetNextAction(nxGetData);
    else
        FNextAction = nxIdle;
}

void TMviValRecEvt::SetSQLMinMaxVal(const std::string& Itm)
{
    FSQLAvail = true;
    const TDateTime y2000 = EncodeDate(2000, 1, 1);
    // Once a minimum time after the year 2000 has been taken, a further answer is only logged.
    // Parsing it again would move the resume point while reading is under way.
    const bool dblErr = FSQLMinDT > y2000;
    if (!dblErr) {
        std::string s = Itm;
        // The fields are taken off the front of the text one after another, so the calls must keep
        // the column order of the query.
        FSQLMinID = IntFromStr(s, -1);
        // The row's stamps are machine text ("yyyy-mm-dd hh:nn:ss") whatever the user's locale.
        FSQLMinDT = std::max(DateTimeFromStr(s, 0, TFormatSettings::Invariant()), y2000);
        FSQLMinUTC = Int64FromStr(s, 0);
        // One above the highest stored ID is the next free one, which the insert statements use
        // and count up.
        FSQLMaxID = IntFromStr(s, 0) + 1;
        FSQLMaxDT = std::max(DateTimeFromStr(s, 0, TFormatSettings::Invariant()), y2000);
        FSQLMaxUTC = Int64FromStr(s, 0);
        FSQLRecID = IntFromStr(s, -1);
        ResumeAt(FSQLRecID);
    }
    Log(fmt::sprintf("%s_%s_%s: FI=%d SQL=%d/%s DblErr=%s - %s", "IMPORTANT", MvClassName(), StatClsName(), FNextIdx,
                     FSQLMaxID, DateTimeToStr(FSQLMaxDT, UserFormatSettings()), dblErr ? "True" : "False", Itm));
}

// ---------------------------------------------------------------------------------------------
// Texts

std::string TMviValRecEvt::GetReTriggerInfo()
{
    // The values as they stand before the sequence check, which may reconstruct the start.
    const int32_t start = FReTrgStartIdx;
    const std::string dt = MviDialect().MvUnixToStrDump(FMviKTmStamp.TSLoc);
    const bool seq = GetReTrgSequence();
    // The sum covers the samples before this record: number 2 with 2048 samples gives 4096.
    // GetSQLReTrgRecord adds one more record because it includes the current one.
    return fmt::sprintf("%s_%s%s [NI=%d DT=%s PreTrg=%u ReTrgStart=%d ReTrgNum=%d SumSample=%d Res=%s]", "RETRIGGER",
                        StationCode(), MvClassName(), FNextIdx, dt, FPreTrigger, start, FReTrgNum,
                        int64_t(FReTrgNum) * int64_t(FSampleNum), seq ? "True" : "False");
}

std::string TMviValRecEvt::GetTiggerSectName() const
{
    // Everything outside the recorder C set, event classes included, gets the "_AB" section.
    return std::string("TRIGGER") + (CMvRecCSet.Contains(FMvCls) ? "_C" : "_AB");
}

// ---------------------------------------------------------------------------------------------
// Helpers of the derived readers

void TMviValRecEvt::NotifyRecord()
{
    // Swapping with an empty vector gives the memory back, whereas clear() would keep the capacity
    // for the next record.
    struct TRelease {
        std::vector<std::vector<float>>& v;
        ~TRelease() { std::vector<std::vector<float>>().swap(v); }
    } release{FRecABCVal};
    // Counted before the callback, so the record is included even if the owner throws.
    ++FReadRecs;
    if (OnMviOneRecord) OnMviOneRecord(this);
}

std::string TMviValRecEvt::CreateRecTable(int32_t Cols) const
{
    if (FSQLTblNam.empty()) return {};
    const TSQLMySQL& d = MviDialect();
    std::string r = d.GetCrtAutoIncTable(FSQLTblNam);
    if (r.empty()) return {};
    // CreateAt is virtual, so the derived reader supplies the columns. No separator is added here;
    // each column text must bring its own.
    for (int32_t i = 0; i < Cols; ++i) r += CreateAt(i);
    return r + ")" + d.MyISAMEngine(false);
}

std::string TMviValRecEvt::RecTableSequence() const
{
    // The order of the tests matters: SQLSyntax is checked for null before it is asked about the
    // sequence.
    if (FSQLTblNam.empty() || !SQLSyntax || SQLSyntax->ChkSequenceExists(FSQLTblNam)) return {};
    return SQLSyntax->GetSequenceCreate(FSQLTblNam);
}

TBytes TMviValRecEvt::AnswerBytes(const std::string& Val)
{
    FDTLastData = TM.Now();
    std::string rest = Val;
    uint32_t ai = 0;
    // The index line is removed in any case, but an unreadable one leaves the previous absolute
    // index standing.
    if (TryStrToUInt(Trim(ExtractToCrLf(rest)), ai)) FConfVV->FAbsIdx = ai;
    TBytes bytes = FConfBinHex->Convert(rest);
    CheckAnalyse(int32_t(bytes.size()), FConfVV->FIndexSize);
    return bytes;
}

int32_t TMviValRecEvt::AnswerRecords(const TBytes& Bytes, size_t MinLen)
{
    const int32_t size = FConfVV->FIndexSize;
    // Without a valid index size there are no records, and the division below would fail on zero.
    if (size <= 0) return 0;
    // Only whole records count: 1000 bytes at an index size of 300 give 3, and the last 100 bytes
    // are ignored. Past the head check, callers can read the first MinLen bytes of each record
    // without testing again.
    const int32_t n = int32_t(Bytes.size() / size_t(size));
    if (n > 0 && size_t(size) < MinLen) {
        RefuseRecord(fmt::sprintf("index size %d below the record head of %u bytes", size, MinLen));
        return 0;
    }
    return n;
}

int32_t TMviValRecEvt::FinishAnswer(int32_t Records, int32_t Errors)
{
    // The error counter rises by one per answer, however many of its records failed.
    if (Errors > 0) ++FErrCnt;
    const int32_t result = Records - Errors;
    // Reading goes on only if this answer brought a good record and the device has more. Five
    // records with two errors give 3; an answer of nothing but errors leads back to the
    // configuration.
    SetNextAction(result > 0 && int64_t(AI()) >= int64_t(FNextIdx) ? nxGetData : nxGetConf);
    if (result == 0 && GEmptyAnswerPause) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return result;
}

void TMviValRecEvt::RefuseRecord(const std::string& Why)
{
    // The message names FNextIdx, so a caller must set it to the record's index before refusing.
    FLastErr = fmt::sprintf("%s: record %d refused: %s", StatClsName(), FNextIdx, Why);
    Log(FLastErr);
    WriteLogFile(FLastErr);
}

} // namespace mv
