// The curve, harmonic and binary legend tables: their columns and what each column holds of the
// curve graph's norm, scale and min/max records.
#include "MviGraphTable.h"

#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvSettingStr.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_legendtables_detail {
// Position in this list is the column number that the curve table's record methods use as a
// literal, so inserting or moving an entry means changing every SetCells, Cells and CellInt index
// there. The record methods neither write nor read column 3, the automatic-scaling button.
const std::vector<TLegStyle> CLegColCurve = {
    {"Symbol", 100, leROnly}, {"", 30, leHook},     {"Skalierung", 35, leScle}, {"AutoScale", 25, leAuto},
    {"0%", 80, leZahl},       {"100%", 80, leZahl}, {"Referenz", 80, leZahl},   {"Farbe", 45, leCol},
    {"Linie", 45, leWid},     {"Stil", 45, leCrv},  {"Komma", 40, leAP},        {"Basis", 30, leBU}};
// The same rule of position holds here, but the numbers differ from the curve table: the axis
// scale is column 3, the lower and upper ends are 5 and 9, and the three values between them are 6
// to 8.
const std::vector<TLegStyle> CLegColHarm = {
    {"Symbol", 50, leROnly},  {"", 80, leROnly},
    {"", 40, leHook},         {"Skalierung", 35, leScle},
    {"AutoScale", 25, leAuto}, {"0%", 80, leZahl},
    {"Zulässiges Minimum", 80, leZahl}, {"Nominal", 80, leZahl},
    {"Zulässiges Maximum", 80, leZahl}, {"100%", 80, leZahl},
    {"Komma", 40, leAP},      {"Basis", 30, leBU}};
const std::vector<TLegStyle> CLegColBinary = {{"Nummer", 20, leROnly},      {"Kürzel", 40, leChar},
                                              {"Bezeichnung", 100, leChar}, {"", 40, leHook},
                                              {"Farbe", 60, leCol},         {"Binär-Status", 60, leROnly}};

// Anything above 4 uses the last factor, so an out-of-range unit cannot index past the five
// entries used here; a unit of 7 takes entry 4.
double LegFactor(TBaseUnit bu) { return CBasUntFac[size_t(std::min<uint8_t>(uint8_t(bu), 4))]; }
TBaseUnit LegBaseUnit(int32_t v) { return TBaseUnit(std::clamp(v, 0, 4)); }
const char* LegFlag(bool b) { return b ? "1" : "0"; }
// A lone "k" does not count, since a unit must follow the prefix: "kV" gives true, "k" and "V"
// give false.
bool LegKiloUnit(const std::string& unt) { return unt.size() > 1 && unt[0] == 'k'; }
// Wraps into 0 to 20 for negative input too, where a plain % would keep the sign: -1 gives 20, 21
// gives 0 and 25 gives 4.
int32_t LegMod21(int64_t v) { return static_cast<int32_t>(((v % 21) + 21) % 21); }
} // namespace mv_legendtables_detail
using namespace mv_legendtables_detail;

// The text is both the caption and the storage for station, symbol, group and unit, which
// LegSeriesParse reads back, so the two must change together. Nr counts from 0 but is shown from
// 1: series 0 with station "A", symbol "U1", group "G" and unit "kV" gives "1) A:U1/G [kV]". An
// empty station also drops its colon.
std::string LegSeriesText(int32_t Nr, const TNormRec& Nrm)
{
    return fmt::sprintf("%d) %s%s/%s [%s]", Nr + 1, Nrm.Stat.empty() ? std::string() : Nrm.Stat + ":", Nrm.SymSyno,
                        Nrm.Scale.GetValGrpNam(), Nrm.Scale.Unt);
}

TLegSeriesText LegSeriesParse(const std::string& Text)
{
    TLegSeriesText out;
    // Cuts off the running number; a text without a bracket is parsed whole.
    const size_t p = Text.find(')');
    std::string s = p == std::string::npos ? Text : Text.substr(p + 1);
    const size_t colon = s.find(':');
    const size_t slash = s.find('/');
    // A colon marks a station only when it stands before the slash. In "U1/a:b" it belongs to the
    // group part, so the station stays empty.
    if (colon != std::string::npos && (slash == std::string::npos || colon < slash)) {
        out.Stat = Trim(s.substr(0, colon));
        s.erase(0, colon + 1);
    }
    out.SymSyno = Trim(ExtractToChar(s, '/'));
    out.GrpNam = Trim(ExtractToChar(s, '['));
    out.Unt = Trim(ExtractToChar(s, ']'));
    return out;
}

