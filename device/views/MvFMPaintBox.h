// The live-value pictures of the device windows: the base of every paint box (caption strip, graph
// rectangle, text output with overlap-free deferred labels, the picture cached in an image and
// redrawn only when something changed, printing), and the axis classes the curve boxes scale with.
//
// A box paints through a QPainter on any device: its own cached QImage on screen, a PDF page or
// printer, or a test's recording device. Sizes come from the target, so the same picture fits.
//
// Threads: user-interface thread only.
#pragma once

#include "MvEnumWords.h"
#include "MvNovaStruct.h"
#include "MvSet.h"

#include <QFont>
#include <QImage>
#include <QPointF>
#include <QRectF>
#include <QWidget>

#include <array>
#include <bitset>
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

class QPainter;
class QPagedPaintDevice;

namespace mv {

// Display kinds of the live displays and statistics.
MV_ENUM(TNovaDisp, uint8_t, sdPanel, sdOsziTime, sdOsziFFT, sdVecDiag, sdLoadFlow, sdFrqBandULE, sdFrqBandULL,
        sdFrqBandIL, sdHrmULE, sdHrmULL, sdHrmIL, sdIHrmULE, sdIHrmULL, sdIHrmIL);

// The name of a display kind as every caption shows it.
std::string_view NovaDispName(TNovaDisp Disp);

namespace MvFMPaintBox {

MV_ENUM(TPanDispType, uint8_t, pdtMains, pdtHarms, pdtFrqBand);
MV_ENUM(TPanDispCols, uint8_t, pdcMains, pdcVolt, pdcCurrent, pdcFact, pdcHrmU, pdcHrmI, pdcFrqBand);
using TPanDispColSet = TSet<TPanDispCols>;
MV_ENUM(TTimeGrid, uint8_t, gr1ms, gr5ms, gr10ms, gr20ms, gr50ms, gr100ms, gr200ms, gr500ms, gr1Sec, gr2Sec, gr5Sec,
        gr10Sec, gr30Sec, gr1Min, gr2Min, gr5Min, gr10Min, gr30Min, gr1Hour, gr6Hour, gr12Hour, gr24Hour, gr48Hour,
        gr7day, gr20day);
MV_ENUM(TYAxiScl, uint8_t, scLin, scFFT, scPUnt, scLog, scBin);
using TYAxiSclSet = TSet<TYAxiScl>;
MV_ENUM(TVecPointer, uint8_t, vpU1E, vpU2E, vpU3E, vpUNE, vpU12, vpU23, vpU31, vpI1, vpI2, vpI3, vpI0);
MV_ENUM(T4Leiter, uint8_t, lt1, lt2, lt3, lt0);
using T3Leiter = T4Leiter;  // lt1..lt3
MV_ENUM(TStackTyp, uint8_t, stNot, stNorm, stForce);

// ARGB
using TAlphaColor = uint32_t;
using TSingleArray = std::vector<float>;

inline constexpr std::array<std::string_view, 11> CVecPointerName = {"U1E", "U2E", "U3E", "UNE", "U12", "U23",
                                                                      "U31", "I1",  "I2",  "I3",  "IN"};
inline constexpr std::array<std::string_view, 4> C4LeiterName = {"L1", "L2", "L3", "L0"};
inline constexpr std::array<TAlphaColor, 4> C4LeiterColor = {0xFFFFA500, 0xFF008000, 0xFF800080, 0xFF0000FF};
inline constexpr std::array<TAlphaColor, 11> CVecPointerColor = {0xFFFFA500, 0xFF008000, 0xFF800080, 0xFF0000FF,
                                                                  0xFFFFA500, 0xFF008000, 0xFF800080, 0xFFFFA500,
                                                                  0xFF008000, 0xFF800080, 0xFF0000FF};
inline constexpr float CBarWidth3 = 0.5f;
inline constexpr float CBarWidth4 = 0.4f;
// Step of each time grid in nanoseconds.
extern const std::array<int64_t, EnumCount<TTimeGrid>> CTimeGridStep;

// Shown in place of a picture whose values cannot be drawn (no samples, a zero range).
inline constexpr std::string_view SNoValues = "Keine Daten";
inline constexpr std::string_view SStaleValues = " - veraltet (Verbindungsabbruch)";

class TMvPaintBox;
using TPaintNotify = std::function<void(TMvPaintBox* Sender, uint32_t Num)>;
using TMouseNotify = std::function<void(TMvPaintBox* Sender, QPointF P1, QPointF P2, Qt::MouseButton Btn,
                                        Qt::KeyboardModifiers Shift)>;
using TMarkerNotify = std::function<void(TMvPaintBox* Sender, int32_t Mark, int64_t TS,
                                         const std::vector<std::string>& SL, const TSingleArray& Vals)>;

struct TMinMaxRec {
    float MinVal = 0;
    float MaxVal = 0;
    TBaseUnit BasUnt = ba_;
    bool ValInside(float V) const { return MinVal <= V && V <= MaxVal; }
};

struct TLabDisp {
    QRectF RR;
    std::string SS;
    TAlphaColor Col = 0;
};

struct TYBaseRec {
    std::string FSym;
    std::string FGrpSym;
    std::string FUnt;
    TBaseUnit FBaseUnt = ba_;
    static TYBaseRec BaseRect(std::string Sym, std::string GrpSym, std::string Unt, TBaseUnit BaseUnt)
    {
        return TYBaseRec{std::move(Sym), std::move(GrpSym), std::move(Unt), BaseUnt};
    }
};

struct TYRec {
    double FSclMin = 0;
    double FSclMax = 0;
    TAlphaColor FColor = 0;
    TBaseUnit FBaseUnt = ba_;
    std::string FSym;
    std::string FUnt;
    std::string FGrpSym;
};

// One sample row, made on demand from the per-channel arrays of the curve boxes.
struct TMessRec {
    int64_t tsl = 0;
    float XX = 0;
    TSingleArray mv;
    // Short date, the time stamp with microseconds, then a tab and each value.
    std::string ClipString() const;
};

struct TPropertyRect {
    QRectF RR;
    double Min = 0;
    double Max = 0;
    std::string Sym;
    std::string Title;  // what the band's head shows for Sym
    std::string Unt;
    std::bitset<256> CrvSet;
};

struct TMagniAngle {
    float Magn = 0;
    float Angle = 0;
};

using TAllHrmStr = std::array<std::string, 51>;
using TAllHrmRectF = std::array<QRectF, 51>;
using T4LeiterVal = std::array<float, 4>;
using T3LeiterVal = std::array<float, 3>;

// ---------------------------------------------------------------------------------------------
// Axes

// Time axis over linear nanosecond stamps.
class TTimeNorm {
public:
    void SetSclMinMax(int64_t TSMin, int64_t TSMax, float XLeft, float XBer);
    float TmNorm(int64_t XX) const;
    int64_t ScaleAt(int32_t Idx) const { return FTS_SclStart + int64_t(Idx) * CTimeGridStep[FTimeGrid]; }
    std::string TextAt(int64_t Val) const;
    uint64_t GetTimeRange() const { return uint64_t(FTS_SclMax) - uint64_t(FTS_SclMin); }
    std::string GetDuration() const;
    int32_t SclCnt() const { return FSclCount; }
    TTimeGrid TimeGrid() const { return FTimeGrid; }
    uint64_t TimeRange() const { return GetTimeRange(); }

private:
    void SetScaleIdx();
    int64_t FTS_SclMin = 0, FTS_SclMax = 0, FTS_SclStart = 0, FTS_Diff = 0;
    float FXBer = 0, FXLeft = 0;
    TTimeGrid FTimeGrid = gr1ms;
    int32_t FSclCount = 0;
    uint8_t FShiftNum = 0;
};

// Value axis: vertical (TYLinNorm) or horizontal (TXLinNorm).
class TYNorm {
public:
    virtual ~TYNorm() = default;
    void FreeItem() { FBaseRec = TYBaseRec{}; }
    virtual void SetScaleIdx();
    virtual double YNorm(double YY) const = 0;
    virtual double InversVal(int32_t YY) const = 0;
    virtual double ScaleAt(int32_t Idx) const = 0;
    virtual void SetSclMinMax(double YBottom, double YBer);
    void SetFixed(int32_t N);
    bool InScale(double Val) const { return FSclMin <= Val && Val <= FSclMax; }
    bool GetNullLine() const { return FSclMin < 0 && 0 < FSclMax; }
    std::string TextAt(double Val) const;
    std::string TextUntAt(double Val) const;
    // Decimals that tell the grid steps of a range apart: 5 less the range's power of ten, 0..5.
    static TAftPoint CalcDecimalPoint(double Range);

