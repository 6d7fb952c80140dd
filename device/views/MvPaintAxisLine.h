// Grid lines, frames and bars of the paint boxes: a horizontal or vertical hairline, a frame of
// four of them, or a filled rectangle, drawn straight into a picture with the pixels QPainter
// gives it. Qt's raster engine blends an antialiased horizontal hairline two pixels at a time and
// hands each 128 rows of a vertical one to its worker threads; a picture of a hundred grid lines
// spent most of its time there. It strokes a frame pixel by pixel, and fills an antialiased
// rectangle as runs of a pixel or two, each handed on alone: the two hundred bars of a harmonics
// picture and its frame took over half of the picture's time.
#pragma once

#include <QPointF>

class QColor;
class QPainter;
class QRectF;

namespace mv::MvFMPaintBox {

// Draws the line A-B as Canvas.drawLine(A, B) would, where it can: a horizontal or vertical line
// inside an image of 32-bit premultiplied pixels that the painter draws on unclipped and
// untransformed, antialiased, with a solid flat-capped pen of at most one pixel. False (nothing
// drawn) otherwise, or when the pen's pixels (colour, width, opacity) did not come out as Qt's
// own in a trial; the caller draws then.
bool PaintAxisLine(QPainter& Canvas, QPointF A, QPointF B);

// Draws the rectangle R unfilled as Canvas.drawRect(R) would with no brush, where its four sides
// can be drawn as above and the pen's frames came out as Qt's own in a trial; false (nothing
// drawn) otherwise.
bool PaintAxisFrame(QPainter& Canvas, const QRectF& R);

// Fills R with C as Canvas.fillRect(R, C) would, where it can: R of a width and height above 0
// and more than one pixel column, inside an image painted on as above. False (nothing drawn)
// otherwise, or when the colour at the painter's opacity did not come out as Qt's own in a
// trial; the caller fills then.
bool PaintAxisRect(QPainter& Canvas, const QRectF& R, const QColor& C);

} // namespace mv::MvFMPaintBox
