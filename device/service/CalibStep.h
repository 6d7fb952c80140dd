// The instruction frames of the calibration wizard's steps (TFrame1 .. TFrame5), shown one at a
// time in the wizard's frame area.
#pragma once

#include <QString>
#include <QWidget>

#include <string>

class QLabel;
class QLineEdit;
class QListWidget;
class QRadioButton;

namespace mv {

// The inputs of the status list, in its order (the list holds them twice, one round per kind).
inline constexpr int CalibInputCount = 8;
inline constexpr const char* CalibInputNames[CalibInputCount] = {"U1", "U2", "U3", "U4", "I1", "I2", "I3", "I4"};

// The reference the calibrator is set to: volts and amperes.
inline constexpr double CCalibRefVolts = 100;
inline constexpr double CCalibRefAmps = 5;

// A control reading as the field shows it at first: three places in the user's number format.
QString CalibPreset(double value);

// A control reading typed into its field. The window's decimal mark is always the decimal mark
// ("100,000" in a German window is a hundred, as the preset shows it); the other mark is one too
// ("5.5" there), unless it could group thousands ("100.000" in a German window, "100,000" in a C
// one): such a text reads two ways and is refused with both readings named. Grouping in the
// window's order ("1.000,5") groups.
struct TCalibReading {
    bool Ok = false;
    double Value = 0;
    std::string Why;  // when not Ok: the message for the user
};
TCalibReading ReadCalibReference(const QString& typed, const std::string& caption, char decimalSep);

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
