/*
 * Builds the five pages of a calibration dialogue and reads the reference values typed into it.
 * Each page's constructor creates its labels and inputs, gives the main ones object names and
 * leaves them to Qt's parent ownership. The figures on the pages go through CalibSetText and
 * CalibPreset, so they appear in the user's number format. The pages hold no links to each other:
 * the frequency chosen on TFrame2 reaches TFrame3 only through SetFrequency, and text from an
 * input reaches ReadCalibReference as a plain string. Only TFrame3 reacts to events itself,
 * swapping its instructions for a wiring picture.
 */
#include "CalibStep.h"

#include "MvQtText.h"
#include "MvTypedNumber.h"
#include "MvValueFormat.h"

#include <QEvent>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPainter>
#include <QPixmap>
#include <QRadioButton>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <cmath>
#include <limits>

namespace mv {

namespace mv_calibstep_detail {
// The parent owns the label while the layout only places it, so lay should belong to that same
// parent. The label is returned for callers that change its text later, as TFrame3 does with the
// frequency.
QLabel* CalibText(QWidget* parent, QLayout* lay, const QString& text, bool bold = false)
{
    auto* l = new QLabel(text, parent);
    l->setWordWrap(true);
    if (bold) {
        // font() gives read-only access, so a copy is made bold and set back; the label's other
        // font properties stay as they were.
        QFont f = l->font();
        f.setBold(true);
        l->setFont(f);
    }
    lay->addWidget(l);
    return l;
}

// Voltage inputs in parallel on the voltage source, current inputs in series on the current source.
QPixmap CalibWiringPicture()
{
    QPixmap pm(420, 150);
    pm.fill(Qt::white);
    QPainter p(&pm);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(QPen(Qt::black, 2));
    p.drawRect(10, 20, 90, 110);
    p.drawText(QRect(10, 20, 90, 110), Qt::AlignCenter, QStringLiteral("Kalibrator"));
    // The centres lie at x = 160, 220, 280 and 340. Each red line starts again at the source's
    // right edge, x = 100, so together they form one rail at y = 45 with a drop to each U box: the
    // parallel connection.
    for (int i = 0; i < 4; ++i) {
        const int x = 160 + i * 60;
        p.setPen(QPen(QColor(0xC0, 0x30, 0x30), 2));
        p.drawLine(100, 45, x, 45);
        p.drawLine(x, 45, x, 60);
        p.setPen(QPen(Qt::black, 1));
        p.drawRect(x - 15, 60, 30, 20);
        p.drawText(QRect(x - 15, 60, 30, 20), Qt::AlignCenter, QStringLiteral("U%1").arg(i + 1));
        p.drawRect(x - 15, 100, 30, 20);
        p.drawText(QRect(x - 15, 100, 30, 20), Qt::AlignCenter, QStringLiteral("I%1").arg(i + 1));
    }
    p.setPen(QPen(QColor(0x30, 0x30, 0xC0), 2));
    p.drawLine(100, 110, 145, 110);
    for (int i = 0; i < 3; ++i) p.drawLine(175 + i * 60, 110, 205 + i * 60, 110);
    p.drawLine(355, 110, 380, 110);
    p.drawLine(380, 110, 380, 140);
    p.drawLine(380, 140, 100, 140);
    return pm;
}
// What the page tells the user to set on the calibrator, in the user's own number format: "100.00"
// is a hundred thousand to a German reader.
QString CalibSetText(const char* what, double value, int decimals, const char* unit)
{
    return ToQ(std::string(what) + " = " + FixedToStr(value, decimals) + " " + unit);
}
} // namespace mv_calibstep_detail
using namespace mv_calibstep_detail;

QString CalibPreset(double value) { return ToQ(FixedToStr(value, 3)); }

// Ok tells whether Value may be used; otherwise Why holds the message for the user. The caption
// only names the field in that message.
TCalibReading ReadCalibReference(const QString& typed, const std::string& caption, char decimalSep)
{
    TCalibReading out;
    const std::string text = FromQ(typed.trimmed());
    const TTypedNumber r = ReadTypedNumber(text, decimalSep, TTypedNumberKind::Decimal);
    // The user's own decimal separator settles an ambiguous text. With ',' as separator, "5,000"
    // reported with two readings is taken as 5, the decimal one in Other. This also lets the
    // three-decimal form from CalibPreset be read back.
    if (r.State == TTypedNumber::TwoReadings && text.find(decimalSep) != std::string::npos) {
        out.Ok = true;
        out.Value = r.Other;
    } else if (r.State == TTypedNumber::TwoReadings) {
        // Without that separator the user must decide. For "5.000" with ',' as separator the
        // message offers 5000 or 5,000. The fixed three decimals keep the separator visible, so
        // the second suggestion is accepted by the branch above when typed.
        const std::string grouped = FloatToStr(r.Value), decimal = FixedToStr(r.Other, 3);
        out.Why = fmt::sprintf("Der eingegebene Wert \"%s\" für %s lässt sich zweifach lesen: als %s "
                               "(Tausendertrennzeichen) oder als %s (Dezimalzeichen). Bitte geben Sie %s oder %s ein.",
                               ShortTypedText(text), caption, grouped, decimal, grouped, decimal);
        // Returns early so that the general message below does not replace this one.
        return out;
    } else if (r.IsNumber() && std::fabs(r.Value) < std::numeric_limits<double>::max()) {
        out.Ok = true;
        out.Value = r.Value;
    }
    if (!out.Ok) out.Why = "Ungültige Eingabe!";
    return out;
}

TFrame1::TFrame1(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame1"));
    auto* lay = new QVBoxLayout(this);
    CalibText(this, lay,
              QString::fromUtf8("Alle Spannungsmesseingänge auf Erdpotential legen und alle Strommesseingänge von der "
                                "Quelle trennen."));
    CalibText(this, lay, QStringLiteral("Spannung = 0 V"), true);
    CalibText(this, lay, QStringLiteral("Strom = 0 A"), true);
    // The stretch takes the spare height, so the texts stay together at the top of the page.
    lay->addStretch(1);
}

TFrame2::TFrame2(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame2"));
    auto* lay = new QVBoxLayout(this);
    CalibText(this, lay, QString::fromUtf8("Bitte wählen Sie die Referenzfrequenz für die Kalibrierung:"));
    rb50hz = new QRadioButton(QStringLiteral("50 Hz"), this);
    rb50hz->setObjectName(QStringLiteral("rb50hz"));
    // One button is checked from the start, so there is always a choice; radio buttons with the
    // same parent exclude each other without a button group. The preset has to match the 50 Hz
    // that TFrame3 shows before SetFrequency is called.
    rb50hz->setChecked(true);
    rb60hz = new QRadioButton(QStringLiteral("60 Hz"), this);
    rb60hz->setObjectName(QStringLiteral("rb60hz"));
    lay->addWidget(rb50hz);
    lay->addWidget(rb60hz);
    lay->addStretch(1);
}

TFrame3::TFrame3(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame3"));
    auto* lay = new QVBoxLayout(this);
    // The instructions share one container so that eventFilter can hide or show them with a single
    // call.
    lytTexts = new QWidget(this);
    auto* tl = new QVBoxLayout(lytTexts);
    tl->setContentsMargins(0, 0, 0, 0);
    CalibText(lytTexts, tl,
              QString::fromUtf8("Bitte alle Spannungsmesseingänge mit der Spannungsquelle (alle Eingänge parallel) und "
                                "alle Strommesseingänge mit der Stromquelle (alle 4 Eingänge seriell) verbinden. "));
    CalibText(lytTexts, tl, QStringLiteral("Am Kalibrator folgende Werte einstellen:"));
    CalibText(lytTexts, tl, CalibSetText("Spannung", CCalibRefVolts, 2, "V"), true);
    CalibText(lytTexts, tl, CalibSetText("Strom", CCalibRefAmps, 3, "A"), true);
    txtFrequenz = CalibText(lytTexts, tl, CalibSetText("Frequenz", 50, 3, "Hz"), true);
    txtFrequenz->setObjectName(QStringLiteral("txtFrequenz"));
    lay->addWidget(lytTexts);
    imgWiring = new QLabel(this);
    imgWiring->setObjectName(QStringLiteral("imgWiring"));
    imgWiring->setPixmap(CalibWiringPicture());
    imgWiring->hide();
    lay->addWidget(imgWiring);
    txtShowWiring = new QLabel(QStringLiteral("Anschluss zeigen"), this);
    txtShowWiring->setObjectName(QStringLiteral("txtShowWiring"));
    txtShowWiring->setAlignment(Qt::AlignCenter);
    txtShowWiring->setStyleSheet(QStringLiteral("QLabel { border: 1px solid grey; padding: 4px; }"));
    txtShowWiring->setAttribute(Qt::WA_Hover);
    // A QLabel has no signal for the pointer entering or leaving, so its events are routed through
    // this page. The picture and the text container already exist by now, as eventFilter uses
    // both.
    txtShowWiring->installEventFilter(this);
    lay->addWidget(txtShowWiring, 0, Qt::AlignLeft);
    lay->addStretch(1);
}

// Rewrites the whole line with the same three decimals as the constructor; true gives 60,000 Hz in
// a German number format.
void TFrame3::SetFrequency(bool Sixty)
{
    txtFrequenz->setText(CalibSetText("Frequenz", Sixty ? 60 : 50, 3, "Hz"));
}

bool TFrame3::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == txtShowWiring && (ev->type() == QEvent::Enter || ev->type() == QEvent::Leave)) {
        const bool on = ev->type() == QEvent::Enter;
        imgWiring->setVisible(on);
        lytTexts->setVisible(!on);
        txtShowWiring->setStyleSheet(on ? QStringLiteral("QLabel { border: 1px solid darkorange; padding: 4px; }")
                                        : QStringLiteral("QLabel { border: 1px solid grey; padding: 4px; }"));
    }
    // The event is passed on, not consumed, so the label still handles it.
    return QWidget::eventFilter(obj, ev);
}

