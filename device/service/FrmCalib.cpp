/*
 * Runs a guided calibration as a state machine in one window: FStep holds the step to execute
 * next, and NextStep performs it and stores its successor. Pages and frames wait for the user's
 * button. Commands and measuring times instead go through WaitProc, which locks the pages, and
 * come back through fltnmtnProgressFinish, which queues NextStep. Device answers are judged in
 * between, so a failure can set FStep to -1 and turn the queued step into the return to the start
 * page. A run with a good FStatus ends in a PDF certificate, after which the device is told to
 * close the calibration and reset.
 */
#include "FrmCalib.h"

#include "CalibStep.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvMessageDlg.h"
#include "MvNovaStructClasses.h"
#include "MvQtText.h"

#include <QDate>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QKeySequence>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QLocale>
#include <QPlainTextEdit>
#include <QPropertyAnimation>
#include <QPushButton>
#include <QShortcut>
#include <QStackedWidget>
#include <QTime>
#include <QVBoxLayout>

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <utility>

namespace mv {

namespace mv_frmcalib_detail {
// Shown read-only on the setup page and copied from that box into the certificate as
// "Prescription", so a change here changes both.
const char* const CCalibVorschrift =
    "Hiermit bestätigen wir, dass unten aufgeführtes Messgerät die von uns veröffentlichten Spezifikationen einhält. "
    "Die für die Kalibrierung verwendeten Messeinrichtungen werden regelmäßig gegen Normale kalibriert, deren "
    "Genauigkeit auf nationale und internationale Normale rückführbar ist bzw. durch Ableitung aus "
    "Kalibriertechniken erreicht werden. Dieser Kalibrierschein darf nur vollständig und unverändert "
    "weiterverarbeitet werden. Auszüge oder Änderungen bedürfen der Genehmigung. Prüfzertifikate ohne Unterschrift "
    "und Stempel haben keine Gültigkeit.";
// These three defaults fill the boxes when the form is built and again in StandardwerteClick, so
// the reset button restores exactly the initial texts.
const char* const CCalibAirTemp = "15 °C ... 35 °C";
const char* const CCalibAirHum = "25 % ... 75 %";
const char* const CCalibPressure = "86 kPa ... 106 kPa";
const char* const SCalibNoTester =
    "Bitte tragen Sie im Feld \"Prüfer\" den Namen des Prüfers ein: ohne ihn wird kein Prüfzertifikat erstellt.";

// One row of the answer table. An answer matches if it contains Text anywhere, ignoring case, so a
// prefix or suffix added by the device does not matter.
struct TCalibAnswer {
    const char* Text;
    bool Success;
    // UTF-8 text for txtError; it is read for rows with Success false, so the successful rows
    // leave it empty.
    const char* Error;
};
// Looked for in this order; the first found decides.
const TCalibAnswer CCalibAnswers[] = {
    {"No Error", true, ""},
    {"Calibration ok", true, ""},
    {"Calibration todo", false, "Kaliebrierung noch nicht gestartet"},
    {"Frequency tolerance violation", false, "Frequenz außer Toleranz"},
    {"Frequency fluctuation", false, "Frequenz instabil"},
    {"Magnitude out of range", false, "Amplitudenberechsverletzung"},
    {"Distortion", false, "Verzerrung"},
    {"Calibration tolerance violation", false, "Kalibriergröße ausser Toleranz"},
    {"Calibration quantity fluctuation", false, "Kalibriergröße instabil"},
    {"Permission denied", false, "Zugriff verweigert"},
    {"Device or resource busy", false, "Laufende Kalibrierung"},
    {"No such device", false, "Ungültiger Messkanal"},
    {"Invalid argument", false, "Ungültiger Parameter"},
    {"Timer expired", false, "Timeout, Kalibrierung fehlgeschlagen"},
};

// Colours are written as ARGB, but CalibArgb drops the alpha byte before they reach a style sheet.
constexpr uint32_t CCalibStatGrey = 0xFFE0E0E0, CCalibStatCurrent = 0xFFFFFF00, CCalibStatDone = 0xFF32CD32,
                   CCalibStatRed = 0xFFFF0000;

// Masks off alpha and pads to six hex digits: 0xFF006400 becomes "#006400". Without the zero
// padding the leading zeros would vanish and the colour would be a different one or invalid.
QString CalibArgb(uint32_t argb) { return QStringLiteral("#%1").arg(argb & 0xFFFFFF, 6, 16, QLatin1Char('0')); }

// The parent owns the returned edit. The name is copied into a QString, so callers may pass the
// c_str() of a temporary string.
QLineEdit* CalibEdit(QWidget* parent, const char* name, const QString& text = {}, bool readOnly = false)
{
    auto* e = new QLineEdit(text, parent);
    e->setObjectName(QString::fromLatin1(name));
    e->setReadOnly(readOnly);
    return e;
}

QPushButton* CalibButton(QWidget* parent, const char* name, const QString& caption)
{
    auto* b = new QPushButton(caption, parent);
    b->setObjectName(QString::fromLatin1(name));
    b->setStyleSheet(QStringLiteral("QPushButton { border: 2px solid grey; border-radius: 8px; padding: 6px 14px; }"
                                    "QPushButton:hover { border-color: darkorange; }"
                                    "QPushButton:disabled { color: grey; }"));
    return b;
}

// Goes through QString so that line ends and blanks at both ends are removed; an answer of nothing
// but whitespace therefore counts as empty in CheckLUAResult.
std::string CalibTrim(const std::string& s) { return QString::fromStdString(s).trimmed().toStdString(); }
} // namespace mv_frmcalib_detail
using namespace mv_frmcalib_detail;

TFrmCalib::TFrmCalib(QWidget* owner, TMvEventLoop* loop) : TFormBasic(owner, loop)
{
    setObjectName(QStringLiteral("FrmCalib"));
    BuildCalibForm();
    // FormCreate
    tbcCalib->setCurrentWidget(tbtmStart);
    // No run is active yet, so neither the progress bar nor the step buttons are shown; the start
    // page has its own button.
    rctnglAni->hide();
    lytbcknxt->hide();
    FStatKinds.fill(0);
}

// The alive flag goes false before the rest is torn down. Timers, queued calls and answer handlers
// hold a weak pointer to it and return without touching the window once it is false or gone.
TFrmCalib::~TFrmCalib()
{
    *FCalibAlive = false;
    // The handler captures this window, while the unit is not owned by this destructor, so the
    // handler is taken back before the members go.
    if (FComUnit) FComUnit->TmpLUACallBack = nullptr;
    mmoVorschrift->clear();
    CloseCalib = nullptr;
    FormDestroy();
}

// Builds the four pages of the stack, then the bottom bar, and connects the buttons last, when the
// widgets they use exist. The pages are created without a parent because QStackedWidget::addWidget
// takes ownership of them.
void TFrmCalib::BuildCalibForm()
{
    auto* outer = new QVBoxLayout(PanelBack);
    outer->setContentsMargins(6, 6, 6, 6);
    auto* top = new QHBoxLayout;
    top->addStretch(1);
    rctglAbort = CalibButton(PanelBack, "rctglAbort", QStringLiteral("✕"));
    rctglAbort->setToolTip(QStringLiteral("Kalibration abbrechen"));
    rctglAbort->setStyleSheet(QStringLiteral("QPushButton { border-radius: 8px; padding: 4px 10px; background: #e0e0e0; }"
                                             "QPushButton:hover { background: orangered; }"));
    top->addWidget(rctglAbort);
    outer->addLayout(top);
    // Esc during a step asks as the stop button does (the host's Esc is not this window's).
    FEscStop = new QShortcut(QKeySequence(Qt::Key_Escape), PanelBack, nullptr, nullptr, Qt::WindowShortcut);
    FEscStop->setObjectName(QStringLiteral("EscStopCalib"));
    // Enabled by ShowStepControls while a step is running, and disabled again when none is.
    FEscStop->setEnabled(false);
    connect(FEscStop, &QShortcut::activated, this, [this] { rctglAbortClick(); });

    tbcCalib = new QStackedWidget(PanelBack);
    tbcCalib->setObjectName(QStringLiteral("tbcCalib"));
    outer->addWidget(tbcCalib, 1);

    // Anforderungen
    tbtmStart = new QWidget;
    tbtmStart->setObjectName(QStringLiteral("tbtmStart"));
    {
        auto* l = new QVBoxLayout(tbtmStart);
        auto* title = new QLabel(QStringLiteral("Kalibration MVI-KA nova"), tbtmStart);
        QFont f = title->font();
        f.setPointSize(f.pointSize() + 6);
        f.setBold(true);
        title->setFont(f);
        l->addWidget(title);
        auto* desc = new QLabel(
            QString::fromUtf8(
                "Der Assistent kalibriert die acht Messeingänge (U1 bis U4, I1 bis I4) mit einem externen Kalibrator.\n\n"
                "Anforderungen:\n"
                "• Genauigkeit besser als 0,1 % nach IEC 61000-4-30 Klasse A\n"
                "• Referenzmessgerät mit einer Genauigkeit von mindestens 0,02 %\n"
                "• sinusförmige Spannungsquelle 100 V (50 oder 60 Hz), Verzerrung unter 0,1 %\n"
                "• sinusförmige Stromquelle 5 A (50 oder 60 Hz)"),
            tbtmStart);
        desc->setWordWrap(true);
        l->addWidget(desc);
        rctgnlStart = CalibButton(tbtmStart, "rctgnlStart", QStringLiteral("Kalibration starten"));
        l->addWidget(rctgnlStart, 0, Qt::AlignLeft);
        txtError = new QLabel(tbtmStart);
        txtError->setObjectName(QStringLiteral("txtError"));
        txtError->setStyleSheet(QStringLiteral("QLabel { color: red; font-weight: bold; }"));
        l->addWidget(txtError);
        l->addStretch(1);
    }
    tbcCalib->addWidget(tbtmStart);

    // Einrichtung
    TbtmEinrichtung = new QWidget;
    TbtmEinrichtung->setObjectName(QStringLiteral("TbtmEinrichtung"));
    {
        auto* l = new QVBoxLayout(TbtmEinrichtung);
        auto* ident = new QGroupBox(QStringLiteral("Identifikation"), TbtmEinrichtung);
        auto* g = new QGridLayout(ident);
        edtDeviceType = CalibEdit(ident, "edtDeviceType", QStringLiteral("MVI-KA NOVA"), true);
        edtSN = CalibEdit(ident, "edtSN", {}, true);
        edtFrei1 = CalibEdit(ident, "edtFrei1");
        EdtFrei1Val = CalibEdit(ident, "EdtFrei1Val");
        EdtFrei2 = CalibEdit(ident, "EdtFrei2");
        EdtFrei2Val = CalibEdit(ident, "EdtFrei2Val");
        for (QLineEdit* e : {edtFrei1, EdtFrei1Val, EdtFrei2, EdtFrei2Val}) {
            e->setMaxLength(20);
            e->setPlaceholderText(QStringLiteral("Max 20"));
        }
        // The loop above gave the four fields the same placeholder; the two fields that name an
        // entry now get their own.
        edtFrei1->setPlaceholderText(QStringLiteral("Freifeld 1"));
        EdtFrei2->setPlaceholderText(QStringLiteral("Freifeld 2"));
        g->addWidget(new QLabel(QStringLiteral("Gerätetyp"), ident), 0, 0);
        g->addWidget(edtDeviceType, 0, 1);
        g->addWidget(new QLabel(QStringLiteral("Seriennummer"), ident), 1, 0);
        g->addWidget(edtSN, 1, 1);
        // Column 0 holds edit fields here instead of labels, because the user chooses the name of
        // a free entry as well as its value.
        g->addWidget(edtFrei1, 2, 0);
        g->addWidget(EdtFrei1Val, 2, 1);
        g->addWidget(EdtFrei2, 3, 0);
        g->addWidget(EdtFrei2Val, 3, 1);
        l->addWidget(ident);
        auto* pruef = new QGroupBox(QString::fromUtf8("Prüfung"), TbtmEinrichtung);
        auto* f = new QFormLayout(pruef);
        edtUser = CalibEdit(pruef, "edtUser");
        edtDate = CalibEdit(pruef, "edtDate");
        edtTime = CalibEdit(pruef, "edtTime");
        f->addRow(QString::fromUtf8("Prüfer"), edtUser);
        f->addRow(QStringLiteral("Datum"), edtDate);
        f->addRow(QStringLiteral("Zeit"), edtTime);
        l->addWidget(pruef);
        auto* vor = new QGroupBox(QString::fromUtf8("Vorschriften und Prüfungstexte"), TbtmEinrichtung);
        auto* vl = new QVBoxLayout(vor);
        mmoVorschrift = new QPlainTextEdit(QString::fromUtf8(CCalibVorschrift), vor);
        mmoVorschrift->setObjectName(QStringLiteral("mmoVorschrift"));
        mmoVorschrift->setReadOnly(true);
        mmoVorschrift->setLineWrapMode(QPlainTextEdit::WidgetWidth);
        vl->addWidget(mmoVorschrift);
        l->addWidget(vor, 1);
    }
    tbcCalib->addWidget(TbtmEinrichtung);

    // Testbedingungen
    tbtmBedingungen = new QWidget;
    tbtmBedingungen->setObjectName(QStringLiteral("tbtmBedingungen"));
    {
        auto* l = new QVBoxLayout(tbtmBedingungen);
        auto* env = new QGroupBox(QStringLiteral("Umgebungsbedingungen"), tbtmBedingungen);
        auto* ef = new QFormLayout(env);
        edtAirTemp = CalibEdit(env, "edtAirTemp", QString::fromUtf8(CCalibAirTemp));
        edtRelAirHum = CalibEdit(env, "edtRelAirHum", QString::fromUtf8(CCalibAirHum));
        edtPressure = CalibEdit(env, "edtPressure", QString::fromUtf8(CCalibPressure));
        ef->addRow(QStringLiteral("Lufttemperatur"), edtAirTemp);
        ef->addRow(QStringLiteral("rel. Luftfeuchtigkeit"), edtRelAirHum);
        ef->addRow(QStringLiteral("Luftdruck"), edtPressure);
        l->addWidget(env);
        auto* tools = new QGroupBox(QStringLiteral("Hilfsmittel"), tbtmBedingungen);
        auto* tf = new QFormLayout(tools);
        edtSW = CalibEdit(tools, "edtSW", {}, true);
        tf->addRow(QStringLiteral("Programm"), edtSW);
        l->addWidget(tools);
        auto* meters = new QGroupBox(QString::fromUtf8("Messgeräte"), tbtmBedingungen);
        auto* mg = new QGridLayout(meters);
        const char* const heads[] = {"Modell", "Seriennummer", "Prüfmittel Nr.", "Kalibriert bis", "Zertifikat Nr."};
        for (int c = 0; c < 5; ++c) mg->addWidget(new QLabel(QString::fromUtf8(heads[c]), meters), 0, c);
        for (int r = 0; r < 2; ++r) {
            // Names count from 1 and the grid has its headings in row 0, so r = 0 gives edtModel1
            // in grid row 1 and r = 1 gives edtModel2 in grid row 2.
            const std::string n = std::to_string(r + 1);
            edtModel[r] = CalibEdit(meters, ("edtModel" + n).c_str());
            edtSerNum[r] = CalibEdit(meters, ("edtSerNum" + n).c_str());
            edtChkNum[r] = CalibEdit(meters, ("edtChkNum" + n).c_str());
            edtCalTo[r] = CalibEdit(meters, ("edtCalTo" + n).c_str());
            edtCert[r] = CalibEdit(meters, ("edtCert" + n).c_str());
            int c = 0;
            for (QLineEdit* e : {edtModel[r], edtSerNum[r], edtChkNum[r], edtCalTo[r], edtCert[r]})
                mg->addWidget(e, r + 1, c++);
        }
        l->addWidget(meters);
        grpAnnotation = new QGroupBox(QStringLiteral("Bemerkung"), tbtmBedingungen);
        auto* al = new QVBoxLayout(grpAnnotation);
        edtannotation = CalibEdit(grpAnnotation, "edtannotation");
        al->addWidget(edtannotation);
        // Hidden, yet the text of its edit still goes into the certificate as "Annotation", and
        // StandardwerteClick still clears it.
        grpAnnotation->hide();
        l->addWidget(grpAnnotation);
        btnStandardwerte = CalibButton(tbtmBedingungen, "btnStandardwerte", QStringLiteral("Standardwerte wiederherstellen"));
        l->addWidget(btnStandardwerte, 0, Qt::AlignLeft);
        l->addStretch(1);
    }
    tbcCalib->addWidget(tbtmBedingungen);

    // Kalibration
    tbtmKailb = new QWidget;
    tbtmKailb->setObjectName(QStringLiteral("tbtmKailb"));
    {
        auto* l = new QHBoxLayout(tbtmKailb);
        auto* durch = new QGroupBox(QStringLiteral("Durchfuehrung"), tbtmKailb);
        auto* dl = new QVBoxLayout(durch);
        lytframe = new QWidget(durch);
        lytframe->setObjectName(QStringLiteral("lytframe"));
        // The layout installs itself on lytframe. ShowFrame reaches it through lytframe->layout()
        // and relies on it being there.
        new QVBoxLayout(lytframe);
        dl->addWidget(lytframe);
        l->addWidget(durch, 3);
        auto* fort = new QGroupBox(QStringLiteral("Fortschritt"), tbtmKailb);
        auto* fl = new QVBoxLayout(fort);
        // The two arrays run parallel to rrBoxes, and the position is the index that SetStat
        // takes. A new box needs an entry in both, and the SetStat calls in NextStep must be
        // renumbered if the order changes.
        const char* const names[] = {"rrsrc", "rrFrequ", "rrNull", "rrSrcCon", "rrRef", "rrCheck", "rrFinal"};
        const char* const texts[] = {"Quelle trennen",       "Frequenz wählen", "Nullpunkt messen",
                                     "Quelle verbinden",     "Referenz vergleichen", "Status prüfen",
                                     "Kalibration abschließen"};
        for (size_t i = 0; i < rrBoxes.size(); ++i) {
            rrBoxes[i] = new QLabel(QString::fromUtf8(texts[i]), fort);
            rrBoxes[i]->setObjectName(QString::fromLatin1(names[i]));
            rrBoxes[i]->setAlignment(Qt::AlignCenter);
            rrBoxes[i]->setMinimumHeight(30);
            fl->addWidget(rrBoxes[i]);
        }
        fl->addStretch(1);
        l->addWidget(fort, 1);
    }
    tbcCalib->addWidget(tbtmKailb);
    // Has to come after the loop that creates the labels, since SetStat writes to their style
    // sheets.
    for (int i = 0; i < 7; ++i) SetStat(i, 0);

    // bottom bar: the animated bar over the button row
    pnl1 = new QWidget(PanelBack);
    pnl1->setObjectName(QStringLiteral("pnl1"));
    pnl1->setFixedHeight(48);
    auto* pl = new QHBoxLayout(pnl1);
    pl->setContentsMargins(0, 0, 0, 0);
    lytbcknxt = new QWidget(pnl1);
    lytbcknxt->setObjectName(QStringLiteral("lytbcknxt"));
    auto* bl = new QHBoxLayout(lytbcknxt);
    rctgnlBack = CalibButton(lytbcknxt, "rctgnlBack", QString::fromUtf8("Zurück"));
    rctnglRestartCalib = CalibButton(lytbcknxt, "rctnglRestartCalib", QStringLiteral("Kalibration wiederholen"));
    rctngSaveExit = CalibButton(lytbcknxt, "rctngSaveExit", QStringLiteral("Speichern und Beenden"));
    rctnglNext = CalibButton(lytbcknxt, "rctnglNext", QStringLiteral("Weiter"));
    bl->addWidget(rctgnlBack);
    bl->addStretch(1);
    bl->addWidget(rctnglRestartCalib);
    bl->addWidget(rctngSaveExit);
    bl->addWidget(rctnglNext);
    pl->addWidget(lytbcknxt);
    // Deliberately not added to the layout of pnl1: the animations set its position and size
    // themselves, and a layout would move it back.
    rctnglAni = new QWidget(pnl1);
    rctnglAni->setObjectName(QStringLiteral("rctnglAni"));
    rctnglAni->setAutoFillBackground(true);
    btnCalibCancel = CalibButton(pnl1, "btnCalibCancel", QStringLiteral("Abbrechen"));
    btnCalibCancel->setToolTip(QStringLiteral("Beendet den laufenden Kalibrierschritt"));
    btnCalibCancel->hide();
    pl->addWidget(btnCalibCancel, 0, Qt::AlignRight);
    outer->addWidget(pnl1);

    fltnmtnProgress = new QPropertyAnimation(rctnglAni, "minimumWidth", this);
    fltnmtnIdle = new QPropertyAnimation(rctnglAni, "pos", this);
    fltnmtnIdle->setEasingCurve(QEasingCurve::InOutSine);
    fltnmtnIdle->setDuration(3000);
    // A loop count of -1 repeats until stop() is called, because the time until an answer is not
    // known in advance.
    fltnmtnIdle->setLoopCount(-1);
    // Animating minimumWidth alone does not tie the width to the current value, so the bar is
    // resized with each change as well, at the full height of the panel.
    connect(fltnmtnProgress, &QVariantAnimation::valueChanged, rctnglAni,
            [this](const QVariant& v) { rctnglAni->resize(v.toInt(), pnl1->height()); });

    connect(rctgnlStart, &QPushButton::clicked, this, [this] { sbtnStartClick(); });
    connect(rctnglNext, &QPushButton::clicked, this, [this] { btnNextClick(); });
    connect(rctgnlBack, &QPushButton::clicked, this, [this] { rctgnlBackClick(); });
    connect(rctnglRestartCalib, &QPushButton::clicked, this, [this] { rctnglRestartCalibClick(); });
    connect(rctglAbort, &QPushButton::clicked, this, [this] { rctglAbortClick(); });
    connect(btnCalibCancel, &QPushButton::clicked, this, [this] { CancelTransfer(); });
    connect(rctngSaveExit, &QPushButton::clicked, this, [this] { rctngSaveExitClick(); });
    connect(btnStandardwerte, &QPushButton::clicked, this, [this] { StandardwerteClick(); });
}

void TFrmCalib::ShowPage(QWidget* page) { tbcCalib->setCurrentWidget(page); }

// Replaces the frame on the calibration page. The old one is deleted at once, so pointers to it
// must not be kept across a call; the other methods cast FActiveFrame afresh instead. Updates are
// switched off meanwhile so that the empty state in between is not painted.
template <class F>
F* TFrmCalib::ShowFrame()
{
    lytframe->setUpdatesEnabled(false);
    if (FActiveFrame) {
        lytframe->layout()->removeWidget(FActiveFrame);
        delete FActiveFrame;
        FActiveFrame = nullptr;
    }
    auto* f = new F(lytframe);
    lytframe->layout()->addWidget(f);
    FActiveFrame = f;
    lytframe->setUpdatesEnabled(true);
    lytframe->update();
    return f;
}

// Null when no frame is shown or when the current one is of another type, so callers have to test
// the result.
TFrame5* TFrmCalib::StatusFrame() const { return qobject_cast<TFrame5*>(FActiveFrame); }

// Kind 0 is grey, 1 current and 2 done; other values give red. An index outside rrBoxes is
// ignored, which the recursion below depends on.
void TFrmCalib::SetStat(int Index, int Kind)
{
    if (Index < 0 || Index >= static_cast<int>(rrBoxes.size())) return;
    FStatKinds[static_cast<size_t>(Index)] = Kind;
    const uint32_t col = Kind == 0 ? CCalibStatGrey : Kind == 1 ? CCalibStatCurrent : Kind == 2 ? CCalibStatDone : CCalibStatRed;
    rrBoxes[static_cast<size_t>(Index)]->setStyleSheet(
        QStringLiteral("QLabel { background: %1; border-radius: 6px; }").arg(CalibArgb(col)));
    // Finishing a box makes the next one current: SetStat(4, 2) marks box 4 done and box 5
    // current. For the last box the call with index 7 falls out at the range check.
    if (Kind == 2) SetStat(Index + 1, 1);
}

// ---------------------------------------------------------------------------------------------
// Session

void TFrmCalib::ConnEst(TSender Sender, bool Connected)
{
    TFormBasic::ConnEst(Sender, Connected);
    // a device that resets may end the session before it answers
    if (!Connected && FStep == CCalibStepResetting) {
        // Closed is stored before the callback runs, so CanCloseQuery sees no running transfer and
        // asks nothing.
        FStep = CCalibStepClosed;
        if (CloseCalib) CloseCalib();
    }
    if (!Connected || !FComUnit) return;
    // Set by CommandUnanswered before it drops the link. Reading and clearing in one go makes this
    // happen for one reconnect, and the return skips the access and firmware checks below for that
    // session.
    if (std::exchange(FDropOnReopen, false)) {
        SendCalibCommand("mv.calClose(0)");
        return;
    }
    std::weak_ptr<bool> alive = FCalibAlive;
    if (FComUnit->isSSHCon()) {
        FComUnit->OnFlashDone = nullptr;
        // Of the two callbacks handed over, the first does nothing and the second closes the
        // window. The second can run after the window is gone, hence the test of the alive flag.
        FComUnit->CheckSSHRight("mv.calClose(0)", [] {}, [this, alive] {
            if (auto a = alive.lock(); a && *a && CloseCalib) CloseCalib();
        }, true);
        return;
    }
    TNovaFW fw{};
    fw.Revision = FComUnit->Revision();
    fw.CalcVer();
    // Reached by connections that are not SSH: from firmware 2.10.0 on, the user is told that the
    // feature is no longer supported and the window closes.
    if (fw.IsAtLeastVersion(2, 10, 0)) {
        DisplayMessage("Dieses Feature wird in dieser Firmware nicht mehr unterstützt", mtInformation, nullptr, mbOK,
                       mbOK);
        if (CloseCalib) CloseCalib();
    }
}

// ---------------------------------------------------------------------------------------------
// Commands and answers

void TFrmCalib::SendCalibCommand(const std::string& Cmd)
{
    // Comes first because it gives this command its own FWaitId, which the deadline below copies,
    // and because it locks the pages until the answer arrives.
    WaitProc(0);
    if (!FComUnit) {
        LogCallBack(this, "Kalibrierung Send without connection: " + Cmd);
        return;
    }
    std::weak_ptr<bool> alive = FCalibAlive;
    // Replaces the handler of the previous command, so a second command must not be sent while one
    // is still unanswered.
    FComUnit->TmpLUACallBack = [this, alive](const std::string& answer) {
        auto a = alive.lock();
        if (!a || !*a) return;
        LogCallBack(this, "Kalibrierung CommandDone");
        // After a cancel the answer has served its purpose by arriving: its content is logged but
        // not judged, and StopRun may now send the next command.
        if (FCancelAsked) {
            LogCallBack(this, "Kalibrierung recieve:" + answer);
            StopRun();
            return;
        }
        // Ends the wait and queues NextStep. The check that follows still runs before that step,
        // so it can redirect it by setting FStep to -1.
        if (FWaiting) fltnmtnProgressFinish();
        LogCallBack(this, "Kalibrierung recieve:" + answer);
        CheckLUAResult(answer);
        // Stays last because it may send another command and so begin a new wait, which the call
        // to fltnmtnProgressFinish above would otherwise end at once.
        ClosingAnswer();
    };
    LogCallBack(this, "Kalibrierung Send:" + Cmd);
    // Over SSH the result has to be printed to come back as text: mv.calU(0) is sent as
    // print(uti.err2ascii(mv.calU(0))).
    const std::string text = FComUnit->isSSHCon() ? fmt::sprintf("print(uti.err2ascii(%s))", Cmd) : Cmd;
    SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, text, true);
    // A run's command has its deadline (the closing steps after the certificate end with the
    // device's reset, whose link goes anyway).
    if (FStep >= CCalibStepClosing) return;
    const uint64_t id = FWaitId;
    // The deadline is not cancelled when the answer comes; it compares FWaitId instead and does
    // nothing once that wait is over. The clamp to 0 keeps a negative setting from turning into a
    // huge unsigned delay.
    FLoop.PostDelayed(static_cast<uint32_t>(std::max(CommandDeadlineMs, 0)), [this, alive, id, Cmd] {
        auto a = alive.lock();
        if (a && *a && FWaiting && !FTimedWait && FWaitId == id) CommandUnanswered(Cmd);
    });
}