    double SclMin() const { return FSclMin; }
    double SclMax() const { return FSclMax; }
    void SetSclMin(double V) { FSclMin = V; }
    void SetSclMax(double V) { FSclMax = V; }
    double SclDiff() const { return FSclDiff; }
    int32_t SclCnt() const { return FSclCnt; }
    TAftPoint AftPnt() const { return FAftPnt; }
    bool NullLine() const { return GetNullLine(); }

    TYBaseRec FBaseRec;
    TAlphaColor FColor = 0;

protected:
    double FSclMin = 0, FSclMax = 0, FSclDiff = 0, FSclStart = 0, FBotLeft = 0, FXorYBer = 0;
    TAftPoint FAftPnt = ap0;
    int32_t FSclCnt = 0;
    int32_t FFixed = 0;
};

class TYLinNorm : public TYNorm {
public:
    double YNorm(double YY) const override;
    double InversVal(int32_t YY) const override;
    double ScaleAt(int32_t Idx) const override { return FSclStart + FSclDiff * Idx; }
};

class TXLinNorm : public TYLinNorm {
public:
    double YNorm(double XX) const override;
    double InversVal(int32_t XX) const override;
};

// ---------------------------------------------------------------------------------------------
// The box

class TMvPaintBox : public QWidget {
public:
    explicit TMvPaintBox(QWidget* AOwner = nullptr);
    ~TMvPaintBox() override;

