/*
 * Keeps the value rows of the last FHistory minutes and paints their sums as bars that start at
 * the nominal line. AddValues drives it: it drops old rows, inserts the new one, appends it to the
 * day's file when writing is on and asks for a repaint. ZeichneBild reads the same list and sets
 * the value and time scales before drawing with them. Call SetQuantity before SetLimits, because
 * the limits are converted with the base unit it selects. The newest row is at index 0, and both
 * trimming and painting depend on that order.
 */
#include "MviGraphSumDisp.h"

#include "MvEnumNames.h"
#include "MvFailureCause.h"
#include "MvFiles.h"
#include "MvGlobalInfo.h"
#include "MvNewFile.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "SysVisuUtils.h"

#include <fmt/printf.h>

#include <cmath>
#include <cstdio>
#include <filesystem>

namespace mv {

namespace mv_sumdisp_detail {
// Time stamps count nanoseconds. The 64-bit type keeps products such as 1805 s * CSumNanoSec from
// overflowing 32 bits.
constexpr int64_t CSumNanoSec = 1000000000LL;
// Minute of the day of a stored time stamp, as stored (no zone conversion).
int32_t SumMinuteOfDay(int64_t TS)
{
    const int64_t sec = TS / CSumNanoSec;
    // The second modulo brings stamps before the epoch into the day: -1 s gives 86399 s, which is
    // minute 1439, not a negative minute.
    return int32_t(((sec % 86400) + 86400) % 86400 / 60);
}
// Two decimals with the user's separator.
std::string SumFixed2(double v)
{
    std::string s = fmt::sprintf("%.2f", v);
    for (char& c : s)
        if (c == '.') c = UserFormatSettings().DecimalSeparator;
    return s;
}
}  // namespace mv_sumdisp_detail
using namespace mv_sumdisp_detail;

TMviGraphSumDisp::TMviGraphSumDisp(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    FYYNorm.SetBaseUnit(ba_);
    // AddValues and WriteCSVItem call this clock without testing it, so a replacement must not be
    // empty.
    PcNow = [] { return TM.Now(); };
}

TMviGraphSumDisp::~TMviGraphSumDisp() = default;

void TMviGraphSumDisp::Info(const std::string& Txt)
{
    if (OnInfoEvent) OnInfoEvent(this, Txt);
}

void TMviGraphSumDisp::SetQuantity(const std::string& Txt)
{
    std::string rest = Txt;
    FSumSymb = ExtractToChar(rest, CSepa);
    FSumUnit = ExtractToChar(rest, CSepa);
    FYYNorm.FUnit = FSumUnit;
    // A percentage takes no prefix, whatever the third field says. Limits already stored are not
    // converted when the unit changes.
    FYYNorm.SetBaseUnit(FSumUnit == "%" ? ba_ : GetBaseUnitTyp(rest));
}

void TMviGraphSumDisp::SetLimits(const std::string& Txt)
{
    std::string rest = Txt;
    const double fac = CBasUntFac[FYYNorm.BasicUnit()];
    // Limits are entered in the displayed unit and stored without prefix: with a factor of 0.001,
    // an entry of 55 is stored as 55000. The defaults pass through the same division. The field
    // order must match GetLimits.
    for (auto [fld, def] : {std::pair{&FMin, 0.0}, {&FAdmMin, 40.0}, {&FNomi, 55.0}, {&FAdmMax, 60.0}, {&FMax, 100.0}})
        *fld = float(WinFltFromStr(rest, def) / fac);
}

std::string TMviGraphSumDisp::GetLimits() const
{
    const double fac = CBasUntFac[FYYNorm.BasicUnit()];
    // Multiplying by the factor undoes the division in SetLimits, and rounding to three places
    // removes float noise. %g then keeps six significant digits, so 12345.678 is written as
    // 12345.7.
    auto v = [fac](float f) { return RoundHalfAway(f * fac, 3); };
    return fmt::sprintf("%g;%g;%g;%g;%g", v(FMin), v(FAdmMin), v(FNomi), v(FAdmMax), v(FMax));
}

void TMviGraphSumDisp::SetColStr(const std::string& Txt)
{
    std::string rest = Txt;
    // Each colour passes its present value as the fallback, so a short text leaves the remaining
    // colours alone. GetColStr writes the same order.
    FColAdmi = TColor(IntFromStr(rest, int32_t(FColAdmi)));
    for (TColor& c : FColSect) c = TColor(IntFromStr(rest, int32_t(c)));
    BildToMonitor();
}

std::string TMviGraphSumDisp::GetColStr() const
{
    return fmt::sprintf("%d;%d;%d;%d", int32_t(FColAdmi), int32_t(FColSect[0]), int32_t(FColSect[1]),
                        int32_t(FColSect[2]));
}

std::string TMviGraphSumDisp::GetBaseUnit() const { return GetBaseUnitNam(FYYNorm.BasicUnit()); }

void TMviGraphSumDisp::SetDesign(const std::string& Txt)
{
    // Names pair with the values of a row by position, so the old ones must go first or the new
    // names would land behind them.
    FSumDesign.clear();
    std::string rest = Txt;
    while (!rest.empty()) FSumDesign.push_back(ExtractToChar(rest, CSepa));
}

void TMviGraphSumDisp::SetCSVDir(const std::string& Dir)
{
    std::error_code ec;
    // With the error code, a failed check counts as a missing folder and does not throw.
    if (!Dir.empty() && std::filesystem::is_directory(Dir, ec)) {
        FCSVRec.Active = true;
        FCSVRec.FilDir = IncludeTrailingDelimiter(Dir);
        // Clearing the day and the name makes the next WriteCSVItem build a name in the new
        // folder.
        FCSVRec.DT = 0;
        FCSVRec.FilNam.clear();
        return;
    }
    // An empty text switches writing off without a message. FilDir is left alone, so CSVDir()
    // still returns the last accepted folder.
    FCSVRec.Active = false;
    if (!Dir.empty()) Info(fmt::sprintf("Lastdatei: Verzeichnis \"%s\" fehlt, Schreiben aus", Dir));
}

bool TMviGraphSumDisp::WriteCSVItem(const std::string& Line)
{
    const TDateTime today = DateOf(PcNow());
    // Whole days are compared, so the first row written after midnight of the PC clock starts a
    // new file name.
    if (FCSVRec.FilNam.empty() || FCSVRec.DT != today) {
        FCSVRec.DT = today;
        FCSVRec.FilNam = FCSVRec.FilDir + FormatDateTime("yyyymmdd_", today, UserFormatSettings()) + "Load.CSV";
    }
    // Through the append door: a link or anything but a regular file at the name is refused.
    int err = 0;
    const bool ok = AppendFileBytes(FCSVRec.FilNam, Line + "\r\n", 0666, nullptr, &err);
    // One message when writing starts to fail, not one per row.
    if (!ok && !FWriteFailed)
        Info(fmt::sprintf("Lastdatei \"%s\" kann nicht geschrieben werden: %s", FCSVRec.FilNam, WriteFailureCauseAt(err, FCSVRec.FilNam)));
    // A successful write clears the flag, so a later failure is reported again.
    FWriteFailed = !ok;
    return ok;
}

float TMviGraphSumDisp::AddValues(int64_t TS, const std::vector<float>& Vals)
{
    const TDateTime now = PcNow();
    // Old rows sit at the end, so trimming stops at the first one young enough. It runs before the
    // insertion, so the new row is not judged by the PC clock in this call.
    while (FSumItmLst.Count() > 0) {
        // With FHistory at 30, an age of 30:59 divides down to 30 and stays, while 31:00 gives 31
        // and goes. The absolute value also removes stamps that lie too far ahead of the PC clock.
        const TDateTime dt = FSumItmLst.GetDateTime(FSumItmLst.Count() - 1);
        // whole minutes, counted in milliseconds: day fractions are not exact
        if (std::llround(std::fabs(now - dt) * double(MSecsPerDay)) / 60000 <= FHistory) break;
        FSumItmLst.AtFree(FSumItmLst.Count() - 1);
    }
    const TSumItm* itm = FSumItmLst.InsSumRec(TS, Vals);
    // The result is ignored on purpose of the flow: a row that cannot be written still stays in
    // the list and is drawn.
    if (FCSVRec.Active) WriteCSVItem(FSumItmLst.AsCSVStr());
    BildToMonitor();
    return itm->Sum;
}

std::string TMviGraphSumDisp::ClipText() const
{
    TClipLst SL;
    for (int32_t r = 0; r < FSumItmLst.Count(); ++r) {
        const TSumItm& it = FSumItmLst.GetSumItm(r);
        std::string s = TMvTimeProgs::NovaTS_to_Str(it.TS);
        for (float v : it.VV) s += CTab + SumValToStr(v);
        SL.Add(s);
    }
    return SL.CopyToStr();
}

void TMviGraphSumDisp::DataToClip()
{
    TClipLst SL;
    SL.Add(ClipText());
    SL.CopyToClip();
}

bool TMviGraphSumDisp::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // A nested call returns false and paints nothing. The guard object lives until the function
    // ends, so the early returns below need no reset of their own.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    GraphBasics(Can, Print);
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(RR);
    const QSize ext = Can.TextExtent(QStringLiteral("#"));
    const int cw = ext.width(), ch = ext.height();
    const int Fz = Can.Font.Size;
    if (FSumItmLst.Count() == 0) {
        Can.Font.Size = 20;
        const QString t = QStringLiteral("Es sind keine Daten verfügbar!");
        const QSize te = Can.TextExtent(t);
        TextOutput(Can, RR.center().x() - te.width() / 2, RR.center().y() - te.height() / 2, t, 20, FColFont, alLeft,
                   false, true);
        // The canvas belongs to the caller, so the font size goes back to what it was.
        Can.Font.Size = Fz;
        return true;
    }
    const TSumItm& newest = FSumItmLst.GetSumItm(0);
    // The scaling comes first: the texts beside the chart are written with it.
    // room below the chart for the upright time labels (one line of ch left them outside)
    const int chartTop = RR.top() + ch;
    const int chartBottom = RR.bottom() + 1 - ch - cw - Can.TextWidth(QStringLiteral("00:00:00"));
    FYYNorm.SetSclMinMax(FMin, FMax, chartBottom, chartBottom - chartTop);
    std::vector<QString> texts;
    texts.push_back(ToQ(FormatDateTime("dd.mm. hh:nn:ss", GraphTSToDateTime(newest.TS), UserFormatSettings())));
    for (size_t j = 0; j < FSumDesign.size(); ++j) {
        // A row with fewer values than names shows NaN for the rest; values beyond the names get
        // no line.
        const float v = j < newest.VV.size() ? newest.VV[j] : std::nanf("");
        texts.push_back(ToQ(fmt::sprintf("%s=%s", FSumDesign[j], FYYNorm.TextUntAt(v))));
    }
    const std::string pre(CBasUntPre[FYYNorm.BasicUnit()]);
    // Built only while painting, so SumValAsStr() returns the sum as of the last paint that had
    // rows.
    FSumAsStr = fmt::sprintf("%s=%s %s%s [%d]", "Summe", SumFixed2(newest.Sum * CBasUntFac[FYYNorm.BasicUnit()]), pre,
                             FSumUnit, FSumItmLst.Count());
    texts.push_back(ToQ(FSumAsStr));
    int mwid = 0;
    // The widest text sets the right margin, so long names or units narrow the chart.
    for (const QString& t : texts) mwid = std::max(mwid, Can.TextWidth(t));
    const QRect C(QPoint(RR.left() + 10 * cw, chartTop), QPoint(RR.right() + 1 - mwid - 2 * cw, chartBottom));
    if (C.width() < 2 || C.height() < 2) return true;
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    const QPoint frame[] = {C.topLeft(), {C.right(), C.top()}, C.bottomRight(), {C.left(), C.bottom()}, C.topLeft()};
    Can.Polyline(frame);
    const int yAdmMax = FYYNorm.YNorm(FAdmMax), yAdmMin = FYYNorm.YNorm(FAdmMin);
    const QRect B(QPoint(C.left() + 1, yAdmMax), QPoint(C.right(), yAdmMin));
    Can.Brush = TMvBrush{FColAdmi, bsSolid};
    Can.FillRect(B);
    // The axis ends 5 s after the newest stamp and starts FHistory minutes and 5 s before it: 1805
    // s for 30 minutes. It follows the stamps, not the PC clock.
    FTmNorm.SetSclMinMax(newest.TS - (int64_t(FHistory) * 60 + 5) * CSumNanoSec, newest.TS + 5 * CSumNanoSec, B.left(),
                         B.width());

