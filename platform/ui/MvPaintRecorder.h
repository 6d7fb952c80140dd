// A paint device that draws nothing and keeps what was painted on it, where and in which colours:
// lines, rectangles, polygons, ellipses, points, texts and pictures, in device coordinates. Tests
// of graphs and paint boxes paint into it with the same code that paints the screen and check the
// records instead of pixels.
#pragma once

#include <QColor>
#include <QPaintDevice>
#include <QPolygonF>
#include <QRectF>
#include <QSize>
#include <QString>

#include <memory>
#include <vector>

namespace mv {

struct TPaintRecord {
    enum TKind : uint8_t { prLine, prRect, prPolygon, prPolyline, prEllipse, prPoint, prText, prImage, prPath };
    TKind Kind = prLine;
    QRectF Box;        // bounding box in device coordinates (for a text: its ink cell, rotated)
    QPolygonF Points;  // the points of lines, polylines and polygons (a line: its two ends)
    QString Text;
    QColor Pen;        // invalid when the pen draws nothing
    qreal PenWidth = 0;
    Qt::PenStyle PenStyle = Qt::SolidLine;
    QColor Brush;      // invalid when nothing is filled
    QString FontFamily;
    qreal FontSize = 0;  // points
    bool Bold = false;
    qreal Rotation = 0;  // degrees, counter-clockwise as seen on the screen
};

class TMvPaintRecorder : public QPaintDevice {
public:
    explicit TMvPaintRecorder(QSize size, int dpi = 96);
    ~TMvPaintRecorder() override;

    QPaintEngine* paintEngine() const override;

    const std::vector<TPaintRecord>& Records() const { return FRecords; }
    std::vector<TPaintRecord> Of(TPaintRecord::TKind kind) const;
    // The first text record that contains `part`, or nullptr.
    const TPaintRecord* FindText(const QString& part) const;
    // One line per record ("text 10,20 12x14 #ff0000 'abc'"), for failure messages.
    QString Dump() const;
    void Clear() { FRecords.clear(); }

protected:
    int metric(PaintDeviceMetric m) const override;

private:
    friend class TMvRecordingEngine;
    QSize FSize;
    int FDpi;
    std::vector<TPaintRecord> FRecords;
    std::unique_ptr<QPaintEngine> FEngine;
};

} // namespace mv
