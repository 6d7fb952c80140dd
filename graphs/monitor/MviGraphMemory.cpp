/*
 * Draws the memory of a device with one row per data class, as bars or as a table, between a band
 * of LED, relay and binary indicators and a status line, and turns clicks into reset commands or a
 * class menu. SetMemory, ReadFromIni and ShowCalculated fill FMemLst, and ZeichneBild reads it.
 * Drawing also stores the rectangles of the class buttons and indicator groups that MouseUpPoint
 * tests, so clicks depend on the last drawing. The class clicked is kept in FMemCls for
 * RunMenuAction. GetMaxFreeSize and CalculateMemFree re-sort FMemLst and leave it in class order.
 */
#include "MviGraphMemory.h"

#include "MvDisplayText.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"
#include "MviClassAnswer.h"
#include "MviClassConvert.h"

#include <fmt/printf.h>

#include <QFontMetrics>
#include <QIcon>
#include <QMenu>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphmemory_detail {

constexpr TColor CMemOrange = 0x7AA0FF;
// Indexed by the state of a binary input; the negated index gives the contrasting outline colour.
constexpr std::array<TColor, 2> CAllocBin = {clWhite, clBlack};

// Number of text rows that SetMvVirtuVer multiplies by the font height to get the minimum height.
// A version without a case gives 0 and so no minimum.
int32_t MemRowFactor(TVirtuVer VV)
{
    switch (VV) {
    case mviU2: return 18;
    case mviI2: return 9;
    case mviU3: return 20;
    case mviI3: return 10;
    case mviI4: return 15;
    default: return 0;
    }
}

TColor MemLedColor(TLEDColor code)
{
    switch (code) {
    case colRelRed: return clRed;
    case colRelLime: return clLime;
    case colRelYellow: return clYellow;
    default: return clWhite;  // off, and codes the drawing does not know
    }
}

// "%.1n": one decimal, thousands separators of the user's settings.
std::string MemNumber1(double v)
{
    const TFormatSettings& fs = UserFormatSettings();
    // Rounding to whole tenths first keeps the carry right: 1234.56 becomes 12346 tenths, then
    // "1234" and "6", and with comma and point as separators "1,234.6". The sign depends on the
    // rounded value, so -0.04 prints as 0.0 without a minus.
    const int64_t tenths = static_cast<int64_t>(std::llround(std::fabs(v) * 10));
    std::string whole = std::to_string(tenths / 10);
    for (int i = static_cast<int>(whole.size()) - 3; i > 0; i -= 3) whole.insert(static_cast<size_t>(i), 1, fs.ThousandSeparator);
    return (v < 0 && tenths ? "-" : "") + whole + fs.DecimalSeparator + std::to_string(tenths % 10);
}

std::string MemDateTime(const TMvTimeStamp& ts)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss", TMvTimeProgs::NovaTS_to_DateTime(ts.TSLoc), TFormatSettings::Invariant());
}

// A raised 3D frame: highlight on the left and top, shadow on the right and bottom.
void MemRaisedFrame(TMvCanvas& Can, const QRect& R, int Width)
{
    Can.Pen = TMvPen{clBtnHighlight, Width, psSolid};
    Can.Line(R.left(), R.bottom(), R.left(), R.top());
    // Each LineTo goes on from the end of the line before, so the four sides have to be drawn in
    // this order; the colour changes at the top right corner.
    Can.LineTo(R.right(), R.top());
    Can.Pen.Color = clBtnShadow;
    Can.LineTo(R.right(), R.bottom());
    Can.LineTo(R.left(), R.bottom());
}

bool MemIndexError(const TMemClass& mc)
{
    // The running index AI modulo the ring size must give the last index: with BSize 10 and AI 23,
    // LI has to be 3. A ring without slots or a negative LI, as ShowCalculated sets it, is not
    // tested, which also keeps the modulo away from zero.
    return mc.BSize >= 1 && mc.LI >= 0 && static_cast<int64_t>(mc.AI % static_cast<uint32_t>(mc.BSize)) != mc.LI;
}

} // namespace mv_graphmemory_detail
using namespace mv_graphmemory_detail;

