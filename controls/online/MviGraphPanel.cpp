/*
 * Turns answer texts into value records and into harmonic, vector and load flow arrays for a Qt
 * graph control, and gives the data of the current view back as tab-separated lines for the
 * clipboard. SetShowKind starts a view: it empties the records and sizes the load flow table, so
 * it has to run before SetRecLen, the per-record setters and SetLoadFlow. SetHarmonic,
 * SetVectorDiag and SetLoadFlow store their arrays and then call BildToMonitor. The record tags
 * and FSelCnt together hold the selection, which MouseUpPnt uses to map a clicked cell back to a
 * record.
 */
#include "MviGraphPanel.h"

#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvValueFormat.h"
#include "MyItemList.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_graphpanel_detail {
// The next field of an answer line, read with "." as decimal separator; the default for a
// missing field, a text that is no number, and a number beyond the range of a Single.
float PanelField(std::string& line, float def)
{
    // The field is cut off the front of the caller's line, so repeated calls walk through it from
    // left to right and the order of calls decides which value goes where.
    const std::string f = ExtractToChar(line, CSepa);
    double v = 0;
    if (!TryStrToFloat(f, v, '.')) return def;
    const auto r = static_cast<float>(v);
    // A double such as 1e300 parses well but becomes infinite as a float; the default keeps
    // infinities out of the stored arrays and the maxima taken from them.
    return std::isfinite(r) ? r : def;
}

// Any number other than zero counts as true, so "1" and "-1" both do, while a text that is neither
// "true" nor a number is false.
bool PanelBool(std::string_view field)
{
    const std::string t = Trim(field);
    if (SameTextAZ(t, "true")) return true;
    double v = 0;
    return TryStrToFloat(t, v, '.') && v != 0;
}

// A direction word: the field rounded to an integer, held to the range of a 32-bit word.
uint32_t PanelDirWord(std::string& line)
{
    const double v = std::nearbyint(PanelField(line, 0));
    // Written as a negated test so that NaN would end here too, along with zero and negative
    // values.
    if (!(v > 0)) return 0;
    // The limit is tested before the cast because converting a double outside the range of
    // uint32_t is undefined behaviour.
    if (v >= 4294967295.0) return 0xFFFFFFFFu;
    return static_cast<uint32_t>(v);
}

std::string PanelNum(double v, int decimals) { return FltToStrShrt(v, TAftPoint(decimals)); }
} // namespace mv_graphpanel_detail
using namespace mv_graphpanel_detail;

std::string TValRec::GetFullLine() const
{
    return fmt::sprintf("%s %s%s", VV, std::string(CBasUntPre[BasUnt]), Unt);
}

TMviGraphPanel::TMviGraphPanel(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    // The base control reports clicks through a callback with its own point type; the lambda
    // converts the point and hands it to MouseUpPnt.
    OnMouseUpPnt = [this](TSender Sender, const TPoint& Pnt) { MouseUpPnt(Sender, QPoint(Pnt.X, Pnt.Y)); };
    FColWidth = 18;
    FMaxHrm = 0.2F;
    FMeterMode = true;
    FCaption.clear();
}

TMviGraphPanel::~TMviGraphPanel() = default;

// Resizing keeps the records that still fit, but the group set and the column tallies start again
// from zero even when the length stays the same. SetGroup must therefore run again for the records
// afterwards.
void TMviGraphPanel::SetRecLen(int32_t n)
{
    n = std::max(0, n);
    if (n != GetRecLen()) FPanVal.resize(static_cast<size_t>(n));
    FTMvValGrpSet.Clear();
    FShwPanSet.Clear();
    FShwPanMax = 0;
    FShwPanCnt.fill(0);
}

void TMviGraphPanel::SetSymAt(int32_t Idx, const std::string& Sym)
{
    if (ValidIdx(Idx)) FPanVal[size_t(Idx)].Sym = Sym;
}

std::string TMviGraphPanel::GetSymAt(int32_t Idx) const { return ValidIdx(Idx) ? FPanVal[size_t(Idx)].Sym : std::string(); }

