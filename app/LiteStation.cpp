/*
 * Builds the station tile, shows its state in texts, colours and buttons, and lets it be dragged.
 * The constructor creates every child widget once, and the setters then change those children
 * directly. The offline flag links several of them: WriteFields and SetFault set it through
 * SetIsOffline, and SetConType reads it, so the address or fault has to be applied before the
 * connection type. A stored fault text also takes the place of the hint that SetShadowColor would
 * show. Dragging starts in mousePressEvent, passes the movement threshold in mouseMoveEvent and
 * ends in a QDrag that carries only the tile's id.
 */
#include "LiteStation.h"

#include "LiteImages.h"
#include "MvQtText.h"

#include <fmt/format.h>

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QToolButton>
#include <QVBoxLayout>

namespace mv {

namespace {

QColor TileColor(uint32_t argb, double opacity)
{
    const double a = ((argb >> 24) & 0xFF) / 255.0 * opacity;
    return QColor(int((argb >> 16) & 0xFF), int((argb >> 8) & 0xFF), int(argb & 0xFF), static_cast<int>(a * 255 + 0.5));
}

// A coloured area of a tile, its corners rounded at the top, the bottom or all round. Painted
// here: a style sheet for each area made a page of 200 tiles take far longer to build than the
// window allows, as each sheet is parsed and applied to the widget and its children on its own.
class TTileBackArea : public QFrame {
public:
    enum TCorners { cnAll, cnTop, cnBottom };
    TTileBackArea(QWidget* parent, qreal radius, TCorners corners)
        : QFrame(parent), FRadius(radius), FCorners(corners)
    {
    }
    void SetColor(const QColor& c)
    {
        // An unchanged colour schedules no repaint, so setting the same state again costs nothing.
        if (c == FColor) return;
        FColor = c;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(FColor);
        const QRectF r = rect();
        QPainterPath path;
        // The rounded shape and the rectangle added below overlap. Winding fill paints their
        // union, while the default odd-even fill would leave the overlap as a hole. For the
        // 40-pixel head the rectangle covers y 20 to 40, which squares the lower corners and
        // leaves the upper ones round.
        path.setFillRule(Qt::WindingFill);
        path.addRoundedRect(r, FRadius, FRadius);
        // the corners that stay square
        if (FCorners == cnTop) path.addRect(r.adjusted(0, r.height() / 2, 0, 0));
        else if (FCorners == cnBottom) path.addRect(r.adjusted(0, 0, 0, -r.height() / 2));
        p.drawPath(path);
    }

private:
    qreal FRadius;
    TCorners FCorners;
    QColor FColor = Qt::transparent;
};

// The header knows the areas only as QFrame, since their real class is local to this source file.
// The cast is unchecked, so pass only frames the constructor created as TTileBackArea:
// rctShadowBack, rctTop, rctCenter and rctBottom.
TTileBackArea* TileBack(QFrame* area) { return static_cast<TTileBackArea*>(area); }

QLabel* TextLine(QWidget* parent, const char* name, const QString& placeholder)
{
    auto* l = new QLabel(placeholder, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedHeight(25);
    l->setAlignment(Qt::AlignCenter);
    QPalette white = l->palette();
    white.setColor(QPalette::WindowText, Qt::white);
    l->setPalette(white);
    return l;
}

QToolButton* TileButton(QWidget* parent, const char* name, int image, const QString& caption)
{
    auto* b = new QToolButton(parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setFixedWidth(45);
    b->setIcon(MenuImage(image));
    b->setIconSize(QSize(26, 26));
    b->setText(caption);
    b->setToolButtonStyle(Qt::ToolButtonTextUnderIcon);
    b->setAutoRaise(true);
    b->setCursor(Qt::PointingHandCursor);
    return b;
}

} // namespace

// The trailing line break puts the serial number that ChangeSN appends on a line of its own; a
// type without a text shows the number alone.
std::string StationTypeText(TDevType t)
{
    switch (t) {
    case devtypNova: return "MVI-KA nova\r\n";
    case devtypNovaKE: return "MVI-KE\r\n";
    case devtypNovaTovik: return "Tovik-plexon\r\n";
    default: return {};
    }
}

TStation::TStation(QWidget* parent) : QFrame(parent)
{
    setObjectName(QStringLiteral("TStation"));
    setFixedSize(220, 220);
    setMouseTracking(true);

    // Created before lytStatBase so that it lies beneath it; the 10-pixel inset of the content
    // leaves this area visible as a border.
    rctShadowBack = new TTileBackArea(this, 15, TTileBackArea::cnAll);
    rctShadowBack->setObjectName(QStringLiteral("rctShadowBack"));
    rctShadowBack->setGeometry(0, 0, 220, 220);

    lytStatBase = new QWidget(this);
    lytStatBase->setObjectName(QStringLiteral("lytStatBase"));
    lytStatBase->setGeometry(10, 10, 200, 200);
    auto* base = new QVBoxLayout(lytStatBase);
    base->setContentsMargins(0, 0, 0, 0);
    base->setSpacing(0);

    rctTop = new TTileBackArea(lytStatBase, 10, TTileBackArea::cnTop);
    rctTop->setObjectName(QStringLiteral("rctTop"));
    rctTop->setFixedHeight(40);
    TileBack(rctTop)->SetColor(TileColor(0xDABBC4C9, 0.9));
    auto* top = new QHBoxLayout(rctTop);
    top->setContentsMargins(0, 0, 0, 0);
    top->setSpacing(0);
    FimgLock = new QLabel(rctTop);
    FimgLock->setObjectName(QStringLiteral("FimgLock"));
    FimgLock->setContentsMargins(5, 4, 5, 4);
    top->addWidget(FimgLock);
    txtID = new QLabel(QStringLiteral("1234567890"), rctTop);
    txtID->setObjectName(QStringLiteral("txtID"));
    txtID->setAlignment(Qt::AlignCenter);
    QFont bold = txtID->font();
    bold.setBold(true);
    txtID->setFont(bold);
    top->addWidget(txtID, 1);
    lytSetup = TileButton(rctTop, "lytSetup", 11, QString());
    lytSetup->setToolButtonStyle(Qt::ToolButtonIconOnly);
    lytSetup->setProperty("Hint", QStringLiteral("603"));
    top->addWidget(lytSetup);
    base->addWidget(rctTop);

    rctCenter = new TTileBackArea(lytStatBase, 0, TTileBackArea::cnAll);
    rctCenter->setObjectName(QStringLiteral("rctCenter"));
    auto* center = new QVBoxLayout(rctCenter);
    center->setContentsMargins(0, 0, 0, 0);
    center->setSpacing(0);
    txtIP = TextLine(rctCenter, "txtIP", QStringLiteral("IP:Port Temp"));
    txtAnlage = TextLine(rctCenter, "txtAnlage", QStringLiteral("Anlage Temp"));
    txtFeld = TextLine(rctCenter, "txtFeld", QStringLiteral("Feld Temp"));
    txtGeraet = TextLine(rctCenter, "txtGeraet", QString::fromUtf8("Gerät Temp"));
    for (QLabel* l : {txtIP, txtAnlage, txtFeld, txtGeraet}) center->addWidget(l);
    center->addStretch(1);
    base->addWidget(rctCenter, 1);

    rctBottom = new TTileBackArea(lytStatBase, 10, TTileBackArea::cnBottom);
    rctBottom->setObjectName(QStringLiteral("rctBottom"));
    // Head and foot take 40 and 60 of the 200 pixels, leaving 100 for the centre, exactly four
    // text lines of 25. Changing one of these heights means adjusting the others.
    rctBottom->setFixedHeight(60);
    TileBack(rctBottom)->SetColor(TileColor(0xDA9EA6AB, 0.9));
    auto* bottom = new QHBoxLayout(rctBottom);
    // The margins leave 180 of 200 pixels, just enough for four buttons of 45.
    bottom->setContentsMargins(10, 0, 10, 0);
    bottom->setSpacing(0);
    lytPara = TileButton(rctBottom, "lytPara", 15, QStringLiteral("Para"));
    lytOnline = TileButton(rctBottom, "lytOnline", 17, QStringLiteral("Online"));
    lytOffline = TileButton(rctBottom, "lytOffline", 18, QStringLiteral("Archiv"));
    lytImport = TileButton(rctBottom, "lytImport", 9, QStringLiteral("Import"));
    bottom->addWidget(lytPara);
    bottom->addWidget(lytOnline);
    bottom->addStretch(1);
    bottom->addWidget(lytOffline);
    bottom->addWidget(lytImport);
    base->addWidget(rctBottom);

    // Must come after all areas and buttons exist, because both calls reach into them.
    SetType(devtypNova);
    SetShadowColor(CShadowNew);
}

void TStation::SetType(TDevType newType)
{
    FKind = newType;
    const bool veltris = newType == devtypVeltris;
    TileBack(rctCenter)->SetColor(TileColor(veltris ? 0xFF0066FF : 0xFFE26E0E, 0.9));
    if (veltris) {
        lytOnline->hide();
        lytOffline->hide();
        lytImport->hide();
    }
}

// Changes only the label; FSN and FKind are left to the caller. Type devtypNovaKE with number
// 12345 shows "MVI-KE" above "12345".
void TStation::ChangeSN(uint32_t sn, TDevType devType)
{
    std::string t = StationTypeText(devType) + std::to_string(sn);
    // The label shows the line break of the type text as one break.
    QString q = ToQ(t);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtID->setText(q);
}

// Fills the labels without storing the values in the tile's fields. An empty `ip` makes the
// station offline, but a non-empty one does not end that state; SetIsOffline(false) does. It also
// overwrites the address line, so SetFault has to follow it for the fault to stay visible there.
void TStation::WriteFields(const std::string& ip, uint16_t port, const std::string& anlage, const std::string& feld,
                           const std::string& geraet)
{
    if (!ip.empty()) txtIP->setText(ToQ(ip) + QLatin1Char(':') + QString::number(port));
    else {
        txtIP->setText(QStringLiteral("Offline"));
        SetIsOffline(true);
    }
    txtAnlage->setText(ToQ(anlage));
    txtFeld->setText(ToQ(feld));
    txtGeraet->setText(ToQ(geraet));
}

void TStation::SetIsOffline(bool value)
{
    lytOnline->setEnabled(!value);
    lytImport->setEnabled(!value);
    FIsoFflineStation = value;
}

void TStation::SetFault(const std::string& field, const std::string& value, const std::string& settingsFile)
{
    FFault = fmt::format("\"{}\" ist kein gültiger Wert für {}. Diese Station kann so nicht verbunden werden: ändern Sie "
                         "den Wert in {}, während MorvaneLite geschlossen ist, oder löschen Sie die Station "
                         "(Zahnrad, \"Station löschen\").",
                         value, field, settingsFile);
    // Disables the online and import buttons and marks the station offline, so a later SetConType
    // shows no lock.
    SetIsOffline(true);
    lytPara->setEnabled(false);
    txtIP->setText(ToQ(fmt::format("{}: \"{}\" ungültig", field, value)));
    setToolTip(ToQ(FFault));
    for (QToolButton* b : {lytPara, lytOnline, lytImport}) b->setToolTip(ToQ(FFault));
}

void TStation::SetConType(TConType value)
{
    FConType = value;
    // The lock is decided only here, from the offline flag at this moment; a later SetIsOffline
    // does not refresh it.
    if (value == ctSSH && !FIsoFflineStation) FimgLock->setPixmap(MenuImage(21).pixmap(22, 22));
    else FimgLock->clear();
}

void TStation::SetShadowColor(uint32_t argb)
{
    // Keeps the colour at full strength, because ShadowColor and the hint lookup compare exact
    // ARGB values; only the painted copy is thinned to 0.2.
    FShadow = argb;
    TileBack(rctShadowBack)->SetColor(TileColor(argb, 0.2));
    // a fault of the station's settings says more than any check could
    setToolTip(FFault.empty() ? QString::fromUtf8(StationShadowHint(argb)) : ToQ(FFault));
}

// The texts are UTF-8 literals, so callers must convert them with fromUtf8. CShadowNew and any
// unknown colour get the default text.
const char* StationShadowHint(uint32_t argb)
{
    // The check only connects: green says the port is open, not that the device will answer.
    switch (argb) {
    case CShadowOK:
        return "Grün: der Anschluss des Geräts nimmt Verbindungen an. Ob das Gerät antwortet, zeigt erst ein "
               "geöffnetes Fenster.";
    case CShadowFailed: return "Rot: der Anschluss des Geräts nimmt keine Verbindung an.";
    case CShadowOffline: return "Offline-Station: es wird keine Verbindung geprüft.";
    case CShadowSerial: return "Serielle Verbindung: es wird keine Verbindung geprüft.";
    default: return "Die Verbindung wurde noch nicht geprüft.";
    }
}

void TStation::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        FPressed = true;
        FPressPos = e->position().toPoint();
        emit StatPnlMouseMove(this, e->position());
    }
    // Accepted for every button, so the press does not travel on to the parent widget; only the
    // left one can begin a drag.
    e->accept();
}

void TStation::mouseMoveEvent(QMouseEvent* e)
{
    emit StatPnlMouseMove(this, e->position());
    // No release handler resets FPressed, so the first move without the left button held does it
    // here.
    if (!FPressed || !(e->buttons() & Qt::LeftButton)) {
        FPressed = false;
        return;
    }
    // Small jitters during a click start no drag. The distance is the sum of both axes: with a
    // threshold of 10, a move by (6, 3) is still ignored and (6, 4) starts the drag.
    if ((e->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance()) return;
    // Cleared before exec, which runs its own event loop until the drop; a move arriving later
    // cannot start a second drag from the same press.
    FPressed = false;
    // The drop places the tile by the press position, which the main window kept.
    emit StatPnlMouseMove(this, QPointF(FPressPos));
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(CStationMime), QByteArray::number(static_cast<qulonglong>(FTileId)));
    auto* drag = new QDrag(this);
    // The drag takes ownership of the mime data, and Qt disposes of the drag object itself once it
    // is over.
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    // Holds the picture at the pressed point, so the tile does not jump under the pointer.
    drag->setHotSpot(FPressPos);
    drag->exec(Qt::MoveAction);
}

} // namespace mv

#include "moc_LiteStation.cpp"
