// The instruction frames of the calibration wizard's steps (TFrame1 .. TFrame5), shown one at a
// time in the wizard's frame area.
#pragma once

#include <QWidget>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace mv {

// The inputs of the status list, in its order (the list holds them twice, one round per kind).
inline constexpr int CalibInputCount = 8;
inline constexpr const char* CalibInputNames[CalibInputCount] = {"U1", "U2", "U3", "U4", "I1", "I2", "I3", "I4"};

// Inputs disconnected: voltage and current zero.
class TFrame1 : public QWidget {
    Q_OBJECT
public:
    explicit TFrame1(QWidget* parent = nullptr);
};

// Choice of the reference frequency.
class TFrame2 : public QWidget {
    Q_OBJECT
public:
    explicit TFrame2(QWidget* parent = nullptr);
    QRadioButton* rb50hz;
    QRadioButton* rb60hz;
};

// Calibrator connected and set; the wiring picture shows while the pointer is on its field.
class TFrame3 : public QWidget {
    Q_OBJECT
public:
    explicit TFrame3(QWidget* parent = nullptr);
    // The calibrator's frequency: the one chosen in the frequency step.
    void SetFrequency(bool Sixty);
    QWidget* lytTexts;
    QLabel* txtFrequenz;
    QLabel* imgWiring;
    QLabel* txtShowWiring;

protected:
    bool eventFilter(QObject* obj, QEvent* ev) override;
};

// The control readings of the reference.
class TFrame4 : public QWidget {
    Q_OBJECT
public:
    explicit TFrame4(QWidget* parent = nullptr);
    QLineEdit* edtSpannung;
    QLineEdit* edtStrom;
};

// The calibration state of the eight inputs, asked twice, and the result.
class TFrame5 : public QWidget {
    Q_OBJECT
public:
    explicit TFrame5(QWidget* parent = nullptr);
    QListWidget* LBStatus;
    QWidget* rctnglSucc;
    QLabel* txtSucc;
    QLabel* txtReason;  // which status answers kept a run from succeeding
};

} // namespace mv