// ---------------------------------------------------------------------------------------------
// Curve table
// ---------------------------------------------------------------------------------------------

TMviCurveTable::TMviCurveTable(QWidget* AOwner) : TMviGraphTable(AOwner)
{
    SetColCount(12);
    FLegColumn = CLegColCurve;
    // One set of permitted axis scales per series, because SetNormRec and GetScaleRec index this
    // vector by series number. Linear and logarithmic apply until a record brings its own set.
    FYAxiSclSet.assign(size_t(GetSerCount()), TYAxiSclSet{scLin, scLog});
    SetSpaltenFormat();
    SetCurrent(4, 1);
}

TMviCurveTable::~TMviCurveTable() = default;

void TMviCurveTable::SetNormRec(int32_t Nr, const TNormRec& Nrm)
{
    if (ColCount() <= 10) return;
    const int32_t maxCurve = FGlobal.MaxCurve > 0 ? FGlobal.MaxCurve : 200;
    // A negative number lands on series 0, while one beyond the existing rows is dropped by the
    // check that follows. Without a configured maximum the upper limit is 200.
    Nr = std::clamp(Nr, 0, maxCurve);
    if (!ValidSeries(Nr)) return;
    // The permitted scales have no cell of their own, so they are kept here for GetScaleRec to
    // return. SetScaleRec does not store them.
    FYAxiSclSet[size_t(Nr)] = Nrm.Scale.YSclSet;
    // The suffix belongs to the whole table and follows the first series alone.
    if (Nr == 0) FFFTExt = Nrm.Scale.YSclSet.Contains(scFFT) ? "/FFT" : "";
    SetCells(0, Nr + 1, LegSeriesText(Nr, Nrm));
    SetScaleRec(Nr, Nrm.Scale);
    // The colour cell carries two values: the series' own colour as its object and the colour
    // number as its text.
    SetObjects(7, Nr + 1, int64_t(Nrm.ColSpc));
    SetCells(7, Nr + 1, std::to_string(std::clamp(Nrm.ColNum, 0, 20)));
    SetCells(8, Nr + 1, std::to_string(std::clamp<int32_t>(Nrm.LinSty, 0, 8)));
    SetCells(9, Nr + 1, std::to_string(std::clamp<int32_t>(Nrm.CrvSty, 0, 3)));
}

// Starts from the default record, so fields without a cell keep their defaults and an invalid
// series returns nothing but defaults. Station and symbol come out of the caption text, the rest
// of the scale through GetScaleRec.
TNormRec TMviCurveTable::GetNormRec(int32_t Nr)
{
    TNormRec n = CNormDef;
    if (!ValidSeries(Nr) || ColCount() <= 10) return n;
    const TLegSeriesText t = LegSeriesParse(Cells(0, Nr + 1));
    n.Stat = t.Stat;
    n.SymSyno = t.SymSyno;
    n.Scale = GetScaleRec(Nr);
    n.ColSpc = TColor(Objects(7, Nr + 1));
    n.ColNum = LegMod21(CellInt(7, Nr + 1));
    n.LinSty = TLineStyle(std::clamp(CellInt(8, Nr + 1), 0, 8));
    n.CrvSty = TCrvStyle(std::clamp(CellInt(9, Nr + 1), 0, 3));
    return n;
}

