/*
 * Builds the form for each way of setting the device's time. CreateTimeFrame turns a method number
 * into a concrete frame; the base constructor makes the titled box grpbx, and the derived
 * constructors lay out their controls inside it. The serial receivers share one form and the two
 * NMEA frames another, differing in caption and object name. No values are loaded or sent here:
 * most parameter controls carry their ID in the object name, by which they can be looked up.
 */
#include "NovaParaTimeFrames.h"

#include <QComboBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QProgressBar>
#include <QPushButton>
#include <QVBoxLayout>

namespace mv {

namespace mv_paratimeframes_detail {

// The name joins label and field through the number: "txt_4261413635" belongs to
// "CmbBox_4261413635".
QLabel* IdLabel(QWidget* parent, uint32_t id, const QString& text)
{
    auto* l = new QLabel(text, parent);
    l->setObjectName(QStringLiteral("txt_%1").arg(id));
    return l;
}

// The box starts without entries. The second arg() fills the lowest marker still left, so a prefix
// must not contain a place marker of its own.
QComboBox* IdBox(QWidget* parent, uint32_t id, const char* prefix = "CmbBox")
{
    auto* c = new QComboBox(parent);
    c->setObjectName(QStringLiteral("%1_%2").arg(QLatin1String(prefix)).arg(id));
    c->setMinimumWidth(160);
    return c;
}

// `design` is just the starting text. No validator is set, so the field takes whatever is typed.
QLineEdit* IdEdit(QWidget* parent, const QString& name, const QString& design)
{
    auto* e = new QLineEdit(design, parent);
    e->setObjectName(name);
    e->setMinimumWidth(120);
    return e;
}

// Read-only stops typing, while setText from code still works and the user can still select and
// copy.
QLineEdit* ReadOnly(QWidget* parent, const char* name)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(true);
    return e;
}

// A picture of the device's serial port with the clock on it.
class TConnectionPicture : public QWidget {
public:
    using QWidget::QWidget;

protected:
    void paintEvent(QPaintEvent*) override;
};

void TConnectionPicture::paintEvent(QPaintEvent*)
{
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // The right box hangs on the widget's width. At 240 wide it starts at x = 166, and the line
    // runs from 74 to 166 at y = 30; below a width of 148 the boxes would overlap.
    const QRectF dev(4, 8, 70, 44), clk(width() - 74.0, 8, 70, 44);
    p.setPen(QPen(QColor(0x40, 0x40, 0x40), 1.5));
    p.setBrush(QColor(0xE8, 0xEE, 0xF4));
    p.drawRoundedRect(dev, 4, 4);
    p.drawRoundedRect(clk, 4, 4);
    p.drawLine(QPointF(dev.right(), dev.center().y()), QPointF(clk.left(), clk.center().y()));
    p.drawText(dev, Qt::AlignCenter, QStringLiteral("Gerät"));
    p.drawText(clk, Qt::AlignCenter, QStringLiteral("Uhr"));
}

} // namespace mv_paratimeframes_detail

using namespace mv_paratimeframes_detail;

// grpbx gets no layout here, because a widget can hold only one and the derived constructors
// install their own. The stretch keeps the box at the top when the page is taller. The box has the
// same object name in all frames, so a search for it should start at the frame.
TtimeControlframe::TtimeControlframe(QWidget* owner, const QString& caption) : QWidget(owner)
{
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    grpbx = new QGroupBox(caption, this);
    grpbx->setObjectName(QStringLiteral("grpbxTime"));
    v->addWidget(grpbx);
    v->addStretch(1);
}

