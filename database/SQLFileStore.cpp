// Operator setup (mvopersetup), the file store (mvdesktop), configuration rows (mvconfig) and
// the loader settings of the dialect object.
#include "SQLHelpers.h"
#include "SQLRecords.h"
#include "SQLunit.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <fmt/format.h>

#include <cstddef>
#include <iterator>

namespace mv {

using namespace sqldetail;

namespace {

constexpr int32_t CFileLen = 20;
// Numbered pieces of a large stored file: the name and two digits.
constexpr int32_t CPieceCount = 100;

// Storing and searching both cut the name here, so an overlong name still finds its row. Names
// that agree up to the cut therefore address the same row.
std::string File(const std::string& FilNam) { return Utf8Left(FilNam, CFileLen); }

} // namespace

// --- operator setup ---

// The station is kept in lower case and cut to its column, as every other system table keeps it,
// so that the case-sensitive servers find the row again.
std::string TSQLMySQL::SetOperSetup(bool NewItm, int32_t MsgID, const std::string& StatID) const
{
    // The time is taken once, and the caller chooses insert or update. The update looks for
    // message and station but not for the user, so it passes an existing entry on to the current
    // user.
    const std::string tbl = Tbl(tyOperSetup), now = DTToSQLStr(TM.Now());
    if (NewItm)
        return "INSERT INTO " + tbl + " VALUES(" + GetInsSequence(tyOperSetup) + " " + now + "," +
               QuotedStr(WinUser()) + "," + QuotedStr(LowerCaseAZ(ChkLength(StatID, CStatLen))) + "," + Num(MsgID) +
               ")";
    // The message number in the SET list repeats the one in the condition and so changes nothing;
    // what is renewed is time and user.
    return "UPDATE " + tbl + " SET " + Fld(flTime) + "=" + now + "," + GetEqualStr(flProgUser, WinUser()) + "," +
           Fld(flMsgID) + "=" + Num(MsgID) + " WHERE " + Fld(flMsgID) + "=" + Num(MsgID) + " " + OpAnd() + " " +
           GetCompareStr(flStat, ChkLength(StatID, CStatLen));
}

std::string TSQLMySQL::DelOperSetup(int32_t MsgID, const std::string& StatID) const
{
    // Unlike the update in SetOperSetup, the condition includes the user, so an entry that another
    // user has since taken over stays.
    const std::string a = " " + OpAnd() + " ";
    return "DELETE FROM " + Tbl(tyOperSetup) + " WHERE " + Fld(flMsgID) + "=" + Num(MsgID) + a +
           GetCompareStr(flProgUser, WinUser()) + a + GetCompareStr(flStat, ChkLength(StatID, CStatLen));
}

// --- the file store ---

std::string TSQLMySQL::GetBlobInsert(const std::string& FilNam, const std::string& PrgNam, const std::string& UsrNam,
                                     TBlobType BT) const
{
    // The content is not part of the text: the last value is a named parameter, a colon and the
    // name of the context column, which the caller has to bind before running the statement.
    return "INSERT INTO " + Tbl(tyDesktop) + " VALUES (" + GetInsSequence(tyDesktop) + " " + DTToSQLStr(TM.Now()) +
           "," + QuotedStr(File(FilNam)) + "," + QuotedStr(GetBlobTypeNam(BT)) + "," +
           QuotedStr(FGlobal.HostNam, CHostLen) + "," + QuotedStr(ChkProgNam(PrgNam)) + "," +
           QuotedStr(UsrNam, CUserLen) + ",:" + Fld(flContext) + ")";
}

std::string TSQLMySQL::GetBlobUpdate(const std::string& FilNam, const std::string& PrgNam, const std::string& PrgUsr,
                                     TBlobType BT) const
{
    // The parameter has the same name as in GetBlobInsert, so the content is bound alike for both.
    // File name and type select the row; its host name stays as it was.
    const std::string ctx = Fld(flContext);
    return "UPDATE " + Tbl(tyDesktop) + " SET " + Fld(flTime) + "=" + DTToSQLStr(TM.Now()) + "," +
           GetEqualStr(flProgName, ChkProgNam(PrgNam)) + "," + GetEqualStr(flProgUser, ChkLength(PrgUsr, CUserLen)) +
           "," + ctx + "=:" + ctx + " WHERE " + GetCompareStr(flFileName, File(FilNam)) + " " + OpAnd() + " " +
           GetCompareStr(flFileType, GetBlobTypeNam(BT));
}

std::string TSQLMySQL::GetBlobUpdate(const std::string& FilNam, const std::string& PrgNam) const
{
    // Without a content parameter this overload renews only time, host, program and user of a
    // blINI row and leaves the stored content alone.
    return "UPDATE " + Tbl(tyDesktop) + " SET " + Fld(flTime) + "=" + DTToSQLStr(TM.Now()) + "," +
           GetEqualStr(flHostName, ChkLength(FGlobal.HostNam, CHostLen)) + "," +
           GetEqualStr(flProgName, ChkProgNam(PrgNam)) + "," + GetEqualStr(flProgUser, WinUser()) + " WHERE " +
           GetCompareStr(flFileName, File(FilNam)) + " " + OpAnd() + " " +
           GetCompareStr(flFileType, GetBlobTypeNam(blINI));
}

// The name itself and its pieces name00 .. name99 (as stored: cut to the column), compared
// without regard to A-Z case like every other file-name condition; "abc" leaves "abcdef" alone.
std::string TSQLMySQL::GetBlobFileDelete(const std::string& FilNam, TBlobType BT) const
{
    // The list holds 101 names, the bare one and its hundred pieces. The column side is
    // lower-cased by the server and the names here, so both sides must stay lower-cased together.
    TStringList names;
    names.Add(LowerCaseAZ(File(FilNam)));
    // Two digits are always written, so piece 7 of "abc" is "abc07". The cut comes after the
    // digits: for a plain name of 20 letters each piece falls back to the name itself, and the
    // repeats do no harm in an IN list.
    for (int32_t i = 0; i < CPieceCount; ++i) names.Add(LowerCaseAZ(File(fmt::format("{}{:02}", FilNam, i))));
    return "DELETE FROM " + Tbl(tyDesktop) + " WHERE " + GetLCaseCmd() + "(" + Fld(flFileName) + ") IN(" +
           GetDelimitedText(names) + ") " + OpAnd() + " " + GetCompareStr(flFileType, GetBlobTypeNam(BT));
}

std::string TSQLMySQL::GetBlobByFilNam(const std::string& Flds, const std::string& FilNam, TBlobType FT) const
{
    // Flds goes into the statement as it stands, so it must be a valid column list or a star.
    return "SELECT " + Flds + " FROM " + Tbl(tyDesktop) + " WHERE " + GetCompareStr(flFileName, File(FilNam)) + " " +
           OpAnd() + " " + GetCompareStr(flFileType, GetBlobTypeNam(FT));
}

std::string TSQLMySQL::GetBlobCountByFilNam(const std::string& FilNam, TBlobType FT) const
{
    // The conditions are those of GetBlobUpdate with content, so a count of zero means that such
    // an update would find no row and an insert is needed.
    return GetTblRowCntWhere(Tbl(tyDesktop), "WHERE " + GetCompareStr(flFileName, File(FilNam)) + " " + OpAnd() +
                                                 " " + GetCompareStr(flFileType, GetBlobTypeNam(FT)));
}

std::string TSQLMySQL::GetBlobSelect(const std::string& PrgNam, TBlobType FT) const
{
    // The program name passes through ChkProgNam as it does when a row is stored; without that, a
    // name it alters would not be found.
    return "SELECT " + Fld(flFileName) + " FROM " + Tbl(tyDesktop) + " WHERE " +
           GetCompareStr(flProgName, ChkProgNam(PrgNam)) + " " + OpAnd() + " " +
           GetCompareStr(flFileType, GetBlobTypeNam(FT));
}

std::string TSQLMySQL::GetBlobSelectProg(const std::string& FilNam) const
{
    // The reverse of GetBlobSelect: it goes from the file to its program, and only among blINI
    // rows, the ones the short GetBlobUpdate maintains.
    return "SELECT " + Fld(flProgName) + " FROM " + Tbl(tyDesktop) + " WHERE " +
           GetCompareStr(flFileName, File(FilNam)) + " " + OpAnd() + " " +
           GetCompareStr(flFileType, GetBlobTypeNam(blINI));
}

std::string TSQLMySQL::GetBlobPictFil(const std::string& FilNam) const
{
    const std::string o = " " + OpOr() + " ";
    // The brackets around the three types are needed because AND binds more strongly than OR;
    // without them JPG and PNG rows of every name would be returned. Several rows can come back
    // when a name is stored in more than one picture type.
    return "SELECT * FROM " + Tbl(tyDesktop) + " WHERE " + GetCompareStr(flFileName, File(FilNam)) + " " + OpAnd() +
           " (" + GetCompareStr(flFileType, GetBlobTypeNam(blBMP)) + o +
           GetCompareStr(flFileType, GetBlobTypeNam(blJPG)) + o + GetCompareStr(flFileType, GetBlobTypeNam(blPNG)) +
           ")";
}

std::string TSQLMySQL::GetBlobStartFiles() const
{
    // Oldest entries come first, as ORDER BY sorts upwards by default.
    return "SELECT " + Fld(flFileName) + "," + Fld(flTime) + "," + Fld(flProgUser) + "," + Fld(flHostName) +
           " FROM " + Tbl(tyDesktop) + " WHERE " + GetSameText(flProgName, "VuZazez") + " " + OpAnd() + " " +
           GetSameText(flFileType, GetBlobTypeNam(blXML)) + " ORDER BY " + Fld(flTime);
}

// --- configuration rows ---

namespace {

// Takes the text name and the offset from the same member, so these two cannot drift apart. The
// type text is written by hand and must agree with the declared type of the member, because the
// compiler does not compare them.
#define MV_FLD(f, t) TRTTIField{#f, t, offsetof(TMvDBCtxRec, f)}
// The order of the entries is the order in which the values are described for the insert. The
// assertion below compares only the number, one less than the keys of TMorvaneCtx, so two swapped
// entries would still compile; a new field needs its key at the same place.
constexpr TRTTIField CCtxFlds[] = {
    MV_FLD(sernum, "string"),    MV_FLD(station, "string"),  MV_FLD(groupname, "string"), MV_FLD(plant, "string"),
    MV_FLD(field, "string"),     MV_FLD(Device, "string"),   MV_FLD(street, "string"),    MV_FLD(streetNo, "string"),
    MV_FLD(zip, "string"),       MV_FLD(city, "string"),     MV_FLD(AnaName, "string"),   MV_FLD(AnaUnit, "string"),
    MV_FLD(gps, "string"),       MV_FLD(sngHour, "Cardinal"), MV_FLD(minute, "Cardinal"), MV_FLD(netz, "Cardinal"),
    MV_FLD(nxs, "Cardinal"),     MV_FLD(mxm, "Cardinal"),    MV_FLD(nmax, "Cardinal"),    MV_FLD(knu, "Single"),
    MV_FLD(kni, "Single"),       MV_FLD(inom, "Single"),     MV_FLD(uc, "Single"),        MV_FLD(fnom, "Single"),
    MV_FLD(fs, "Single"),        MV_FLD(brvc, "Single"),     MV_FLD(trvc, "Single"),      MV_FLD(tvd, "Single"),
    MV_FLD(tvs, "Single"),       MV_FLD(tint, "Single"),     MV_FLD(tfl, "Single"),       MV_FLD(tfu, "Single"),
    MV_FLD(tvl, "Single"),       MV_FLD(tvu, "Single"),      MV_FLD(tthd, "Single"),      MV_FLD(tuu, "Single"),
    MV_FLD(tpst, "Single"),      MV_FLD(tplt, "Single"),     MV_FLD(tus, "Single"),       MV_FLD(tusr, "Single"),
    MV_FLD(tu_f, "Single"),      MV_FLD(tl_f, "Single"),     MV_FLD(tsw_f, "Single"),     MV_FLD(tru_le, "Single"),
    MV_FLD(trl_le, "Single"),    MV_FLD(trs_le, "Single"),   MV_FLD(trsp_le, "Single"),   MV_FLD(tru_ne, "Single"),
    MV_FLD(trs_ne, "Single"),    MV_FLD(tru_ll, "Single"),   MV_FLD(trl_ll, "Single"),    MV_FLD(trs_ll, "Single"),
    MV_FLD(te_le, "Single"),     MV_FLD(te_ll, "Single"),    MV_FLD(te_ne, "Single"),     MV_FLD(utps, "Single"),
    MV_FLD(ltps, "Single"),      MV_FLD(tns, "Single"),      MV_FLD(tzs, "Single"),       MV_FLD(tru_l, "Single"),
    MV_FLD(trl_l, "Single"),     MV_FLD(trs_l, "Single"),    MV_FLD(tru_n, "Single"),     MV_FLD(trs_n, "Single"),
    MV_FLD(thn, "THrmArr_2_50"), MV_FLD(irScal, "Single"),   MV_FLD(knir, "Single"),      MV_FLD(irn, "Single"),
    MV_FLD(irw, "Single"),       MV_FLD(ira, "Single"),      MV_FLD(irhys, "Single"),     MV_FLD(td, "Single"),
    MV_FLD(hysp_ir, "Single"),   MV_FLD(tru_r, "Single"),    MV_FLD(trs_r, "Single"),     MV_FLD(recorr, "TCorrArr_0_3"),
    MV_FLD(imcorr, "TCorrArr_0_3"), MV_FLD(ityp, "Cardinal"), MV_FLD(irmax, "Single"),    MV_FLD(dirdp, "Single"),
    MV_FLD(factoryIdent, "string"), MV_FLD(factoryDesig, "string"),
};
#undef MV_FLD
// one field a context key, in the key order
static_assert(std::size(CCtxFlds) + 1 == EnumCount<TMorvaneCtx>);

} // namespace

template <>
const TRTTIRecInfo& RTTIInfo<TMvDBCtxRec>()
{
    // Built once at the first call and kept until the program ends, so callers may hold on to the
    // reference.
    static const TRTTIRecInfo info{"TMvDBCtxRec", CCtxFlds};
    return info;
}

std::string TSQLMySQL::GetInsertConfig(const TMvTimeStamp& TS, const std::string& StatID, const std::string& HWID,
                                       const std::string& Vers, const std::string& FilNam,
                                       const TMvDBCtxRec& Ctx) const
{
    // The station is lower-cased as in the other tables but limited by CConfigStatLen, not
    // CStatLen.
    const std::string tbl = Tbl(tyConfig);
    int32_t n = 0;
    // Two joints have no comma of their own: the sequence text must end with its separator, and
    // the text from RTTIRecToIns must begin with one. The counter n is required by that call, and
    // its result is not used here.
    return "INSERT INTO " + tbl + " VALUES(" + GetTblSequence(tbl) + MvTStoStrDump(TS) + "," +
           QuotedStr(LowerCaseAZ(StatID), CConfigStatLen) + "," + QuotedStr(HWID) + "," + QuotedStr(Vers, 12) + "," +
           QuotedStr(FilNam, CConfigFileLen) + RTTIRecToIns(RTTIInfo<TMvDBCtxRec>(), &Ctx, true, true, n) + ")";
}

// --- loader settings ---

bool TSQLMySQL::GetUniStruct() const { return FGlobal.UniLoad || FIsOracle; }
// Oracle plays no part here, unlike in GetUniStruct: with UniLoad off, an Oracle object reports
// true there and still gets sqlViaUniDumpAbort here.
TLoadSQLInfo TSQLMySQL::GetUniDump() const { return FGlobal.UniLoad ? sqlViaUniLoad : sqlViaUniDumpAbort; }
// CUniLoad is indexed by the setting, entry 0 for off and entry 1 for on, so the order of its two
// texts matters.
std::string TSQLMySQL::GetUniInfo() const { return std::string(CUniLoad[FGlobal.UniLoad ? 1 : 0]); }

} // namespace mv
