// A drawing helper shared by the topology view and the phasor diagram.
#pragma once

#include "MvCanvas.h"

namespace mv {

inline TMvPen TopoPen(TColor col, int width, TPenStyle style)
{
    TMvPen p;
    p.Color = col;
    p.Width = width;
    p.Style = style;
    return p;
}

} // namespace mv
