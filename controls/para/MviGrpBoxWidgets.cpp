/*
 * Qt group boxes for device settings, where a box owns a model and the widgets are only a view of
 * it. A Set...Values call hands a style to the model, then StyleApplied enables or disables the
 * buttons and Sync writes the model's values into the widgets. User input runs the other way: a
 * handler copies the widgets into the model, after which either Sync redraws or a model click
 * method acts. Labels, check boxes or whole boxes change colour while a value differs from the one
 * the model keeps for comparison. Constructors must create their widgets before they call Sync,
 * since Sync uses them.
 */
#include "MviGrpBoxWidgets.h"

#include "MviEditMask.h"
#include "MvGlobalInfo.h"
#include "MvMessageDlg.h"
#include "MvQtText.h"
#include "MvUiMisc.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QGridLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QTimeEdit>
#include <QVBoxLayout>

namespace mv {

namespace mv_grpboxwidgets_detail {

// The time of day in dt is dropped here; GrpQTime picks up that part.
QDate GrpQDate(TDateTime dt)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    return QDate(y, m, d);
}

// Milliseconds are decoded but not passed on, so a time that goes through a picker and back comes
// out in whole seconds.
QTime GrpQTime(TDateTime dt)
{
    int h = 0, n = 0, s = 0, ms = 0;
    DecodeTime(dt, h, n, s, ms);
    return QTime(h, n, s);
}

// These two give a date alone and a time alone, so the models keep them in separate fields, as
// TakePickers does.
TDateTime GrpFromQ(const QDate& d) { return EncodeDate(d.year(), d.month(), d.day()); }
TDateTime GrpFromQ(const QTime& t) { return EncodeTime(t.hour(), t.minute(), t.second(), 0); }

QComboBox* GrpCombo(QWidget* parent, const std::vector<std::string>& items)
{
    auto* c = new QComboBox(parent);
    for (const std::string& s : items) c->addItem(ToQ(s));
    return c;
}

// A box of radio buttons, the buttons in order.
QGroupBox* GrpRadios(QWidget* parent, const QString& caption, const QStringList& items,
                     std::vector<QAbstractButton*>& buttons)
{
    auto* g = new QGroupBox(caption, parent);
    auto* lay = new QVBoxLayout(g);
    // The button group makes the radio buttons exclusive. Its ids match the positions in the
    // vector only if the caller passes the vector in empty, because the buttons are appended to
    // it.
    auto* group = new QButtonGroup(g);
    for (int i = 0; i < items.size(); ++i) {
        auto* b = new QRadioButton(items[i], g);
        group->addButton(b, i);
        lay->addWidget(b);
        buttons.push_back(b);
    }
    return g;
}

// The position of the checked button, or -1 when none is checked; callers that need a valid index
// must handle the -1 themselves.
int GrpRadioIndex(const std::vector<QAbstractButton*>& buttons)
{
    for (size_t i = 0; i < buttons.size(); ++i)
        if (buttons[i]->isChecked()) return static_cast<int>(i);
    return -1;
}

// Relies on the exclusive group: Qt ignores unchecking the checked button, and checking another
// one releases it. Going from 0 to 1, the false for button 0 has no effect and the true for button
// 1 then clears button 0. An idx that matches no button leaves the present choice standing. No
// clicked signal arises, so the handlers stay quiet.
void GrpSetRadio(const std::vector<QAbstractButton*>& buttons, int idx)
{
    for (size_t i = 0; i < buttons.size(); ++i) buttons[i]->setChecked(static_cast<int>(i) == idx);
}

} // namespace mv_grpboxwidgets_detail

using namespace mv_grpboxwidgets_detail;

// --- the frame ---

TMvGrpBox::TMvGrpBox(QWidget* parent, std::unique_ptr<TMvGrpBoxModel> model) : QGroupBox(parent), FBox(std::move(model))
{
    FBox->Sender = this;
    // Lets the model ask for a redraw after it has changed its own values. The lambda holds a bare
    // this, which is why the destructor has to clear it.
    FBox->OnShow = [this] { Sync(); };
}

