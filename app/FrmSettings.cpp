/*
 * Builds a settings dialog with a general page and a colour page, and checks the general entries
 * before it closes with accept. The constructor only lays out and connects the controls;
 * FillLanguages and SetCols have to be called before the language list and the colour icons show
 * anything. On the colour page ActiveCol is the shared state: ClickCol sets it, and the colour
 * panel and SpeedButton1 then write to that entry of ColArr. Colour edits reach ColArr at once,
 * while the other entries stay in their controls for the caller to read.
 */
#include "FrmSettings.h"

#include "LiteImages.h"
#include "NovaComTypes.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"

#include <fmt/format.h>

#include <QCheckBox>
#include <QColorDialog>
#include <QComboBox>
#include <QDesktopServices>
#include <QFileDialog>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QMouseEvent>
#include <QPainter>
#include <QPushButton>
#include <QTabWidget>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>

namespace mv {

namespace {
// The position in this table is the item index of cbbLang and also the index into
// CLangDictAdjective, so the tables and the order of the language list must change together.
constexpr const char* CLangCodes[8] = {"de", "en", "ch", "fr", "pl", "cs", "nl", "it"};
// The language picks the designations of the measured quantities from the shipped dictionary, which
// holds German and English ones; a language it has none of shows the English. The windows and
// messages are German whatever the choice. The adjective names what the dictionary lacks.
constexpr const char* CLangDictAdjective[8] = {nullptr,      nullptr,      "chinesischen",      "französischen",
                                               "polnischen", "tschechischen", "niederländischen", "italienischen"};
} // namespace

// Creates all controls in a fixed-size frame and connects the signals. The colour panel starts
// hidden, because until ClickCol has run there is no entry it could edit.
TFrmSettings::TFrmSettings(QWidget* parent) : TLiteDialog(parent, Qt::Tool | Qt::FramelessWindowHint)
{
    // The style sheet below selects by this object name, so the background and border apply to the
    // dialog alone and not to its children. Renaming the object without the selector loses both.
    setObjectName(QStringLiteral("TFrmSettings"));
    setFixedSize(680, 380);
    setStyleSheet(QStringLiteral("#TFrmSettings { background: #F4F6F8; border: 1px solid #9EA6AB; }"));
    auto* main = new QVBoxLayout(this);
    tcSettings = new QTabWidget(this);
    tcSettings->setObjectName(QStringLiteral("tcSettings"));
    main->addWidget(tcSettings, 1);

    tiGeneral = new QWidget;
    tiGeneral->setObjectName(QStringLiteral("tiGeneral"));
    auto* g = new QGridLayout(tiGeneral);
    auto label = [g](int row, const QString& text) { g->addWidget(new QLabel(text), row, 0); };
    label(0, QStringLiteral("Logdatei schreiben"));
    chkLog = new QCheckBox;
    chkLog->setObjectName(QStringLiteral("chkLog"));
    g->addWidget(chkLog, 0, 1);
    label(1, QStringLiteral("Syslog (UDP)"));
    auto* sys = new QHBoxLayout;
    chkSyslog = new QCheckBox;
    chkSyslog->setObjectName(QStringLiteral("chkSyslog"));
    edtSyslogIp = new QLineEdit(QStringLiteral("192.168.0.1"));
    edtSyslogIp->setObjectName(QStringLiteral("edtSyslogIp"));
    edtSyslogPort = new QLineEdit(QStringLiteral("514"));
    edtSyslogPort->setObjectName(QStringLiteral("edtSyslogPort"));
    edtSyslogPort->setMaximumWidth(80);
    sys->addWidget(chkSyslog);
    sys->addWidget(edtSyslogIp, 1);
    sys->addWidget(edtSyslogPort);
    g->addLayout(sys, 1, 1);
    label(2, QStringLiteral("Dateien Komprimieren"));
    chkZipFiles = new QCheckBox;
    chkZipFiles->setObjectName(QStringLiteral("chkZipFiles"));
    g->addWidget(chkZipFiles, 2, 1);
    label(3, QStringLiteral("Sprache"));
    cbbLang = new QComboBox;
    cbbLang->setObjectName(QStringLiteral("cbbLang"));
    lblLangNote = new QLabel;
    lblLangNote->setObjectName(QStringLiteral("lblLangNote"));
    lblLangNote->setWordWrap(true);
    lblLangNote->setStyleSheet(QStringLiteral("color: #505A60;"));
    auto* lang = new QVBoxLayout;
    lang->setSpacing(2);
    lang->addWidget(cbbLang);
    lang->addWidget(lblLangNote);
    g->addLayout(lang, 3, 1);
    // Keeps the note in step with the selection. Clearing the list reports index -1, for which
    // LanguageNote returns an empty text.
    connect(cbbLang, &QComboBox::currentIndexChanged, this,
            [this](int index) { lblLangNote->setText(LanguageNote(index)); });
    label(4, QStringLiteral("DatenOrdner"));
    auto* dir = new QHBoxLayout;
    // The text of this flat button is itself the folder path: BtnDataDirSelectClick replaces it
    // and txtDataDirOutputClick opens it, so it must not be shortened or decorated for display.
    txtDataDirOutput = new QPushButton;
    txtDataDirOutput->setObjectName(QStringLiteral("txtDataDirOutput"));
    txtDataDirOutput->setFlat(true);
    txtDataDirOutput->setStyleSheet(QStringLiteral("text-align: left; color: #0050A0;"));
    BtnDataDirSelect = new QPushButton(QString::fromUtf8("Ändern"));
    BtnDataDirSelect->setObjectName(QStringLiteral("BtnDataDirSelect"));
    dir->addWidget(txtDataDirOutput, 1);
    dir->addWidget(BtnDataDirSelect);
    g->addLayout(dir, 4, 1);
    label(5, QStringLiteral("Idle Timeout"));
    edtIdleTimeout = new QLineEdit;
    edtIdleTimeout->setObjectName(QStringLiteral("edtIdleTimeout"));
    edtIdleTimeout->setMaximumWidth(120);
    auto* idle = new QHBoxLayout;
    idle->addWidget(edtIdleTimeout);
    lblIdleTimeoutUnit = new QLabel(QStringLiteral("Sekunden (0: aus)"));
    lblIdleTimeoutUnit->setObjectName(QStringLiteral("lblIdleTimeoutUnit"));
    idle->addWidget(lblIdleTimeoutUnit);
    idle->addStretch(1);
    g->addLayout(idle, 5, 1);
    g->setColumnStretch(1, 1);
    g->setRowStretch(6, 1);
    tcSettings->addTab(tiGeneral, QStringLiteral("Allgemeine Einstellungen"));

    tiColors = new QWidget;
    tiColors->setObjectName(QStringLiteral("tiColors"));
    auto* cl = new QHBoxLayout(tiColors);
    // Two columns: eleven rows do not fit the dialog's fixed height.
    auto* col = new QGridLayout;
    col->setSpacing(2);
    for (int i = 0; i < 11; ++i) {
        auto* b = new QToolButton;
        // The object name counts from 0 and the caption from 1: btncol0 shows "Farbe 1".
        b->setObjectName(QStringLiteral("btncol%1").arg(i));
        b->setText(QStringLiteral("Farbe %1").arg(i + 1));
        b->setProperty("Tag", i);
        b->setProperty("btnVisuStyle", true);
        b->setCheckable(true);
        b->setToolButtonStyle(Qt::ToolButtonTextBesideIcon);
        b->setMinimumWidth(120);
        connect(b, &QToolButton::clicked, this, [this, i] { ClickCol(i); });
        btncol[static_cast<size_t>(i)] = b;
        // Fills the first column with six buttons and the second with the other five: i = 5 lands
        // in row 5, column 0, i = 6 in row 0, column 1, and i = 10 in row 4, column 1.
        col->addWidget(b, i % 6, i / 6);
    }
    col->setRowStretch(6, 1);
    cl->addLayout(col);
    auto* panel = new QVBoxLayout;
    cpSelectCol = new QColorDialog(tiColors);
    cpSelectCol->setObjectName(QStringLiteral("cpSelectCol"));
    // Qt::Widget turns the dialog into an ordinary child that the layout can hold instead of a
    // separate window.
    cpSelectCol->setWindowFlags(Qt::Widget);
    // Without buttons there is no confirmation, so each colour change is taken from the signal
    // connected below. The native dialog is ruled out because the loop that follows needs Qt's own
    // child widgets to hide.
    cpSelectCol->setOptions(QColorDialog::NoButtons | QColorDialog::DontUseNativeDialog);
    // Only the colour field, the hue bar and the value edits: the swatch grids and the screen picker
    // do not fit the dialog's fixed size.
    for (QWidget* w : cpSelectCol->findChildren<QWidget*>()) {
        // The class of the swatch grids is private to Qt, so it is recognised by its name. Their
        // captions are found through the label's buddy, and the push buttons go as well.
        const bool well = QByteArray(w->metaObject()->className()).contains("WellArray");
        auto* label = qobject_cast<QLabel*>(w);
        if (well || qobject_cast<QPushButton*>(w) ||
            (label && label->buddy() && QByteArray(label->buddy()->metaObject()->className()).contains("WellArray")))
            w->hide();
    }
    // Only changes made by the user may reach ColArr. While ClickCol loads a colour into the
    // panel, FSettingPanel is set and the signal is ignored.
    connect(cpSelectCol, &QColorDialog::currentColorChanged, this, [this](const QColor& c) {
        if (!FSettingPanel) SetActiveColor(c.rgba());
    });
    SpeedButton1 = new QToolButton;
    SpeedButton1->setObjectName(QStringLiteral("SpeedButton1"));
    SpeedButton1->setIcon(MenuImage(7));
    connect(SpeedButton1, &QToolButton::clicked, this, &TFrmSettings::SpeedButton1Click);
    panel->addWidget(cpSelectCol, 1);
    panel->addWidget(SpeedButton1, 0, Qt::AlignRight);
    cl->addLayout(panel, 1);
    cpSelectCol->hide();
    SpeedButton1->hide();
    tcSettings->addTab(tiColors, QStringLiteral("Farbeinstellungen"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch(1);
    btnAbort = new QPushButton(QIcon(QPixmap::fromImage(NamedImage(QStringLiteral("abort")))), QStringLiteral("Abbrechen"));
    btnAbort->setObjectName(QStringLiteral("btnAbort"));
    btnOk = new QPushButton(QIcon(QPixmap::fromImage(NamedImage(QStringLiteral("ok")))), QStringLiteral("Speichern"));
    btnOk->setObjectName(QStringLiteral("btnOk"));
    bottom->addWidget(btnAbort);
    bottom->addWidget(btnOk);
    main->addLayout(bottom);
    connect(btnOk, &QPushButton::clicked, this, &TFrmSettings::btnOkClick);
    // Cancelling only sets the dialog's result. Colours already edited stay changed in ColArr, so
    // a caller that must drop them needs its own copy.
    connect(btnAbort, &QPushButton::clicked, this, &TLiteDialog::reject);
    connect(tcSettings, &QTabWidget::currentChanged, this, &TFrmSettings::tcSettingsChange);
    connect(BtnDataDirSelect, &QPushButton::clicked, this, &TFrmSettings::BtnDataDirSelectClick);
    connect(txtDataDirOutput, &QPushButton::clicked, this, &TFrmSettings::txtDataDirOutputClick);
    tcSettings->setCurrentWidget(tiGeneral);
}

// Checks idle time, port and syslog address in that order and stops at the first bad field, so one
// message appears at a time. Trimming affects only the test; the fields keep their text as typed,
// and a reader has to trim again.
void TFrmSettings::btnOkClick()
{
    // A value that cannot be taken is refused here, naming its field, not replaced behind the
    // user's back; the dialog stays open with the field to mend.
    const auto refuse = [this](QLineEdit* field, const std::string& text) {
        // The page comes first, since the fields are on the general page and the user may have
        // pressed save from the colour page.
        tcSettings->setCurrentWidget(tiGeneral);
        field->setFocus();
        field->selectAll();
        MessageDlgAsync(text, mtWarning, mbOK, mbOK, nullptr, this);
    };
    const QString idle = edtIdleTimeout->text().trimmed();
    bool ok = false;
    // toInt returns 0 on failure, which would look like the valid "off", so ok has to be tested
    // too. Empty text, "1.5" and numbers too large for an int all fail here; "-5" parses and is
    // refused by the range test.
    const int seconds = idle.toInt(&ok);
    if (!ok || seconds < 0)
        return refuse(edtIdleTimeout, fmt::format("Idle Timeout: \"{}\" ist keine Anzahl Sekunden. Bitte eine ganze "
                                                  "Zahl ab 0 eingeben (0: aus).",
                                                  FromQ(idle)));
    const QString port = edtSyslogPort->text().trimmed();
    const uint portNum = port.toUInt(&ok);
    // The port must be valid even when syslog is switched off. "70000" parses but exceeds the
    // range, and "-1" already fails to parse as unsigned.
    if (!ok || portNum < 1 || portNum > 65535)
        return refuse(edtSyslogPort, fmt::format("Syslog-Port: \"{}\" ist kein Port. Bitte eine ganze Zahl von 1 bis "
                                                 "65535 eingeben.",
                                                 FromQ(port)));
    // The address is tested only for being present and only while syslog is on; its form is not
    // checked.
    if (chkSyslog->isChecked() && edtSyslogIp->text().trimmed().isEmpty())
        return refuse(edtSyslogIp, "Syslog-Adresse: Syslog ist eingeschaltet, aber keine Adresse angegeben. Bitte "
                                   "eine Adresse eingeben oder Syslog ausschalten.");
    accept();
}

// Refills the list and selects the running language, which becomes the reference for
// LanguageChanged. The comparison ignores case but needs the whole code: "FR" gives index 3, while
// "de-DE" or an unknown code leaves index 0.
void TFrmSettings::FillLanguages(const QString& runningCode)
{
    cbbLang->clear();
    for (int l = laDE; l <= laIT; ++l) cbbLang->addItem(QString::fromUtf8(CLanguSupport[static_cast<size_t>(l)].data()));
    FInitialLang = 0;
    for (int i = 0; i < 8; ++i)
        if (runningCode.compare(QLatin1String(CLangCodes[i]), Qt::CaseInsensitive) == 0) FInitialLang = i;
    cbbLang->setCurrentIndex(FInitialLang);
    // Set directly because setCurrentIndex emits nothing when the index stays the same, as with
    // index 0 after the first item was added.
    lblLangNote->setText(LanguageNote(FInitialLang));
}

QString TFrmSettings::LanguageNote(int index)
{
    if (index < 0 || index >= 8) return {};
    const char* lacking = CLangDictAdjective[index];
    // Index 0 gives "deutsch" and index 1, which has no adjective, plain "englisch". Index 3 gives
    // "englisch" with the remark that the dictionary has no French designations.
    const std::string names = index == 0 ? std::string("deutsch")
                              : !lacking ? std::string("englisch")
                                         : fmt::format("englisch (das mitgelieferte Wörterbuch hat keine {})", lacking);
    return ToQ(fmt::format("Die Sprache wählt die Bezeichnungen der Messgrößen: {}. Fenster und Meldungen bleiben "
                           "deutsch. Gilt nach einem Neustart.",
                           names));
}

// Compares with the index set by FillLanguages, so choosing another language and returning to the
// first counts as unchanged.
bool TFrmSettings::LanguageChanged() const { return cbbLang->currentIndex() != FInitialLang; }

// The enum value is the list index plus one, so index 1 becomes the value 2. With nothing selected
// the result is laGE.
TLangu TFrmSettings::ChosenLanguage() const
{
    const int i = cbbLang->currentIndex();
    return i < 0 ? laGE : static_cast<TLangu>(i + 1);
}

static QIcon Swatch(uint32_t argb)
{
    QPixmap pm(24, 16);
    pm.fill(QColor::fromRgba(argb));
    QPainter p(&pm);
    p.setPen(Qt::darkGray);
    // A one-pixel outline covers one pixel more than the given width and height, so 23 by 15
    // frames the 24 by 16 pixmap exactly.
    p.drawRect(0, 0, 23, 15);
    return QIcon(pm);
}

// Redraws the icons from ColArr and releases every button. ActiveCol and the panel are left as
// they are.
void TFrmSettings::SetCols()
{
    for (size_t i = 0; i < btncol.size(); ++i) {
        btncol[i]->setChecked(false);
        btncol[i]->setEnabled(true);
        btncol[i]->setIcon(Swatch(ColArr[i]));
    }
}

// Makes one colour the edited one and loads it into the panel. The index must lie within btncol
// and ColArr, as it is not checked.
void TFrmSettings::ClickCol(int index)
{
    for (size_t i = 0; i < btncol.size(); ++i) {
        const bool me = static_cast<int>(i) == index;
        btncol[i]->setChecked(me);
        // The chosen button is disabled because a second click on a checkable button would uncheck
        // it.
        btncol[i]->setEnabled(!me);
    }
    ActiveCol = index;
    cpSelectCol->setVisible(true);
    SpeedButton1->setVisible(true);
    FSettingPanel = true;
    cpSelectCol->setCurrentColor(QColor::fromRgba(ColArr[static_cast<size_t>(index)]));
    FSettingPanel = false;
}

void TFrmSettings::SetActiveColor(uint32_t argb)
{
    // A negative ActiveCol means no choice yet; cast to size_t it would index far outside the
    // array.
    if (ActiveCol < 0) return;
    ColArr[static_cast<size_t>(ActiveCol)] = argb;
    btncol[static_cast<size_t>(ActiveCol)]->setIcon(Swatch(argb));
}

void TFrmSettings::SpeedButton1Click()
{
    if (ActiveCol < 0) return;
    cpSelectCol->setCurrentColor(QColor::fromRgba(TColArr[static_cast<size_t>(ActiveCol)]));
    // The dialog reports only a colour that differs from its current one, so the value from
    // TColArr is also written directly.
    SetActiveColor(TColArr[static_cast<size_t>(ActiveCol)]);
}

void TFrmSettings::tcSettingsChange()
{
    // The first visit to the colour page selects colour 0 so the panel is not missing; later
    // visits keep the earlier choice.
    if (tcSettings->currentWidget() == tiColors && ActiveCol < 0) ClickCol(0);
}

void TFrmSettings::BtnDataDirSelectClick()
{
    const QString dir = QFileDialog::getExistingDirectory(
        this, QString::fromUtf8("Bitte wähle Sie den Ordner aus, in dem die Datendateien gespeichert werden sollen:"),
        txtDataDirOutput->text());
    // A cancelled folder dialog returns an empty string, and the previous folder then stays.
    if (!dir.isEmpty()) txtDataDirOutput->setText(dir);
}

void TFrmSettings::txtDataDirOutputClick() { QDesktopServices::openUrl(QUrl::fromLocalFile(txtDataDirOutput->text())); }

} // namespace mv

#include "moc_FrmSettings.cpp"
