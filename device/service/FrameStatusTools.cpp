/*
 * Builds the two pages by hand from Qt widgets and turns what the user enters into commands that
 * leave through callbacks set from outside. On the capture page the input handlers lead to
 * GenText, which rebuilds the whole command; a start is noted under its file name, and AddCapture
 * later joins that note to the listing. On the console page a command passes the restart check, is
 * echoed to the memo and locks the send button until CommandEnded is called. Output arrives
 * through WriteToMemo, which relies on the echo having opened the memo first.
 */
#include "FrameStatusTools.h"
#include "MvMessageDlg.h"

#include <QAction>
#include <QComboBox>
#include <QCursor>
#include <QDateTime>
#include <QDoubleSpinBox>
#include <QFontDatabase>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QScrollBar>
#include <QSpinBox>
#include <QVBoxLayout>

#include <algorithm>
#include <cctype>
#include <string>
#include <cmath>

namespace mv {

namespace mv_framestatustools_detail {
// Hands back the pointer it was given, so a widget can be created, named and stored in one
// expression. The type is kept, so no cast is needed at the member.
template <class T>
T* ToolNamed(T* w, const char* name)
{
    w->setObjectName(QString::fromLatin1(name));
    return w;
}
// Holds a row's detail text. Qt::UserRole itself is taken by the capture's file name, so the two
// must stay different.
constexpr int CPcapDetailRole = Qt::UserRole + 1;

// The window's loop clock: virtual in tests, so a capture's end can be reached without waiting.
static TMvTime PcapNow()
{
    // Without a main loop the real clock serves. The end of a capture must be set and compared
    // through this same function, or a virtual clock would be measured against the real one.
    const TMvEventLoop* l = MvMainLoop();
    return l ? l->Now() : TMvClock::now();
}
// The device shows a value only when the command prints it.
constexpr const char* SLuaNoOutput = "(keine Ausgabe; ein Wert erscheint nur mit print, z. B. print(1+1))\n";
} // namespace mv_framestatustools_detail
using namespace mv_framestatustools_detail;

// Signals are connected last, after the start values are set, so building the page runs no
// handler. The command field therefore stays empty until the first change or a press of the start
// button calls GenText.
TFramePCAP::TFramePCAP(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FramePCAP"));
    resize(939, 712);
    auto* v = new QVBoxLayout(this);

    grpBoxGenerate = ToolNamed(new QGroupBox(QStringLiteral("Mitschnitt generieren"), this), "grpBoxGenerate");
    grpBoxGenerate->setFixedHeight(329);
    auto* g = new QGridLayout(grpBoxGenerate);
    g->addWidget(new QLabel(QStringLiteral("Schnittstelle"), grpBoxGenerate), 0, 0);
    edtDevice = ToolNamed(new QLineEdit(QStringLiteral("emac"), grpBoxGenerate), "edtDevice");
    edtDevice->setReadOnly(true);
    g->addWidget(edtDevice, 0, 1);

    grpboxDuration = ToolNamed(new QGroupBox(QStringLiteral("Aufzeichnungsdauer"), grpBoxGenerate), "grpboxDuration");
    auto* dg = new QGridLayout(grpboxDuration);
    cboxDuration = ToolNamed(new QComboBox(grpboxDuration), "cboxDuration");
    cboxDuration->addItems({QStringLiteral("Zeit"), QStringLiteral("Pakete")});
    // All three time fields count from 0. With the start values 1, 0 and 0 a capture runs one hour
    // unless changed.
    const auto spin = [this](const char* name, int max, int start) {
        auto* s = ToolNamed(new QSpinBox(grpboxDuration), name);
        s->setRange(0, max);
        s->setValue(start);
        return s;
    };
    nboxHours = spin("nboxHours", 23, 1);
    nboxMinutes = spin("nboxMinutes", 59, 0);
    nboxSeconds = spin("nboxSeconds", 59, 0);
    // A double spin box without decimals, because the upper limit of 1e16 lies far beyond the int
    // range of QSpinBox.
    sboxDuraPakets = ToolNamed(new QDoubleSpinBox(grpboxDuration), "sboxDuraPakets");
    sboxDuraPakets->setDecimals(0);
    sboxDuraPakets->setRange(1, 1e16);
    sboxDuraPakets->setValue(100);
    txtHours = new QLabel(QStringLiteral("Stunden"), grpboxDuration);
    txtMinutes = new QLabel(QStringLiteral("Minuten"), grpboxDuration);
    txtSeconds = new QLabel(QStringLiteral("Sekunden"), grpboxDuration);
    txtPakets = new QLabel(QStringLiteral("Anzahl Pakete"), grpboxDuration);
    dg->addWidget(new QLabel(QStringLiteral("Typ"), grpboxDuration), 0, 0);
    dg->addWidget(cboxDuration, 0, 1);
    dg->addWidget(txtHours, 1, 0);
    dg->addWidget(nboxHours, 1, 1);
    dg->addWidget(txtMinutes, 2, 0);
    dg->addWidget(nboxMinutes, 2, 1);
    dg->addWidget(txtSeconds, 3, 0);
    dg->addWidget(nboxSeconds, 3, 1);
    dg->addWidget(txtPakets, 4, 0);
    dg->addWidget(sboxDuraPakets, 4, 1);
    dg->setRowStretch(5, 1);
    // Matches the first entry, the time choice, which is current from the start.
    // cboxDurationChange has not run at this point, so the packet fields have to be hidden here.
    txtPakets->hide();
    sboxDuraPakets->hide();
    g->addWidget(grpboxDuration, 1, 0, 1, 2);

    grpboxFilter = ToolNamed(new QGroupBox(QStringLiteral(" Filter (Optional)"), grpBoxGenerate), "grpboxFilter");
    auto* fg = new QGridLayout(grpboxFilter);
    cboxFilter = ToolNamed(new QComboBox(grpboxFilter), "cboxFilter");
    cboxFilter->addItems({QStringLiteral("all"), QStringLiteral("src"), QStringLiteral("dst"), QString()});
    edtFilter = ToolNamed(new QLineEdit(QStringLiteral("255.255.255.255"), grpboxFilter), "edtFilter");
    btnAddFilter = ToolNamed(new QPushButton(QStringLiteral("+"), grpboxFilter), "btnAddFilter");
    btnRemoveFilter = ToolNamed(new QPushButton(QStringLiteral("-"), grpboxFilter), "btnRemoveFilter");
    lboxFilter = ToolNamed(new QListWidget(grpboxFilter), "lboxFilter");
    fg->addWidget(cboxFilter, 0, 0);
    fg->addWidget(edtFilter, 0, 1);
    fg->addWidget(btnAddFilter, 0, 2);
    fg->addWidget(btnRemoveFilter, 0, 3);
    fg->addWidget(lboxFilter, 1, 0, 1, 4);
    // the address field takes the room the two buttons do not need: an address is shown whole
    fg->setColumnStretch(1, 1);
    btnAddFilter->setFixedWidth(32);
    btnRemoveFilter->setFixedWidth(32);
    edtFilter->setMinimumWidth(edtFilter->fontMetrics().horizontalAdvance(QStringLiteral("255.255.255.255")) + 12);
    g->addWidget(grpboxFilter, 1, 2, 1, 2);

    g->addWidget(new QLabel(QStringLiteral("Dateiname"), grpBoxGenerate), 2, 0);
    edtFilename = ToolNamed(new QLineEdit(grpBoxGenerate), "edtFilename");
    g->addWidget(edtFilename, 2, 1);
    edtFinalCommand = ToolNamed(new QLineEdit(grpBoxGenerate), "edtFinalCommand");
    edtFinalCommand->setReadOnly(true);
    edtFinalCommand->setFixedWidth(489);
    g->addWidget(edtFinalCommand, 3, 0, 1, 3);
    btnSend = ToolNamed(new QPushButton(QStringLiteral("Starten"), grpBoxGenerate), "btnSend");
    g->addWidget(btnSend, 3, 3);
    v->addWidget(grpBoxGenerate);

    grpBoxDownLoad = ToolNamed(new QGroupBox(QStringLiteral("Mittschnitt herunterladen"), this), "grpBoxDownLoad");
    auto* dl = new QVBoxLayout(grpBoxDownLoad);
    ListView1 = ToolNamed(new QListWidget(grpBoxDownLoad), "ListView1");
    ListView1->setAlternatingRowColors(true);
    // The list has no selection to work from; the menu acts on the item remembered by
    // ListView1ItemClickEx.
    ListView1->setSelectionMode(QAbstractItemView::NoSelection);
    // Row heights depend on the viewport's width, so its resize events are watched and lead to
    // FitRow.
    ListView1->viewport()->installEventFilter(this);
    dl->addWidget(ListView1);
    v->addWidget(grpBoxDownLoad, 1);

    PopupMenu1 = ToolNamed(new QMenu(this), "PopupMenu1");
    miDownloadPCAP = ToolNamed(PopupMenu1->addAction(QStringLiteral("Herunterladen")), "miDownloadPCAP");
    miDeletePCAP = ToolNamed(PopupMenu1->addAction(QString::fromUtf8("Löschen")), "miDeletePCAP");

    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    connect(btnAddFilter, &QPushButton::clicked, this, [this] { btnAddFilterClick(); });
    connect(btnRemoveFilter, &QPushButton::clicked, this, [this] { btnRemoveFilterClick(); });
    connect(cboxDuration, &QComboBox::currentIndexChanged, this, [this] { cboxDurationChange(); });
    for (QSpinBox* s : {nboxHours, nboxMinutes, nboxSeconds})
        connect(s, &QSpinBox::valueChanged, this, [this] { GenText(); });
    connect(sboxDuraPakets, &QDoubleSpinBox::valueChanged, this, [this] { GenText(); });
    // textEdited reports typing only. GenText itself sets this field when it is empty, and with
    // textChanged that would call GenText again from within itself.
    connect(edtFilename, &QLineEdit::textEdited, this, [this] { GenText(); });
    connect(ListView1, &QListWidget::itemClicked, this, [this](QListWidgetItem* it) { ListView1ItemClickEx(it, false); });
    connect(miDownloadPCAP, &QAction::triggered, this, [this] { miDownloadPCAPClick(); });
    connect(miDeletePCAP, &QAction::triggered, this, [this] { miDeletePCAPClick(); });
}

// Collects the page's fields into one settings record and lets PcapCommandText form the command.
// An empty result means the settings were refused, and then the start button is disabled. Whatever
// changes an input has to end here, or the shown command goes stale.
void TFramePCAP::GenText()
{
    // A default name is made only for an empty field and then stays, so later calls keep the same
    // name. Clearing the field by hand brings a new one at once, with the current time in it.
    if (edtFilename->text().isEmpty())
        edtFilename->setText(QString::fromStdString(
            PcapDefaultFileName(QDateTime::currentDateTime().toString(QStringLiteral("yyMMdd_HHmmss")).toStdString())));
    TPcapSettings s;
    s.Device = edtDevice->text().toStdString();
    s.FileName = edtFilename->text().toStdString();
    s.Kind = cboxDuration->currentIndex() == 1 ? TPcapDuration::Packets : TPcapDuration::Time;
    s.Hours = nboxHours->value();
    s.Minutes = nboxMinutes->value();
    s.Seconds = nboxSeconds->value();
    s.Packets = sboxDuraPakets->value();
    for (int i = 0; i < lboxFilter->count(); ++i) s.Filters.push_back(lboxFilter->item(i)->text().toStdString());
    const std::string cmd = PcapCommandText(s);
    edtFinalCommand->setText(QString::fromStdString(cmd));
    // The command can be longer than the field; this shows its beginning instead of its end.
    edtFinalCommand->setCursorPosition(0);
    // A name that could leave the capture folder is not sent.
    btnSend->setEnabled(!cmd.empty());
    btnSend->setToolTip(cmd.empty() ? QStringLiteral("Dateiname: nur A-Z, a-z, 0-9, '.', '_' und '-'") : QString());
}

// Notes the start on the PC before sending, since the note is what later tells a running capture
// in the listing.
void TFramePCAP::btnSendClick()
{
    // Needed even though edits already call it: on an untouched page this is the first call, and
    // it fills in the file name and the command.
    GenText();
    const std::string cmd = edtFinalCommand->text().toStdString();
    // Leaves before anything is noted, so a command that cannot go out never appears as a started
    // capture.
    if (cmd.empty() || !FSendLuaStart) return;
    TStarted st;
    const QDateTime now = QDateTime::currentDateTime();
    // A packet count gives no end time, so Timed stays false and End unused. Such a capture does
    // not count as running in CaptureRunning, but its note stays in the listing.
    if (cboxDuration->currentIndex() == 1) {
        st.Note = QStringLiteral("gestartet %1 (PC-Zeit), endet nach %2 Paketen")
                      .arg(now.toString(QStringLiteral("HH:mm:ss")))
                      .arg(std::llround(sboxDuraPakets->value()));
    } else {
        // For example 1 h 30 min 0 s gives 3600 + 1800 + 0 = 5400 seconds. The ranges of the
        // fields cap it at 23:59:59, which is 86399.
        const int secs = nboxHours->value() * 3600 + nboxMinutes->value() * 60 + nboxSeconds->value();
        st.Timed = true;
        // The end is kept on the loop's clock for comparing, while the note below uses the PC's
        // time of day for reading.
        st.End = PcapNow() + std::chrono::seconds(secs);
        st.Note = QStringLiteral("läuft bis %1 (PC-Zeit)").arg(now.addSecs(secs).toString(QStringLiteral("HH:mm:ss")));
    }
    // The key must equal the name the device lists, as AddCapture looks it up by that. A second
    // start under the same name replaces the first entry.
    FStarted[edtFilename->text().toStdString()] = st;
    FSendLuaStart(cmd);
}

// False for an unknown name and for a capture limited by packets. At the end time itself the
// capture no longer counts as running.
bool TFramePCAP::CaptureRunning(const std::string& name) const
{
    const auto it = FStarted.find(name);
    return it != FStarted.end() && it->second.Timed && PcapNow() < it->second.End;
}

// Tries IPv4 and MAC by pattern alone; IPv6 needs counting of its groups as well, because a single
// pattern for its short forms would be hard to read.
bool PcapFilterAddressValid(const QString& Text)
{
    static const QRegularExpression ipv4(QStringLiteral(
        R"(^((25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)\.){3}(25[0-5]|2[0-4]\d|1\d\d|[1-9]?\d)(/(3[0-2]|[12]?\d))?$)"));
    // Has to be tried before the IPv6 rules: "00:11:22:33:44:55" has six groups and no "::", so
    // those would refuse it.
    static const QRegularExpression mac(QStringLiteral(R"(^[0-9A-Fa-f]{2}([:-][0-9A-Fa-f]{2}){5}$)"));
    // Only a first sieve for the characters and a prefix of 0 to 128. It admits no dots, so the
    // IPv6 form with an IPv4 tail is refused.
    static const QRegularExpression ipv6(QStringLiteral(R"(^[0-9A-Fa-f:]+(/(12[0-8]|1[01]\d|[1-9]?\d))?$)"));
    if (ipv4.match(Text).hasMatch() || mac.match(Text).hasMatch()) return true;
    // IPv6: eight groups of up to four hex digits, or fewer around one "::".
    if (!ipv6.match(Text).hasMatch() || !Text.contains(QLatin1Char(':'))) return false;
    // The prefix is cut off so that it does not count towards the last group's four digits.
    const QString addr = Text.section(QLatin1Char('/'), 0, 0);
    const int gaps = int(addr.count(QStringLiteral("::")));
    if (gaps > 1 || addr.contains(QStringLiteral(":::"))) return false;
    const QStringList groups = addr.split(QLatin1Char(':'), Qt::SkipEmptyParts);
    for (const QString& g : groups)
        if (g.size() > 4) return false;
    // "fe80::1" has one gap and two groups and passes; "1:2:3" has no gap and too few. Empty parts
    // were skipped in the split, so without a gap a colon at either end must be ruled out
    // separately: ":1:2:3:4:5:6:7:8" would otherwise count as eight groups.
    return gaps == 1 ? groups.size() < 8 : groups.size() == 8 && !addr.startsWith(QLatin1Char(':')) && !addr.endsWith(QLatin1Char(':'));
}

void TFramePCAP::btnAddFilterClick()
{
    // The device takes what it is given; a mistyped address would capture nothing, silently.
    if (!edtFilter->text().isEmpty() && !PcapFilterAddressValid(edtFilter->text().trimmed())) {
        MessageDlgAsync("\"" + edtFilter->text().toStdString() +
                            "\" ist keine Adresse: erwartet wird eine IPv4-Adresse (z. B. 192.168.1.10, auch mit /24), "
                            "eine IPv6-Adresse oder eine MAC-Adresse.",
                        mtWarning, mbOK, mbOK, nullptr, this);
        // The filter list has not changed, so the command needs no rebuilding.
        return;
    }
    if (!edtFilter->text().isEmpty()) {
        const QString kind = cboxFilter->currentText();
        lboxFilter->addItem(kind.isEmpty() ? edtFilter->text() : kind + QLatin1Char('@') + edtFilter->text());
    }
    GenText();
}

void TFramePCAP::btnRemoveFilterClick()
{
    // An item can be current without being selected, and then nothing is removed. Deleting a
    // QListWidgetItem also takes it out of its list.
    if (QListWidgetItem* it = lboxFilter->currentItem(); it && it->isSelected()) delete it;
    GenText();
}

// Swaps the time fields for the packet field or back. Painting is held off meanwhile, so the box
// does not flicker through the half-changed states.
void TFramePCAP::cboxDurationChange()
{
    grpboxDuration->setUpdatesEnabled(false);
    const bool time = cboxDuration->currentIndex() == 0;
    for (QWidget* w : std::initializer_list<QWidget*>{txtHours, nboxHours, txtMinutes, nboxMinutes, txtSeconds, nboxSeconds})
        w->setVisible(time);
    txtPakets->setVisible(!time);
    sboxDuraPakets->setVisible(!time);
    GenText();
    grpboxDuration->setUpdatesEnabled(true);
    grpboxDuration->update();
}

// Captures limited by packets are left out, since CaptureRunning is false for them.
std::vector<std::string> TFramePCAP::RunningCaptures() const
{
    std::vector<std::string> out;
    for (const auto& [name, st] : FStarted)
        if (CaptureRunning(name)) out.push_back(name + " - " + st.Note.toStdString());
    return out;
}

// Adds one row made of an empty list item and a widget laid over it. The item carries the data
// that the menu handlers read, the widget carries what is seen.
void TFramePCAP::AddCapture(const TPcapRec& rec)
{
    auto* it = new QListWidgetItem(ListView1);
    it->setText(QString::fromStdString(rec.FName));
    QString detail = QString::fromStdString(rec.FSize + rec.FSizeUnit + " - " + rec.FDate + " " + rec.FTime);
    // A running timed capture and one limited by packets show their note. A timed one that is past
    // its end is dropped from the map here, so its row shows only what the device reports.
    if (const auto st = FStarted.find(rec.FName); st != FStarted.end()) {
        if (!st->second.Timed || CaptureRunning(rec.FName))
            detail += QStringLiteral(" - ") + st->second.Note;
        else
            FStarted.erase(st);
    }
    it->setData(CPcapDetailRole, detail);
    auto* row = new QWidget(ListView1);
    auto* l = new QHBoxLayout(row);
    l->setContentsMargins(6, 2, 6, 2);
    auto* texts = new QVBoxLayout;
    auto* name = new QLabel(it->text(), row);
    QFont f = name->font();
    f.setBold(true);
    name->setFont(f);
    texts->addWidget(name);
    // a long note goes on in a further line instead of running under the button
    auto* detailLabel = new QLabel(detail, row);
    detailLabel->setObjectName(QStringLiteral("lblDetail"));
    detailLabel->setWordWrap(true);
    texts->addWidget(detailLabel);
    l->addLayout(texts, 1);
    auto* btn = new QPushButton(QStringLiteral("…"), row);
    btn->setObjectName(QStringLiteral("btnDetail"));
    btn->setFixedWidth(32);
    l->addWidget(btn);
    // The item is captured, not its row number, because row numbers shift when other rows go.
    connect(btn, &QPushButton::clicked, this, [this, it] { ListView1ItemClickEx(it, true); });
    it->setText(QString());  // shown by the row widget; the name stays in the data
    it->setData(Qt::UserRole, QString::fromStdString(rec.FName));
    ListView1->setItemWidget(it, row);
    // Must follow setItemWidget, as FitRow finds the row's widget through the item and does
    // nothing without one.
    FitRow(it);
}

void TFramePCAP::FitRow(QListWidgetItem* it)
{
    // The row spans the list, so the detail button stands at its right edge; its height is
    // that of its texts at this width.
    QWidget* row = ListView1->itemWidget(it);
    if (!row || !row->layout()) return;
    // Never narrower than the layout's minimum, so in a very narrow window the row runs wider than
    // the list instead of squeezing its button.
    const int width = std::max(ListView1->viewport()->width() - 2, row->layout()->minimumSize().width());
    // The detail label wraps, so the height has to be asked for at this width; a plain size hint
    // would not know how many lines there are.
    it->setSizeHint(QSize(width, std::max(row->layout()->totalHeightForWidth(width), row->minimumSizeHint().height())));
}

// Finds the button by the object name given in AddCapture, so the two names must agree. Null when
// the row has no widget.
QPushButton* TFramePCAP::DetailButton(int row) const
{
    QWidget* w = ListView1->itemWidget(ListView1->item(row));
    return w ? w->findChild<QPushButton*>(QStringLiteral("btnDetail")) : nullptr;
}

// The item is stored before the menu opens because popup returns at once; the menu's actions run
// later and read it from FMenuItem.
void TFramePCAP::ListView1ItemClickEx(QListWidgetItem* item, bool onDetailButton)
{
    if (!onDetailButton || !item) return;
    FMenuItem = item;
    PopupMenu1->popup(QCursor::pos());
}

void TFramePCAP::miDownloadPCAPClick()
{
    if (!FMenuItem || !FInteractFiles) return;
    FInteractFiles(PCAPDownload, FMenuItem->data(Qt::UserRole).toString().toStdString());
}

void TFramePCAP::miDeletePCAPClick()
{
    if (!FMenuItem || !FInteractFiles) return;
    // Only passes the request on; neither the row nor the note of the start is removed here.
    FInteractFiles(PCAPDelete, FMenuItem->data(Qt::UserRole).toString().toStdString());
}

// ---------------------------------------------------------------------------------------------

TFrameLUA::TFrameLUA(QWidget* owner) : QWidget(owner)
{
    setObjectName(QStringLiteral("FrameLUA"));
    resize(723, 463);
    auto* v = new QVBoxLayout(this);
    v->setContentsMargins(0, 0, 0, 0);
    lytTop = ToolNamed(new QWidget(this), "lytTop");
    lytTop->setFixedHeight(89);
    auto* tv = new QVBoxLayout(lytTop);
    tv->setContentsMargins(10, 10, 10, 0);
    cbbCommands = ToolNamed(new QComboBox(lytTop), "cbbCommands");
    cbbCommands->addItems({
        QStringLiteral("mv.getEvtOscHpCnt()"),
        QStringLiteral("if (log) then log.setLog(\"FILE\", \"SYSLOG\") else uti.setLog(\"FILE\", \"SYSLOG\") end"),
        QStringLiteral("ips.ftpOpen()"),
        QStringLiteral("ips.ftpClose()"),
        QStringLiteral("fs.du(\"/mnt/flashdrive0\")"),
        QStringLiteral("fs.du(\"/mnt/flashdrive0/data/srb/\")"),
        QStringLiteral("fs.du(\"/mnt/flashdrive0/data/eventRec/\")"),
        QStringLiteral("uti.softreset()"),
        QStringLiteral("omap.reset()"),
    });
    // Nothing is chosen at first, so a command reaches the input field only through a deliberate
    // pick.
    cbbCommands->setCurrentIndex(-1);
    tv->addWidget(cbbCommands);
    auto* grdpnlyt1 = new QHBoxLayout;
    edtCommand = ToolNamed(new QLineEdit(lytTop), "edtCommand");
    btnSend = ToolNamed(new QPushButton(QStringLiteral("Send"), lytTop), "btnSend");
    // The stretch factors share the width at about 79 to 21 between input field and button.
    grdpnlyt1->addWidget(edtCommand, 7906);
    grdpnlyt1->addWidget(btnSend, 2094);
    tv->addLayout(grdpnlyt1);
    v->addWidget(lytTop);
    mmoOutput = ToolNamed(new QPlainTextEdit(this), "mmoOutput");
    mmoOutput->setReadOnly(true);
    QFont mono = QFontDatabase::systemFont(QFontDatabase::FixedFont);
    mono.setFamilies({QStringLiteral("Consolas"), QStringLiteral("DejaVu Sans Mono")});
    mmoOutput->setFont(mono);
    v->addWidget(mmoOutput, 1);

    edtCommand->installEventFilter(this);
    connect(btnSend, &QPushButton::clicked, this, [this] { btnSendClick(); });
    // activated comes with a user's pick, even of the entry already shown, so the same command can
    // be fetched again after the field was edited.
    connect(cbbCommands, &QComboBox::activated, this, [this] { cbbCommandsChange(); });
}

bool TFramePCAP::eventFilter(QObject* obj, QEvent* ev)
{
    // A new width can change how many lines the detail texts need, so all rows are measured again.
    // The event is still passed on.
    if (obj == ListView1->viewport() && ev->type() == QEvent::Resize)
        for (int i = 0; i < ListView1->count(); ++i) FitRow(ListView1->item(i));
    return QWidget::eventFilter(obj, ev);
}

bool TFrameLUA::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == edtCommand && ev->type() == QEvent::KeyRelease) {
        const int k = static_cast<QKeyEvent*>(ev)->key();
        if (k == Qt::Key_Return || k == Qt::Key_Enter) btnSendClick();
    }
    return QWidget::eventFilter(obj, ev);
}

