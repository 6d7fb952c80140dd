/*
 * Finds the pixel width each grid column needs. Plain ASCII texts are measured by adding up
 * advances stored once per font, others by Qt as a whole, and VisuOffColumnWidths shares one such
 * measure among all cells of a table.
 */
#include "MviGridVisuOff.h"

#include "MvQtText.h"

#include <QFont>
#include <QFontMetrics>
#include <QFontMetricsF>

#include <algorithm>
#include <cmath>

namespace mv {

QFont VisuOffGridFont(const QFont& f)
{
    QFont g(f);
    // With kerning a character's advance would depend on its neighbour, and the sum of single
    // advances would miss the real width.
    g.setKerning(false);
    return g;
}

TVisuOffWidths::TVisuOffWidths(const QFont& f) : FFont(std::make_unique<QFont>(VisuOffGridFont(f)))
{
    const QFontMetricsF fm(*FFont);
    for (int c = 32; c < 127; ++c) FAdv[size_t(c)] = fm.horizontalAdvance(QChar(c));
}

int32_t TVisuOffWidths::MeasureWhole(const std::string& utf8) const
{
    return QFontMetrics(*FFont).horizontalAdvance(ToQ(utf8));
}

int32_t TVisuOffWidths::Width(const std::string& utf8) const
{
    double w = 0;
    for (const char ch : utf8) {
        const auto c = static_cast<unsigned char>(ch);
        // Control and 8-bit characters and the "f" of a possible ligature need the shaper.
        if (c < 32 || c >= 127 || c == 'f') return MeasureWhole(utf8);
        w += FAdv[c];
    }
    // Rounded once at the end, so that fractions of a pixel do not add up over a long text.
    return int32_t(std::lround(w));
}

std::vector<int32_t> VisuOffColumnWidths(const TVisuOffTable& T, const QFont& f)
{
    const TVisuOffWidths m(f);
    const int32_t hash2 = 2 * m.Width("#");
    std::vector<int32_t> widths(size_t(std::max(0, T.ColCount())), hash2);
    for (int32_t c = 0; c < T.ColCount(); ++c) {
        // The header counts without a margin, data cells with two "#" widths.
        int32_t w = std::max(hash2, m.Width(T.Cell(c, 0)));
        for (int32_t r = 1; r < T.RowCount(); ++r) {
            const std::string& s = T.Cell(c, r);
            if (!s.empty()) w = std::max(w, hash2 + m.Width(s));
        }
        widths[size_t(c)] = w;
    }
    return widths;
}

} // namespace mv
