// The pieces of the main window's form that more than one of its files reach: the background,
// the page of the tiles, the arcs of the busy overlay; for the main window's files only.
#pragma once

#include "FrmMain.h"

#include <QColor>
#include <QDragEnterEvent>
#include <QImage>
#include <QLinearGradient>
#include <QMimeData>
#include <QPainter>
#include <QWidget>

#include <algorithm>

namespace mv {

// ---------------------------------------------------------------------------------------------
// Pieces of the form

// The gradient background of the client area with the faint background picture.
inline void PaintBack(QPainter& p, QSize size, const QImage& image)
{
    QLinearGradient g(0, 0, 0, size.height());
    g.setColorAt(0, QColor(0xF4, 0xF6, 0xF8));
    g.setColorAt(1, QColor(0xC9, 0xD2, 0xDA));
    p.fillRect(QRect(QPoint(0, 0), size), g);
    if (!image.isNull()) {
        p.setOpacity(0.1);
        const QImage scaled = image.scaled(size, Qt::KeepAspectRatio, Qt::SmoothTransformation);
        p.drawImage(QPoint((size.width() - scaled.width()) / 2, (size.height() - scaled.height()) / 2), scaled);
        p.setOpacity(1);
    }
}

class TRectBack : public QWidget {
public:
    explicit TRectBack(QWidget* parent) : QWidget(parent) { setObjectName(QStringLiteral("RectBack")); }
    QImage Image1;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        PaintBack(p, size(), Image1);
    }
};

// The scrolled page of the tiles; takes dropped tiles.
class TTileArea : public QWidget {
public:
    explicit TTileArea(TFrmMain* owner, QWidget* parent) : QWidget(parent), FOwner(owner)
    {
        setObjectName(QStringLiteral("TileArea"));
        setAcceptDrops(true);
    }
    // Grows the page to hold every tile and to fill the visible part.
    void FitToTiles(QSize viewport)
    {
        QRect r(0, 0, 1, 1);
        for (QObject* o : children())
            if (auto* w = qobject_cast<QWidget*>(o)) r = r.united(w->geometry());
        resize(std::max(viewport.width(), r.right() + 20), std::max(viewport.height(), r.bottom() + 20));
    }

protected:
    // The background of the client area shows through the page at its place.
    void paintEvent(QPaintEvent*) override
    {
        auto* back = static_cast<TRectBack*>(FOwner->RectBack);
        QPainter p(this);
        p.translate(-mapTo(back, QPoint(0, 0)));
        PaintBack(p, back->size(), back->Image1);
    }
    void dragEnterEvent(QDragEnterEvent* e) override
    {
        if (e->mimeData()->hasFormat(QString::fromLatin1(CStationMime))) e->acceptProposedAction();
    }
    void dragMoveEvent(QDragMoveEvent* e) override
    {
        if (e->mimeData()->hasFormat(QString::fromLatin1(CStationMime))) {
            e->setDropAction(Qt::MoveAction);
            e->accept();
        }
    }
    void dropEvent(QDropEvent* e) override
    {
        const QByteArray id = e->mimeData()->data(QString::fromLatin1(CStationMime));
        if (id.isEmpty()) return;
        e->setDropAction(Qt::MoveAction);
        e->accept();
        FOwner->ScrollBox1DragDrop(id.toULongLong(), e->position());
    }

private:
    TFrmMain* FOwner;
};

// One arc of the busy overlay; the end angle is the arc's sweep.
class TBusyArc : public QWidget {
public:
    TBusyArc(QWidget* parent, QColor color, double opacity) : QWidget(parent), Color(color), Opacity(opacity)
    {
        setAttribute(Qt::WA_TransparentForMouseEvents);
    }
    QColor Color;
    double Opacity;
    double StartAngle = 0, EndAngle = 360;
    int Stroke = 25;
    bool Fast = false;

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing, !Fast);
        p.setOpacity(Opacity);
        p.setPen(QPen(Color, Stroke, Qt::SolidLine, Qt::FlatCap));
        const QRectF r = QRectF(rect()).adjusted(Stroke / 2.0, Stroke / 2.0, -Stroke / 2.0, -Stroke / 2.0);
        // Clockwise from the start angle, as the toolkit's arcs turn.
        p.drawArc(r, static_cast<int>(-StartAngle * 16), static_cast<int>(-EndAngle * 16));
    }
};

// "True"/"False" of the run log's lines.
inline const char* TrueFalse(bool b) { return b ? "True" : "False"; }

} // namespace mv