// Ends the run when a command's deadline passes. FStep is -1 from here on, so the answer to the
// calClose(0) sent after the reconnect is not judged and leads to the start page, where the
// message set here is shown.
void TFrmCalib::CommandUnanswered(const std::string& Cmd)
{
    LogCallBack(this, fmt::sprintf("Kalibrierung no answer to %s within %d ms", Cmd, CommandDeadlineMs));
    FCancelAsked = false;
    FStep = -1;
    FStatus = false;
    // The division rounds up to whole seconds: 1500 ms is reported as 2, and 2000 ms as 2 as well.
    txtError->setText(QString::fromStdString(fmt::sprintf(SCalibNoAnswer, Cmd, (CommandDeadlineMs + 999) / 1000)));
    if (!FComUnit) return StopRun();
    // The device still owes the answer, and the unit sends nothing before it: the link is closed
    // (a late answer cannot be taken for the next command's) and opened again, and the new
    // session's first command drops the calibration the device holds open, as a cancel does.
    FComUnit->TmpLUACallBack = nullptr;
    FDropOnReopen = true;
    WaitProc(0);
    AbortExchange(false, true);
}

void TFrmCalib::CheckLUAResult(const std::string& Answer)
{
    // Steps 0 and -1 wait for the calClose(0) that starts a run or clears up after one. Its answer
    // is not judged, so an error from that command does not stop the run from starting.
    if (FStep <= 0) return;
    const std::string ans = CalibTrim(Answer);
    // NextStep raises FStep before it sends a status query, so the sixteen queries are answered in
    // steps 16 to 31, not 15 to 30.
    const bool statusQuery = FStep >= 16 && FStep <= 31;
    if (ans.empty()) {
        // nothing said: no failure, but no confirmed input either
        if (statusQuery) CheckStatus(ans);
        return;
    }
    const QString q = QString::fromStdString(ans);
    const TCalibAnswer* found = nullptr;
    for (const auto& a : CCalibAnswers)
        if (q.contains(QLatin1String(a.Text), Qt::CaseInsensitive)) {
            found = &a;
            break;
        }
    // An answer without a known error text is no failure; a status query still needs "Calibration ok".
    const bool result = found ? found->Success : true;
    if (found && !found->Success) {
        // NextStep is already queued by the handler; with -1 it shows the start page and the error
        // text set here instead of the next step.
        FStep = -1;
        txtError->setText(QString::fromUtf8(found->Error));
    }
    if (!found) LogCallBack(this, "Kalibrierung unknown answer: " + ans);
    // Once false, FStatus stays false for the rest of the run; step 0 of a new run sets it to true
    // again.
    FStatus = FStatus && result;
    LogCallBack(this, std::string("Kalibrierung Status: ") + (FStatus ? "True" : "False"));
    if (!result) return;
    LogCallBack(this, std::string("Kalibrierung Status: ") + (FStatus ? "True" : "False"));
    if (statusQuery) CheckStatus(ans);
}

