/*
 * Builds the SELECTs for paging through events and recorder records, choosing the condition by
 * sort mode and browsing direction. GetSortQry picks one builder by FTabSort; the builder picks
 * the page by FBrowseDir and hands its condition to Limited or LastRows, which add columns and
 * table. Filter fragments such as the event list, the station condition and the record types bring
 * their own leading AND, so a builder has to put a complete condition in front of them. Set the
 * sort mode before the station or event: CheckSortSelect blanks a selection that the current mode
 * does not use, on a change of mode and of direction alike.
 */
#include "SysVisuEvents.h"

#include "MvTimeProgs.h"
#include "SQLunit.h"

#include <fmt/format.h>
#include <fmt/printf.h>

namespace mv {

namespace {

std::string EvtFld(TStdFld f) { return GetStdFldNam(f); }
std::string OrderBy(const TStdFldSet& s) { return "ORDER BY " + TSQLMySQL::GetStdFldStr(s); }
std::string And() { return SQLSyntax->OpAnd(); }

// With all of these chosen, a type filter would exclude nothing, so GetWhereRecAB leaves it out.
constexpr TMvRecTypSet CAllRecTyp{reRECA, reRECB, reRECC, reRECS, reRECT};

} // namespace

TSQLVisuEvent::TSQLVisuEvent() = default;

// Reports one data column and no system columns. The pages themselves do not use this "*" but name
// their columns through FieldSelect.
std::string TSQLVisuEvent::GeneFldQueryStr()
{
    FDatFldCnt = 1;
    FSysFldCnt = 0;
    return "*";
}

// Offers the event entries whatever the table's class or hardware, and needs no table. On the
// first fill the default is index 2, one month.
int32_t TSQLVisuEvent::SetComboItms(TObjStrList& Itm)
{
    FDelta = CDefaultDelta;
    Itm.Clear();
    for (size_t j = 0; j < CComboEvtRec.size(); ++j) {
        Itm.AddObject(std::string(CSelectRgnTxt[CComboEvtRec[j].Rgn]), CComboEvtRec[j].Rgn);
        if (FSelIdx < 0 && CComboEvtRec[j].Def) FSelIdx = static_cast<int32_t>(j);
    }
    return static_cast<int32_t>(CComboEvtRec.size());
}

void TSQLVisuEvent::SetDateTimeToOffs(int32_t Idx)
{
    if (Idx < 0 || static_cast<size_t>(Idx) >= CComboEvtRec.size()) return;
    // Not clamped, so the window may reach beyond the stored events, and the choice works before a
    // table is set.
    ApplyComboEntry(CComboEvtRec[static_cast<size_t>(Idx)], false);
}

// Later uses see the lower-case form, the status text included; the comparison with the hardware
// names in StationCond therefore has to ignore case.
void TSQLVisuEvent::SetSeleStat(const std::string& Val) { FSelStat = LowerCaseAZ(Val); }

std::string TSQLVisuEvent::GetTabSortStr() const
{
    return fmt::sprintf("%s;%s;%s", GetTabSortNam(FTabSort), FSelStat, FSelEvent);
}

void TSQLVisuEvent::CheckSortSelect()
{
    // Going from selStatEvt to selStat keeps the station and blanks the event; selTagged blanks
    // both. The unused value becomes CSpace, not an empty string.
    if (FTabSort != selEvent && FTabSort != selStatEvt) FSelEvent = CSpace;
    if (FTabSort != selStat && FTabSort != selStatEvt) FSelStat = CSpace;
}

void TSQLVisuEvent::SetTabSort(TTblSort Val)
{
    // Only these three modes are taken over here; a station or tagged mode falls back to sorting
    // by ID.
    FTabSort = Val == sorByID || Val == sorByTime || Val == selEvent ? Val : sorByID;
    CheckSortSelect();
}

void TSQLVisuEvent::SetBrowseDir(TBrowseDir Val)
{
    // The base may replace the direction with brByDate for a union table.
    TSQLVisuValue::SetBrowseDir(Val);
    CheckSortSelect();
}

std::string TSQLVisuEvent::FieldSelect() const
{
    return TSQLMySQL::GetStdFldStr(TStdFldSet{flID, flTime, flTSUTC, flEvID, flEvSym, flEvVal, flEvPat});
}

std::string TSQLVisuEvent::GetWhereEvent() const
{
    // With no symbol selected the fragment is empty and all events pass. Otherwise it begins with
    // AND and cannot directly follow WHERE.
    if (!FTblPtr || FTblPtr->GetSelCount() <= 0) return {};
    TObjStrList sl;
    FTblPtr->GetSelSymLst(sl);
    return SQLSyntax->GetAndInCmd(flEvSym, sl);
}

std::string TSQLVisuEvent::TimeRange() const { return SQLSyntax->DTToSQLStr(FPosi.FDT, FPosi.LDT); }

std::string TSQLVisuEvent::Limited(const std::string& Where, const std::string& Order) const
{
    // Uses FTblPtr unchecked: GetSortQry has returned before this point if there is no table.
    return SQLSyntax->GetLimitCmd(FieldSelect(), FTblPtr->TblNam(), Where, Order, FDelta);
}

std::string TSQLVisuEvent::LastRows(const std::string& Where) const
{
    // The row count is fixed here, so FDelta has no effect on the last rows.
    return SQLSyntax->GetLastIDCmd(FieldSelect(), FTblPtr->TblNam(), Where, 200, flTime);
}

std::string TSQLVisuEvent::GetSorByIDQuery()
{
    const std::string ev = GetWhereEvent(), rt = GetWhereRecAB(), id = EvtFld(flID);
    switch (FBrowseDir) {
    // With FID 501 this asks for IDs below 501 in descending order, so that the limit keeps the
    // rows just before the page and not the oldest ones of the table.
    case brPrv: return Limited(fmt::sprintf("WHERE %s<%d %s %s", id, FPosi.FID, ev, rt), "ORDER BY " + id + " DESC");
    case brNxt: return Limited(fmt::sprintf("WHERE %s>%d %s %s", id, FPosi.LID, ev, rt), "ORDER BY " + id);
    case brByDate: return Limited(fmt::sprintf("WHERE %s %s %s", TimeRange(), ev, rt), OrderBy({flTime, flTSUTC}));
    // The condition on ID being above 0 gives the fragments, which start with AND, something to
    // attach to.
    case brLast: return LastRows(fmt::sprintf("WHERE %s>%d %s %s", id, 0, ev, rt));
    }
    return {};
}

std::string TSQLVisuEvent::GetSorByTimeQuery()
{
    const std::string ev = GetWhereEvent(), rt = GetWhereRecAB();
    switch (FBrowseDir) {
    case brPrv: return Limited(fmt::sprintf("WHERE %s %s %s", TimeBefore(""), ev, rt), "ORDER BY " + TimeKeyOrder("", true));
    case brNxt: return Limited(fmt::sprintf("WHERE %s %s %s", TimeAfter(""), ev, rt), "ORDER BY " + TimeKeyOrder("", false));
    // The date page and the last rows are the same in both modes, as they already go by time.
    default: return GetSorByIDQuery();
    }
}

std::string TSQLVisuEvent::GetSelEventQuery()
{
    const std::string rt = GetWhereRecAB(), id = EvtFld(flID), a = And();
    // This comparison has no leading AND, unlike the type filter. The page cases therefore insert
    // the operator, and the last rows can start their WHERE with it.
    const std::string eqE = SQLSyntax->GetEqualStr(flEvSym, FSelEvent);
    // Pages by ID are ordered by ID, so that the next page starts where this one ended.
    switch (FBrowseDir) {
    case brPrv:
        return Limited(fmt::sprintf("WHERE %s<%d %s %s %s", id, FPosi.FID, a, eqE, rt), "ORDER BY " + id + " DESC");
    case brNxt: return Limited(fmt::sprintf("WHERE %s>%d %s %s %s", id, FPosi.LID, a, eqE, rt), "ORDER BY " + id);
    case brByDate:
        return Limited(fmt::sprintf("WHERE %s %s %s %s", TimeRange(), a, eqE, rt), OrderBy({flTime, flEvSym}));
    case brLast: return LastRows(fmt::sprintf("WHERE %s %s", eqE, rt));
    }
    return {};
}

std::string TSQLVisuEvent::StationCond() const
{
    // Each result starts with AND, so the callers put a time or ID condition before it.
    const std::string a = And();
    // Takes every row with a tag above 0; the chosen level FSelTagged is not used for the pages.
    if (FTabSort == selTagged) return fmt::sprintf("%s %s>0", a, EvtFld(flTagged));
    auto family = [&](TMvHardware h) {
        std::string s = a + " " + SQLSyntax->GetSearchStr(flTabName, std::string(CMvHWID[h]), "=1");
        // A list of stations narrows the hardware family; an empty list leaves the whole family.
        if (FSelLst.Count() > 0) s += " " + SQLSyntax->GetAndInCmd(flStat, FSelLst);
        return s;
    };
    auto version = [&](TVirtuVer v) {
        return a + " " + SQLSyntax->GetSearchStr(flVers, GetVirtuVerNam(v), "=1");
    };
    // FSelStat can hold the name of a hardware family in place of station IDs. A record table is
    // then filtered by table name, other tables by version.
    if (AnsiSameText(FSelStat, CMvHWID[hwMobile])) return FMvRecTbl ? family(hwMobile) : version(mviB1);
    if (AnsiSameText(FSelStat, CMvHWID[hwComtrade])) return FMvRecTbl ? family(hwComtrade) : version(mviB1);
    // Each part of the list as it stands, blanks included, as a quoted literal.
    TStringList parts;
    // Works on a copy because ExtractToChar takes each part off the string, which also ends the
    // loop. The text "a1, b2" gives "a1" and " b2".
    std::string rest = FSelStat;
    while (!rest.empty()) parts.Add(ExtractToChar(rest, CComma));
    return SQLSyntax->GetAndInCmd(flStat, parts);
}

std::string TSQLVisuEvent::GetStationQuery()
{
    // Serves both selStat and selTagged, since StationCond has already settled the difference.
    // Pages before and after go by time and ID, so they need the rows reported through SetPageRows
    // to continue exactly.
    const std::string st = StationCond(), rt = GetWhereRecAB();
    switch (FBrowseDir) {
    case brPrv: return Limited(fmt::sprintf("WHERE %s %s %s", TimeBefore(""), st, rt), "ORDER BY " + TimeKeyOrder("", true));
    case brNxt: return Limited(fmt::sprintf("WHERE %s %s %s", TimeAfter(""), st, rt), "ORDER BY " + TimeKeyOrder("", false));
    case brByDate: return Limited(fmt::sprintf("WHERE %s %s %s", TimeRange(), st, rt), OrderBy({flTime, flStat}));
    case brLast: return LastRows(fmt::sprintf("WHERE %s>%d %s %s", EvtFld(flID), 0, st, rt));
    }
    return {};
}

std::string TSQLVisuEvent::GetStatEventQuery()
{
    const std::string rt = GetWhereRecAB(), id = EvtFld(flID), a = And();
    // The station is compared as one value here; a list separated by commas is not split as it is
    // in StationCond.
    const std::string eqS = SQLSyntax->GetEqualStr(flStat, FSelStat), eqE = SQLSyntax->GetEqualStr(flEvSym, FSelEvent);
    switch (FBrowseDir) {
    case brPrv:
        return Limited(fmt::sprintf("WHERE %s<%d %s %s %s %s %s", id, FPosi.FID, a, eqS, a, eqE, rt),
                       "ORDER BY " + id + " DESC");
    case brNxt:
        return Limited(fmt::sprintf("WHERE %s>%d %s %s %s %s %s", id, FPosi.LID, a, eqS, a, eqE, rt),
                       "ORDER BY " + id);
    // The window bounds this page, so FID and LID play no part, and rows of the same time are
    // ordered by station.
    case brByDate:
        return Limited(fmt::sprintf("WHERE %s %s %s %s %s %s", TimeRange(), a, eqS, a, eqE, rt),
                       OrderBy({flTime, flStat}));
    // The last rows of the station's event, not of every station's.
    case brLast: return LastRows(fmt::sprintf("WHERE %s %s %s %s", eqS, a, eqE, rt));
    }
    return {};
}

std::string TSQLVisuEvent::GetSortQry()
{
    if (!FTblPtr) return {};
    switch (FTabSort) {
    case sorByID: FLastQuery = GetSorByIDQuery(); break;
    case sorByTime: FLastQuery = GetSorByTimeQuery(); break;
    case selEvent: FLastQuery = GetSelEventQuery(); break;
    case selStat:
    case selTagged: FLastQuery = GetStationQuery(); break;
    case selStatEvt: FLastQuery = GetStatEventQuery(); break;
    // Not a statement: the text is returned and kept as the last query, so a caller can recognise
    // an unknown mode by it.
    default: FLastQuery = "ERROR"; break;
    }
    return FLastQuery;
}

// Gives a complete WHERE clause for the current selection, without window or page position. The
// modes that merely sort select nothing and return an empty string.
std::string TSQLVisuEvent::GetWhereRelation() const
{
    switch (FTabSort) {
    case selStat: return "WHERE " + SQLSyntax->GetEqualStr(flStat, FSelStat);
    case selTagged: return fmt::sprintf("WHERE %s>=%d", EvtFld(flTagged), FSelTagged);
    case selEvent: return "WHERE " + SQLSyntax->GetCompareStr(flEvSym, FSelEvent);
    case selStatEvt:
        return fmt::sprintf("WHERE %s %s %s", SQLSyntax->GetEqualStr(flStat, FSelStat), And(),
                            SQLSyntax->GetCompareStr(flEvSym, FSelEvent));
    default: return {};
    }
}

std::string TSQLVisuEvent::GetStatusText() const
{
    const std::string r = TMvTimeProgs::TwoDTAsString(FPosi.FDT, FPosi.LDT);
    switch (FTabSort) {
    case sorByID: return fmt::sprintf("SORTBYID%s", r);
    case sorByTime: return fmt::sprintf("SORTBYTIME %s", r);
    case selStat: return fmt::sprintf("%s=%s - %s", "Gerät", FSelStat, r);
    // Shows the same limit as GetWhereRelation in other words: with FSelTagged at 3 the text reads
    // ">2" and the condition asks for at least 3.
    case selTagged: return fmt::sprintf("%s>%d - %s", "Priorität", FSelTagged - 1, r);
    case selEvent: return fmt::sprintf("%s=%s - %s", "Ereignis(se)", FSelEvent, r);
    case selStatEvt: return fmt::sprintf("%s=%s && EVENT=%s - %s", "Gerät", FSelStat, FSelEvent, r);
    default: return "UNKNOWN";
    }
}

// --- Nova events ---

std::string TSQLNovaEvent::FieldSelect() const
{
    // The columns come in the order written here, so a reader that goes by position depends on it.
    return fmt::sprintf("%s,%s,%s,%s,%s,%s,%s,%s,%s,%s", EvtFld(flID), EvtFld(flTime), EvtFld(flTSUTC), EvtFld(flEvID),
                        EvtFld(flEvSym), EvtFld(flEvVal), EvtFld(flEvVal1), EvtFld(flEvVal2), EvtFld(flEvDura), EvtFld(flEvPar));
}

std::string TSQLNovaEvent::GetSorByIDQuery() { return TSQLVisuEvent::GetSorByIDQuery(); }

std::string TSQLNovaEvent::GetSorByTimeQuery()
{
    // The symbol filter of GetWhereEvent is left out in this mode. That is why the date page and
    // the last rows are built here: falling back to the query by ID would bring the filter in.
    const std::string rt = GetWhereRecAB();
    switch (FBrowseDir) {
    case brPrv: return Limited(fmt::sprintf("WHERE %s %s", TimeBefore(""), rt), "ORDER BY " + TimeKeyOrder("", true));
    case brNxt: return Limited(fmt::sprintf("WHERE %s %s", TimeAfter(""), rt), "ORDER BY " + TimeKeyOrder("", false));
    case brByDate: return Limited(fmt::sprintf("WHERE %s %s", TimeRange(), rt), OrderBy({flTime, flTSUTC}));
    case brLast: return LastRows(fmt::sprintf("WHERE %s>%d %s", EvtFld(flID), 0, rt));
    }
    return {};
}

// --- recorder records ---

std::string TSQLVisuRecord::GetWhereRecAB() const
{
    // An empty set means no restriction, just like the full one; it does not mean that no record
    // matches.
    if (FMvRecTypSet.Empty() || FMvRecTypSet == CAllRecTyp) return {};
    return SQLSyntax->GetAndInCmd(flRecTyp, GetMvRecTypSetStr(FMvRecTypSet));
}

void TSQLVisuRecord::SetTabSort(TTblSort Val)
{
    // Relies on the enum's order: every mode up to selStatEvt is accepted, which includes the
    // station and tagged modes the base turns down.
    FTabSort = Val <= selStatEvt ? Val : sorByID;
    // The date is clamped to the table, so for a table that begins later the window's end lands on
    // the table's start. SetLastDT also drops the reported rows, and the next page by time starts
    // from the window again.
    SetLastDT(EncodeDate(2000, 1, 1));
    CheckSortSelect();
}

std::string TSQLVisuRecord::GetWhereRelation() const
{
    // Taken straight from the type set, without the shortcut of GetWhereRecAB, so the full set is
    // written out as well.
    const std::string rt = SQLSyntax->GetAndInCmd(flRecTyp, GetMvRecTypSetStr(FMvRecTypSet));
    const std::string cmp = SQLSyntax->GetCompareStr(flEvSym, FSelEvent), eqS = SQLSyntax->GetEqualStr(flStat, FSelStat);
    switch (FTabSort) {
    case selStat: return fmt::sprintf("WHERE %s %s", eqS, rt);
    case selTagged: return fmt::sprintf("WHERE %s>%d %s", EvtFld(flTagged), FSelTagged, rt);
    case selEvent: return fmt::sprintf("WHERE %s %s", cmp, rt);
    case selStatEvt: return fmt::sprintf("WHERE %s %s %s %s", eqS, And(), cmp, rt);
    default: {
        // The type list alone: its leading AND cut off.
        std::string rest = rt;
        // Removes everything up to the first blank: "AND RecTyp IN (...)" becomes "RecTyp IN
        // (...)", which can follow WHERE. If nothing is left, no clause is returned.
        ExtractToChar(rest, CSpace[0]);
        return rest.empty() ? std::string() : "WHERE " + rest;
    }
    }
}

// --- all events ---

void TSQLVisuAllEvent::SetTabSort(TTblSort Val)
{
    // Accepts the same modes as the recorder records and resets the window's end in the same way.
    // CheckSortSelect runs last because it judges the selections by the new mode.
    FTabSort = Val <= selStatEvt ? Val : sorByID;
    SetLastDT(EncodeDate(2000, 1, 1));
    CheckSortSelect();
}

} // namespace mv