TMviGraphMemory::TMviGraphMemory(QWidget* AOwner)
    : TMviGraphControl(AOwner), FColMem(FGlobal.GetColorRed()), FColFree(FGlobal.GetColorList(2)),
      FConfVirtuVer(std::make_unique<TConfVirtuVer>(TMvVerNum{})), FMviConvert(std::make_unique<TMviConvertHex>())
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPoint(s, p); };
    FPopCls = std::make_unique<QMenu>();
    // The position in CMemoryMenu is the tag of each entry. SetImage looks up the picture by it,
    // and MouseUpPoint and RunMenuAction compare it with fixed numbers, so reordering the table
    // means changing those numbers too.
    for (size_t i = 0; i < CMemoryMenu.size(); ++i) {
        if (std::string_view(CMemoryMenu[i].Caption) == "-") {
            // Separators carry their index as well, because SetImage reads it from each action;
            // without it the empty data would convert to 0 and point to the first table entry.
            FPopCls->addSeparator()->setData(static_cast<int>(i));
            continue;
        }
        QAction* act = FPopCls->addAction(tr(CMemoryMenu[i].Caption));
        act->setData(static_cast<int>(i));
        connect(act, &QAction::triggered, this, [this, tag = static_cast<int>(i)] { RunMenuAction(tag); });
    }
    setWindowTitle(tr("Speicher-Übersicht"));
}

TMviGraphMemory::~TMviGraphMemory() = default;

void TMviGraphMemory::SetImage(const std::vector<QIcon>* Images)
{
    const QList<QAction*> acts = FPopCls->actions();
    for (QAction* act : acts) {
        const int img = CMemoryMenu[static_cast<size_t>(act->data().toInt())].Image;
        // A null Images, a negative picture number or one past the end clears the icon.
        act->setIcon(Images && img >= 0 && img < static_cast<int>(Images->size()) ? (*Images)[static_cast<size_t>(img)]
                                                                                 : QIcon());
    }
}

void TMviGraphMemory::SetGraphic(bool v)
{
    if (FGraphic == v) return;
    FGraphic = v;
    BildToMonitor();
}

void TMviGraphMemory::SetMvVirtuVer(TVirtuVer VV)
{
    TMviGraphControl::SetMvVirtuVer(VV);
    TMvVerNum vn;
    vn.VV = VV;
    vn.HW = CMvHardware[VV];
    vn.MV = CMvMainVer[VV];
    FConfVirtuVer = std::make_unique<TConfVirtuVer>(vn);
    const QFontMetrics fm(font());
    // With a font height of 16 pixels, mviU2 gives 18 * 16 = 288. ZeichneBild uses this value as
    // the lower limit when it adapts the height.
    FMinHeight = fm.height() * MemRowFactor(VV);
    FMinWidth = fm.horizontalAdvance(QStringLiteral("H")) * 130;
}

std::string TMviGraphMemory::GeneHint()
{
    return FDevelop ? fmt::sprintf("%s;%d", ClassNameOf(*this), 99) : std::string();
}

std::string TMviGraphMemory::GetPrintStr()
{
    std::string r;
    for (int i = 0; i < FMemLst.Count(); ++i) r += FMemLst[i]->RecAsPrtString(CMvHardware[FMvVirtuVer]) + "\r\n";
    return r;
}

void TMviGraphMemory::GraphicToPrinter() { TMviGraphControl::GraphicToPrinter(); }

// ---------------------------------------------------------------------------------------------
// Memory classes

bool TMviGraphMemory::SetMemory(TVirtuVer VV, int32_t ID, TDataClass Cls, uint32_t Start, uint32_t Size)
{
    // A class already in the list only gets its new place and size; its ID, version, fill level
    // and indices stay as they were.
    if (TMemClass* mc = FMemLst.FindByMviCls(Cls)) {
        mc->Addr = Start;
        mc->Size = Size;
        return true;
    }
    auto mc = std::make_unique<TMemClass>();
    mc->ID = ID;
    mc->VV = VV;
    mc->Cls = Cls;
    mc->Addr = Size == 0 ? 0 : Start;
    mc->Size = Size;
    return FMemLst.Add(std::move(mc)) != nullptr;
}

uint32_t TMviGraphMemory::GetMaxFreeSize()
{
    // Walks from the highest region down and measures the gap between the end of each region and
    // the start of the one above, or the memory end for the topmost. With 1000 bytes and regions
    // of 200 at 600 and 300 at 0 the gaps are 200 and 300, so the result is 300. The signed 64-bit
    // variables let overlapping regions give a negative gap, which max discards.
    FMemLst.SortByStartDesc();
    int64_t e = FMemSize, result = 0;
    for (int i = 0; i < FMemLst.Count(); ++i) {
        const TMemClass& mc = *FMemLst[i];
        if (mc.Size == 0) continue;
        result = std::max<int64_t>(result, e - mc.Addr - mc.Size);
        e = mc.Addr;
    }
    // Callers see the list in class order again; an index into FMemLst taken before the call may
    // now mean another class.
    FMemLst.SortByClass();
    return static_cast<uint32_t>(result);
}

