// The SQL side of a data-class reader: one table per station, variant, class and class handle.
#include "MviClassReader.h"

#include "MviClassCatalog.h"

#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "UnitLog.h"

#include <algorithm>
#include <climits>
#include <cmath>
#include <fmt/printf.h>

namespace mv {

// Joins station, variant, class and handle in lower case, with the handle padded to five digits:
// 42 becomes 00042. With ExtID the name starts with q and its parts are separated by underscores.
// FSQLTblExt comes from SetSQLLimit, so a limit set later is missing from the name.
void TMviVal::GeneSQLTableName()
{
    const std::string s = FullStatName();
    const std::string v = MvVirVerName();
    const std::string c = MvClassName();
    SetSQLTableName(LowerCaseAZ(FGlobal.ExtID ? fmt::sprintf("q%s_%s_%s_%.5d%s", s, v, c, FMvClsHdl, FSQLTblExt)
                                              : fmt::sprintf("p%s%s%s_%.5d%s", s, v, c, FMvClsHdl, FSQLTblExt)));
}

void TMviVal::SetSQLTableName(const std::string& Name)
{
    // The name becomes a table and a file name: a station name that cannot stand in either is
    // refused as a whole, never bent into a name that could be another station's.
    // So is a name longer than the server takes (MariaDB refuses it, PostgreSQL cuts it).
    const int32_t most = MviDialect().GetMaxIdentLen();
    // A limit of 0 or less means the dialect sets none.
    const bool tooLong = most > 0 && Name.size() > static_cast<size_t>(most);
    if (!IsSQLIdent(Name) || tooLong) {
        // The empty name is the sign of refusal: the methods below that build a statement return
        // an empty text for it.
        FSQLTblNam.clear();
        FLastErr = fmt::sprintf("%s: refused table name >%s<", StatClsName(), Name);
        if (tooLong)
            FLastErr += fmt::sprintf(": %d characters, the database server takes names of up to %d", int(Name.size()), most);
        Log(FLastErr);
        WriteLogFile(FLastErr);
        // Has to be reset here, because GetSQLTableExist keeps an earlier true.
        FSQLTblExist = false;
        return;
    }
    FSQLTblNam = Name;
    GetSQLTableExist();
}

bool TMviVal::GetSQLTableExist()
{
    if (!OnSQLTblExist || FSQLTblNam.empty()) return FSQLTblExist = false;
    // Once true, the answer stays and the callback is not asked again. Without a callback or a
    // name the table counts as missing.
    FSQLTblExist = FSQLTblExist || OnSQLTblExist(this, FSQLTblNam);
    return FSQLTblExist;
}

void TMviVal::SetSQLLimit(int32_t Val)
{
    FSQLLimit = Val;
    // A limit of 1 to 90 days keeps one table without suffix. Any other value adds the month
    // offset in hexadecimal, so a new month leads to a new table name: offset 300 gives _12c.
    if (Val >= 1 && Val <= 90)
        FSQLTblExt.clear();
    else
        FSQLTblExt = fmt::sprintf("_%x", TMvTimeProgs::DT_to_OffsetMonth(TM.Now()));
}

std::string TMviVal::SQLDeleteOld() const
{
    // FSQLMinDT comes from SetSQLMinMaxVal, which has to run first. With a limit of 30 on 31 March
    // the bound is 1 March, so an oldest row of 28 February leads to a delete. An empty result
    // means there is nothing to do.
    if (FSQLLimit > 0 && !FSQLTblNam.empty() && FSQLMinDT < DateOf(TM.Now()) - FSQLLimit)
        return MviDialect().GetDeleteViaTime(FSQLTblNam, FSQLLimit);
    return {};
}

// ---------------------------------------------------------------------------------------------
// CREATE TABLE and the INSERT of a record

std::string TMviVal::CreateAt(int32_t Num) const
{
    // Number 0 stands for the time and status columns; the channels count from 1, hence Num - 1
    // below.
    if (Num == 0) return MviDialect().GetCreateTimeUTCStatus();
    if (Num < 1 || Num > int32_t(FMvValue.size())) return {};
    const TMviValRec& ch = FMvValue[size_t(Num - 1)];
    const std::string fmtText = MviDialect().GetCreateValTyp(ch.MvValTyp);
    // An extreme value fills two columns, its time and its value, so its column text takes the
    // channel name twice.
    return ch.MvValTyp == vtExtreme ? MyFormat(fmtText, ch.Short, ch.Short) : MyFormat(fmtText, ch.Short);
}

// The channel names become column names, so they have to be valid identifiers and unique without
// regard to case: Ua and UA count as a double.
bool TMviVal::CheckChannelSymbols() const
{
    const size_t n = std::min<size_t>(size_t(ChNum()), FMvValue.size());
    for (size_t i = 0; i < n; ++i) {
        for (size_t j = 0; j < i; ++j)
            if (SameTextAZ(FMvValue[j].Short, FMvValue[i].Short)) {
                Log(fmt::sprintf("%s: Double_Sym Cls=%s Sym=%s Idx=%d", "ERROR", MvClassName(), FMvValue[i].Short, i));
                return false;
            }
        if (!IsSQLIdent(FMvValue[i].Short)) {
            Log(fmt::sprintf("%s: Bad_Sym Cls=%s Sym=%s Idx=%d", "ERROR", MvClassName(), FMvValue[i].Short, i));
            return false;
        }
    }
    return true;
}

std::string TMviVal::GetTextFileName(int32_t Idx)
{
    // Asking for the name also moves FSQLLastIdx; GetSQLInsertTable puts it back when the save
    // fails.
    FSQLLastIdx = Idx;
    return fmt::sprintf("%s%s_%d%s", FDataDir, FSQLTblNam, Idx, GetFileExt(fiTXT));
}

bool TMviVal::SaveText(const std::string& FileName, const std::string& Text)
{
    std::string err;
    int errNo = 0;
    if (ReplaceFileBytes(FileName, Text, 0666, &err, &errNo)) return true;
    // what the user is told: the file and the cause in German
    FLastErr = fmt::sprintf("%s: %s", StatClsName(),
                            errNo ? WriteFailureText(FileName, errNo) : "Die Datei " + FileName + " kann nicht gespeichert werden.");
    Log(FLastErr);
    return false;
}

std::string TMviVal::GetSQLCreateTable()
{
    if (FSQLTblNam.empty() || !CheckChannelSymbols()) return {};
    std::string r = MviDialect().GetCrtDefaultTable(FSQLTblNam);
    if (r.empty()) return {};
    // Starts at 0 for the time and status columns. The order has to match InsertAt, since the
    // INSERT names no columns.
    for (int32_t i = 0; i <= ChNum(); ++i) r += CreateAt(i);
    return r + ")" + MviDialect().MyISAMEngine(false);
}

std::string TMviVal::GetSQLCreateTblIdx() const
{
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetCrtIdxTimeUTC(FSQLTblNam);
}

std::string TMviVal::ValueText(const TMviValRec& Ch) const
{
    switch (Ch.MvValTyp) {
    case vtFloat32: return TSQLMySQL::SglToPasStr(Ch.VV.vaFlt);
    case vtUInt16: return std::to_string(Ch.VV.vaUInt16);
    case vtUInt32:
    case vtBit32: return std::to_string(Ch.VV.vaUInt32);
    case vtExtreme:
        // Time before value, as two fields for the two columns from CreateAt.
        return MviDialect().MvUnixToStrDump(Ch.VV.vaExtr.TS) + FFldSepa + TSQLMySQL::SglToPasStr(Ch.VV.vaExtr.ev);
    // An unknown type still writes a field, so the later values stay in their columns.
    default: return "0";
    }
}

std::string TMviVal::InsertAt(int32_t Num) const
{
    // Begins with a separator because the row index already stands before it.
    if (Num == 0) return FFldSepa + MviDialect().MvTStoStrDump(FMviKTmStamp) + FFldSepa + std::to_string(Flagging());
    if (Num < 1 || Num > int32_t(FMvValue.size())) return FFldSepa + "0";
    return FFldSepa + ValueText(FMvValue[size_t(Num - 1)]);
}

// In bulk mode this hands out the collected block, either as text or as the name of the file
// holding it; otherwise it builds the INSERT of the current record. An empty result means there is
// nothing to run.
std::string TMviVal::GetSQLInsertTable()
{
    if (FSQLTblNam.empty()) return {};
    if (FBulkLoader > 0) {
        // A finished bulk block: the text itself, or the file it was saved to.
        std::string r;
        if (FSQLInfo == sqlViaUniLoadRAM) {
            r = FBulkStream.str();
        } else {
            // GetTextFileName moves FSQLLastIdx to this block's index. If the file cannot be
            // written, the old index returns, so the rows do not count as stored.
            const int32_t last = FSQLLastIdx;
            r = GetTextFileName(FNextIdx);
            if (!SaveText(r, FBulkStream.str())) {
                FSQLLastIdx = last;
                r.clear();
            }
        }
        FBulkStream.str(std::string());
        // Back to 0, so the next AppendBulkRow writes a statement head again.
        FBulkNum = 0;
        return r;
    }
    if (FMvCls == mv_10m_1 || FMvCls == mv_10m_2)
        Log(fmt::sprintf("%s:%s Idx=%d", "IMPORTANT", FSQLTblNam, FNextIdx));
    std::string r = fmt::sprintf("INSERT INTO %s VALUES(%d", FSQLTblNam, FNextIdx);
    for (int32_t i = 0; i <= ChNum(); ++i) r += InsertAt(i);
    return r + ")";
}

// ---------------------------------------------------------------------------------------------
// Bulk rows

void TMviVal::SetBulkLoader(int32_t Val)
{
    // A positive value starts an empty block. EmptyBulkFiles has to run before switching to 0, as
    // it hands out the remaining rows only while the loader is on.
    FBulkLoader = Val;
    if (Val > 0) {
        FSQLInfo = MviUniDump() == sqlViaUniLoad ? sqlViaUniLoadRAM : sqlViaUniDumpAbort;
        FBulkStream.str(std::string());
        FBulkNum = 0;
    }
}

void TMviVal::AppendBulkRow(bool BlockEnd)
{
    const TSQLMySQL& d = MviDialect();
    const bool style = MviUniStruct();
    // Without the single-statement style, rows are grouped by 250: heads come before rows 0, 250
    // and 500.
    if (!style && FBulkNum % 250 == 0) FBulkStream << fmt::sprintf(std::string(CInsDumpHead), FSQLTblNam) << d.LineSepa();
    FBulkStream << d.LineStartVari() << (style ? fmt::sprintf(std::string(CInsDumpLine[1]), FSQLTblNam) : std::string())
                << FNextIdx << d.FieldSepa() << d.MvTStoStrVari(FMviKTmStamp) << d.FieldSepa() << Flagging();
    for (const auto& ch : FMvValue) FBulkStream << d.FieldSepa() << ValueText(ch);
    // Closes the statement after row 249, 499 and so on, after a row that is its own statement, or
    // at BlockEnd. After BlockEnd the block has to be fetched through GetSQLInsertTable; otherwise
    // the next row would follow a closed statement without a head.
    FBulkStream << d.LineStop(BlockEnd || style || FBulkNum % 250 == 249) << d.LineSepa();
    ++FBulkNum;
}

void TMviVal::EmptyBulkFiles()
{
    // Hands a partly filled block to the owner; the rows stay in the stream until
    // GetSQLInsertTable takes them.
    if (FBulkLoader > 0 && FBulkNum > 0 && OnMviOneRecord) OnMviOneRecord(this);
}

// ---------------------------------------------------------------------------------------------
// The last stored row

std::string TMviVal::GetSQLMinMaxTime() const
{
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetMinMaxIDTimeUTC(FSQLTblNam);
}

void TMviVal::SetSQLMinMaxVal(const std::string& Itm)
{
    FSQLAvail = true;
    const TDateTime y2000 = EncodeDate(2000, 1, 1);
    // A minimum after 2000 shows that a row was already read, so a repeated call keeps those
    // values and just works out the next index again.
    const bool second = FSQLMinDT > y2000;
    if (!second) {
        std::string s = Itm;
        // The fields are consumed in the order of the query: lowest index, time and UTC, then the
        // same for the highest.
        FSQLMinID = IntFromStr(s, -1);
        // The row's stamps are machine text ("yyyy-mm-dd hh:nn:ss") whatever the user's locale.
        FSQLMinDT = std::max(DateTimeFromStr(s, y2000, TFormatSettings::Invariant()), y2000);
        FSQLMinUTC = Int64FromStr(s, 0);
        FSQLMaxID = IntFromStr(s, 0);
        FSQLMaxDT = std::max(DateTimeFromStr(s, y2000, TFormatSettings::Invariant()), y2000);
        FSQLMaxUTC = Int64FromStr(s, 0);
        FSQLLastIdx = std::max(FSQLMaxID, -1);
        FDTLastData = FSQLMaxDT;
        FMviKTmStamp.TSLoc = TMvTimeProgs::DT_to_MvTimStamp_l(FSQLMaxDT);
    }
    const int64_t ai = AI();
    // While the last stored index still lies within the index count below AI(), reading goes on
    // right after it. With AI() 1000 and a count of 200, a stored 900 gives 901; a stored 1005 is
    // held at 1001.
    if (FSQLMaxID >= 0 && int64_t(FSQLMaxID) >= ai - GetIndexCount()) {
        FNextIdx = int32_t(std::clamp<int64_t>(int64_t(FSQLMaxID) + 1, 0, ai + 1));
    } else {
        // The stored index is too old, so reading restarts near the oldest index, moved up by
        // FSecureIdx: 1000 - (200 - 10) + 1 gives 811. The max keeps FNextIdx from moving back.
        // The 64-bit type avoids overflow in between.
        int64_t v = ai - (int64_t(GetIndexCount()) - FSecureIdx) + 1;
        v = std::max<int64_t>(v, FNextIdx);
        FNextIdx = int32_t(std::min<int64_t>(v, ai + 1));
    }
    // An index of AI() + 1 means nothing is left to fetch, so the reader goes idle.
    if (FNextIdx >= 0 && int64_t(FNextIdx) <= ai)
        SetNextAction(nxGetData);
    else
        FNextAction = nxIdle;
    Log(fmt::sprintf("%s_%s_%s: FI=%d SQL=%d/%s DblErr=%s - %s", "IMPORTANT", MvClassName(), StatClsName(), FNextIdx,
                     FSQLMaxID, DateTimeToStr(FSQLMaxDT, UserFormatSettings()), second ? "True" : "False", Itm));
}

// ---------------------------------------------------------------------------------------------
// The catalogue row

std::string TMviVal::GetSQLSysInsUpd(bool NewItm) const
{
    if (FSQLTblNam.empty()) return {};
    TMvTimeStamp ts1, ts2;
    GetTSMvData(ts1, ts2);
    // At least 1 record is reported even before the first read. A time base below 1 is cut to 0,
    // and a type other than 4 counts as ls3Ltr.
    return MviDataUpdateText(NewItm, FSQLTblNam, FullStatName() + BBExt(), FGroup, FPlant, FField, FBusbar,
                             float(FUC[1]), FLType == 4 ? ls4Ltr : ls3Ltr, int32_t(std::max<uint32_t>(FReadRecs, 1)),
                             int32_t(std::trunc(FMvTmBase)), ts1, ts2, "adm", "plc");
}

std::string TMviVal::SQLSysDelete() const
{
    // Addresses the catalogue row by table name; the data table itself is not dropped here.
    return FSQLTblNam.empty() ? std::string() : MviDialect().GetDeleteViaTblNam(tyData, FSQLTblNam);
}

} // namespace mv