void TMviCurveTable::SetScaleRec(int32_t Nr, const TScaleRec& Scl)
{
    if (ColCount() <= 11 || !ValidSeries(Nr)) return;
    // Sets the decimals of the reference value only: five when LevMax is below 1 in magnitude,
    // otherwise two.
    const int32_t d = std::fabs(Scl.LevMax) < 1 ? 5 : 2;
    // Must come before SetMinMaxRec, which stores this flag with the base-unit cell.
    FKilo = LegKiloUnit(Scl.Unt);
    SetCells(1, Nr + 1, LegFlag(Scl.Show));
    SetCells(2, Nr + 1, std::to_string(int(Scl.YScl)));
    SetMinMaxRec(Nr, Scl.MinMax);
    SetCells(6, Nr + 1, LegNumText(Scl.Rated * LegFactor(Scl.MinMax.BasUnt), d));
    SetCells(10, Nr + 1, std::to_string(std::clamp<int32_t>(Scl.AftPnt, 0, 5)));
}

// LevMin and LevMax have no column in this table and keep the record's defaults. Cell numbers are
// clamped before the casts, so an odd text cannot yield a value outside the enumeration.
TScaleRec TMviCurveTable::GetScaleRec(int32_t Nr)
{
    TScaleRec s;
    if (!ValidSeries(Nr) || ColCount() <= 11) return s;
    const TLegSeriesText t = LegSeriesParse(Cells(0, Nr + 1));
    s.ValGrp = GetMvValGrpTyp(t.GrpNam);
    s.Unt = t.Unt;
    s.Show = LegBoolRead(Cells(1, Nr + 1));
    s.YScl = TYAxiScl(std::clamp(CellInt(2, Nr + 1), 0, 4));
    // Read first, because the reference value was written times the factor of this base unit and
    // has to be divided by the same one.
    s.MinMax = GetMinMaxRec(Nr);
    s.Rated = static_cast<float>(LegNumRead(Cells(6, Nr + 1)) / LegFactor(s.MinMax.BasUnt));
    s.AftPnt = TAftPoint(std::clamp(CellInt(10, Nr + 1), 0, 5));
    s.YSclSet = FYAxiSclSet[size_t(Nr)];
    return s;
}

void TMviCurveTable::SetMinMaxRec(int32_t Nr, const TMinMaxRec& MM)
{
    if (ColCount() <= 11 || !ValidSeries(Nr)) return;
    // The choice looks at the value before the unit factor is applied. With a factor of 1000, a
    // maximum of 0.4 becomes 400 but still gets five decimals. Rounding to these decimals means a
    // record read back can differ slightly from the one written.
    const int32_t d = std::fabs(MM.MaxVV) < 1 ? 5 : 2;
    const double f = LegFactor(MM.BasUnt);
    SetCells(4, Nr + 1, LegNumText(MM.MinVV * f, d));
    SetCells(5, Nr + 1, LegNumText(MM.MaxVV * f, d));
    SetCells(11, Nr + 1, std::to_string(std::clamp<int32_t>(MM.BasUnt, 0, 4)));
    SetObjects(11, Nr + 1, FKilo ? 1 : 0);
}

TMinMaxRec TMviCurveTable::GetMinMaxRec(int32_t Nr)
{
    TMinMaxRec m;
    if (!ValidSeries(Nr) || ColCount() <= 11) return m;
    // The unit comes first, since both ends are shown multiplied by its factor. A text that is no
    // number reads as 0.
    m.BasUnt = LegBaseUnit(CellInt(11, Nr + 1));
    const double f = LegFactor(m.BasUnt);
    m.MinVV = static_cast<float>(LegNumRead(Cells(4, Nr + 1)) / f);
    m.MaxVV = static_cast<float>(LegNumRead(Cells(5, Nr + 1)) / f);
    return m;
}

// ---------------------------------------------------------------------------------------------
// Harmonic table
// ---------------------------------------------------------------------------------------------

TMviHarmTable::TMviHarmTable(QWidget* AOwner) : TMviGraphTable(AOwner)
{
    SetColCount(12);
    FLegColumn = CLegColHarm;
    SetSpaltenFormat();
    SetCurrent(2, 1);
    SetEditor(false);
}

// Colour, line and curve style have no column here, so those parts of the record are not kept.
// Column 1 only gets a placeholder.
void TMviHarmTable::SetNormRec(int32_t Nr, const TNormRec& Nrm)
{
    if (!ValidSeries(Nr)) return;
    SetCells(0, Nr + 1, LegSeriesText(Nr, Nrm));
    SetCells(1, Nr + 1, "-");
    SetCells(2, Nr + 1, LegFlag(Nrm.Scale.Show));
    SetScaleRec(Nr, Nrm.Scale);
}

