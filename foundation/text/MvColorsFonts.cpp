#include "MvColorsFonts.h"

#include "MvEnumWords.h"
#include "MvSettingStr.h"
#include "MvTimeProgs.h"

#include <date/tz.h>
#include <fmt/format.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <stdexcept>

namespace mv {

namespace {

struct TColorName {
    TColor Color;
    std::string_view Name;
};

constexpr std::array<TColorName, 52> CColorNames = {{
    {clBlack, "clBlack"}, {clMaroon, "clMaroon"}, {clGreen, "clGreen"}, {clOlive, "clOlive"},
    {clNavy, "clNavy"}, {clPurple, "clPurple"}, {clTeal, "clTeal"}, {clGray, "clGray"},
    {clSilver, "clSilver"}, {clRed, "clRed"}, {clLime, "clLime"}, {clYellow, "clYellow"},
    {clBlue, "clBlue"}, {clFuchsia, "clFuchsia"}, {clAqua, "clAqua"}, {clWhite, "clWhite"},
    {clMoneyGreen, "clMoneyGreen"}, {clSkyBlue, "clSkyBlue"}, {clCream, "clCream"}, {clMedGray, "clMedGray"},
    {clActiveBorder, "clActiveBorder"}, {clActiveCaption, "clActiveCaption"}, {clAppWorkSpace, "clAppWorkSpace"},
    {clBackground, "clBackground"}, {clBtnFace, "clBtnFace"}, {clBtnHighlight, "clBtnHighlight"},
    {clBtnShadow, "clBtnShadow"}, {clBtnText, "clBtnText"}, {clCaptionText, "clCaptionText"},
    {clDefault, "clDefault"}, {clGradientActiveCaption, "clGradientActiveCaption"},
    {clGradientInactiveCaption, "clGradientInactiveCaption"}, {clGrayText, "clGrayText"},
    {clHighlight, "clHighlight"}, {clHighlightText, "clHighlightText"}, {clHotLight, "clHotLight"},
    {clInactiveBorder, "clInactiveBorder"}, {clInactiveCaption, "clInactiveCaption"},
    {clInactiveCaptionText, "clInactiveCaptionText"}, {clInfoBk, "clInfoBk"}, {clInfoText, "clInfoText"},
    {clMenuColor, "clMenu"}, {clMenuBar, "clMenuBar"}, {clMenuHighlight, "clMenuHighlight"}, {clMenuText, "clMenuText"},
    {clNone, "clNone"}, {clScrollBar, "clScrollBar"}, {cl3DDkShadow, "cl3DDkShadow"}, {cl3DLight, "cl3DLight"},
    {clWindow, "clWindow"}, {clWindowFrame, "clWindowFrame"}, {clWindowText, "clWindowText"},
}};

// The light desktop scheme, by system colour index.
constexpr std::array<TColor, 31> CSysColors = {
    RGB(200, 200, 200), RGB(0, 0, 0),       RGB(153, 180, 209), RGB(191, 205, 219), RGB(240, 240, 240),
    RGB(255, 255, 255), RGB(100, 100, 100), RGB(0, 0, 0),       RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(180, 180, 180), RGB(244, 247, 252), RGB(171, 171, 171), RGB(0, 120, 215),   RGB(255, 255, 255),
    RGB(240, 240, 240), RGB(160, 160, 160), RGB(109, 109, 109), RGB(0, 0, 0),       RGB(0, 0, 0),
    RGB(255, 255, 255), RGB(105, 105, 105), RGB(227, 227, 227), RGB(0, 0, 0),       RGB(255, 255, 225),
    RGB(0, 0, 0),       RGB(0, 102, 204),   RGB(185, 209, 234), RGB(215, 228, 242), RGB(0, 120, 215),
    RGB(240, 240, 240),
};

int Channel(TColor c, int k)
{
    return static_cast<int>((c >> (8 * k)) & 0xFF);
}

TColor FromChannels(const int ch[3])
{
    auto clamp = [](int v) { return static_cast<TColor>(v < 0 ? 0 : (v > 255 ? 255 : v)); };
    return clamp(ch[0]) | (clamp(ch[1]) << 8) | (clamp(ch[2]) << 16);
}

} // namespace

TColor ColorToRGB(TColor c)
{
    if (c & 0x80000000u) {
        const TColor idx = c & 0xFF;
        return idx < CSysColors.size() ? CSysColors[idx] : 0;
    }
    return c;
}

std::string ColorToString(TColor c)
{
    for (const TColorName& n : CColorNames)
        if (n.Color == c) return std::string(n.Name);
    return fmt::format("${:08X}", c);
}

bool IdentToColor(std::string_view ident, TColor& c)
{
    for (const TColorName& n : CColorNames) {
        if (SameTextAZ(n.Name, ident)) {
            c = n.Color;
            return true;
        }
    }
    return false;
}

TColor StrToColDef(std::string_view text, TColor def)
{
    if (text.empty()) return def;
    TColor c;
    if (IdentToColor(text, c)) return c;
    int32_t v;
    if (TryStrToInt(text, v)) return static_cast<TColor>(v);
    return def;
}

TColor ColorFromStr(std::string& s, TColor def)
{
    return StrToColDef(ExtractToChar(s, CSepa), def);
}

std::string FontToStr(const TFontRec& font)
{
    std::string s = fmt::format("{};{};{}", font.Name, font.Size, ColorToString(font.Color));
    if (font.Style.Contains(fsBold)) s += ";bold";
    if (font.Style.Contains(fsItalic)) s += ";italic";
    if (font.Style.Contains(fsUnderline)) s += ";under";
    if (font.Style.Contains(fsStrikeOut)) s += ";strike";
    return s;
}

TFontRec StrToFontRec(std::string_view text)
{
    std::string s(text);
    TFontRec r;
    r.Name = TxtFromStr(s, CStdFont);
    r.Size = std::clamp(IntFromStr(s, 8), 6, 20);
    r.Color = ColorFromStr(s, clWindowText);
    while (!s.empty()) {
        const std::string f = ExtractToChar(s, CSepa);
        const std::string_view head = std::string_view(f).substr(0, 4);
        if (SameTextAZ(head, "bold")) r.Style.Include(fsBold);
        else if (SameTextAZ(head, "ital")) r.Style.Include(fsItalic);
        else if (SameTextAZ(head, "unde")) r.Style.Include(fsUnderline);
        else if (SameTextAZ(head, "stri")) r.Style.Include(fsStrikeOut);
    }
    return r;
}

void AssignFontRec(TFontRec& font, const TFontRec& rec)
{
    font = rec;
}

TColor ColFromSteps(TColor c0, TColor c1, int32_t steps, int32_t step)
{
    if (steps <= 0 || step <= 0) return ColorToRGB(c0);
    if (step >= steps) return ColorToRGB(c1);
    const TColor a = ColorToRGB(c0), b = ColorToRGB(c1);
    int ch[3];
    for (int k = 0; k < 3; ++k) ch[k] = Channel(a, k) - step * ((Channel(a, k) - Channel(b, k)) / steps);
    return FromChannels(ch);
}

TColor ColFromSteps(TColor c0, TColor c1, TColor c2, int32_t steps, int32_t step)
{
    if (steps <= 0 || step <= 0) return ColorToRGB(c0);
    if (step >= steps) return ColorToRGB(c2);
    const int32_t half = steps / 2;
    if (step == half) return ColorToRGB(c1);
    const TColor a = ColorToRGB(c0), m = ColorToRGB(c1), b = ColorToRGB(c2);
    int ch[3];
    for (int k = 0; k < 3; ++k) {
        if (step < half) ch[k] = Channel(a, k) - step * ((Channel(a, k) - Channel(m, k)) / half);
        else ch[k] = Channel(b, k) - (steps - step) * ((Channel(b, k) - Channel(m, k)) / half);
    }
    return FromChannels(ch);
}

TColor ColorsBetween(const std::vector<TColor>& colors, double x)
{
    if (colors.size() < 2) throw std::invalid_argument("ColorsBetween() at least 2 Colors required");
    if (!(x > 0)) return colors.front();
    if (x >= 1) return colors.back();
    const size_t n = colors.size() - 1;
    size_t g = static_cast<size_t>(std::trunc(static_cast<double>(n) * x));
    if (g >= n) g = n - 1;
    const double t = (x - static_cast<double>(g) / static_cast<double>(n)) * static_cast<double>(n);
    const TColor a = ColorToRGB(colors[g]), b = ColorToRGB(colors[g + 1]);
    int ch[3];
    for (int k = 0; k < 3; ++k)
        ch[k] = static_cast<int>(std::nearbyint(Channel(a, k) + (Channel(b, k) - Channel(a, k)) * t));
    return FromChannels(ch);
}

std::string EncodeForHTML(std::string_view text)
{
    std::string out;
    out.reserve(text.size());
    for (char c : text) {
        switch (c) {
        case '"': out += "&quot;"; break;
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        default: out += c;
        }
    }
    return out;
}

TDateTime StartOfTheQuarter(TDateTime dt)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    return EncodeDate(p.Year, (p.Month - 1) / 3 * 3 + 1, 1);
}