// Writes the line break before the text and not after it, so the last line stays open and device
// output continues on it. FHasLines is needed because the first line may be empty, and the memo's
// text could not tell that from having none.
void TFrameLUA::AddLine(const QString& line)
{
    if (!FHasLines) {
        mmoOutput->setPlainText(line);
        FHasLines = true;
        return;
    }
    mmoOutput->moveCursor(QTextCursor::End);
    mmoOutput->insertPlainText(QLatin1Char('\n') + line);
}

// Reads the command once from left to right as Lua tokens: comments are skipped, strings count
// only as a table index, names are compared whole. "uti.softreset()" is told at its second name,
// print("reset") is not.
bool LuaCommandRestartsDevice(const QString& Command)
{
    const std::string c = Command.toStdString();
    // Compares the whole word without regard to case, so "resetCount" does not match while "Reset"
    // does.
    const auto restart = [](std::string w) {
        for (char& ch : w) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
        return w == "softreset" || w == "reset";
    };
    const auto nameChar = [](char ch) { return std::isalnum(static_cast<unsigned char>(ch)) || ch == '_'; };
    char lastSign = 0;  // the last character of the code before this token that is no blank
    for (size_t i = 0; i < c.size();) {
        const char ch = c[i];
        if (ch == '-' && i + 1 < c.size() && c[i + 1] == '-') {  // a comment: to the line's end, or its long brackets
            size_t level = 0, j = i + 2;
            if (j < c.size() && c[j] == '[') {
                size_t k = j + 1;
                while (k < c.size() && c[k] == '=') ++k;
                if (k < c.size() && c[k] == '[') {
                    level = k - j;
                    // For "--[==[" k - j is 3, so the closing mark gets two equal signs: "]==]". A
                    // comment left open takes in the rest of the command.
                    const std::string close = "]" + std::string(level - 1, '=') + "]";
                    const size_t end = c.find(close, k + 1);
                    i = end == std::string::npos ? c.size() : end + close.size();
                    continue;
                }
            }
            const size_t end = c.find('\n', i);
            // Skipping a comment leaves lastSign alone, so an index stays recognised with a
            // comment between the bracket and its string.
            i = end == std::string::npos ? c.size() : end + 1;
            continue;
        }
        if (ch == '"' || ch == '\'' || (ch == '[' && i + 1 < c.size() && (c[i + 1] == '[' || c[i + 1] == '='))) {
            // a string: its text is the name only where it indexes a table (t["softreset"])
            std::string text;
            size_t j = i + 1;
            if (ch == '[') {
                size_t k = i + 1;
                while (k < c.size() && c[k] == '=') ++k;
                // A '[' followed by equal signs but no second '[' opens no long string. It is kept
                // as an ordinary bracket and reading goes on behind it.
                if (k >= c.size() || c[k] != '[') {
                    lastSign = ch;
                    ++i;
                    continue;
                }
                const std::string close = "]" + std::string(k - i - 1, '=') + "]";
                const size_t end = c.find(close, k + 1);
                text = c.substr(k + 1, end == std::string::npos ? std::string::npos : end - k - 1);
                j = end == std::string::npos ? c.size() : end + close.size();
            } else {
                for (; j < c.size() && c[j] != ch; ++j) {
                    // The escaped character is taken as it stands, so \" does not end the string.
                    if (c[j] == '\\' && j + 1 < c.size()) ++j;
                    text += c[j];
                }
                j = std::min(j + 1, c.size());
            }
            // In t["softreset"] the sign before the string is '[' and it matches; in
            // print("softreset") it is '(' and the text is only printed.
            if (lastSign == '[' && restart(text)) return true;
            lastSign = ch;
            i = j;
            continue;
        }
        if (nameChar(ch)) {
            size_t j = i;
            while (j < c.size() && nameChar(c[j])) ++j;
            if (restart(c.substr(i, j - i))) return true;
            // Stands for any name, so that a string right after one is not taken for an index.
            lastSign = 'a';
            i = j;
            continue;
        }
        // Blanks are passed over, so t[ "reset" ] is recognised like the form without them.
        if (!std::isspace(static_cast<unsigned char>(ch))) lastSign = ch;
        ++i;
    }
    return false;
}

