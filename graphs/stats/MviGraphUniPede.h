// The UNIPEDE diagram: the voltage events of a list drawn as symbols (shape by EN 50160 group,
// colour by station, group or inside/outside the ITIC curves) in one of three views: depth over
// duration with the ITIC curves or the UNIPEDE depth/duration table, depth over calendar time,
// and time of day over calendar time; zoom by a dragged rectangle, a click reports the event
// under the mouse, and the events go to the clipboard as a table.
#pragma once

#include "MviGraphITIC.h"
#include "MviGraphTimer.h"
#include "MviUniPede.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace mv {

MV_ENUM(TDepthDuraDisp, uint8_t, uniDepthDura, uniDepthCale, uniDayTmCale);


struct TZoomRegion {
    bool Zoom = false;
    TDblPoint TopLef{1, 2};        // duration (ms) at the left, voltage fraction at the top
    TDblPoint BotRig{100000, 0};   // duration at the right, voltage fraction at the bottom
    int64_t tsLeft = 0, tsRight = 0;  // calendar views
};

class TMviGraphUniPede : public TMviGraphITICSetup {
    Q_OBJECT
public:
    explicit TMviGraphUniPede(QWidget* AOwner = nullptr);
    ~TMviGraphUniPede() override;

    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void DataToClip() override;
    // The clipboard table: header line, then one line per event.
    std::string ClipText() const;

    void SetDefaultVals();
    void SetDepthDuraGrid(const std::vector<uint32_t>& UPDepth, const std::vector<uint32_t>& UPDura);
    // Counters outside the table read as 0 and are not written.
    void SetOVVal(uint8_t DuraIdx, uint32_t Val);
    uint32_t GetOVVal(uint8_t DuraIdx) const;
    void SetUPVal(uint8_t DepthIdx, uint8_t DuraIdx, uint32_t Val);
    uint32_t GetUPVal(uint8_t DepthIdx, uint8_t DuraIdx) const;
    uint32_t GetDura(int32_t Idx) const;
    uint32_t GetDepth(int32_t Idx) const;
    TUniPedeCls* GetUniPedeCls(int32_t Ind) const { return FUniPedeLst->Items(Ind); }
    int32_t GetListCount() const { return FUniPedeLst->Count(); }
    void SetDepthDura(TDepthDuraDisp View);
    TDepthDuraDisp DispKind() const { return FDepthDuraDisp; }
    void SetNequalGrid(bool b);
    bool NequalGrid() const { return FNEQUALGrid; }
    void SetKnickDesign(bool b);
    bool KnickDesign() const { return FKnickDesign; }
    void SetInsideITIC(bool b);
    bool InsideITIC() const { return FInsideITIC; }
    // Marks every event inside or outside the ITIC curves, then repaints.
    void ChkInsideITICLst();
    // The UNIPEDE table and swell counters from the event list (every paint of the table view).
    void CountUniPede();
    // Events per group in the last paint.
    int32_t GroupCount(TEN50160Grp G) const { return FGrpCnt[G]; }
    const TZoomRegion& ZoomCurr() const { return FZoomCurr; }
    // Colour of the station at that position of the list's station lines in the last paint.
    TColor StationColor(int32_t Idx) const;

    void MouseUpPnt(TSender Sender, const TPoint& Pnt);
    void MouseUpRect(TSender Sender, const TRect& Rect);
    void MouseReset(TSender Sender, const TPoint& Pnt);

    TLogNotify FOnInfoEvent;
    std::unique_ptr<TUniPedeClsLst> FUniPedeLst;

private:
    TColor SymbolColor(const TUniPedeCls& U, bool Single) const;
    void DrawSymbol(TMvCanvas& Can, int32_t x, int32_t y, int32_t s, TColor Col, TEN50160Grp G);
    void PaintITICCurves(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs);
    void OutRegion(TMvCanvas& Can, int32_t XMs, int32_t YPerc, TColor Col, const QString& Txt, int32_t Fs);
    void PaintITICMarkers(TMvCanvas& Can, int32_t cx, int32_t Fs);
    void PaintUniPedeTable(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs);
    void CalendarGrid(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs);
    void DayTimeGrid(TMvCanvas& Can, const TITICPlot& P, int32_t cx, int32_t cy, int32_t Fs);
    void PaintLegend(TMvCanvas& Can, const TITICPlot& P, bool Print, int32_t cx, int32_t cy, int32_t s, int32_t Fs);

    bool FKnickDesign = false;
    bool FInsideITIC = false;
    bool FNEQUALGrid = false;
    TTimeNorm FTmNorm;
    TDepthDuraDisp FDepthDuraDisp = uniDepthDura;
    TZoomRegion FZoomCurr;
    std::vector<uint32_t> FUPDura, FUPDepth;
    std::vector<std::vector<uint32_t>> FDepthDuraMatrix;
    std::vector<uint32_t> FOVVals;
    std::array<int32_t, EnumCount<TEN50160Grp>> FGrpCnt{};
    std::vector<TColor> FStatCol;
};

} // namespace mv