// The model is a member and outlives this body, so the callback is cut first; otherwise a late
// OnShow would reach a box already being taken down.
TMvGrpBox::~TMvGrpBox() { FBox->OnShow = nullptr; }

// The box owns the button, but the caller must still put it into a layout. The order of the calls
// counts, as FButtons is also read by position in TMvGrpMskBut.
QPushButton* TMvGrpBox::AddButton(const QString& caption)
{
    auto* b = new QPushButton(caption, this);
    b->setFlat(true);
    FButtons.push_back(b);
    return b;
}

// Call this after the model has taken a new style, because both the button state and the texts are
// read from the model. The buttons are switched together, not one by one.
void TMvGrpBox::StyleApplied()
{
    for (QPushButton* b : FButtons) b->setEnabled(FBox->ButtonsEnabled());
    Sync();
}

void TMvGrpBox::Sync()
{
    setTitle(ToQ(FBox->Caption));
    setToolTip(ToQ(FBox->Hint));
}

// Sets both text roles so that one call serves labels, check boxes and group boxes. Qt passes a
// palette on to child widgets, so colouring a group box also reaches the radio buttons inside it.
void TMvGrpBox::ChangeColour(QWidget* w, bool changed)
{
    QPalette p = w->palette();
    p.setColor(QPalette::WindowText, ToQColor(FGlobal.GetColorChange(changed)));
    p.setColor(QPalette::ButtonText, ToQColor(FGlobal.GetColorChange(changed)));
    w->setPalette(p);
}

// --- the device clock ---

TMvGrpDTPick::TMvGrpDTPick(QWidget* parent) : TMvGrpDTPick(parent, std::make_unique<TMvGrpDTPickModel>())
{
    // The pickers already exist here, because the delegated constructor has made them; this one
    // adds only the row layout and the buttons.
    auto* lay = new QHBoxLayout(this);
    lay->addWidget(FPickDate);
    lay->addWidget(FPickTime);
    QPushButton* get = AddButton(QStringLiteral("Holen"));
    QPushButton* set = AddButton(QStringLiteral("Setzen"));
    QPushButton* pc = AddButton(QStringLiteral(">PC"));
    for (QPushButton* b : {get, set, pc}) lay->addWidget(b);
    // The pickers are copied into the model before it acts, as their edits are not stored while
    // the user types. The third button skips this step and works with what the model already
    // holds.
    connect(get, &QPushButton::clicked, this, [this] { TakePickers(), Model().ButGetClick(); });
    connect(set, &QPushButton::clicked, this, [this] { TakePickers(), Model().ButSetClick(); });
    connect(pc, &QPushButton::clicked, this, [this] { Model().ButPCClick(); });
    Sync();
}

// Creates the pickers without a layout and without Sync, so that a derived box can arrange them in
// its own way.
TMvGrpDTPick::TMvGrpDTPick(QWidget* parent, std::unique_ptr<TMvGrpDTPickModel> model)
    : TMvGrpBox(parent, std::move(model)), FPickDate(new QDateEdit(this)), FPickTime(new QTimeEdit(this))
{
    FPickTime->setDisplayFormat(QStringLiteral("HH:mm:ss"));
}

void TMvGrpDTPick::SetGrpPickerValues(const TMviPickerStyle& Val)
{
    Model().SetGrpPickerValues(Val);
    StyleApplied();
}

void TMvGrpDTPick::TakePickers()
{
    Model().Date = GrpFromQ(FPickDate->date());
    Model().Time = GrpFromQ(FPickTime->time());
}

void TMvGrpDTPick::Sync()
{
    TMvGrpBox::Sync();
    FPickDate->setDate(GrpQDate(Model().Date));
    FPickTime->setTime(GrpQTime(Model().Time));
}

