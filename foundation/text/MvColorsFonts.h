// Colours and fonts as setting-string fields, colour scales, HTML text, quarter and half-year
// starts, and the daylight-saving switch dates of a year in the PC's time zone.
#pragma once

#include "MvDateTime.h"
#include "MvSet.h"

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

// 0x00BBGGRR (red in the lowest byte), or a system colour: top byte 0xFF, index in the low byte.
using TColor = uint32_t;

inline constexpr TColor clBlack = 0x000000;
inline constexpr TColor clMaroon = 0x000080;
inline constexpr TColor clGreen = 0x008000;
inline constexpr TColor clOlive = 0x008080;
inline constexpr TColor clNavy = 0x800000;
inline constexpr TColor clPurple = 0x800080;
inline constexpr TColor clTeal = 0x808000;
inline constexpr TColor clGray = 0x808080;
inline constexpr TColor clSilver = 0xC0C0C0;
inline constexpr TColor clRed = 0x0000FF;
inline constexpr TColor clLime = 0x00FF00;
inline constexpr TColor clYellow = 0x00FFFF;
inline constexpr TColor clBlue = 0xFF0000;
inline constexpr TColor clFuchsia = 0xFF00FF;
inline constexpr TColor clAqua = 0xFFFF00;
inline constexpr TColor clWhite = 0xFFFFFF;
inline constexpr TColor clMoneyGreen = 0xC0DCC0;
inline constexpr TColor clSkyBlue = 0xF0CAA6;
inline constexpr TColor clCream = 0xF0FBFF;
inline constexpr TColor clMedGray = 0xA4A0A0;
inline constexpr TColor clNone = 0x1FFFFFFF;
inline constexpr TColor clDefault = 0x20000000;
inline constexpr TColor clSystemColor = 0xFF000000;
inline constexpr TColor clScrollBar = clSystemColor | 0;
inline constexpr TColor clBackground = clSystemColor | 1;
inline constexpr TColor clActiveCaption = clSystemColor | 2;
inline constexpr TColor clInactiveCaption = clSystemColor | 3;
// Named "clMenu" in colour texts; the identifier clMenu is the command-line switch.
inline constexpr TColor clMenuColor = clSystemColor | 4;
inline constexpr TColor clWindow = clSystemColor | 5;
inline constexpr TColor clWindowFrame = clSystemColor | 6;
inline constexpr TColor clMenuText = clSystemColor | 7;
inline constexpr TColor clWindowText = clSystemColor | 8;
inline constexpr TColor clCaptionText = clSystemColor | 9;
inline constexpr TColor clActiveBorder = clSystemColor | 10;
inline constexpr TColor clInactiveBorder = clSystemColor | 11;
inline constexpr TColor clAppWorkSpace = clSystemColor | 12;
inline constexpr TColor clHighlight = clSystemColor | 13;
inline constexpr TColor clHighlightText = clSystemColor | 14;
inline constexpr TColor clBtnFace = clSystemColor | 15;
inline constexpr TColor clBtnShadow = clSystemColor | 16;
inline constexpr TColor clGrayText = clSystemColor | 17;
inline constexpr TColor clBtnText = clSystemColor | 18;
inline constexpr TColor clInactiveCaptionText = clSystemColor | 19;
inline constexpr TColor clBtnHighlight = clSystemColor | 20;
inline constexpr TColor cl3DDkShadow = clSystemColor | 21;
inline constexpr TColor cl3DLight = clSystemColor | 22;
inline constexpr TColor clInfoText = clSystemColor | 23;
inline constexpr TColor clInfoBk = clSystemColor | 24;
inline constexpr TColor clHotLight = clSystemColor | 26;
inline constexpr TColor clGradientActiveCaption = clSystemColor | 27;
inline constexpr TColor clGradientInactiveCaption = clSystemColor | 28;
inline constexpr TColor clMenuHighlight = clSystemColor | 29;
inline constexpr TColor clMenuBar = clSystemColor | 30;

constexpr uint8_t GetRValue(TColor c) { return static_cast<uint8_t>(c & 0xFF); }
constexpr uint8_t GetGValue(TColor c) { return static_cast<uint8_t>((c >> 8) & 0xFF); }
constexpr uint8_t GetBValue(TColor c) { return static_cast<uint8_t>((c >> 16) & 0xFF); }
constexpr TColor RGB(uint8_t r, uint8_t g, uint8_t b) { return TColor(r) | (TColor(g) << 8) | (TColor(b) << 16); }

// A system colour as its RGB value (the light desktop scheme); other colours unchanged.
TColor ColorToRGB(TColor c);
// The colour's name ("clRed") or "$" and eight hexadecimal digits.
std::string ColorToString(TColor c);
bool IdentToColor(std::string_view ident, TColor& c);
// A colour name or a number (decimal, or hexadecimal behind "$"); the default for the empty
// text or anything else.
TColor StrToColDef(std::string_view text, TColor def);
// Cuts the next ";" field and reads it with StrToColDef.
TColor ColorFromStr(std::string& s, TColor def);

enum TFontStyle : uint8_t { fsBold, fsItalic, fsUnderline, fsStrikeOut };
using TFontStyles = TSet<TFontStyle, 4>;

inline constexpr std::string_view CStdFont = "Segoe UI";

// A font as a value.
struct TFontRec {
    std::string Name;
    int32_t Size = 8;
    TColor Color = clWindowText;
    TFontStyles Style;
    friend bool operator==(const TFontRec&, const TFontRec&) = default;
};

// "name;size;colour" followed by ";bold", ";italic", ";under", ";strike" for each style.
std::string FontToStr(const TFontRec& font);
TFontRec StrToFontRec(std::string_view text);
void AssignFontRec(TFontRec& font, const TFontRec& rec);

// Colour of a step on the scale between two (or over a middle to a third) colour.
TColor ColFromSteps(TColor c0, TColor c1, int32_t steps, int32_t step);
TColor ColFromSteps(TColor c0, TColor c1, TColor c2, int32_t steps, int32_t step);
// Colour at position 0..1 on the scale through all colours; std::invalid_argument for fewer
// than two colours.
TColor ColorsBetween(const std::vector<TColor>& colors, double x);

std::string EncodeForHTML(std::string_view text);

TDateTime StartOfTheQuarter(TDateTime dt);
TDateTime StartOfTheHalfYear(TDateTime dt);
// The local moments at which summer time begins and ends in `year` in the PC's time zone (the
// zone of TM); false, outputs untouched, when the zone has no daylight saving that year.
bool GetSoWiOfAYear(uint16_t year, TDateTime& start, TDateTime& stop);

} // namespace mv