// Judges one status answer more strictly than CheckLUAResult does: "No Error" passes there, but
// here the input counts as confirmed only with "Calibration ok". A missing confirmation does not
// stop the run; it is collected in FUnconfirmed for the result text, and the remaining inputs are
// still queried.
void TFrmCalib::CheckStatus(const std::string& Answer)
{
    TFrame5* f = StatusFrame();
    const int line = FStep - 16;
    const bool ok = QString::fromStdString(Answer).contains(QLatin1String("Calibration ok"), Qt::CaseInsensitive);
    if (!ok) {
        FStatus = false;
        if (line >= 0 && line < 2 * CalibInputCount)
            FUnconfirmed.push_back(
                QStringLiteral("%1%2: %3")
                    .arg(QLatin1String(CalibInputNames[line % CalibInputCount]),
                         line >= CalibInputCount ? QStringLiteral(" (2. Abfrage)") : QString(),
                         Answer.empty() ? QStringLiteral("keine Antwort")
                                        : QString::fromUtf8("„%1“").arg(QString::fromStdString(Answer))));
    }
    // Without a matching list line just the tick is skipped; FStatus and FUnconfirmed are already
    // up to date.
    if (!f || line < 0 || line >= f->LBStatus->count()) return;
    QListWidgetItem* it = f->LBStatus->item(line);
    it->setCheckState(ok ? Qt::Checked : Qt::Unchecked);
    f->LBStatus->scrollToItem(it);
}