void TMviGraphPanel::SetUntAt(int32_t Idx, const std::string& Unt)
{
    if (ValidIdx(Idx)) FPanVal[size_t(Idx)].Unt = Unt;
}

std::string TMviGraphPanel::GetUntAt(int32_t Idx) const { return ValidIdx(Idx) ? FPanVal[size_t(Idx)].Unt : std::string(); }

void TMviGraphPanel::SetBasUntAt(int32_t Idx, TBaseUnit BUnt)
{
    // BasUnt indexes CBasUntPre in GetFullLine, so a value outside the enumeration is dropped
    // here.
    if (ValidIdx(Idx) && static_cast<size_t>(BUnt) < EnumCount<TBaseUnit>) FPanVal[size_t(Idx)].BasUnt = BUnt;
}

void TMviGraphPanel::SetValAt(int32_t Idx, const std::string& Val)
{
    if (ValidIdx(Idx)) FPanVal[size_t(Idx)].VV = Val;
}

bool TMviGraphPanel::GetAutoUnt(int32_t Idx) const { return ValidIdx(Idx) && FPanVal[size_t(Idx)].AutUnt; }

// Files a record under a display column and updates the tallies that SetRecLen cleared. Each call
// adds to the tally without taking back an earlier one, so call it once per record. Set the symbol
// first, because the power groups read it to choose their column.
void TMviGraphPanel::SetGroup(int32_t Idx, TMvValGrp Grp)
{
    if (!ValidIdx(Idx) || static_cast<size_t>(Grp) >= EnumCount<TMvValGrp>) return;
    TValRec& r = FPanVal[size_t(Idx)];
    FTMvValGrpSet.Include(Grp);
    r.GrpTyp = Grp;
    r.AutUnt = TMvValGrpSet{valule, valull, valuext_le, valuext_ll, valil, valiext, valpwrp, valpwrq, valpwrs,
                            valengp, valengq}
                   .Contains(Grp);
    TShwPanel col = colDum;
    switch (Grp) {
    case valfrq:
    case valuu: col = colMain; break;
    case valule:
    case valull: col = colVolt; break;
    case valil: col = colCurr; break;
    case valthdu:
    case valthdi: col = colTHD; break;
    case valhrmuo:
    case valhrmue: col = colHrmU; break;
    case valhrmio:
    case valhrmie: col = colHrmI; break;
    case valhrmang: col = colAngle; break;
    case valpwrp:
    case valpwrq:
    case valpwrs:
        // A digit in the symbol decides: "P1" goes to colPwr, plain "P" to colMain.
        col = std::any_of(r.Sym.begin(), r.Sym.end(), [](char c) { return c >= '0' && c <= '9'; }) ? colPwr : colMain;
        break;
    default: break;
    }
    r.ColNum = col;
    const int32_t cnt = ++FShwPanCnt[col];
    FShwPanSet.Include(col);
    // Records in colDum are tallied but do not raise the largest column count.
    if (col != colDum) FShwPanMax = std::max(FShwPanMax, cnt);
}

void TMviGraphPanel::SetShowKind(TShowKind Val, const std::string& Info)
{
    if (static_cast<size_t>(Val) >= EnumCount<TShowKind>) Val = shDefault;
    FShowKind = Val;
    FCaption = Info;
    SetRecLen(0);
    const int32_t lo = 15 * QFontMetrics(font()).height();
    // The height is at least 15 text lines and at most 1000. With a font height of 20 the lower
    // bound is 300; with 80 it would be 1200, and the inner min holds it to 1000 because
    // std::clamp needs its lower bound not to exceed the upper.
    resize(width(), std::clamp(height(), std::min(lo, 1000), 1000));
    // An empty table makes the loops of SetLoadFlow and DataToLines store and list no orders.
    // FMvVirtuVer must be set before this point.
    if (CMviVVUI.Contains(FMvVirtuVer))
        FLoadFlow.assign(CLoadFlowOrders, TLoadFlow{});
    else
        FLoadFlow.clear();
    for (auto& row : FHrmLim) row.fill(0);
    for (auto& row : FHrmVal) row.fill(0);
    BildToMonitor();
}

