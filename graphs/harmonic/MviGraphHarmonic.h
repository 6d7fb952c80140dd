// The harmonic statistics graph: a time series of spectra shown as one of six main views (level
// bars of the cursor row, percentile bars, colour clusters, correlation fingerprints or scatter
// plots, value against time of day), optionally below a time display of the selected quantity
// (time course, class frequencies, rows per hour or day, heat map). The host sets orders,
// conductors, symbols and bar texts, adds rows and scales; the graph answers with selections,
// cursor texts, a setting string, per-order scale texts and a clipboard table.
#pragma once

#include "MviGraphControl.h"
#include "MviGraphHarmonicList.h"

#include <QRect>

#include <array>
#include <functional>
#include <string>
#include <utility>
#include <vector>

namespace mv {

// The six values stand in the same order as the six texts in CDispKind, so a view added or moved
// here needs the same change there.
MV_ENUM(TDispKind, uint8_t, diValuePattern, diStatist, diHaufenColor, diFingerCorr, diScatterPlot, diDayTimePlot);
MV_ENUM(TAddDisp, uint8_t, addDispOff, addProgress, addRelFrq, addSumFrq, addTimeFreq, addHeatmap);

// The length is written out by hand. With fewer texts than 6 the remaining entries become empty
// views without a compile error, while a seventh text does not compile until the length is raised.
inline constexpr std::array<std::string_view, 6> CDispKind = {
    "Momentanwert Muster", "Statistik: Überblick", "Häufigkeitsverteilung Farbmuster", "Korrelation Fingerprint",
    "Korrelation Punktwolke", "Tageszeit-Abhängigkeit"};
// The length follows TStatistic, so the texts must keep the order of that enum. A new statistic
// without a text here still compiles and leaves an empty last entry.
inline constexpr std::array<std::string_view, EnumCount<TStatistic>> CStatisticTxt = {
    "Minimum", "1%-Wert", "5%-Wert", "Median", "Mittelwert", "Standardabweichung", "95%-Wert", "99%-Wert",
    "Maximum", "Spannweite"};
inline constexpr std::array<int32_t, 7> CPicPerRow = {3, 4, 9, 12, 20, 36, 49};

struct TTagRec {
    int32_t CorIdx = 0;
    int32_t TagCnt = 0;
    int64_t DTMin = 0, DTMax = 0;
};

using TSeleChangeEvent = std::function<void(TSender Sender, uint8_t SelHrm, TLeiter SelLtr, const std::string& Info)>;
using TDispChangeEvent = std::function<void(TSender Sender, const std::string& Disp)>;
using TPosiChangeEvent = std::function<void(TSender Sender, const std::string& Posi, const TStringList& Vals)>;
using THrmScaleChangeEvt = std::function<void(TSender Sen, int32_t Idx, int32_t Chn, const TScaleRec& Scl)>;

// A colour list entry: text and colour.
using THrmColItem = std::pair<std::string, TColor>;

// Owns the rows, scales and selection by value in FHrmLst. Getters such as MaxHrm, SelHarm,
// FreqClass and MaxLstCnt read straight from that list, so there is no second copy to keep in
// step. The control itself adds the display state: view kinds, flags, colours, norms and the
// rectangles of the layout.
class TMviGraphHarmonic : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphHarmonic(QWidget* AOwner = nullptr);
    ~TMviGraphHarmonic() override;

    // Takes canvas and width because the column count is fixed at six: a narrow legend can differ
    // from a wide one only in its number of rows.
    int32_t GetLegRows(TMvCanvas& Can, int32_t Wid) override;
    int32_t GetLegCols() override { return 6; }
    int64_t GetTSStart() override;
    int64_t GetTSStop() override;
    void LegendeToCanvas(TMvCanvas& Can, const QRect& ARect) override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    // --- data ---
    THrmList& HrmLst() { return FHrmLst; }
    void AddNewHarm(int64_t TS, const std::string& Sym, const std::vector<float>& VV);
    void InsNewHarm(int64_t TS, const std::string& Sym, const std::vector<float>& VV);
    void ClearData();
    void SetBarCount(int32_t Cnt);
    void SetValSymb(int32_t Idx, const std::string& Val);
    void SetLtrCnt(int32_t H, int32_t L);
    // An order outside the valid range gives 0 instead of an error, so a loop over its conductors
    // simply does not run.
    int32_t GetLtrCnt(int32_t H) const { return FHrmLst.GetLtrCnt(H); }
    std::string GetLtrSym(int32_t L) const;
    void SetLtrSymbs(const std::string& Val);
    std::string GetSymb(int32_t H) const;
    void SetSymb(int32_t H, const std::string& Val);
    TColor GetColo(int32_t H) const;
    void SetColo(int32_t H, TColor Val);
    TScaleRec GetScale(int32_t H) const;
    void SetScale(int32_t H, const TScaleRec& Scl);
    float GetLevMax(int32_t H) const;
    float GetRated(int32_t H) const;
    void SetRated(int32_t H, float Val);
    float GetVoltMax(int32_t H) const;
    void SetStatCol(int32_t Idx, TColor Col);
    TColor GetStatCol(int32_t Idx) const;
    void AutoScaleAll();
    void AutoScale(int32_t H);
    void RechneStatistik();
    int32_t GetReportLnCount();
    void ShowAddRelFrqPercent();
    void ShowAddSumFrqPercent();
    std::string GetDispText() const;
    std::string GetPosiText();
    void ShowPosition();
    std::string DefaultFileName();
    void DataToClipBoard();
    std::string ClipboardText();  // what DataToClipBoard copies