// Turns the two entries into the command arguments FRefU and FRefI. On false nothing is stored and
// FStep stays at 11, so the next press of the button reads the fields again.
bool TFrmCalib::ConvertReferenz()
{
    auto* f = qobject_cast<TFrame4*>(FActiveFrame);
    if (!f) return false;
    // read in the user's format, as the fields show them; sent in the device's one format
    const char sep = UserFormatSettings().DecimalSeparator;
    const TCalibReading u = ReadCalibReference(f->edtSpannung->text(), "Spannung (V)", sep);
    // The current is read only after a valid voltage, so the user gets one message at a time, the
    // voltage's first.
    const TCalibReading i = u.Ok ? ReadCalibReference(f->edtStrom->text(), "Strom (A)", sep) : TCalibReading{};
    if (!u.Ok || !i.Ok) {
        DisplayMessage(u.Ok ? i.Why : u.Why, mtError, nullptr, mbOK, mbOK);
        return false;
    }
    // Three decimals and a point, whatever separator the user types: a value of 5.25 is sent as
    // 5.250.
    FRefU = fmt::sprintf("%.3f", u.Value);
    FRefI = fmt::sprintf("%.3f", i.Value);
    return true;
}

// ---------------------------------------------------------------------------------------------
// Waiting

void TFrmCalib::WaitProc(int Seconds)
{
    // Locks the pages, but not the stop button at the top or the cancel button at the bottom,
    // which lie outside the stack. Seconds above 0 is a measuring time that ends by itself; 0
    // waits without a limit of its own, until an answer or the command's deadline.
    tbcCalib->setEnabled(false);
    FWaiting = true;
    FTimedWait = Seconds > 0;
    // Each wait gets a new number, so a timer left over from an earlier wait cannot end this one.
    const uint64_t id = ++FWaitId;
    if (Seconds > 0) {
        StartWaitAni(Seconds);
        // the wait ends by the window's clock; the bar only shows it
        std::weak_ptr<bool> alive = FCalibAlive;
        FLoop.PostDelayed(static_cast<uint32_t>(Seconds) * 1000u, [this, alive, id] {
            auto a = alive.lock();
            if (a && *a && FWaiting && FWaitId == id) fltnmtnProgressFinish();
        });
    } else {
        StartIdleAni();
    }
    // Last, because both animations raise the bar to the front and the cancel button has to be
    // raised above it again.
    ShowStepControls();
}