void TMviGraphMemory::CalculateMemFree()
{
    // Has to come before SortByStart, since GetMaxFreeSize ends by sorting the list by class.
    const uint32_t free = GetMaxFreeSize();
    FMaxMemory.fill(0);
    FMemLst.SortByStart();
    for (int j = 0; j < FMemLst.Count(); ++j) {
        const TMemClass& mc = *FMemLst[j];
        int64_t value = free;
        if (mc.Size != 0) {
            const int64_t next = j + 1 < FMemLst.Count() ? int64_t{FMemLst[j + 1]->Addr} : int64_t{FMemSize};
            // A class in use may grow up to the start of the next entry or move into the largest
            // gap, whichever is more. At 100 with the next entry at 400 and a largest gap of 200
            // it gets 300.
            value = std::max<int64_t>(next - mc.Addr, free);
        }
        FMaxMemory[mc.Cls] = static_cast<uint32_t>(std::max<int64_t>(0, value));
    }
    FMemLst.SortByClass();
}

void TMviGraphMemory::ShowCalculated()
{
    // Places the planned classes back to back in the order of the short list. The 64-bit sum
    // cannot wrap when a size is added to it.
    uint64_t sum = 0;
    for (int i = 0; i < FShortMemLst.Count(); ++i) {
        const TShortClsRec& sc = *FShortMemLst[i];
        TMemClass* mc = FMemLst.FindByMviCls(sc.Cls);
        if (!mc) continue;
        mc->Fill = 0;
        mc->RecMode = false;
        mc->RunRec = true;
        // No last index exists in a planned layout; -1 also switches off the index check that
        // would colour the row yellow.
        mc->LI = -1;
        mc->ChNum = sc.ChNum;
        if (FMemSize < sum + sc.Size) {
            // A class that does not fit is shown without memory and does not advance sum, so a
            // smaller one behind it can still be placed. With 100 bytes and sizes 60, 50 and 30,
            // the first starts at 0, the second gets nothing and the third starts at 60.
            mc->Addr = mc->Size = 0;
            mc->BSize = 0;
        } else {
            mc->Addr = static_cast<uint32_t>(sum);
            mc->Size = sc.Size;
            mc->BSize = sc.BSize;
            sum += sc.Size;
        }
    }
    BildToMonitor();
}

std::string TMviGraphMemory::GetStatusLine()
{
    const std::string kenn = NrToKenn(FStatKenn);
    // The text is stored as well as shown: ReadFromIni looks for "AVAIL" and takes the number
    // between the following "=" and the next blank. Changing that part of the format breaks
    // reading the memory size back.
    std::string r = fmt::sprintf("%s%s - HDL=%d - %s=%d KByte - MaxFree=%s kByte - UC1=%s/%dL",
                                 kenn.empty() ? std::string() : kenn + ": ",
                                 DateTimeToStr(FLastUpdate, UserFormatSettings()), FMviHandle, "AVAIL",
                                 FMemSize / 1024, MemNumber1(GetMaxFreeSize() / 1024.0), FltToStrShrt(FUC1, "V"), FLT1);
    if (FMvHardware == hwMvUU) r += fmt::sprintf(" UC2=%s/%dL", FltToStrShrt(FUC2, "V"), FLT2);
    return r;
}

// ---------------------------------------------------------------------------------------------
// INI storage

void TMviGraphMemory::WriteToIni(TMvIniFile& MI)
{
    // STATUS is written first because ReadFromIni expects the status in the first line of the
    // section.
    MI.WriteString("MEMORY", "STATUS", GetStatusLine());
    for (int i = 0; i < FMemLst.Count(); ++i) {
        const TMemClass& mc = *FMemLst[i];
        MI.WriteString("MEMORY", GeneClsShortName(mc.Cls, CMvHardware[mc.VV]), mc.RecAsString());
    }
}