    // --- settings ---
    std::string GetSetting() const;
    void SetSetting(const std::string& Val);
    std::string GetParStr(int32_t H) const;
    void SetParStr(int32_t H, const std::string& Val);
    void GetAnaSettings(TStringList& SL) const;
    void SetAnaSettings(const TStringList& SL);

    // --- properties ---
    void SetLeiterSet(TLeiterSet Val);
    // Plain read of the stored set; changes go through SetLeiterSet, as this returns a value and
    // not a reference.
    TLeiterSet LeiterSet() const { return FLeiterSet; }
    bool Relation() const { return FRelation; }
    void SetRelation(bool Val);
    bool Normalized() const { return FNormal; }
    void SetNormalized(bool Val);
    int32_t MaxLstCnt() const { return FHrmLst.MaxLstCnt(); }
    void SetMaxLstCnt(int32_t Val);
    // The highest order and not a count: the list's loops run from 0 to this value inclusive, so
    // 10 means eleven orders.
    int32_t MaxHrm() const { return FHrmLst.MaxHrm(); }
    void SetMaxHrm(int32_t Val);
    TDispKind DispKind() const { return FDispKind; }
    void SetDispKind(TDispKind Val);
    TAddDisp AddDisp() const { return FAddDisp; }
    void SetAddDisp(TAddDisp Val);
    // The order of the selected bar, not its bar index. It returns to 0 when the list is emptied
    // or when a hit test meets no bar, so 0 alone does not tell whether order 0 was picked.
    uint8_t SelHarm() const { return FHrmLst.FSelHrm; }
    void SetSelHarm(int32_t Val);
    bool DispAsLine() const { return FDispAsLine; }
    void SetDispAsLine(bool Val);
    bool AutoCursor() const { return FAutoCursor; }
    void SetAutoCursor(bool Val);
    // The number of classes the value range between LevMin and LevMax is divided into, held by the
    // list and not by the control.
    int32_t FreqClass() const { return FHrmLst.ClsCnt(); }
    void SetFreqClass(int32_t Val);
    int32_t MaxFinger() const { return FMaxFinger; }
    void SetMaxFinger(int32_t Val);
    // Stores the colour without asking for a repaint, so it becomes visible with the next
    // painting.
    void SetColCompa(TColor Val) { FColCompa = Val; }
    // This getter and those below that return const references give access to the live members,
    // not to copies. A caller that needs a stable state across later calls has to copy it.
    const TTagRec& TagRec() const { return FTagRec; }
    const QRect& CrvRec() const { return FCrvRec; }
    const QRect& StaRec() const { return FStaRec; }
    const TCorList& CorLst() const { return FCorLst; }
    const TRectLst& RectLst() const { return FRectLst; }
    const std::vector<int32_t>& CntArr() const { return FCntArr; }
    int32_t HrmShown() const { return FHrmShown; }
    bool ShowCursorLine() const { return FShowCursor; }

    // --- cursor and mouse ---
    void ShowCursor();
    void BrowseLeft();
    void BrowseRight();
    void MouseUpPnt(TSender Sender, const TPoint& P);
    void MouseUpRect(TSender Sender, const TRect& R);
    void MouseReset(TSender Sender, const TPoint& P);
    void AutoCursorMove(int32_t X, int32_t Y);

    // The four handlers start empty. Calling an empty std::function throws std::bad_function_call,
    // so each has to be tested before it is called.
    TSeleChangeEvent OnSelChange;
    TDispChangeEvent OnDispChange;
    TPosiChangeEvent OnPosiChange;
    THrmScaleChangeEvt OnScaleChange;

    // Bar views alone, on a canvas (the moving cursor and browsing repaint only them).
    void PegelGraphic(TMvCanvas& Can);
    void StatistGraphic(TMvCanvas& Can);