// Lets the bar grow from 0 to the width the panel has now, for example in 15000 ms for 15 seconds.
// Both animations are stopped first because they drive the same widget.
void TFrmCalib::StartWaitAni(int Seconds)
{
    lytbcknxt->hide();
    rctnglAni->setStyleSheet(QStringLiteral("background: %1;").arg(CalibArgb(0xFF006400)));
    rctnglAni->setGeometry(0, 0, 0, pnl1->height());
    rctnglAni->show();
    rctnglAni->raise();
    fltnmtnIdle->stop();
    fltnmtnProgress->stop();
    fltnmtnProgress->setDuration(Seconds * 1000);
    fltnmtnProgress->setStartValue(0);
    fltnmtnProgress->setEndValue(pnl1->width());
    fltnmtnProgress->start();
}

void TFrmCalib::StartIdleAni()
{
    lytbcknxt->hide();
    rctnglAni->setStyleSheet(QStringLiteral("background: %1;").arg(CalibArgb(0xFFFF4500)));
    rctnglAni->setGeometry(100, 0, 50, pnl1->height());
    rctnglAni->show();
    rctnglAni->raise();
    fltnmtnProgress->stop();
    fltnmtnIdle->stop();
    fltnmtnIdle->setStartValue(QPoint(100, 0));
    // The turning point halfway through the loop. With a panel 800 wide the bar, 50 wide, runs
    // from 100 to 650 and back, keeping 100 free on both sides. On a narrow panel, such as 200,
    // max gives 100 and the bar stands still.
    fltnmtnIdle->setKeyValueAt(0.5, QPoint(std::max(100, pnl1->width() - 150), 0));
    fltnmtnIdle->setEndValue(QPoint(100, 0));
    fltnmtnIdle->start();
}

