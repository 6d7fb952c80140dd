// Event rows (the event table), recorder links (mvirecord), GPS positions (mvgps) and the WHERE
// fragments that select events and report rows.
#include "SQLHelpers.h"
#include "SQLunit.h"

#include "MvSettingStr.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <cstdint>

namespace mv {

using namespace sqldetail;

namespace {

// The cut comes first and the lower-casing second, and each station value written to a row in this
// namespace goes through here, so equal stations are stored in equal form.
std::string Stat(const std::string& StatID) { return LowerCaseAZ(TSQLMySQL::ChkLength(StatID, CStatLen)); }

} // namespace

// Builds one complete statement with values by position, so their order must follow the columns of
// the table. Fifteen values stand for the seventeen columns after ID, because each time stamp text
// has to supply two of them, the time and its UTC number. No comma follows GetInsSequence, so that
// text must bring its own.
std::string TSQLMySQL::GetInsAllEvt(const TMvTimeStamp& start, const TMvTimeStamp& stop, const std::string& StatID,
                                    const std::string& EvSym, TVirtuVer VV, uint32_t EvID, float UC, float EvVal,
                                    float EvVal1, TMvEvtReason Reas) const
{
    // The literals fill STOPEvID with 0, TAGGED with 0, CMT with '-', RECAB with 'N' and STATUS
    // with 0; GetInsAllEvtDump takes the stop event, the recorder mark and the status from its
    // caller instead.
    return "INSERT INTO " + Tbl(tyAllEvt) + " VALUES(" + GetInsSequence(tyAllEvt) + " " + MvTStoStrDump(start) + "," +
           MvTStoStrDump(stop) + "," + QuotedStr(Stat(StatID)) + "," + QuotedStr(GetVirtuVerNam(VV)) + "," +
           Num(EvID) + ",0," + QuotedStr(LowerCaseAZ(ChkLength(EvSym, 12))) + "," + Round2(UC) + "," +
           SglToPasStr(EvVal) + "," + SglToPasStr(EvVal1) + ",0," + QuotedStr(GetMvEvtReasonNam(Reas)) +
           ",'-','N',0)";
}

std::string TSQLMySQL::GetInsAllEvtDump(const TMvTimeStamp& start, const TMvTimeStamp& stop,
                                        const std::string& StatID, const std::string& EvSym, TVirtuVer VV,
                                        uint32_t EvID, uint32_t StopEvID, uint32_t Status, float UC, float EvVal,
                                        float EvVal1, bool RecLink, TMvEvtReason Reas) const
{
    // Gives the bare row without INSERT or brackets, its fields in the same order as in
    // GetInsAllEvt. A change to the columns has to be made in both methods and in
    // CAllEvtValueCols.
    const std::string tbl = Tbl(tyAllEvt), s = FieldSepa();
    return GetTblSequence(tbl) + " " +
           MvTStoStrDump(start) + s + MvTStoStrDump(stop) + s + QuotedStr(Stat(StatID)) + s +
           QuotedStr(GetVirtuVerNam(VV)) + s + Num(EvID) + s + Num(StopEvID) + s +
           QuotedStr(LowerCaseAZ(ChkLength(EvSym, 12))) + s + Round2(UC) + s + SglToPasStr(EvVal) + s +
           SglToPasStr(EvVal1) + s + "0" + s + QuotedStr(GetMvEvtReasonNam(Reas)) + s + QuotedStr("-") + s +
           QuotedStr(std::string(1, CEnum_N_Y[RecLink ? 1 : 0])) + s + Num(Status);
}

namespace {

// The columns of the table of all events after ID, as its rows give them.
constexpr std::string_view CAllEvtValueCols =
    "TIME,TSUTC,STOPDT,STOPTSUTC,STAT,VERS,EVID,STOPEvID,EVSYM,UC,EvVAL,EvVAL1,TAGGED,CAUSE,CMT,RECAB,STATUS";

} // namespace

// For SQL Server the rows become a derived table, so that the tail can filter them; its bracket
// before VALUES stays open here and is closed by the first character of GetInsAllEvtTail. Head and
// tail therefore have to be used together.
std::string TSQLMySQL::GetInsAllEvtHead() const
{
    const std::string tbl = Tbl(tyAllEvt);
    return FIsMSSQL ? "INSERT INTO " + tbl + " SELECT * FROM (VALUES" : "INSERT INTO " + tbl + " VALUES";
}

// Opens the bracket of one row on every server; the caller adds the values and the closing
// bracket, then GetInsAllEvtTail. StartUTC must equal the TSUTC value in that row, or the Oracle
// test looks for a different key than the one inserted.
std::string TSQLMySQL::GetInsAllEvtRowHead(int64_t StartUTC, const std::string& StatID, const std::string& EvSym) const
{
    const std::string tbl = Tbl(tyAllEvt);
    if (!FIsOracle) return GetInsAllEvtHead() + "(";
    // Oracle tests the key before inserting, against a one-row source made from dual. Station and
    // symbol are cut and lower-cased exactly as in the row values, since otherwise a stored event
    // would not match and would be inserted again.
    return fmt::format("MERGE INTO {0} d USING (SELECT {1} TSUTC,{2} STAT,{3} EVSYM FROM dual) k ON (d.TSUTC=k.TSUTC "
                       "AND d.STAT=k.STAT AND d.EVSYM=k.EVSYM) WHEN NOT MATCHED THEN INSERT VALUES(",
                       tbl, StartUTC, QuotedStr(Stat(StatID)), QuotedStr(LowerCaseAZ(ChkLength(EvSym, 12))));
}

// Makes a repeated event leave the stored row as it is, the key being TSUTC, STAT and EVSYM.
// Oracle needs nothing, as its condition stands in the row head. PostgreSQL needs a unique index
// on just these three columns.
std::string TSQLMySQL::GetInsAllEvtTail() const
{
    if (FIsOracle) return {};
    if (FIsPostgre) return " ON CONFLICT (TSUTC,STAT,EVSYM) DO NOTHING";
    // The alias list has no ID, so a row for SQL Server must hold the seventeen named values and
    // no id in front.
    if (FIsMSSQL)
        return fmt::format(") AS v({}) WHERE NOT EXISTS (SELECT 1 FROM {} d WHERE d.TSUTC=v.TSUTC AND d.STAT=v.STAT "
                           "AND d.EVSYM=v.EVSYM)",
                           CAllEvtValueCols, Tbl(tyAllEvt));
    // Setting ID to itself changes nothing; it only turns the duplicate key error into a no-op.
    return " ON DUPLICATE KEY UPDATE ID=ID";
}

std::string TSQLMySQL::GetInsMviRecLink(const TMvTimeStamp& TS, TMvRecTyp RecTyp, const std::string& StatID,
                                        const std::string& TblNam, const std::string& EvSym, uint16_t EvID,
                                        uint32_t RecID, uint32_t SampleNum, uint32_t SampleRate, float UC, float Frq,
                                        float, TMvEvtReason Reas, const std::string& Cmt) const
{
    // The RMS recorder holds two values a period; a frequency that is none (0, negative, not a
    // number) gives no rate rather than the rate of its opposite.
    if (RecTyp == reRECB) {
        // Doubling in double precision keeps a large float from overflowing to infinity. For
        // example, 50 gives 100 and 50.25 gives 100.5, which rounds to the even 100 in the default
        // rounding mode.
        const double rate = static_cast<double>(Frq) * 2;
        // The limit is applied before the cast, because converting a double beyond the range of
        // uint32_t is undefined.
        SampleRate = std::isfinite(rate) && rate > 0
                         ? static_cast<uint32_t>(std::nearbyint(std::min(rate, double(UINT32_MAX))))
                         : 0;
    }
    // The event symbol keeps its case and has a limit of 64 here, whereas event rows hold it in
    // lower case and cut to 12; a comparison between the two tables must allow for that.
    return "INSERT INTO " + Tbl(tyRecord) + " VALUES(" + GetInsSequence(tyRecord) + " " + MvTStoStrDump(TS) + "," +
           QuotedStr(GetMvRecTypNam(RecTyp)) + "," + QuotedStr(Stat(StatID)) + "," + Num(EvID) + "," +
           QuotedStr(EvSym, 64) + "," + QuotedStr(LowerCaseAZ(ChkLength(TblNam, 30))) + "," + Num(RecID) + "," +
           Num(SampleNum) + "," + Num(SampleRate) + "," + Round2(UC) + "," + SglToPasStr(Frq) + ",0," +
           QuotedStr(GetMvEvtReasonNam(Reas)) + "," + QuotedStr(Cmt) + ",0,0,0)";
}

std::string TSQLMySQL::MviGPSUpdate(bool NewItm, const std::string& StatID, const std::string& Address, double Longi,
                                    double Lati) const
{
    const std::string tbl = Tbl(tyGPS);
    // The caller decides between insert and update; an update for a station without a row changes
    // nothing.
    if (NewItm)
        return "INSERT INTO " + tbl + " VALUES(" + GetInsSequence(tyGPS) + " " + QuotedStr(Stat(StatID)) + "," +
               DblToPasStr(Longi) + "," + DblToPasStr(Lati) + "," + QuotedStr(Address) + ")";
    return "UPDATE " + tbl + " SET " + Fld(flLongi) + "=" + DblToPasStr(Longi) + "," + Fld(flLati) + "=" +
           DblToPasStr(Lati) + "," + GetEqualStr(flAddress, Address) + " WHERE " +
           GetCompareStr(flStat, ChkLength(StatID, CStatLen));
}

std::string TSQLMySQL::GetReportGPSJoin(uint16_t KW) const
{
    // The inner join drops report rows whose station has no position. The column in the condition
    // carries no alias, so it must exist in only one of the two tables.
    return "SELECT t1.stat,t1.kw,t1.statType,t1.uc,t1.grouping,t1.plant,t1.field,t1.busbar,t2.stat,t2.longi,t2.lati,"
           "t2.address from " +
           Tbl(tyENReport) + " t1 inner join " + Tbl(tyGPS) + " t2 on t1.stat=t2.stat where " + Fld(flKW) + "=" +
           Num(KW);
}

std::string TSQLMySQL::GetAndInreleCause() const
{
    // The fragment starts with the AND operator, so it must follow another condition. Rows whose
    // cause is NULL are dropped too, since NOT IN is not true for them.
    return OpAnd() + " " + Fld(flCause) + " NOT IN(" + QuotedStr(GetMvEvtReasonNam(reaDT)) + "," +
           QuotedStr(GetMvEvtReasonNam(reaPL)) + ")";
}

std::string TSQLMySQL::GetStatSelCommand(const TStringList& Stat, bool Opera) const
{
    // An empty list means no restriction, and no operator is left dangling.
    if (Stat.Count() == 0) return {};
    TStringList lower;
    for (const auto& s : Stat) lower.Add(LowerCaseAZ(s));
    const std::string r = " " + GetLCaseCmd() + "(" + Fld(flStat) + ") in(" + GetDelimitedText(lower) + ") ";
    // Opera puts the AND in front, for appending to a condition; otherwise it stands behind, for
    // placing before one.
    return Opera ? OpAnd() + r : r + OpAnd();
}

std::string TSQLMySQL::GetWhereStatusEval(TDateTime from, TDateTime to, TLeiterSys LS,
                                          TFlagEvaluation Flagging) const
{
    return "WHERE " + DTToSQLStr(from, to) + " " + OpAnd() + " " + GetFlagMaskAnd(LS, Flagging);
}

std::string TSQLMySQL::GetWhereStatusEval(const std::string& PreFix, TDateTime from, TDateTime to, TLeiterSys LS,
                                          TFlagEvaluation Flagging) const
{
    // the prefix goes before the status column, wherever the dialect's flag test names it
    std::string flag = GetFlagMaskAnd(LS, Flagging);
    // Only the first occurrence is prefixed: with "t1." a test such as "(STATUS=0)" becomes
    // "(t1.STATUS=0)". If the column is not found, the prefix goes behind the first character, and
    // the minimum keeps the position valid for an empty text.
    const size_t col = flag.find(Fld(flStatus));
    flag.insert(col == std::string::npos ? std::min<size_t>(1, flag.size()) : col, PreFix);
    return "WHERE " + DTToSQLStr(PreFix, from, to) + " " + OpAnd() + " " + flag;
}

} // namespace mv