// PC values stand in columns 0 and 1, device values in 2 and 3. The fields stay empty until they
// are filled through the public pointers.
TtimeControlframe_MANUAL::TtimeControlframe_MANUAL(QWidget* owner)
    : TtimeControlframe(owner, QStringLiteral("Zeiteinstellung Manuell"))
{
    setObjectName(QStringLiteral("timeControlframeMANUAL"));
    auto* g = new QGridLayout(grpbx);
    edtPCDate = ReadOnly(grpbx, "edtPCDate");
    edtPCTime = ReadOnly(grpbx, "edtPCTime");
    edtDeviceDate = ReadOnly(grpbx, "edtDeviceDate");
    edtDeviceTime = ReadOnly(grpbx, "edtDeviceTime");
    g->addWidget(new QLabel(QStringLiteral("Datum PC"), grpbx), 0, 0);
    g->addWidget(edtPCDate, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Lokalzeit PC"), grpbx), 1, 0);
    g->addWidget(edtPCTime, 1, 1);
    g->addWidget(new QLabel(QStringLiteral("Datum Messgerät"), grpbx), 0, 2);
    g->addWidget(edtDeviceDate, 0, 3);
    g->addWidget(new QLabel(QStringLiteral("Lokalzeit Messgerät"), grpbx), 1, 2);
    g->addWidget(edtDeviceTime, 1, 3);
    // No click handler is connected here; the public pointer lets the frame's user attach one.
    btnSendPCTime = new QPushButton(QStringLiteral("Zeit synchronisieren"), grpbx);
    btnSendPCTime->setObjectName(QStringLiteral("btnSendPCTime"));
    btnSendPCTime->setToolTip(
        QStringLiteral("Sync. nur 1x pro Minute im Gerät bzw. SW Frame Session möglich -> Singleton! "));
    g->addWidget(btnSendPCTime, 2, 3);
    andctrTime = new QProgressBar(grpbx);
    andctrTime->setObjectName(QStringLiteral("andctrTime"));
    andctrTime->setRange(0, 0);  // busy
    andctrTime->setTextVisible(false);
    andctrTime->setFixedWidth(80);
    // QProgressBar declares no "Tag", so Qt keeps it as a dynamic property, read back with
    // property("Tag").
    andctrTime->setProperty("Tag", 0);
    g->addWidget(andctrTime, 2, 2, Qt::AlignRight);
}

TtimeControlframeReceiver::TtimeControlframeReceiver(QWidget* owner, const QString& caption)
    : TtimeControlframe(owner, caption)
{
    auto* h = new QHBoxLayout(grpbx);
    auto* f = new QFormLayout;
    edtAnschluss = new QLineEdit(QStringLiteral("COM2"), grpbx);
    edtAnschluss->setObjectName(QStringLiteral("edtAnschluss"));
    edtAnschluss->setReadOnly(true);
    // Disabling greys the field and takes it out of the tab order, which read-only alone does not.
    edtAnschluss->setEnabled(false);
    f->addRow(IdLabel(grpbx, 4261413665u, QStringLiteral("Anschluss")), edtAnschluss);
    // The special prefix gives "CmbBox0_4261413665", so a search for "CmbBox_4261413665" finds
    // nothing in this frame, though it does in the NMEA frames.
    f->addRow(QStringLiteral("Interface"), IdBox(grpbx, 4261413665u, "CmbBox0"));
    f->addRow(IdLabel(grpbx, 4261413635u, QStringLiteral("Signal")), IdBox(grpbx, 4261413635u));
    // The ID is written twice, as a number for the label and as text for the field; both must be
    // changed together.
    f->addRow(IdLabel(grpbx, 4261413636u, QStringLiteral("Verzögerung")),
              IdEdit(grpbx, QStringLiteral("edt_4261413636"), QStringLiteral("1")));
    f->addRow(IdLabel(grpbx, 4261413637u, QStringLiteral("Korrektur")),
              IdEdit(grpbx, QStringLiteral("edt_4261413637"), QStringLiteral("0")));
    h->addLayout(f);
    auto* pic = new TConnectionPicture(grpbx);
    pic->setObjectName(QStringLiteral("imgConnection"));
    // The picture class offers no size hint, so without a fixed size the layout could squeeze it
    // to nothing.
    pic->setFixedSize(240, 60);
    h->addWidget(pic, 0, Qt::AlignTop);
}

// The four receiver frames hold the same controls, so the object name or the class is what tells
// them apart.
TtimeControlframe_DCF77::TtimeControlframe_DCF77(QWidget* owner)
    : TtimeControlframeReceiver(owner, QStringLiteral("Zeiteinstellungen DCF 77 mit Artikel MV-7096"))
{
    setObjectName(QStringLiteral("timeControlframeDCF77"));
}
TtimeControlframe_IEEE1344::TtimeControlframe_IEEE1344(QWidget* owner)
    : TtimeControlframeReceiver(owner, QStringLiteral("Zeiteinstellungen IEEE 1344"))
{
    setObjectName(QStringLiteral("timeControlframeIEEE1344"));
}
TtimeControlframe_IRIGB03::TtimeControlframe_IRIGB03(QWidget* owner)
    : TtimeControlframeReceiver(owner, QStringLiteral("Zeiteinstellungen IRIG-B Formate 0 bis 3"))
{
    setObjectName(QStringLiteral("timeControlframeIRIGB03"));
}
TtimeControlframe_IRIGB47::TtimeControlframe_IRIGB47(QWidget* owner)
    : TtimeControlframeReceiver(owner, QStringLiteral("Zeiteinstellungen IRIG-B Formate 4 bis 7"))
{
    setObjectName(QStringLiteral("timeControlframeIRIGB47"));
}

TtimeControlframeNMEA::TtimeControlframeNMEA(QWidget* owner, const QString& caption) : TtimeControlframe(owner, caption)
{
    auto* f = new QFormLayout(grpbx);
    auto* t = new QLabel(
        QStringLiteral("Anschluss über COM1 und COM2 mit RS485, Modbus RTU ist in diesem Modbus nicht verwendbar"), grpbx);
    t->setWordWrap(true);
    // A row added as a single widget spans both columns, which gives the wrapped note the full
    // width.
    f->addRow(t);
    f->addRow(IdLabel(grpbx, 4261413664u, QStringLiteral("Baudrate")), IdBox(grpbx, 4261413664u));
    f->addRow(IdLabel(grpbx, 4261413665u, QStringLiteral("Interface")), IdBox(grpbx, 4261413665u));
}
TtimeControlframe_NMEARMC::TtimeControlframe_NMEARMC(QWidget* owner)
    : TtimeControlframeNMEA(owner, QStringLiteral("Zeiteinstellungen NMEA RMC mit GPS-Uhr MV-7097"))
{
    setObjectName(QStringLiteral("timeControlframeNMEARMC"));
}
TtimeControlframe_NMEAZDA::TtimeControlframe_NMEAZDA(QWidget* owner)
    : TtimeControlframeNMEA(owner, QStringLiteral("Zeiteinstellungen NMEA ZDA"))
{
    setObjectName(QStringLiteral("timeControlframeNMEAZDA"));
}

TtimeControlframe_NTP::TtimeControlframe_NTP(QWidget* owner) : TtimeControlframe(owner, QStringLiteral("Zeiteinstellung NTP"))
{
    setObjectName(QStringLiteral("timeControlframeNTP"));
    auto* g = new QGridLayout(grpbx);
    // Servers take the IDs 4261413655 to 4261413658 and ports the next four. For i = 1 the row
    // reads "NTP-Server 2", with "edt_4261413656" for the address and "edt_4261413660" for the
    // port. The numbers exceed a signed 32-bit int, hence the unsigned arithmetic.
    for (uint32_t i = 0; i < 4; ++i) {
        const int r = static_cast<int>(i);
        g->addWidget(IdLabel(grpbx, 4261413655u + i, QStringLiteral("NTP-Server %1").arg(i + 1)), r, 0);
        g->addWidget(IdEdit(grpbx, QStringLiteral("edt_%1").arg(4261413655u + i), QStringLiteral("255.255.255.255")), r, 1);
        g->addWidget(new QLabel(QStringLiteral("Port:"), grpbx), r, 2);
        g->addWidget(IdEdit(grpbx, QStringLiteral("edt_%1").arg(4261413659u + i), QStringLiteral("123")), r, 3);
    }
}

// The case numbers are the contract with the caller's list of methods, so reordering them changes
// which frame appears. The new frame belongs to `owner`; with a null owner the caller must delete
// it.
TtimeControlframe* CreateTimeFrame(int index, QWidget* owner)
{
    switch (index) {
    case 0: return new TtimeControlframe_MANUAL(owner);
    case 1: return new TtimeControlframe_DCF77(owner);
    case 2: return new TtimeControlframe_IEEE1344(owner);
    case 3: return new TtimeControlframe_IRIGB03(owner);
    case 4: return new TtimeControlframe_IRIGB47(owner);
    case 5: return new TtimeControlframe_NMEARMC(owner);
    case 6: return new TtimeControlframe_NMEAZDA(owner);
    case 7: return new TtimeControlframe_NTP(owner);
    // Covers -1 too, which a combo box reports when nothing is selected, so the result needs a
    // null check.
    default: return nullptr;
    }
}

} // namespace mv