void TMviGraphPanel::SetColCount(int32_t n)
{
    FColCnt = std::clamp(n, 1, 12);
    BildToMonitor();
}

void TMviGraphPanel::SetColWidth(int32_t n) { FColWidth = std::clamp(n, 1, 200); }

void TMviGraphPanel::SetMeterMode(bool b)
{
    FMeterMode = b;
    FSelMode = false;
    BildToMonitor();
}

// Turning the mode on sets FSelCnt to the record count, which MouseUpPnt takes to mean that every
// record is shown. Turning it off counts the tags set meanwhile, so that only tagged records count
// as shown.
void TMviGraphPanel::SetSelMode(bool b)
{
    FSelMode = b;
    if (b)
        FSelCnt = GetRecLen();
    else
        FSelCnt = static_cast<int32_t>(std::count_if(FPanVal.begin(), FPanVal.end(), [](const TValRec& r) { return r.Tag; }));
    BildToMonitor();
}

// Reads the comma list that GetSelItm writes: "1,0,1," tags the first and third of three records
// and gives FSelCnt 2. The records must exist already, and nothing is redrawn here.
void TMviGraphPanel::SetSelItm(const std::string& Val)
{
    FSelCnt = 0;
    std::string s = Val;
    for (TValRec& r : FPanVal) {
        r.Tag = PanelBool(ExtractToChar(s, ','));
        if (r.Tag) ++FSelCnt;
    }
    FSelMode = false;
}

std::string TMviGraphPanel::GetSelItm() const
{
    std::string s;
    for (const TValRec& r : FPanVal) s += r.Tag ? "1," : "0,";
    return s;
}

void TMviGraphPanel::MouseUpPnt(TSender, QPoint Pnt)
{
    // Only a point inside the cells of the table as last painted names a record.
    if (FColWid <= 0 || FRowHei <= 0 || FRowCnt == 0 || Pnt.x() < 0 || Pnt.y() < 0) return;
    // Cells are numbered down each column first. With cells 100 wide and 20 high and 10 rows, the
    // point (250, 65) gives column 2, row 3 and cell 23.
    const int32_t col = Pnt.x() / FColWid;
    const int32_t row = Pnt.y() / FRowHei;
    // Without this test a point below the last row would be taken for a cell of the next column.
    if (row >= FRowCnt) return;
    const int64_t k = int64_t(FRowCnt) * col + row;
    // The meter layout places records by group, not in this order: a point there names none.
    if (FMeterMode) return;
    // Cell k holds the k-th record shown, which is record k only while all of them are shown.
    int64_t rec = -1;
    if (FSelCnt == 0 || FSelCnt == GetRecLen()) {
        rec = k;
    } else {
        // Starts at -1 so that the first tagged record gets number 0 and matches cell 0.
        int64_t shown = -1;
        for (size_t i = 0; i < FPanVal.size() && rec < 0; ++i)
            if (FPanVal[i].Tag && ++shown == k) rec = int64_t(i);
    }
    if (rec < 0 || rec >= GetRecLen()) return;
    FPanVal[size_t(rec)].Tag = !FPanVal[size_t(rec)].Tag;
    BildToMonitor();
}

// ---------------------------------------------------------------------------------------------
// Answer texts
// ---------------------------------------------------------------------------------------------

void TMviGraphPanel::SetReferenceVal(const std::string& Val)
{
    std::string s = Val;
    std::string line = ExtractToCrLf(s);
    FRefVol[0] = PanelField(line, 0);
    // Trimming skips blank space and empty lines between the first and the second value.
    std::string rest = Trim(s);
    rest = ExtractToCrLf(rest);
    const float v = PanelField(rest, 0);
    if (CMviVVUU.Contains(FMvVirtuVer)) {
        FRefVol[1] = v;
        // These versions compare two voltages, so the second value is a voltage and the current
        // reference is set to 1.
        FRefCur = 1;
    } else {
        FRefCur = v;
    }
}

