#include "SammlerMenu.h"

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QLinearGradient>
#include <QPainter>
#include <QPainterPath>

#include <algorithm>
#include <cmath>

namespace mv {

namespace {

// The greyed entry's and menu's tooltip.
const char* SSammlerMenuNotFit = "Passt nicht zur Auswahl im Baum";

// Inverted while the mouse is over it, like the original's invert effect.
const char* CMenuButtonStyle =
    "QPushButton { background: #E8E8E8; color: #202020; border: 1px solid #A0A0A0; border-radius: 3px; }"
    "QPushButton:hover { background: #171717; color: #DFDFDF; }"
    "QPushButton:disabled { color: #909090; }";

QPainterPath CalloutPath(const QRectF& r)
{
    const qreal top = r.top() + TCalloutPanel::CPointerLength;
    const qreal mid = r.center().x();
    const qreal half = TCalloutPanel::CPointerWidth / 2.0;
    const qreal rad = TCalloutPanel::CCornerRadius;
    QPainterPath p;
    p.moveTo(r.left(), top);
    p.lineTo(mid - half, top);
    p.lineTo(mid, r.top());
    p.lineTo(mid + half, top);
    p.lineTo(r.right(), top);
    p.lineTo(r.right(), r.bottom() - rad);
    p.arcTo(QRectF(r.right() - 2 * rad, r.bottom() - 2 * rad, 2 * rad, 2 * rad), 0, -90);
    p.lineTo(r.left() + rad, r.bottom());
    p.arcTo(QRectF(r.left(), r.bottom() - 2 * rad, 2 * rad, 2 * rad), -90, -90);
    p.closeSubpath();
    return p;
}

} // namespace

TCalloutPanel::TCalloutPanel(QWidget* parent) : QWidget(parent)
{
    setAttribute(Qt::WA_TranslucentBackground);
}

void TCalloutPanel::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The shadow lies 3 px away at 45 degrees, half opaque black.
    const qreal d = CShadowDistance * std::cos(M_PI / 4);
    const QRectF body = QRectF(rect()).adjusted(0, 0, -d - 1, -d - 1);
    p.fillPath(CalloutPath(body.translated(d, d)), QColor(0, 0, 0, 128));
    QLinearGradient g(body.center().x(), body.bottom(), body.center().x(), body.top());
    g.setColorAt(0, QColor(0x40, 0x40, 0x40));
    g.setColorAt(1, QColor(0xA0, 0xA0, 0xA0));
    p.fillPath(CalloutPath(body), g);
}

TZelPopupMenu::TZelPopupMenu(QWidget* parent) : QPushButton(parent)
{
    setFixedSize(CButtonWidth, CButtonHeight);
    setStyleSheet(CMenuButtonStyle);

    // The callout is owned by the button but shown in the main window (`PopUpSetParent`).
    FCallout = new TCalloutPanel(nullptr);
    FCallout->setObjectName("FCallout");
    FCallout->resize(CCalloutWidth, CButtonHeight);
    FCallout->hide();
    FOpacity = new QGraphicsOpacityEffect(FCallout);
    FOpacity->setOpacity(0);
    FCallout->setGraphicsEffect(FOpacity);

    FContainer = new QWidget(FCallout);
    FContainer->setObjectName("FContainer");
    auto* outer = new QVBoxLayout(FCallout);
    outer->setContentsMargins(5, 20, 5, 10);
    outer->addWidget(FContainer);
    FContainerLayout = new QVBoxLayout(FContainer);
    FContainerLayout->setContentsMargins(5, 5, 5, 5);
    FContainerLayout->setSpacing(10);
    FContainerLayout->addStretch(1);

    fltFade = new QPropertyAnimation(FOpacity, "opacity", FCallout);
    fltFade->setDuration(300);
    fltFade->setEasingCurve(QEasingCurve::InExpo);
    fltMove = new QPropertyAnimation(FCallout, "posY", FCallout);
    fltMove->setDuration(500);
    connect(fltMove, &QPropertyAnimation::finished, this, [this] { SwitchVisibility(); });

    connect(this, &QPushButton::clicked, this, [this] { PopUpClick(); });
}

TZelPopupMenu::~TZelPopupMenu()
{
    if (FIsExpanded) qApp->removeEventFilter(this);
    FButtonList.clear();
    delete FCallout;  // not a child: it lives in the main window
}

int TZelPopupMenu::AddButton(QAction* act)
{
    auto* b = new QPushButton(FContainer);
    b->setObjectName(act->objectName());
    b->setProperty("styleLookup", "btnmenustyle");
    b->setStyleSheet(CMenuButtonStyle);
    b->setFixedHeight(CButtonHeight);
    SyncButton(b, act);
    connect(act, &QAction::changed, b, [this, b, act] { SyncButton(b, act); });
    connect(b, &QPushButton::clicked, act, [act] { act->trigger(); });
    FContainerLayout->insertWidget(FButtonList.size(), b);
    b->move(5, CActionPitch * FButtonList.size());
    FButtonList.append(b);
    FActionList.append(act);
    return FButtonList.size();
}