TFrame4::TFrame4(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame4"));
    auto* lay = new QVBoxLayout(this);
    CalibText(this, lay,
              QStringLiteral("Die eingestellten Referenzwerte sollten mit einem Multimeter zur Kontrolle abgeglichen "
                             "werden. "));
    CalibText(this, lay, QStringLiteral("Werte der Kontrollmessung eingeben:"));
    auto* grid = new QGridLayout;
    // The inputs start with the nominal values and have no validator, so they can hold text that
    // is no number; ReadCalibReference is what tells.
    edtSpannung = new QLineEdit(CalibPreset(CCalibRefVolts), this);
    edtSpannung->setObjectName(QStringLiteral("edtSpannung"));
    edtStrom = new QLineEdit(CalibPreset(CCalibRefAmps), this);
    edtStrom->setObjectName(QStringLiteral("edtStrom"));
    grid->addWidget(new QLabel(QStringLiteral("Spannung (V):"), this), 0, 0);
    grid->addWidget(edtSpannung, 0, 1);
    grid->addWidget(new QLabel(QStringLiteral("Strom (A):"), this), 1, 0);
    grid->addWidget(edtStrom, 1, 1);
    lay->addLayout(grid);
    lay->addStretch(1);
}

TFrame5::TFrame5(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("Frame5"));
    auto* lay = new QVBoxLayout(this);
    CalibText(this, lay, QString::fromUtf8("Kalibrationsstatus überprüfen:"));
    LBStatus = new QListWidget(this);
    LBStatus->setObjectName(QStringLiteral("LBStatus"));
    // The input names run through twice, so a row is identified by its position, not its text: row
    // = round * number of names + index of the name.
    for (int round = 0; round < 2; ++round)
        for (const char* in : CalibInputNames) {
            auto* it = new QListWidgetItem(QStringLiteral("%1 : Calibration ok").arg(QLatin1String(in)), LBStatus);
            // Leaving out ItemIsSelectable keeps rows from being highlighted, while the user can
            // still tick them. The "ok" text is fixed from the start; the check mark carries the
            // state.
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable);
            it->setCheckState(Qt::Unchecked);
        }
    lay->addWidget(LBStatus, 1);
    auto* row = new QHBoxLayout;
    row->addWidget(new QLabel(QStringLiteral("Ergebnis:"), this));
    rctnglSucc = new QWidget(this);
    rctnglSucc->setObjectName(QStringLiteral("rctnglSucc"));
    // A plain child widget does not paint its own background by default; with this a palette
    // colour set on it becomes visible behind the result text.
    rctnglSucc->setAutoFillBackground(true);
    auto* sl = new QHBoxLayout(rctnglSucc);
    txtSucc = new QLabel(rctnglSucc);
    txtSucc->setObjectName(QStringLiteral("txtSucc"));
    sl->addWidget(txtSucc);
    row->addWidget(rctnglSucc, 1);
    lay->addLayout(row);
    txtReason = new QLabel(this);
    txtReason->setObjectName(QStringLiteral("txtReason"));
    txtReason->setWordWrap(true);
    txtReason->setStyleSheet(QStringLiteral("QLabel { color: red; }"));
    lay->addWidget(txtReason);
}

} // namespace mv

#include "moc_CalibStep.cpp"