void TMviGraphPanel::SetHrmLimits(const std::string& Val)
{
    for (auto& row : FHrmLim) row.fill(0);
    std::string s = Val;
    for (auto& row : FHrmLim) {
        std::string line = ExtractToCrLf(s);
        // The index in a row is the order itself; 0 and 1 stay zero because the answer starts at
        // order 2.
        for (size_t ord = 2; ord <= 25; ++ord) row[ord] = PanelField(line, 0);
    }
}

void TMviGraphPanel::SetHarmonic(const std::string& Val)
{
    FMaxHrm = 0.2F;
    std::string s = Val;
    FVectDate = ExtractToCrLf(s);
    for (auto& row : FHrmVal) {
        std::string line = ExtractToCrLf(s);
        for (float& v : row) v = PanelField(line, 0);
    }
    // Orders 0 and 1 are left out, as a large fundamental would flatten the other bars. The scale
    // gets 10 % headroom and never starts from less than 0.2.
    for (const auto& row : FHrmVal)
        for (size_t ord = 2; ord < row.size(); ++ord) FMaxHrm = std::max(FMaxHrm, row[ord]);
    FMaxHrm = static_cast<float>(RoundUp(double(FMaxHrm) * 1.1));
    BildToMonitor();
}

void TMviGraphPanel::SetVectorDiag(const std::string& Val)
{
    std::string s = Val;
    FVectDate = ExtractToCrLf(s);
    // Takes the next line of s on each call, so the four calls below must keep the order of the
    // answer: magnitudes then angles of entries 0 to 6, then the same for 7 to 9, where -1 marks a
    // missing value.
    const auto readLine = [&s, this](size_t first, size_t count, bool angle, float def) {
        std::string line = ExtractToCrLf(s);
        for (size_t i = first; i < first + count; ++i) (angle ? FVectDiag[i].Angle : FVectDiag[i].Magn) = PanelField(line, def);
    };
    readLine(0, 7, false, 0);
    readLine(0, 7, true, 0);
    readLine(7, 3, false, -1);
    readLine(7, 3, true, -1);
    BildToMonitor();
}

void TMviGraphPanel::SetLoadFlow(const std::string& Val)
{
    const size_t n = FLoadFlow.size();
    FMaxVol = FMaxCur = std::numeric_limits<float>::lowest();
    std::string s = Val;
    FVectDate = ExtractToCrLf(s);
    for (size_t ph = 0; ph < 3; ++ph) {
        std::string vl = ExtractToCrLf(s);
        std::string cl = ExtractToCrLf(s);
        for (size_t e = 0; e < n; ++e) {
            FLoadFlow[e].Volt[ph] = PanelField(vl, 0);
            FLoadFlow[e].Curr[ph] = PanelField(cl, 0);
            // Element e holds order e + 1, so the fundamental at 0 is stored but kept out of the
            // maxima.
            if (e >= 1) {
                FMaxVol = std::max(FMaxVol, FLoadFlow[e].Volt[ph]);
                FMaxCur = std::max(FMaxCur, FLoadFlow[e].Curr[ph]);
            }
        }
    }
    std::string dl = ExtractToCrLf(s);
    for (uint32_t& w : FLoadDire) {
        const uint32_t v = PanelDirWord(dl);
        // Brings the words to one layout in which bit ord - 1 belongs to order ord. For other
        // versions than mviI4 a received 6 becomes 3, setting the bits of orders 1 and 2.
        w = FMvVirtuVer == mviI4 ? v : v >> 1;
    }
    for (size_t ph = 0; ph < 3; ++ph) {
        std::string al = ExtractToCrLf(s);
        // The angle lines have no field for order 1: their first field belongs to element 1, and
        // element 0 is set to zero.
        for (size_t e = 1; e < n; ++e) FLoadFlow[e].Angle[ph] = PanelField(al, 0);
        if (n > 0) FLoadFlow[0].Angle[ph] = 0;
    }
    BildToMonitor();
}

std::string TMviGraphPanel::GetRefValues() const
{
    if (CMviVVUU.Contains(FMvVirtuVer))
        return fmt::sprintf("%s [REF=%s REF=%s]", FVectDate, FltToStrShrt(FRefVol[0], "V"), FltToStrShrt(FRefVol[1], "V"));
    return fmt::sprintf("%s [REF=%s REF=%s]", FVectDate, FltToStrShrt(FRefVol[0], "V"), FltToStrShrt(FRefCur, "A"));
}