void TMviGraphMemory::ReadFromIni(TMvIniFile& MI)
{
    FMemSize = CMvMemSizeDef;
    const std::vector<std::string> lines = MI.ReadSectionValues("MEMORY");
    TDataClsSet seen;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::string& line = lines[i];
        if (i == 0) {
            const size_t p = line.find("AVAIL");
            if (p != std::string::npos) {
                // Skips the six characters of "AVAIL=", so "AVAIL=512 KByte" leaves "512" before
                // the blank and gives 512 * 1024 bytes. A number that is unreadable or negative is
                // replaced by 544.
                std::string rest = p + 6 <= line.size() ? line.substr(p + 6) : std::string();
                int32_t kb = 0;
                FMemSize = static_cast<uint32_t>(TryStrToInt(rest.substr(0, rest.find(' ')), kb) && kb >= 0 ? kb : 544) * 1024;
            }
            continue;
        }
        const size_t eq = line.find('=');
        const TDataClass cls = StrToDataClass(line.substr(0, eq));
        // Unknown names are passed over, and of several lines for one class only the first counts.
        // Classes in the list that have no line here keep their values.
        if (cls == mv_Dum || seen.Contains(cls)) continue;
        seen.Include(cls);
        TMemClass* mc = FMemLst.FindByMviCls(cls);
        if (!mc) {
            auto made = std::make_unique<TMemClass>();
            made->VV = FMvVirtuVer;
            made->ID = ClassID(cls);
            made->Cls = cls;
            mc = FMemLst.Add(std::move(made));
        }
        TMemList::RecFromString(*mc, eq == std::string::npos ? std::string_view() : std::string_view(line).substr(eq + 1));
        // A region that starts beyond the default size shows that the memory is larger, so this
        // overrides the size taken from the status line.
        if (mc->Addr > CMvMemSizeDef) FMemSize = CMvMemSizeBig;
    }
    BildToMonitor();
}

// ---------------------------------------------------------------------------------------------
// Drawing

QString TMviGraphMemory::ClassLabel(const TMemClass& MC) const
{
    static constexpr std::array<const char*, 3> recWord = {"OSCI", "TRMS", "Harm"};
    int rec = -1, bus = 1;
    // The subtraction gives the index into recWord, so the enum values from mv_RecA to mv_RecC
    // must be consecutive for each bus. mv_RecB_2 gives rec 1 and bus 2, hence "TRMS2", or plain
    // "TRMS" on hwMvUI.
    if (MC.Cls >= mv_RecA_1 && MC.Cls <= mv_RecC_1) rec = MC.Cls - mv_RecA_1;
    if (MC.Cls >= mv_RecA_2 && MC.Cls <= mv_RecC_2) rec = MC.Cls - mv_RecA_2, bus = 2;
    if (rec >= 0)
        return QString::fromLatin1(recWord[static_cast<size_t>(rec)]) +
               (FMvHardware == hwMvUI ? QString() : QString::number(bus));
    const std::string s = GeneClsShortName(MC.Cls, FMvHardware);
    return ToQ(s.empty() ? s : s.substr(1));
}

bool TMviGraphMemory::ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print)
{
    // Refuses a nested call while a drawing is already running.
    if (FInZeichnen) return false;
    TZeichneEnd endDrawing{FInZeichnen};
    if (!BeginPicture(Can, RR, Print)) return false;
    const int c = Can.TextWidth(QStringLiteral("#"));
    const int h = Can.TextHeight(QStringLiteral("#"));
    const int a = RoundHalfEven(1.3 * h);
    const int n = FMemLst.Count();
    // never below the minimum height, where the control would stop drawing for good
    const int want = std::max((n + 5) * a, FMinHeight + 1);
    // The resize is queued so that the size does not change in the middle of the current drawing.
    // It is left out for printing and when the height already fits, which ends the cycle of resize
    // and redraw.
    if (!Print && height() != want && parentWidget())
        QMetaObject::invokeMethod(this, [this, want] { resize(width(), want); }, Qt::QueuedConnection);
    const int x0 = RR.left() + 11 * c;
    const int w = RR.width() - x0 - c;
    DrawIndicators(Can, RR, RR.top() + RoundHalfEven(0.7 * a), c, h);
    if (w > 10) {
        const int yh = RR.top() + RoundHalfEven(1.5 * a);
        Can.Brush.Style = bsClear;
        Can.Font.Color = FColPen;
        if (FGraphic) {
            DrawSumBar(Can, x0, yh, w, a - 1);
            Can.Brush.Style = bsClear;
            Can.Font.Color = FColPen;
            Can.TextOut(RR.left() + c, yh, tr("Summe"));
        } else {
            static constexpr std::array<std::pair<int, const char*>, 12> cols = {{
                {0, "Addr"}, {6, "Size/kB"}, {14, "ChNum"}, {20, "BSize"}, {26, "ISize"}, {32, "Füllstand"},
                {40, "Handle"}, {48, "Index"}, {60, "Ältester"}, {85, "Jüngster"}, {110, "Modus"},
                {120, "Aufzeichnung"}}};
            for (const auto& [k, txt] : cols) Can.TextOut(x0 + k * c, yh, k >= 32 ? tr(txt) : QString::fromUtf8(txt));
        }
        for (int j = 0; j < n; ++j) {
            TMemClass& mc = *FMemLst[j];
            // Three row heights are reserved above the first class for the indicator band and the
            // heading or sum bar.
            const int y = RR.top() + (j + 3) * a;
            if (RR.height() <= y + a) break;
            // Kept in the record as the area that MouseUpPoint tests, so it must match what is
            // drawn here.
            mc.BtnRec = QRect(QPoint(RR.left() + c, y), QPoint(RR.left() + 10 * c, y + a));
            const QString label = ClassLabel(mc);
            // Only these classes get a button; MouseUpPoint repeats the same condition before it
            // opens the menu.
            if (mc.Size != 0 && !CMvLeitSet.Contains(mc.Cls)) {
                DrawDropButton(Can, mc.BtnRec, label, c, h);
            } else {
                Can.Brush.Style = bsClear;
                Can.Font.Color = FColPen;
                Can.TextOut(mc.BtnRec.left(), y, label);
            }
            if (FGraphic)
                DrawClassBar(Can, mc, x0, y + 1, w, a - 1);
            else if (mc.Size != 0)
                DrawClassText(Can, mc, x0, y, c, a);
        }
    }
    Can.Brush.Style = bsClear;
    Can.Font.Color = FColPen;
    Can.Font.Style.Include(fsBold);
    Can.TextOut(c, RR.top() + (n + 3) * a, ToQ(GetStatusLine()));
    Can.Font.Style.Exclude(fsBold);
    MemRaisedFrame(Can, RR.adjusted(0, 0, -1, -1), 2);
    return true;
}