    struct TSection {
        double Sum = 0;
        int32_t Cnt = 0;
        int64_t TS = 0;
    };
    std::array<TSection, 3> sect{};
    const int32_t Q = SumMinuteOfDay(newest.TS) / 15;
    const int yNom = FYYNorm.YNorm(FNomi);
    // Each bar reaches from its own stamp to that of the next newer row; the newest one reaches
    // the right edge.
    int xPrev = C.right();
    for (int32_t r = 0; r < FSumItmLst.Count(); ++r) {
        const TSumItm& it = FSumItmLst.GetSumItm(r);
        const int32_t q = SumMinuteOfDay(it.TS) / 15;
        // Slot 0 is the newest row's quarter-hour, and quarters three apart share a slot. Adding
        // 96 carries over midnight: newest at 00:20 is quarter 1, a row at 23:50 is quarter 95,
        // and 1 - 95 + 96 = 2 gives slot 2.
        const size_t s = size_t(((Q - q + 96) % 3 + 3) % 3);
        sect[s].Sum += it.Sum;
        ++sect[s].Cnt;
        // Rows run from new to old, so the stamp left here is the oldest of the slot. The average
        // line below takes its quarter-hour from it.
        sect[s].TS = it.TS;
        const int x = FTmNorm.TmNorm(it.TS);
        Can.Pen = TMvPen{FColSect[s], 1, psSolid};
        Can.Brush = TMvBrush{FColSect[s], bsSolid};
        // A sum may lie on either side of the nominal line, so the corners are sorted to give a
        // proper rectangle.
        Can.Rectangle(QRect(QPoint(std::min(x, xPrev), std::min(yNom, FYYNorm.YNorm(it.Sum))),
                            QPoint(std::max(x, xPrev), std::max(yNom, FYYNorm.YNorm(it.Sum)))));
        xPrev = x;
    }
    // Drawn after the bars, which would otherwise cover the nominal line.
    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    Can.Line(B.left(), yNom, B.right(), yNom);
    Can.Brush = TMvBrush{FColBG, bsClear};