std::string TMviGraphPanel::GetLoadDate() const
{
    TUInt32BitSet bits;
    // Bits 1 to 30 stand for orders 2 to 31; the fundamental in bit 0 is left out.
    for (uint8_t b = 1; b <= 30; ++b) bits.Include(b);
    std::array<std::string, 3> ph;
    for (size_t i = 0; i < 3; ++i) ph[i] = UInt32ToBinL2H(~FLoadDire[i], bits, CEnum_M_P, CDot);
    return fmt::sprintf("%s: P1=%s P2=%s P3=%s", FVectDate, ph[0], ph[1], ph[2]);
}

// ---------------------------------------------------------------------------------------------
// Clipboard
// ---------------------------------------------------------------------------------------------

std::vector<std::string> TMviGraphPanel::DataToLines() const
{
    std::vector<std::string> out;
    const std::string tab(1, CTab);
    switch (FShowKind) {
    case shDefault:
        out.push_back(FCaption);
        for (const TValRec& r : FPanVal) out.push_back(r.Sym + tab + r.GetFullLine());
        break;
    case shVecUI:
    case shVec_U2: {
        const size_t cnt = FShowKind == shVecUI ? 10 : 7;
        for (size_t i = 0; i < cnt; ++i)
            out.push_back(std::string(CVecSym[i]) + tab + PanelNum(FVectDiag[i].Magn, 2) + tab +
                          PanelNum(FVectDiag[i].Angle, 2));
        break;
    }
    case shLoadFlow: {
        out.push_back(FCaption);
        std::string head = tab;
        for (int p = 1; p <= 3; ++p)
            head += fmt::sprintf("%s%d [%s]%s%s%d [%s]%s%s%d [%s]%s%s%d [%s]%s", "Spannung", p, "%", tab, "Strom", p, "A",
                                 tab, "Winkel", p, "°", tab, "Direct", p, "+/-", tab);
        out.push_back(head);
        for (size_t ord = 2; ord <= FLoadFlow.size(); ++ord) {
            const TLoadFlow& e = FLoadFlow[ord - 1];
            std::string line = std::to_string(ord);
            for (size_t p = 0; p < 3; ++p)
                line += tab + PanelNum(e.Volt[p], 2) + tab + PanelNum(e.Curr[p], 1) + tab + PanelNum(e.Angle[p], 1) +
                        tab + (((FLoadDire[p] >> (ord - 1)) & 1u) ? "1" : "0");
            out.push_back(line);
        }
        break;
    }
    default: {
        const bool ih = IsInterHarm(FShowKind);
        const std::string unt(1, CCurHrmUnt[IsCurrentBars(FShowKind) ? 1 : 0]);
        out.push_back(FCaption);
        out.push_back(tab + unt + tab + unt + tab + unt);
        for (int j = 1; j <= 50; ++j) {
            // Interharmonics are stored from index 0, harmonics at their own order. For j = 1 that
            // gives "H0.5" from index 0 or "H1" from index 1; for j = 50, "H49.5" from 49 or "H50"
            // from 50.
            const size_t idx = ih ? size_t(j - 1) : size_t(j);
            std::string line = ih ? fmt::sprintf("H%d.5", j - 1) : fmt::sprintf("H%d", j);
            for (const auto& row : FHrmVal) line += tab + PanelNum(row[idx], 2);
            out.push_back(line);
        }
        break;
    }
    }
    return out;
}

void TMviGraphPanel::DataToClip()
{
    TClipLst lst;
    for (auto& l : DataToLines()) lst.Add(std::move(l));
    lst.CopyToClip();
}

// Without a parent widget the panel's own size is the answer.
int32_t TMviGraphPanel::ParentWidth() const { return parentWidget() ? parentWidget()->width() : width(); }
int32_t TMviGraphPanel::ParentHeight() const { return parentWidget() ? parentWidget()->height() : height(); }

} // namespace mv

#include "moc_MviGraphPanel.cpp"
