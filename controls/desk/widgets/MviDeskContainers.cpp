// The desk's group box and scroll box.
#include "MviDeskContainers.h"

#include "MvDateTime.h"
#include "MvEnumNames.h"
#include "MvFileNames.h"
#include "MvGlobalInfo.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvUiMisc.h"

#include <QBuffer>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollBar>
#include <QWheelEvent>

#include <fmt/printf.h>

#include <algorithm>
#include <filesystem>
#include <cmath>

namespace mv {

namespace mv_deskcontainers_detail {

// The scroll box's client: drops on it (and on the background picture in it) go to the box.
class TMvScrollClient : public QWidget, public IDeskDropTarget {
public:
    // Created without a parent; QScrollArea::setWidget takes it over later. It then dies with the
    // box, so FBox stays valid for the client's lifetime.
    TMvScrollClient(TMvScrollBox* Box) : QWidget(nullptr), FBox(Box) {}
    TMvScrollBox* FBox;
    bool DeskDragOver(QWidget* Source, QWidget* Sender, QPoint Global) override
    {
        // The interface passes Source before Sender and the box takes Sender before Source. Both
        // are QWidget pointers, so a mix-up would compile.
        return FBox->SBDragOver(Sender, Source, Global);
    }
    void DeskDragDrop(QWidget* Source, QWidget* Sender, QPoint Global) override
    {
        FBox->SBDragDrop(Sender, Source, Global);
    }
};

TMvPen DeskPen(TColor c, int w)
{
    TMvPen p;
    p.Color = c;
    p.Width = w;
    return p;
}

// The picture as PNG, only when it changed since it was handed out last.
void DeskPicStream(const QImage& Pic, bool& PicNew, QByteArray& Stream)
{
    Stream.clear();
    // The flag stays set while there is no picture, so one loaded later is still handed out. An
    // empty stream means either no picture or no change.
    if (Pic.isNull() || !PicNew) return;
    QBuffer b(&Stream);
    b.open(QIODevice::WriteOnly);
    Pic.save(&b, "PNG");
    PicNew = false;
}

// Widgets that are neither tile nor group count as alNone, and DeskRealign leaves those where they
// are.
TCtrlAlign DeskAlignOf(QWidget* w)
{
    if (auto* t = qobject_cast<TMvGraphStation*>(w)) return t->Align();
    if (auto* g = qobject_cast<TMvGroupBox*>(w)) return g->Align();
    return TCtrlAlign::alNone;
}

// Child widgets that are tiles or groups (the picture label is none of them).
QList<QWidget*> DeskChildren(QWidget* Par)
{
    // Looks at direct children only, so tiles inside a nested group are not part of the result.
    QList<QWidget*> r;
    for (QObject* o : Par->children())
        if (auto* w = qobject_cast<QWidget*>(o); w && (qobject_cast<TMvGraphStation*>(w) || qobject_cast<TMvGroupBox*>(w)))
            r << w;
    return r;
}

}  // namespace mv_deskcontainers_detail

using mv_deskcontainers_detail::DeskAlignOf;
using mv_deskcontainers_detail::DeskChildren;
using mv_deskcontainers_detail::TMvScrollClient;

TMvScrollBox* DeskScrollBoxOf(QWidget* W)
{
    // The client class has no Q_OBJECT, so qobject_cast cannot be used on it. A null or foreign
    // widget gives null.
    auto* c = dynamic_cast<TMvScrollClient*>(W);
    return c ? c->FBox : nullptr;
}

// Called for a container that has lost a child. Anything but a group box, including null or the
// scroll client, is ignored.
void TidyDeskContainer(QWidget* G)
{
    auto* g = qobject_cast<TMvGroupBox*>(G);
    if (!g) return;
    if (DeskChildren(g).isEmpty()) {
        g->hide();
        // The group vanishes at once but is deleted only from the event loop, so handlers still
        // running on it can finish.
        g->deleteLater();
    } else {
        g->AdapdGrpBoxWidth();
    }
}

// Stacks the alTop children from the top, then lines up the alLeft ones in the space below.
// Children with other alignments keep their place.
void DeskRealign(QWidget* Par, const QRect& Client)
{
    QList<QWidget*> tops, lefts;
    for (QWidget* w : DeskChildren(Par)) {
        if (DeskAlignOf(w) == TCtrlAlign::alTop) tops << w;
        else if (DeskAlignOf(w) == TCtrlAlign::alLeft) lefts << w;
    }
    // The current position decides the order, so a tile dropped between two others ends up there.
    // The stable sort keeps the child order for equal positions.
    std::stable_sort(tops.begin(), tops.end(), [](QWidget* a, QWidget* b) { return a->y() < b->y(); });
    std::stable_sort(lefts.begin(), lefts.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
    int y = Client.top();
    for (QWidget* w : tops) {
        const QMargins m = w->contentsMargins();
        w->setGeometry(Client.left() + m.left(), y, Client.width() - m.left() - m.right(), w->height());
        y += w->height();
    }
    int x = Client.left();
    for (QWidget* w : lefts) {
        const QMargins m = w->contentsMargins();
        // QRect::bottom() is the last row inside, hence the + 1. The lower bound of 1 keeps a tile
        // from getting no height when the top ones fill the area.
        w->setGeometry(x + m.left(), y, w->width(), std::max(1, Client.bottom() + 1 - y));
        // With margins of 3 and a width of 100, a tile starting from x = 3 stands at 6, and the
        // next one starts from 109 and stands at 112.
        x += m.left() + w->width() + m.right();
    }
}

// ---------------------------------------------------------------------------------------------
// Group box
// ---------------------------------------------------------------------------------------------

TMvGroupBox::TMvGroupBox(QWidget* Owner) : QGroupBox(Owner)
{
    // The side margins double as the gap around the box: DeskRealign and AdapdGrpBoxWidth read
    // them from the widget.
    setContentsMargins(3, 0, 3, 0);
    // Without tracking, move events come only while a button is held, and the cursor could not
    // change over the status button.
    setMouseTracking(true);
}

TMvGroupBox::~TMvGroupBox() = default;

QRect TMvGroupBox::ClientArea() const
{
    // The title takes the font's height plus 2; 3 pixels stay free on the other sides. The sizes
    // stop at 0 for a very small box.
    const int top = fontMetrics().height() + 2;
    return QRect(3, top, std::max(0, width() - 6), std::max(0, height() - top - 3));
}

void TMvGroupBox::SetMvGroupRec(const TBasicRec& Rec)
{
    // The flag is used up by this one call, so the next record is taken as it is passed and not
    // from the INI file.
    if (FFromDev) {
        FFromDev = false;
        FGrpRec = LoadMvGroupSetup(OnDevIniNam ? OnDevIniNam(*this) : std::string(), "GROUPS", Rec);
    } else {
        // Comment holds the picture's file name. The loaded picture is dropped only when that name
        // really changes, as a difference in case does not count.
        if (QString::compare(ToQ(FGrpRec.Comment), ToQ(Rec.Comment), Qt::CaseInsensitive) != 0) {
            FPicture = QImage();
            FPicNew = true;
        }
        FGrpRec = Rec;
        // The button's place is unknown until the next paint, so a click cannot hit the old one.
        FStatusBtn = QRect();
    }
    setTitle(ToQ(FGrpRec.Caption));
    setToolTip(ToQ(fmt::sprintf("ID=%d [%s]", FGrpRec.Idx, FGrpRec.Caption)));
    const TRect& p = FGrpRec.Posi;
    setGeometry(p.Left, p.Top, p.Right - p.Left, p.Bottom - p.Top);
    if (!FGrpRec.Comment.empty() && std::filesystem::exists(FGrpRec.Comment) && FPicture.isNull()) FPicture.load(ToQ(FGrpRec.Comment));
    // In GrpDisp mode the group paints the tiles into its own picture, so the tile widgets
    // themselves have to be hidden.
    for (QWidget* w : DeskChildren(this))
        if (qobject_cast<TMvGraphStation*>(w)) w->setVisible(!FGrpRec.GrpDisp);
    update();
}

void TMvGroupBox::SetGrpCapt(const std::string& Text)
{
    FGrpRec.Caption = Text;
    setTitle(ToQ(Text));
}

std::string TMvGroupBox::GetFontStr() const
{
    return FontToStr(FontRecFromQFont(font(), palette().color(QPalette::WindowText)));
}

// Undoes the monitor scale for a group painting its own picture: 15 at a scale of 1.5 gives 10.
// Values below 1 stay as they are, and a scale of 0 or less counts as 1. Halves go to the even
// number under default rounding.
int32_t TMvGroupBox::CalcII(int32_t II) const
{
    const double s = FGlobal.MoniScale > 0 ? FGlobal.MoniScale : 1.0;
    return FGrpRec.GrpDisp && II >= 1 ? int32_t(std::nearbyint(II / s)) : II;
}

// Keeps the current size in FLWid and FLHei before resizing. Sz counts units of 16 by 14 pixels,
// so 10 by 5 gives 160 by 70.
void TMvGroupBox::ExchangeAlign(TCtrlAlign Alg, QSize Sz)
{
    FLWid = width();
    FLHei = height();
    FAlign = Alg;
    resize(Sz.width() * 16, Sz.height() * 14);
}

void TMvGroupBox::GetPicStream(QByteArray& Stream) { mv_deskcontainers_detail::DeskPicStream(FPicture, FPicNew, Stream); }

void TMvGroupBox::AdapdGrpBoxWidth()
{
    FGlobal.ChangeStruct = true;
    if (!FGrpRec.GrpDisp && FAlign == TCtrlAlign::alNone) {
        // Starts with 10 pixels for the frame and adds each child with its margins: two tiles of
        // 100 with margins of 3 give 10 + 106 + 106 = 222. Aligned groups and those in GrpDisp
        // mode keep their width.
        int w = 3 + 3 + 4;
        for (QWidget* c : DeskChildren(this)) w += c->width() + c->contentsMargins().left() + c->contentsMargins().right();
        resize(w, height());
    }
    // Needed even after a resize, because setting an unchanged width sends no resize event and the
    // children would stay unordered.
    Realign();
}

void TMvGroupBox::resizeEvent(QResizeEvent* e)
{
    QGroupBox::resizeEvent(e);
    Realign();
}

// Hidden only at the MvUser level, and then only if the group has GrpStatus set.
bool TMvGroupBox::StatusBtnShown() const { return FGlobal.PassChk != MvUser || !FGrpRec.GrpStatus; }

// Paints the whole group into one canvas: background, caption with the time, the tiles, then the
// time-out bar and status button on top of them. It also records where the button lies for the
// mouse handlers.
bool TMvGroupBox::ZeichneBild(TMvCanvas& Can, const QRect& R)
{
    TFontRec fr = FontRecFromQFont(font(), palette().color(QPalette::WindowText));
    Can.Font.Size = fr.Size;
    Can.Font.Color = fr.Color;
    Can.Pen = mv_deskcontainers_detail::DeskPen(clBlack, 1);
    if (FPicture.isNull()) {
        Can.Brush = TMvBrush{clWhite, bsSolid};
        Can.FillRect(R);
    } else if (FGrpRec.GrpStretch) {
        Can.StretchDraw(R, FPicture);
    } else {
        Can.Draw(0, 0, FPicture);
    }
    // Measured at the normal font size, before the caption enlarges it; the time-out bar uses this
    // height as well.
    const QSize E = Can.TextExtent(QStringLiteral("#"));
    Can.Font.Size = fr.Size + 1;
    Can.Brush.Style = bsClear;
    Can.TextOut(int(0.2 * E.width()), int(0.2 * E.height()),
                ToQ(fmt::sprintf("%s - %s", FGrpRec.Caption, TimeToStr(TM.Now(), FGlobal.FS))));
    Can.Font.Size = fr.Size;
    bool TOut = false, Alerted = false;
    // With FTmpPar set, the tiles of that container's client are painted instead of the group's
    // own. Time-outs and alerts are not collected then, so no bar appears and the button shows no
    // alert.
    if (FTmpPar) {
        for (QWidget* w : DeskChildren(FTmpPar->Client()))
            if (auto* t = qobject_cast<TMvGraphStation*>(w)) t->PaintToCanvas(Can);
    } else {
        for (QWidget* w : DeskChildren(this))
            if (auto* t = qobject_cast<TMvGraphStation*>(w)) {
                t->PaintToCanvas(Can);
                // Only these stations count for the group's state; the others are painted but
                // cannot turn the bar or button on.
                if (t->IsSQLStationaer()) {
                    TOut = TOut || t->IsTimeOut();
                    Alerted = Alerted || t->IsOneAlerted();
                }
            }
    }
    if (TOut) {
        Can.Brush = TMvBrush{FGlobal.GetColorRed(), bsSolid};
        Can.FillRect(QRect(QPoint(0, R.bottom() + 1 - E.height()), QPoint(R.width() - 1, R.bottom())));
    }
    if (StatusBtnShown()) {
        const QString C = ToQ(GetGlobInfoNam(giStatus));
        const QSize S = Can.TextExtent(C);
        // The button is 1.2 times the text's size and sits in the lower right corner. With R
        // ending at 199 and a text 50 wide, it starts at 200 - 60 = 140.
        FStatusBtn = QRect(QPoint(R.right() + 1 - int(1.2 * S.width()), R.bottom() + 1 - int(1.2 * S.height())),
                           R.bottomRight());
        Can.Brush = TMvBrush{FGlobal.GetColorRedGreen(!Alerted), bsSolid};
        Can.Pen = mv_deskcontainers_detail::DeskPen(clBlack, 1);
        Can.Rectangle(FStatusBtn);
        const QRect t = FStatusBtn.adjusted(0, 1, 0, 0);
        Can.Brush.Style = bsClear;
        Can.Font.Color = clBlack;
        Can.TextOut(t.left() + (t.width() - S.width()) / 2, t.top() + (t.height() - S.height()) / 2, C);
    }
    return true;
}

void TMvGroupBox::paintEvent(QPaintEvent* e)
{
    if (!FGrpRec.GrpDisp) {
        QGroupBox::paintEvent(e);
        return;
    }
    if (!parentWidget() || width() <= 0 || height() <= 0) return;
    QImage img(size(), QImage::Format_RGB32);
    img.fill(Qt::white);
    {
        // The inner block ends the canvas before the image is drawn on the widget. Painting into
        // an image first also avoids flicker.
        TMvCanvas can(&img);
        ZeichneBild(can, QRect(0, 0, width(), height()));
    }
    QPainter p(this);
    p.drawImage(0, 0, img);
}

void TMvGroupBox::mousePressEvent(QMouseEvent* e)
{
    if (e->button() != Qt::LeftButton) return;
    const QPoint p = e->position().toPoint();
    if (FStatusBtn.contains(p)) return;  // completed on release
    FDrag.Press(p);
}

void TMvGroupBox::mouseMoveEvent(QMouseEvent* e)
{
    // True means that the move belongs to a running drag, and the cursor is then left alone.
    if (FDrag.Move(this, e)) return;
    setCursor(FStatusBtn.contains(e->position().toPoint()) ? Qt::PointingHandCursor : Qt::ArrowCursor);
}

void TMvGroupBox::mouseReleaseEvent(QMouseEvent* e)
{
    // The drag is asked first, so letting go of a dragged group over the button is not taken for a
    // click.
    if (FDrag.Release(this, e)) return;
    // The button is painted by the user's level; the level may have changed since.
    if (e->button() == Qt::LeftButton && FStatusBtn.contains(e->position().toPoint()) && StatusBtnShown() &&
        OnStatusBtn)
        OnStatusBtn(*this);
}

// A null source fails both casts and is refused, like the group itself or a user without the
// privilege.
bool TMvGroupBox::GrpDragOver(QWidget* Source)
{
    return Source != this && FGlobal.HasPrivilege(prStartService) &&
           (qobject_cast<TMvGroupBox*>(Source) || qobject_cast<TMvGraphStation*>(Source));
}

void TMvGroupBox::GrpDragDrop(QWidget* Source, QPoint Pos)
{
    if (!GrpDragOver(Source)) return;
    if (auto* t = qobject_cast<TMvGraphStation*>(Source)) {
        // ParCtrl is the container the tile came from. parentWidget() would not do, since
        // SBDragOver gives the tile a new parent while it is still being dragged.
        QWidget* old = t->ParCtrl;
        t->setParent(this);
        // A free tile is aligned across the group's direction: to the left in a free or top group,
        // to the top in others. A tile that already has an alignment keeps it.
        if (t->Align() == TCtrlAlign::alNone)
            t->SetAlign(FAlign == TCtrlAlign::alNone || FAlign == TCtrlAlign::alTop ? TCtrlAlign::alLeft
                                                                                   : TCtrlAlign::alTop);
        t->SetTopLeft(Pos, QSize());
        t->setVisible(!FGrpRec.GrpDisp);
        // Done after the new parent is set, so the old group no longer counts this tile and goes
        // away if it was the last.
        if (old != this) TidyDeskContainer(old);
        AdapdGrpBoxWidth();
        t->ParCtrl = this;
        FGlobal.ChangeStruct = true;
    } else if (auto* g = qobject_cast<TMvGroupBox*>(Source)) {
        // A group is not nested but placed beside this one. Pos is relative to this group, so its
        // own position is added to get the parent's coordinates.
        g->move(x() + Pos.x(), y() + Pos.y());
        g->AdapdGrpBoxWidth();
        FGlobal.ChangeStruct = true;
    }
}

bool TMvGroupBox::DeskDragOver(QWidget* Source, QWidget*, QPoint) { return GrpDragOver(Source); }

void TMvGroupBox::DeskDragDrop(QWidget* Source, QWidget*, QPoint Global) { GrpDragDrop(Source, mapFromGlobal(Global)); }

// ---------------------------------------------------------------------------------------------
// Scroll box
// ---------------------------------------------------------------------------------------------

TMvScrollBox::TMvScrollBox(QWidget* Owner) : QScrollArea(Owner)
{
    FClient = new TMvScrollClient(this);
    FClient->setAutoFillBackground(false);
    setWidget(FClient);
    // FitClient sets the client's size itself; a resizable client would be fitted to the viewport
    // by Qt.
    setWidgetResizable(false);
    FitClient();
}

TMvScrollBox::~TMvScrollBox() = default;

// Makes the client as large as the viewport or the outermost child, whichever reaches further.
// With a viewport of 800 by 600, a tile 200 wide at x = 900 gives a width of 1100.
void TMvScrollBox::FitClient()
{
    QRect r(QPoint(0, 0), viewport()->size());
    for (QObject* o : FClient->children())
        if (auto* w = qobject_cast<QWidget*>(o)) r |= w->geometry();
    FClient->resize(r.right() + 1, r.bottom() + 1);
}

void TMvScrollBox::resizeEvent(QResizeEvent* e)
{
    QScrollArea::resizeEvent(e);
    FitClient();
}

void TMvScrollBox::wheelEvent(QWheelEvent* e)
{
    QScrollBar* b = verticalScrollBar();
    // One single step for each event, however large the turn. A purely horizontal one scrolls
    // nothing but is accepted too, so it does not reach a parent.
    if (e->angleDelta().y() < 0) b->setValue(b->value() + b->singleStep());
    else if (e->angleDelta().y() > 0) b->setValue(b->value() - b->singleStep());
    e->accept();
}

void TMvScrollBox::SetMvScrollRec(const TBasicRec& Rec)
{
    if (FFromDev) {
        FFromDev = false;
        FMvScrollRec = LoadMvGroupSetup(OnDevIniNam ? OnDevIniNam(*this) : std::string(), "SCROLL", Rec);
        setWindowTitle(ToQ(FMvScrollRec.Caption));
    } else {
        FMvScrollRec = Rec;
    }
}

void TMvScrollBox::CheckCreateImage()
{
    if (FImage) return;
    FImage = new QLabel(FClient);
    FImage->move(0, 0);
    // Puts the picture beneath the tiles already there. The show() after it is needed because a
    // child added to a visible parent starts hidden.
    FImage->lower();
    FImage->show();
}

void TMvScrollBox::SetPicFile(const std::string& Name)
{
    FPicFilNam = CheckPicFile(Name);
    if (!FPicFilNam.empty()) {
        FPicNew = true;
        CheckCreateImage();
        FPicture.load(ToQ(FPicFilNam));
        FImage->setPixmap(QPixmap::fromImage(FPicture));
        FImage->resize(FPicture.size());
        FitClient();
    } else if (FImage) {
        // Without a usable file the picture is dropped, but the label is kept for the next one.
        FPicture = QImage();
        FImage->clear();
    }
}

QSize TMvScrollBox::GetSize() const { return FPicture.isNull() ? QSize(0, 0) : FPicture.size(); }

void TMvScrollBox::GetPicStream(QByteArray& Stream) { mv_deskcontainers_detail::DeskPicStream(FPicture, FPicNew, Stream); }

// Does more than answer: while the mouse moves, the dragged tile or group is already moved into
// the client and follows the cursor. ParCtrl is left alone so that the drop still knows the old
// container.
bool TMvScrollBox::SBDragOver(QWidget* Sender, QWidget* Source, QPoint Global)
{
    const bool accept = Sender != Source && !FMvParGrp && FGlobal.HasPrivilege(prStartService);
    if (!accept) return false;
    const bool Pict = FImage && Sender == FImage;
    // Positions are the client's: a scrolled client moves its children with it.
    const QPoint c = FClient->mapFromGlobal(Global);
    const int x = c.x() + FCursOff, y = c.y() + FCursOff;
    if (auto* t = qobject_cast<TMvGraphStation*>(Source)) {
        if (t->parentWidget() != FClient) {
            t->setParent(FClient);
            // setParent hides a widget, so it has to be shown again.
            t->show();
        }
        t->SetAlign(TCtrlAlign::alNone);
        t->setGeometry(x, y, t->width(), t->height());
        setToolTip(ToQ(fmt::sprintf("%s%s=%d;%d", "STAT", Pict ? "*" : "", t->x(), t->y())));
    } else if (auto* g = qobject_cast<TMvGroupBox*>(Source)) {
        if (g->parentWidget() != FClient) {
            g->setParent(FClient);
            g->show();
        }
        g->setGeometry(x, y, g->width(), g->height());
        setToolTip(ToQ(fmt::sprintf("%s%s=%d;%d", "GROUP", Pict ? "*" : "", g->x(), g->y())));
    }
    return true;
}

void TMvScrollBox::SBDragDrop(QWidget* Sender, QWidget* Source, QPoint Global)
{
    // The same call checks the privilege and moves the widget into the client; the drop then
    // settles its final place.
    if (!SBDragOver(Sender, Source, Global)) return;
    const QPoint c = FClient->mapFromGlobal(Global);
    // Snaps to a grid of 5 pixels by integer division: 137 becomes 135. Negative values go towards
    // zero, so -3 becomes 0.
    const int x = ((c.x() + FCursOff) / 5) * 5, y = ((c.y() + FCursOff) / 5) * 5;
    if (auto* t = qobject_cast<TMvGraphStation*>(Source)) {
        FGlobal.ChangeStruct = true;
        QWidget* old = t->ParCtrl;
        t->setParent(FClient);
        t->SetAlign(TCtrlAlign::alNone);
        t->SetTopLeft(QPoint(x, y), QSize());
        t->show();
        // The client has to grow first, as the box can scroll only within the client's size.
        FitClient();
        ensureWidgetVisible(t);
        // The tile has left its old group by now, so an emptied group is removed; the scroll
        // client as old container is skipped.
        if (old != FClient) TidyDeskContainer(old);
        t->ParCtrl = FClient;
    } else if (auto* g = qobject_cast<TMvGroupBox*>(Source)) {
        FGlobal.ChangeStruct = true;
        g->setGeometry(x, y, g->width(), g->height());
        FitClient();
        ensureWidgetVisible(g);
        g->update();
    }
}

}  // namespace mv

#include "moc_MviDeskContainers.cpp"