// Common end of measuring times and answered commands. It unlocks the pages before the next step
// runs, since that step may lock them again with a new wait.
void TFrmCalib::fltnmtnProgressFinish()
{
    FWaiting = false;
    FTimedWait = false;
    // Makes the pending timer or deadline of this wait stale even if no new wait follows.
    ++FWaitId;
    fltnmtnIdle->stop();
    fltnmtnProgress->stop();
    tbcCalib->setEnabled(true);
    lytbcknxt->show();
    rctglAbort->show();
    rctnglAni->hide();
    ShowStepControls();
    std::weak_ptr<bool> alive = FCalibAlive;
    FLoop.Post([this, alive] {
        if (auto a = alive.lock(); a && *a) NextStep();
    });
}

// ---------------------------------------------------------------------------------------------
// Steps

void TFrmCalib::SetButtons(int step)
{
    // Takes the step about to be executed, not its successor, so the buttons fit the screen that
    // NextStep is bringing up: step 0 opens the first page, which has no way back. For -1 all four
    // are hidden.
    bool back = false, next = false, restart = false, save = false;
    if (step == 0) next = true;
    else if (step == 1 || step == 2) back = next = true;
    else if (step >= 3 && step <= 30) next = restart = true;
    else if (step == 31) restart = save = true;
    // The closing steps show no new screen, so the buttons stay as step 31 left them.
    if (step >= CCalibStepClosing) return;
    rctgnlBack->setVisible(back);
    rctnglNext->setVisible(next);
    rctnglRestartCalib->setVisible(restart);
    rctngSaveExit->setVisible(save);
}

