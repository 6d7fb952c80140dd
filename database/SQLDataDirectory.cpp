// The data-table directory (mvidata), the station message setup (mvmsgsetup), the diagnosis of
// recordings and the user tags of events.
#include "SQLHelpers.h"
#include "SQLunit.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"

namespace mv {

namespace {

// The INSERT and UPDATE texts below share these limits, so a changed row is cut to the same length
// as a new one.
constexpr int32_t CHierLen = 40;  // grouping, plant, field, bus bar
constexpr int32_t CSiteLen = 20;  // admin, place

} // namespace

using namespace sqldetail;

// Builds the text for a new directory row or for a change to an existing one, which is found by
// its table name. The UPDATE leaves the start time, Admin and Place as they are; these parameters
// count only for a new row.
std::string TSQLMySQL::MviDataUpdate(bool NewItm, const std::string& TblNam, const std::string& StatID,
                                     const std::string& Grp, const std::string& Plant, const std::string& FldLst,
                                     const std::string& Device, float UC, TLeiterSys LS, int32_t RowNums,
                                     int32_t InteSec, const TMvTimeStamp& TS1, const TMvTimeStamp& TS2,
                                     const std::string& Admin, const std::string& Place) const
{
    const std::string tbl = Tbl(tyData);
    // The INSERT names no columns, so the order of the values must follow the column order of the
    // table. GetInsSequence supplies the ID part with its own separator, or nothing where the
    // server numbers the rows itself, which is why no comma is written after it.
    if (NewItm)
        return "INSERT INTO " + tbl + " VALUES(" + GetInsSequence(tyData) + " " + QuotedStr(LowerCaseAZ(TblNam)) +
               "," + QuotedStr(LowerCaseAZ(StatID)) + "," + QuotedStr(Grp, CHierLen) + "," +
               QuotedStr(Plant, CHierLen) + "," + QuotedStr(FldLst, CHierLen) + "," + QuotedStr(Device, CHierLen) +
               "," + Round2(UC) + "," + Num(RowNums) + "," + Num(InteSec) + "," + MvUnixToStrDump(TS1.TSLoc) + "," +
               MvUnixToStrDump(TS2.TSLoc) + "," + Num(TS1.TSUTC) + "," + Num(TS2.TSUTC) + "," +
               QuotedStr(Admin, CSiteLen) + "," + QuotedStr(Place, CSiteLen) + "," + Num(LS) + ")";
    // The texts go through ChkLength first because GetEqualStr does not shorten them.
    return "UPDATE " + tbl + " SET " + GetEqualStr(flStat, LowerCaseAZ(StatID)) + "," +
           GetEqualStr(flGrouping, ChkLength(Grp, CHierLen)) + "," + GetEqualStr(flPlant, ChkLength(Plant, CHierLen)) +
           "," + GetEqualStr(flField, ChkLength(FldLst, CHierLen)) + "," +
           GetEqualStr(flBusBar, ChkLength(Device, CHierLen)) + "," + Fld(flUC) + "=" + Round2(UC) + "," +
           Fld(flStopDT) + "=" + MvUnixToStrDump(TS2.TSLoc) + "," + Fld(flStopTSUTC) + "=" + Num(TS2.TSUTC) + "," +
           Fld(flRowNums) + "=" + Num(RowNums) + "," + Fld(flInteSec) + "=" + Num(InteSec) + "," + Fld(flLtrSys) +
           "=" + Num(LS) + " WHERE " + GetCompareStr(flTabName, TblNam);
}

std::string TSQLMySQL::MviDataUpdate(const std::string& TblNam, const std::string& StatID, int32_t RowCnt,
                                     TDateTime StartDT, TDateTime StopDT, int64_t StartUTC, int64_t StopUTC) const
{
    // This form refreshes what a table holds: station, row count, and start and stop both as dates
    // and as UTC numbers. Plant, field, voltage and the other descriptive columns are left alone.
    return "UPDATE " + Tbl(tyData) + " SET " + GetEqualStr(flStat, LowerCaseAZ(StatID)) + "," + Fld(flRowNums) + "=" +
           Num(RowCnt) + "," + Fld(flStartDT) + "=" + DTToSQLStr(StartDT) + "," + Fld(flStopDT) + "=" +
           DTToSQLStr(StopDT) + "," + Fld(flTSUTC) + "=" + Num(StartUTC) + "," + Fld(flStopTSUTC) + "=" +
           Num(StopUTC) + " WHERE " + GetCompareStr(flTabName, TblNam);
}

std::string TSQLMySQL::MviDataUpdLike(const std::string& TblNam, const std::string& StatID, const std::string& Grp,
                                      const std::string& Plant, const std::string& FldLst, const std::string& Device,
                                      float UC, TLeiterSys LS, bool Like) const
{
    // a prefix match compares the name as given, in the server's letter case rules
    const std::string where = Like ? GetLikeStr(flTabName, TblNam) : GetCompareStr(flTabName, TblNam);
    // With Like one statement can change many rows: "abc" reaches both "abc" and "abc_1". Without
    // it only the row with exactly that name, apart from letter case, is changed. Row count and
    // times are not touched in either case.
    return "UPDATE " + Tbl(tyData) + " SET " + GetEqualStr(flStat, LowerCaseAZ(StatID)) + "," +
           GetEqualStr(flGrouping, ChkLength(Grp, CHierLen)) + "," + GetEqualStr(flPlant, ChkLength(Plant, CHierLen)) +
           "," + GetEqualStr(flField, ChkLength(FldLst, CHierLen)) + "," +
           GetEqualStr(flBusBar, ChkLength(Device, CHierLen)) + "," + Fld(flUC) + "=" + Round2(UC) + "," +
           Fld(flLtrSys) + "=" + Num(LS) + " WHERE " + where;
}

// A message row is identified by station and bit number together. An update changes neither of
// them, so moving a message to another BinNum takes a new row.
std::string TSQLMySQL::MviMsgSetupUpdate(bool NewItm, const std::string& StatID, int32_t BinNum, bool Visi,
                                         bool Onln, int32_t Color, const std::string& MsgSym,
                                         const std::string& MsgTxt, const std::string& MsgPas,
                                         const std::string& MsgAct) const
{
    const std::string tbl = Tbl(tyMsgSetup);
    // Both flags are written as quoted values, in the INSERT as well as in the UPDATE.
    const std::string visi = Num(CBoolValue[Visi ? 1 : 0]), onln = Num(CBoolValue[Onln ? 1 : 0]);
    // The values must follow the column order of the table. The lengths 10, 30, 12 and 12 appear
    // again in the UPDATE below, and both places have to change together.
    if (NewItm)
        return "INSERT INTO " + tbl + " VALUES(" + GetInsSequence(tyMsgSetup) + " " + QuotedStr(LowerCaseAZ(StatID)) +
               "," + Num(BinNum) + ",'" + visi + "','" + onln + "'," + Num(Color) + "," + QuotedStr(MsgSym, 10) + "," +
               QuotedStr(MsgTxt, 30) + "," + QuotedStr(MsgPas, 12) + "," + QuotedStr(MsgAct, 12) + ")";
    return "UPDATE " + tbl + " SET " + Fld(flMsgVisi) + "='" + visi + "'," + Fld(flMsgOnLn) + "='" + onln + "'," +
           Fld(flMsgCol) + "=" + Num(Color) + ", " + GetEqualStr(flMsgSym, ChkLength(MsgSym, 10)) + "," +
           GetEqualStr(flMsgTxt, ChkLength(MsgTxt, 30)) + "," + GetEqualStr(flMsgPas, ChkLength(MsgPas, 12)) + "," +
           GetEqualStr(flMsgAct, ChkLength(MsgAct, 12)) + " WHERE " + GetEqualStr(flStat, StatID) + " " + OpAnd() +
           " " + Fld(flBinNum) + "=" + Num(BinNum);
}

std::string TSQLMySQL::UpdateKelvano(const std::string& StatID, TDateTime DT, TKelvano TransRes, float TransDepth,
                                     uint32_t TransDura) const
{
    // TDateTime counts in days, so one second is 1/86400.
    constexpr double sec = 1.0 / 86400.0;
    // The recording is searched in a window around DT, from one second before to three seconds
    // after: 12:00:10 covers 12:00:09 to 12:00:13. A small difference between the two times
    // therefore does no harm, but every recording of the two types within the window is updated.
    // The brackets around the OR are needed because AND binds more tightly; without them the
    // second type would match at any station and time.
    return "UPDATE " + Tbl(tyRecord) + " SET " + Fld(flDuration) + "=" + Num(TransDura) + "," + Fld(flKelvano) + "=" +
           Num(TransRes) + "," + Fld(flDepth) + "=" + Round2(TransDepth) + " WHERE " + GetEqualStr(flStat, StatID) +
           " " + OpAnd() + " " + DTToSQLStr(DT - sec, DT + 3 * sec) + " " + OpAnd() + " (" +
           GetEqualStr(flRecTyp, GetMvRecTypNam(reRECA)) + " " + OpOr() + " " +
           GetEqualStr(flRecTyp, GetMvRecTypNam(reRECB)) + ")";
}

std::string TSQLMySQL::UpdateUsrCmt(TTblTypeInfo Typ, std::span<const int64_t> ids, int32_t Priority,
                                    TMvEvtReason Reas, const std::string& Cmt) const
{
    // Without ids the list would read "in()", a syntax error. Types behind tyConfig in the
    // enumeration are refused too. The caller gets an empty text and must not send it.
    if (ids.empty() || Typ > tyConfig) return {};
    std::string list;
    for (int64_t id : ids) {
        // The ids are numbers and need no quotes; 4, 7 and 9 become "4,7,9".
        if (!list.empty()) list += ',';
        list += Num(id);
    }
    // One statement gives all listed rows the same priority, cause and comment; earlier values in
    // these columns are overwritten.
    return "UPDATE " + Tbl(Typ) + " SET " + Fld(flTagged) + "=" + Num(Priority) + "," +
           GetEqualStr(flCause, GetMvEvtReasonNam(Reas)) + "," + GetEqualStr(flCmt, Cmt) + " WHERE " + Fld(flID) +
           " in(" + list + ")";
}

} // namespace mv
