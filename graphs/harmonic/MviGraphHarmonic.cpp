#include "MviGraphHarmonic.h"

#include "MvGlobalInfo.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"
#include "MvValueFormat.h"

#include <QMouseEvent>
#include <QPainter>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <cmath>

namespace mv {

namespace mv_graphharm_detail {

// Numbers of the scale text in the user's decimal format, read back by WinFltFromStr.
std::string HrmParNum(double v)
{
    std::string s = fmt::sprintf("%g", v);
    const char sep = UserFormatSettings().DecimalSeparator;
    if (sep != '.') std::replace(s.begin(), s.end(), '.', sep);
    return s;
}

} // namespace mv_graphharm_detail

TMviGraphHarmonic::TMviGraphHarmonic(QWidget* AOwner) : TMviGraphControl(AOwner)
{
    OnMouseUpPnt = [this](TSender s, const TPoint& p) { MouseUpPnt(s, p); };
    OnMouseUpRect = [this](TSender s, const TRect& r) { MouseUpRect(s, r); };
    OnMouseReset = [this](TSender s, const TPoint& p) { MouseReset(s, p); };
    FHrmLst.SetMaxHrm(10);
    FHrmLst.FSelHrm = 0;
    FHrmLst.FSelLtr = 0;
    FColCompa = FGlobal.StyleBtnCol;
    FColReserve = FGlobal.GetColorRed();
    FColCurve = FGlobal.GetColorList(2);
    FPixCol = {FColCurve, 0x0000FF};
    for (int k = 0; k < 16; ++k) FFingerCol.emplace_back(k < 15 ? "F" + std::to_string(k) : "Remain", CColor16[size_t(k)]);
    FStatCol = {{"95%..MAX", 0xFF0000}, {"AVG..95%", 0x0000FF}, {"5%...AVG", 0x4763FF}, {"MIN..5%", 0xF0CAA6}};
    FStat95pCol = {{"0..95%", 0x0000FF}, {"95%..MAX", 0xFF0000}};
    FHeatCol = {0x008000, 0x00FFFF, 0x0000FF};
    setMouseTracking(true);
}

TMviGraphHarmonic::~TMviGraphHarmonic() = default;

int32_t TMviGraphHarmonic::GetLegRows(TMvCanvas&, int32_t) { return (MaxHrm() + 1) / 6 + 1; }

int64_t TMviGraphHarmonic::GetTSStart() { return FHrmLst.Count() > 0 ? FHrmLst[0]->FTim : FTSStart; }

int64_t TMviGraphHarmonic::GetTSStop() { return FHrmLst.Count() > 0 ? FHrmLst[FHrmLst.Count() - 1]->FTim : FTSStop; }

void TMviGraphHarmonic::LegendeToCanvas(TMvCanvas& Can, const QRect& ARect)
{
    TMviGraphControl::LegendeToCanvas(Can, ARect);
    const int32_t fs = std::max(1, Can.Font.Size - 1);
    Can.Font.Size = fs;
    const int32_t H = Can.TextHeight(QStringLiteral("#"));
    const int32_t cw = ARect.width() / 6;
    auto lineY = [&](int n) { return ARect.top() + RoundHalfEven(n * H + H / 2.0); };
    Can.Font.Style = {fsBold};
    TextOutput(Can, ARect.left(), lineY(0), QStringLiteral("Legende"), fs, FColPen, alLeft, false, false);
    Can.Font.Style = {};
    for (int32_t h = 0; h <= MaxHrm(); ++h)
        TextOutput(Can, ARect.left() + (h % 6) * cw, lineY(h / 6 + 1),
                   QString::fromStdString(fmt::sprintf("%s=%s", GetSymb(h), GetScale(h).GetRecCSclStr())), fs, FColPen,
                   alLeft, false, false);
}

// --- data ---

void TMviGraphHarmonic::AddNewHarm(int64_t TS, const std::string& Sym, const std::vector<float>& VV)
{
    FHrmLst.AddNewHrm(TS, Sym, VV);
    FLeiterSet = 0;
}

void TMviGraphHarmonic::InsNewHarm(int64_t TS, const std::string& Sym, const std::vector<float>& VV)
{
    FHrmLst.InsNewHrm(TS, Sym, VV);
    FLeiterSet = 0;
}

void TMviGraphHarmonic::ClearData()
{
    FTagRec.CorIdx = 0;
    FTagRec.TagCnt = 0;
    FHrmLst.FreeItems();
}

void TMviGraphHarmonic::SetBarCount(int32_t Cnt)
{
    FHrmLst.FBarVals.assign(size_t(std::max(0, Cnt)), TBarVals{});
    for (int32_t j = 0; j < Cnt; ++j) FHrmLst.FBarVals[size_t(j)].Hrm = uint8_t(std::clamp(j, 0, CHarmCount - 1));
    if (Cnt > 0) FHrmLst.FBarVals[0].Sel = true;
}

void TMviGraphHarmonic::SetValSymb(int32_t Idx, const std::string& Val)
{
    if (Idx < 0 || Idx >= FHrmLst.GetBarCnt()) return;
    TBarVals& b = FHrmLst.FBarVals[size_t(Idx)];
    const size_t p = Val.find(';');
    b.Symb = Val.substr(0, p);
    b.Unt = p == std::string::npos ? std::string() : Val.substr(p + 1);
}

void TMviGraphHarmonic::SetLtrCnt(int32_t H, int32_t L) { FHrmLst.SetLtrCnt(H, std::min(L, CLeiterCount)); }

std::string TMviGraphHarmonic::GetLtrSym(int32_t L) const
{
    return L >= 0 && L < CLeiterCount ? FHrmLst.FLtrSym[size_t(L)] : std::string();
}

void TMviGraphHarmonic::SetLtrSymbs(const std::string& Val)
{
    FLtrSymCnt = 0;
    std::string s = Val;
    for (int32_t j = 0; j < CLeiterCount; ++j) {
        const std::string part = Trim(ExtractToChar(s, ';'));
        if (part.empty()) break;
        FHrmLst.FLtrSym[size_t(j)] = part;
        FLtrSymCnt = j;
    }
}

std::string TMviGraphHarmonic::GetSymb(int32_t H) const
{
    return H >= 0 && H < CHarmCount ? FHrmLst.FHrmSym[size_t(H)] : std::string();
}

void TMviGraphHarmonic::SetSymb(int32_t H, const std::string& Val)
{
    if (H >= 0 && H < CHarmCount) FHrmLst.FHrmSym[size_t(H)] = Val;
}

TColor TMviGraphHarmonic::GetColo(int32_t H) const
{
    return H >= 0 && H < CHarmCount ? FHrmLst.FHrmCol[size_t(H)] : FColPen;
}

void TMviGraphHarmonic::SetColo(int32_t H, TColor Val)
{
    if (H >= 0 && H < CHarmCount) FHrmLst.FHrmCol[size_t(H)] = Val;
}

TScaleRec TMviGraphHarmonic::GetScale(int32_t H) const
{
    return H >= 0 && H < CHarmCount ? FHrmLst.FScale[size_t(H)] : CNormDef.Scale;
}

void TMviGraphHarmonic::SetScale(int32_t H, const TScaleRec& Scl)
{
    if (H < 0 || H >= CHarmCount) return;
    FHrmLst.FScale[size_t(H)] = Scl;
    if (FAddDisp == addRelFrq || FAddDisp == addSumFrq) FHrmLst.RechneHaeufigkeit(FAddDisp == addSumFrq);
}

float TMviGraphHarmonic::GetLevMax(int32_t H) const { return GetScale(H).LevMax; }
float TMviGraphHarmonic::GetRated(int32_t H) const { return GetScale(H).Rated; }

void TMviGraphHarmonic::SetRated(int32_t H, float Val)
{
    if (H >= 0 && H < CHarmCount) FHrmLst.FScale[size_t(H)].Rated = Val;
}

// Without rows there is nothing to look at: 0 instead of an index error.
float TMviGraphHarmonic::GetVoltMax(int32_t H) const
{
    if (FHrmLst.Count() == 0 || H < 0 || H >= CHarmCount) return 0;
    const THrmCls& r = *FHrmLst[0];
    float m = 0;
    for (int32_t l = 0; l < GetLtrCnt(H); ++l) {
        const std::string& s = FHrmLst.FLtrSym[size_t(l)];
        if (!s.empty() && (s[0] == 'U' || s[0] == 'u')) m = std::max(m, THrmList::ValueOf(r, H, l));
    }
    return m;
}

void TMviGraphHarmonic::SetStatCol(int32_t Idx, TColor Col)
{
    if (Idx < 0 || Idx >= int32_t(FStatCol.size())) return;
    FStatCol[size_t(Idx)].second = Col;
    BildToMonitor();
}

TColor TMviGraphHarmonic::GetStatCol(int32_t Idx) const
{
    return Idx >= 0 && Idx < int32_t(FStatCol.size()) ? FStatCol[size_t(Idx)].second : clBlack;
}

void TMviGraphHarmonic::AutoScaleAll()
{
    FHrmLst.AutoScaleAllCurves();
    if (OnScaleChange)
        for (int32_t h = 0; h <= MaxHrm(); ++h) OnScaleChange(this, 0, h, GetScale(h));
}

void TMviGraphHarmonic::AutoScale(int32_t H)
{
    FHrmLst.AutoScale(H);
    if (OnScaleChange) OnScaleChange(this, 0, H, GetScale(H));
}

// Every bar stands for its (order, conductor) pair in bar order. The bar views set this as they
// paint; the clusters count by it before any bar view may have painted.
void TMviGraphHarmonic::SetBarOrders()
{
    int32_t b = 0;
    for (int32_t h = 0; h <= MaxHrm(); ++h)
        for (int32_t l = 0; l < GetLtrCnt(h) && b < FHrmLst.GetBarCnt(); ++l, ++b) {
            FHrmLst.FBarVals[size_t(b)].Hrm = uint8_t(h);
            FHrmLst.FBarVals[size_t(b)].Ltr = TLeiter(l);
        }
}

void TMviGraphHarmonic::RechneStatistik()
{
    SetBarOrders();
    if (FAddDisp == addRelFrq || FAddDisp == addSumFrq) FHrmLst.RechneHaeufigkeit(FAddDisp == addSumFrq);
    if (FDispKind == diHaufenColor)
        FHrmLst.RechneHaufenColor();
    else
        FHrmLst.RechneStatistik();
}

int32_t TMviGraphHarmonic::GetReportLnCount()
{
    RechneStatistik();
    int32_t n = 0;
    for (int32_t h = 0; h <= MaxHrm(); ++h)
        if (FHrmLst.FScale[size_t(h)].Show) n += GetLtrCnt(h);
    return n;
}

void TMviGraphHarmonic::ShowAddRelFrqPercent()
{
    FAddDisp = addRelFrq;
    FHrmLst.FFrqAsNum = false;
    FHrmLst.RechneHaeufigkeit(false);
    if (OnDispChange) OnDispChange(this, GetDispText());
    BildToMonitor();
}

void TMviGraphHarmonic::ShowAddSumFrqPercent()
{
    FAddDisp = addSumFrq;
    FHrmLst.FFrqAsNum = false;
    FHrmLst.RechneHaeufigkeit(true);
    if (OnDispChange) OnDispChange(this, GetDispText());
    BildToMonitor();
}

std::string TMviGraphHarmonic::GetDispText() const
{
    return fmt::sprintf("%s %s/%d", CDispKind[FDispKind], FHrmLst.GetSelSymb(), int(FHrmLst.FSelLtr));
}

std::string TMviGraphHarmonic::GetPosiText() { return FHrmLst.GetPosiText(FValLst); }

void TMviGraphHarmonic::ShowPosition()
{
    if (OnPosiChange) OnPosiChange(this, GetPosiText(), FValLst);
}

std::string TMviGraphHarmonic::DefaultFileName()
{
    // The station and the record class do not enter the name, only the start time.
    return TMvTimeProgs::FileNameDatTim(0, GetTSStart(), true, true);
}

std::string TMviGraphHarmonic::ClipboardText()
{
    TClipLst cl;
    cl.Add(windowTitle().toStdString());
    cl.Add(FSubTitle);
    if (FDispKind == diValuePattern) {
        for (int i = 0; i < FHrmLst.Count(); ++i) {
            const THrmCls& r = *FHrmLst[i];
            cl.Add(TMvTimeProgs::NovaTS_to_Str(r.FTim));
            std::string hd;
            for (int32_t l = 0; l <= FLtrSymCnt; ++l) hd += "\t" + GetLtrSym(l);
            cl.Add(hd);
            for (int32_t h = 0; h <= MaxHrm(); ++h) {
                if (!FHrmLst.FScale[size_t(h)].Show) continue;
                std::string ln = GetSymb(h);
                for (int32_t l = 0; l < GetLtrCnt(h); ++l) ln += "\t" + FltToStrShrt(THrmList::ValueOf(r, h, l), ap3);
                cl.Add(ln);
            }
        }
    } else if (FDispKind == diStatist) {
        std::string hd = "Symbol";
        for (auto t : CStatisticTxt) hd += "\t" + std::string(t);
        cl.Add(hd);
        for (int32_t h = 0; h <= MaxHrm(); ++h) {
            if (!FHrmLst.FScale[size_t(h)].Show) continue;
            for (int32_t l = 0; l < GetLtrCnt(h); ++l) {
                std::string ln = fmt::sprintf("%s/%s", GetSymb(h), GetLtrSym(l));
                for (float v : FHrmLst.FStati[size_t(h)][size_t(l)].Statist) ln += "\t" + FltToStrShrt(v, ap3);
                cl.Add(ln);
            }
        }
    }
    return cl.CopyToStr();
}

void TMviGraphHarmonic::DataToClipBoard() { SetClipboardText(ClipboardText()); }

// --- settings ---

std::string TMviGraphHarmonic::GetSetting() const
{
    return fmt::sprintf("%s;%s;%s;%s;%s;%s;%s;%d;%d;%s;%s", ColorToString(FColCurve), ColorToString(FStatCol[0].second),
                        ColorToString(FStatCol[1].second), ColorToString(FStatCol[2].second),
                        ColorToString(FStatCol[3].second), ColorToString(FColReserve), ColorToString(FColCompa),
                        FreqClass(), FMaxFinger, ColorToString(FColPen), ColorToString(FColBG));
}

// A missing or unusable fingerprint class count keeps the current one: 0 classes per axis would
// leave the fingerprint without cells to count in.
void TMviGraphHarmonic::SetSetting(const std::string& Val)
{
    std::string s = Trim(Val);
    if (s.empty()) return;
    FColCurve = ColorFromStr(s, FColCurve);
    for (auto& c : FStatCol) c.second = ColorFromStr(s, c.second);
    FColReserve = ColorFromStr(s, FColReserve);
    FColCompa = ColorFromStr(s, FColCompa);
    SetFreqClass(IntFromStr(s, 30));
    const int32_t mf = IntFromStr(s, 0);
    if (mf >= 1) FMaxFinger = mf;
    FColPen = ColorFromStr(s, FColPen);
    FColBG = ColorFromStr(s, FColBG);
}

std::string TMviGraphHarmonic::GetParStr(int32_t H) const
{
    using namespace mv_graphharm_detail;
    const TScaleRec s = GetScale(H);
    return fmt::sprintf("%d;%s;%s;%s;%s;%s;%d;%d", s.Show ? 1 : 0, HrmParNum(s.MinMax.MinVV), HrmParNum(s.LevMin),
                        HrmParNum(s.Rated), HrmParNum(s.LevMax), HrmParNum(s.MinMax.MaxVV), int(s.MinMax.BasUnt),
                        int(s.AftPnt));
}

void TMviGraphHarmonic::SetParStr(int32_t H, const std::string& Val)
{
    if (H < 0 || H >= CHarmCount) return;
    std::string s = Trim(Val);
    TScaleRec& dst = FHrmLst.FScale[size_t(H)];
    if (s.empty()) {
        dst.AutoScl = true;
        return;
    }
    TScaleRec n;
    n.AutoScl = false;
    n.Unt.clear();
    n.ValGrp = TMvValGrp(0);
    n.HrmNum = 0;
    n.YScl = scLin;
    n.YSclSet = {};
    n.Show = BoolFromStr(s, true);
    n.MinMax.MinVV = float(WinFltFromStr(s, 0));
    n.LevMin = float(WinFltFromStr(s, 4));
    n.Rated = float(WinFltFromStr(s, 5));
    n.LevMax = float(WinFltFromStr(s, 6));
    n.MinMax.MaxVV = float(WinFltFromStr(s, 10));
    n.MinMax.BasUnt = TBaseUnit(std::clamp(IntFromStr(s, 0), 0, 4));
    n.AftPnt = TAftPoint(std::clamp(IntFromStr(s, 0), 0, 5));
    dst = n;
}

void TMviGraphHarmonic::GetAnaSettings(TStringList& SL) const
{
    SL.Add("SETTING=" + GetSetting());
    for (int32_t h = 0; h <= MaxHrm(); ++h) SL.Add(GetSymb(h) + "=" + GetParStr(h));
}

void TMviGraphHarmonic::SetAnaSettings(const TStringList& SL)
{
    auto find = [&SL](const std::string& name, std::string& val) {
        for (int32_t i = 0; i < SL.Count(); ++i)
            if (CompareText(SL.Names(i), name) == 0) {
                val = SL.ValueFromIndex(i);
                return true;
            }
        return false;
    };
    std::string v;
    if (find("SETTING", v)) SetSetting(v);
    for (int32_t h = 0; h <= MaxHrm(); ++h)
        if (find(GetSymb(h), v)) SetParStr(h, v);
    BildToMonitor();
}

// --- properties ---

void TMviGraphHarmonic::SetLeiterSet(TLeiterSet Val)
{
    if (Val == FLeiterSet) return;
    FLeiterSet = Val;
    BildToMonitor();
}

void TMviGraphHarmonic::SetRelation(bool Val)
{
    FRelation = Val;
    BildToMonitor();
}

void TMviGraphHarmonic::SetNormalized(bool Val)
{
    FNormal = Val;
    BildToMonitor();
}

void TMviGraphHarmonic::SetMaxLstCnt(int32_t Val)
{
    FTagRec.CorIdx = 0;
    FTagRec.TagCnt = 0;
    FHrmLst.SetMaxLstCnt(Val);
}

void TMviGraphHarmonic::SetMaxHrm(int32_t Val) { FHrmLst.SetMaxHrm(std::clamp(Val, 0, CHarmCount - 1)); }

void TMviGraphHarmonic::SetDispKind(TDispKind Val)
{
    FDispKind = Val;
    FAutoCursor = FAutoCursor && (Val == diValuePattern || Val == diStatist);
    RechneStatistik();
    if (OnDispChange) OnDispChange(this, GetDispText());
    BildToMonitor();
}

void TMviGraphHarmonic::SetAddDisp(TAddDisp Val)
{
    FAutoCursor = false;
    FAddDisp = Val;
    RechneStatistik();
    BildToMonitor();
}

void TMviGraphHarmonic::SetSelHarm(int32_t Val) { FHrmLst.FSelHrm = uint8_t(std::clamp(Val, 0, MaxHrm())); }

void TMviGraphHarmonic::SetDispAsLine(bool Val)
{
    FAutoCursor = false;
    FDispAsLine = Val;
    BildToMonitor();
}

void TMviGraphHarmonic::SetAutoCursor(bool Val)
{
    FAutoCursor = Val && FAddDisp == addProgress;
    FAutoPnt = QPoint(-1, -1);
    if (FAutoCursor)
        setCursor(Qt::SizeAllCursor);
    else
        unsetCursor();
    BildToMonitor();
}

void TMviGraphHarmonic::SetFreqClass(int32_t Val)
{
    if (Val < 5 || Val > 100) return;
    FHrmLst.SetClsCnt(Val);
    if (FAddDisp == addRelFrq || FAddDisp == addSumFrq) FHrmLst.RechneHaeufigkeit(FAddDisp == addSumFrq);
    if (FDispKind == diHaufenColor) FHrmLst.RechneHaufenColor();
    BildToMonitor();
}

void TMviGraphHarmonic::SetMaxFinger(int32_t Val)
{
    FAutoCursor = false;
    FMaxFinger = std::max(1, Val);
    BildToMonitor();
}

// --- cursor and mouse ---

void TMviGraphHarmonic::RecalcFrequencies()
{
    if (FAddDisp == addRelFrq || FAddDisp == addSumFrq) FHrmLst.RechneHaeufigkeit(FAddDisp == addSumFrq);
}

void TMviGraphHarmonic::ShowCursor()
{
    FCursorLst.clear();
    const THrmCls* r = FHrmLst.AtCursPos();
    if (FShowCursor && r && FHrmLst.GetSelValue(*r) > CHrmDrawLimit) {
        const int x = FTmNorm.TmNorm(r->FTim);
        FCursorLst.push_back(TSaveCursor::Make(x, FCrvRec.top(), -1, FCrvRec.bottom()));
    }
    update();
}

// The picture is regenerated whole; the bar view is a small part of its cost.
void TMviGraphHarmonic::RepaintBarView() { BildToMonitor(); }

void TMviGraphHarmonic::BrowseLeft()
{
    if (FDispKind != diValuePattern && FDispKind != diStatist) return;
    FHrmLst.BrowseLeft();
    RepaintBarView();
    ShowCursor();
    ShowPosition();
}

void TMviGraphHarmonic::BrowseRight()
{
    if (FDispKind != diValuePattern && FDispKind != diStatist) return;
    FHrmLst.BrowseRight();
    RepaintBarView();
    ShowCursor();
    ShowPosition();
}

void TMviGraphHarmonic::MouseUpPnt(TSender, const TPoint& P)
{
    const QPoint p(P.X, P.Y);
    if (FStaRec.contains(p)) {
        switch (FDispKind) {
        case diValuePattern:
        case diStatist:
            if (FHrmLst.GetHarmLtr(P.X, P.Y)) {
                const THrmCls* r = FHrmLst.AtCursPos();
                if (r && OnSelChange) {
                    const std::string dt = FormatDateTime("ddd c", GraphTSToDateTime(r->FTim), UserFormatSettings());
                    OnSelChange(this, FHrmLst.FSelHrm, FHrmLst.FSelLtr,
                                fmt::sprintf("%s -> %s", dt, FHrmLst.SelAsValStr(*r)));
                }
                RecalcFrequencies();
                BildToMonitor();
            }
            break;
        case diHaufenColor:
            for (int i = 0; i < FRectLst.Count(); ++i) {
                const TRectIdx& ri = *FRectLst[i];
                if (!PtInMvRect(ri.RR, P.X, P.Y)) continue;
                FHrmLst.SetSelIdx(ri.XXX);
                RecalcFrequencies();
                if (OnSelChange) OnSelChange(this, FHrmLst.FSelHrm, FHrmLst.FSelLtr, std::string());
                BildToMonitor();
            }
            break;
        case diFingerCorr:
        case diScatterPlot:
            for (int i = 0; i < FCorLst.Count(); ++i) {
                const TCorRec& c = *FCorLst[i];
                if (!PtInMvRect(c.RR, P.X, P.Y)) continue;
                FHrmLst.SetSelIdx(c.FSelIdx);
                RecalcFrequencies();
                BildToMonitor();
            }
            break;
        case diDayTimePlot:
            MyBeepCond(1000, 20, true);
            break;
        }
        return;
    }
    if (FShowCursor && FCrvRec.contains(p)) {
        int idx = 0;
        FHrmLst.FindKey(FTmNorm.InversVal(P.X), idx);
        FHrmLst.FCursPtr = idx;
        BildToMonitor();
        ShowCursor();
        ShowPosition();
    }
}

void TMviGraphHarmonic::MouseUpRect(TSender, const TRect& R)
{
    const QPoint a(R.Left, R.Top), b(R.Right, R.Bottom);
    if (FCrvRec.contains(a) && FCrvRec.contains(b) && FAddDisp != addDispOff) {
        if (FHrmLst.Count() == 0) return;
        if (FTagRec.TagCnt == 0) {
            FTagRec.DTMin = FHrmLst[0]->FTim;
            FTagRec.DTMax = FHrmLst[FHrmLst.Count() - 1]->FTim;
        }
        FTmNorm.SetSclMinMax(FTagRec.DTMin, FTagRec.DTMax, FCrvRec.left(), FCrvRec.width());
        FTagRec.DTMin = FTmNorm.InversVal(R.Left);
        FTagRec.DTMax = FTmNorm.InversVal(R.Right);
        FTagRec.CorIdx = 0;
        FTagRec.TagCnt = 0;
        for (int i = 0; i < FHrmLst.Count(); ++i) {
            THrmCls& r = *FHrmLst[i];
            r.FTag = FTagRec.DTMin <= r.FTim && r.FTim <= FTagRec.DTMax;
            FTagRec.TagCnt += r.FTag;
        }
        BildToMonitor();
        return;
    }
    for (int i = 0; i < FCorLst.Count(); ++i) {
        const TCorRec& c = *FCorLst[i];
        if (!PtInMvRect(c.RR, a.x(), a.y()) || !PtInMvRect(c.RR, b.x(), b.y())) continue;
        const TScaleRec xs = GetScale(c.Fhx), ys = GetScale(c.Fhy);
        FXXNorm.SetSclMinMax(xs.MinMax.MinVV, xs.MinMax.MaxVV, c.RR.Left, c.RR.Right - c.RR.Left);
        const double x1 = FXXNorm.InversVal(R.Left), x2 = FXXNorm.InversVal(R.Right);
        FYYNorm.SetSclMinMax(ys.MinMax.MinVV, ys.MinMax.MaxVV, c.RR.Bottom, c.RR.Bottom - c.RR.Top);
        const double y1 = FYYNorm.InversVal(R.Top), y2 = FYYNorm.InversVal(R.Bottom);
        FTagRec.CorIdx = i;
        FTagRec.TagCnt = 0;
        for (int k = 0; k < FHrmLst.Count(); ++k) {
            THrmCls& r = *FHrmLst[k];
            const double xv = THrmList::ValueOf(r, c.Fhx, c.Flx), yv = THrmList::ValueOf(r, c.Fhy, c.Fly);
            r.FTag = y2 <= yv && yv <= y1 && x1 <= xv && xv <= x2;
            FTagRec.TagCnt += r.FTag;
        }
        BildToMonitor();
        return;
    }
}

void TMviGraphHarmonic::MouseReset(TSender, const TPoint&)
{
    FTagRec.CorIdx = 0;
    FTagRec.TagCnt = 0;
    for (int i = 0; i < FHrmLst.Count(); ++i) FHrmLst[i]->FTag = false;
    BildToMonitor();
}

void TMviGraphHarmonic::AutoCursorMove(int32_t X, int32_t Y)
{
    if (FAutoCursor && FCrvRec.contains(QPoint(X, Y))) {
        FAutoPnt = QPoint(X, Y);
        setCursor(Qt::SizeAllCursor);
        int idx = 0;
        FHrmLst.FindKey(FTmNorm.InversVal(X), idx);
        if (idx >= 0 && idx <= FHrmLst.Count() && idx != FLstAutoIdx) {
            FHrmLst.FCursPtr = idx;
            RepaintBarView();
            FLstAutoIdx = idx;
        }
        update();
    } else if (FAutoPnt.x() >= 0) {
        FAutoPnt = QPoint(-1, -1);
        unsetCursor();
        BildToMonitor();
    }
}

void TMviGraphHarmonic::mouseMoveEvent(QMouseEvent* e)
{
    TMviGraphControl::mouseMoveEvent(e);
    if (e->buttons() == Qt::NoButton) AutoCursorMove(e->position().toPoint().x(), e->position().toPoint().y());
}

} // namespace mv

#include "moc_MviGraphHarmonic.cpp"
