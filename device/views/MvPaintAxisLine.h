// Grid lines of the paint boxes: a horizontal or vertical hairline drawn straight into a picture
// with the pixels QPainter::drawLine gives it. Qt's raster engine blends an antialiased
// horizontal hairline two pixels at a time and hands each 128 rows of a vertical one to its
// worker threads; a picture of a hundred grid lines spent most of its time there.
#pragma once

#include <QPointF>

class QPainter;

namespace mv::MvFMPaintBox {

// Draws the line A-B as Canvas.drawLine(A, B) would, where it can: a horizontal or vertical line
// inside an image of 32-bit premultiplied pixels that the painter draws on unclipped and
// untransformed, antialiased, with a solid flat-capped pen of at most one pixel. False (nothing
// drawn) otherwise, or when the pen's pixels (colour, width, opacity) did not come out as Qt's
// own in a trial; the caller draws then.
bool PaintAxisLine(QPainter& Canvas, QPointF A, QPointF B);

} // namespace mv::MvFMPaintBox
