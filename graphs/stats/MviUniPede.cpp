/*
 * Collects voltage events with a sorted station list beside them, and turns each event into text
 * or a class index. AddUniPedeVal fills both lists, and ResetValues empties both. SearchByPos
 * relies on the FRect that painting leaves in each event, CountStatItems on FViolate, so both must
 * be set beforehand. The class lookups are static and work only on the bounds passed in.
 */
#include "MviUniPede.h"

#include "MvDisplayText.h"
#include "MvEnumWords.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MviGraphENMoni.h"

#include <fmt/printf.h>

#include <cmath>
#include <limits>

namespace mv {

float TUniPedeCls::InPerc() const
{
    if (FUC == 0) return std::numeric_limits<float>::quiet_NaN();
    return float(double(FVal) / double(FUC) * 100.0);
}

// Tests FUC itself, so the NaN of InPerc is never formatted.
std::string TUniPedeCls::DepthText() const { return FUC == 0 ? std::string("-") : FltToStrShrt(InPerc(), ap1); }

std::string TUniPedeCls::RecAsString() const
{
    // A negative duration is raised to 0 first, since the cast to unsigned would make it enormous.
    return fmt::sprintf("%s: %s [%s] %s [Dauer=%s Tiefe=%s%% Kommentar=%s]", FStatDesi, CEN50160GrpTxt[FENGrp], FSym,
                        TMvTimeProgs::NovaTS_to_Str(FTS), MilliSecToDuration(uint64_t(std::max<int64_t>(FDuraMs, 0))),
                        DepthText(), FCmt);
}

std::string TUniPedeCls::HeaderLine()
{
    return fmt::sprintf("%s\t%s\t%s\t%s\t%s\t%s\t%s", "Gerät", "Ereignis(se)", "Ereignis(se)", "Zeit", "Dauer",
                        "Tiefe [%]", "Kommentar");
}

// Fields must stay in the column order of HeaderLine; the caller adds the line end.
std::string TUniPedeCls::RecAsExcel() const
{
    return fmt::sprintf("%s\t%s\t%s\t%s\t%s\t%s\t%s", FStatDesi, CEN50160GrpTxt[FENGrp], FSym,
                        TMvTimeProgs::NovaTS_to_Str(FTS), MilliSecToDuration(uint64_t(std::max<int64_t>(FDuraMs, 0))),
                        DepthText(), FCmt);
}

TUniPedeCls* TUniPedeClsLst::AddUniPedeVal(int64_t DT, const std::string& StatID, const std::string& Design,
                                           const std::string& Sym, const std::string& Cmt, TGridPhase Phase,
                                           TEN50160Grp Grp, float UC, float Val, int64_t DuraMS)
{
    auto u = std::make_unique<TUniPedeCls>();
    u->FTS = DT;
    u->FStatID = StatID;
    u->FStatDesi = Design;
    u->FSym = Sym;
    u->FCmt = Cmt;
    u->FENGrp = Grp;
    u->FPhase = Phase;
    u->FUC = UC;
    u->FVal = Val;
    u->FDuraMs = DuraMS;
    AddStationLine(fmt::sprintf("%s=%s", StatID, Design));
    return Add(std::move(u));
}

// The whole line is compared, so one identifier with two designations keeps two lines.
void TUniPedeClsLst::AddStationLine(const std::string& Line)
{
    int32_t i = 0;
    while (i < FStatLst.Count()) {
        const int32_t c = CompareText(FStatLst[i], Line);
        if (c == 0) return;
        if (c > 0) break;
        ++i;
    }
    FStatLst.Insert(i, Line);
}

int32_t TUniPedeClsLst::StationIndex(const std::string& StatID) const
{
    for (int32_t i = 0; i < FStatLst.Count(); ++i)
        if (SameTextAZ(FStatLst.Names(i), StatID)) return i;
    return -1;
}

void TUniPedeClsLst::ResetValues()
{
    FStatLst.Clear();
    FreeItems();
}

void TUniPedeClsLst::AddStations(TStringList& SL) const
{
    for (const std::string& s : FStatLst) SL.Add(s);
}

void TUniPedeClsLst::CountStatItems(const std::string& Stat, int32_t& Inside, int32_t& OutSide) const
{
    Inside = OutSide = 0;
    for (const auto& u : FItems) {
        if (!SameTextAZ(u->FStatID, Stat)) continue;
        ++(u->FViolate ? OutSide : Inside);
    }
}

// Where symbols overlap, the event earliest in the list wins. A miss leaves the values of the
// previous hit in place.
bool TUniPedeClsLst::SearchByPos(QPoint Pt)
{
    for (const auto& u : FItems) {
        // left and top inclusive, right and bottom exclusive
        const QRect& r = u->FRect;
        // QRect::right() is left + width - 1: with left 10 and width 5, x = 14 hits and 15 misses.
        if (r.isEmpty() || Pt.x() < r.left() || Pt.y() < r.top() || Pt.x() > r.right() || Pt.y() > r.bottom())
            continue;
        FUniDT = u->FTS;
        FUniStat = u->FStatID;
        FDuraMs = u->FDuraMs;
        FUniPnt = Pt;
        FUniInfo = u->RecAsString();
        return true;
    }
    return false;
}

bool TUniPedeClsLst::CalcDuraIdx(int64_t Dura, const std::vector<uint32_t>& UPDura, uint8_t& Idx)
{
    // Bounds must ascend, as the first match wins. With 200, 500, a duration of 200 gets class 1.
    // The limit of 255 keeps the index within uint8_t.
    for (size_t j = 0; j < UPDura.size() && j <= 255; ++j)
        if (Dura < int64_t(UPDura[j])) {
            Idx = uint8_t(j);
            return true;
        }
    return false;
}

bool TUniPedeClsLst::CalcDepthIdx(double Depth, const std::vector<uint32_t>& UPDepth, uint8_t& Idx)
{
    // Here the bound belongs to its class: with 5, 40, a depth of 40 gets class 1. NaN fails every
    // comparison and returns false.
    for (size_t j = 0; j < UPDepth.size() && j <= 255; ++j)
        if (Depth <= double(UPDepth[j])) {
            Idx = uint8_t(j);
            return true;
        }
    return false;
}

} // namespace mv
