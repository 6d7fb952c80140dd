// Pieces the monitoring detail graphs share: a one-line legend of coloured boxes with texts, the
// colour-bar legend of a heat map with its scheme menu, and the base of the detail graphs (time
// and value norm, display mode, menu with copy and print, the buttons that change the number of
// frequency classes, the heat legend in the header).
#pragma once

#include "MviGraphControl.h"

#include <array>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

class QIcon;
class QMenu;

namespace mv {

class TMviGraphTxtLegend : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphTxtLegend(QWidget* AOwner = nullptr);
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;

    std::vector<std::pair<std::string, TColor>> FInfoLst;  // filled by the host
};

class TMviGraphHeatMapLegend : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphHeatMapLegend(QWidget* AOwner = nullptr);
    ~TMviGraphHeatMapLegend() override;
    bool ZeichneBild(TMvCanvas& Can, const QRect& RR, bool Print) override;
    void MouseUpPnt(TSender Sender, const TPoint& Pnt);
    // The scheme of the menu entry with that tag for the legend and its main control.
    void SchemeColorClick(int Tag);
    int32_t GetWidth();
    QMenu* SchemeMenu() const { return FPopSchemeCol.get(); }
    const std::vector<QIcon>& SchemeImages() const { return FImgSchemeCol; }

    int32_t FLegColNum = 100;
    TMviGraphControl* FMainCtrl = nullptr;  // borrowed
    THeatPolariSet FHeatPolSet{hpUniPol};
    std::array<TSchemeColor, 2> FHeatBiPolCol{scPurpBluGre, scGreYelRed};
    // [polarity][right end]
    std::array<std::array<std::string, 2>, 2> FHeatInfo{};

private:
    void PaintBar(TMvCanvas& Can, const QRect& tt, TSchemeColor Sc, const std::string& TxtL, const std::string& TxtR,
                  int Fz);
    std::unique_ptr<QMenu> FPopSchemeCol;
    std::vector<QIcon> FImgSchemeCol;
};

class TMviGraphDetail : public TMviGraphControl {
    Q_OBJECT
public:
    explicit TMviGraphDetail(QWidget* AOwner = nullptr);
    ~TMviGraphDetail() override;

    virtual void CopyData() = 0;
    virtual void CopyGraphic();
    virtual void PrintGraphic();
    virtual void SetDispMode(TDisplayMode Mode) = 0;

    TDisplayMode DispMode() const { return FDispMode; }
    void SetSymbols(const std::vector<std::string>& SL) { FSymLst = SL; }
    // The kk-th of Num horizontal bands of RR.
    static QRect CalcPaintRect(const QRect& RR, int32_t kk, int32_t Num);
    void PaintHeatLegend(TMvCanvas& Can, const QRect& RR, QSize Sz, int32_t Fz, const QString& TxtL, const QString& TxtR);
    QMenu* DetailMenu() const { return FPopDetail.get(); }
    // What a release at that point does: the minus and plus buttons change the class count.
    void MouseUpAt(QPoint Pt);

    // QuaRec[0] the smallest value, step j the value at CalcQuantIdx(j, count) of the sorted values;
    // no steps (QuaLen 0) without values.
    static void FillQuantiles(TOnePercQuant& Q, std::vector<float> Vals);
    // Class counts of the values on F's scale; mean and standard deviation (0 with fewer than two
    // values, where the sample deviation is undefined).
    static void FillFrequency(TFrequency& F, int32_t FrqNum, const std::vector<float>& Vals, float& Avg, float& StdDev);

    TTimeNorm FTmNorm;
    std::unique_ptr<TYNorm> FYYNorm;
    TDisplayMode FDispMode = dmCurve;
    THeatPolariSet FHeatPolSet;
    std::array<QRect, 2> FMinusPlus{};  // [false] minus, [true] plus
    std::string FXX, FYY;
    std::vector<std::string> FSymLst;

protected:
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;
    // The copied table: station, plant, feeder and device; then by the view the quantiles, the
    // class frequencies or the series, whose "f(t)" line names Unit and whose rows Rows appends.
    std::vector<std::string> CopyLines(const std::vector<std::string>& Cols, const std::string& Unit,
                                       const std::function<void(std::vector<std::string>&)>& Rows) const;
    static void LinesToClip(const std::vector<std::string>& SL);
    static QRect EdgeRect(int l, int t, int r, int b) { return QRect(QPoint(l, t), QPoint(r - 1, b - 1)); }
    // Appends a point to a line; a run of points in one pixel column keeps only its first,
    // lowest, highest and last point, which paints the same pixels (runStart: the run's first index).
    static void AddColumnPoint(std::vector<QPoint>& pts, size_t& runStart, QPoint p);
    // Dotted grid lines of FTmNorm over P with their labels below P.
    void PaintTimeGrid(TMvCanvas& Can, const QRect& P, int32_t Fz, TColor LabCol, bool KeepInside);

private:
    std::unique_ptr<QMenu> FPopDetail;
};

} // namespace mv
