/*
 * Docks a parent's children against its edges and lets a bar between them change their size by
 * mouse. PanelAlignChild is the usual way in: it finds or creates the layout, which enters the
 * widget in FItems. The order of FItems decides both the docking and which control a bar resizes,
 * so a bar has to be added after its control. A drag runs from the mouse move through MoveBy and
 * SetExtent into a new setGeometry pass. Apart from this, a small shape widget paints a circle and
 * keeps its colour in its palette.
 */
#include "MviPanelAlign.h"

#include <QBoxLayout>
#include <QMouseEvent>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace mv {

TPanelAlignLayout::TPanelAlignLayout(QWidget* parent) : QLayout(parent)
{
    setContentsMargins(0, 0, 0, 0);
    setSpacing(0);
}

TPanelAlignLayout::~TPanelAlignLayout()
{
    // Only the layout items are owned here; deleting a QWidgetItem leaves its widget alive, which
    // belongs to the parent widget.
    for (auto& e : FItems) delete e.Item;
}

void TPanelAlignLayout::AddAligned(QWidget* w, TAlign align, int extent)
{
    if (!w) return;
    addChildWidget(w);
    const bool vertical = align == alTop || align == alBottom;
    // An extent of 0 or less takes the widget's present size across its edge: one of 200 x 30
    // docked at the top gets 30.
    if (extent <= 0) extent = vertical ? w->height() : w->width();
    FItems.push_back({new QWidgetItem(w), align, extent});
    invalidate();
}

void TPanelAlignLayout::addItem(QLayoutItem* item)
{
    // Items that come through the plain QLayout interface carry no side, so they count as client
    // and their extent is not used.
    FItems.push_back({item, alClient, 0});
}

QLayoutItem* TPanelAlignLayout::itemAt(int index) const
{
    return index >= 0 && index < count() ? FItems[static_cast<size_t>(index)].Item : nullptr;
}

QLayoutItem* TPanelAlignLayout::takeAt(int index)
{
    // Null for a bad index is what ends the usual loop that empties a QLayout; otherwise the item
    // passes to the caller, who must delete it.
    if (index < 0 || index >= count()) return nullptr;
    QLayoutItem* it = FItems[static_cast<size_t>(index)].Item;
    FItems.erase(FItems.begin() + index);
    return it;
}

int TPanelAlignLayout::count() const
{
    return static_cast<int>(FItems.size());
}

const TPanelAlignLayout::TEntry* TPanelAlignLayout::Find(const QWidget* w) const
{
    for (const auto& e : FItems)
        if (e.Item->widget() == w) return &e;
    return nullptr;
}

TAlign TPanelAlignLayout::AlignOf(const QWidget* w) const
{
    const TEntry* e = Find(w);
    return e ? e->Align : alNone;
}

int TPanelAlignLayout::Extent(const QWidget* w) const
{
    const TEntry* e = Find(w);
    return e ? e->Extent : 0;
}

void TPanelAlignLayout::SetExtent(const QWidget* w, int extent)
{
    if (auto* e = const_cast<TEntry*>(Find(w))) {
        e->Extent = std::max(0, extent);
        invalidate();
        // invalidate() alone moves nothing, so the geometry is set at once and the control follows
        // the mouse during a drag.
        if (parentWidget()) setGeometry(parentWidget()->contentsRect());
    }
}

QWidget* TPanelAlignLayout::DockedBefore(const QWidget* w) const
{
    QWidget* before = nullptr;
    TAlign side = alNone;
    if (const TEntry* e = Find(w)) side = e->Align;
    // Remembers the latest non-splitter widget on the same side until `w` is reached. In the order
    // left A, top B, left bar, the bar gets A; with nothing before it, or with an unknown `w`, the
    // result is null.
    for (const auto& e : FItems) {
        if (e.Item->widget() == w) return before;
        if (e.Align == side && e.Item->widget() && !qobject_cast<TPanelSplitter*>(e.Item->widget())) before = e.Item->widget();
    }
    return nullptr;
}

QSize TPanelAlignLayout::sizeHint() const
{
    // Extents add up along their own axis and client items count nothing: top 30, bottom 20 and
    // left 15 give 20 x 50, the width being raised to the floor of 20.
    int w = 0, h = 0;
    for (const auto& e : FItems) {
        if (e.Align == alTop || e.Align == alBottom) h += e.Extent;
        else if (e.Align == alLeft || e.Align == alRight) w += e.Extent;
    }
    return {std::max(w, 20), std::max(h, 20)};
}

QSize TPanelAlignLayout::minimumSize() const
{
    // A zero minimum lets the panel shrink below the sum of its extents; setGeometry then cuts the
    // strips to what is left.
    return {0, 0};
}