void TFrameLUA::btnSendClick()
{
    const QString command = edtCommand->text();
    // While the question is open, a further click or Enter neither sends nor asks a second time.
    if (FAsking) return;
    // A restart ends the connection and the device's recording for a while: asked first.
    if (LuaCommandRestartsDevice(command)) {
        FAsking = true;
        // The answer comes later, when the page may already be gone. The command is captured by
        // value too, so what is sent is what was asked about, even if the field has changed.
        QPointer<TFrameLUA> self(this);
        MessageDlgAsync("Dieser Befehl startet das Gerät neu:\r\n\r\n" + command.toStdString() +
                            "\r\n\r\nDie Verbindung bricht ab, und das Gerät zeichnet bis zum Neustart nichts auf. Senden?",
                        mtConfirmation, mbYes | mbNo, mbNo, [self, command](TModalResult r) {
                            if (!self) return;
                            self->FAsking = false;
                            if (r == mrYes) self->Send(command);
                        });
        return;
    }
    Send(command);
}

// The echo is an empty line, the command and another empty line; the device's output starts on
// that last one.
void TFrameLUA::Send(const QString& Command)
{
    btnSend->setEnabled(false);
    AddLine(QString());
    AddLine(QStringLiteral("Send: ") + Command);
    AddLine(QString());
    // Cleared before the command goes out, so output that arrives during the call is already
    // counted.
    FOutputSinceSend = false;
    SendCommand(Command.toStdString());
}

