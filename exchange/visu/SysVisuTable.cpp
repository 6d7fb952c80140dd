/*
 * Keeps the in-memory state of one database table and answers what kind it is, which columns or
 * events are selected and what time span it covers. SetTblName comes first, since the kind tests,
 * the context text and the default interval read the type and class it derives from the name. The
 * column list begins with the system fields, so symbol operations start behind GetSysCount;
 * counting and listing switch to the event list for an event class. The selection flags set here
 * decide which columns and split tables SQLFldStr later reads.
 */
#include "SysVisuTable.h"

#include "MviClassConvert.h"

#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <cmath>
#include <fmt/printf.h>

namespace mv {

// Indexed by TDataClass, so the order must follow the enum. The size comes from the enum too: a
// text too few still compiles and leaves an empty entry at the end.
const std::array<std::string_view, EnumCount<TDataClass>> CMvClassLongName = {
    "",
    "200ms-Mittel",
    "1-Sekunden-Mittel",
    "3-Sekunden-Mittel",
    "3-Sekunden-Leittechnik",
    "n-Sekunden-Mittel",
    "10-Sekunden-Frequenz",
    "10-Minuten-Mittel/Extrem",
    "10-Minuten-Leittechnik",
    "n-Minuten-Mittel",
    "2-Stunden-Mittel",
    "Tages-Statistik",
    "Oszilloskoprekorder (RecA)",
    "10ms-TRMS-Rekorder (RecB)",
    "10-Minuten-Harmonische (RecC)",
    "Signal-Spannung (RecS)",
    "EN 50160-Ereignisse",
    "200ms-Mittel Ltg.2",
    "1-Sekunden-Mittel Ltg.2",
    "3-Sekunden-Mittel Ltg.2",
    "3-Sekunden-Leittechnik Ltg.2",
    "n-Sekunden-Mittel Ltg.2",
    "10-Minuten-Mittel/Extrem Ltg.2",
    "10-Minuten-Leittechnik Ltg.2",
    "n-Minuten-Mittel Ltg.2",
    "2-Stunden-Mittel Ltg.2",
    "Tages-Statistik Ltg.2",
    "Oszilloskoprekorder (RecA) Ltg.2",
    "10ms TRMS Rekorder (RecB) Ltg.2",
    "10-Minuten-Harmonische (RecC) Ltg.2",
    "Signal-Spannung (RecS) Ltg.2",
    "EN 50160-Ereignisse Ltg.2",
    "",
    "Freies Intervall Ltg.1",
    "Freies Intervall Ltg.2",
    "Sonstige Daten",
    "Wago-Klemmen",
    "Online-Daten"};

const std::array<std::string_view, EnumCount<TTblTypeInfo>> CTblTypeInfo = {
    "Informationen über SQL-Tabellen",
    "Setup: System",
    "Setup: Benutzer",
    "Störschrieb-Verweise",
    "Mv-Ereignisse",
    "EN-Standard-Bericht",
    "Statistik: Stromharmonische",
    "Morvane-Trendline",
    "Setup: Comtrade-Import",
    "Setup: CSV-Import",
    "Setup: GPS-Koordinaten",
    "Betriebs-Tagebuch",
    "Setup: Tagebuch",
    "Binär-Eingänge",
    "Setup: Binär",
    "Setup: Geräte",
    "Senvia-Daten",
    "Zähler-Fern-Auslesung",
    "Fremdgeräte Langzeitdaten",
    "Comma-Separated-Values",
    "Setup: Comtrade-Import",
    "Mobile-Messungen",
    "MVI-K Messdaten"};

const std::array<std::string_view, EnumCount<THrmVoltDisp>> CHarmVoltTxt = {"U_Hx in [%] der Grundschwingung",
                                                                           "U_Hx in [V]"};
const std::array<std::string_view, EnumCount<THrmCurrDisp>> CHarmCurrTxt = {
    "I_Hx in [A]", "I_Hx in [%] der Grundschwingung", "I_Hx in [%] des Nominalwertes"};

namespace {

constexpr TDataClsSet CRecOtherSet = {mv_RecA_1, mv_RecB_1, mv_RecC_1, mv_RecS_1, mv_RecT};

// Every occurrence of What in S replaced by nothing, A-Z case ignored.
std::string EraseTextAZ(std::string_view S, std::string_view What)
{
    std::string r;
    size_t i = 0;
    while (i < S.size()) {
        // The length test keeps substr from returning a shorter piece near the end. A hit skips
        // the whole of What, so "t1.u1/t1.u2" without "t1." becomes "u1/u2". What must not be
        // empty, or i would stand still.
        if (S.size() - i >= What.size() && SameTextAZ(S.substr(i, What.size()), What)) {
            i += What.size();
        } else {
            r += S[i++];
        }
    }
    return r;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSymRec

std::string TSymRec::FrmSynoUnt() const { return fmt::sprintf("%s [%s]", Syno, FrmUnit()); }

std::string TSymRec::FrmSynoUntTxt() const { return fmt::sprintf("%s [%s] - %s", Syno, FrmUnit(), Desig); }

// Only harmonic columns can get the replacement unit: currents show "%" in both percent displays,
// voltages "V" when shown in volts. TTblRec::ChangeSubUnt writes the same fields while the field
// list is built, so the later call wins.
void TSymRec::ChkReplaceUnit(THrmVoltDisp DispVolt, THrmCurrDisp DispCurr)
{
    if ((ValGrp == valhrmio || ValGrp == valhrmie) && DispCurr != hcAmpere) {
        ReplaceUnt = true;
        Unt[1] = "%";
    } else if ((ValGrp == valhrmuo || ValGrp == valhrmue) && DispVolt == hvVolt) {
        ReplaceUnt = true;
        Unt[1] = "V";
    } else {
        ReplaceUnt = false;
    }
}

// ---------------------------------------------------------------------------------------------
// TTblRec: naming and kind

TTblRec::TTblRec()
{
    // Start lies after stop and MinID is the largest value, so a fresh descriptor covers no time
    // and no IDs until real limits are entered.
    DTStart = DateOf(TM.Now()) + 1;
    DTStop = 0;
    MinID = 0xFFFFFFFFu;
    FIntDurSec = 600;
}

void TTblRec::SetTblName(std::string_view Val)
{
    FTblNam = Val;
    FTblInf = AnalyseTblName(FTblNam, FTblTyp);
    // A name may hold several tables separated by ";", so "a;b" gives two entries. SQLFldStr
    // rewrites this list, for split tables with the whole join text as one entry.
    FTblLst.Clear();
    std::string rest = FTblNam;
    while (!rest.empty()) FTblLst.Add(ExtractToChar(rest, ';'));
}

void TTblRec::ResetTblInfo()
{
    TmpTblAct = false;
    // The copy keeps the view that SetTblName receives from pointing into the very string it
    // assigns.
    SetTblName(std::string(FTblNam));
}

// The columns and FStdFldSet are emptied together because GetSysCount is the size of that set and
// must match the number of leading system entries in FAllSym.
void TTblRec::ResetLists()
{
    FAllSym.clear();
    FAllEvt.clear();
    FAddSym.clear();
    FStdFldSet.Clear();
    FSplitSet.Clear();
}

void TTblRec::SetIntDurSec(int32_t Val)
{
    // Zero asks for the time base of the table's class, rounded to whole seconds. Other kinds of
    // table store the zero as it is, and the class must already be set by SetTblName.
    if (Val == 0 && CTblMeasureData.Contains(FTblTyp))
        FIntDurSec = int32_t(std::lround(CMvTmBase[FTblInf.Cls]));
    else
        FIntDurSec = Val;
}

std::string TTblRec::GetContext() const { return std::string(CMvClsID[FTblInf.Cls]); }

bool TTblRec::IsRecTbl() const
{
    if (CTblMeasureData.Contains(FTblTyp) && (CMvRecABSSet + CMvRecCSet).Contains(FTblInf.Cls)) return true;
    // Imported Comtrade and mobile tables count as recorder tables only for the first-line classes
    // of this set.
    return (FTblTyp == tyComtradeData || FTblTyp == tyMobileData) && CRecOtherSet.Contains(FTblInf.Cls);
}

bool TTblRec::IsEvtTbl() const
{
    if (CTblMeasureData.Contains(FTblTyp) && CMvEvtSet.Contains(FTblInf.Cls)) return true;
    return FTblTyp == tyMobileData && FTblInf.Cls == mv_Evt_1;
}

bool TTblRec::IsTHC(TMvValGrp vg, TGridPhase ph) { return vg == valthci && ph >= phL1 && ph <= phN; }

bool TTblRec::IsHrmPwr(TMvValGrp vg, TGridPhase ph)
{
    constexpr TMvValGrpSet grps = {valhrmuo, valhrmue, valphrmu, valhrmio, valhrmie, valphrmi};
    return grps.Contains(vg) && ph >= phL1 && ph <= phL3;
}

bool TTblRec::AllowedTbl(TFrmVisuTyp Frm) const
{
    const bool measure = CTblMeasureData.Contains(FTblTyp);
    const TDataClass cls = FTblInf.Cls;
    switch (Frm) {
    case frmExplorer:
    case frmDiDovora: return true;
    case frmDaZudez: return FTblTyp == tyAllEvt;
    case frmRecABC: return FTblTyp == tyRecord;
    case frmTable: return measure && (CMvContClsSet + CMvRecABSSet + CMvEvtSet).Contains(cls);
    // Curves accept the same classes as the table window and the user-defined ones besides.
    case frmCurve: return measure && (CMvContClsSet + CMvUserDef + CMvRecABSSet + CMvEvtSet).Contains(cls);
    default: return false;
    }
}

int32_t TTblRec::GetPwrCalcu(TMvValGrp vg)
{
    switch (vg) {
    case valhrmio:
    case valhrmie: return 1;
    case valphrmu: return 2;
    case valphrmi: return 3;
    default: return 0;
    }
}

// Notes the phases that have a fundamental column (harmonic 1). ChkBOU and ChkBOI allow a
// conversion with the fundamental only for these, so this has to run over the columns before
// SQLFldStr.
void TTblRec::CheckBO(TMvValGrp vg, uint8_t Hrm, TGridPhase ph)
{
    if (Hrm != 1) return;
    if (vg == valhrmuo) FBOUSet.Include(ph);
    else if (vg == valhrmio) FBOISet.Include(ph);
}

// ---------------------------------------------------------------------------------------------
// TTblRec: symbols

bool TTblRec::IsEvtClass() const { return CMvEvtSet.Contains(FTblInf.Cls); }

int32_t TTblRec::GetSelCount() const
{
    int32_t n = 0;
    if (IsEvtClass()) {
        for (const auto& e : FAllEvt)
            if (e.Sele) ++n;
        return n;
    }
    // Starting behind the system fields leaves them uncounted even if their Sele flag is set.
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i)
        if (FAllSym[i].Sele) ++n;
    return n;
}

TmsModulSet TTblRec::GetSelFldSet() const
{
    TmsModulSet r;
    // Runs over the system fields too, unlike the symbol operations, so their table also counts as
    // needed when they are selected.
    for (const auto& s : FAllSym)
        if (s.Sele) r.Include(s.msTbl);
    return r;
}

// Compares without regard to A-Z case and returns an index into the whole FAllSym, system fields
// included, or -1. With 3 system fields the first symbol has index 3.
int32_t TTblRec::GetSymLstIdx(std::string_view Sym) const
{
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i)
        if (SameTextAZ(FAllSym[i].SymSQL, Sym)) return int32_t(i);
    return -1;
}

bool TTblRec::TestSelSymb(std::string_view Sym) const
{
    const int32_t i = GetSymLstIdx(Sym);
    return i >= 0 && FAllSym[size_t(i)].Sele;
}

void TTblRec::ResetSelSyms()
{
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i) FAllSym[i].Sele = false;
}

