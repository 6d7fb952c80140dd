/*
 * Turns a table descriptor, a time window and a browsing direction into the text of one page's
 * SELECT and keeps the paging state between calls. SetTablePtr comes first: it opens the window
 * over the table's range, and the clamping of window ends, the combo choices and the column lists
 * depend on the descriptor. GeneFldQueryStr then supplies the select list and the column counts,
 * and GetSortQry combines that list with conditions from FPosi. FRowKeys links the two ways of
 * paging by time: SetPageRows sets it so that pages continue behind exact rows, and a change of
 * the window clears it so that the window's ends count again.
 */
#include "SysVisuData.h"

#include "MviClassConvert.h"

#include "UnitLog.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"

#include <algorithm>
#include <fmt/format.h>
#include <fmt/printf.h>

namespace mv {

namespace {

// The last millisecond of the day, so that a window ending here still covers rows stored late that
// evening.
TDateTime EndOfDay(TDateTime DT) { return DateOf(DT) + EncodeTime(23, 59, 59, 999); }

TDateTime Clamp(TDateTime DT, TDateTime Lo, TDateTime Hi)
{
    if (DT < Lo) return Lo;
    if (DT > Hi) return Hi;
    return DT;
}

// A data class of bus bar 2 as the same class of bus bar 1.
TDataClass ToBusBar1(TDataClass c)
{
    // Works by a constant shift, so the classes of both bus bars must stay in the same order in
    // the enum: mv_s02_2 becomes mv_s02_1, and its neighbours move by the same distance. Classes
    // outside the range pass unchanged.
    if (c >= mv_s02_2 && c <= mv_Evt_2) return static_cast<TDataClass>(c - (mv_s02_2 - mv_s02_1));
    return c;
}

std::string Fld(TStdFld f) { return GetStdFldNam(f); }

// An alias prefix ("t0.") or nothing; anything else never reaches the text.
bool ValidPrefix(const std::string& Pre)
{
    // The dot is required: "t0." passes if "t0" is an identifier, while "t0" alone fails because
    // it would run into the column name.
    return Pre.empty() || (Pre.back() == '.' && IsSQLIdent(std::string_view(Pre).substr(0, Pre.size() - 1)));
}

} // namespace

TSQLVisuData::TSQLVisuData() { ClearData(); }

TSQLVisuData::~TSQLVisuData() { ClearData(); }

// Drops the descriptor without deleting it, so its owner must free it. The window, the browsing
// direction and the combo selection stay as they are. It is not virtual and calls nothing virtual,
// which lets the constructor and destructor use it.
void TSQLVisuData::ClearData()
{
    FLastQuery.clear();
    FSelFldStr.clear();
    FTblPtr = nullptr;
    FDelta = CDefaultDelta;
    FDatFldCnt = 0;
    FSysFldCnt = 0;
}

void TSQLVisuData::CheckIndex()
{
    // A page read in descending order can report its highest ID first. With 900 and 801 left
    // unswapped, the page before would ask for IDs below 900 and repeat rows already shown.
    // SetPageRows stores the IDs as given and does not call this; the times are not swapped.
    if (FPosi.FID > FPosi.LID) std::swap(FPosi.FID, FPosi.LID);
}

void TSQLVisuData::GetComboValues(TStringList& SL) const
{
    SL.Clear();
    for (const auto& s : FComboItms) SL.Add(s);
}

// The date-time and the first position are accepted but ignored.
void TSQLVisuData::SetComboValues(const TStringList& SL, TDateTime, int32_t, int32_t TrkPos, int32_t TrkLen)
{
    FComboItms = SL;
    FTrackPos = TrkPos;
    FTrackLen = TrkLen;
}

void TSQLVisuData::GetAllSymLst(TStringList& SL) const
{
    if (!FTblPtr) return;
    // The system columns lead FAllSym, so starting at their count leaves the data columns. Entries
    // are appended; the caller's list is not cleared.
    for (size_t i = static_cast<size_t>(FTblPtr->GetSysCount()); i < FTblPtr->FAllSym.size(); ++i)
        SL.Add(FTblPtr->FAllSym[i].FrmSynoUnt());
}

std::string TSQLVisuData::DataFldName(int32_t Idx) const
{
    // Idx counts from the first system column, not from the first data column. A missing table or
    // an index out of range gives an empty name.
    if (!FTblPtr || Idx < 0 || static_cast<size_t>(Idx) >= FTblPtr->FAllSym.size()) return {};
    return FTblPtr->FAllSym[static_cast<size_t>(Idx)].SymSQL;
}

TMvFldType TSQLVisuData::GetSQLFldType(int32_t Idx) const
{
    if (!FTblPtr || Idx < 0 || static_cast<size_t>(Idx) >= FTblPtr->FAllSym.size()) return TMvFldType{};
    return FTblPtr->FAllSym[static_cast<size_t>(Idx)].FldTyp;
}

void TSQLVisuData::SetSQLFormula(const std::string& Formula, const std::string& Sym, const std::string& Unt,
                                 TMvValGrp Grp)
{
    if (!FTblPtr) return;
    // The formula becomes one more select column: "U1*I1" with the symbol "P" is stored as "U1*I1
    // AS P". It must be stored before GeneFldQueryStr runs, which counts the formula and builds
    // the list from the descriptor.
    FTblPtr->SQLFormula = fmt::sprintf("%s AS %s", Formula, Sym);
    FTblPtr->SQLSym = Sym;
    FTblPtr->SQLUnt = Unt;
    FTblPtr->SQLGrp = Grp;
    FSelFldStr = GeneFldQueryStr();
}

void TSQLVisuData::SetMultiFormula(const std::string& Formula, const std::string& PreFix, const std::string& Sym,
                                   const std::string& Unt, TMvValGrp Grp)
{
    if (!FTblPtr) return;
    FMultiPrefix = PreFix;
    // Stored without an alias, unlike in SetSQLFormula, because this text brings its own FROM
    // clause and an alias behind it would name no column. The prefix is checked later, when the
    // query is built.
    FTblPtr->SQLFormula = Formula;
    FTblPtr->SQLSym = Sym;
    FTblPtr->SQLUnt = Unt;
    FTblPtr->SQLGrp = Grp;
    FDatFldCnt = 1;
}

void TSQLVisuData::ReSetSQLFormula()
{
    if (!FTblPtr) return;
    // Symbol, unit and group stay in the descriptor; clearing the text alone removes the formula.
    // The select list is rebuilt even if no formula was set.
    FTblPtr->SQLFormula.clear();
    FSelFldStr = GeneFldQueryStr();
}

std::string TSQLVisuData::GetTableStatus() const { return FTblPtr ? FTblPtr->PlantDevice() : "EMPTY"; }

std::string TSQLVisuData::StationInfo() const
{
    if (!FTblPtr) return "EMPTY";
    return fmt::sprintf("%s: %s", FTblPtr->DeviceID(), FTblPtr->PlantDevice());
}

std::string TSQLVisuData::TableInfo() const { return FTblPtr ? FTblPtr->StatusTableTime() : std::string(); }

void TSQLVisuData::SetPageRows(const TPageRow& First, const TPageRow& Last)
{
    FPosi.FID = First.ID;
    FPosi.LID = Last.ID;
    FPosi.FDT = First.Time;
    FPosi.LDT = Last.Time;
    FRowKeys = true;
}

void TSQLVisuData::SetTablePtr(TTblRec* Val)
{
    // Setting the same table again keeps the user's window and page position. A new table opens
    // with its whole range, rounded to full days: data from 3 May 10:15 to 5 May 08:00 gives 3 May
    // 00:00 to 5 May 23:59:59.999. A null pointer leaves the window untouched.
    if (Val == FTblPtr) return;
    FTblPtr = Val;
    if (!FTblPtr) return;
    FRowKeys = false;
    FPosi.FDT = DateOf(FTblPtr->GetDTMin());
    FPosi.LDT = EndOfDay(FTblPtr->GetDTMax());
}

TDateTime TSQLVisuData::ClampToTable(TDateTime DT) const
{
    if (!FTblPtr) return DT;
    // Short-term tables clamp to their exact start and stop. The others clamp to full days, so
    // that a window set on day boundaries is not cut to the first or last row's time of day.
    if (CMvShortTermClsSet.Contains(FTblPtr->FTblInf.Cls)) return Clamp(DT, FTblPtr->DTStart, FTblPtr->DTStop);
    return Clamp(DT, DateOf(FTblPtr->GetDTMin()), EndOfDay(FTblPtr->GetDTMax()));
}

void TSQLVisuData::SetFirstDT(TDateTime DT)
{
    FRowKeys = false;
    FPosi.FDT = ClampToTable(DT);
}

void TSQLVisuData::SetLastDT(TDateTime DT)
{
    FRowKeys = false;
    FPosi.LDT = ClampToTable(DT);
}

TDateTime TSQLVisuData::GetLastDT() const
{
    if (!FTblPtr) return EncodeDate(2000, 1, 1);
    // The stored end may lie as late as the end of the last day; what is returned is cut to the
    // table's stop. The page conditions use the stored value, so the two can differ.
    return Clamp(FPosi.LDT, FTblPtr->DTStart, FTblPtr->DTStop);
}

void TSQLVisuData::SetCondFirstDT(TDateTime DT)
{
    // While browsing by date the window itself selects the rows, so a conditional change must not
    // move it.
    if (FBrowseDir != brByDate) SetFirstDT(DT);
}

void TSQLVisuData::SetCondLastDT(TDateTime DT)
{
    if (FBrowseDir != brByDate) SetLastDT(DT);
}

TTSPoint TSQLVisuData::GetExtremeTime() const
{
    TTSPoint p;
    p.TS1 = TM.DT_to_NovaTS_l(FPosi.FDT);
    p.TS2 = TM.DT_to_NovaTS_l(FPosi.LDT);
    return p;
}

void TSQLVisuData::SetDTFromScroll(int32_t Pct)
{
    if (!FTblPtr) return;
    Pct = std::clamp(Pct, 0, 100);
    // The length is taken before SetFirstDT moves the start, so the window slides without changing
    // size. For a table of 100 days, 25 percent puts the start at midnight of the day reached
    // after 25 days, and a window of 7 days stays 7 days long. The end is not clamped and may pass
    // the table's stop.
    const double len = FPosi.LDT - FPosi.FDT;
    const TDateTime start = FTblPtr->DTStart + (FTblPtr->DTStop - FTblPtr->DTStart) * Pct / 100.0;
    SetFirstDT(DateOf(start));
    FPosi.LDT = FPosi.FDT + len;
}

void TSQLVisuData::SetBrowseDir(TBrowseDir Val)
{
    // A union table can be browsed by date only, whatever is asked for. The test happens here and
    // not in SetTablePtr, so set the direction after the table.
    FBrowseDir = FTblPtr && FTblPtr->FSQLUnion ? brByDate : Val;
}

int32_t TSQLVisuData::SetComboItms(TObjStrList& Itm)
{
    const TSelRec* entries = CComboEvtRec.data();
    size_t count = CComboEvtRec.size();
    if (FTblPtr) {
        const TMvHardware hw = FTblPtr->FTblInf.HW;
        const TDataClass cls = FTblPtr->FTblInf.Cls;
        // Other hardware gets the event entries, even for a continuous data class.
        const bool hwOk = hw == hwMvUU || hw == hwMvUI || hw == hwNova || hw == hwZfa || hw == hwMobile;
        if (hwOk && (CMvContClsSet.Contains(cls) || CMvUserDef.Contains(cls))) {
            // User-defined classes have no row of their own in CMvContinue and borrow the one of
            // mv_10m_1. Bus bar 2 is mapped to bus bar 1 first, which keeps the index within the
            // table's rows.
            const TDataClass c = CMvUserDef.Contains(cls) ? mv_10m_1 : ToBusBar1(cls);
            entries = CMvContinue[static_cast<size_t>(c - mv_s02_1)].data();
            count = 7;
        }
    }
    FDelta = CDefaultDelta;
    Itm.Clear();
    for (size_t j = 0; j < count; ++j) {
        Itm.AddObject(std::string(CSelectRgnTxt[entries[j].Rgn]), entries[j].Rgn);
        // The default is taken on the first fill only; later fills keep the index already chosen.
        if (FSelIdx < 0 && entries[j].Def) FSelIdx = static_cast<int32_t>(j);
    }
    return static_cast<int32_t>(count);
}

void TSQLVisuData::ApplyComboEntry(const TSelRec& Rec, bool Clamp_)
{
    FDelta = CDefaultDelta;
    FRowKeys = false;
    FSelRgn = Rec.Rgn;
    if (Clamp_ && FTblPtr) {
        // The start is clamped first and the end is counted from the clamped start. For a table
        // covering March, a start of 20 February with rg1Week gives 1 to 8 March; a start of 28
        // March would end on 4 April and is cut to the end of 31 March.
        const TDateTime lo = DateOf(FTblPtr->DTStart), hi = EndOfDay(FTblPtr->DTStop);
        FPosi.FDT = Clamp(FPosi.FDT, lo, hi);
        FPosi.LDT = Clamp(MoveDateTime(FPosi.FDT, 1, Rec.Rgn), lo, hi);
    } else {
        FPosi.LDT = MoveDateTime(FPosi.FDT, 1, Rec.Rgn);
    }
}

void TSQLVisuData::SetDateTimeToOffs(int32_t Idx)
{
    if (!FTblPtr) return;
    const TDataClass cls = FTblPtr->FTblInf.Cls;
    const TDataClass c1 = ToBusBar1(cls);
    // Tests the sign before the cast, since a negative index would turn into a huge unsigned one.
    // An invalid index leaves the window as it was.
    auto valid = [&](size_t n) { return Idx >= 0 && static_cast<size_t>(Idx) < n; };
    if (c1 == mv_s02_1 || c1 == mv_3s_1 || c1 == mv_2h_1 || c1 == mv_Day_1) {
        if (valid(7)) ApplyComboEntry(CMvContinue[static_cast<size_t>(c1 - mv_s02_1)][static_cast<size_t>(Idx)], true);
        return;
    }
    if (c1 == mv_10m_1 || cls == mv_User_1 || cls == mv_User_2) {
        if (valid(7)) ApplyComboEntry(CMvContinue[mv_10m_1 - mv_s02_1][static_cast<size_t>(Idx)], true);
        return;
    }
    if (c1 == mv_RecC_1) {
        if (valid(CComboEvtRec.size())) ApplyComboEntry(CComboEvtRec[static_cast<size_t>(Idx)], true);
        return;
    }
    // For the remaining classes the index does not matter: the window becomes yesterday, midnight
    // to midnight, without clamping to the table.
    FRowKeys = false;
    FPosi.FDT = DateOf(TM.Now()) - 1;
    FSelRgn = rg1Day;
    FPosi.LDT = FPosi.FDT + 1;
    FDelta = CDefaultDelta;
}

std::string TSQLVisuData::TimeKeyOrder(const std::string& Pre, bool Desc)
{
    const char* d = Desc ? " DESC" : "";
    // Both keys run in the same direction, which the tie-breakers in TimeBefore and TimeAfter rely
    // on. The prefix "t0." with Desc gives "t0.Time DESC,t0.ID DESC".
    return fmt::format("{0}{1}{2},{0}{3}{2}", Pre, Fld(flTime), d, Fld(flID));
}

// The leading comparison on Time alone lets the server read the Time index from the boundary on;
// an index on Time holds the row's ID too, so (Time, ID) is read in order without sorting.
std::string TSQLVisuData::TimeBefore(const std::string& Pre) const
{
    const std::string t = Pre + Fld(flTime), lit = SQLSyntax->DTToSQLStr(FPosi.FDT);
    if (!FRowKeys) return t + "<=" + lit;
    // With the first row shown at 10:00 and ID 57, a row at 10:00 with ID 56 qualifies, as does
    // one at 09:59 with ID 90, but row 57 itself does not. A plain "<" on the time would lose the
    // other rows of 10:00.
    return fmt::format("{0}<={1} {2} ({0}<{1} {3} {4}<{5})", t, lit, SQLSyntax->OpAnd(), SQLSyntax->OpOr(),
                       Pre + Fld(flID), FPosi.FID);
}

std::string TSQLVisuData::TimeAfter(const std::string& Pre) const
{
    const std::string t = Pre + Fld(flTime), lit = SQLSyntax->DTToSQLStr(FPosi.LDT);
    // Strictly greater, because a row exactly at the window's end already belongs to the date
    // page.
    if (!FRowKeys) return t + ">" + lit;
    return fmt::format("{0}>={1} {2} ({0}>{1} {3} {4}>{5})", t, lit, SQLSyntax->OpAnd(), SQLSyntax->OpOr(),
                       Pre + Fld(flID), FPosi.LID);
}

std::string TSQLVisuData::LimitedSelect(const TStringList& Tbls, const std::string& Flds, const std::string& Where,
                                        const std::string& Order) const
{
    // The join counts only as the sole entry of the list; anything else goes through the dialect's
    // union select.
    if (FTblPtr && !FTblPtr->FSplitJoin.empty() && Tbls.Count() == 1 && Tbls[0] == FTblPtr->FSplitJoin) {
        // The descriptor built the join from checked names; the dialect's limited select takes one
        // table name, so it is built on a stand-in name that the join then replaces.
        static constexpr std::string_view CStandIn = "MvSplitJoinStandIn";
        std::string q = SQLSyntax->GetLimitCmd(Flds, std::string(CStandIn), Where, Order, FDelta);
        const size_t p = q.find(CStandIn);
        // If the dialect altered the name, no statement is returned rather than one on a table
        // that does not exist. The first hit is replaced, so the column list, which precedes the
        // table, must not contain the name.
        if (p == std::string::npos) return {};
        return q.replace(p, CStandIn.size(), FTblPtr->FSplitJoin);
    }
    return SQLSyntax->GetUnionCmdLimit(Tbls, Flds, Where, Order, FDelta);
}

// --- values ---

std::string TSQLVisuValue::GeneFldQueryStr()
{
    if (!FTblPtr) return {};
    // The counts must describe the same list that is returned, since callers find the first data
    // column by the system count. Four system columns, three selected ones and one formula give
    // eight fields.
    FDatFldCnt = FTblPtr->GetSelCount() + FTblPtr->SQLFormulaNum();
    FSysFldCnt = FTblPtr->GetSysCount();
    return FTblPtr->SQLFldStr(FExtTimeDisp);
}

std::string TSQLVisuValue::GetSortQry()
{
    if (!FTblPtr) return {};
    const TStringList& tbls = FTblPtr->FTblLst;
    const bool multi = tbls.Count() > 1;
    // Columns of a split table's join are named with its first table's alias.
    const std::string pre = FTblPtr->FSplitJoin.empty() ? std::string() : FTblPtr->FSplitPreFix;
    const std::string id = pre + Fld(COrderBy[false]), tagged = GetTaggedWhere();
    std::string q;
    switch (FBrowseDir) {
    // Descending order makes the row limit keep the rows nearest to the page on show; ascending
    // order would return the oldest rows of the table. The caller receives them newest first.
    case brPrv:
        // Several tables share no IDs: their rows page by time.
        if (multi)
            q = LimitedSelect(tbls, FSelFldStr, "WHERE " + TimeBefore(pre) + " " + tagged,
                              "ORDER BY " + TimeKeyOrder(pre, true));
        else
            q = LimitedSelect(tbls, FSelFldStr, fmt::sprintf("WHERE %s<%d %s", id, FPosi.FID, tagged),
                              "ORDER BY " + id + " DESC");
        break;
    case brByDate: {
        TStringList names;
        // The date page takes its tables from GetTblNames. A split table keeps FTblLst instead,
        // because LimitedSelect recognises the join by comparing it with that list's single entry.
        FTblPtr->GetTblNames(names);
        const TStringList& from = FTblPtr->FSplitJoin.empty() ? names : tbls;
        q = LimitedSelect(from, FSelFldStr,
                          fmt::sprintf("WHERE %s %s", SQLSyntax->DTToSQLStr(pre, FPosi.FDT, FPosi.LDT), tagged),
                          "ORDER BY " + (from.Count() > 1 ? TimeKeyOrder(pre, false) : id));
        break;
    }
    case brNxt:
    case brLast:
        if (multi)
            q = LimitedSelect(tbls, FSelFldStr, "WHERE " + TimeAfter(pre) + " " + tagged,
                              "ORDER BY " + TimeKeyOrder(pre, false));
        else
            q = LimitedSelect(tbls, FSelFldStr, fmt::sprintf("WHERE %s>%d %s", id, FPosi.LID, tagged),
                              "ORDER BY " + id);
        break;
    }
    FLastQuery = q;
    return q;
}

std::string TSQLVisuValue::GetStatusText() const
{
    if (!FTblPtr) return {};
    return fmt::sprintf(" %s - %s", FTblPtr->TblNam(), TMvTimeProgs::TwoDTAsString(FPosi.FDT, FPosi.LDT));
}

// --- formula ---

std::string TSQLVisuFormula::GetSortQry()
{
    if (!FTblPtr) return {};
    // Matches the SELECT below: ID, Time, TSUTC and Status, then the formula as the one data
    // column.
    FSysFldCnt = 4;
    FDatFldCnt = 1;
    // The prefix is pasted in front of column names, so anything but a table alias stops the query
    // here and is logged.
    if (!ValidPrefix(FMultiPrefix)) {
        WriteLogFile(fmt::format("Formula query refused: the column prefix \"{}\" is no table alias", FMultiPrefix));
        return {};
    }
    const std::string& p = FMultiPrefix;
    // The template has no FROM of its own: the formula "t0.U1*2 FROM tab t0" supplies it, and its
    // alias must match the prefix "t0.". FDelta does not limit this query.
    return fmt::sprintf("SELECT %s%s,%s%s,%s%s,%s%s,%s WHERE %s ORDER BY %s%s", p, Fld(flID), p, Fld(flTime), p,
                        Fld(flTSUTC), p, Fld(flStatus), FTblPtr->SQLFormula,
                        SQLSyntax->DTToSQLStr(p, FPosi.FDT, FPosi.LDT), p, Fld(flTime));
}

std::string TSQLVisuFormula::GetStatusText() const
{
    if (!FTblPtr) return {};
    return fmt::sprintf(" %s - %s", FTblPtr->TblNam(), TMvTimeProgs::TwoDTAsString(FPosi.FDT, FPosi.LDT));
}

// --- mobile and recorder records ---

std::string TSQLVisuMobile::GetSortQry()
{
    if (!FTblPtr) return {};
    // Neither the window nor the browsing direction matters here: the rows are read from the start
    // in time order, up to FDelta of them.
    FLastQuery = SQLSyntax->GetLimitCmd(FSelFldStr, FTblPtr->TblNam(), "",
                                        "ORDER BY " + TSQLMySQL::GetStdFldStr(TStdFldSet{flTime, flTSUTC}), FDelta);
    return FLastQuery;
}

std::string TSQLVisuRecAB::GetSortQry()
{
    if (!FTblPtr) return {};
    const std::string tbl = FTblPtr->TblNam();
    // The name is formatted straight into the statement, hence the check. A refusal leaves
    // FLastQuery at the previous statement.
    if (!IsSQLIdent(tbl)) {
        WriteLogFile(fmt::format("Record query refused: \"{}\" is no table name", tbl));
        return {};
    }
    // Without a select list built before, every column.
    FLastQuery = fmt::sprintf("SELECT %s FROM %s WHERE %s=%d ORDER BY %s", FSelFldStr.empty() ? "*" : FSelFldStr, tbl,
                              Fld(flRecID), FRecID, Fld(flID));
    return FLastQuery;
}

} // namespace mv