// --- the daylight-saving rule ---

TMvSoWiSetup::TMvSoWiSetup(QWidget* parent) : TMvGrpDTPick(parent, std::make_unique<TMvSoWiSetupModel>())
{
    auto* lay = new QGridLayout(this);
    QGroupBox* dir = GrpRadios(this, QStringLiteral("Richtung"),
                               {QStringLiteral("Winter -> Sommer"), QStringLiteral("Sommer -> Winter")}, FRadio);
    // The direction box spans all six rows of column 0. In column 1 the labels take rows 0, 2 and
    // 4 and their fields rows 1, 3 and 5, which puts the buttons of column 2 level with the
    // fields.
    lay->addWidget(dir, 0, 0, 6, 1);
    FCombo = GrpCombo(this, TMvSoWiSetupModel::WeekdayItems());
    auto* labCombo = new QLabel(QStringLiteral("Wochentag"), this);
    auto* labDate = new QLabel(QStringLiteral("Datum"), this);
    auto* labTime = new QLabel(QStringLiteral("Uhrzeit"), this);
    labCombo->setBuddy(FCombo);
    labDate->setBuddy(FPickDate);
    labTime->setBuddy(FPickTime);
    lay->addWidget(labCombo, 0, 1);
    lay->addWidget(FCombo, 1, 1);
    lay->addWidget(labDate, 2, 1);
    lay->addWidget(FPickDate, 3, 1);
    lay->addWidget(labTime, 4, 1);
    lay->addWidget(FPickTime, 5, 1);
    QPushButton* get = AddButton(QStringLiteral("Holen"));
    QPushButton* set = AddButton(QStringLiteral("Setzen"));
    QPushButton* all = AddButton(QStringLiteral("Alle Setzen"));
    lay->addWidget(get, 1, 2);
    lay->addWidget(set, 3, 2);
    lay->addWidget(all, 5, 2);
    // Collects the whole form into the model. With no direction checked GrpRadioIndex gives -1,
    // which max turns into 0, so Direction is never negative. The handlers below capture a copy of
    // this lambda, since the local one ends with the constructor.
    auto take = [this] {
        TakePickers();
        Model().Weekday = FCombo->currentIndex();
        Model().Direction = std::max(0, GrpRadioIndex(FRadio));
    };
    connect(get, &QPushButton::clicked, this, [this, take] { take(), Model().ButGetClick(); });
    connect(set, &QPushButton::clicked, this, [this, take] { take(), Model().ButSetClick(); });
    connect(all, &QPushButton::clicked, this, [this, take] { take(), Model().ButSetAllClick(); });
    for (size_t i = 0; i < FRadio.size(); ++i)
        connect(FRadio[i], &QAbstractButton::clicked, this, [this, take, i] {
            // When clicked arrives the button is already checked, so this stores i as Direction
            // together with the shown date, time and weekday. RadioChange therefore finds the
            // model in step with the screen.
            take();
            Model().RadioChange(static_cast<int32_t>(i));
        });
    Sync();
}

void TMvSoWiSetup::SetGrpPickerValues(const TMviPickerStyle& Val)
{
    Model().SetGrpPickerValues(Val);
    StyleApplied();
}

void TMvSoWiSetup::Sync()
{
    TMvGrpDTPick::Sync();
    // Allows a call before the constructor has created the combo box; by then only the base part
    // can be shown.
    if (!FCombo) return;
    FCombo->setCurrentIndex(Model().Weekday);
    GrpSetRadio(FRadio, Model().Direction);
}

// --- the serial port ---

