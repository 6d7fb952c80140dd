// The parameter group boxes as widgets: a group box whose sub-controls show and edit the values
// of its model, colour changed values and hand the button presses to the model.
#pragma once

#include "MviGrpBoxes.h"

#include <QGroupBox>

#include <memory>
#include <vector>

// Pointers are all this header needs of these Qt classes, so a source file that uses the controls
// has to include their headers itself.
class QAbstractButton;
class QComboBox;
class QDateEdit;
class QLabel;
class QLineEdit;
class QPushButton;
class QTimeEdit;

namespace mv {

// Base of the widgets: it owns one model, and the derived classes add typed access to that model
// and their own Sync. Model() in those classes is an unchecked static_cast of Box(), so the
// constructor must have been given a model of the matching class.
class TMvGrpBox : public QGroupBox {
    Q_OBJECT
public:
    TMvGrpBox(QWidget* parent, std::unique_ptr<TMvGrpBoxModel> model);
    ~TMvGrpBox() override;
    TMvGrpBoxModel& Box() { return *FBox; }
    // Shows the model's values (and caption, hint, change colours).
    virtual void Sync();
    // Returns a reference to the member itself, so the list is valid only as long as the box
    // lives.
    const std::vector<QPushButton*>& Buttons() const { return FButtons; }

protected:
    // Owned here and destroyed before the QGroupBox base deletes its child widgets, so nothing a
    // child triggers during that teardown may reach the model.
    std::unique_ptr<TMvGrpBoxModel> FBox;
    std::vector<QPushButton*> FButtons;
    bool FSyncing = false;
    QPushButton* AddButton(const QString& caption);
    // Applies the caption, the hint and the enabled state of the buttons after the style.
    void StyleApplied();
    static void ChangeColour(QWidget* w, bool changed);
};

class TMvGrpDTPick : public TMvGrpBox {
    Q_OBJECT
public:
    explicit TMvGrpDTPick(QWidget* parent = nullptr);
    TMvGrpDTPickModel& Model() { return static_cast<TMvGrpDTPickModel&>(Box()); }
    void SetGrpPickerValues(const TMviPickerStyle& Val);
    void Sync() override;

protected:
    // Lets a derived box supply its own model; the parameter type guarantees that the cast in
    // Model() holds for it.
    TMvGrpDTPick(QWidget* parent, std::unique_ptr<TMvGrpDTPickModel> model);
    QDateEdit* FPickDate = nullptr;
    QTimeEdit* FPickTime = nullptr;
    void TakePickers();
};

class TMvSoWiSetup : public TMvGrpDTPick {
    Q_OBJECT
public:
    explicit TMvSoWiSetup(QWidget* parent = nullptr);
    // Hides the base's Model() and returns the derived model type; through a TMvGrpDTPick
    // reference the base version runs.
    TMvSoWiSetupModel& Model() { return static_cast<TMvSoWiSetupModel&>(Box()); }
    // Not virtual: a call through a TMvGrpDTPick pointer runs the base version, whereas Sync is
    // dispatched to this class.
    void SetGrpPickerValues(const TMviPickerStyle& Val);
    void Sync() override;

private:
    QComboBox* FCombo = nullptr;
    std::vector<QAbstractButton*> FRadio;
};

class TMvGrpComPort : public TMvGrpBox {
    Q_OBJECT
public:
    explicit TMvGrpComPort(QWidget* parent = nullptr);
    TMvGrpComPortModel& Model() { return static_cast<TMvGrpComPortModel&>(Box()); }
    void SetGrpComPortValues(const TMviComPortStyle& Val);
    void Sync() override;

private:
    // Four slots, as many as the lists, Index and Tag of TMvGrpComPortModel; they are null until
    // the controls are created.
    std::array<QComboBox*, 4> FCombo{};
    std::array<QLabel*, 4> FLab{};
};

class TMvCallback : public TMvGrpBox {
    Q_OBJECT
public:
    explicit TMvCallback(QWidget* parent = nullptr);
    TMvCallbackModel& Model() { return static_cast<TMvCallbackModel&>(Box()); }
    void SetGrpComPortValues(const TMviComPortStyle& Val);
    void Sync() override;

private:
    QLineEdit* FMaskTime = nullptr;
    QLineEdit* FEditNumb = nullptr;
    QComboBox* FComboStats = nullptr;
    std::vector<QAbstractButton*> FRadioPort;
    QAbstractButton* FChkReset = nullptr;
    QAbstractButton* FChkRun = nullptr;
    QLabel *FLabTime = nullptr, *FLabNumb = nullptr, *FLabStats = nullptr;
};

class TMvGrpKRing : public TMvGrpBox {
    Q_OBJECT
public:
    explicit TMvGrpKRing(QWidget* parent = nullptr);
    TMvGrpKRingModel& Model() { return static_cast<TMvGrpKRingModel&>(Box()); }
    void SetGrpKRingValues(const TMviGrpKRingStyle& Val);
    void Sync() override;

private:
    std::vector<QAbstractButton*> FRadioMode, FRadioTermi;
    QGroupBox *FModeBox = nullptr, *FTermiBox = nullptr;
    QComboBox* FComboBaud = nullptr;
    QLabel* FLabBaud = nullptr;
};

class TMvGrpMskBut : public TMvGrpBox {
    Q_OBJECT
public:
    explicit TMvGrpMskBut(QWidget* parent = nullptr);
    TMvGrpMskButModel& Model() { return static_cast<TMvGrpMskButModel&>(Box()); }
    void SetGrpMskButValues(const TMviMskButStyle& Val);
    void Sync() override;

private:
    QLineEdit* FMask = nullptr;
};

} // namespace mv