void TTblRec::SetSelSymbs(std::string_view Syms, bool Reset)
{
    // Without Reset the names are added to the present selection.
    if (Reset) ResetSelSyms();
    std::string rest(Syms);
    while (!rest.empty()) {
        // Blanks around a name are dropped, so "u1, u2" selects both; a name that is not in the
        // list is skipped.
        const int32_t i = GetSymLstIdx(Trim(ExtractToChar(rest, ',')));
        if (i >= 0) FAllSym[size_t(i)].Sele = true;
    }
}

void TTblRec::GetSelSymLst(TObjStrList& SL)
{
    // Both group sets are rebuilt along with the list, and GetGroupStr shows what this leaves in
    // FValGrpSet.
    FValGrpSet.Clear();
    FEvtGrpSet.Clear();
    SL.Clear();
    if (IsEvtClass()) {
        for (size_t i = 0; i < FAllEvt.size(); ++i) {
            if (!FAllEvt[i].Sele) continue;
            SL.AddObject(FAllEvt[i].Short, i);
            FEvtGrpSet.Include(FAllEvt[i].EvtGrp);
        }
        return;
    }
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i) {
        const TSymRec& s = FAllSym[i];
        if (!s.Sele) continue;
        // A computed column is listed with its SQL expression, a stored one with its column name;
        // the object is the index for finding the entry again.
        SL.AddObject(s.Formula.empty() ? s.SymSQL : s.Formula, i);
        FValGrpSet.Include(s.ValGrp);
    }
}

