// The plain light style the monitoring graph tests paint with: white areas, black pens and texts,
// light grey buttons (and night shading); and a recording of what a graph paints.
#pragma once

#include "MvCanvas.h"
#include "MvGlobalInfo.h"
#include "MvPaintRecorder.h"
#include "MvQtTestSupport.h"

#include <gtest/gtest.h>

#include <memory>

namespace mv::test {

inline void PlainMoniStyle()
{
    TestApp();
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
    FGlobal.StylePenCol = clBlack;
    FGlobal.StyleFontCol = clBlack;
    FGlobal.StyleBtnCol = 0xE8E8E8;
}

// What the graph paints into a recorder of its own size.
template <class G>
std::unique_ptr<TMvPaintRecorder> PaintGraph(G& g)
{
    auto rec = std::make_unique<TMvPaintRecorder>(g.size());
    TMvCanvas can(rec.get());
    EXPECT_TRUE(g.ZeichneBild(can, QRect(QPoint(0, 0), g.size()), false));
    return rec;
}

} // namespace mv::test