void TFrameLUA::CommandEnded()
{
    btnSend->setEnabled(true);
    // A command that printed nothing would otherwise look as if it never ran.
    if (FHasLines && !FOutputSinceSend) {
        // Does nothing after a ClearOutput, because the memo then has no line. FOutputSinceSend
        // starts as true, so an end without any send adds no note either.
        WriteToMemo(SLuaNoOutput);
        FOutputSinceSend = true;
    }
}

void TFrameLUA::cbbCommandsChange()
{
    // The index is -1 while nothing is picked, and the typed command must not be wiped then.
    // Picking only fills the field; it sends nothing.
    if (cbbCommands->currentIndex() >= 0) edtCommand->setText(cbbCommands->currentText());
}

void TFrameLUA::SendCommand(const std::string& Command)
{
    if (FSendCmd) FSendCmd(Command);
}

void TFrameLUA::WriteToMemo(const std::string& Text)
{
    if (!FHasLines) return;
    mmoOutput->setUpdatesEnabled(false);
    // The user may have clicked into the memo, and text is inserted at the cursor, so it is moved
    // to the end first.
    mmoOutput->moveCursor(QTextCursor::End);
    QString t = QString::fromStdString(Text);
    t.remove(QLatin1Char('\r'));
    // Checked after the carriage returns are removed: a piece made only of those counts as no
    // output.
    if (!t.isEmpty()) FOutputSinceSend = true;
    mmoOutput->insertPlainText(t);
    mmoOutput->setUpdatesEnabled(true);
    mmoOutput->verticalScrollBar()->setValue(mmoOutput->verticalScrollBar()->maximum());
}

void TFrameLUA::ClearOutput()
{
    mmoOutput->clear();
    // Until the next Send writes its echo, WriteToMemo drops what arrives, including late output
    // of a command still running.
    FHasLines = false;
}

} // namespace mv

#include "moc_FrameStatusTools.cpp"
