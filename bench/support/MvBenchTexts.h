// The texts of a picture, taken from one drawing of it into the paint recorder, so that a reference
// drawn with a bare QPainter writes the same texts in the same fonts and colours at the same places.
#pragma once

#include "MvPaintRecorder.h"

#include <benchmark/benchmark.h>

#include <QFont>
#include <QFontMetrics>
#include <QPainter>

#include <functional>
#include <vector>

namespace mv::bench {

struct TBenchText {
    QString Text;
    QPointF At;  // top left of its cell
    QFont Font;
    QColor Pen;
    qreal Rotation;  // degrees, counter-clockwise
};

inline std::vector<TBenchText> PictureTexts(QSize size, const std::function<void(QPaintDevice&)>& paint)
{
    TMvPaintRecorder rec(size);
    paint(rec);
    std::vector<TBenchText> out;
    for (const TPaintRecord& r : rec.Of(TPaintRecord::prText)) {
        QFont f(r.FontFamily);
        f.setPointSizeF(r.FontSize > 0 ? r.FontSize : 8);
        f.setBold(r.Bold);
        out.push_back({r.Text, r.Box.topLeft(), f, r.Pen.isValid() ? r.Pen : QColor(Qt::black), r.Rotation});
    }
    return out;
}

// Each text measured, as a label is before it is placed, and drawn.
inline void DrawPictureTexts(QPainter& p, const std::vector<TBenchText>& texts)
{
    for (const TBenchText& t : texts) {
        p.setFont(t.Font);
        p.setPen(t.Pen);
        const QFontMetrics fm = p.fontMetrics();
        benchmark::DoNotOptimize(fm.horizontalAdvance(t.Text));
        if (t.Rotation == 0) {
            p.drawText(QPointF(t.At.x(), t.At.y() + fm.ascent()), t.Text);
            continue;
        }
        p.save();
        p.translate(t.At);
        p.rotate(-t.Rotation);
        p.drawText(QPointF(0, fm.ascent()), t.Text);
        p.restore();
    }
}

} // namespace mv::bench