void TZelPopupMenu::SyncButton(QPushButton* b, QAction* act)
{
    b->setText(act->text());
    const QString tip = act->toolTip() == act->text() ? QString() : act->toolTip();
    if (FFixedEntries) {
        const bool applies = act->isVisible() && act->isEnabled();
        b->setEnabled(applies);
        b->setVisible(true);
        b->setToolTip(applies || !act->isEnabled() ? tip : QString::fromUtf8(SSammlerMenuNotFit));
    } else {
        b->setToolTip(tip);
        b->setEnabled(act->isEnabled());
        b->setVisible(act->isVisible());
    }
}

void TZelPopupMenu::SetFixedEntries(bool fixed)
{
    FFixedEntries = fixed;
    for (qsizetype i = 0; i < FButtonList.size(); ++i) SyncButton(FButtonList[i], FActionList[i]);
    PopUpResize();
}

void TZelPopupMenu::PopUpSetParent(QWidget* parent, QWidget* menuOverlay, int hei)
{
    FCallout->setParent(parent);
    FCallout->hide();
    FFrontOverlay = menuOverlay;
    FStartHeight = hei;
}

void TZelPopupMenu::PopUpResize()
{
    Contract();
    int visible = 0;
    int textWidth = 0;
    bool applies = false;
    for (QPushButton* b : FButtonList)
        if (!b->isHidden()) {
            ++visible;
            textWidth = std::max(textWidth, b->sizeHint().width());
            applies = applies || b->isEnabled();
        }
    const int h = CButtonHeight + CActionPitch * visible;
    // Outer and container margins on both sides and a little air: no caption is clipped.
    FCallout->resize(std::max(CCalloutWidth, textWidth + 2 * (5 + 5) + 10), h);
    // Fixed entries keep their menu in its place in the bar, greyed while none applies, so the
    // buttons beside it never shift with the selection.
    setVisible(h != CButtonHeight);
    if (FFixedEntries) {
        setEnabled(applies);
        setToolTip(applies ? QString() : QString::fromUtf8(SSammlerMenuNotFit));
    }
    FCallout->update();
}

void TZelPopupMenu::PopUpClick()
{
    FCallout->raise();
    if (FFrontOverlay) FFrontOverlay->raise();
    // Below the button, but never past the window's edges.
    const QWidget* host = FCallout->parentWidget();
    const int centre = host ? mapTo(host, QPoint(width() / 2, 0)).x() : x() + width() / 2;
    int cx = centre - FCallout->width() / 2;
    if (host) cx = std::min(cx, host->width() - FCallout->width());
    cx = std::max(0, cx);
    // A click while the panel moves turns it around where it is; only a resting panel starts
    // from its end position.
    if (fltMove->state() == QAbstractAnimation::Running)
        FCallout->move(cx, FCallout->y());
    else
        FCallout->move(cx, FIsExpanded ? FStartHeight : -FCallout->height());
    if (FIsExpanded)
        Contract();
    else
        Expand();
}

void TZelPopupMenu::Expand()
{
    if (FMenutButtonResize) FMenutButtonResize(this);
    FIsExpanded = true;
    qApp->installEventFilter(this);
    FCallout->show();
    fltFade->stop();
    fltMove->stop();
    fltFade->setStartValue(FOpacity->opacity());
    fltFade->setEndValue(1.0);
    fltMove->setEasingCurve(QEasingCurve::OutElastic);
    fltMove->setStartValue(FCallout->y());
    fltMove->setEndValue(FStartHeight);
    fltMove->start();
    fltFade->start();
}

void TZelPopupMenu::Contract()
{
    if (FIsExpanded) qApp->removeEventFilter(this);
    FIsExpanded = false;
    fltFade->stop();
    fltMove->stop();
    fltFade->setStartValue(FOpacity->opacity());
    fltFade->setEndValue(0.0);
    fltMove->setEasingCurve(QEasingCurve::InElastic);
    fltMove->setStartValue(FCallout->y());
    fltMove->setEndValue(-FCallout->height());
    fltMove->start();
    fltFade->start();
}

bool TZelPopupMenu::eventFilter(QObject* obj, QEvent* ev)
{
    if (!FIsExpanded) return QPushButton::eventFilter(obj, ev);
    // Esc only as it reaches a widget of the panel's window: a dialog an action opened keeps its
    // own (it arrives at the dialog's window first, where taking it left the dialog open).
    const auto* target = qobject_cast<QWidget*>(obj);
    if (ev->type() == QEvent::KeyPress && static_cast<QKeyEvent*>(ev)->key() == Qt::Key_Escape && target &&
        target->window() == FCallout->window()) {
        Contract();
        return true;
    }
    if (ev->type() == QEvent::MouseButtonPress) {
        const QPoint g = static_cast<QMouseEvent*>(ev)->globalPosition().toPoint();
        const bool inside = FCallout->rect().contains(FCallout->mapFromGlobal(g)) || rect().contains(mapFromGlobal(g));
        // A press on the button itself toggles through its click.
        if (!inside) Contract();
    }
    return QPushButton::eventFilter(obj, ev);
}

void TZelPopupMenu::SwitchVisibility()
{
    if (FIsExpanded) return;
    FCallout->hide();
    // Hiding the panel sends its buttons no Leave: the one under the mouse would open dark
    // ("hover") next time.
    for (QPushButton* b : FButtonList)
        if (b->testAttribute(Qt::WA_UnderMouse)) {
            QEvent leave(QEvent::Leave);
            QApplication::sendEvent(b, &leave);
            b->update();
        }
}

} // namespace mv

#include "moc_SammlerMenu.cpp"