// Executes FStep and stores the step that follows. Cases that end in SendCalibCommand or WaitProc
// carry on by themselves when the wait ends; those that show a page or frame rest until a button
// is pressed. Steps 5 to 8, for example, pass without the user: open, wait 15 seconds, set voltage
// and current to 0, then ask for the source to be connected.
void TFrmCalib::NextStep()
{
    LogCallBack(this, "Kalibrierung Next:" + std::to_string(FStep));
    SetButtons(FStep);
    switch (FStep) {
    case 0: {
        SetStat(0, 1);
        // Clears the marks of an earlier run, as a restart enters here with boxes already done.
        for (int i = 1; i < 7; ++i) SetStat(i, 0);
        edtSN->setText(FComUnit ? QString::number(FComUnit->SN()) : QString());
        const QDate today = QDate::currentDate();
        const QTime now = QTime::currentTime();
        FRunDate = today.toString(Qt::ISODate).toStdString();
        // the boxes go onto the certificate in the user's formats; the file name keeps the ISO date
        const TFormatSettings& fs = UserFormatSettings();
        edtDate->setText(QString::fromStdString(DateToStr(EncodeDate(today.year(), today.month(), today.day()), fs)));
        edtTime->setText(QString::fromStdString(TimeToStr(EncodeTime(now.hour(), now.minute(), now.second(), 0), fs)));
        // The result of the run is good until an answer says otherwise; the list of unconfirmed
        // inputs starts empty with it.
        FStatus = true;
        FUnconfirmed.clear();
        ShowPage(TbtmEinrichtung);
        FStep = 1;
        break;
    }
    case 1:
        // the certificate names who tested: without a name it would not be valid
        if (edtUser->text().trimmed().isEmpty()) {
            edtUser->setFocus();
            DisplayMessage(SCalibNoTester, mtWarning, nullptr, mbOK, mbOK);
            // FStep is still 1, so the next press checks the name again.
            return;
        }
        ShowPage(tbtmBedingungen);
        FStep = 2;
        break;
    case 2:
        ShowPage(tbtmKailb);
        ShowFrame<TFrame1>();
        FStep = 3;
        break;
    case 3:
        SetStat(0, 2);
        ShowFrame<TFrame2>();
        FStep = 4;
        break;
    case 4: {
        auto* f = qobject_cast<TFrame2*>(FActiveFrame);
        // 50 Hz is used when the 60 Hz button is not checked, and also when the frame is not
        // there.
        FSixtyHz = f && f->rb60hz->isChecked();
        // The successor is stored before the command is sent, here and in the steps below, because
        // the answer and the deadline are handled by the value FStep has then.
        FStep = 5;
        SendCalibCommand(fmt::sprintf("mv.calOpen(%s)", FSixtyHz ? "60.000" : "50.000"));
        break;
    }
    case 5:
        SetStat(1, 2);
        FStep = 6;
        WaitProc(15);
        break;
    case 6:
        FStep = 7;
        SendCalibCommand("mv.calU(0)");
        break;
    case 7:
        FStep = 8;
        SendCalibCommand("mv.calI(0)");
        break;
    case 8:
        SetStat(2, 2);
        ShowFrame<TFrame3>()->SetFrequency(FSixtyHz);
        FStep = 9;
        break;
    case 9:
        FStep = 10;
        WaitProc(15);
        break;
    case 10:
        SetStat(3, 2);
        ShowFrame<TFrame4>();
        FStep = 11;
        break;
    case 11:
        // On bad input the frame stays up and the step is not advanced, so the entry can be
        // corrected.
        if (!ConvertReferenz()) break;
        FStep = 12;
        SendCalibCommand(fmt::sprintf("mv.calU(%s)", FRefU));
        break;
    case 12:
        FStep = 13;
        SendCalibCommand(fmt::sprintf("mv.calI(%s)", FRefI));
        break;
    case 13:
        SetStat(4, 2);
        FStep = 14;
        WaitProc(30);
        break;
    case 14:
        ShowFrame<TFrame5>();
        FStep = 15;
        // There is nothing to wait for between showing the list and the first query, so step 15 is
        // run directly.
        NextStep();
        break;
    case 31: {
        SetStat(5, 2);
        // Save is visible in step 31 either way, but can be pressed only after a run in which
        // nothing failed; restart remains available.
        rctngSaveExit->setEnabled(FStatus);
        if (TFrame5* f = StatusFrame()) {
            f->rctnglSucc->setStyleSheet(
                QStringLiteral("QWidget#rctnglSucc { background: %1; } QLabel { color: white; font-weight: bold; }")
                    .arg(CalibArgb(FStatus ? 0xFF008000 : 0xFFFF0000)));
            f->txtSucc->setText(FStatus ? QStringLiteral("Kalibration erfolgreich!")
                                        : QStringLiteral("Kalibration nicht erfolgreich!"));
            // the lines all read "Calibration ok": name the ones the device did not confirm
            QStringList why;
            for (const QString& u : FUnconfirmed) why << u;
            // Names the unconfirmed inputs with the answer received for them; the line stays empty
            // after a good run.
            f->txtReason->setText(FStatus || why.isEmpty() ? QString()
                                                           : QString::fromUtf8("Nicht bestätigt: ") + why.join(QStringLiteral("; ")));
        }
        break;
    }
    case -1:
        ShowPage(tbtmStart);
        // No wait is running here, so the bar is free to serve as a full-width red sign of failure
        // or cancellation.
        rctnglAni->setStyleSheet(QStringLiteral("background: %1;").arg(CalibArgb(0xFFFF0000)));
        rctnglAni->setGeometry(0, 0, pnl1->width(), pnl1->height());
        rctnglAni->show();
        lytbcknxt->hide();
        break;
    default:
        // The range test matters: the answers of the closing steps also queue NextStep, and it
        // must do nothing for them.
        if (FStep >= 15 && FStep <= 30) {
            if (FStep == 15 && !StatusFrame()) ShowFrame<TFrame5>();
            const int n = FStep - 15;
            // Two passes over eight inputs. Step 15 has n = 0 and asks for (1,0), step 22 has n =
            // 7 and asks for (8,0), step 23 has n = 8 and asks for (1,1), and step 30 asks for
            // (8,1) and leads to the result in step 31.
            const int input = n % 8 + 1;
            const int kind = FStep <= 22 ? 0 : 1;
            FStep += 1;
            SendCalibCommand(fmt::sprintf("mv.calState(%d,%d)", input, kind));
        }
        break;
    }
}

void TFrmCalib::sbtnStartClick()
{
    edtSW->setText(QString::fromStdString(FSWVer));
    rctnglRestartCalibClick();
}

// A restart first has the device drop whatever calibration it holds open; its answer then triggers
// step 0. FStep is set before sending so that this answer is not judged.
void TFrmCalib::rctnglRestartCalibClick()
{
    txtError->clear();
    FStep = 0;
    SendCalibCommand("mv.calClose(0)");
}

void TFrmCalib::btnNextClick()
{
    txtError->clear();
    NextStep();
}

// FStep already points to the step after the current screen, so two less repeats the previous one:
// on the conditions page it is 2, and 0 shows the setup page. Step 0 also fills in the date and
// time anew, which overwrites edited ones.
void TFrmCalib::rctgnlBackClick()
{
    FStep -= 2;
    NextStep();
}

void TFrmCalib::rctglAbortClick()
{
    // (the host asks the window whether it may close: once, for the stop button, Esc and the close box)
    if (CloseCalib) CloseCalib();
}

// A wait counts as running only while the unit is connected and not shutting down; otherwise no
// answer can be expected and closing needs no question. CCalibStepClosed is past the last command.
bool TFrmCalib::TransferRunning() const
{
    return FWaiting && FStep < CCalibStepClosed && FComUnit && FComUnit->IsConnected() && !FComUnit->ShutingDown();
}

// An empty text means that cancelling is possible. From CCalibStepClosing on the certificate
// exists, so the closing of the calibration and the reset have to run through, and the text is
// shown as the reason.
std::string TFrmCalib::TransferNotCancellable() const
{
    return FStep >= CCalibStepClosing ? std::string(SCalibFinishing) : std::string();
}

// Derives the cancel button, its tooltip, the Esc shortcut and the status line from the current
// state, so it has to be called after changes to FWaiting or FCancelAsked.
void TFrmCalib::ShowStepControls()
{
    const bool running = TransferRunning();
    const std::string why = TransferNotCancellable();
    btnCalibCancel->setVisible(running);
    btnCalibCancel->setEnabled(running && why.empty() && !FCancelAsked);
    btnCalibCancel->setToolTip(why.empty() ? QStringLiteral("Beendet den laufenden Kalibrierschritt") : ToQ(why));
    if (running) btnCalibCancel->raise();
    FEscStop->setEnabled(running);
    LabSBar->setText(!running ? QString() : !why.empty() ? ToQ(why) : FCancelAsked ? ToQ(SCalibCancelAfterAnswer) : QString());
}

