// Curves of up to twelve channels: the live spectrum (each channel's amplitude spectrum over a
// frequency axis, stacked in bands) and, derived from it, curves over time with drag zoom,
// markers and a trigger line. Samples are kept one array per channel; the spectrum is computed
// into the same arrays.
#pragma once

#include "MvFMPaintBox.h"
#include "MviGraphCurveFFT.h"

#include <QPointF>

namespace mv::MvFMPaintBox {

// Sample store of the curve boxes: time stamps, x positions and one value array per channel.
class TCrvSamples {
public:
    size_t Count() const { return FTS.size() - FFirst; }
    size_t Channels() const { return FVal.size(); }
    void Clear();
    // Empties the store and gives it N channels.
    void SetChannels(size_t N);
    // Values beyond the channels are ignored; missing ones are not a number.
    void Append(int64_t TS, const float* Values, size_t N);
    void DropFront(size_t N);
    int64_t TS(size_t i) const { return FTS[FFirst + i]; }
    float XX(size_t i) const { return FXX[FFirst + i]; }
    void SetXX(size_t i, float X) { FXX[FFirst + i] = X; }
    float Value(size_t c, size_t i) const { return FVal[c][FFirst + i]; }
    void SetValue(size_t c, size_t i, float V) { FVal[c][FFirst + i] = V; }
    // Channel c from the first held sample on, Count() values.
    const float* Channel(size_t c) const { return FVal[c].data() + FFirst; }
    float* ChannelData(size_t c) { return FVal[c].data() + FFirst; }
    TMessRec Row(size_t i) const;

private:
    std::vector<int64_t> FTS;
    std::vector<float> FXX;
    std::vector<std::vector<float>> FVal;
    size_t FFirst = 0;  // samples before it are dropped
};

// Default colours of the curves, by index.
extern const std::array<TAlphaColor, 12> CCrvDefColor;

class TMvPaintBoxCrvFFT : public TMvPaintBox {
public:
    static constexpr int32_t CFFTSamples = 4096;

    explicit TMvPaintBoxCrvFFT(QWidget* AOwner = nullptr);

    void ClearData() override;
    bool CopyToClip(std::vector<std::string>& SL) override;
    virtual void AutoScale(int32_t Idx);
    virtual void SetCrvCnt(int32_t Count);
    virtual void SetBaseRec(int32_t Idx, const TYBaseRec& Val);

    int32_t CrvNum() const { return int32_t(FYRecLst.size()); }
    TYBaseRec GetBaseRec(int32_t Idx) const;
    void SetLnColor(int32_t Idx, TAlphaColor Col);
    TAlphaColor GetLnColor(int32_t Idx) const;
    void SetStack(TStackTyp Value);
    TStackTyp Stack() const { return FStack; }
    void SetMaxRecs(int32_t N) { FMaxRecs = N; }
    void SetRoundAftScl(bool B) { FRoundAftScl = B; }
    void NewValues(int64_t TS, const TSingleArray& Values);
    void NewValues(int64_t TS, const float* Values, size_t N);
    // The spectrum of every curve into the first 2048 samples; a block shorter than the
    // transform leaves the samples as they are and the box shows that there is no spectrum.
    void DoFFT();
    bool HasSpectrum() const { return FHasSpectrum; }
    void AutoScaleAll();
    // The designation of a value group word for the band heads of stacked groups; unset or
    // empty, the word stands.
    std::function<std::string(const std::string&)> FGroupText;
    bool ZoomFFT(int8_t NewVal);
    int8_t ScaleVal() const { return FScaleVal; }
    // The magnification that step applies against step 10, as a signed change in percent
    // ("+3100%" at step 15, "0%" at 10, "-50%" at 9); tenths where whole percent would hide
    // the difference of the low steps. The decimal separator is the user's.
    static std::string ZoomText(int Step);
    std::function<void(int8_t)> FUpdateTrackBar;
    // Sample provider of the transform: curve FCrvFFTIdx, sample Idx (0 beyond the samples held).
    void GetFFTData(int32_t Idx, TComplex& Value) const;
    // Samples First .. First + Num - 1 of the same, at once.
    void GetFFTSamples(int32_t First, int32_t Num, double* Out) const;

    int32_t SubRegionNumber() const;
    std::bitset<256> SubRegionSet(int32_t k) const;
    std::string SubRegionSym(int32_t k) const;
    std::string SubRegionUnt(int32_t k) const;

