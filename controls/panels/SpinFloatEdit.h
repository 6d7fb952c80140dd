// A spin box for a floating-point value with a range and a step: the arrows add or take the
// step, the value is held to the range, and a text left that is no number becomes the maximum.
#pragma once

#include <QAbstractSpinBox>

#include <functional>

namespace mv {

class TSpinFloatEdit : public QAbstractSpinBox {
    Q_OBJECT
public:
    explicit TSpinFloatEdit(QWidget* parent = nullptr);

    double Value() const { return FValue; }
    void SetValue(double Val);
    double MinValue = 0;
    double MaxValue = 1000000;
    double Increment = 10;
    int Precision = 0;  // kept; the display does not use it

    void UpClick();
    void DownClick();
    // The edit was left: its text read as a number (the maximum when it is none).
    void ApplyText();
    // Sounds on an arrow of a read-only edit (the system beep unless replaced).
    std::function<void()> OnBeep;

    void stepBy(int steps) override;
    QLineEdit* Edit() const { return lineEdit(); }

protected:
    StepEnabled stepEnabled() const override { return StepUpEnabled | StepDownEnabled; }
    void focusOutEvent(QFocusEvent* e) override;

private:
    double FValue = 0;
};

} // namespace mv
