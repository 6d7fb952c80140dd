/*
 * Steps a whole number with two arrow buttons, and places and colours the widgets around it. A
 * button click runs Step, which starts from the associated edit's text when that reads as a
 * number, clamps the result, asks OnChanging and leaves the storing to SetPosition. SetPosition
 * writes the number back into the edit, so typed and stepped values meet there. The free functions
 * keep no state and act on the widgets passed in.
 */
#include "MviParaWidgets.h"

#include "MvGlobalInfo.h"
#include "MvUiMisc.h"

#include <QLabel>
#include <QLineEdit>
#include <QToolButton>
#include <QVBoxLayout>

#include <algorithm>

namespace mv {

TMvUpDown::TMvUpDown(QWidget* parent) : QWidget(parent)
{
    auto* lay = new QVBoxLayout(this);
    lay->setContentsMargins(0, 0, 0, 0);
    lay->setSpacing(0);
    FBtnUp = new QToolButton(this);
    FBtnUp->setArrowType(Qt::UpArrow);
    FBtnDown = new QToolButton(this);
    FBtnDown->setArrowType(Qt::DownArrow);
    for (QToolButton* b : {FBtnUp, FBtnDown}) {
        b->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
        b->setAutoRepeat(true);
        b->setFocusPolicy(Qt::NoFocus);
        lay->addWidget(b);
    }
    connect(FBtnUp, &QToolButton::clicked, this, [this] { Step(+1); });
    connect(FBtnDown, &QToolButton::clicked, this, [this] { Step(-1); });
    resize(17, 21);
}

void TMvUpDown::SetPosition(int32_t v)
{
    // The inner max keeps the upper bound from falling below the lower one, which std::clamp
    // requires; with Min 5 and Max 3 the result is 5.
    FPosition = std::clamp(v, FMin, std::max(FMin, FMax));
    if (FAssociate) FAssociate->setText(QString::number(FPosition));
}

void TMvUpDown::SetAssociate(QLineEdit* edit)
{
    FAssociate = edit;
    if (edit) PlaceBeside(*edit);
}

void TMvUpDown::PlaceBeside(QLineEdit& edit)
{
    // The geometry below is in the coordinates of the edit's parent, so both need the same parent.
    // setParent hides the widget, hence the show() at the end.
    if (edit.parentWidget() && parentWidget() != edit.parentWidget()) setParent(edit.parentWidget());
    setGeometry(edit.x() + edit.width(), edit.y(), 17, edit.height());
    show();
}

bool TMvUpDown::Step(int direction)
{
    int32_t base = FPosition;
    if (FAssociate) {
        bool ok = false;
        const int v = FAssociate->text().trimmed().toInt(&ok);
        if (ok) base = v;
    }
    // In 64 bits a step up from 2147483647 cannot overflow before the clamp.
    const int64_t wanted = static_cast<int64_t>(base) + static_cast<int64_t>(direction) * FInc;
    const int32_t next = static_cast<int32_t>(std::clamp<int64_t>(wanted, FMin, std::max(FMin, FMax)));
    // A typed 100 at Max 100 still goes on when the stored position is 40, so the position catches
    // up with the text.
    if (next == base && next == FPosition) return false;
    if (OnChanging && !OnChanging(next)) return false;
    SetPosition(next);
    return true;
}

void PlaceParaLabel(QLabel& label, const QWidget& control, TLabelPosition pos)
{
    label.adjustSize();
    const QRect c = control.geometry();
    switch (pos) {
    case lpAbove: label.move(c.left(), c.top() - label.height()); break;
    // QRect::bottom() is one less than top plus height, so the sum is used.
    case lpBelow: label.move(c.left(), c.top() + c.height()); break;
    case lpLeft: label.move(c.left() - label.width() - 6, c.top()); break;
    case lpRight: label.move(c.left() + c.width() + 6, c.top()); break;
    }
}

void SetParaTextColour(QWidget& w, TColor colour)
{
    QPalette p = w.palette();
    const QColor q = ToQColor(colour);
    p.setColor(QPalette::WindowText, q);
    p.setColor(QPalette::Text, q);
    p.setColor(QPalette::ButtonText, q);
    w.setPalette(p);
}

void ShowParaChanged(QWidget& w, bool changed)
{
    SetParaTextColour(w, FGlobal.GetColorChange(changed));
}

void PlaceParaWidget(QWidget& w, const TRect& po)
{
    w.setGeometry(po.Left, po.Top, std::max(0, po.Right - po.Left), std::max(0, po.Bottom - po.Top));
}

} // namespace mv

#include "moc_MviParaWidgets.cpp"
