// The names of a station's tables and the statements that make them; a station ID or a file whose
// tables the server cannot name refused before anything is made.
#include "FileReadOutImportSteps.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "SQLunit.h"

namespace mv {

namespace {

constexpr int32_t CEvSymWidth = 20;  // the exceedance name: "UHN_l12_H50" is wider than the usual 10

std::string CloseNovaCreate(const std::string& tbl, const std::string& head, const std::string& cols)
{
    if (head.empty()) return {};
    const std::string idx = SQLSyntax->GetCrtIdxTimeUTC(tbl);
    return head + cols + ")" + SQLSyntax->MyISAMEngine(false) + ";" + idx;
}

}  // namespace

std::string NovaColumn(TMvValTyp Typ, const std::string& Name)
{
    const std::string pattern = SQLSyntax->GetCreateValTyp(Typ);
    return Typ == vtExtreme ? fmt::sprintf(pattern, Name, Name) : fmt::sprintf(pattern, Name);
}

std::string NovaTblName(const std::string& StatID, TDataClass Cls, uint32_t Hdl, TmsModul Modul)
{
    const std::string prefix = Modul == ms0 ? std::string(CMvHWID[hwNova]) : fmt::format("v{}", int(Modul));
    const std::string name =
        LowerCaseAZ(fmt::sprintf("%s%s_%s_%.5x", prefix, StatID, GeneClsShortName(Cls, hwNova), Hdl));
    return IsSQLIdent(StatID) && IsSQLIdent(name) ? name : std::string();
}

std::string NovaRecCOwnerTbl(const std::string& StatID, uint32_t Hdl)
{
    // as long as the harmonic table's name, and of no class: table lists pass it by
    const std::string name = LowerCaseAZ(fmt::sprintf("%s%s_rcid_%.5x", CMvHWID[hwNova], StatID, Hdl));
    return IsSQLIdent(StatID) && IsSQLIdent(name) ? name : std::string();
}

std::string NovaRecCOwnerCreate(const std::string& Tbl)
{
    if (!SQLSyntax) return {};
    const std::string head = SQLSyntax->GetCrtDefaultTable(Tbl);
    return head.empty() ? head : head + NovaColumn(vtInt32, "Cls") + NovaColumn(vtInt64, "TS") + " DEFAULT 0)" + SQLSyntax->MyISAMEngine(false);
}

std::string NovaSyncCreate(const std::string& Tbl, const std::vector<TTblStrc>& DataLst, TmsModul Modul,
                           int32_t MaxCols)
{
    if (!SQLSyntax) return {};
    std::string cols = SQLSyntax->GetCreateTimeUTC();
    for (const TSyncColumn& c : SyncDataColumns(DataLst, Modul, MaxCols)) {
        if (!IsSQLIdent(c.Name)) return {};
        cols += NovaColumn(c.Typ, c.Name);
    }
    return CloseNovaCreate(Tbl, SQLSyntax->GetCrtDefaultTable(Tbl), cols);
}

std::string NovaRecCCreate(const std::string& Tbl)
{
    if (!SQLSyntax) return {};
    std::string cols;
    for (int32_t i = 0; i < TSQLMySQL::GetRecCHeaderFlds(); ++i) {
        if (i != 4) {
            cols += SQLSyntax->GetCreateRecC(i);
            continue;
        }
        cols += ',';
        cols += GetStdFldNam(flEvID);
        cols += ' ';
        cols += SQLSyntax->GetVarCharType(CEvSymWidth);
    }
    cols += SQLSyntax->RTTIArrToCreate("h%d", vtFloat32, 2, 50, true);
    const std::string head = SQLSyntax->GetCrtDefaultTable(Tbl);
    // RecID too: the resume looks records up by it
    return head.empty() ? head : head + cols + ")" + SQLSyntax->MyISAMEngine(false) + ";" + SQLSyntax->GetCrtIdxTmRecC(Tbl);
}

std::string NovaRecABCreate(const std::string& Tbl, const std::vector<TTblStrc>& DataLst, bool RecB)
{
    if (!SQLSyntax) return {};
    std::string cols = SQLSyntax->GetCreateTimeUTCRecID();
    for (size_t k = RecB ? 1 : 0; k < DataLst.size(); ++k) {
        if (!IsSQLIdent(DataLst[k].Short)) return {};
        cols += NovaColumn(vtFloat32, DataLst[k].Short);
    }
    return CloseNovaCreate(Tbl, SQLSyntax->GetCrtDefaultTable(Tbl), cols);
}

std::string NovaEvtCreate(const std::string& Tbl)
{
    if (!SQLSyntax) return {};
    std::string cols;
    for (int32_t i = 0; i < 11; ++i) cols += SQLSyntax->GetCreateNovaEvt(i);
    return CloseNovaCreate(Tbl, SQLSyntax->GetCrtAutoIncTable(Tbl), cols);
}

// A station whose tables would get a name longer than the server takes (MariaDB refuses it,
// PostgreSQL cuts it) is refused for every file before anything is made, also for a file whose own
// tables would fit: a station half imported could never get its other tables. The text names the
// station's longest table, the server's limit and the longest station ID with which every table of
// a station fits (the event and the 200 ms tables have the longest names). Empty when they fit.
std::string NamesTooLong(const std::string& FN, const TNovaImport& Imp)
{
    const int32_t most = SQLSyntax->GetMaxIdentLen();
    if (most <= 0) return {};
    std::string longest = NovaRecCOwnerTbl(Imp.StatID, Imp.Hdl);
    size_t fixed = NovaRecCOwnerTbl("x", Imp.Hdl).size() - 1;
    for (int32_t c = mv_s02_1; c <= mv_Evt_1; ++c) {
        const std::string n = NovaTblName(Imp.StatID, static_cast<TDataClass>(c), Imp.Hdl);
        if (n.size() > longest.size()) longest = n;
        // what a table's name adds to the station ID
        fixed = std::max(fixed, NovaTblName("x", static_cast<TDataClass>(c), Imp.Hdl).size() - 1);
    }
    if (longest.size() <= static_cast<size_t>(most)) return {};
    return fmt::format(
        "{}: station ID >{}< ({} characters) refused: its table {} would have a name of {} characters, and the "
        "database server takes names of up to {} characters; every table of a station fits with a station ID of up to "
        "{} characters: give the station a shorter ID",
        FN, Imp.StatID, Imp.StatID.size(), longest, longest.size(), most, most - static_cast<int32_t>(fixed));
}

}  // namespace mv
