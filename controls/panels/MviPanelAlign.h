// Docking of the panels' child controls by alignment: top and bottom controls take the whole
// width that is left, left and right controls the height that is left, a client control the rest;
// each side in the order the controls were added. A splitter resizes the control docked before it
// on its side.
#pragma once

#include "SysFktsTypes.h"

#include <QFrame>
#include <QLayout>

#include <functional>
#include <vector>

namespace mv {

class TPanelAlignLayout : public QLayout {
    Q_OBJECT
public:
    explicit TPanelAlignLayout(QWidget* parent);
    ~TPanelAlignLayout() override;

    // Docks a widget; `extent` is its height (top, bottom) or width (left, right); 0 keeps its size.
    void AddAligned(QWidget* w, TAlign align, int extent = 0);
    TAlign AlignOf(const QWidget* w) const;
    int Extent(const QWidget* w) const;
    void SetExtent(const QWidget* w, int extent);
    // The widget docked on the same side just before `w`; null for none.
    QWidget* DockedBefore(const QWidget* w) const;

    void addItem(QLayoutItem* item) override;
    QLayoutItem* itemAt(int index) const override;
    QLayoutItem* takeAt(int index) override;
    int count() const override;
    QSize sizeHint() const override;
    QSize minimumSize() const override;
    void setGeometry(const QRect& r) override;

private:
    struct TEntry {
        QLayoutItem* Item = nullptr;
        TAlign Align = alClient;
        int Extent = 0;
    };
    std::vector<TEntry> FItems;
    const TEntry* Find(const QWidget* w) const;
};

// Docks `w` in `parent` by `align` (alNone and alCustom leave it where it is). A parent with a
// box layout takes it into that layout instead.
void PanelAlignChild(QWidget* parent, QWidget* w, TAlign align, int extent);

// A 5-pixel bar that resizes the control docked before it on its side.
class TPanelSplitter : public QFrame {
    Q_OBJECT
public:
    TPanelSplitter(QWidget* parent, TAlign align);
    TAlign Align() const { return FAlign; }
    // Moves the bar by `delta` pixels (right or down positive); true when a control was resized.
    bool MoveBy(int delta);
    std::function<void()> OnMoved;

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void mouseMoveEvent(QMouseEvent* e) override;
    void mouseReleaseEvent(QMouseEvent* e) override;

private:
    TAlign FAlign;
    bool FDragging = false;
    QPoint FLast;
};

// A circle in the palette's window colour (the recording and state lamps).
class TPanelShape : public QFrame {
    Q_OBJECT
public:
    explicit TPanelShape(QWidget* parent);
    void SetBrushColor(const QColor& c);
    QColor BrushColor() const;

protected:
    void paintEvent(QPaintEvent* e) override;
};

} // namespace mv