void TMviHarmTable::SetScaleRec(int32_t Nr, const TScaleRec& Scl)
{
    if (!ValidSeries(Nr)) return;
    // Set before SetMinMaxRec, which copies the flag into the object of column 11.
    FKilo = LegKiloUnit(Scl.Unt);
    const double f = LegFactor(Scl.MinMax.BasUnt);
    SetCells(2, Nr + 1, LegFlag(Scl.Show));
    SetCells(3, Nr + 1, std::to_string(int(Scl.YScl)));
    SetMinMaxRec(Nr, Scl.MinMax);
    // The three inner values share the base unit of the minimum and maximum, and all get five
    // decimals whatever their size.
    SetCells(6, Nr + 1, LegNumText(Scl.LevMin * f, 5));
    SetCells(7, Nr + 1, LegNumText(Scl.Rated * f, 5));
    SetCells(8, Nr + 1, LegNumText(Scl.LevMax * f, 5));
    SetCells(10, Nr + 1, std::to_string(std::clamp<int32_t>(Scl.AftPnt, 0, 5)));
}

void TMviHarmTable::SetMinMaxRec(int32_t Nr, const TMinMaxRec& MM)
{
    if (!ValidSeries(Nr)) return;
    const double f = LegFactor(MM.BasUnt);
    SetCells(5, Nr + 1, LegNumText(MM.MinVV * f, 5));
    SetCells(9, Nr + 1, LegNumText(MM.MaxVV * f, 5));
    SetCells(11, Nr + 1, std::to_string(std::clamp<int32_t>(MM.BasUnt, 0, 4)));
    SetObjects(11, Nr + 1, FKilo ? 1 : 0);
}

TMinMaxRec TMviHarmTable::GetMinMaxRec(int32_t Nr)
{
    TMinMaxRec m;
    if (!ValidSeries(Nr)) return m;
    m.BasUnt = LegBaseUnit(CellInt(11, Nr + 1));
    const double f = LegFactor(m.BasUnt);
    m.MinVV = static_cast<float>(LegNumRead(Cells(5, Nr + 1)) / f);
    m.MaxVV = static_cast<float>(LegNumRead(Cells(9, Nr + 1)) / f);
    return m;
}

// Reads the series text in the form the writer gives it, so that a row read back is the row written.
TScaleRec TMviHarmTable::GetScaleRec(int32_t Nr)
{
    TScaleRec s;
    if (!ValidSeries(Nr)) return s;
    const TLegSeriesText t = LegSeriesParse(Cells(0, Nr + 1));
    s.ValGrp = GetMvValGrpTyp(t.GrpNam);
    s.Unt = t.Unt;
    s.Show = LegBoolRead(Cells(2, Nr + 1));
    s.YScl = TYAxiScl(std::clamp(CellInt(3, Nr + 1), 0, 4));
    s.MinMax = GetMinMaxRec(Nr);
    // Depends on the min/max record just read, whose unit also scaled these three cells.
    const double f = LegFactor(s.MinMax.BasUnt);
    s.LevMin = static_cast<float>(LegNumRead(Cells(6, Nr + 1)) / f);
    s.Rated = static_cast<float>(LegNumRead(Cells(7, Nr + 1)) / f);
    s.LevMax = static_cast<float>(LegNumRead(Cells(8, Nr + 1)) / f);
    s.AftPnt = TAftPoint(std::clamp(CellInt(10, Nr + 1), 0, 5));
    return s;
}

// Only the caption and scale are read from the row; the colour number is fixed at 0 and the other
// fields stay at their defaults.
TNormRec TMviHarmTable::GetNormRec(int32_t Nr)
{
    TNormRec n = CNormDef;
    if (!ValidSeries(Nr)) return n;
    const TLegSeriesText t = LegSeriesParse(Cells(0, Nr + 1));
    n.Scale = GetScaleRec(Nr);
    n.Stat = t.Stat;
    n.SymSyno = t.SymSyno;
    n.ColNum = 0;
    return n;
}

