// The event classes: every message into the station's event table, and from it the rows of the
// common event table (single events, starts closed by their stop messages, one row per flagged
// harmonic, cause texts) and the binary-input message table.
#include "MviClassRecEvt.h"

#include "MviClassCatalog.h"
#include "MviClassTransCalc.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "UnitLog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

namespace {

// Bytes of one event message: handle in 0 and 1, event number in 2 and 3, time stamp in 4 to 11,
// value in 12 to 15, all as AnalyseValues reads them.
constexpr size_t CMsgLen = 16;
constexpr double CEvtSecDay = 1.0 / 86400.0;
constexpr int32_t CStatLen = 12;  // the station column of the message table

// 16 bits as "0"/"1" in groups of four joined by "-".
std::string Bits16(uint32_t w)
{
    // The highest bit comes first, so 0x8001 gives 1000-0000-0000-0001.
    std::string s;
    for (int b = 15; b >= 0; --b) {
        s += (w >> b) & 1 ? '1' : '0';
        if (b % 4 == 0 && b > 0) s += '-';
    }
    return s;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// Table, commands and channel map

void TMviValEvt::GeneSQLTableName()
{
    const std::string s = FullStatName(), v = MvVirVerName(), c = MvClassName();
    // The leading q or p differs with FGlobal.ExtID, so the two naming schemes never lead to the
    // same table.
    SetSQLTableName(LowerCaseAZ(FGlobal.ExtID ? fmt::sprintf("q%s_%s_%s_0", s, v, c) : fmt::sprintf("p%s%s%s_0", s, v, c)));
}

std::string TMviValEvt::CreateAt(int32_t Num) const { return MviDialect().GetCreateEvent(Num); }

std::string TMviValEvt::GetSQLCreateTable()
{
    // the event table's eight columns, whatever the channel count
    return CreateRecTable(8);
}

std::string TMviValEvt::GetSQLCreateTblIdx() const
{
    // Without a table name there is nothing to index, and the caller gets empty text instead of a
    // broken statement.
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetCrtIdxHdlTimeEvID(FSQLTblNam);
}

std::string TMviValEvt::GetSQLCreateSequence() const
{
    return RecTableSequence();
}

std::string TMviValEvt::GetReadStr()
{
    // Until FReadyForData is set the empty text stands for no request, and FLastCmd keeps the
    // command before.
    if (!FReadyForData) return {};
    FLastCmd = fmt::sprintf("%s %s.%d %d %d", FReadAI, FPreFixCmd, MvClassID(), GetMvIndex(), 2);
    return FLastCmd;
}

bool TMviValEvt::AnalyseChMap(const std::string& Val)
{
    const TBytes bytes = FConfBinHex->Convert(Val);
    // At least the two handle bytes are needed; a shorter answer leaves handle and channels as
    // they were and puts the reason in FLastErr.
    if (bytes.size() < 2) {
        FLastErr = fmt::sprintf("%s: IST=%d < SOLL=%d", StatClsName(), bytes.size(), 2);
        return false;
    }
    SetClsHandle(KonvertMviHandle(bytes[0], bytes[1]));
    // Builds the channels anew from ChNum and not from the answer's length: surplus entries are
    // ignored, and channels without an entry keep a default record.
    FMvValue.assign(size_t(std::max(0, ChNum())), TMviValRec{});
    // Event classes carry no quantities: every channel stands for the event message.
    for (size_t pos = 2, c = 0; pos + 2 <= bytes.size() && c < FMvValue.size(); pos += 2, ++c) FMvValue[c].ID = 256;
    return true;
}

// ---------------------------------------------------------------------------------------------
// Data answer

void TMviValEvt::SetMviTimeStamp(const TMvTimeStamp& Stamp)
{
    // With the same handle as the table, FNextIdx has to lie between AI minus BSize and AI: with
    // AI 1000 and BSize 200, the indexes 800 to 1000 are accepted. Another handle in the table
    // accepts the message at once.
    const int64_t ai = AI();
    // Only while the table already holds events of this ring can a message be one stored before.
    if (FSQLHdl != int32_t(FMvClsHdl) || (ai - BSize() <= FNextIdx && FNextIdx <= ai)) {
        FMviKTmStamp = Stamp;
        return;
    }
    // Tells AnalyseValues to leave the message out; FMviKTmStamp keeps the stamp of the last
    // accepted one.
    FMvNewRec = false;
    FLastErr = fmt::sprintf("%s: Not(%s<%s || NI=%d AI=%d BSize=%d)", StatClsName(),
                            TMvTimeProgs::NovaTS_to_StrMilSec(FMviKTmStamp.TSLoc),
                            TMvTimeProgs::NovaTS_to_StrMilSec(Stamp.TSLoc), FNextIdx, ai, BSize());
}

int32_t TMviValEvt::AnalyseValues(const std::string& Val)
{
    const TBytes bytes = AnswerBytes(Val);
    const int32_t size = FConfVV->FIndexSize;
    const int32_t records = AnswerRecords(bytes, CMsgLen);
    int32_t errors = 0;
    for (int32_t k = 0; k < records; ++k) {
        // FIndexSize is the distance between messages, while the reads below reach byte 15, so it
        // must be at least 16.
        const TByteSpan rec = TByteSpan(bytes).subspan(size_t(k) * size_t(size), size_t(size));
        // A foreign handle means that the ring was set up anew. The rest of the answer is dropped
        // and the configuration is read first; messages before this one have already been
        // announced.
        if (KonvertMviHandle(rec[0], rec[1]) != FMvClsHdl) {
            SetNextAction(nxGetConf);
            return 0;
        }
        FEvID = KonvertMviUInt16(rec[2], rec[3]);
        // Has to be set before SetMviTimeStamp, which only ever clears it.
        FMvNewRec = true;
        SetMviTimeStamp(FConfVV->FConvertTime->ConvertTimeStamp(rec.subspan(4, 8), false));
        if (FMvNewRec) {
            // The statement builders read this message from the members, so they have to run
            // before the next pass overwrites them.
            FEvtVal.UInt = KonvertMviDWord(rec.subspan(12, 4));
            SetValFromEventLst(FEvID);
            NotifyRecord();
        } else {
            ++errors;
        }
        // Rejected messages advance the index too, which keeps it in step with the answer. The
        // step comes last because InsertAt writes FNextIdx as the index of the current message.
        StepNextIdx();
    }
    return FinishAnswer(records, errors);
}

// ---------------------------------------------------------------------------------------------
// The station's event table

std::string TMviValEvt::InsertAt(int32_t Num) const
{
    const TSQLMySQL& d = MviDialect();
    switch (Num) {
    case 0: return FFldSepa + std::to_string(FMvClsHdl);
    case 1: return FFldSepa + std::to_string(FNextIdx);
    case 2: return FFldSepa + d.MvTStoStrDump(FMviKTmStamp);
    // Empty because the time stamp of column 2 already writes two values, the local time and
    // TSUTC.
    case 3: return {};
    case 4: return FFldSepa + std::to_string(FEvID);
    case 5: return FFldSepa + d.QuotedStr(FEvSymb, 20);
    // The value goes either here as a float or into the next column as an unsigned number, and the
    // other column gets 0, so FEvValTyp decides which one counts.
    case 6: return FFldSepa + (FEvValTyp == vtFloat32 ? TSQLMySQL::SglToPasStr(FEvtVal.Single) : std::string("0"));
    case 7: return FFldSepa + (FEvValTyp == vtFloat32 ? std::string("0") : std::to_string(FEvtVal.UInt));
    default: return FFldSepa + "0";
    }
}

std::string TMviValEvt::GetSQLInsertTable()
{
    if (FSQLTblNam.empty()) return {};
    std::string v;
    for (int32_t i = 0; i < 8; ++i) v += InsertAt(i);
    // Each column brings its own leading separator; the first is cut off because the sequence part
    // of the statement stands before it.
    if (v.starts_with(FFldSepa)) v.erase(0, FFldSepa.size());
    return fmt::sprintf("INSERT INTO %s VALUES(%s", FSQLTblNam, MviDialect().GetTblSequence(FSQLTblNam)) + v + ")";
}

// ---------------------------------------------------------------------------------------------
// The common event table

float TMviValEvt::CorrectUC_Phase(TGridPhase Ph) const
{
    // Phase-to-phase events refer to FUC[1], all others, those without a phase included, to
    // FUC[0].
    return float((Ph == ph12 || Ph == ph23 || Ph == ph31) ? FUC[1] : FUC[0]);
}

float TMviValEvt::HandleEvtHN(uint32_t uu) const
{
    // On maiMv3 the two lowest bits are shifted out before 28 bits are kept, so 12 gives 3 there
    // and stays 12 elsewhere.
    const uint32_t v = FConfVV->FMvVerNum.MV == maiMv3 ? uu >> 2 : uu;
    return float(v & 0x0FFFFFFFu);
}

bool TMviValEvt::IsCauseNumber() const
{
    const TVirtuVer vv = MvVirtuVer();
    // The limit of 31 also guards CauseUpdate, which uses the value as an index without a check of
    // its own; ask here before calling it.
    return (vv == mviI3 || vv == mviI4) && FEvtVal.UInt <= 31;
}

std::string TMviValEvt::CauseUpdate(TTblTypeInfo Tbl) const
{
    const TSQLMySQL& d = MviDialect();
    const TDateTime dt = TMvTimeProgs::NovaTS_to_DateTime(FMviKTmStamp.TSLoc);
    const std::string time = GetStdFldNam(flTime);
    // Sets the cause text on every row of the station within 3 s on either side of this message,
    // both ends excluded, since the cause arrives as a message of its own. No row in that window
    // means no change.
    return fmt::sprintf("update %s set %s=%s WHERE %s %s %s>%s %s %s<%s", CMvSysTblName[Tbl], "Cmt",
                        d.QuotedStr(CTransTxt[FEvtVal.UInt], 50), d.GetEqualStr(flStat, FullStatName()), d.OpAnd(),
                        time, d.DTToSQLStr(dt - 3 * CEvtSecDay), d.OpAnd(), time, d.DTToSQLStr(dt + 3 * CEvtSecDay));
}

std::string TMviValEvt::GetHrmEvents(uint32_t HrmPat)
{
    // The pattern came in by value, so clearing the member does not lose it.
    FEvtVal.UInt = 0;
    const TSQLMySQL& d = MviDialect();
    // On maiMv4 bit 0 stands for number 2: the pattern 5, with bits 0 and 2 set, gives two rows
    // ending in _H2 and _H4.
    const uint32_t o = FConfVV->FMvVerNum.MV == maiMv4 ? 2 : 0;
    const float uc = CorrectUC_Phase(FEvPhase);
    std::string r;
    // Bits above 24 are ignored, and a pattern without a bit in range returns empty text.
    for (uint32_t j = 0; j <= 24; ++j) {
        if (!((HrmPat >> j) & 1)) continue;
        if (!r.empty()) r += "\r\n";
        r += d.GetInsAllEvt(FMviKTmStamp, TMvTimeStamp{}, StatBB(), fmt::sprintf("%s_H%u", FEvSymb, j + o),
                            MvVirtuVer(), FEvID, uc, 0, 0, rea__);
    }
    return r;
}

std::string TMviValEvt::GetSQLInsDaZudez()
{
    TMessRec mr;
    // Without a catalogue entry the group is unknown, so the common table gets nothing.
    if (!OnGetMessPtr || !OnGetMessPtr(this, GetEvtOffset() + FEvID, MvVirtuVer(), mr)) return {};
    const TSQLMySQL& d = MviDialect();
    const TMvEvtGrp g = GetMvEvtGrpTyp(mr.Temp);
    const bool fast = CMvEvtFast.Contains(g), slow = CMvEvtSlow.Contains(g);
    // Messages outside both groups open no row; on some variants they carry the cause of an event
    // already written.
    if (!fast && !slow) return IsCauseNumber() ? CauseUpdate(tyAllEvt) : std::string();
    if (mr.FreeUse != 0) {
        // A stop message closes the open row of its start, looking back 30 days.
        const TDateTime dt = TMvTimeProgs::NovaTS_to_DateTime(FMviKTmStamp.TSLoc);
        const std::string set =
            fmt::sprintf("UPDATE %s SET %s=%s,%s=%d,%s=%d,%s=%s WHERE %s %s %s>%s %s ", CMvSysTblName[tyAllEvt], "StopDT",
                         d.MvUnixToStrDump(FMviKTmStamp.TSLoc), "StopTSUTC", int64_t(FMviKTmStamp.TSUTC), "StopEvID", FEvID,
                         "EvVal", TSQLMySQL::SglToPasStr(FEvtVal.Single), d.GetEqualStr(flStat, StatBB()), d.OpAnd(),
                         GetStdFldNam(flTime), d.DTToSQLStr(dt - 30), d.OpAnd());
        // For fiMains the first two characters of the symbol find the start, otherwise the event
        // number one below the stop, so stop 12 closes start 11.
        const std::string which = FEvtFilter == fiMains ? d.GetLikeStr(flEvSym, FEvSymb.substr(0, 2))
                                                        : fmt::sprintf("%s=%d", "EvID", uint8_t(FEvID - 1));
        // Restricts the update to rows not yet closed, so a repeated stop message leaves finished
        // events alone.
        return set + which + fmt::sprintf(" %s %s=0", d.OpAnd(), "StopEvID");
    }
    const float uc = CorrectUC_Phase(FEvPhase);
    // A fast event is complete at once: start and stop get the same stamp. Slow ones below get an
    // empty stop stamp, which a later stop message fills in.
    if (fast)
        return d.GetInsAllEvt(FMviKTmStamp, FMviKTmStamp, StatBB(), FEvSymb, MvVirtuVer(), FEvID, uc, FEvtVal.Single, 0,
                              g == evtINT ? reaPL : rea__);
    if (g == evtHN) return GetHrmEvents(FEvtVal.UInt);
    return d.GetInsAllEvt(FMviKTmStamp, TMvTimeStamp{}, StatBB(), FEvSymb, MvVirtuVer(), FEvID, uc, FEvtVal.Single, 0,
                          rea__);
}

std::string TMviValEvtDura::GetSQLInsDaZudez()
{
    TMessRec mr;
    // Slow events are written here as open rows, but fast ones are only remembered in the FDura
    // members and written when their duration message arrives. The order of messages therefore
    // matters, and a second fast event before the duration replaces the first.
    const uint32_t id = GetEvtOffset() + FEvID;
    if (!OnGetMessPtr || !OnGetMessPtr(this, id, MvVirtuVer(), mr)) {
        Log(fmt::sprintf("%s: EvtID=%d", "ERROR", id));
        return {};
    }
    const TMvEvtGrp g = GetMvEvtGrpTyp(mr.Temp);
    Log(fmt::sprintf("%s: EvtSym=%s/%s EvtGrp=%s", "EVENT", mr.Short, mr.Syno, GetMvEvtGrpNam(g)));
    const TSQLMySQL& d = MviDialect();
    if (CMvEvtSlow.Contains(g)) {
        if (g == evtHN) return GetHrmEvents(FEvtVal.UInt);
        return d.GetInsAllEvt(FMviKTmStamp, TMvTimeStamp{}, StatBB(), FEvSymb, MvVirtuVer(), FEvID,
                              CorrectUC_Phase(FEvPhase), FEvtVal.Single, 0, rea__);
    }
    if (CMvEvtFast.Contains(g)) {
        // Gives no row of its own and leaves FDuraPending as it is.
        if (SameTextAZ(mr.Short, "rvcs")) {
            FDuraVal = MvVirtuVer() == mviI4 ? float(FEvtVal.Single / 100.0 * FUC[1]) : 0.0f;
            FDuraRVCS = 0;
            Log(fmt::sprintf("%s: %s=%.2g %s DuraRVC=%.2g", "IMPORTANT", FEvSymb, FDuraVal, "V", FDuraRVCS));
            return {};
        }
        // The fast event waits for its duration.
        FDuraStop = FMviKTmStamp;
        // The start message is numbered one below the stop message, and the row is written under
        // the start's number, symbol and phase.
        FDuraEvID = uint16_t(FEvID - 1);
        TMessRec start;
        if (OnGetMessPtr(this, GetEvtOffset() + FDuraEvID, MvVirtuVer(), start)) {
            FDuraSym = start.Short;
            FDuraPhase = start.Phase;
        } else {
            // With the start not in the catalogue the row is still written later, with no phase
            // and so with FUC[0] as reference.
            FDuraSym = CEmpty;
            FDuraPhase = phNone;
        }
        FDuraVal = FEvtVal.Single;
        FDuraRVCS = 0;
        FDuraPending = true;
        return {};
    }
    const TMvHardware hw = MvHardware();
    // Number of the duration message for each hardware; -1 matches no event number, so other
    // hardware never completes a fast event here.
    const int32_t duraID = hw == hwMvUU ? 43 : hw == hwMvUI ? 32 : -1;
    if (FEvID == duraID) {
        // One row per fast event: a duration without one writes nothing.
        if (!FDuraPending) {
            Log(fmt::sprintf("%s: %s without a pending event", "ERROR", StatClsName()));
            return {};
        }
        // Cleared before the row is built, so a second duration message cannot write the same
        // event again.
        FDuraPending = false;
        const double v = FEvtVal.Single;
        // Seconds to milliseconds, whole and fractional part apart and the latter rounded: 1.25
        // gives 1000 + 250 = 1250 ms, that is 1250000000 ns.
        const int64_t ms = int64_t(std::trunc(v)) * 1000 + int64_t(std::llround((v - std::trunc(v)) * 1000));
        const int64_t ns = ms * 1000000;
        // The start is found by going back from the remembered stop by the duration, in local time
        // and in UTC alike.
        const TMvTimeStamp start{FDuraStop.TSLoc - ns, FDuraStop.TSUTC - ns};
        return d.GetInsAllEvt(start, FMviKTmStamp, StatBB(), FDuraSym, MvVirtuVer(), FDuraEvID,
                              CorrectUC_Phase(FDuraPhase), FDuraVal, FDuraRVCS, v > FPlanSwitch ? reaPL : rea__);
    }
    // Unlike the base class this puts the cause text into the tyRecord table.
    return IsCauseNumber() ? CauseUpdate(tyRecord) : std::string();
}

// ---------------------------------------------------------------------------------------------
// Binary inputs

std::string TMviValEvt::GetSQLInsMsgFile()
{
    if (!FGlobal.MessageFile) return {};
    TMessRec mr;
    if (!OnGetMessPtr || !OnGetMessPtr(this, GetEvtOffset() + FEvID, MvVirtuVer(), mr)) return {};
    if (!SameTextAZ(FEvSymb, "BININPUT")) return {};
    const TMvMainVer mv = FConfVV->FMvVerNum.MV;
    uint32_t oldP = 0, newP = 0;
    // These versions send both patterns in one value, the old one in the upper half: 0x00050007
    // means old 5 and new 7.
    if (mv == maiMv3 || mv == maiMv4) {
        oldP = FEvtVal.UInt >> 16;
        newP = FEvtVal.UInt & 0xFFFF;
    } else {
        // Other versions send only the new pattern, as a float, so the old one is taken from the
        // message before. After a start it has to come from SetSQLLastPatt.
        oldP = FLastPatt & 0xFFFF;
        newP = uint32_t(std::lround(std::clamp(double(FEvtVal.Single), 0.0, 4294967295.0)));
    }
    const TSQLMySQL& d = MviDialect();
    const char* tbl = CMvSysTblName[tyMsgFile].data();
    if (FMviKTmStamp.TSLoc == FLastBinTmStamp.TSLoc) {
        // a second message in the same instant: the new pattern of the row written
        const std::string r = fmt::sprintf("UPDATE %s SET %s=%u WHERE %s %s %s=%s %s %s=%d", tbl, "BinNew", newP,
                                           d.GetEqualStr(flStat, FullStatName()), d.OpAnd(), GetStdFldNam(flTime),
                                           d.MvUnixToStrDump(FLastBinTmStamp.TSLoc), d.OpAnd(), "TSUTC",
                                           int64_t(FLastBinTmStamp.TSUTC));
        // The row keeps its old pattern, so several changes in one instant read as a single step
        // from the first old to the last new value.
        FLastBinTmStamp = FMviKTmStamp;
        FLastPatt = newP;
        return r;
    }
    // A message older than the last row is skipped and the state stays, so events read a second
    // time add no rows.
    if (FMviKTmStamp.TSLoc < FLastBinTmStamp.TSLoc) return {};
    // oldP was taken above, so the remembered pattern may be replaced now. This happens when the
    // text is built, whether or not the statement is run later.
    FLastPatt = newP;
    FLastBinTmStamp = FMviKTmStamp;
    return fmt::sprintf("INSERT INTO %s VALUES(%s %s,%s,%u,%u)", tbl, d.GetInsSequence(tyMsgFile),
                        d.MvTStoStrDump(FMviKTmStamp), d.QuotedStr(LowerCaseAZ(FullStatName()), CStatLen), oldP, newP);
}

std::string TMviValEvt::GetSQLLastPatt() const
{
    if (!FGlobal.MessageFile) return {};
    const TSQLMySQL& d = MviDialect();
    return d.GetMaxValCmd("*", std::string(CMvSysTblName[tyMsgFile]), "ID", "WHERE " + d.GetEqualStr(flStat, FullStatName()));
}

void TMviValEvt::SetSQLLastPatt(const std::string& Itm)
{
    // The station's last row: ID;TIME;TSUTC;STAT;BINOLD;BINNEW.
    std::string s = Itm;
    (void)ExtractToChar(s, CSepa);
    // The row's stamps are machine text ("yyyy-mm-dd hh:nn:ss") whatever the user's locale.
    const TDateTime dt = DateTimeFromStr(s, EncodeDate(2000, 1, 1), TFormatSettings::Invariant());
    const int64_t utc = Int64FromStr(s, 0);
    (void)ExtractToChar(s, CSepa);
    (void)ExtractToChar(s, CSepa);
    // STAT and BINOLD were skipped; BINNEW becomes the old pattern of the next message.
    FLastPatt = uint32_t(IntFromStr(s, 0));
    // The stored local time is text in whole seconds, so the nanoseconds come from TSUTC:
    // 1700000000250000000 leaves 250000000. Without them GetSQLInsMsgFile would not recognise a
    // message of the same instant.
    const int64_t sub = utc > 0 ? utc % 1000000000LL : 0;
    FLastBinTmStamp.TSLoc = TMvTimeProgs::AddNSToDT(dt, uint64_t(sub));
    // A row without a usable TSUTC gets it computed from the local time.
    FLastBinTmStamp.TSUTC = utc > 0 ? utc : TM.TSLocal_toUTC(FLastBinTmStamp.TSLoc);
}

std::string TMviValEvt::GetSQLMaxEvtTS() const
{
    const TSQLMySQL& d = MviDialect();
    return d.GetMaxValCmd(GetStdFldNam(flTSUTC), std::string(CMvSysTblName[tyAllEvt]), GetStdFldNam(flTSUTC),
                          "WHERE " + d.GetEqualStr(flStat, FullStatName()));
}

void TMviValEvt::SetSQLMaxEvtTS(const std::string& Itm)
{
    std::string s = Itm;
    // An empty result gives 0, the same as a station without events.
    FTSUTCEvt = Int64FromStr(s, 0);
    Log(fmt::sprintf("%s_%s_%s: Itm=%s - %s", "IMPORTANT", MvClassName(), StatClsName(), Itm,
                     TMvTimeProgs::NovaTS_to_StrMilSec(FTSUTCEvt)));
}

// ---------------------------------------------------------------------------------------------
// Resume point

std::string TMviValEvt::GetSQLMinMaxTime() const
{
    if (FSQLTblNam.empty()) return {};
    // SetSQLMinMaxVal takes the row apart in this order of columns.
    return MviDialect().GetMaxValCmd(TSQLMySQL::GetStdFldStr({flID, flTime, flHdl, flHdlID}), FSQLTblNam,
                                     GetStdFldNam(flID), "");
}

void TMviValEvt::SetSQLMinMaxVal(const std::string& Itm)
{
    FSQLAvail = true;
    const TDateTime y2000 = EncodeDate(2000, 1, 1);
    const bool dblErr = FSQLMinDT > y2000;
    if (!dblErr) {
        std::string s = Itm;
        // One past the highest stored ID; an empty table gives 1.
        FSQLMaxID = IntFromStr(s, 0) + 1;
        FSQLMinID = 0;
        FSQLMinDT = 0;  // every later row is taken too
        // The row's stamps are machine text ("yyyy-mm-dd hh:nn:ss") whatever the user's locale.
        FSQLMaxDT = std::max(DateTimeFromStr(s, 0, TFormatSettings::Invariant()), y2000);
        FSQLHdl = IntFromStr(s, -1);
        FSQLHdlID = IntFromStr(s, -1);
        FSQLLastIdx = std::max(FSQLMaxID, 0);
        FMviKTmStamp.TSLoc = TMvTimeProgs::DT_to_MvTimStamp_l(FSQLMaxDT);
        const int64_t ai = AI();
        const int64_t oldest = ai - GetIndexCount();
        // The stored index is a valid resume point only while the ring has the same handle and
        // still holds that index; otherwise reading begins at the oldest entry.
        const bool behind = FSQLMaxID >= 0 && FSQLHdlID >= 0 && FSQLHdlID >= oldest && FSQLHdl == int32_t(FMvClsHdl);
        // With AI 500 and an index count of 100, oldest is 400: a stored index of 450 resumes at
        // 451, one of 300 at 401. AI must be at least -1, as std::clamp needs a lower bound that
        // does not exceed the upper one.
        FNextIdx = int32_t(std::clamp<int64_t>(behind ? int64_t(FSQLHdlID) + 1 : oldest + 1, 0,
                                               std::min<int64_t>(ai + 1, INT32_MAX)));
        // A start at AI + 1 means that the newest event is already stored, so nothing is
        // requested.
        if (int64_t(FNextIdx) <= ai)
            SetNextAction(nxGetData);
        else
            FNextAction = nxIdle;
    }
    Log(fmt::sprintf("%s_%s_%s: FI=%d SQL=%d/%s DblErr=%s - %s", "IMPORTANT", MvClassName(), StatClsName(), FNextIdx,
                     FSQLMaxID, DateTimeToStr(FSQLMaxDT, UserFormatSettings()), dblErr ? "True" : "False", Itm));
}

// ---------------------------------------------------------------------------------------------
// Display

std::string TMviValEvt::SymbAt(int32_t Num) const
{
    static const std::array<const char*, 6> syms = {"TIME;TSUTC", "ID", "Symbol", "Designation", "Value", "Term"};
    // The numbers match the cases of StringAt, so headings and values stay aligned; other numbers
    // give a visible error text.
    return Num >= 0 && Num < 6 ? std::string(syms[size_t(Num)]) : fmt::sprintf("Err_%d", Num);
}

void TMviValEvt::SymbToRow(std::vector<std::string>& Row) const
{
    // Cells beyond the sixth keep their content, and a shorter row just gets fewer headings.
    for (size_t i = 0; i < Row.size() && i < 6; ++i) Row[i] = SymbAt(int32_t(i));
}

std::string TMviValEvt::StringAt(int32_t Num) const
{
    switch (Num) {
    case 0: return TMvTimeProgs::NovaTS_to_StrMilSec(FMviKTmStamp.TSLoc);
    case 1: return std::to_string(FEvID);
    case 2: return FEvSymb;
    case 3: return FEvDesig;
    case 4:
        // Event numbers in this range are shown as floats whatever FEvValTyp says, so the test has
        // to come before the switch.
        if (FEvID >= 10000 && FEvID <= 19999) return FltToStrShrt(FEvtVal.Single, ap3);
        switch (FEvValTyp) {
        case vtInt32: return std::to_string(FEvtVal.Int);
        case vtUInt32: return std::to_string(FEvtVal.UInt);
        // Upper half first, so a binary input reads as old pattern / new pattern: 0x00050007 gives
        // 0000-0000-0000-0101 / 0000-0000-0000-0111.
        case vtBit32: return Bits16(FEvtVal.UInt >> 16) + " / " + Bits16(FEvtVal.UInt & 0xFFFF);
        default: return FltToStrShrt(FEvtVal.Single, ap3);
        }
    case 5: return FEvThresh;
    default: return "OK";
    }
}

} // namespace mv