    virtual void SetNovaDisp(TNovaDisp Value);
    TNovaDisp NovaDisp() const { return FNovaDisp; }
    virtual std::string GetCaption();
    virtual void ClearData() {}
    // Live values whose link went down: the caption says they are old and is drawn in red.
    void SetStale(bool B) { FStale = B; Changed(); }
    bool Stale() const { return FStale; }
    // The caption as drawn.
    std::string ShownCaption() { return FStale ? GetCaption() + std::string(SStaleValues) : GetCaption(); }
    // Named after the caption's time where another clock shares the screen ("Gerätezeit").
    void SetClockName(std::string N) { FClockName = std::move(N); Changed(); }
    // The displayed values as text lines; false when none were produced.
    virtual bool CopyToClip(std::vector<std::string>& SL) = 0;

    void SetPaintNotify(TPaintNotify N) { FPaintNotify = std::move(N); }
    void SetMouseNotify(TMouseNotify N) { FMouseNotify = std::move(N); }
    void SetFontCol(TAlphaColor C) { FFontCol = C; Changed(); }
    void SetTSStart(const tmStamp_t& TS) { FTSStart = TS; Changed(); }
    const tmStamp_t& TSStart() const { return FTSStart; }
    void SetRefVol(float V) { FRefVol = V; Changed(); }
    void SetRefCur(float V) { FRefCur = V; Changed(); }
    int32_t PaintCnt() const { return FPaintCnt; }
    QRectF GraphRect() const { return FGraphRect; }

    // The whole picture at the given size on any paint device (a recording device in the tests).
    void PaintOn(QPaintDevice& Dev, QSizeF Size);
    // One page: the picture scaled to the page's width, fonts and lines as vector output.
    bool PrintTo(QPagedPaintDevice& Printer);
    // Qt's print dialog, then PrintTo; false when cancelled.
    bool PrintWithDialog();
    // The cached picture, redrawn when marked changed or resized.
    const QImage& Picture();
    // Marks the cached picture as outdated and asks for a repaint.
    void Changed();

protected:
    // Draws the box's whole picture; the size is Width() x Height().
    virtual void PaintCurves(QPainter& Canvas) = 0;
    // Drawn above the cached picture on screen only (rubber band).
    virtual void PaintOverlay(QPainter&) {}
    // True when PaintCurves sets every pixel of the cached picture: it is not cleared first.
    virtual bool CoversPicture() const { return false; }

    void paintEvent(QPaintEvent* Event) override;