TDateTime StartOfTheHalfYear(TDateTime dt)
{
    const TDateTimeParts p = DecodeDateTime(dt);
    return EncodeDate(p.Year, p.Month <= 6 ? 1 : 7, 1);
}

bool GetSoWiOfAYear(uint16_t year, TDateTime& start, TDateTime& stop)
{
    using namespace std::chrono;
    const date::time_zone* z = TM.Zone();
    if (!z || year < 1 || year > 9999) return false;
    const date::sys_seconds from{date::sys_days{date::year{year} / 1 / 1} - date::days{2}};
    const date::sys_seconds to{date::sys_days{date::year{year + 1} / 1 / 1} + date::days{2}};
    bool haveStart = false, haveStop = false;
    TDateTime s = 0, e = 0;
    date::sys_info prev = z->get_info(from);
    // Walk the zone's periods; a switch is written as the local wall-clock time before it.
    while (prev.end < to && !(haveStart && haveStop)) {
        const date::sys_info cur = z->get_info(prev.end);
        if (cur.begin <= prev.begin) break;
        const bool wasDst = prev.save != minutes{0};
        const bool isDst = cur.save != minutes{0};
        if (wasDst != isDst) {
            const int64_t localSec = (cur.begin.time_since_epoch() + prev.offset).count();
            const TDateTime local = UnixToDateTime(localSec);
            if (DecodeDateTime(local).Year == year) {
                if (isDst && !haveStart) {
                    s = local;
                    haveStart = true;
                } else if (!isDst && !haveStop) {
                    e = local;
                    haveStop = true;
                }
            }
        }
        prev = cur;
    }
    if (!haveStart || !haveStop) return false;
    start = s;
    stop = e;
    return true;
}

} // namespace mv