void TMviGraphMemory::DrawSumBar(TMvCanvas& Can, int32_t x, int32_t y, int32_t w, int32_t hb)
{
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Rectangle(QRect(x, y, w, hb));
    if (FMemSize == 0) return;
    Can.Brush.Color = FColMem;
    for (int i = 0; i < FMemLst.Count(); ++i) {
        const TMemClass& mc = *FMemLst[i];
        if (mc.Size == 0) continue;
        // The position is computed in double, so neither Addr + Size nor the product with the
        // width can overflow. A region at half of the memory starts at half of the bar.
        const int l = x + RoundHalfEven(static_cast<double>(mc.Addr) / FMemSize * w);
        const int r = x + RoundHalfEven((static_cast<double>(mc.Addr) + mc.Size) / FMemSize * w);
        if (r - l >= 1) Can.Rectangle(l, y + 1, r, y + hb - 1);
    }
}

void TMviGraphMemory::DrawClassBar(TMvCanvas& Can, const TMemClass& MC, int32_t x, int32_t y, int32_t w, int32_t hb)
{
    TColor bg = FColBG, txt = FColPen;
    // The background tells the state of the class: orange for stopped recording or a switched-off
    // evaluation, silver for linear recording, yellow for a circular ring whose indices disagree.
    // The order matters, because an evaluation that is off hides the other two.
    if (MC.ChNum != 0 && MC.RunRec && MC.BSize != 0) {
        const bool evlOff = ((MC.Cls == mv_Day_1 || MC.Cls == mv_Evt_1) && !FEvl1) ||
                            ((MC.Cls == mv_Day_2 || MC.Cls == mv_Evt_2) && !FEvl2);
        if (evlOff) {
            bg = CMemOrange;
            txt = clBlack;
        } else if (MC.RecMode) {
            bg = clSilver;
            txt = clBlack;
        } else {
            bg = MemIndexError(MC) ? clYellow : FColBG;
        }
    } else if (MC.ChNum >= 1 && !MC.RunRec) {
        bg = CMemOrange;
        txt = clBlack;
    }
    Can.Brush = TMvBrush{bg, bsSolid};
    Can.FillRect(QRect(x, y, w, hb));
    if (MC.Size == 0 || FMemSize == 0) return;
    const int p1 = static_cast<int>(std::trunc(static_cast<double>(MC.Addr) / FMemSize * w));
    int p2 = static_cast<int>(std::trunc((static_cast<double>(MC.Addr) + MC.Size) / FMemSize * w));
    // A region too small for the scale still gets one pixel, so it does not vanish from the row.
    if (p1 >= p2) p2 = p1 + 1;
    // Splits the region into a filled and a free part: from 100 to 300 with 40 % the border lies
    // at 180.
    const int p3 = p1 + RoundHalfEven((p2 - p1) * MC.Fill / 100.0);
    Can.Brush.Color = FColMem;
    if (p3 > p1) Can.FillRect(QRect(QPoint(x + p1, y + 1), QPoint(x + p3 - 1, y + hb - 2)));
    Can.Brush.Color = FColFree;
    if (p2 > p3) Can.FillRect(QRect(QPoint(x + p3, y + 1), QPoint(x + p2 - 1, y + hb - 2)));
    // Number of entries from the oldest index to the newest, counted across the end of the ring.
    // With BSize 10, FI 7 and LI 2 it is (10 + 2 - 7) % 10 + 1 = 6, the slots 7, 8, 9, 0, 1 and 2.
    // An empty ring gives 0 and avoids the modulo by zero.
    const int held = MC.BSize < 1 || MC.Fill < 1 ? 0 : ((MC.BSize + MC.LI - MC.FI) % MC.BSize) + 1;
    // one decimal: a general format of one digit turns 40 % into "4e+01%"
    const std::string share = MemNumber1(static_cast<double>(MC.Size) / FMemSize * 100) + "%";
    std::string label;
    if (CMvContClsSet.Contains(MC.Cls)) {
        const double days = FmviCycPhr > 0 ? CMvTmBase[MC.Cls] * 6 / FmviCycPhr * MC.BSize / 86400.0 : 0;
        // a ring of no slots (or an unknown cycle) covers no time: no "NEG" for its length
        label = days > 0 ? fmt::sprintf("%s [%d/%s - %s]", share, held, MemDateTime(MC.LastTime), MviDateTimeLenStr(days))
                         : fmt::sprintf("%s [%d/%s]", share, held, MemDateTime(MC.LastTime));
    } else {
        label = fmt::sprintf("%s [REC=%d/AI=%d%s]", share, held, static_cast<int32_t>(MC.AI),
                             MC.Back >= 1 ? fmt::sprintf("/BACK=%d", MC.Back)
                                          : "/LAST=" + TMvTimeProgs::NovaTS_to_StrMilSec(MC.LastTime.TSLoc));
    }
    const QString ql = ToQ(label);
    const int tw = Can.TextWidth(ql);
    Can.Brush.Style = bsClear;
    Can.Font.Color = txt;
    // The label starts at the left edge of the region or ends at its right edge, depending on
    // which half of the bar it belongs to, so that long text runs towards the middle.
    if (CenterOfTwo(x + p1, x + p2, tw) < x + w / 2)
        Can.TextOut(x + p1, y + 1, ql);
    else
        Can.TextOut(x + p2 - tw, y + 1, ql);
}

