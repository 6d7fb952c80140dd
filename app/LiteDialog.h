// Base of the program's borderless dialogs: a press on a spot without any control moves the window.
#pragma once

#include <QDialog>
#include <QMouseEvent>

namespace mv {

class TLiteDialog : public QDialog {
public:
    using QDialog::QDialog;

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
