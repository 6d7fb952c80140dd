/*
 * Translates an edit mask into a QLineEdit input mask and reads the edited text back by the rules
 * of the original mask. ConvertEditMask records for each shown position whether it is a literal,
 * besides the blank character and whether literals are kept. MaskedEditText needs that record, so
 * an edit must be read with the same TMvEditMask whose InputMask it was given.
 */
#include "MviEditMask.h"

#include "MvFormatSettings.h"
#include "MvQtText.h"

#include <QLineEdit>

namespace mv {

namespace mv_editmask_detail {

bool IsQtMaskMeta(QChar c)
{
    return QStringLiteral("AaNnXx90Dd#HhBb<>!;\\[]{}").contains(c);
}

} // namespace mv_editmask_detail

TMvEditMask ConvertEditMask(std::string_view maskText)
{
    using namespace mv_editmask_detail;
    TMvEditMask r;
    // An empty mask leaves InputMask empty, which MaskedEditText takes as plain text.
    if (maskText.empty()) return r;
    QString m = ToQ(maskText);
    // Trailing fields: ";save literals;blank character".
    const QStringList parts = m.split(QLatin1Char(';'));
    // "00/00;1;_" gives the mask "00/00", keeps literals and takes "_" as blank. The remaining
    // parts are joined again, so an earlier semicolon stays in the mask.
    if (parts.size() >= 3 && !parts[parts.size() - 1].isEmpty() && parts[parts.size() - 2].size() == 1) {
        r.Blank = parts[parts.size() - 1].at(0);
        r.SaveLiterals = parts[parts.size() - 2] != QLatin1String("0");
        m = parts.mid(0, parts.size() - 2).join(QLatin1Char(';'));
    } else if (parts.size() >= 2 && parts.last().size() == 1 && (parts.last() == "0" || parts.last() == "1")) {
        r.SaveLiterals = parts.last() != QLatin1String("0");
        m = parts.mid(0, parts.size() - 1).join(QLatin1Char(';'));
    }
    const TFormatSettings& fs = UserFormatSettings();
    QString q;
    // The escaping backslash gets no entry in Literal because Qt does not display it; entries must
    // match displayed positions one to one.
    auto literal = [&](QChar c) {
        if (IsQtMaskMeta(c)) q += QLatin1Char('\\');
        q += c;
        r.Literal.push_back(true);
    };
    auto input = [&](char c) {
        q += QLatin1Char(c);
        r.Literal.push_back(false);
    };
    for (qsizetype i = 0; i < m.size(); ++i) {
        const QChar c = m.at(i);
        switch (c.unicode()) {
        case '!': break;  // leading blanks trimmed: Qt keeps the text as typed
        case '>':
            if (i + 1 < m.size() && m.at(i + 1) == QLatin1Char('<')) {
                q += QLatin1Char('!');
                ++i;
            } else {
                q += QLatin1Char('>');
            }
            break;
        case '<': q += QLatin1Char('<'); break;
        case '\\':
            if (i + 1 < m.size()) literal(m.at(++i));
            break;
        case 'L': input('A'); break;
        case 'l': input('a'); break;
        case 'A': input('N'); break;
        case 'a': input('n'); break;
        case 'C': input('X'); break;
        case 'c': input('x'); break;
        // The digits swap meaning: 0 is a required digit here and 9 an optional one, while Qt has
        // it the other way round.
        case '0': input('9'); break;
        case '9': input('0'); break;
        case '#': input('#'); break;
        case ':': literal(QLatin1Char(fs.TimeSeparator)); break;
        case '/': literal(QLatin1Char(fs.DateSeparator)); break;
        case '_': literal(QLatin1Char(' ')); break;
        default: literal(c); break;
        }
    }
    r.InputMask = q + QLatin1Char(';') + r.Blank;
    return r;
}

QString MaskedEditText(const QLineEdit& edit, const TMvEditMask& mask)
{
    if (mask.InputMask.isEmpty()) return edit.text();
    // displayText still has the blanks and literals in place, so its positions match Literal.
    // Shown as "12/__", the result is "12/" plus two spaces, or "12" plus two spaces if literals
    // are not kept.
    const QString shown = edit.displayText();
    QString out;
    for (qsizetype i = 0; i < shown.size(); ++i) {
        const bool lit = i < static_cast<qsizetype>(mask.Literal.size()) && mask.Literal[static_cast<size_t>(i)];
        if (lit) {
            if (mask.SaveLiterals) out += shown.at(i);
        } else {
            out += shown.at(i) == mask.Blank ? QLatin1Char(' ') : shown.at(i);
        }
    }
    return out;
}

} // namespace mv