// ---------------------------------------------------------------------------------------------
// Binary table
// ---------------------------------------------------------------------------------------------

TMviBinaryTable::TMviBinaryTable(QWidget* AOwner) : TMviGraphTable(AOwner)
{
    // Comes before the loop below, which fills as many rows as the table has by then.
    SetSerCount(4);
    SetColCount(6);
    FLegColumn = CLegColBinary;
    // Placeholder captions, replaced by the running number once SetBinaryRec fills a row.
    for (int32_t r = 1; r < RowCount(); ++r) SetCells(0, r, "BIN_");
    SetSpaltenFormat();
    SetCurrent(2, 1);
}

// Clears the state column to "-" as well, so SetBinValue has to be called again after a row is
// rewritten.
void TMviBinaryTable::SetBinaryRec(int32_t Nr, const TBinShort& Bin)
{
    if (!ValidSeries(Nr)) return;
    SetCells(0, Nr + 1, std::to_string(Nr + 1));
    SetCells(1, Nr + 1, Bin.Symb);
    SetCells(2, Nr + 1, Bin.Design);
    SetCells(3, Nr + 1, LegFlag(Bin.InUse));
    SetCells(4, Nr + 1, std::to_string(Bin.ColNum));
    SetCells(5, Nr + 1, "-");
}

TBinShort TMviBinaryTable::GetBinaryRec(int32_t Nr)
{
    TBinShort b;
    if (!ValidSeries(Nr)) return b;
    // The bit number is not stored but follows from the row, counted from 0.
    b.BitNum = Nr;
    b.Symb = Cells(1, Nr + 1);
    b.Design = Cells(2, Nr + 1);
    b.InUse = LegBoolRead(Cells(3, Nr + 1));
    b.ColNum = CellInt(4, Nr + 1);
    b.OnLn = false;
    return b;
}

void TMviBinaryTable::SetBinValue(const std::string& Val)
{
    // Counts the characters used so far, not the rows: a row that is not in use takes none. With
    // flags 1, 0, 1, 1 and the text "10" the rows show 1, -, 0, -, the last because the text has
    // run out.
    size_t next = 0;
    for (int32_t r = 1; r < RowCount(); ++r) {
        if (LegBoolRead(Cells(3, r)) && next < Val.size())
            SetCells(5, r, std::string(" ") + Val[next++]);
        else
            SetCells(5, r, " -");
    }
}

// Takes over only the flag and the colour number, wrapped into 0 to 20. Symbol and designation are
// left as SetBinaryRec wrote them.
void TMviBinaryTable::SetNormRec(int32_t Nr, const TNormRec& Nrm)
{
    if (!ValidSeries(Nr)) return;
    SetCells(3, Nr + 1, LegFlag(Nrm.Scale.Show));
    SetCells(4, Nr + 1, std::to_string(LegMod21(Nrm.ColNum)));
}

TNormRec TMviBinaryTable::GetNormRec(int32_t Nr)
{
    TNormRec n = CNormDef;
    if (!ValidSeries(Nr)) return n;
    // The symbol goes into SymSQL here, whereas the curve and harmonic tables return theirs in
    // SymSyno.
    n.SymSQL = Cells(1, Nr + 1);
    n.Scale.Show = LegBoolRead(Cells(3, Nr + 1));
    n.ColNum = LegMod21(CellInt(4, Nr + 1));
    return n;
}

// The same fixed record for every row, as a binary signal has no scale cells and the setter does
// nothing. The row's flag is delivered by GetNormRec, which reads it directly.
TScaleRec TMviBinaryTable::GetScaleRec(int32_t)
{
    TScaleRec s;
    s.Show = s.AutoScl = false;
    s.YSclSet = {};
    s.Unt.clear();
    s.AftPnt = ap0;
    s.MinMax = {};
    return s;
}

// A constant, matching the empty setter in the class: nothing about a range is kept per row.
TMinMaxRec TMviBinaryTable::GetMinMaxRec(int32_t) { return TMinMaxRec{0, 0, baMilli}; }

} // namespace mv
