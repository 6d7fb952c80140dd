// Base of the program's borderless dialogs: a press on a spot without any control moves the window.
#pragma once

#include <QDialog>
#include <QMouseEvent>
#include <QRect>
#include <QWidget>

#include <algorithm>

namespace mv {

class TLiteDialog : public QDialog {
public:
    using QDialog::QDialog;

    // Places the dialog (a window of its own) in the middle of `over`, inside it where it fits;
    // called before it is shown.
    void CentreOn(const QWidget& over)
    {
        const QRect area = over.geometry();
        QRect r(QPoint(0, 0), size());
        r.moveCenter(area.center());
        if (r.width() <= area.width()) r.moveLeft(std::clamp(r.left(), area.left(), area.right() + 1 - r.width()));
        if (r.height() <= area.height()) r.moveTop(std::clamp(r.top(), area.top(), area.bottom() + 1 - r.height()));
        move(r.topLeft());
    }

protected:
    void mousePressEvent(QMouseEvent* e) override
    {
        if (e->button() == Qt::LeftButton && !childAt(e->position().toPoint())) {
            FDragging = true;
            FDragFrom = e->globalPosition().toPoint() - frameGeometry().topLeft();
        }
        QDialog::mousePressEvent(e);
    }
    void mouseMoveEvent(QMouseEvent* e) override
    {
        if (FDragging && (e->buttons() & Qt::LeftButton)) move(e->globalPosition().toPoint() - FDragFrom);
        else FDragging = false;
        QDialog::mouseMoveEvent(e);
    }

private:
    QPoint FDragFrom;
    bool FDragging = false;
};

} // namespace mv