TMvGrpComPort::TMvGrpComPort(QWidget* parent) : TMvGrpBox(parent, std::make_unique<TMvGrpComPortModel>())
{
    auto* lay = new QVBoxLayout(this);
    static const char* caps[4] = {"Modus", "Baudrate", "Parity", "Protokoll"};
    // The index k ties everything together: caption, item list, Model().Index[k] and
    // Model().Changed(k) must keep the same order. A new setting has to be added in all of these
    // places.
    for (size_t k = 0; k < 4; ++k) {
        FLab[k] = new QLabel(QString::fromUtf8(caps[k]), this);
        FCombo[k] = GrpCombo(this, TMvGrpComPortModel::Lists()[k]);
        FLab[k]->setBuddy(FCombo[k]);
        lay->addWidget(FLab[k]);
        lay->addWidget(FCombo[k]);
        // The activated signal comes only from a choice by the user, not from setCurrentIndex, so
        // the Sync in here cannot trigger the handler again.
        connect(FCombo[k], &QComboBox::activated, this, [this, k](int i) {
            Model().Index[k] = i;
            Sync();
        });
    }
    QPushButton* send = AddButton(QStringLiteral("Setzen"));
    lay->addStretch();
    lay->addWidget(send);
    // No copying is needed before the click, because each choice has already been stored in Index.
    connect(send, &QPushButton::clicked, this, [this] { Model().ButClick(); });
    // The model asks its question through this callback and stays free of dialogs. Only Yes gives
    // true; any other result counts as a refusal.
    Model().OnConfirm = [this](const std::string& q) {
        return MessageDlgSync(q, mtWarning, mbYes | mbNo, mbNo, this) == mrYes;
    };
    Sync();
}

void TMvGrpComPort::SetGrpComPortValues(const TMviComPortStyle& Val)
{
    Model().SetGrpComPortValues(Val);
    StyleApplied();
}

void TMvGrpComPort::Sync()
{
    TMvGrpBox::Sync();
    for (size_t k = 0; k < 4; ++k) {
        FCombo[k]->setCurrentIndex(Model().Index[k]);
        ChangeColour(FLab[k], Model().Changed(k));
    }
    if (Model().LocalPort) {
        QPalette p = palette();
        p.setColor(QPalette::Window, ToQColor(FGlobal.StyleBtnCol));
        setPalette(p);
        // Without this a child widget does not paint its own background, and the Window colour set
        // above would not show.
        setAutoFillBackground(true);
    }
}

// --- the modem call-back ---

TMvCallback::TMvCallback(QWidget* parent) : TMvGrpBox(parent, std::make_unique<TMvCallbackModel>())
{
    auto* lay = new QVBoxLayout(this);
    FLabTime = new QLabel(QStringLiteral("Zeit Standard-Rückruf"), this);
    FMaskTime = new QLineEdit(this);
    FMaskTime->setInputMask(ConvertEditMask("!90:00;1;_").InputMask);
    lay->addWidget(FLabTime);
    lay->addWidget(FMaskTime);
    lay->addWidget(GrpRadios(this, QStringLiteral("Anschluss MODEM"), {QStringLiteral("COM1/FRONT"), QStringLiteral("COM2")},
                             FRadioPort));
    FLabStats = new QLabel(QStringLiteral("Geräte-ID MODEM"), this);
    FComboStats = new QComboBox(this);
    lay->addWidget(FLabStats);
    lay->addWidget(FComboStats);
    FLabNumb = new QLabel(QStringLiteral("Anwahl-String + Tel.Nummer"), this);
    FEditNumb = new QLineEdit(this);
    FEditNumb->setMaxLength(20);
    lay->addWidget(FLabNumb);
    lay->addWidget(FEditNumb);
    lay->addWidget(new QLabel(
        QStringLiteral("Verwendete Ressourcen:\nRegister: B1..B7\nProgramme: H20/21+P20..P26"), this));
    FChkRun = new QCheckBox(QStringLiteral("Funktion sperren"), this);
    FChkReset = new QCheckBox(QStringLiteral("Reset: Schnittstelle"), this);
    QPushButton* send = AddButton(QStringLiteral("Setzen"));
    lay->addStretch();
    lay->addWidget(FChkRun);
    lay->addWidget(FChkReset);
    lay->addWidget(send);
    // Reads the complete form at every edit, then lets Sync refresh the colours. The FSyncing
    // check keeps half-written widgets from being read back into the model while Sync is filling
    // them.
    auto take = [this] {
        if (FSyncing) return;
        TMvCallbackModel& m = Model();
        m.TimeText = FromQ(FMaskTime->text());
        m.Number = FromQ(FEditNumb->text());
        m.StatIdx = FComboStats->currentIndex();
        m.PortIdx = GrpRadioIndex(FRadioPort);
        m.Lock = FChkRun->isChecked();
        m.Reset = FChkReset->isChecked();
        Sync();
    };
    connect(FMaskTime, &QLineEdit::textEdited, this, take);
    connect(FEditNumb, &QLineEdit::textEdited, this, take);
    connect(FComboStats, &QComboBox::activated, this, take);
    for (QAbstractButton* b : FRadioPort) connect(b, &QAbstractButton::clicked, this, take);
    connect(FChkRun, &QAbstractButton::clicked, this, take);
    connect(FChkReset, &QAbstractButton::clicked, this, take);
    connect(send, &QPushButton::clicked, this, [this, take] { take(), Model().ButPrgClick(); });
    Sync();
}

