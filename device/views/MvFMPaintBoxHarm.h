// Bar charts of per-conductor spectral values: harmonics, interharmonics and the 2..9 kHz bands,
// live (one bar per conductor and index) or as statistics (95 % and maximum, optionally relative
// to the limits); and the load-flow variant.
#pragma once

#include "MvFMPaintBox.h"

namespace mv::MvFMPaintBox {

class TMvPaintBoxHarm : public TMvPaintBox {
public:
    explicit TMvPaintBoxHarm(QWidget* AOwner = nullptr);

    void SetNovaDisp(TNovaDisp Value) override;
    std::string GetCaption() override;
    void ClearData() override;
    bool CopyToClip(std::vector<std::string>& SL) override;
    virtual void HrmRescale();

    void SetHrmVal(T4Leiter ll, const THrm& Hrm);
    void SetHrmVal95p(T4Leiter ll, const THrm& Hrm);
    void SetIHrmVal(T4Leiter ll, const TIHrm& IHrm);
    void SetIHrmVal95p(T4Leiter ll, const TIHrm& IHrm);
    void SetFrqBVal(T4Leiter ll, const TFrqBand& FB);
    void SetFrqBVal95p(T4Leiter ll, const TFrqBand& FB);
    void SetHarmTxt(int32_t Idx, const std::string& Val);
    void SetHarmLim(int32_t Idx, float Val);
    void SetStatistic(bool B) { FStatistic = B; Changed(); }
    // Statistics of a file that holds nothing valid for the kind: the kind's name, no dates, and
    // "Keine Daten" in place of bars.
    void SetNoData(bool B) { FNoData = B; Changed(); }
    bool NoData() const { return FNoData; }
    void SetNormalization(bool B);
    void SetTSStop(const tmStamp_t& TS) { FTSStop = TS; Changed(); }
    const tmStamp_t& TSStop() const { return FTSStop; }
    float CalcBarWidth(float W) const { return FHrmLtr == lt0 ? W * CBarWidth4 : W * CBarWidth3; }

    int32_t HrmActIdx() const { return FHrmActIdx; }
    // Selects the index the info box shows, as a click on its bar does.
    void SetHrmActIdx(int32_t Idx);
    int32_t HrmStartIdx() const { return FHrmStartIdx; }
    int32_t HrmMaxIdx() const { return FHrmMaxIdx; }
    float HrmMaxScl() const { return FHrmMaxScl; }
    T4Leiter HrmLtr() const { return FHrmLtr; }
    const std::string& YUnit() const { return FYUnit; }
    const TAllHrmStr& HrmTxt() const { return FHrmTxt; }
    const THrm& HrmLim() const { return FHrmLim; }
    const TAllHrmRectF& HrmRectF() const { return FHrmRectF; }
    // The text of the info box for the selected index.
    virtual std::string InfoText() const;

protected:
    void PaintCurves(QPainter& Canvas) override;
    // The picture starts from a copy of the still layer or from a fill of the whole frame.
    bool CoversPicture() const override { return true; }
    void mouseReleaseEvent(QMouseEvent* Event) override;
    // Which parts of the chart PaintBars draws: all of them, those that stay while only the values
    // change (frame, grid, scale and index texts, limits), or the values' own (bars, limit line,
    // info box), drawn above the others.
    enum TBarParts : uint8_t { bpAll, bpStill, bpLive };
    // The chart shared with the load-flow box.
    void PaintBars(QPainter& Canvas, bool LoadFlow, TBarParts Parts = bpAll);
    // The chart in its frame. The box's own picture starts from a copy of the still parts, drawn
    // again only when something they show changed: a live record redraws only its values.
    void PaintChart(QPainter& Canvas, bool LoadFlow);
    // The chart's outer frame, below the caption.
    QRectF ChartFrame() const;
    bool IsVoltHrm() const { return FNovaDisp == sdHrmULE || FNovaDisp == sdHrmULL; }
    bool IsVoltIHrm() const { return FNovaDisp == sdIHrmULE || FNovaDisp == sdIHrmULL; }
    std::string InfoUnit() const;
    // N values of one conductor; the index range becomes 0..N-1.
    void StoreVals(std::array<THrm, 4>& Dst, T4Leiter ll, const float* Src, size_t N);

    std::string FYUnit = "%";
    tmStamp_t FTSStop{};
    T4Leiter FHrmLtr = lt0;
    int32_t FHrmActIdx = 1;
    int32_t FHrmStartIdx = 0;
    int32_t FHrmMaxIdx = 50;
    float FHrmMaxScl = 10;
    TAllHrmStr FHrmTxt;
    TAllHrmRectF FHrmRectF;
    bool FNormalization = false;
    bool FStatistic = false;
    bool FNoData = false;
    THrm FHrmLim{};
    std::array<std::string, 4> FHrmMeas;
    std::array<THrm, 4> FHrmMax{};
    std::array<THrm, 4> FHrm95p{};

private:
    // Everything the still parts of the chart are drawn from.
    struct TStillKey {
        QSize Size;
        QFont Font;
        TAlphaColor FontCol = 0;
        TNovaDisp Disp = sdPanel;
        bool LoadFlow = false, Statistic = false, Normalization = false, NoData = false;
        int32_t MaxIdx = 0;
        float MaxScl = 0;
        std::string YUnit;
        THrm Lim{};
        TAllHrmStr Txt;
        bool operator==(const TStillKey&) const = default;
    };
    QImage FStillLayer;
    TStillKey FStillKey;
    bool FStillDrawn = false;
};

class TMvPaintBoxLoadFlow : public TMvPaintBoxHarm {
public:
    explicit TMvPaintBoxLoadFlow(QWidget* AOwner = nullptr) : TMvPaintBoxHarm(AOwner) {}

    void SetBasicAngle(float ph1, float ph2, float ph3);
    void SetHarmUMag(T3Leiter ll, const THrm& Val);
    void SetHarmIMag(T3Leiter ll, const THrm& Val);
    void HrmRescale() override;
    std::string InfoText() const override;
    float HrmMaxU() const { return FHrmMaxU; }
    float HrmMaxI() const { return FHrmMaxI; }
    const T3LeiterVal& BasicAngle() const { return FBasicAngle; }

protected:
    void PaintCurves(QPainter& Canvas) override;

private:
    float FHrmMaxU = 0, FHrmMaxI = 0;
    std::array<THrm, 3> FHrmUMag{};
    std::array<THrm, 3> FHrmIMag{};
    T3LeiterVal FBasicAngle{};
};

} // namespace mv::MvFMPaintBox