void TMviGraphMemory::DrawClassText(TMvCanvas& Can, const TMemClass& MC, int32_t x0, int32_t y, int32_t c, int32_t a)
{
    Can.Brush = TMvBrush{MemIndexError(MC) ? clYellow : FColBG, bsSolid};
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.FillRect(QRect(QPoint(x0 - 1, y - 1), QPoint(x0 + 130 * c - 1, y + a - 3)));
    Can.Brush.Style = bsClear;
    Can.Font.Color = FColPen;
    // The offsets k are in character widths and must equal those of the heading table in
    // ZeichneBild, or the values no longer stand under their titles.
    const auto at = [&](int k, const std::string& s) { Can.TextOut(x0 + k * c, y, ToQ(s)); };
    at(0, fmt::sprintf("%.5x", MC.Addr));
    at(6, fmt::sprintf("%u", MC.Size));
    at(14, fmt::sprintf("%d", MC.ChNum));
    at(20, fmt::sprintf("%d", MC.BSize));
    at(26, fmt::sprintf("%d", MC.ISize));
    at(32, fmt::sprintf("%d%%", MC.Fill));
    at(40, fmt::sprintf("%d", MC.ClsHdl));
    at(48, fmt::sprintf("%d", static_cast<int32_t>(MC.AI)));
    at(60, fmt::sprintf("%s/%d", TMvTimeProgs::NovaTS_to_StrMilSec(MC.FirstTime.TSLoc), MC.FI));
    at(85, fmt::sprintf("%s/%d", TMvTimeProgs::NovaTS_to_StrMilSec(MC.LastTime.TSLoc), MC.LI));
    at(110, std::string(CMvRecMode[MC.RecMode]));
    at(120, std::string(CMvRunMode[MC.RunRec]));
}

