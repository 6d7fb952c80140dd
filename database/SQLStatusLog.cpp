// The operator diary (a status log with one life-sign row per program) and the acknowledgement
// table. The writing program is FGlobal's AppNam on HostNam.
#include "SQLHelpers.h"
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

namespace mv {

using namespace sqldetail;

namespace {

// Builds the statements for the operator diary and the acknowledgement table; running them is left
// to the caller. For the life sign the caller first runs GetLifeSignMaxID and hands the ID found
// to UpdLifeSign, which refreshes that row or, for a negative ID, inserts one through
// InsStatusLog. DelStatusLog thins out old entries, and the two Quit methods set the status of
// entries. The acknowledgement methods combine conditions on host, program, user and context, with
// the program name put through ChkProgNam to match its stored form.
constexpr int32_t CEntryLen = 200;
// Message numbers from here below CLifeSignMsgID survive the clean-up.
constexpr int32_t CKeepMsgFrom = 500;

// InsStatusLog and UpdLifeSign both take the host from here, so a row holds the same form whether
// inserted or refreshed.
std::string Host(const std::string& Proxy) { return Utf8Left(CheckItem(Proxy, FGlobal.HostNam), CHostLen); }

} // namespace

// The dialect's literal function escapes what the server needs, so the entry keeps its
// backslashes as they are; the filter keeps log lines to one line of plain characters.
std::string TSQLMySQL::CheckEntry(const std::string& Entry)
{
    // Filtered first and cut afterwards, so dropped characters don't use up the length. The limit
    // equals the width of the ENTRY column, VARCHAR(200).
    return Utf8Left(KeepCharSet(Entry, CDefAsciiSet + CDefAddSQLSet), CEntryLen);
}

std::string TSQLMySQL::InsStatusLog(TDateTime DT, const std::string& Proxy, const std::string& Station,
                                    const std::string& Entry, TLogSeverity Severity, uint16_t MsgID) const
{
    // UTC is derived from this one local stamp, so both time columns name the same moment.
    const int64_t loc = TM.DT_to_MvTimStamp_l(DT);
    // There is no column list, so the values must follow the column order of the CREATE text: ID,
    // TIME, TSUTC, STATUS, HOSTNAME, PROGNAME, PROGUSER, STAT, SEVERITY, MSGID, ENTRY. The fixed 0
    // is STATUS, the value that QuitStatusByUser looks for.
    return "INSERT INTO " + Tbl(tyOperDiary) + " VALUES(" + GetInsSequence(tyOperDiary) + " " +
           MvTStoStrDump({loc, TM.TSLocal_toUTC(loc)}) + ",0," + QuotedStr(Host(Proxy)) + "," +
           QuotedStr(ChkProgNam(FGlobal.AppNam)) + "," + QuotedStr(WinUser()) + "," +
           QuotedStr(LowerCaseAZ(ChkLength(Station, CStatLen))) + "," + Num(Severity) + "," + Num(MsgID) + "," +
           QuotedStr(CheckEntry(Entry)) + ")";
}

std::string TSQLMySQL::GetLifeSignMaxID() const
{
    // Should there be several life-sign rows, the one with the highest ID is taken.
    return GetLimitCmd(Fld(flID), Tbl(tyOperDiary),
                       "WHERE " + GetCompareStr(flProgName, ChkProgNam(FGlobal.AppNam)) + " " + OpAnd() + " " +
                           Fld(flMsgID) + "=" + Num(CLifeSignMsgID),
                       "ORDER BY " + Fld(flID) + " DESC", 1);
}

std::string TSQLMySQL::UpdLifeSign(int32_t MaxID, const std::string& Proxy, const std::string& Entry) const
{
    const TDateTime now = TM.Now();
    // A negative MaxID stands for "no row yet"; the inserted row carries the message number by
    // which GetLifeSignMaxID finds it next time.
    if (MaxID < 0) return InsStatusLog(now, Proxy, std::string(CLifeSign), Entry, lsDebug, CLifeSignMsgID);
    const int64_t loc = TM.DT_to_MvTimStamp_l(now);
    // Station, severity and message number stay as the insert wrote them; time, host, user and
    // entry are renewed.
    return "UPDATE " + Tbl(tyOperDiary) + " SET " + Fld(flTime) + "=" + MvUnixToStrDump(loc) + "," + Fld(flTSUTC) +
           "=" + Num(TM.TSLocal_toUTC(loc)) + "," + GetEqualStr(flHostName, Host(Proxy)) + "," +
           GetEqualStr(flProgUser, Utf8Left(FGlobal.WinUsr, CUserLen)) + "," +
           GetEqualStr(flEntry, CheckEntry(Entry)) + " WHERE " + Fld(flID) + "=" + Num(MaxID);
}

std::string TSQLMySQL::DelStatusLog() const
{
    const std::string id = Fld(flMsgID);
    // AND binds tighter than OR, so the brackets are needed: without them high message numbers of
    // other programs would go too. Of this program's entries from more than 30 days before today's
    // midnight, number 499 is deleted and 500 stays. A life-sign row that is refreshed keeps a
    // young time and so outlasts the clean-up.
    return "DELETE FROM " + Tbl(tyOperDiary) + " WHERE " + GetCompareStr(flProgName, ChkProgNam(FGlobal.AppNam)) +
           " " + OpAnd() + " " + Fld(flTime) + "<" + DTToSQLStr(DateOf(TM.Now()) - 30) + " " + OpAnd() + "(" + id +
           "<" + Num(CKeepMsgFrom) + " " + OpOr() + " " + id + ">=" + Num(CLifeSignMsgID) + ")";
}

std::string TSQLMySQL::QuitStatusByUser(int32_t id, TLogQuit Quit) const
{
    const std::string head = "UPDATE " + Tbl(tyOperDiary) + " SET " + GetEqualStr(flProgUser, WinUser()) + "," +
                             Fld(flStatus) + "=" + Num(Quit) + " WHERE ";
    // A negative id acknowledges the open entries of all programs at once, not just those of this
    // one.
    if (id < 0) return head + Fld(flStatus) + "=0";
    return head + Fld(flID) + "=" + Num(id);
}

std::string TSQLMySQL::QuitStatusByProg(int32_t, const std::string& StatID) const
{
    // The first parameter is not used: the program's entries for the station are marked whatever
    // their present status.
    return "UPDATE " + Tbl(tyOperDiary) + " SET " + GetEqualStr(flProgUser, WinUser()) + "," + Fld(flStatus) + "=" +
           Num(lgProg) + " WHERE " + GetCompareStr(flProgName, ChkProgNam(FGlobal.AppNam)) + " " + OpAnd() + " " +
           GetCompareStr(flStat, StatID);
}

// --- acknowledgements: host, program (its stored 12 characters), user and context as given ---

std::string TSQLMySQL::GetAckItemVal(const std::string& HostNam, const std::string& PrgNam,
                                     const std::string& UsrNam, const std::string& Context) const
{
    const std::string a = " " + OpAnd() + " ";
    std::string r = "SELECT " + Fld(flItemVal) + " FROM " + Tbl(tyAcknowledge) + " WHERE " +
                    GetCompareStr(flHostName, HostNam) + a + GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a;
    // The table is unique in host, program, user and context, so with a user at most one row comes
    // back; without one there may be several.
    if (!UsrNam.empty()) r += GetCompareStr(flProgUser, UsrNam) + a;
    r += GetCompareStr(flContext, Context);
    // without a user the newest value of any user comes first
    if (UsrNam.empty()) r += " ORDER BY " + Fld(flTime) + " DESC";
    return r;
}

std::string TSQLMySQL::GetAckContextVal(const std::string& HostNam, const std::string& PrgNam,
                                        const std::string& UsrNam) const
{
    const std::string a = " " + OpAnd() + " ";
    std::string r = "SELECT " + Fld(flContext) + "," + Fld(flItemVal) + " FROM " + Tbl(tyAcknowledge) + " WHERE ";
    // An empty host widens the search to all hosts, while an empty user is still compared as a
    // value.
    if (!HostNam.empty()) r += GetCompareStr(flHostName, HostNam) + a;
    return r + GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a + GetCompareStr(flProgUser, UsrNam) +
           " ORDER BY " + Fld(flContext);
}

std::string TSQLMySQL::GetAckRecords(const std::string& HostNam, const std::string& PrgNam,
                                     const std::string& UsrNam) const
{
    const std::string a = " " + OpAnd() + " ";
    // Whole rows, oldest first.
    return "SELECT * FROM " + Tbl(tyAcknowledge) + " WHERE " + GetCompareStr(flHostName, HostNam) + a +
           GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a + GetCompareStr(flProgUser, UsrNam) + " ORDER BY " +
           Fld(flTime);
}

std::string TSQLMySQL::GetAckContextCnt(const std::string& HostNam, const std::string& PrgNam,
                                        const std::string& Context) const
{
    const std::string a = " " + OpAnd() + " ";
    // Counts over all users; the overload with UsrNam can give just 0 or 1, because its four
    // columns form the unique key.
    return GetTblRowCntWhere(Tbl(tyAcknowledge), "WHERE " + GetCompareStr(flHostName, HostNam) + a +
                                                     GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a +
                                                     GetCompareStr(flContext, Context));
}

std::string TSQLMySQL::GetAckContextCnt(const std::string& HostNam, const std::string& PrgNam,
                                        const std::string& UsrNam, const std::string& Context) const
{
    const std::string a = " " + OpAnd() + " ";
    return GetTblRowCntWhere(Tbl(tyAcknowledge), "WHERE " + GetCompareStr(flHostName, HostNam) + a +
                                                     GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a +
                                                     GetCompareStr(flProgUser, UsrNam) + a +
                                                     GetCompareStr(flContext, Context));
}

std::string TSQLMySQL::DelAck(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam) const
{
    const std::string a = " " + OpAnd() + " ";
    // Without a context all contexts of this user go.
    return "DELETE FROM " + Tbl(tyAcknowledge) + " WHERE " + GetCompareStr(flHostName, HostNam) + a +
           GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a + GetCompareStr(flProgUser, UsrNam);
}

std::string TSQLMySQL::DelAck(const std::string& HostNam, const std::string& PrgNam, const std::string& UsrNam,
                              const std::string& Context) const
{
    // The shorter overload ends inside its WHERE clause, so one more condition can simply be
    // appended. Anything added behind that WHERE would break this.
    return DelAck(HostNam, PrgNam, UsrNam) + " " + OpAnd() + " " + GetCompareStr(flContext, Context);
}

std::string TSQLMySQL::ResetMessage(const std::string& PrgNam) const
{
    const std::string a = " " + OpAnd() + " ";
    // Resets the value for all users under the fixed host name and renews the time. No row is made
    // where none exists.
    return "UPDATE " + Tbl(tyAcknowledge) + " SET " + Fld(flTime) + "=" + DTToSQLStr(TM.Now()) + "," +
           Fld(flItemVal) + "='0' WHERE " + GetCompareStr(flHostName, "Morvane") + a +
           GetCompareStr(flProgName, ChkProgNam(PrgNam)) + a + GetCompareStr(flContext, "MESSAGE");
}

} // namespace mv
