/*
 * Keeps a number and its displayed text in step: arrows and typed text both end in SetValue, which
 * limits the value and rewrites the text in the default locale.
 */
#include "SpinFloatEdit.h"

#include <QApplication>
#include <QLineEdit>
#include <QLocale>

#include <algorithm>

namespace mv {

TSpinFloatEdit::TSpinFloatEdit(QWidget* parent) : QAbstractSpinBox(parent)
{
    SetValue(0);
}

void TSpinFloatEdit::SetValue(double Val)
{
    // std::clamp needs ordered bounds, so a MaxValue below MinValue is raised to it and the result
    // is then MinValue.
    FValue = std::clamp(Val, MinValue, std::max(MinValue, MaxValue));
    lineEdit()->setText(QLocale().toString(FValue, 'g', 10));
}

void TSpinFloatEdit::UpClick()
{
    stepBy(1);
}

void TSpinFloatEdit::DownClick()
{
    stepBy(-1);
}

void TSpinFloatEdit::stepBy(int steps)
{
    if (isReadOnly()) {
        if (OnBeep) OnBeep();
        else QApplication::beep();
        return;
    }
    SetValue(FValue + steps * Increment);
}

void TSpinFloatEdit::ApplyText()
{
    bool ok = false;
    const double v = QLocale().toDouble(lineEdit()->text().trimmed(), &ok);
    SetValue(ok ? v : MaxValue);
}

void TSpinFloatEdit::focusOutEvent(QFocusEvent* e)
{
    ApplyText();
    QAbstractSpinBox::focusOutEvent(e);
}

} // namespace mv

#include "moc_SpinFloatEdit.cpp"
