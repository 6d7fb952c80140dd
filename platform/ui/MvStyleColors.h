// The program's style colours for controls that may run in a host that never set a style: there
// the colours are still zero (black on black), so the palette's colours stand in.
#pragma once

#include "MvGlobalInfo.h"
#include "MvUiMisc.h"

#include <QGuiApplication>
#include <QPalette>

namespace mv {

inline bool StyleColorsSet() { return !FGlobal.StyleName.empty() || FGlobal.StyleBackCol != 0 || FGlobal.StyleBtnCol != 0; }
inline TColor StyleOrPalette(TColor style, QPalette::ColorRole role)
{
    return StyleColorsSet() ? style : FromQColor(QGuiApplication::palette().color(role));
}
inline TColor StyleBackColor() { return StyleOrPalette(FGlobal.StyleBackCol, QPalette::Base); }
inline TColor StyleEndColor() { return StyleOrPalette(FGlobal.StyleEndCol, QPalette::Window); }
inline TColor StyleBtnColor() { return StyleOrPalette(FGlobal.StyleBtnCol, QPalette::Button); }
inline TColor StylePenColor() { return StyleOrPalette(FGlobal.StylePenCol, QPalette::ButtonText); }
inline TColor StyleFontColor() { return StyleOrPalette(FGlobal.StyleFontCol, QPalette::WindowText); }

} // namespace mv
