// The plain light style the monitoring graph tests paint with: white areas, black pens and texts,
// light grey buttons (and night shading).
#pragma once

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"

namespace mv::test {

inline void PlainMoniStyle()
{
    TestApp();
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
    FGlobal.StylePenCol = clBlack;
    FGlobal.StyleFontCol = clBlack;
    FGlobal.StyleBtnCol = 0xE8E8E8;
}

} // namespace mv::test
