#include "MvFMPaintBox.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvMessageDlg.h"
#include "MvPaintAxisLine.h"
#include "MvPrintFile.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <QCache>
#include <QCoreApplication>
#include <QFontMetricsF>
#include <QPagedPaintDevice>
#include <QPaintEngine>
#include <QPaintEvent>
#include <QPainter>
#include <QPrintDialog>
#include <QPrinter>
#include <QThread>

#include <fmt/format.h>

#include <algorithm>
#include <bit>
#include <cmath>

namespace mv {

std::string_view NovaDispName(TNovaDisp Disp)
{
    static constexpr std::array<std::string_view, EnumCount<TNovaDisp>> names = {
        _SsdPanel,
        _SsdOsziTime,
        _SsdOsziFFT,
        _SsdVecDiag,
        _SsdLoadFlow,
        "Frequenz-Bänder 2..9 kHz ULE",
        "Frequenz-Bänder 2..9 kHz ULL",
        "Frequenz-Bänder 2..9 kHz IL",
        _SsdHrmULE,
        _SsdHrmULL,
        _SsdHrmIL,
        _SsdIHrmULE,
        _SsdIHrmULL,
        _SsdIHrmIL};
    return names[size_t(Disp) < names.size() ? size_t(Disp) : 0];
}

namespace MvFMPaintBox {

namespace {
// The canvas font in pixels: DejaVu Sans runs wider than the fonts the layouts were made for, so
// 11 px keeps the legends and tiles inside their fixed widths.
constexpr float CCanvasFontPx = 11;
constexpr int64_t CPbMs = 1000000;
constexpr int64_t CPbSec = 1000000000;
} // namespace

const std::array<int64_t, EnumCount<TTimeGrid>> CTimeGridStep = {
    1 * CPbMs,      5 * CPbMs,      10 * CPbMs,     20 * CPbMs,     50 * CPbMs,      100 * CPbMs,     200 * CPbMs,
    500 * CPbMs,    1 * CPbSec,     2 * CPbSec,     5 * CPbSec,     10 * CPbSec,     30 * CPbSec,     60 * CPbSec,
    120 * CPbSec,   300 * CPbSec,   600 * CPbSec,   1800 * CPbSec,  3600 * CPbSec,   21600 * CPbSec,  43200 * CPbSec,
    86400 * CPbSec, 172800 * CPbSec, 604800 * CPbSec, 1728000 * CPbSec};

std::string TMessRec::ClipString() const
{
    const TFormatSettings& fs = UserFormatSettings();
    std::string s = FormatDateTime(fs.ShortDateFormat, UnixToDateTime(tsl / CPbSec), fs) + " " +
                    TMvTimeProgs::NovaTS_to_StrMicSec(tsl);
    for (float v : mv) {
        s += CTab;
        s += FloatToStr(v);
    }
    return s;
}

// ---------------------------------------------------------------------------------------------
// TTimeNorm

void TTimeNorm::SetSclMinMax(int64_t TSMin, int64_t TSMax, float XLeft, float XBer)
{
    FXLeft = XLeft;
    FXBer = XBer;
    FTS_SclMin = TSMin;
    FTS_SclMax = TSMax;
    // An empty or reversed range has no scale: no grid, every stamp on the left edge.
    FTS_Diff = TSMax > TSMin ? TSMax - TSMin : 0;
    FShiftNum = FTS_Diff > 0 ? uint8_t(62 - (63 - std::countl_zero(uint64_t(FTS_Diff)))) : 0;
    SetScaleIdx();
}

void TTimeNorm::SetScaleIdx()
{
    FTimeGrid = gr20day;
    for (size_t g = 0; g < CTimeGridStep.size(); ++g)
        if (uint64_t(CTimeGridStep[g]) * 10 > uint64_t(FTS_Diff)) {
            FTimeGrid = TTimeGrid(g);
            break;
        }
    const int64_t step = CTimeGridStep[FTimeGrid];
    if (FTS_Diff <= 0) {
        FTS_SclStart = FTS_SclMin;
        FSclCount = 0;
        return;
    }
    const int64_t day = FTS_SclMin / CPbSec / 86400 * 86400 * CPbSec;
    FTS_SclStart = day + ((FTS_SclMin - day) / step + 1) * step;
    FSclCount = int32_t(FTS_Diff / step);
    const int64_t last = FTS_SclStart + int64_t(FSclCount) * step;
    if (last < 0 || last < FTS_SclMax) ++FSclCount;
}

float TTimeNorm::TmNorm(int64_t XX) const
{
    if (FTS_Diff <= 0 || XX < FTS_SclMin || XX > FTS_SclMax) return FXLeft;
    const double num = double(uint64_t(XX - FTS_SclMin) << FShiftNum);
    const double den = double(uint64_t(FTS_Diff) << FShiftNum);
    return float(FXLeft + num / den * FXBer);
}

std::string TTimeNorm::TextAt(int64_t Val) const
{
    static constexpr std::array<std::string_view, EnumCount<TTimeGrid>> formats = {
        "hh:nn:ss",    "hh:nn:ss",    "hh:nn:ss",         "hh:nn:ss",         "hh:nn:ss",     "hh:nn:ss",
        "hh:nn:ss",    "hh:nn:ss",    "hh:nn:ss",         "hh:nn:ss",         "hh:nn:ss",     "hh:nn:ss",
        "hh:nn:ss",    "hh:nn:ss",    "hh:nn:ss",         "hh:nn:ss",         "hh:nn:ss",     "hh:nn",
        "dd.mm. hh:nn", "dd.mm. hh:nn", "ddd dd.mm. hh:nn", "ddd dd.mm. hh:nn", "ddd dd.mm.yy", "ddd dd.mm.yy",
        "dd.mm.yy"};
    const TFormatSettings& fs = UserFormatSettings();
    std::string s = FormatDateTime(formats[FTimeGrid], UnixToDateTime(Val / CPbSec), fs);
    if (FTimeGrid < gr1Sec) s += fmt::format(".{:03d}", (Val % CPbSec) / CPbMs);
    return s;
}

std::string TTimeNorm::GetDuration() const
{
    const uint64_t ms = GetTimeRange() / 1000000;
    if (ms < 10000) return fmt::format("{}ms", ms);
    if (ms < 60000) return FltToStrShrt(double(ms) / 1000, ap2) + "sec";
    if (ms < 3600000) return FltToStrShrt(double(ms) / 60000, ap2) + "min";
    if (ms < 86400000) return FltToStrShrt(double(ms) / 3600000, ap2) + "hour";
    return FltToStrShrt(double(ms) / 86400000, ap2) + "days";
}

// ---------------------------------------------------------------------------------------------
// Value axes

void TYNorm::SetScaleIdx()
{
    const double range = FSclMax - FSclMin;
    // Also a range that is not a finite number: no grid.
    if (!(range > 0) || !std::isfinite(range)) {
        FAftPnt = ap0;
        FSclDiff = 0;
        FSclCnt = 0;
        return;
    }
    FAftPnt = CalcDecimalPoint(range);
    if (FFixed >= 1) {
        FSclCnt = FFixed;
        FSclDiff = range / (FFixed + 1);
        FSclStart = FSclMin + FSclDiff;
        return;
    }
    const float d = std::pow(10.0f, std::trunc(std::log10(float(range) / 8.0f)));
    const double ratio = range / d;
    FSclDiff = ratio < 5 ? d / 2.0 : ratio > 10 ? 2.0 * d : d;
    const double n = range / FSclDiff;
    FSclCnt = std::trunc(n) == n ? int32_t(n) - 1 : int32_t(n);
    while (FSclCnt > 12) {
        FSclCnt /= 2;
        FSclDiff *= 2;
    }
    FSclStart = std::trunc((FSclMin + FSclDiff) / FSclDiff) * FSclDiff;
}

void TYNorm::SetSclMinMax(double YBottom, double YBer)
{
    FBotLeft = YBottom;
    FXorYBer = YBer;
    SetScaleIdx();
}

void TYNorm::SetFixed(int32_t N)
{
    FFixed = N;
    SetScaleIdx();
}

TAftPoint TYNorm::CalcDecimalPoint(double Range) { return TAftPoint(std::clamp(5 - int(DecimalPower(Range)), 0, 5)); }

namespace mv_fmpaintbox_detail {
// The places a label of the value axis shows (in its unit with prefix): as many as make its step
// whole, at most three significant digits of the step, and no more than the values hold: they
// are single precision, six digits of the largest value of the axis at most. More would show a
// float's last place ("235,10001 V" for 235.1 on the axis of a flat curve).
TAftPoint PaintBoxLabelPlaces(double step, double largest)
{
    if (!(step > 0) || !std::isfinite(step)) return ap2;
    int places = std::clamp(2 - int(std::floor(std::log10(step))), 0, 5);
    for (int d = 0; d < places; ++d) {
        const double s = step * std::pow(10.0, d);
        if (std::fabs(s - std::round(s)) <= 1e-4 * s) {
            places = d;
            break;
        }
    }
    places = std::max(places, 2);
    if (largest > 0 && std::isfinite(largest)) places = std::min(places, 5 - int(std::floor(std::log10(largest))));
    return TAftPoint(std::clamp(places, 0, 5));
}
} // namespace mv_fmpaintbox_detail

// Two decimals at least; a narrow range gets as many as its steps need, so that no two labels of
// a small scale read alike, and none beyond what the values hold.
std::string TYNorm::TextAt(double Val) const
{
    const double fac = CBasUntFac[FBaseRec.FBaseUnt];
    const TAftPoint places = mv_fmpaintbox_detail::PaintBoxLabelPlaces(
        FSclDiff * fac, std::max({std::fabs(FSclMin), std::fabs(FSclMax), std::fabs(Val)}) * fac);
    return FltToStrShrt(Val, places, FBaseRec.FBaseUnt, FBaseRec.FUnt);
}
std::string TYNorm::TextUntAt(double Val) const { return FltToStrShrt(Val, ap1, FBaseRec.FBaseUnt, FBaseRec.FUnt); }

double TYLinNorm::YNorm(double YY) const
{
    if (!(FSclMax > FSclMin)) return FBotLeft;
    return FBotLeft - (std::clamp(YY, FSclMin, FSclMax) - FSclMin) / (FSclMax - FSclMin) * FXorYBer;
}

double TYLinNorm::InversVal(int32_t YY) const
{
    const double v = FSclMin + (FBotLeft - YY) / FXorYBer * (FSclMax - FSclMin);
    return std::isfinite(v) ? v : FSclMin;
}

double TXLinNorm::YNorm(double XX) const
{
    if (!(FSclMax > FSclMin)) return 0;
    return FBotLeft + std::nearbyint((std::clamp(XX, FSclMin, FSclMax) - FSclMin) / (FSclMax - FSclMin) * FXorYBer);
}

double TXLinNorm::InversVal(int32_t XX) const
{
    const double v = FSclMin + (XX - FBotLeft) / FXorYBer * (FSclMax - FSclMin);
    return std::isfinite(v) ? v : FSclMin;
}

// ---------------------------------------------------------------------------------------------
// TMvPaintBox

TMvPaintBox::TMvPaintBox(QWidget* AOwner) : QWidget(AOwner)
{
    setAttribute(Qt::WA_OpaquePaintEvent);
    setFont(QFont(QStringLiteral("DejaVu Sans")));
}

TMvPaintBox::~TMvPaintBox() = default;

void TMvPaintBox::SetNovaDisp(TNovaDisp Value)
{
    FNovaDisp = Value;
    Changed();
}

std::string TMvPaintBox::GetCaption()
{
    return fmt::format("{} [{}{}]", NovaDispName(FNovaDisp), TMvTimeProgs::NovaTS_to_Str(FTSStart),
                       FClockName.empty() ? std::string() : " " + FClockName);
}

void TMvPaintBox::Changed()
{
    FForceRepaint = true;
    update();
}

namespace {
QString PbText(const std::string& s)
{
    QString q = QString::fromStdString(s);
    q.replace(QLatin1String("\r\n"), QLatin1String("\n"));
    return q;
}
} // namespace

QColor TMvPaintBox::ToQColor(TAlphaColor C) { return QColor::fromRgba(C); }

void TMvPaintBox::SetFontSize(QPainter& Canvas, float Size)
{
    FFontSize = std::max(1.0f, Size);
    QFont f = Canvas.font();
    const int dpi = Canvas.device() ? Canvas.device()->logicalDpiY() : 96;
    f.setPointSizeF(FFontSize * 72.0 / (dpi > 0 ? dpi : 96));
    Canvas.setFont(f);
}

void TMvPaintBox::SetBold(QPainter& Canvas, bool Bold)
{
    QFont f = Canvas.font();
    f.setBold(Bold);
    Canvas.setFont(f);
}

namespace {
struct TPbExtentKey {
    QFont Font;
    int DpiX = 0, DpiY = 0;
    QString Text;
    bool operator==(const TPbExtentKey&) const = default;
};
size_t qHash(const TPbExtentKey& k, size_t seed = 0) { return qHashMulti(seed, k.Font, k.DpiX, k.DpiY, k.Text); }

// The box a text takes in the canvas font. Measuring shapes the text, and a picture measures the
// same few texts at every paint: kept per font, resolution and text (user-interface thread only).
QSizeF PbTextExtent(const QPainter& Canvas, const std::string& Text)
{
    const QPaintDevice* dev = Canvas.device();
    const QString text = PbText(Text);
    const auto measure = [&] {
        const QFontMetricsF fm(Canvas.font(), dev);
        return fm.boundingRect(QRectF(0, 0, 1e6, 1e6), Qt::AlignLeft | Qt::AlignTop, text).size();
    };
    if (!dev || !QCoreApplication::instance() || QThread::currentThread() != QCoreApplication::instance()->thread())
        return measure();
    static QCache<TPbExtentKey, QSizeF> kept(1024);
    TPbExtentKey key{Canvas.font(), dev->logicalDpiX(), dev->logicalDpiY(), text};
    if (const QSizeF* s = kept.object(key)) return *s;
    const QSizeF s = measure();
    kept.insert(std::move(key), new QSizeF(s));
    return s;
}
} // namespace

float TMvPaintBox::TextWidth(const QPainter& Canvas, const std::string& Text)
{
    return float(PbTextExtent(Canvas, Text).width());
}

float TMvPaintBox::TextHeight(const QPainter& Canvas, const std::string& Text)
{
    return float(PbTextExtent(Canvas, Text).height());
}

void TMvPaintBox::FillText(QPainter& Canvas, const QRectF& R, const std::string& Text, Qt::Alignment HAlign,
                           TAlphaColor Col, float Opacity)
{
    // Only the pen and the opacity change: put back by hand, without a copy of the whole state.
    const QPen keep = Canvas.pen();
    const qreal opacity = Canvas.opacity();
    Canvas.setOpacity(Opacity);
    Canvas.setPen(ToQColor(Col));
    Canvas.drawText(R, int(HAlign | Qt::AlignVCenter | Qt::TextDontClip), PbText(Text));
    Canvas.setPen(keep);
    Canvas.setOpacity(opacity);
}

void TMvPaintBox::SetStroke(QPainter& Canvas, float Thickness, TAlphaColor Col, Qt::PenStyle Style)
{
    FStrokeW = Thickness;
    FStrokeCol = Col;
    QPen pen(ToQColor(Col), Thickness, Style, Qt::FlatCap, Qt::MiterJoin);
    Canvas.setPen(pen);
    Canvas.setBrush(Qt::NoBrush);
}

void TMvPaintBox::DrawLine(QPainter& Canvas, QPointF A, QPointF B, float Opacity)
{
    Canvas.setOpacity(Opacity);
    // An axis-parallel grid line goes straight into the picture's pixels where it can.
    if (PaintAxisLine(Canvas, A, B)) {
        Canvas.setOpacity(1);
        return;
    }
    // A translucent upright line is blended row by row, and the raster engine hands every batch
    // of more than about 48 rows to its thread pool in chunks of a few pixels: waking the threads
    // costs many times the blending (most of all when the program shares one processor). Drawn
    // in pieces of 32 rows that meet on pixel edges, it is blended at once, to the same pixels.
    constexpr int CRows = 32;
    const QPen& pen = Canvas.pen();
    const bool translucent = Opacity < 1 || pen.color().alpha() < 255;
    const bool plainPen = pen.style() == Qt::SolidLine && pen.brush().style() == Qt::SolidPattern;
    const bool pixels = Canvas.deviceTransform().isIdentity() && Canvas.paintEngine() &&
                        Canvas.paintEngine()->type() == QPaintEngine::Raster;
    const double top = std::min(A.y(), B.y()), bottom = std::max(A.y(), B.y());
    // Only lines inside the device (a line far beyond it would make pieces without end).
    const bool inside = top >= 0 && Canvas.device() && bottom <= Canvas.device()->height();
    if (translucent && plainPen && pixels && inside && A.x() == B.x() && bottom - top > CRows) {
        for (double y = top; y < bottom;) {
            const double next = std::min(bottom, std::floor(y) + CRows);
            Canvas.drawLine(QPointF(A.x(), y), QPointF(A.x(), next));
            y = next;
        }
    } else {
        Canvas.drawLine(A, B);
    }
    Canvas.setOpacity(1);
}

void TMvPaintBox::DrawRect(QPainter& Canvas, const QRectF& R, float Opacity)
{
    Canvas.setOpacity(Opacity);
    Canvas.setBrush(Qt::NoBrush);
    // A frame is stroked pixel by pixel by the engine; its four sides go straight into the picture.
    if (!PaintAxisFrame(Canvas, R)) Canvas.drawRect(R);
    Canvas.setOpacity(1);
}

void TMvPaintBox::FillRect(QPainter& Canvas, const QRectF& R, TAlphaColor Col, float Opacity)
{
    // fillRect leaves pen and brush alone: only the opacity is put back.
    const qreal opacity = Canvas.opacity();
    if (Opacity != opacity) Canvas.setOpacity(Opacity);
    // The engine fills an antialiased rectangle a pixel or two at a time; bars and boxes go
    // straight into the picture's pixels where they can.
    if (!PaintAxisRect(Canvas, R, ToQColor(Col))) Canvas.fillRect(R, ToQColor(Col));
    if (Opacity != opacity) Canvas.setOpacity(opacity);
}

void TMvPaintBox::PaintCaption(QPainter& Canvas, bool Draw)
{
    if (Draw) ++FPaintCnt;
    FGraphRect = QRectF(0, 0, Width(), Height());
    FCapRect = FGraphRect;
    SetFontSize(Canvas, FFontSize + 2);
    const float h = TextHeight(Canvas, "#");
    FCapRect.setBottom(FGraphRect.top() + h);
    FGraphRect.setTop(FCapRect.bottom());
    FGraphRect.setBottom(Height() - h);
    if (Draw) {
        // Wider than the box, it keeps its beginning (the box's own part) and loses its end.
        std::string cap = ShownCaption();
        if (TextWidth(Canvas, cap) > FCapRect.width())
            cap = QFontMetricsF(Canvas.font(), Canvas.device())
                      .elidedText(QString::fromStdString(cap), Qt::ElideRight, FCapRect.width())
                      .toStdString();
        FillText(Canvas, FCapRect, cap, Qt::AlignHCenter, FStale ? 0xFFD00000 : 0xFF0000FF);
    }
    SetFontSize(Canvas, FFontSize - 2);
    FLabDispLst.clear();
    FTxtW = TextWidth(Canvas, "H");
    FTxtH = TextHeight(Canvas, "#");
}

void TMvPaintBox::PaintNoValues(QPainter& Canvas, const QRectF& R)
{
    FillText(Canvas, R, std::string(SNoValues), Qt::AlignHCenter, FFontCol);
}

void TMvPaintBox::PaintFrame(QPainter& Canvas, const std::function<void()>& Body, float FontDelta,
                             const QImage* Background)
{
    if (FInPaint) return;
    FInPaint = true;
    Canvas.save();
    const float font = FFontSize;
    try {
        if (FontDelta != 0) SetFontSize(Canvas, FFontSize + FontDelta);
        SetStroke(Canvas, 0.3f, 0xFF000000);
        if (Background) {
            // a plain copy: the background is opaque, blending it would give the same pixels slower
            Canvas.setCompositionMode(QPainter::CompositionMode_Source);
            Canvas.drawImage(QPointF(0, 0), *Background);
            Canvas.setCompositionMode(QPainter::CompositionMode_SourceOver);
        } else {
            Canvas.fillRect(QRectF(0, 0, Width(), Height()), ToQColor(0xFFF5F5F5));
        }
        PaintCaption(Canvas);
        Body();
    } catch (const std::exception&) {
        // The picture stays as far as it got; the next paint starts afresh.
    }
    Canvas.restore();
    FFontSize = font;
    if (FPaintNotify) FPaintNotify(this, uint32_t(FPaintCnt));
    FInPaint = false;
}

bool TMvPaintBox::PaintsPicture(const QPainter& Canvas) const { return Canvas.device() == &FBMPMain; }

void TMvPaintBox::PaintLayer(QImage& Layer, const std::function<void(QPainter&)>& Body, float FontDelta)
{
    const QSize sz = FBMPMain.size();
    if (Layer.size() != sz) Layer = QImage(sz, QImage::Format_ARGB32_Premultiplied);
    Layer.fill(ToQColor(0xFFF5F5F5));
    // set up as PaintOn sets up the picture's painter, then as PaintFrame
    const float keepFont = FFontSize;
    QPainter p(&Layer);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    FFontSize = CCanvasFontPx;
    SetFontSize(p, CCanvasFontPx);
    try {
        if (FontDelta != 0) SetFontSize(p, FFontSize + FontDelta);
        SetStroke(p, 0.3f, 0xFF000000);
        p.fillRect(QRectF(0, 0, Width(), Height()), ToQColor(0xFFF5F5F5));
        PaintCaption(p, false);
        Body(p);
    } catch (const std::exception&) {
        // The layer stays as far as it got, as a picture would.
    }
    FFontSize = keepFont;
}

void TMvPaintBox::TextOutC(QPainter& Canvas, const std::string& Text, QPointF P, float, TAlphaColor Col, bool Deferred)
{
    const float tw = TextWidth(Canvas, Text);
    const QRectF r(QPointF(P.x() - tw / 2, P.y()), QPointF(P.x() + tw / 2, P.y() + FTxtH));
    if (!Deferred)
        FillText(Canvas, r, Text, Qt::AlignHCenter, Col);
    else if (ChkInterSect(r))
        FLabDispLst.push_back({r, Text, Col});
}

void TMvPaintBox::TextOutL(QPainter& Canvas, const std::string& Text, QPointF P, float Offs, TAlphaColor Col,
                           bool Deferred)
{
    const float tw = TextWidth(Canvas, Text);
    const float th = TextHeight(Canvas, Text);
    const QRectF r(QPointF(P.x() + FTxtW, P.y() - Offs), QPointF(P.x() + FTxtW + tw, P.y() - Offs + th));
    if (!Deferred)
        FillText(Canvas, r, Text, Qt::AlignLeft, Col);
    else if (ChkInterSect(r))
        FLabDispLst.push_back({r, Text, Col});
}

void TMvPaintBox::TextOutR(QPainter& Canvas, const std::string& Text, QPointF P, float Offs, TAlphaColor Col,
                           bool Deferred)
{
    const float tw = TextWidth(Canvas, Text);
    const float th = TextHeight(Canvas, Text);
    const QRectF r(QPointF(P.x() - FTxtW - tw, P.y() + Offs), QPointF(P.x() - FTxtW, P.y() + Offs + th));
    if (!Deferred)
        FillText(Canvas, r, Text, Qt::AlignRight, Col);
    else if (ChkInterSect(r))
        FLabDispLst.push_back({r, Text, Col});
}

void TMvPaintBox::TextOutLR(QPainter& Canvas, const std::string& Text, QPointF P1, QPointF P2, TAlphaColor Col,
                            bool Deferred)
{
    if (P2.x() > P1.x())
        TextOutR(Canvas, Text, P1, P2.y() > P1.y() ? -FTxtH : 0, Col, Deferred);
    else
        TextOutL(Canvas, Text, P1, P2.y() > P1.y() ? FTxtH : 0, Col, Deferred);
}

void TMvPaintBox::TextOutInvers(QPainter& Canvas, const std::string& Text, QPointF P, TAlphaColor Col)
{
    const float tw = TextWidth(Canvas, Text);
    const QRectF r(QPointF(P.x() - tw / 2, P.y()), QPointF(P.x() + tw / 2, P.y() + FTxtH));
    FillRect(Canvas, r, Col, 0.75f);
    FillText(Canvas, r, Text, Qt::AlignHCenter, 0xFFFFFFFF);
}

bool TMvPaintBox::ChkInterSect(const QRectF& R) const
{
    for (const TLabDisp& l : FLabDispLst)
        if (R.left() < l.RR.right() && R.right() > l.RR.left() && R.top() < l.RR.bottom() && R.bottom() > l.RR.top())
            return false;
    return true;
}

void TMvPaintBox::TextFromLst(QPainter& Canvas)
{
    for (const TLabDisp& l : FLabDispLst) FillText(Canvas, l.RR, l.SS, Qt::AlignHCenter, l.Col);
}

// ---------------------------------------------------------------------------------------------
// Targets

void TMvPaintBox::PaintOn(QPaintDevice& Dev, QSizeF Size)
{
    QPainter p(&Dev);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    p.setFont(font());
    FPaintSize = Size;
    FFontSize = CCanvasFontPx;
    SetFontSize(p, CCanvasFontPx);
    PaintCurves(p);
}

const QImage& TMvPaintBox::Picture()
{
    const QSize sz = size().expandedTo(QSize(1, 1));
    if (FForceRepaint || FBMPMain.size() != sz) {
        if (FBMPMain.size() != sz) FBMPMain = QImage(sz, QImage::Format_ARGB32_Premultiplied);
        FForceRepaint = false;
        if (!CoversPicture()) FBMPMain.fill(ToQColor(0xFFF5F5F5));
        PaintOn(FBMPMain, QSizeF(sz));
    } else if (FPaintNotify) {
        FPaintNotify(this, uint32_t(FPaintCnt));
    }
    return FBMPMain;
}

void TMvPaintBox::paintEvent(QPaintEvent*)
{
    const QImage& img = Picture();
    QPainter p(this);
    p.drawImage(QPointF(0, 0), img);
    PaintOverlay(p);
}

bool TMvPaintBox::PrintTo(QPagedPaintDevice& Printer)
{
    const QSizeF sz(std::max(1, width()), std::max(1, height()));
    QPainter p;
    if (!p.begin(&Printer)) return false;
    const double s = double(Printer.width()) / sz.width();
    p.scale(s, s);
    p.setRenderHint(QPainter::Antialiasing);
    p.setFont(font());
    FPaintSize = sz;
    FFontSize = CCanvasFontPx;
    SetFontSize(p, CCanvasFontPx);
    PaintCurves(p);
    p.end();
    // The next screen paint redraws at the widget's own scale.
    FForceRepaint = true;
    return true;
}

bool TMvPaintBox::PrintWithDialog()
{
    QPrinter printer;
    QPrintDialog dlg(&printer, this);
    if (dlg.exec() != QDialog::Accepted) return false;
    std::string err;
    if (PrintThroughDoor(printer, [this](QPagedPaintDevice& device) { return PrintTo(device); }, err)) return true;
    MessageDlgAsync(err, mtError, mbOK, mbOK, nullptr, this);
    return false;
}

} // namespace MvFMPaintBox
} // namespace mv
