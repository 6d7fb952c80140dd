// The expandable side menu: a menu button of the main window's menu bar that drops a callout
// panel with one button per action of the hosted device window. The panel slides down from
// under the menu bar with an elastic motion and fades in; a second click slides it back up,
// fades it out and hides it. Both animations start from the current value, so a click during
// one reverses it without a jump.
#pragma once

#include "NovaComTypes.h"

#include <QGraphicsOpacityEffect>
#include <QPointer>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QVBoxLayout>
#include <QWidget>

class QAction;

namespace mv {

// The drop-down panel: a rectangle with a pointer at its top edge, rounded bottom corners, a
// grey gradient and a soft shadow.
class TCalloutPanel : public QWidget {
    Q_OBJECT
    Q_PROPERTY(int posY READ PosY WRITE SetPosY)

public:
    explicit TCalloutPanel(QWidget* parent = nullptr);
    int PosY() const { return y(); }
    void SetPosY(int y) { move(x(), y); }

    static constexpr int CPointerLength = 11;
    static constexpr int CPointerWidth = 23;
    static constexpr int CCornerRadius = 20;
    static constexpr int CShadowDistance = 3;

protected:
    void paintEvent(QPaintEvent*) override;
};

class TZelPopupMenu : public QPushButton {
    Q_OBJECT

public:
    explicit TZelPopupMenu(QWidget* parent = nullptr);
    ~TZelPopupMenu() override;

    // An action button bound to `act` (caption, enabled, visible, click); the count of buttons.
    int AddButton(QAction* act);
    // The callout is shown in `parent` (the main window), `menuOverlay` stays in front of it
    // while it slides, `hei` is its position when open (the height of the menu bar).
    void PopUpSetParent(QWidget* parent, QWidget* menuOverlay, int hei);
    // Closes the panel, sizes it for the visible actions and shows the button only with some.
    void PopUpResize();
    void Contract();
    // Fixed entries: every action keeps its button and place; an action that does not apply now
    // (hidden or disabled) shows a disabled button instead of none, so that a click lands on the
    // same entry whatever is selected.
    void SetFixedEntries(bool fixed);
    bool FixedEntries() const { return FFixedEntries; }

    bool IsExpanded() const { return FIsExpanded; }
    void SetMenutButtonResize(TMenuButtonResizeCallBack cb) { FMenutButtonResize = std::move(cb); }
    TCalloutPanel* Callout() const { return FCallout; }
    const QList<QPushButton*>& Buttons() const { return FButtonList; }
    QPropertyAnimation* MoveAnimation() const { return fltMove; }
    QPropertyAnimation* FadeAnimation() const { return fltFade; }

    // The callout is as wide as its widest caption needs, at least this.
    static constexpr int CButtonHeight = 30;
    static constexpr int CButtonWidth = 100;
    static constexpr int CCalloutWidth = 250;
    static constexpr int CActionPitch = 40;  // 30 high and 5 above and below

protected:
    // While open: Esc or a press outside the callout and its button closes it.
    bool eventFilter(QObject* obj, QEvent* ev) override;

private:
    void PopUpClick();
    void Expand();
    void SwitchVisibility();

    void SyncButton(QPushButton* b, QAction* act);

    QList<QPushButton*> FButtonList;
    QList<QAction*> FActionList;
    bool FFixedEntries = false;
    QWidget* FContainer = nullptr;
    QVBoxLayout* FContainerLayout = nullptr;
    bool FIsExpanded = false;
    TCalloutPanel* FCallout = nullptr;
    QPropertyAnimation* fltMove = nullptr;
    QPropertyAnimation* fltFade = nullptr;
    QGraphicsOpacityEffect* FOpacity = nullptr;
    QPointer<QWidget> FFrontOverlay;
    int FStartHeight = 0;
    TMenuButtonResizeCallBack FMenutButtonResize;
};

} // namespace mv