    Can.Pen = LightDotLine();
    for (int32_t i = 0; i < FTmNorm.SclCnt(); ++i) {
        const int64_t t = FTmNorm.ScaleTmAt(i);
        const int x = FTmNorm.TmNorm(t);
        Can.Line(x, C.top(), x, C.bottom());
        const QString lab = ToQ(FTmNorm.TextAt(t));
        TextOutput(Can, x - ch / 2, C.bottom() + cw, lab, Fz, FColPen, alTop, true, false);
    }
    for (int32_t i = 0; i < FYYNorm.SclCnt(); ++i) {
        const double v = FYYNorm.ScaleAt(i);
        const int y = FYYNorm.YNorm(v);
        Can.Line(C.left(), y, C.right(), y);
        TextOutput(Can, C.left() - cw, y - ch / 2, ToQ(FYYNorm.TextUntAt(v)), Fz, FColPen, alRight, false, false);
    }

    for (const TSection& s : sect) {
        // One or two rows are too few for an average line, so such a slot is skipped.
        if (s.Cnt <= 2) continue;
        const double avg = s.Sum / s.Cnt;
        const TColor col = FGlobal.GetColorRedGreen(avg >= FAdmMin && avg <= FAdmMax);
        // Integer division rounds down to the start of the quarter-hour: 1000 s becomes 900 s. The
        // end is cut at the newest stamp, so a running quarter is not drawn into the future.
        const int64_t t0 = s.TS / (900 * CSumNanoSec) * (900 * CSumNanoSec);
        const int64_t t1 = std::min(t0 + 900 * CSumNanoSec, newest.TS);
        const int y = FYYNorm.YNorm(avg);
        Can.Pen = TMvPen{col, 2 * FLnWidFac, psSolid};
        Can.Line(FTmNorm.TmNorm(t0), y, FTmNorm.TmNorm(t1), y);
        const QString lab = ToQ(SumFixed2(avg * CBasUntFac[FYYNorm.BasicUnit()]) + " " + pre + FSumUnit);
        const QRect box(QPoint(FTmNorm.TmNorm(t0), y), Can.TextExtent(lab));
        // The label appears only when it fits wholly inside the admissible band; the average line
        // is drawn either way.
        if (B.contains(box)) {
            Can.Brush = TMvBrush{FColPen, bsSolid};
            Can.Font.Color = FColBG;
            Can.TextOut(box.left(), box.top(), lab);
        }
        // Undoes the label's filled brush and inverted font before the next section and the texts
        // that follow.
        Can.Brush.Style = bsClear;
        Can.Font.Color = FColFont;
    }

    Can.Pen = TMvPen{FColPen, FLnWidFac, psSolid};
    TextOutput(Can, C.left() - cw, RR.top(), ToQ(fmt::sprintf("%s [%s%s]", FSumSymb, pre, FSumUnit)), Fz, FColPen,
               alRight, false, true);
    int lastTop = C.top();
    for (size_t j = 0; j < texts.size(); ++j) {
        // Lines are 1.2 text heights apart: with ch = 10 they start 12, 24 and 36 below the
        // chart's top.
        lastTop = C.top() + int(std::trunc((double(j) + 1) * ch * 1.2));
        TextOutput(Can, C.right() + cw, lastTop, texts[j], Fz, FColFont, alLeft, false, true);
    }
    // The sum is the last text, so this line runs above it and parts it from the values, as in a
    // written addition.
    Can.Line(C.right() + cw, lastTop, RR.right() + 1 - cw, lastTop);
    return true;
}

} // namespace mv

#include "moc_MviGraphSumDisp.cpp"