    // Shown quantities in bar order: (order, conductor, bar index, symbol).
    struct TQtyItem {
        // Carries the bar index next to order and conductor because the two numberings differ as
        // soon as an order has more than one conductor, see THrmList::BarIndex.
        int32_t H = 0, L = 0, Bar = 0;
        std::string Sym;
    };
    // Returns a new vector, a snapshot: later changes to orders, conductors or symbols do not
    // reach a result that was fetched before.
    std::vector<TQtyItem> CountObjects() const;

protected:
    // Qt delivers moves without a pressed button only while mouse tracking is on for the widget.
    void mouseMoveEvent(QMouseEvent* e) override;
    void paintEvent(QPaintEvent* e) override;

private:
    // One painting's shared values.
    struct TPaintCtx {
        // The start values hold until a painting sets others. The struct lives on in FCtx, so a
        // value that is not set again is the one from the painting before.
        int32_t w = 8, h = 14;
        double Fac = 1;
        int32_t MaxCls = 0;  // largest count of the clusters or fingerprints
    };
    int32_t XNorm(int32_t akt, int32_t ges) const;
    int32_t LevelWidth() const;
    int32_t LevelMidle(int32_t Left, int32_t i) const;
    void BasicPenSetup(TMvCanvas& Can, TPenStyle Style);
    void CenterMsg(TMvCanvas& Can, const std::string& Text, int32_t Size);
    void BeschriftungAbsolut(TMvCanvas& Can, const QRect& RR, const std::string& Sym, const std::string& Unt,
                             double VMin, double VMax, TBaseUnit BasUnt, TAftPoint AftPnt);
    void BeschriftungXX(TMvCanvas& Can);
    void BerechneGrafikFlaeche(TMvCanvas& Can, const QRect& Base, bool WithScale);
    void PaintLevelView(TMvCanvas& Can);
    void PaintStatView(TMvCanvas& Can);
    void PaintLegend(TMvCanvas& Can, bool Print);
    void PaintClusters(TMvCanvas& Can, const QRect& Base);
    void PaintCorrelation(TMvCanvas& Can, bool Finger);
    void PaintFingerTile(TMvCanvas& Can, const QRect& T, const TQtyItem& X, const TQtyItem& Y);
    void PaintScatterTile(TMvCanvas& Can, const QRect& T, const TQtyItem& X, const TQtyItem& Y);
    void PaintDayTime(TMvCanvas& Can);
    void PaintProgress(TMvCanvas& Can);
    void PaintFrequency(TMvCanvas& Can, const QRect& Base);
    void PaintTimeFreq(TMvCanvas& Can);
    void PaintHeatmap(TMvCanvas& Can);
    QRect GridTile(int32_t j, int32_t NCol, int32_t NRow) const;
    void TimeGridLabels(TMvCanvas& Can, const std::function<std::string(int64_t)>& FirstExtra);
    void RecalcFrequencies();
    void SetBarOrders();
    void RepaintBarView();
    std::pair<int64_t, int64_t> RowSpan() const;

    TLeiterSet FLeiterSet = 0;
    TColor FColCurve = clBlack;
    TColor FColReserve = clRed;
    TColor FColCompa = clSilver;
    TTagRec FTagRec;
    int32_t FHrmShown = 0;
    int32_t FMaxFinger = 15;
    int32_t FLtrSymCnt = 0;
    // Row indices start at 0, so -1 equals none of them and a first comparison with a real row
    // finds a difference.
    int32_t FLstAutoIdx = -1;
    bool FAutoCursor = false;
    bool FShowCursor = false;
    bool FDispAsLine = false;
    TDispKind FDispKind = diValuePattern;
    TAddDisp FAddDisp = addDispOff;
    float FYMaxKH = 0;
    std::array<TColor, 2> FPixCol{};
    std::vector<THrmColItem> FFingerCol;
    std::vector<THrmColItem> FStat95pCol;
    std::vector<THrmColItem> FStatCol;
    TYLinNorm FYYNorm;
    TXLinNorm FXXNorm;
    TStringList FValLst;
    TTimeNorm FTmNorm;
    TRectLst FRectLst;
    // Held by value, so the rows live exactly as long as the control, and pointers to rows must
    // not outlive it.
    THrmList FHrmLst;
    TCorList FCorLst;
    std::vector<int32_t> FCntArr;
    bool FNormal = false;
    bool FRelation = false;
    // A default QRect is null and contains no point, so a hit test before the first layout finds
    // nothing. The same holds for FStaRec.
    QRect FCrvRec;
    QRect FStaRec;
    // Widget coordinates start at 0, so this start value lies outside the widget and stands for no
    // real pointer position.
    QPoint FAutoPnt{-1, -1};
    std::array<TColor, 3> FHeatCol{};
    // A member and not a parameter: the Paint methods take no context argument, so its values must
    // be set before a method that reads them runs.
    TPaintCtx FCtx;
};

} // namespace mv