void TMvCallback::SetGrpComPortValues(const TMviComPortStyle& Val)
{
    Model().SetGrpComPortValues(Val);
    StyleApplied();
}

void TMvCallback::Sync()
{
    TMvGrpBox::Sync();
    TMvCallbackModel& m = Model();
    FSyncing = true;
    // The list is refilled only when its length differs from the model's, as on the first fill, so
    // an ordinary edit does not rebuild it.
    if (FComboStats->count() != static_cast<int>(m.Stations.size())) {
        FComboStats->clear();
        for (const std::string& s : m.Stations) FComboStats->addItem(ToQ(s));
    }
    // Must follow the refill, because clearing and adding items moves the current index.
    FComboStats->setCurrentIndex(m.StatIdx);
    // Sync runs after every keystroke, and setText would move the cursor to the end. Writing only
    // a differing text lets the user go on typing in the middle of the field.
    if (FromQ(FMaskTime->text()) != m.TimeText) FMaskTime->setText(ToQ(m.TimeText));
    if (FromQ(FEditNumb->text()) != m.Number) FEditNumb->setText(ToQ(m.Number));
    GrpSetRadio(FRadioPort, m.PortIdx);
    FChkRun->setChecked(m.Lock);
    FChkReset->setChecked(m.Reset);
    FSyncing = false;
    ChangeColour(FLabTime, m.TimeChanged());
    ChangeColour(FLabNumb, m.NumbChanged());
    ChangeColour(FLabStats, m.StatIdx != m.StatTag);
    // The flag is compared as a number: Lock set with a LockTag of 0 gives 1 != 0, and the caption
    // takes the changed colour.
    ChangeColour(FChkRun, (m.Lock ? 1 : 0) != m.LockTag);
    ChangeColour(FChkReset, (m.Reset ? 1 : 0) != m.ResetTag);
}

// --- the bus port ---