void TMviGraphMemory::DrawDropButton(TMvCanvas& Can, const QRect& R, const QString& Label, int32_t c, int32_t h)
{
    Can.Brush = TMvBrush{FColBG, bsSolid};
    Can.FillRect(R);
    MemRaisedFrame(Can, R, 1);
    Can.Brush.Style = bsClear;
    Can.Font.Color = FColPen;
    const QSize ext = Can.TextExtent(Label);
    Can.TextOut(R.left() + (R.width() - ext.width()) / 2, R.top() + (R.height() - ext.height()) / 2, Label);
    const int xr = R.right() - 2, dd = static_cast<int>(std::trunc(1.2 * c)), td = static_cast<int>(std::trunc(0.45 * h));
    Can.Pen = TMvPen{clBtnShadow, 1, psSolid};
    Can.Line(xr - dd - 1, R.top(), xr - dd - 1, R.bottom());
    Can.Pen = TMvPen{FColPen, 1, psSolid};
    Can.Brush = TMvBrush{FColPen, bsSolid};
    const QPoint tri[] = {{xr - dd, R.top() + td}, {xr - dd / 2, R.bottom() - td}, {xr, R.top() + td}};
    Can.Polygon(tri);
    // The frame is drawn a second time because the divider line runs from edge to edge and has
    // painted over its top and bottom.
    MemRaisedFrame(Can, R, 1);
}

void TMviGraphMemory::DrawIndicators(TMvCanvas& Can, const QRect& RR, int32_t y, int32_t c, int32_t h)
{
    Can.Brush = TMvBrush{clHighlight, bsSolid};
    Can.FillRect(QRect(QPoint(RR.left() + c, y - h), QPoint(RR.right() - c, y + h)));
    Can.Font.Style.Include(fsBold);
    const int d = static_cast<int>(std::trunc(2.9 * c));
    const int tw = static_cast<int>(std::trunc(1.1 * Can.TextWidth(QStringLiteral("BINARY"))));
    int left = RR.left() + c;
    // Draws a title and count cells and moves left on, so the groups line up in call order. rec
    // receives the area of the cells without the title; ResetElement and MouseUpPoint divide it
    // evenly by the count to find a single element.
    const auto group = [&](const char* title, int count, QRect& rec, const auto& paint) {
        left += tw;
        rec = QRect(QPoint(left, y - h), QPoint(left + count * d - 1, y + h));
        Can.Brush.Style = bsClear;
        Can.Font.Color = clHighlightText;
        Can.TextOut(left - tw, y - c, QString::fromLatin1(title));
        for (int k = 0; k < count; ++k) {
            const QRect sq = QRect(QPoint(left + k * d, y - c), QPoint(left + k * d + 2 * c - 1, y + c - 1)).adjusted(1, 1, -1, -1);
            paint(k, sq);
            // Separators stand behind the first LED and behind every fourth relay or input, but
            // not behind the last: eight relays get one, behind the fourth.
            if ((k == 0 && count > 1 && std::string_view(title) == "LED:") ||
                ((k == 3 || k == 7 || k == 11) && k < count - 1 && std::string_view(title) != "LED:")) {
                Can.Pen = TMvPen{clCaptionText, 1, psSolid};
                const int xs = left + k * d + 2 * c + 3;
                Can.Line(xs, y - c, xs, y + c);
            }
        }
        left += count * d;
    };
    const auto outlined = [&](const QRect& sq, TColor fill, TColor line) {
        Can.Brush = TMvBrush{fill, bsSolid};
        Can.Pen = TMvPen{line, 1, psSolid};
        Can.Rectangle(sq);
    };
    group("LED:", 6, FLEDRec, [&](int k, const QRect& sq) {
        const TLEDStatus& st = FLEDStat[static_cast<size_t>(k)];
        // In the new display mode the status is itself the colour to show; otherwise it only
        // selects between the colours configured for on and off.
        const TColor fill = FLedNewDisp ? MemLedColor(st.Stat) : MemLedColor(st.Stat != colRelOff ? st.ColStatOn : st.ColStatOff);
        outlined(sq, fill, st.Stat != colRelOff ? clRed : clHighlightText);
    });
    group("RELAY:", FRelCnt, FRelRec, [&](int k, const QRect& sq) {
        const bool set = FRelStat[static_cast<size_t>(k)] != colRelOff;
        outlined(sq, set ? clBlack : clWhite, set ? clRed : clHighlightText);
    });
    group("BINARY", FBinCnt, FBinRec, [&](int k, const QRect& sq) {
        const TBinStatus& st = FBINStat[static_cast<size_t>(k)];
        outlined(sq, CAllocBin[st.Statu], CAllocBin[!st.Statu]);
        if (st.Logik == 0 || st.Logik == 3) MemRaisedFrame(Can, sq.adjusted(-1, -1, 1, 1), 1);
    });
    Can.Font.Style.Exclude(fsBold);
}

// ---------------------------------------------------------------------------------------------
// Mouse