    // The paint frame of the panel, harmonics, load-flow and phasor boxes.
    // FontDelta enlarges the canvas font for the whole paint, caption included. A Background (a
    // layer PaintLayer drew) is copied in place of the plain fill; what lies over the caption
    // belongs to the Body then, not to the layer.
    void PaintFrame(QPainter& Canvas, const std::function<void()>& Body, float FontDelta = 0,
                    const QImage* Background = nullptr);
    // The parts of a picture that outlast one set of values, drawn into Layer at the box's size
    // as PaintFrame draws them into the picture, the caption left out: the background of the
    // next pictures. Neither the paint count nor the paint notice see it.
    void PaintLayer(QImage& Layer, const std::function<void(QPainter&)>& Body, float FontDelta = 0);
    // Without Draw only the caption's place and the fonts are set, nothing is drawn or counted.
    void PaintCaption(QPainter& Canvas, bool Draw = true);
    // True while the box draws its own cached picture (not a printer, a PDF or a test's device).
    bool PaintsPicture(const QPainter& Canvas) const;
    // Caption, frame and the "nothing to show" text over the graph rectangle.
    void PaintNoValues(QPainter& Canvas, const QRectF& R);

    void TextOutC(QPainter& Canvas, const std::string& Text, QPointF P, float Offs, TAlphaColor Col, bool Deferred);
    void TextOutL(QPainter& Canvas, const std::string& Text, QPointF P, float Offs, TAlphaColor Col, bool Deferred);
    void TextOutR(QPainter& Canvas, const std::string& Text, QPointF P, float Offs, TAlphaColor Col, bool Deferred);
    void TextOutLR(QPainter& Canvas, const std::string& Text, QPointF P1, QPointF P2, TAlphaColor Col, bool Deferred);
    void TextOutInvers(QPainter& Canvas, const std::string& Text, QPointF P, TAlphaColor Col);
    void TextFromLst(QPainter& Canvas);
    bool ChkInterSect(const QRectF& R) const;

    // Canvas helpers in the vocabulary of the pictures.
    static QColor ToQColor(TAlphaColor C);
    float FontSize() const { return FFontSize; }
    void SetFontSize(QPainter& Canvas, float Size);
    void SetBold(QPainter& Canvas, bool Bold);
    static float TextWidth(const QPainter& Canvas, const std::string& Text);
    static float TextHeight(const QPainter& Canvas, const std::string& Text);
    static void FillText(QPainter& Canvas, const QRectF& R, const std::string& Text, Qt::Alignment HAlign,
                         TAlphaColor Col, float Opacity = 1);
    void SetStroke(QPainter& Canvas, float Thickness, TAlphaColor Col, Qt::PenStyle Style = Qt::SolidLine);
    void DrawLine(QPainter& Canvas, QPointF A, QPointF B, float Opacity);
    void DrawRect(QPainter& Canvas, const QRectF& R, float Opacity);
    static void FillRect(QPainter& Canvas, const QRectF& R, TAlphaColor Col, float Opacity);

    double Width() const { return FPaintSize.width(); }
    double Height() const { return FPaintSize.height(); }

    TPaintNotify FPaintNotify;
    TMouseNotify FMouseNotify;
    QImage FBMPMain;
    TAlphaColor FFontCol = 0xFF000000;
    TAlphaColor FBrush = 0xFFF5F5DC;
    TNovaDisp FNovaDisp = sdPanel;
    QRectF FGraphRect;
    QRectF FCapRect;
    std::vector<TLabDisp> FLabDispLst;
    bool FInPaint = false;
    tmStamp_t FTSStart{};
    float FTxtW = 0;
    float FTxtH = 0;
    float FRefVol = 0;
    float FRefCur = 0;
    int32_t FPaintCnt = 0;
    bool FForceRepaint = true;
    bool FStale = false;
    std::string FClockName;

private:
    float FFontSize = 11;  // the canvas font in pixels
    QSizeF FPaintSize;
    TAlphaColor FStrokeCol = 0xFF000000;
    float FStrokeW = 0.3f;
};

// The box's colour as the canvas takes it.
inline QColor ArgbColor(TAlphaColor C) { return QColor::fromRgba(C); }

} // namespace MvFMPaintBox
} // namespace mv
