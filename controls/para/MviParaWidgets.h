// Widget pieces the parameter controls share: the up-down control beside an edit, the placing of
// a caption label, and the change colour of a widget's text.
#pragma once

#include "MviParaBase.h"
#include "MvColorsFonts.h"

#include <QWidget>

#include <functional>

class QLabel;
class QLineEdit;
class QToolButton;

namespace mv {

// Two arrow buttons that step a whole number between limits; when associated with an edit it
// steps from the edit's number and shows its position as the edit's text.
class TMvUpDown : public QWidget {
    Q_OBJECT
public:
    explicit TMvUpDown(QWidget* parent = nullptr);

    int32_t Min() const { return FMin; }
    int32_t Max() const { return FMax; }
    int32_t Increment() const { return FInc; }
    int32_t Position() const { return FPosition; }
    void SetMin(int32_t v) { FMin = v; }
    void SetMax(int32_t v) { FMax = v; }
    void SetIncrement(int32_t v) { FInc = v; }
    // Held to Min..Max; an associated edit shows the new position.
    void SetPosition(int32_t v);
    QLineEdit* Associate() const { return FAssociate; }
    // Places the up-down at the edit's right side, as high as the edit.
    void SetAssociate(QLineEdit* edit);
    // Placed the same way without taking the edit's text for its own.
    void PlaceBeside(QLineEdit& edit);
    // One step up (+1) or down (-1); false when the limit or OnChanging stopped it.
    bool Step(int direction);

    // Asked before a move with the new position; false keeps the old one.
    std::function<bool(int32_t newValue)> OnChanging;

private:
    QToolButton* FBtnUp = nullptr;
    QToolButton* FBtnDown = nullptr;
    QLineEdit* FAssociate = nullptr;
    int32_t FMin = 0, FMax = 100, FInc = 1, FPosition = 0;
};

// The host's operations of a parameter control widget, forwarded to its model; the widget
// mirrors the model whenever the model shows something new.
template <class QtBase>
class TMviParaWidget : public QtBase {
public:
    explicit TMviParaWidget(QWidget* parent) : QtBase(parent) {}

    std::string GetReadCmd() const { return FPara->GetReadCmd(); }
    std::string GetWriteCmd(bool Force) { return FPara->GetWriteCmd(Force); }
    bool SetValueByHdl(const std::string& V, uint64_t H, uint64_t S = 0) { return FPara->SetValueByHdl(V, H, S); }
    std::string GetValueByID(int32_t I) const { return FPara->GetValueByID(I); }
    void SetDefault()
    {
        FPara->SetDefault();
        SyncFromModel();
    }
    void WriteToIni(TMvIniFile& MI) const { FPara->WriteToIni(MI); }
    void ReadFromIni(const TMvIniFile& MI) { FPara->ReadFromIni(MI); }
    std::string PrintStr() const { return FPara->PrintStr(); }
    void SetDevelop(bool v) { FPara->SetDevelop(v); }
    bool FromStat() const { return FPara->FromStat(); }

protected:
    virtual void SyncFromModel() = 0;
    // Gives the model its handle and this widget as sender and redraw target.
    void BindPara(TMviParaModel& model)
    {
        FPara = &model;
        model.Handle = NewParaHandle();
        model.Sender = this;
        model.OnShow = [this] { SyncFromModel(); };
    }
    bool FSyncing = false;

private:
    TMviParaModel* FPara = nullptr;
};

// Puts the label beside the control as the caption label of a parameter control.
void PlaceParaLabel(QLabel& label, const QWidget& control, TLabelPosition pos);
// The text colour of a widget (foreground and text roles).
void SetParaTextColour(QWidget& w, TColor colour);
// The change colour: the style's red when changed, else its font colour.
void ShowParaChanged(QWidget& w, bool changed);
// Moves and sizes the widget by a rectangle of left, top, right and bottom.
void PlaceParaWidget(QWidget& w, const TRect& po);

} // namespace mv