void TMviGraphMemory::ResetElement(bool Led, const QRect& Group, int32_t Parts, int32_t Idx)
{
    // Divides by the same count as the drawing, so the pressed area lies on the element clicked.
    // Parts must not be 0; MouseUpPoint passes 6 or a relay count it has checked.
    const double pw = static_cast<double>(Group.width()) / Parts;
    const QRect el = QRect(QPoint(Group.left() + RoundHalfEven(Idx * pw), Group.top()),
                           QPoint(Group.left() + RoundHalfEven((Idx + 1) * pw) - 1, Group.bottom()))
                         .adjusted(2, 2, -2, -2);
    // The element stays pressed while the question is open and is released for either answer,
    // before any command is sent.
    AnimateButton(el, true);
    const std::string question = fmt::sprintf("Rücksetzen Element: %s%d ?", Led ? "LED" : "RELAY", Idx + 1) + " " +
                                 AreYouSureText();
    // A set OnConfirmReset replaces the dialog, whose default button is No.
    const bool yes = OnConfirmReset ? OnConfirmReset(question)
                                    : MessageDlgSync(question, mtConfirmation, mbYes | mbNo, mbNo, this) == mrYes;
    AnimateButton(el, false);
    if (!yes || !OnGetFlags) return;
    const int32_t nr = Idx + 1;
    // The second field holds the element number above the low 16 bits and 4 for an LED or 5 for a
    // relay below: element 2 gives 131076 or 131077.
    const std::string line = Led ? fmt::sprintf("%d;%d;%sLEDX## * %d", FHandle, 4 + 65536 * nr, FPreCommand, nr)
                                 : fmt::sprintf("%d;%d;%sRELX## * %d", FHandle, 5 + 65536 * nr, FPreCommand, nr);
    OnGetFlags(this, line, true);
}

void TMviGraphMemory::MouseUpPoint(TSender, const TPoint& Pnt)
{
    const QPoint pt(Pnt.X, Pnt.Y);
    if (FLEDRec.contains(pt)) {
        // The share of the group width gives the element: 50 pixels into a width of 120 is 2.5, so
        // index 2. The max avoids a division by zero, and the clamp keeps the index inside the six
        // LEDs.
        const int k = std::clamp(static_cast<int>(std::trunc(static_cast<double>(pt.x() - FLEDRec.left()) /
                                                             std::max(1, FLEDRec.width()) * 6)), 0, 5);
        // An LED that is off has nothing to reset, so the click only beeps; relays below are
        // handled the same way.
        if (FLEDStat[static_cast<size_t>(k)].Stat == colRelOff) {
            MyBeepCond(100, 10, true);
            return;
        }
        ResetElement(true, FLEDRec, 6, k);
        return;
    }
    if (FRelCnt > 0 && FRelRec.contains(pt)) {
        const int k = std::clamp(static_cast<int>(std::trunc(static_cast<double>(pt.x() - FRelRec.left()) /
                                                             std::max(1, FRelRec.width()) * FRelCnt)), 0, 15);
        if (FRelStat[static_cast<size_t>(k)] == colRelOff) {
            MyBeepCond(100, 10, true);
            return;
        }
        ResetElement(false, FRelRec, FRelCnt, k);
        return;
    }
    if (FBinCnt > 0 && FBinRec.contains(pt)) {
        MyBeepCond(100, 10, true);
        return;
    }
    for (int i = 0; i < FMemLst.Count(); ++i) {
        TMemClass& mc = *FMemLst[i];
        if (!mc.BtnRec.contains(pt) || mc.Size == 0 || CMvLeitSet.Contains(mc.Cls)) continue;
        // A plain pointer into FMemLst. popup returns at once and the action runs later, so the
        // entry must not be removed from the list while the menu is open.
        FMemCls = &mc;
        AnimateButton(mc.BtnRec, true);
        const QList<QAction*> acts = FPopCls->actions();
        for (QAction* act : acts) {
            const int tag = act->data().toInt();
            // Visibility is set anew on each opening, both on and off, because the one menu serves
            // all classes.
            if (tag == 1) act->setVisible(CMvDayEvtSet.Contains(mc.Cls));
            if (tag == 2 || tag == 5) act->setVisible(CMvRecABSSet.Contains(mc.Cls));
        }
        FPopCls->popup(mapToGlobal(pt));
        return;
    }
}

void TMviGraphMemory::RunMenuAction(int Tag)
{
    // The numbers are positions in CMemoryMenu. Without a chosen class, or for a position that has
    // no case, nothing happens.
    if (!FMemCls) return;
    switch (Tag) {
    case 0: SwitchStopClass(); break;
    case 1: SwitchStatistic(); break;
    case 2: SwitchRecordMode(); break;
    case 4: ClearClass(false); break;
    case 5: ClearClass(true); break;
    case 6: DropClass(); break;
    default: break;
    }
}

} // namespace mv

#include "moc_MviGraphMemory.cpp"