TMvGrpKRing::TMvGrpKRing(QWidget* parent) : TMvGrpBox(parent, std::make_unique<TMvGrpKRingModel>())
{
    auto* lay = new QVBoxLayout(this);
    FModeBox = GrpRadios(this, QStringLiteral("Mode"), {QStringLiteral("2-Draht"), QStringLiteral("4-Draht")}, FRadioMode);
    FTermiBox = GrpRadios(this, QStringLiteral("Abschluss"), {QStringLiteral("Ja"), QStringLiteral("Nein")}, FRadioTermi);
    FLabBaud = new QLabel(QStringLiteral("Baudrate"), this);
    FComboBaud = GrpCombo(this, {"62k5", "125k"});
    QPushButton* send = AddButton(QStringLiteral("Setzen"));
    // The list type is spelled out because the elements are pointers to different widget classes,
    // from which no common type could be deduced.
    for (QWidget* w : std::initializer_list<QWidget*>{FModeBox, FTermiBox, FLabBaud, FComboBaud}) lay->addWidget(w);
    lay->addStretch();
    lay->addWidget(send);
    // Stores all three choices whichever one was changed, so the send button can call the model
    // directly.
    auto take = [this] {
        Model().ModeIdx = GrpRadioIndex(FRadioMode);
        Model().TermiIdx = GrpRadioIndex(FRadioTermi);
        Model().BaudIdx = FComboBaud->currentIndex();
        Sync();
    };
    for (QAbstractButton* b : FRadioMode) connect(b, &QAbstractButton::clicked, this, take);
    for (QAbstractButton* b : FRadioTermi) connect(b, &QAbstractButton::clicked, this, take);
    connect(FComboBaud, &QComboBox::activated, this, take);
    connect(send, &QPushButton::clicked, this, [this] { Model().ButClick(); });
    Sync();
}

void TMvGrpKRing::SetGrpKRingValues(const TMviGrpKRingStyle& Val)
{
    Model().SetGrpKRingValues(Val);
    StyleApplied();
}

void TMvGrpKRing::Sync()
{
    TMvGrpBox::Sync();
    TMvGrpKRingModel& m = Model();
    GrpSetRadio(FRadioMode, m.ModeIdx);
    GrpSetRadio(FRadioTermi, m.TermiIdx);
    FComboBaud->setCurrentIndex(m.BaudIdx);
    // Here the whole group box is coloured, while the baud rate has a label of its own for that.
    ChangeColour(FModeBox, m.ModeIdx != m.ModeTag);
    ChangeColour(FTermiBox, m.TermiIdx != m.TermiTag);
    ChangeColour(FLabBaud, m.BaudIdx != m.BaudTag);
}

// --- the station ID box ---

TMvGrpMskBut::TMvGrpMskBut(QWidget* parent) : TMvGrpBox(parent, std::make_unique<TMvGrpMskButModel>())
{
    auto* lay = new QHBoxLayout(this);
    FMask = new QLineEdit(this);
    FMask->setMaxLength(10);
    lay->addWidget(FMask, 4);
    QPushButton* send = AddButton(QString());
    lay->addWidget(send, 3);
    connect(FMask, &QLineEdit::textEdited, this, [this](const QString& t) {
        // Only the characters the device's texts allow are taken.
        std::string s;
        // Refused characters are dropped one by one. If KeyAccepted refuses x, the input 1x2
        // becomes 12; Sync then sees that the field differs from the model and writes 12 back.
        // That setText raises no textEdited, so the handler does not run again.
        for (char c : FromQ(t))
            if (TMvGrpMskButModel::KeyAccepted(c)) s += c;
        Model().Text = s;
        Sync();
    });
    connect(send, &QPushButton::clicked, this, [this] { Model().ButClick(); });
    Sync();
}

void TMvGrpMskBut::SetGrpMskButValues(const TMviMskButStyle& Val)
{
    Model().SetGrpMskButValues(Val);
    // The mask is set before StyleApplied, so that Sync places the new text under the new mask.
    FMask->setInputMask(ConvertEditMask(Val.Mask).InputMask);
    // Index 0 is the single button added in the constructor, which has no caption until a style
    // arrives.
    FButtons[0]->setText(ToQ(Val.BtnCap));
    StyleApplied();
}

void TMvGrpMskBut::Sync()
{
    TMvGrpBox::Sync();
    if (FromQ(FMask->text()) != Model().Text) FMask->setText(ToQ(Model().Text));
    // Colours the box itself, so its title shows the change as well.
    ChangeColour(this, Model().Changed());
}

} // namespace mv

#include "moc_MviGrpBoxWidgets.cpp"
