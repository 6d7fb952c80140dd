/*
 * Draws one curve from a run of pixel points, in a style chosen by MakeCurvePainter: dots, direct
 * lines, steps or an area filled to a zero line. A caller reserves with SetPntLen, opens with
 * PaintFirst, feeds the points and ends with PaintAll, which draws what is still pending. The line
 * and area painters gather the points of one pixel column and store its envelope, so dense data
 * costs few points. The binary painter instead draws bit states through PaintNextBin.
 */
#include "MviCurvePaint.h"

#include "MvGlobalInfo.h"

#include <cmath>

namespace mv {

// --- TPaintCrv ---

void TPaintCrv::SetPntLen(int32_t N)
{
    // N is a reservation, not a limit; more points simply make the vector grow.
    FPoints.clear();
    FPoints.reserve(size_t(std::max(N, 0)));
    FPos = 0;
}

void TPaintCrv::PaintFirst(QPoint PP, int32_t Y0)
{
    FBgCol = FCan ? FCan->Brush.Color : clWhite;
    FYNull = Y0;
    FSkipPnt = PP;
    FPos = 0, FSkip = 0, FMove = 0;
    FMissed = false;
}

void TPaintCrv::PaintNext(QPoint PP)
{
    if (Missing(PP)) return;
    FSkipPnt = PP;
    ++FPos;
}

void TPaintCrv::PaintNextEach(const int32_t* X, const int32_t* Y, int32_t N)
{
    for (int32_t i = 0; i < N; ++i) PaintNext(QPoint(X[i], Y[i]));
}

void TPaintCrv::PaintAll()
{
    FPoints.clear();
    FPoints.shrink_to_fit();
    FPos = 0;
}

// --- TPaintCrvPoint ---

void TPaintCrvPoint::Dot(QPoint PP)
{
    // QRect built from two points includes both corners, so the dot is 3 x 3 pixels.
    if (FCan) FCan->Ellipse(QRect(QPoint(PP.x() - 1, PP.y() - 1), QPoint(PP.x() + 1, PP.y() + 1)));
}

void TPaintCrvPoint::PaintFirst(QPoint PP, int32_t Y0)
{
    TPaintCrv::PaintFirst(PP, Y0);
    FPixCol = FCan ? FCan->Pen.Color : clBlack;
    Dot(PP);
}

void TPaintCrvPoint::PaintNext(QPoint PP)
{
    if (Missing(PP)) return;  // no dot
    // A dot on the pixel of the last one adds nothing.
    if (PP == FSkipPnt) {
        ++FSkip;
        return;
    }
    Dot(PP);
    // The base call makes PP the last drawn point, which the comparison above relies on.
    TPaintCrv::PaintNext(PP);
}

// --- column envelope ---

void TPaintCrvColumns::StartColumn(QPoint PP)
{
    FColOpen = true;
    FColX = PP.x();
    FColFirst = FColMin = FColMax = FColLast = PP.y();
    FColCnt = FColMinAt = FColMaxAt = 0;
}

// Reduces a column to its first, lowest, highest and last Y, with the extremes in the order they
// occurred. First 10, low 3, then high 20 and last 12 store 10, 3, 20, 12. A value equal to the
// one just stored is dropped, so a flat column stores one point.
void TPaintCrvColumns::EmitColumn()
{
    if (!FColOpen) return;
    FColOpen = false;
    int32_t lastY = FColFirst;
    Store(QPoint(FColX, FColFirst));
    auto add = [&](int32_t y) {
        if (y == lastY) return;
        Store(QPoint(FColX, y));
        lastY = y;
    };
    if (FColMinAt <= FColMaxAt) {
        add(FColMin);
        add(FColMax);
    } else {
        add(FColMax);
        add(FColMin);
    }
    add(FColLast);
}

void TPaintCrvColumns::PaintFirst(QPoint PP, int32_t Y0)
{
    TPaintCrv::PaintFirst(PP, Y0);
    StartColumn(PP);
    FPos = 1;
}

void TPaintCrvColumns::PaintNextElsewhere(QPoint PP)
{
    if (!Continues(PP)) {
        ++FMove;
        FMissed = false;
        // The open column still belongs to the old run, so it must be stored before BreakRun draws
        // that run; the new column opens afterwards.
        EmitColumn();
        BreakRun(PP);
        StartColumn(PP);
        FSkipPnt = PP;
        FPos = 1;
        return;
    }
    if (PP == FSkipPnt) {
        ++FSkip;
        return;
    }
    EmitColumn();
    StartColumn(PP);
    TPaintCrv::PaintNext(PP);
}

void TPaintCrvColumns::PaintNextEach(const int32_t* X, const int32_t* Y, int32_t N)
{
    // The qualified name binds the call to this class, so an override of PaintNext further down
    // would not be reached from here.
    for (int32_t i = 0; i < N; ++i) TPaintCrvColumns::PaintNext(QPoint(X[i], Y[i]));
}

void TPaintCrvColumns::PaintAll()
{
    // The last column is still pending, so it must be stored before drawing, and drawing must come
    // before the points are released.
    EmitColumn();
    DrawRun();
    TPaintCrv::PaintAll();
}

// --- TPaintCrvLinDir, TPaintCrvLinEck ---

void TPaintCrvLinDir::DrawRun()
{
    if (FCan && FPoints.size() >= 2) FCan->Polyline(FPoints);
}

void TPaintCrvLinDir::BreakRun(QPoint)
{
    DrawRun();
    FPoints.clear();
}

void TPaintCrvLinEck::SetPntLen(int32_t N)
{
    // N values need N - 1 corners between them: 5 values make 9 points.
    TPaintCrv::SetPntLen(2 * std::max(N, 1) - 1);
}

void TPaintCrvLinEck::Store(QPoint PP)
{
    // Each value holds until its own time: vertical at the previous X, then across.
    if (!FPoints.empty() && FPoints.back().x() != PP.x()) FPoints.emplace_back(FPoints.back().x(), PP.y());
    FPoints.push_back(PP);
}

// --- TPaintCrvPolygon ---

void TPaintCrvPolygon::SetPntLen(int32_t)
{
    FMaxLen = 100;
    TPaintCrv::SetPntLen(FMaxLen + 2);
}

void TPaintCrvPolygon::PaintFirst(QPoint PP, int32_t Y0)
{
    TPaintCrvColumns::PaintFirst(PP, Y0);
    if (FCan) {
        FCan->Brush.Color = FCan->Pen.Color;
        FCan->Brush.Style = bsSolid;
    }
    // Clearing loses nothing: the first point waits in the open column and is stored after this
    // base point.
    FPoints.clear();
    FPoints.emplace_back(PP.x(), FYNull);
}

// Drops the outline to the zero line below the last point and fills it. With Restart the next
// piece begins on that same edge, so a long area split into pieces shows no gap. Fewer than two
// points enclose nothing.
void TPaintCrvPolygon::CloseSegment(bool Restart)
{
    if (FPoints.size() < 2) return;
    const QPoint last = FPoints.back();
    FPoints.emplace_back(last.x(), FYNull);
    if (FCan) FCan->Polygon(FPoints);
    FPoints.clear();
    if (Restart) {
        FPoints.emplace_back(last.x(), FYNull);
        FPoints.push_back(last);
    }
}

void TPaintCrvPolygon::Store(QPoint PP)
{
    if (int32_t(FPoints.size()) >= FMaxLen) CloseSegment(true);
    FPoints.push_back(PP);
}

void TPaintCrvPolygon::BreakRun(QPoint PP)
{
    CloseSegment(false);
    // CloseSegment returns early when just the base point is there, so the list is cleared here
    // too.
    FPoints.clear();
    FPoints.emplace_back(PP.x(), FYNull);
}

void TPaintCrvPolygon::DrawRun() { CloseSegment(false); }

// --- TPaintCrvBinary ---

void TPaintCrvBinary::SetSelBin(const TUInt32BitSet& SB)
{
    FSelBin = SB;
    FSelNum = int32_t(SB.Count());
}

void TPaintCrvBinary::SetColNum(int32_t Idx, int32_t Col)
{
    if (Idx >= 0 && Idx < 32) FBinCol[size_t(Idx)] = FGlobal.GetColorCurve(Col, 0);
}

void TPaintCrvBinary::PaintFirst(QPoint PP, int32_t MM)
{
    TPaintCrv::PaintFirst(PP, MM);
    FBinBar = FCan ? int32_t(std::trunc(0.25 * FCan->TextHeight(QStringLiteral("#")))) : 0;
    FNewNum = 0;
    FLastMM = uint32_t(MM);
    FTop = PP.y();
}

void TPaintCrvBinary::PaintNextBin(int32_t XX, uint32_t MM, bool Last)
{
    // A state is drawn when it ends, with the mask that held since FSkipPnt. The final stretch
    // therefore needs a call with Last set, even if the mask has not changed.
    if (!Last && MM == FLastMM) return;
    // Spreads the selected bits evenly: a height of 100 with 3 bits puts them at 25, 50 and 75
    // below FTop.
    const double dy = double(FYBer) / (FSelNum + 1);
    int32_t k = 0;
    for (uint8_t i = 0; i < 32; ++i) {
        if (!FSelBin.Test(i)) continue;
        const int32_t y = int32_t(std::trunc(dy * (k + 1))) + FTop;
        ++k;
        if (!FCan) continue;
        FCan->Pen.Color = FBinCol[i];
        if ((FLastMM >> i) & 1u) {
            FCan->Brush.Color = FCan->Pen.Color;
            FCan->Brush.Style = bsSolid;
            // The right corner is inclusive, so XX - 1 keeps the bar off the next state's first
            // pixel; the check avoids an inverted rectangle for an empty stretch.
            if (XX > FSkipPnt.x()) FCan->FillRect(QRect(QPoint(FSkipPnt.x(), y - FBinBar), QPoint(XX - 1, y - 1)));
        } else {
            FCan->Line(FSkipPnt.x(), y, XX, y);
        }
    }
    ++FNewNum;
    FLastMM = MM;
    FSkipPnt.setX(XX);
}

std::unique_ptr<TPaintCrv> MakeCurvePainter(TCrvStyle Sty)
{
    switch (Sty) {
    case stPoint: return std::make_unique<TPaintCrvPoint>();
    case stLinEck: return std::make_unique<TPaintCrvLinEck>();
    case stPoly: return std::make_unique<TPaintCrvPolygon>();
    // Any other style falls back to direct lines. TPaintCrvBinary is not returned for any style.
    default: return std::make_unique<TPaintCrvLinDir>();
    }
}

} // namespace mv