void TPanelAlignLayout::setGeometry(const QRect& r)
{
    QLayout::setGeometry(r);
    // `rest` is the area still free, and each docked control cuts its strip from it. In 200 x 100,
    // top 30, left 50 and a client get 200 x 30, 50 x 70 and 150 x 70.
    QRect rest = r;
    // Docking order of the sides, each in the order the controls came.
    for (const TAlign side : {alTop, alBottom, alLeft, alRight, alClient})
        for (const auto& e : FItems) {
            // Hidden widgets take no strip, so the others close the gap.
            if (e.Align != side || !e.Item->widget() || e.Item->widget()->isHidden()) continue;
            QRect g;
            switch (side) {
            case alTop: g = QRect(rest.left(), rest.top(), rest.width(), std::min(e.Extent, rest.height())); rest.setTop(g.bottom() + 1); break;
            case alBottom: {
                const int hh = std::min(e.Extent, rest.height());
                // QRect's bottom() is top + height - 1, hence the + 1 and - 1: with rows 0 to 99
                // free and hh 20, the strip starts at 80 and `rest` ends at 79.
                g = QRect(rest.left(), rest.bottom() - hh + 1, rest.width(), hh);
                rest.setBottom(g.top() - 1);
                break;
            }
            case alLeft: g = QRect(rest.left(), rest.top(), std::min(e.Extent, rest.width()), rest.height()); rest.setLeft(g.right() + 1); break;
            case alRight: {
                const int ww = std::min(e.Extent, rest.width());
                g = QRect(rest.right() - ww + 1, rest.top(), ww, rest.height());
                rest.setRight(g.left() - 1);
                break;
            }
            // A client does not reduce `rest`, so several visible clients get the same rectangle.
            default: g = rest; break;
            }
            e.Item->setGeometry(g);
        }
}

void PanelAlignChild(QWidget* parent, QWidget* w, TAlign align, int extent)
{
    if (!parent || !w || align == alNone || align == alCustom) return;
    if (auto* box = qobject_cast<QBoxLayout*>(parent->layout())) {
        box->addWidget(w, align == alClient ? 1 : 0);
        return;
    }
    auto* dock = qobject_cast<TPanelAlignLayout*>(parent->layout());
    // Only a parent without a layout gets a new one, installed by passing the parent to the
    // constructor; under a foreign layout type the widget stays undocked.
    if (!dock && !parent->layout()) dock = new TPanelAlignLayout(parent);
    if (dock) dock->AddAligned(w, align, extent);
}

// --- splitter

TPanelSplitter::TPanelSplitter(QWidget* parent, TAlign align) : QFrame(parent), FAlign(align)
{
    const bool vertical = align == alTop || align == alBottom;
    setCursor(vertical ? Qt::SplitVCursor : Qt::SplitHCursor);
    setFrameShape(QFrame::Panel);
    setFrameShadow(QFrame::Raised);
}

bool TPanelSplitter::MoveBy(int delta)
{
    auto* dock = parentWidget() ? qobject_cast<TPanelAlignLayout*>(parentWidget()->layout()) : nullptr;
    QWidget* target = dock ? dock->DockedBefore(this) : nullptr;
    if (!target || delta == 0) return false;
    // Dragging towards the panel's middle widens a top or left control, narrows a bottom or right one.
    const int sign = FAlign == alTop || FAlign == alLeft ? 1 : -1;
    // A right-hand control of extent 100 and a delta of 5 give 95.
    dock->SetExtent(target, dock->Extent(target) + sign * delta);
    if (OnMoved) OnMoved();
    return true;
}

void TPanelSplitter::mousePressEvent(QMouseEvent* e)
{
    FDragging = e->button() == Qt::LeftButton;
    // Global coordinates are needed because the bar itself moves during the drag, which would
    // shift local ones.
    FLast = e->globalPosition().toPoint();
}

void TPanelSplitter::mouseMoveEvent(QMouseEvent* e)
{
    if (!FDragging) return;
    const QPoint now = e->globalPosition().toPoint();
    const bool vertical = FAlign == alTop || FAlign == alBottom;
    MoveBy(vertical ? now.y() - FLast.y() : now.x() - FLast.x());
    FLast = now;
}

void TPanelSplitter::mouseReleaseEvent(QMouseEvent*)
{
    FDragging = false;
}

// --- shape

TPanelShape::TPanelShape(QWidget* parent) : QFrame(parent) {}

void TPanelShape::SetBrushColor(const QColor& c)
{
    QPalette p = palette();
    p.setColor(QPalette::Window, c);
    setPalette(p);
    update();
}

QColor TPanelShape::BrushColor() const
{
    return palette().color(QPalette::Window);
}

void TPanelShape::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 1));
    p.setBrush(BrushColor());
    // The circle leaves a pixel free on each side of the shorter dimension: 40 x 24 gives a
    // diameter of 22 at (9, 1).
    const int d = std::max(2, std::min(width(), height()) - 2);
    p.drawEllipse(QRect((width() - d) / 2, (height() - d) / 2, d, d));
}

} // namespace mv

#include "moc_MviPanelAlign.cpp"
