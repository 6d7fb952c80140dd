// The SQL side of a table descriptor: the formula builders and the field list of a SELECT.
#include "SysVisuTable.h"

#include "MvSettingStr.h"
#include "SQLunit.h"
#include "UnitLog.h"

#include <fmt/printf.h>

namespace mv {

namespace {

// Numbers in SQL text are written with "." whatever the user's locale.
std::string SQLNum(double v) { return TSQLMySQL::SglToPasStr(static_cast<float>(v)); }

// Tests a name before it goes into SQL text. The log shows at most 80 characters with control
// characters as "?", so a refused name cannot break up the log line.
bool ChkName(std::string_view name, std::string_view what)
{
    if (IsSQLIdent(name)) return true;
    std::string shown;
    for (char c : name.substr(0, 80)) shown += (static_cast<unsigned char>(c) < 0x20 || c == 0x7f) ? '?' : c;
    WriteLogFile(fmt::format("Visu: {} \"{}\" refused (only letters, digits and _)", what, shown));
    return false;
}

// Gives the alias of a split table, "t2." for module 2; SQLFldStr must name the joined tables in
// the same way.
std::string ModulePrefix(TmsModul m) { return fmt::sprintf("t%u.", unsigned(m)); }

} // namespace

// ---------------------------------------------------------------------------------------------
// Formula builders

std::string TTblRec::GetTDDSym(TGridPhase ph) { return fmt::sprintf("i%d_tdd", int(ph) % 4); }

// Expresses the current as a percentage of the station's nominal current: 20 A at a nominal 400 A
// gives 20/400*100 = 5.
std::string TTblRec::GetTDDFormula(std::string_view SQLSym, std::string_view Short, std::string& Syms) const
{
    Syms = SQLSym;
    const double n = pStat ? pStat->FDS.GetINom() : 0.0;
    return fmt::sprintf("%s/%s*100 as %s", SQLSym, SQLNum(n), Short);
}

void TTblRec::UpdatTDDFormula()
{
    const std::string n = SQLNum(pStat ? pStat->FDS.GetINom() : 0.0);
    for (size_t i = size_t(GetSysCount()); i < FAllSym.size(); ++i) {
        TSymRec& s = FAllSym[i];
        if (s.ValGrp != valtddi) continue;
        // Keeps only the first six characters of the old formula, which is the length of a name
        // from GetTDDSym such as "i1_tdd", and appends the present nominal current. A longer
        // column name at the start would be cut off.
        s.Formula = fmt::sprintf("%s/%s*100 as %s", s.Formula.substr(0, 6), n, s.SymSQL);
    }
}

// The letters stand in the order of THrmPwrTyp. Phase value 1, active power and harmonic 5 give
// "l1_p_h5".
std::string TTblRec::GetHrmPwrSym(TGridPhase ph, THrmPwrTyp pw, uint8_t hh)
{
    static constexpr std::array<const char*, EnumCount<THrmPwrTyp>> letter = {"p", "q", "s"};
    return fmt::sprintf("l%u_%s_h%u", unsigned(ph), letter[pw], unsigned(hh));
}

// The harmonic voltage is a percentage of the fundamental: 5 % of 230 V is 11.5 V, and with 2 A
// the result is 23. The modules are recorded so that SQLFldStr joins their tables. Whether aliases
// are written depends on FSplitSet at this moment, so it must be filled first.
std::string TTblRec::GetAppPwrFormula(const TPwrSym& U, const TPwrSym& ubo, const TPwrSym& I, std::string_view Short,
                                      std::string& Syms)
{
    Syms = fmt::sprintf("%s,%s,%s", U.sym, ubo.sym, I.sym);
    for (const TPwrSym* p : {&U, &ubo, &I}) FSplitPwrHrmSet.Include(p->ms);
    const bool split = IsSplitTbl();
    return fmt::sprintf("%s/100*%s*%s as %s", U.ExtSym(split), ubo.ExtSym(split), I.ExtSym(split), Short);
}

// As the apparent power, times the cosine or, with RAct, the sine of the angle between voltage and
// current. With 11.5 V, 2 A and 60 degrees the active power is 23*0.5 = 11.5. RADIANS is needed
// because the angle columns are taken as degrees.
std::string TTblRec::GetPwrFormula(bool RAct, const TPwrSym& U, const TPwrSym& ubo, const TPwrSym& I,
                                   const TPwrSym& PhiU, const TPwrSym& PhiI, std::string_view Short, std::string& Syms)
{
    Syms = fmt::sprintf("%s,%s,%s,%s,%s", U.sym, ubo.sym, I.sym, PhiU.sym, PhiI.sym);
    for (const TPwrSym* p : {&U, &ubo, &I, &PhiU, &PhiI}) FSplitPwrHrmSet.Include(p->ms);
    const bool split = IsSplitTbl();
    return fmt::sprintf("%s/100*%s*%s*%s(RADIANS(%s-%s)) as %s", U.ExtSym(split), ubo.ExtSym(split), I.ExtSym(split),
                        CActRAct[RAct ? 1 : 0], PhiU.ExtSym(split), PhiI.ExtSym(split), Short);
}

// ---------------------------------------------------------------------------------------------
// Field list

bool TTblRec::ChkBOU(TGridPhase ph) const
{
    constexpr TGridPhaseSet usable = {phL1, phL2, phL3, ph12, ph23, ph31};
    return usable.Contains(ph) && FBOUSet.Contains(ph);
}

bool TTblRec::ChkBOI(TGridPhase ph) const { return ph >= phL1 && ph <= phN && FBOISet.Contains(ph); }

std::string TTblRec::FundVolt(TGridPhase ph) const
{
    // The phase value less one is the index, so phL1 reads entry 0; phases outside the range give
    // an empty name. pStat is needed here, and SQLFldStr returns before this point without a
    // station.
    return ph >= phL1 && ph <= ph31 ? pStat->FHrmVolt[size_t(ph) - 1] : std::string();
}

std::string TTblRec::FundCurr(TGridPhase ph) const
{
    return ph >= phL1 && ph <= phN ? pStat->FHrmCurr[size_t(ph) - 1] : std::string();
}

// Decides whether a column is converted at all. SQLFldStr asks it for the tables to join and
// GetStr for the text, so both must get the same answer or the text would name an alias that is
// not joined.
std::string TTblRec::FundColumn(const TSymRec& s) const
{
    const THarmRec& hr = pStat->FDS.THrmUsr;
    switch (s.ValGrp) {
    case valthdu:
    case valhrmuo:
    case valhrmue:
        // Harmonic 1 is excluded because the fundamental must not be multiplied by itself.
        return hr.DispVolt == hvVolt && ChkBOU(s.Phase) && s.HrmNum > 1 ? FundVolt(s.Phase) : std::string();
    case valfbandu: return hr.DispVolt == hvPercBaseOszi && ChkBOU(s.Phase) ? FundVolt(s.Phase) : std::string();
    case valthdi:
    case valhrmio:
    case valhrmie:
    case valfbandi: return hr.DispCurr == hcPercBasic && ChkBOI(s.Phase) ? FundCurr(s.Phase) : std::string();
    default: return {};
    }
}

TmsModul TTblRec::SymModule(std::string_view Sym) const
{
    // An unknown column and a virtual one both fall back to the base table, which is part of every
    // join.
    const int32_t i = GetSymLstIdx(Sym);
    return i >= 0 && FAllSym[size_t(i)].msTbl != ms7 ? FAllSym[size_t(i)].msTbl : ms0;
}

// The shown unit follows the conversion of the column.
void TTblRec::ChangeSubUnt(TSymRec& s, bool Conv, const std::string& U)
{
    s.ReplaceUnt = Conv;
    s.Unt[1] = U;
}

// The text of one column; its unit fields follow the conversion. False for a refused name.
bool TTblRec::GetStr(const std::string& P, TSymRec& s, bool ExtrDisp, bool Split, std::string& Out)
{
    const std::string& sym = s.SymSQL;
    bool conv = false;
    std::string unit;
    const bool extTS = ExtrDisp && s.FldTyp == sfExtTS;
    const bool hrmPwr = s.ValGrp == valhrmp || s.ValGrp == valhrmq || s.ValGrp == valhrms;

    if (hrmPwr && !s.Formula.empty() && !extTS) {
        // The formula carries the aliases of a joined read; a single table has none.
        Out += "," + (Split ? s.Formula : RemoveSplitIdx(s.Formula));
        // The values come straight from the formula, so the column's own unit applies.
        ChangeSubUnt(s, false, {});
        return true;
    }
    if (!ChkName(sym, "column")) return false;
    const std::string plain = "," + P + sym;
    // The extended time stamp pair is written unconverted, so no fundamental is looked up for it.
    const std::string fund = extTS ? std::string() : FundColumn(s);
    if (!fund.empty() && !ChkName(fund, "column")) return false;
    // The fundamental may lie in another split table than the column itself.
    const std::string fp = Split ? ModulePrefix(SymModule(fund)) : std::string();
    const THarmRec& hr = pStat->FDS.THrmUsr;

    if (extTS) {
        // One symbol yields two result columns here, the time stamp before the value, which
        // matters to a reader that counts columns.
        Out += fmt::sprintf(",%sTS_%s,%s%s", P, sym, P, sym);
    } else if (s.ValGrp == valthdu || s.ValGrp == valhrmuo || s.ValGrp == valhrmue) {
        if (!fund.empty()) {
            // Percent to volts: 5 % of a 230 V fundamental is 5/100*230 = 11.5. The alias "_" plus
            // the symbol differs from the stored column's name.
            Out += fmt::sprintf(",%s%s/100*%s%s as _%s", P, sym, fp, fund, sym);
            FHrmDispU = conv = true;
            unit = "V";
        } else {
            Out += plain;
        }
    } else if (s.ValGrp == valfbandu) {
        if (!fund.empty()) {
            Out += fmt::sprintf(",%s%s/%s%s*100 as v%s", P, sym, fp, fund, sym);
            FHrmDispU = conv = true;
            unit = "%";
        } else {
            Out += plain;
        }
    } else if (s.ValGrp == valthdi || s.ValGrp == valhrmio || s.ValGrp == valhrmie || s.ValGrp == valfbandi) {
        if (!fund.empty()) {
            // Amperes to percent of the fundamental: 0.5 A of 10 A is 5.
            Out += fmt::sprintf(",%s%s/%s%s*100 as _%s", P, sym, fp, fund, sym);
            FHrmDispI = conv = true;
            unit = "%";
        } else if (hr.DispCurr == hcPercNomi) {
            // Percent of the nominal current needs no other column and thus no join: 10 A at a
            // nominal 400 A is 2.5.
            Out += fmt::sprintf(",%s%s/%s*100 as _%s", P, sym, SQLNum(pStat->FDS.GetINom()), sym);
            FHrmDispI = conv = true;
            unit = "%";
        } else {
            Out += plain;
        }
    } else {
        Out += plain;
    }
    ChangeSubUnt(s, conv, unit);
    return true;
}

// Builds the field list and leaves the matching FROM parts in FTblLst, so the two belong together
// and are valid until the next call. It also sets the unit fields of the selected columns and the
// FHrmDisp flags.
std::string TTblRec::SQLFldStr(bool ExtrDisp)
{
    FHrmDispU = FHrmDispI = false;
    if (!pStat) return {};

    TmsModulSet M;
    bool V = false;
    // A temporary table is read alone, so no split tables are collected for it.
    if (!TmpTblAct && !FSplitSet.Empty()) {
        const TmsModulSet S = GetSelFldSet();
        V = S.Contains(ms7);
        M = S + FSplitPwrHrmSet;
        // the split tables of the fundamentals that conversions use are joined as well
        // and so are those of the columns a virtual column computes with
        for (const auto& s : FAllSym) {
            if (!s.Sele) continue;
            if (s.msTbl == ms7) {
                // A virtual column has no table of its own; the columns listed in FormulaSyms tell
                // which ones must be joined.
                std::string rest = s.FormulaSyms;
                while (!rest.empty()) M.Include(SymModule(Trim(ExtractToChar(rest, ','))));
                continue;
            }
            const std::string fund = FundColumn(s);
            if (!fund.empty()) M.Include(SymModule(fund));
        }
        // ms7 only marks virtual columns, and there is no table to join for it.
        M.Exclude(ms7);
    }
    // If only the base table is needed, the plain read below does, even for a table that is split.
    const bool split = !TmpTblAct && !(M - TmsModulSet{ms0}).Empty();

    std::string r;
    bool ok = true;
    if (split) {
        FTblLst.Clear();
        FSplitTbl[ms0] = FTblNam;
        FSplitPreFix = "t0.";
        FSplitJoin = fmt::sprintf("%s t0", FTblNam);
        ok = ChkName(FTblNam, "table");
        r = TSQLMySQL::GetStdFldStr(FSplitPreFix, FStdFldSet);
        // Columns come out grouped by module, with the virtual ones after them, so their order can
        // differ from FAllSym.
        for (TmsModul m : M) {
            const std::string P = ModulePrefix(m);
            for (auto& s : FAllSym)
                if (s.Sele && s.msTbl == m) ok = GetStr(P, s, ExtrDisp, true, r) && ok;
            if (m > ms0) {
                // The check stands before "&& ok" so that it runs even after an earlier refusal
                // and each bad name is logged.
                ok = ChkName(FSplitTbl[m], "table") && ok;
                // The parts of a row share one ID. The inner join drops a base row that has no
                // partner in a joined table.
                FSplitJoin += fmt::sprintf(" INNER JOIN %s %s ON t0.ID=%s.ID", FSplitTbl[m], "t" + std::to_string(m),
                                           "t" + std::to_string(m));
            }
        }
        FTblLst.Add(FSplitJoin);
        if (V)
            for (const auto& s : FAllSym)
                if (s.Sele && s.msTbl == ms7) r += "," + s.Formula;
    } else {
        FSplitJoin.clear();
        FSplitPreFix.clear();
        FTblLst.Clear();
        if (TmpTblAct) {
            FTblLst.Add(TmpTblNam);
        } else {
            std::string rest = FTblNam;
            while (!rest.empty()) FTblLst.Add(ExtractToChar(rest, ';'));
        }
        // The names from a list separated by ";" are tested one by one, as the ";" itself would be
        // refused.
        for (const auto& t : FTblLst) ok = ChkName(t, "table") && ok;
        r = TSQLMySQL::GetStdFldStr(FStdFldSet);
        for (auto& s : FAllSym) {
            if (!s.Sele) continue;
            if (s.msTbl == ms7)
                r += "," + RemoveSplitIdx(s.Formula);
            else
                ok = GetStr(std::string(), s, ExtrDisp, false, r) && ok;
        }
    }
    if (!SQLFormula.empty()) r += "," + SQLFormula;
    // One refused name voids the whole list. The FROM parts are emptied as well, so no statement
    // can be put together from the rest.
    if (!ok) {
        FTblLst.Clear();
        FSplitJoin.clear();
        return {};
    }
    // Each column brings its own leading comma, so without standard fields the text would begin
    // with one.
    if (!r.empty() && r[0] == ',') r.erase(0, 1);
    return r;
}

} // namespace mv
