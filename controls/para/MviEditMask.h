// Edit masks in the class library's notation ("!99/99/0000;1;_") turned into Qt input masks,
// and the text of a masked line edit as that notation defines it.
#pragma once

#include <QString>

#include <string>
#include <string_view>
#include <vector>

class QLineEdit;

namespace mv {

struct TMvEditMask {
    QString InputMask;           // for QLineEdit::setInputMask; empty for no mask
    bool SaveLiterals = true;    // the text holds the literal characters
    QChar Blank = QLatin1Char('_');
    std::vector<bool> Literal;   // per position of the edit text: a literal character
};

TMvEditMask ConvertEditMask(std::string_view mask);
// The edit's text: blanks where nothing was typed, literals left out unless they are saved.
QString MaskedEditText(const QLineEdit& edit, const TMvEditMask& mask);

} // namespace mv