    const TCrvSamples& Samples() const { return FMess; }
    int32_t MessCnt() const { return int32_t(FMess.Count()); }
    const TYRec& YRec(int32_t Idx) const { return FYRecLst[size_t(Idx)]; }
    void SetScale(int32_t Idx, double Min, double Max);
    const std::vector<TPropertyRect>& PropLst() const { return FPropLst; }
    const std::vector<std::string>& GrpLst() const { return FGrpLst; }
    QRectF CrvRect() const { return FCrvRect; }
    const TXLinNorm& XNorm() const { return FXNorm; }

protected:
    void PaintCurves(QPainter& Canvas) override;
    void wheelEvent(QWheelEvent* Event) override;
    // The picture below the caption; the frame around it is shared.
    virtual void PaintBody(QPainter& Canvas);
    // The height a box's own header row takes between the caption and the curve area.
    virtual double HeadRoom(QPainter&) { return 0; }
    virtual bool IsTimeBox() const { return false; }
    // With samples to show the picture starts with its own fill.
    bool CoversPicture() const override { return FMess.Count() > 3; }
    // Caption, curve area and its frame.
    void PaintCurveArea(QPainter& Canvas);
    // Separator, rotated label and the band's min/max texts.
    void PaintBandHead(QPainter& Canvas, const TPropertyRect& Band, int32_t k, TAlphaColor Col);
    void BandScale(TPropertyRect& Band) const;
    // Band k of height H with its label and curves, scale 0..100.
    TPropertyRect NewBand(int32_t k, double H) const;
    static std::string CrvLabel(const TYRec& R) { return R.FSym + " [" + R.FUnt + "]"; }

    int32_t FMaxRecs = 1000;
    bool FRoundAftScl = true;
    TStackTyp FStack = stNorm;
    QRectF FCrvRect;
    int32_t FCrvFFTIdx = 0;
    TFFTClass FFFTCls;
    std::vector<std::string> FGrpLst;
    TXLinNorm FXNorm;
    TYLinNorm FYNorm;
    std::vector<TYRec> FYRecLst;
    TCrvSamples FMess;
    std::vector<TPropertyRect> FPropLst;
    int8_t FScaleVal = 10;
    bool FHasSpectrum = false;
    static constexpr float CCrvLineW = 0.7f;
};

class TMvPaintBoxCrvTime : public TMvPaintBoxCrvFFT {
public:
    explicit TMvPaintBoxCrvTime(QWidget* AOwner = nullptr);

    std::string GetCaption() override;
    bool CopyToClip(std::vector<std::string>& SL) override;
    void AutoScale(int32_t Idx) override;
    void SetCrvCnt(int32_t Count) override;

    void NewValues(int64_t TS, const TSingleArray& Values);
    void NewValues(int64_t TS, const float* Values, size_t N);
    void ResetZoom();
    // After a new frame of a live stream: a zoom the user drew stays on the same samples (their
    // times are the new frame's); without one, or when it no longer fits, all samples show.
    void KeepZoomForNewFrame();
    bool UserZoomed() const { return FUserZoomed; }
    void SetTrigger(const tmStamp_t& TS);
    void SetOnMarkerNotify(TMarkerNotify N) { FOnMarkerNotify = std::move(N); }
    // The release handling with the given button and shift state, at the last press point; at
    // (X, Y) when the press was already released.
    void MakeMouseUp(Qt::MouseButton Btn, Qt::KeyboardModifiers Shift, float X, float Y);
    bool GetSclRegion(TPropertyRect& PropRect);
    bool GetSclRegionZero(TPropertyRect& PropRect);
    void SetSclRegion(double VMin, double VMax);

    int32_t ZoomIdx1() const { return FZoomIdx1; }
    int32_t ZoomIdx2() const { return FZoomIdx2; }
    int64_t ZoomTS1() const { return FZoomTS1; }
    int64_t ZoomTS2() const { return FZoomTS2; }
    int64_t MarkTS1() const { return FMarkTS1; }
    int64_t MarkTS2() const { return FMarkTS2; }
    int32_t MarkIdx1() const { return FMarkIdx1; }
    int32_t MarkIdx2() const { return FMarkIdx2; }
    const TTimeNorm& TmNormAxis() const { return FTmNorm; }
    bool ZoomRectVisible() const { return FZoomVisible; }
    QRectF ZoomRect() const { return FZoomRect; }

protected:
    void PaintBody(QPainter& Canvas) override;
    double HeadRoom(QPainter& Canvas) override;
    void PaintOverlay(QPainter& Canvas) override;
    bool IsTimeBox() const override { return true; }
    void mousePressEvent(QMouseEvent* Event) override;
    void mouseMoveEvent(QMouseEvent* Event) override;
    void mouseReleaseEvent(QMouseEvent* Event) override;

private:
    void MyMouseUp(Qt::MouseButton Btn, Qt::KeyboardModifiers Shift);
    void PaintTimeBand(QPainter& Canvas, TPropertyRect& Band, int32_t k);
    void SetMarker(int32_t Mark, int32_t Idx);

    TMarkerNotify FOnMarkerNotify;
    TTimeNorm FTmNorm;
    int32_t FRgnIdx = -1;
    int64_t FTrigger = 0;
    QPointF FMouseCurrent, FMouseStart, FMouseDown;
    std::vector<std::string> FMarkLst;
    int32_t FMarkIdx1 = 0, FMarkIdx2 = 0;
    int64_t FMarkTS1 = 0, FMarkTS2 = 0;
    QRectF FZoomRect;
    bool FZoomVisible = false;
    int32_t FZoomIdx1 = 0, FZoomIdx2 = 0;
    int64_t FZoomTS1 = 0, FZoomTS2 = 0;
    bool FUserZoomed = false;
    bool FRightMouse = false, FLeftMouse = false;
    // The times of the first and last shown sample as the header shows them (empty: left out).
    std::string FHeadFrom, FHeadTo;
};

} // namespace mv::MvFMPaintBox