// Tests the state again itself, because CanCloseQuery calls it after a dialog during which the
// step may have ended. A second request while one is pending is ignored.
void TFrmCalib::CancelTransfer()
{
    if (!TransferRunning() || !TransferNotCancellable().empty() || FCancelAsked) return;
    LogCallBack(this, "Kalibrierung cancelled by the user at step " + std::to_string(FStep));
    FCancelAsked = true;
    // A measuring time is the window's own: it ends now. A command runs on in the device and is
    // waited for, so that its answer is not taken for the next command's.
    if (FTimedWait) StopRun();
    else ShowStepControls();
}

// Ends the run on this side and sends calClose(0). FCancelAsked has to be cleared first: if it
// stayed set, the answer to that very command would be taken as the end of another cancelled step
// and call StopRun again.
void TFrmCalib::StopRun()
{
    FCancelAsked = false;
    FWaiting = false;
    ++FWaitId;
    fltnmtnIdle->stop();
    fltnmtnProgress->stop();
    // With -1 the answer to the command below is not judged, and the NextStep it queues shows the
    // start page.
    FStep = -1;
    FStatus = false;
    txtError->setText(ToQ(SCalibCancelled));
    // The device drops the calibration it holds open; its answer shows the start page.
    SendCalibCommand("mv.calClose(0)");
}

// True lets the window close. A running step needs a Yes, with No as the default button; a step
// that can still be cancelled is cancelled then, while the closing steps are left to finish in the
// device.
bool TFrmCalib::CanCloseQuery()
{
    if (!TransferRunning()) return true;
    const bool finishing = !TransferNotCancellable().empty();
    // The callback brackets the dialog, true before and false after, and must be balanced on both
    // outcomes, so the false call comes before the result is tested.
    if (CntDlgBoxes) CntDlgBoxes(true);
    const TModalResult r =
        MessageDlgSync(finishing ? SCalibLeaveFinishing : SCalibLeaveStep, mtConfirmation, mbYes | mbNo, mbNo, this);
    if (CntDlgBoxes) CntDlgBoxes(false);
    if (r != mrYes) return false;
    if (!finishing) CancelTransfer();
    return true;
}

// ---------------------------------------------------------------------------------------------
// Certificate

std::string TFrmCalib::CertificateName(const std::string& SN, const std::string& IsoDate)
{
    // A serial number 1234 gives Kalibrierung_1234_, then the ISO date and .pdf. Two runs of one
    // device on the same day get the same name.
    return fmt::sprintf("%s_%s_%s.pdf", "Kalibrierung", SN, IsoDate);
}

// Collects the boxes, has the certificate made, and only then tells the device to keep going with
// the closing steps. The order matters, since after calClose(1) the run could not be saved again
// from here.
void TFrmCalib::rctngSaveExitClick()
{
    if (FStep != 31 || !FStatus) return;
    const auto txt = [](const QLineEdit* e) { return e->text().toStdString(); };
    // Assigns to the key, so a second attempt after a failed report replaces the earlier values.
    const auto put = [this](const char* k, std::string v) { FReportDict[k] = std::move(v); };
    put("DeviceType", txt(edtDeviceType));
    put("DeviceNumber", txt(edtSN));
    put("UserName", txt(edtUser));
    put("CheckDate", txt(edtDate));
    put("CheckTime", txt(edtTime));
    put("Prescription", mmoVorschrift->toPlainText().toStdString());
    put("AirTemp", txt(edtAirTemp));
    put("AitHum", txt(edtRelAirHum));
    put("Pressure", txt(edtPressure));
    put("Programm", txt(edtSW));
    put("Annotation", txt(edtannotation));
    for (int r = 0; r < 2; ++r) {
        const std::string n = std::to_string(r + 1);
        FReportDict["Model" + n] = txt(edtModel[r]);
        FReportDict["Serial" + n] = txt(edtSerNum[r]);
        FReportDict["CheckNr" + n] = txt(edtChkNum[r]);
        FReportDict["CalTo" + n] = txt(edtCalTo[r]);
        FReportDict["CertNr" + n] = txt(edtCert[r]);
    }
    put("Frei1", txt(edtFrei1));
    put("Frei1Val", txt(EdtFrei1Val));
    put("Frei2", txt(EdtFrei2));
    put("Frei2Val", txt(EdtFrei2Val));

    // the serial number as the device told it and the run's date: no separator from a box
    const std::string sn = FComUnit ? std::to_string(FComUnit->SN()) : txt(edtSN);
    const std::string fn = CertificateName(sn, FRunDate);
    const std::string outDir = FComUnit ? FComUnit->TmpDir : std::string();
    TNovaReportResult r;
    try {
        r = FReportLib.Kalibrator(this, FReportDict, fn, outDir);
    } catch (const std::exception& e) {
        // An exception becomes an ordinary failed result, so both kinds of failure take the same
        // path below.
        r = {false, e.what()};
    }
    if (!r.Made) {
        // the device keeps its calibration open and the window its values until a certificate exists
        LogCallBack(this, fmt::sprintf("ReportError: %s_%s", r.Reason, fn));
        DisplayMessage("Das Prüfzertifikat konnte nicht erstellt werden: " + r.Reason, mtError, nullptr, mbOK, mbOK);
        // FStep remains 31 and the boxes keep their text, so saving can simply be tried again.
        return;
    }
    LogCallBack(this, "Kalibrierung Zertifikat: " + fn);
    // one command at a time: the unit keeps one answer handler, and the reset waits for the closed calibration
    FStep = CCalibStepClosing;
    SendCalibCommand("mv.calClose(1)");
}

// Called after each answer that was not cancelled, but acts in the two closing states alone. If
// CheckLUAResult recognised an error in the answer, FStep is already -1 and the device is not
// reset.
void TFrmCalib::ClosingAnswer()
{
    if (FStep == CCalibStepClosing) {
        FStep = CCalibStepResetting;
        SendCalibCommand("uti.softreset()");
    } else if (FStep == CCalibStepResetting) {
        // Leaving the resetting state before closing also keeps ConnEst from closing the window a
        // second time when the link then drops.
        FStep = CCalibStepClosed;
        if (CloseCalib) CloseCalib();
    }
}

// Besides the three ambient values this empties the remark and both rows of reference meters; the
// setup page is not touched.
void TFrmCalib::StandardwerteClick()
{
    edtAirTemp->setText(QString::fromUtf8(CCalibAirTemp));
    edtRelAirHum->setText(QString::fromUtf8(CCalibAirHum));
    edtPressure->setText(QString::fromUtf8(CCalibPressure));
    edtannotation->clear();
    for (int r = 0; r < 2; ++r)
        for (QLineEdit* e : {edtModel[r], edtSerNum[r], edtChkNum[r], edtCalTo[r], edtCert[r]}) e->clear();
}

} // namespace mv

#include "moc_FrmCalib.cpp"