// Appends to SL and to FValGrpSet without clearing either, so a caller who wants only this table's
// columns passes an empty list. Each line has the form symbol=columns used, with CEmpty for a
// stored column.
void TTblRec::GetSelCompleteLst(TObjStrList& SL)
{
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i) {
        const TSymRec& s = FAllSym[i];
        if (!s.Sele) continue;
        SL.AddObject(fmt::sprintf("%s=%s", s.SymSQL, s.Formula.empty() ? std::string(CEmpty) : s.FormulaSyms), i);
        FValGrpSet.Include(s.ValGrp);
    }
}

void TTblRec::GetAllSymLst(TObjStrList& SL) const
{
    SL.Clear();
    if (IsEvtClass()) {
        for (size_t i = 0; i < FAllEvt.size(); ++i) SL.AddObject(FAllEvt[i].Short, i);
        return;
    }
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i) SL.AddObject(FAllSym[i].SymSQL, i);
}

std::string TTblRec::GetGroupStr() const
{
    std::string r;
    for (TMvValGrp g : FValGrpSet) {
        if (!r.empty()) r += ',';
        r += GetMvValGrpNam(g);
    }
    return DeviceID() + ": " + r;
}

std::string TTblRec::RemoveSplitIdx(std::string_view Frm) const
{
    std::string r(Frm);
    // Formulas built for a split table carry aliases such as "t1."; a read from a single table has
    // no aliases, so they are taken out for each module of the split set.
    for (TmsModul m : FSplitSet) r = EraseTextAZ(r, fmt::sprintf("t%d.", int(m)));
    return r;
}

std::string TTblRec::GetSplitNames() const
{
    std::string r = FTblNam;
    // The base table is already named by FTblNam, so ms0 is left out.
    for (TmsModul m : FSplitSet)
        if (m != ms0) r += "," + FSplitTbl[m];
    return r;
}

// ---------------------------------------------------------------------------------------------
// TTblRec: time span

void TTblRec::GetTblNames(TStringList& TblLst) const
{
    // An active temporary table stands in for the whole list. Names are appended, so entries
    // already in TblLst stay.
    if (TmpTblAct) {
        TblLst.Add(TmpTblNam);
        return;
    }
    for (const auto& t : FTblLst) TblLst.Add(t);
}

TMvTimeStamp TTblRec::GetStartTS() const { return TMvTimeStamp{TM.DT_to_NovaTS_l(DTStart), StartUTC}; }

TMvTimeStamp TTblRec::GetStopTS() const { return TMvTimeStamp{TM.DT_to_NovaTS_l(DTStop), StopUTC}; }

} // namespace mv
