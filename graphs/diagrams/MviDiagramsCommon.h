// What the special diagrams share in painting: a rectangle by its four edges (right and bottom
// are lines of the frame, as the diagrams measure them), the "#" cell of the canvas, and truncation
// that never meets a NaN.
#pragma once

#include "MvCanvas.h"
#include "MviGraphNorms.h"

#include <QPoint>
#include <QRect>

#include <cmath>

namespace mv {

struct TDiagEdges {
    int L = 0, T = 0, R = 0, B = 0;
    int W() const { return R - L; }
    int H() const { return B - T; }
    static TDiagEdges Of(const QRect& r) { return {r.left(), r.top(), r.left() + r.width(), r.top() + r.height()}; }
    TDiagEdges Shrunk(int dx, int dy) const { return {L + dx, T + dy, R - dx, B - dy}; }
    bool Valid() const { return R > L && B > T; }
};

// Width and height of "#" and the font size the diagram paints in.
struct TDiagCell {
    int cw = 1, ch = 1, fs = 8;
    static TDiagCell Of(TMvCanvas& Can)
    {
        const QSize e = Can.TextExtent(QStringLiteral("#"));
        return {e.width() > 0 ? e.width() : 1, e.height() > 0 ? e.height() : 1, Can.Font.Size};
    }
};

// Toward zero; 0 for a value that is not a number.
inline int DiagTrunc(double v) { return std::isfinite(v) ? static_cast<int>(std::trunc(v)) : 0; }

// The outline of E as a closed line through its corners.
inline void DiagFrame(TMvCanvas& Can, const TDiagEdges& E)
{
    const QPoint pts[] = {{E.L, E.T}, {E.R, E.T}, {E.R, E.B}, {E.L, E.B}, {E.L, E.T}};
    Can.Polyline(pts);
}

// Every grid value of the norm that lies on its scale (the last one may sit on the maximum).
template <class F>
void DiagForGrid(const TYNorm& N, F Each)
{
    const double eps = N.SclDiff() * 1e-6;
    for (int32_t i = 0; i <= N.SclCnt(); ++i) {
        const double v = N.ScaleAt(i);
        if (v >= N.SclMin() - eps && v <= N.SclMax() + eps) Each(v);
    }
}

inline TMvPen DiagPen(TColor c, int width, TPenStyle style) { return TMvPen{c, width, style, pmCopy, {}}; }

// A filled point of 3 x 3 pixels around (x, y) in the colour of pen and brush.
inline void DiagPixel(TMvCanvas& Can, int x, int y, TColor col)
{
    Can.Pen = DiagPen(col, 1, psSolid);
    Can.Brush = TMvBrush{col, bsSolid};
    Can.FillRect(QRect(x - 1, y - 1, 3, 3));
}

} // namespace mv
