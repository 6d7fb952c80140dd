#include "LiteStation.h"

#include "LiteImages.h"
#include "MvQtText.h"

#include <QApplication>
#include <QDrag>
#include <QHBoxLayout>
#include <QLabel>
#include <QMimeData>
#include <QMouseEvent>
#include <QToolButton>
#include <QVBoxLayout>

namespace mv {

namespace {

QString Rgba(uint32_t argb, double opacity)
{
    const double a = ((argb >> 24) & 0xFF) / 255.0 * opacity;
    return QStringLiteral("rgba(%1,%2,%3,%4)")
        .arg((argb >> 16) & 0xFF)
        .arg((argb >> 8) & 0xFF)
        .arg(argb & 0xFF)
        .arg(static_cast<int>(a * 255 + 0.5));
}

QLabel* TextLine(QWidget* parent, const char* name, const QString& placeholder)
{
    auto* l = new QLabel(placeholder, parent);
    l->setObjectName(QString::fromLatin1(name));
    l->setFixedHeight(25);
    l->setAlignment(Qt::AlignCenter);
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

    rctShadowBack = new QFrame(this);
    rctShadowBack->setObjectName(QStringLiteral("rctShadowBack"));
    rctShadowBack->setGeometry(0, 0, 220, 220);

    lytStatBase = new QWidget(this);
    lytStatBase->setObjectName(QStringLiteral("lytStatBase"));
    lytStatBase->setGeometry(10, 10, 200, 200);
    auto* base = new QVBoxLayout(lytStatBase);
    base->setContentsMargins(0, 0, 0, 0);
    base->setSpacing(0);

    rctTop = new QFrame(lytStatBase);
    rctTop->setObjectName(QStringLiteral("rctTop"));
    rctTop->setFixedHeight(40);
    rctTop->setStyleSheet(QStringLiteral("#rctTop { background: %1; border-top-left-radius: 10px; "
                                         "border-top-right-radius: 10px; }")
                              .arg(Rgba(0xDABBC4C9, 0.9)));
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

    rctCenter = new QFrame(lytStatBase);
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

    rctBottom = new QFrame(lytStatBase);
    rctBottom->setObjectName(QStringLiteral("rctBottom"));
    rctBottom->setFixedHeight(60);
    rctBottom->setStyleSheet(QStringLiteral("#rctBottom { background: %1; border-bottom-left-radius: 10px; "
                                            "border-bottom-right-radius: 10px; }")
                                 .arg(Rgba(0xDA9EA6AB, 0.9)));
    auto* bottom = new QHBoxLayout(rctBottom);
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

    SetType(devtypNova);
    SetShadowColor(CShadowNew);
}

void TStation::SetType(TDevType newType)
{
    FKind = newType;
    const bool veltris = newType == devtypVeltris;
    rctCenter->setStyleSheet(QStringLiteral("#rctCenter { background: %1; } QLabel { color: white; }")
                                 .arg(Rgba(veltris ? 0xFF0066FF : 0xFFE26E0E, 0.9)));
    if (veltris) {
        lytOnline->hide();
        lytOffline->hide();
        lytImport->hide();
    }
}

void TStation::ChangeSN(uint32_t sn, TDevType devType)
{
    std::string t = StationTypeText(devType) + std::to_string(sn);
    // The label shows the line break of the type text as one break.
    QString q = ToQ(t);
    q.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    txtID->setText(q);
}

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

void TStation::SetConType(TConType value)
{
    FConType = value;
    if (value == ctSSH && !FIsoFflineStation) FimgLock->setPixmap(MenuImage(21).pixmap(22, 22));
    else FimgLock->clear();
}

void TStation::SetShadowColor(uint32_t argb)
{
    FShadow = argb;
    rctShadowBack->setStyleSheet(
        QStringLiteral("#rctShadowBack { background: %1; border-radius: 15px; }").arg(Rgba(argb, 0.2)));
}

void TStation::mousePressEvent(QMouseEvent* e)
{
    if (e->button() == Qt::LeftButton) {
        FPressed = true;
        FPressPos = e->position().toPoint();
        emit StatPnlMouseMove(this, e->position());
    }
    e->accept();
}

void TStation::mouseMoveEvent(QMouseEvent* e)
{
    emit StatPnlMouseMove(this, e->position());
    if (!FPressed || !(e->buttons() & Qt::LeftButton)) {
        FPressed = false;
        return;
    }
    if ((e->position().toPoint() - FPressPos).manhattanLength() < QApplication::startDragDistance()) return;
    FPressed = false;
    // The drop places the tile by the press position, which the main window kept.
    emit StatPnlMouseMove(this, QPointF(FPressPos));
    auto* mime = new QMimeData;
    mime->setData(QString::fromLatin1(CStationMime), QByteArray::number(static_cast<qulonglong>(FTileId)));
    auto* drag = new QDrag(this);
    drag->setMimeData(mime);
    drag->setPixmap(grab());
    drag->setHotSpot(FPressPos);
    drag->exec(Qt::MoveAction);
}

} // namespace mv
