// The basic view's seven pages: their controls (named by the parameter IDs they show), the
// transformer block, the nominal current of the recorder pages, the RCM preview and the voltage
// harmonic limits.
#include "NovaPara.h"

#include "MvMessageDlg.h"
#include "MvNovaStructClasses.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "NovaParaTimeFrames.h"
#include "ParaTimeZone.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QPainter>
#include <QPainterPath>
#include <QProgressBar>
#include <QTimeZone>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QStackedWidget>
#include <QVBoxLayout>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <functional>
#include <limits>
#include <utility>

namespace mv {

namespace mv_parapages_detail {

// Goes through sprintf, hence "%%" for one percent sign: a current of 500 gives "% of Nominal
// Current( 500A )".
constexpr const char* SNennStromLabel = "%% of Nominal Current( %sA )";
// This text and the next go through fmt::format, where a percent sign stands for itself and {} is
// the slot.
constexpr const char* SWandlerSend = "Das Gerät erhält beim Senden: Skalierung {} %, sekundäre Nennspannung {} V.";
// The slots take the low and high end of the scale's range, then the secondary voltage before and
// after the clamping.
constexpr const char* SWandlerClamped =
    "\nDie Skalierung ist auf {} bis {} % begrenzt: die sekundäre Nennspannung ändert sich von {} V auf {} V.";
// Names what the filter takes: letters, digits, "_" and "-".
constexpr const char* SDesignationKeys =
    "Es sind nur die Zeichen \"a\" bis \"Z\", die Ziffern \"0\" bis \"9\" sowie \"_\" und \"-\" zugelassen.";

// A paint box: paints and answers the mouse through the window's handlers.
class TParaPaintBox : public QWidget {
public:
    using QWidget::QWidget;
    // Gets the painter with the box's width and height; a box without this handler stays blank.
    std::function<void(QPainter&, int, int)> OnPaint;
    std::function<void(int)> OnMouseUp;

protected:
    void paintEvent(QPaintEvent*) override
    {
        // Drawn off-screen first, then onto the box in one piece.
        QImage img(size(), QImage::Format_ARGB32_Premultiplied);
        // A new QImage has undefined content, so it is cleared first; transparent lets the
        // window's background show through.
        img.fill(Qt::transparent);
        {
            // The block ends this painter before the image is drawn below: painting on an image
            // must be finished before it is used as a source.
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            if (OnPaint) OnPaint(p, width(), height());
        }
        QPainter p(this);
        p.drawImage(0, 0, img);
    }
    void mouseReleaseEvent(QMouseEvent* e) override
    {
        if (OnMouseUp) OnMouseUp(static_cast<int>(e->position().x()));
    }
};

// Filters the characters of the device designation fields. A refused character is said beside
// the fields, not in a box: a box would take the focus and the keystrokes typed after it.
class TDesignationFilter : public QObject {
public:
    using QObject::QObject;
    // One label for the fields that share this filter. It must be set before Show is called, which
    // uses it untested; eventFilter tests it first.
    QLabel* Hint = nullptr;

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        if (e->type() == QEvent::FocusOut && Hint) Show(false);
        if (e->type() != QEvent::KeyPress) return false;
        auto* k = static_cast<QKeyEvent*>(e);
        if (k->modifiers() & Qt::ShiftModifier) return false;
        const QString t = k->text();
        // Keys such as Backspace, Return and the arrows carry no text or a non-printing one and
        // pass on to the edit.
        if (t.isEmpty() || !t[0].isPrint()) return false;
        const QChar c = t[0];
        // A typographic dash (a keyboard's or an input method's) is the dash the device takes.
        if (IsDashCodePoint(c.unicode())) {
            // insert() replaces a selection and moves the cursor as a typed key would; returning
            // true then swallows the key that was pressed.
            if (auto* e = qobject_cast<QLineEdit*>(o)) e->insert(QStringLiteral("-"));
            return true;
        }
        // The ranges are plain ASCII, so a letter such as "ü" is refused although it is a letter.
        const bool ok = (c >= QLatin1Char('0') && c <= QLatin1Char('9')) || (c >= QLatin1Char('A') && c <= QLatin1Char('Z')) ||
                        (c >= QLatin1Char('a') && c <= QLatin1Char('z')) || c == QLatin1Char('_') || c == QLatin1Char('-');
        if (ok) return false;
        if (Hint) Show(true);
        return true;
    }

public:
    // The note keeps its room while it says nothing (a hidden row of a form gives its room up):
    // the page must not jump under the user's typing.
    void Show(bool on)
    {
        Hint->setText(QString::fromUtf8(SDesignationKeys));
        Hint->setStyleSheet(on ? QStringLiteral("color: #C00000;") : QStringLiteral("color: transparent;"));
        // The text is set in both states, so this property is what tells a shown note from a blank
        // one.
        Hint->setProperty("mvShown", on);
    }
};

// The object name carries the binding: "edt_219152384" names the parameter the field shows, and
// ReadEasyPara hands the finished pages to NameToTag. A changed name or ID therefore changes what
// the field is tied to.
QLineEdit* Edit(QWidget* parent, const QString& name, QFormLayout* form, const QString& label)
{
    auto* e = new QLineEdit(parent);
    e->setObjectName(name);
    e->setMinimumWidth(110);
    form->addRow(label, e);
    return e;
}

QGroupBox* Group(QWidget* parent, const QString& title, QVBoxLayout* into)
{
    auto* g = new QGroupBox(title, parent);
    into->addWidget(g);
    return g;
}

// Adds the page at the next free index of the stack and returns the scroll area; the widget to
// build the controls on comes back through content. The area owns that widget.
QWidget* ScrollPage(QStackedWidget* stack, const char* name, QWidget*& content)
{
    auto* sa = new QScrollArea(stack);
    sa->setObjectName(QString::fromLatin1(name));
    sa->setWidgetResizable(true);
    content = new QWidget;
    content->setObjectName(QString::fromLatin1(name) + QStringLiteral("Content"));
    sa->setWidget(content);
    stack->addWidget(sa);
    return sa;
}

// The two columns of a page side by side where the page's area is wide enough for both, else the
// second below the first: a narrow window scrolls the page down instead of cutting its right
// column. Decided by the area's width, which the page's own layout does not change.
class TParaPageColumns : public QObject {
public:
    // Expects the second column already at row 0, column 1, which is what FBelow = false stands
    // for. Being a child of the area, the object goes with it and needs no owner of its own.
    TParaPageColumns(QScrollArea* area, QGridLayout* grid, QLayout* first, QLayout* second)
        : QObject(area), FArea(area), FGrid(grid), FFirst(first), FSecond(second)
    {
        area->viewport()->installEventFilter(this);
        area->widget()->installEventFilter(this);
    }

protected:
    bool eventFilter(QObject*, QEvent* e) override
    {
        // also when the columns' content changes (filled, a hint shown)
        if (e->type() == QEvent::Resize || e->type() == QEvent::Show || e->type() == QEvent::LayoutRequest) Arrange();
        return false;
    }

private:
    void Arrange()
    {
        const QMargins m = FGrid->contentsMargins();
        // Example: columns of 400 and 350, a spacing of 6 and margins of 9 and 9 need 774. A
        // viewport of 774 keeps them side by side, 773 puts the second below. A spacing of -1
        // means the style decides and counts as 0.
        const int need = FFirst->minimumSize().width() + FSecond->minimumSize().width() +
                         std::max(FGrid->horizontalSpacing(), 0) + m.left() + m.right();
        const bool below = FArea->viewport()->width() < need;
        // Moving the column causes a new LayoutRequest, which leads back here; without this return
        // the columns would be rearranged again and again.
        if (below == FBelow) return;
        FBelow = below;
        FGrid->removeItem(FSecond);
        // addLayout takes only a layout that has no parent.
        FSecond->setParent(nullptr);
        if (below) FGrid->addLayout(FSecond, 1, 0);
        else FGrid->addLayout(FSecond, 0, 1);
    }

    QScrollArea* FArea;
    QGridLayout* FGrid;
    QLayout* FFirst;
    QLayout* FSecond;
    bool FBelow = false;
};

// Says a commit of a text the spin box cannot take (it goes back to the value it holds) instead of
// letting it pass without a word. Keys are never refused one by one: a key dropped from "1e3"
// would leave "13", a number nobody typed.
class TSpinRefusal : public QObject {
public:
    using TRefused = std::function<void(QAbstractSpinBox*)>;
    // A child of the spin box, so it lives as long as the box and FSpin stays valid. An event
    // filter runs before the box handles the event, so FRefused is called while the refused text
    // still stands in the edit.
    TSpinRefusal(QAbstractSpinBox* spin, TRefused refused) : QObject(spin), FSpin(spin), FRefused(std::move(refused))
    {
    }

protected:
    bool eventFilter(QObject* o, QEvent* e) override
    {
        // The keys reach the box, which hands them to its edit past any filter of the edit. A box
        // in its destruction (it loses the focus there) is no spin box any more.
        auto* le = o == FSpin && qobject_cast<QAbstractSpinBox*>(o) ? FSpin->findChild<QLineEdit*>() : nullptr;
        if (!le) return false;
        if (e->type() == QEvent::KeyPress) {
            auto* k = static_cast<QKeyEvent*>(e);
            // Acceptable is what the box's validator says, for the boxes here
            // TWholeSpinOf::validate. The event then goes on to the box, which returns to its held
            // value by itself.
            if ((k->key() == Qt::Key_Return || k->key() == Qt::Key_Enter) && !le->hasAcceptableInput()) FRefused(FSpin);
        } else if (e->type() == QEvent::FocusOut && !le->hasAcceptableInput()) {
            FRefused(FSpin);
        }
        return false;
    }

private:
    QAbstractSpinBox* FSpin;
    TRefused FRefused;
};

// A box of whole numbers that reads the whole text by the one reader of typed numbers ("1.000" is
// one thousand in either window, "1e3" one thousand, "0.500" and "2.5" no whole numbers) or
// refuses it whole at the commit, keeping the value it holds: the box itself would read "2.5" as
// 25 and drop the keys it cannot take, "1e3" as 13. Every text stays as typed until then; a line
// end at the end of a pasted text goes.
template <class TBase>
class TWholeSpinOf : public TBase {
public:
    using TBase::TBase;
    // Answers Intermediate and not Invalid for a text it cannot take, since Invalid would make the
    // edit drop the key. With a range of 0 to 100000, "1e3" is Acceptable, while "2.5" and
    // "200000" are Intermediate and are refused at the commit.
    QValidator::State validate(QString& input, int& pos) const override
    {
        while (input.endsWith(QLatin1Char('\n')) || input.endsWith(QLatin1Char('\r'))) input.chop(1);
        // The chopped line ends may have left the cursor behind the end of the text.
        pos = std::min(pos, static_cast<int>(input.size()));
        const TTypedNumber r = ReadTypedNumber(FromQ(input), Sep(), TTypedNumberKind::Whole);
        // Both limits belong to the range; the comparison with trunc sorts out fractions.
        if (!r.IsNumber() || r.Value != std::trunc(r.Value) || r.Value < this->minimum() || r.Value > this->maximum())
            return QValidator::Intermediate;
        return QValidator::Acceptable;
    }
    // Only an acceptable text comes here (a whole number in the limits).
    decltype(std::declval<TBase>().value()) valueFromText(const QString& text) const override
    {
        const TTypedNumber r = ReadTypedNumber(FromQ(text), Sep(), TTypedNumberKind::Whole);
        using TValue = decltype(std::declval<TBase>().value());
        // The clamp keeps the cast to the box's value type inside the box's limits, and a text
        // that is no number gives the held value.
        return r.IsNumber() ? static_cast<TValue>(std::clamp<double>(r.Value, this->minimum(), this->maximum()))
                            : this->value();
    }
    // A text that is no whole number in the limits stays as typed: the commit refuses it, and
    // the box keeps the value it holds.
    void fixup(QString&) const override {}
    // A step (an arrow key, PageUp or PageDown, the wheel, the box's buttons) on such a text puts
    // the held value back before it steps from it: said as on Return, before the text goes.
    std::function<void(QAbstractSpinBox*)> RefusedStep;
    void stepBy(int steps) override
    {
        if (RefusedStep && this->lineEdit() && !this->lineEdit()->hasAcceptableInput()) RefusedStep(this);
        TBase::stepBy(steps);
    }

private:
    // A comma where the box's locale uses one, else a point; ReadTypedNumber needs it to tell a
    // decimal sign from a thousands sign.
    char Sep() const
    {
        const QString p = this->locale().decimalPoint();
        return p.size() == 1 && p.at(0) == QLatin1Char(',') ? ',' : '.';
    }
};
using TWholeSpin = TWholeSpinOf<QDoubleSpinBox>;
using TWholeIntSpin = TWholeSpinOf<QSpinBox>;

// A radio group bound through its layout widget.
QWidget* RadioGroup(QWidget* parent, uint32_t id, std::initializer_list<std::pair<uint32_t, const char*>> buttons)
{
    // The buttons share this parent and no other radio button does, which is what makes them
    // exclude one another.
    auto* l = new QWidget(parent);
    l->setObjectName(QStringLiteral("lyt_%1").arg(id));
    auto* v = new QVBoxLayout(l);
    v->setContentsMargins(0, 0, 0, 0);
    for (const auto& [bid, text] : buttons) {
        auto* r = new QRadioButton(QString::fromUtf8(text), l);
        // A button has an ID of its own, while the group's parameter ID is in the name of the
        // surrounding widget.
        r->setObjectName(QStringLiteral("rdbtn_%1").arg(bid));
        v->addWidget(r);
    }
    return l;
}

} // namespace mv_parapages_detail

using namespace mv_parapages_detail;

void TFormPara::BuildPages()
{
    // The order of these calls fixes the pages' indexes in the stack: counted from 0, the time
    // page is 5, the number HandleTimeStream tests for. A page put in before it would shift that.
    BuildPageGrund();
    BuildPageGrenz();
    BuildPageRecorder(true);
    BuildPageRecorder(false);
    BuildPageRipple();
    BuildPageTime();
    BuildPageRCM();
    // An undo (Ctrl+Z) changes the text as typing does: what it shows is what goes, also where
    // it brings back the text of the last commit (the edit itself then calls it unmodified).
    for (QLineEdit* e : tabMenuParamSettings->findChildren<QLineEdit*>())
        connect(e, &QLineEdit::textEdited, e, [e] { e->setModified(true); });
}

QWidget* TFormPara::BuildPageGrund()
{
    QWidget* c = nullptr;
    QWidget* page = ScrollPage(tabMenuParamSettings, "tbtmGrundeinstellungen", c);
    auto* grid = new QGridLayout(c);
    auto* col0 = new QVBoxLayout;
    auto* col1 = new QVBoxLayout;
    grid->addLayout(col0, 0, 0);
    grid->addLayout(col1, 0, 1);

    QGroupBox* g = Group(c, QString::fromUtf8("Gerätebezeichnung"), col0);
    auto* f = new QFormLayout(g);
    // One filter serves the four fields, so they share one note. It belongs to the window, not to
    // a field.
    auto* filter = new TDesignationFilter(this);
    const std::pair<uint32_t, const char*> names[] = {
        {4261413248u, "Anlage"}, {4261413255u, "Feld"}, {4261413256u, "Gerät"}, {4261413261u, "Abgang"}};
    for (const auto& [id, label] : names)
        Edit(g, QStringLiteral("edt_%1").arg(id), f, QString::fromUtf8(label))->installEventFilter(filter);
    auto* hint = new QLabel(g);
    hint->setObjectName(QStringLiteral("lblDesignationHint"));
    hint->setWordWrap(true);
    f->addRow(hint);
    // Before Show(false), which writes to the label; that call gives the note its text and so its
    // room from the start.
    filter->Hint = hint;
    filter->Show(false);

    g = Group(c, QString::fromUtf8("Nennspannung LE /LL (primär [V])"), col0);
    auto* h = new QHBoxLayout(g);
    edtNennspannungLE = new QLineEdit(g);
    edtNennspannungLE->setObjectName(QStringLiteral("edtNennspannungLE"));
    edtNennspannungLL = new QLineEdit(g);
    edtNennspannungLL->setObjectName(QStringLiteral("edtNennspannungLL"));
    h->addWidget(edtNennspannungLE);
    h->addWidget(edtNennspannungLL);

    g = Group(c, QStringLiteral("Messwertaufzeichnung"), col0);
    f = new QFormLayout(g);
    auto* spn = new TWholeSpin(g);
    spn->setObjectName(QStringLiteral("spnbx_218169344"));
    // The limits validate() tests against.
    spn->setRange(0, 100000);
    spn->setDecimals(0);
    // Taken when the typing ends (Return, leaving the field), not at every keystroke: a check's
    // correction must not land in the middle of a number being typed.
    spn->setKeyboardTracking(false);
    // A refused text is told in two ways: the filter sees Return and the loss of focus,
    // RefusedStep a step by key, wheel or button. Both end in SpinRefused.
    spn->installEventFilter(new TSpinRefusal(spn, [this](QAbstractSpinBox* s) { SpinRefused(s); }));
    spn->RefusedStep = [this](QAbstractSpinBox* s) { SpinRefused(s); };
    f->addRow(QStringLiteral("Intervall [s]"), spn);

    g = Group(c, QStringLiteral("Unsymmetrieblindleistung"), col0);
    (new QVBoxLayout(g))->addWidget(RadioGroup(g, 218234880u, {{4261414400u, "ohne Unsymmetriebblindleistung"},
                                                              {4261414401u, "DIN40110-2"}}));

    g = Group(c, QStringLiteral("Nennfrequenz"), col0);
    f = new QFormLayout(g);
    auto* freq = new QComboBox(g);
    freq->setObjectName(QStringLiteral("CmbBox_218103808"));
    f->addRow(QStringLiteral("50 Hz / 60 Hz"), freq);

    g = Group(c, QStringLiteral("Flickerkurve"), col0);
    (new QVBoxLayout(g))->addWidget(RadioGroup(g, 218365952u, {{4261414402u, "120 V Kurve"}, {4261414403u, "230 V Kurve"}}));

    g = Group(c, QStringLiteral("Listen"), col0);
    f = new QFormLayout(g);
    for (uint32_t id : {234881024u, 234946560u, 235077632u}) {
        auto* cb = new QComboBox(g);
        cb->setObjectName(QStringLiteral("CmbBox_%1").arg(id));
        // The label is the ID itself in hexadecimal: 234881024 reads "E000000".
        f->addRow(ToQ(fmt::format("{:X}", id)), cb);
    }
    col0->addStretch(1);

    // The shown factors of one kind: each edit feeds its field of the record.
    auto factors = [&](const QString& title, const QString& prefix, const std::array<const char*, 4>& labels,
                       std::array<QLineEdit**, 4> edits, std::array<float*, 4> fields, uint32_t ratioID) {
        QGroupBox* fg = Group(c, title, col1);
        auto* ff = new QFormLayout(fg);
        for (int i = 0; i < 4; ++i) {
            QLineEdit* e = Edit(fg, prefix + QString::number(i + 1), ff, QString::fromLatin1(labels[i]));
            *edits[i] = e;
            // Points into FWandlerRec and is kept by the connection below for the life of the
            // field. That holds because the record is assigned to in place, as ReadEasyPara and
            // WriteWandler do, and is not moved elsewhere.
            float* field = fields[i];
            const QString caption = title + QLatin1Char(' ') + QString::fromLatin1(labels[i]);
            // Committed when the typing ends; the next connection merely renews the note under the
            // fields at a keystroke and leaves the record alone.
            connect(e, &QLineEdit::editingFinished, this,
                    [this, e, field, ratioID, caption] { WandlerFactorEdited(e, field, ratioID, caption); });
            connect(e, &QLineEdit::textEdited, this, [this] { UpdateWandlerPreview(); });
        }
    };
    TWandlerRec& w = FWandlerRec;
    // The last argument is the parameter of the ratio the four factors share: 235470848 for the
    // voltages, 235536384 for the currents, the two that FillWandler reads into WLFU and WLFI.
    factors(QStringLiteral("Spannungswandlerfaktor"), QStringLiteral("edtUL"), {"U L1", "U L2", "U L3", "U NE"},
            {&edtUL1, &edtUL2, &edtUL3, &edtUL4}, {&w.WFU1, &w.WFU2, &w.WFU3, &w.WFU4}, 235470848u);
    factors(QStringLiteral("Stromwandlerfaktor"), QStringLiteral("edtI"), {"I 1", "I 2", "I 3", "I 4"},
            {&edtI1, &edtI2, &edtI3, &edtI4}, {&w.WFI1, &w.WFI2, &w.WFI3, &w.WFI4}, 235536384u);
    for (QLineEdit* e : {edtNennspannungLE, edtNennspannungLL})
        connect(e, &QLineEdit::editingFinished, this, [this, e] { WandlerVoltageEdited(e); });
    for (QLineEdit* e : {edtNennspannungLE, edtNennspannungLL})
        connect(e, &QLineEdit::textEdited, this, [this] { UpdateWandlerPreview(); });

    g = Group(c, QStringLiteral("Netzform"), col1);
    (new QVBoxLayout(g))->addWidget(RadioGroup(g, 235143168u, {{4261414656u, "4-Leiter Netz (3 Phasen)"},
                                                              {4261414657u, "4-Leiter (unabhängige Phasen)"},
                                                              {4261414658u, "3-Leiter Netz"}}));
    lblWandlerSend = new QLabel(c);
    lblWandlerSend->setObjectName(QStringLiteral("lblWandlerSend"));
    lblWandlerSend->setWordWrap(true);
    lblWandlerSend->setAlignment(Qt::AlignLeft | Qt::AlignTop);
    // Room for the longest text, so that a wrapped line is never cut off.
    lblWandlerSend->setMinimumHeight(4 * lblWandlerSend->fontMetrics().lineSpacing() + 4);
    col1->addWidget(lblWandlerSend);
    col1->addStretch(1);
    // Made after both columns are in the grid. The pointer need not be kept, as the scroll area
    // owns the object.
    new TParaPageColumns(static_cast<QScrollArea*>(page), grid, col0, col1);
    return page;
}

QWidget* TFormPara::BuildPageGrenz()
{
    QWidget* c = nullptr;
    QWidget* page = ScrollPage(tabMenuParamSettings, "tbtmGrenzwerte", c);
    auto* v = new QVBoxLayout(c);
    QGroupBox* g = Group(c, QStringLiteral("Langsame Spannungsänderung"), v);
    auto* f = new QFormLayout(g);
    Edit(g, QStringLiteral("edt_219152384"), f, QStringLiteral("Grenzwert [%]"));
    g = Group(c, QStringLiteral("Spannungsharmonische"), v);
    auto* gl = new QGridLayout(g);
    spnboxHarm = new TWholeIntSpin(g);
    spnboxHarm->setObjectName(QStringLiteral("spnboxHarm"));
    // The 49 orders from 2 to 50 match the 49 limit parameters that ReadEasyPara fetches;
    // spnboxHarmChange works out the ID from the order.
    spnboxHarm->setRange(2, 50);
    spnboxHarm->setKeyboardTracking(false);
    spnboxHarm->installEventFilter(new TSpinRefusal(spnboxHarm, [this](QAbstractSpinBox* s) { SpinRefused(s); }));
    // The member has the type of the base class, which does not know RefusedStep, hence the cast;
    // the object was made as a TWholeIntSpin above.
    static_cast<TWholeIntSpin*>(spnboxHarm)->RefusedStep = [this](QAbstractSpinBox* s) { SpinRefused(s); };
    edtharmonicLimit = new QLineEdit(g);
    edtharmonicLimit->setObjectName(QStringLiteral("edtharmonicLimit"));
    // While this is false, a finished edit is not committed. spnboxHarmChange clears it around its
    // own setText.
    edtharmonicLimit->setProperty("mvOn", true);
    gl->addWidget(new QLabel(QStringLiteral("Ordnung"), g), 0, 0);
    gl->addWidget(spnboxHarm, 0, 1);
    gl->addWidget(new QLabel(QStringLiteral("Grenzwert [%]"), g), 0, 2);
    gl->addWidget(edtharmonicLimit, 0, 3);
    auto* pb = new TParaPaintBox(g);
    pb->setObjectName(QStringLiteral("pbHarm"));
    pb->setMinimumHeight(180);
    pb->OnPaint = [this](QPainter& p, int w, int hh) { pbHarmPaint(p, w, hh); };
    pb->OnMouseUp = [this](int x) { pbHarmMouseUp(x); };
    pbHarm = pb;
    gl->addWidget(pb, 1, 0, 1, 4);
    v->addStretch(1);
    connect(spnboxHarm, &QSpinBox::valueChanged, this, [this] { spnboxHarmChange(); });
    connect(edtharmonicLimit, &QLineEdit::editingFinished, this, [this] {
        if (!edtharmonicLimit->property("mvOn").toBool()) return;
        // The old value is put back at the end instead of false, so that a commit inside another
        // one leaves the outer one's mark as it was.
        const bool before = FTypedCommit;
        // isModified is true after typing but not after setText, so leaving an untouched field
        // does not count as a typed value. The flag is cleared next, or the same text would count
        // as typed again at the next loss of focus.
        FTypedCommit = edtharmonicLimit->isModified();
        edtharmonicLimit->setModified(false);
        edtharmonicLimitChange();
        FTypedCommit = before;
    });
    return page;
}

QWidget* TFormPara::BuildPageRecorder(bool osci)
{
    QWidget* c = nullptr;
    QWidget* page = ScrollPage(tabMenuParamSettings, osci ? "tbtmRekorderOszi" : "tbtmRekorderTRMS", c);
    auto* v = new QVBoxLayout(c);
    // Both recorder pages show the same five current parameters; the second prefix keeps the
    // object names apart.
    const QString prefix = osci ? QStringLiteral("edt_") : QStringLiteral("edt0_");
    QGroupBox* g = Group(c, QStringLiteral("Stromschwellen"), v);
    auto* f = new QFormLayout(g);
    auto* rbP = new QRadioButton(QStringLiteral("%"), g);
    auto* rbA = new QRadioButton(QStringLiteral("A"), g);
    // 0 stands for percent and 1 for ampere; NennStromDispChange reads this to learn which unit
    // was chosen.
    rbP->setProperty("Tag", 0);
    rbA->setProperty("Tag", 1);
    // Checked before the toggled signal is connected below, so building the page does not start
    // the handler.
    rbA->setChecked(true);
    rbP->setProperty("mvOn", true);
    rbA->setProperty("mvOn", true);
    auto* unitRow = new QHBoxLayout;
    unitRow->addWidget(rbP);
    unitRow->addWidget(rbA);
    auto* lbl = new QLabel(g);
    unitRow->addWidget(lbl, 1);
    f->addRow(unitRow);
    const char* channels[] = {"I1", "I2", "I3", "IN", "IE"};
    // Five IDs in steps of 65536, from 253165568 for I1 to 253427712 for IE; swtchNennstrom goes
    // through the same row.
    for (uint32_t i = 0; i < 5; ++i) Edit(g, prefix + QString::number(253165568u + 65536u * i), f, QString::fromLatin1(channels[i]));
    if (osci) {
        // NennStromDispChange uses the buttons of both recorder pages without a null test, so both
        // pages must be built before a button is switched.
        rbPercOszi = rbP, rbAmpOszi = rbA, lblNennStromValOsci = lbl;
        rbP->setObjectName(QStringLiteral("rbPercOszi")), rbA->setObjectName(QStringLiteral("rbAmpOszi"));
        lbl->setObjectName(QStringLiteral("lblNennStromValOsci"));
    } else {
        rbPercTRMS = rbP, rbAmpTRMS = rbA, lblNennStromValTRMS = lbl;
        rbP->setObjectName(QStringLiteral("rbPercTRMS")), rbA->setObjectName(QStringLiteral("rbAmpTRMS"));
        lbl->setObjectName(QStringLiteral("lblNennStromValTRMS"));
    }
    for (QRadioButton* r : {rbP, rbA})
        connect(r, &QRadioButton::toggled, this, [this, r](bool on) {
            // A switch toggles two buttons, one off and one on; the one going on acts. mvOn is
            // false while the handler itself sets the buttons.
            if (on && r->property("mvOn").toBool() != false) NennStromDispChange(r);
        });
    g = Group(c, QString::fromUtf8("Rekorderlänge"), v);
    f = new QFormLayout(g);
    // The two recorders have the same layout of IDs at different bases: the minimum length is at
    // the base, the maximum at base + 0x10000, the pre-history at base + 0x20000.
    const uint32_t base = osci ? 0x10000000u : 0x11000000u;
    Edit(g, QStringLiteral("edt_%1").arg(base + 0x20000u), f, QStringLiteral("Vorgeschichte [ms]"));
    Edit(g, QStringLiteral("edt_%1").arg(base), f, QStringLiteral("Minimale Länge [ms]"));
    Edit(g, QStringLiteral("edt_%1").arg(base + 0x10000u), f, QStringLiteral("Maximale Länge [ms]"));
    if (osci) Edit(g, QStringLiteral("edt_268697600"), f, QStringLiteral("Abtastrate [1/s]"));
    g = Group(c, QStringLiteral("Binärtrigger"), v);
    auto* gl = new QGridLayout(g);
    const uint32_t trg = osci ? 268632153u : 285409369u;
    // The offsets 0, 1, 4 and 5 must stay in step with the four captions below, as the index pairs
    // them.
    const uint32_t ids[] = {trg, trg + 1, trg + 4, trg + 5};
    const char* texts[] = {"Eingang 1 steigend", "Eingang 1 fallend", "Eingang 2 steigend", "Eingang 2 fallend"};
    for (int i = 0; i < 4; ++i) {
        auto* cb = new QCheckBox(QString::fromUtf8(texts[i]), g);
        cb->setObjectName(QStringLiteral("chkbx_%1").arg(ids[i]));
        // Row i / 2, column i % 2: an input takes one row, with its rising edge on the left and
        // its falling edge on the right.
        gl->addWidget(cb, i / 2, i % 2);
    }
    auto* more = new QWidget(g);
    more->setObjectName(osci ? QStringLiteral("lytbininoscde") : QStringLiteral("lytbininrmsde"));
    auto* ml = new QHBoxLayout(more);
    ml->addWidget(new QLabel(QStringLiteral("Eingänge 3 bis 8"), more));
    gl->addWidget(more, 2, 0, 1, 2);
    (osci ? lytbininoscde : lytbininrmsde) = more;
    v->addStretch(1);
    return page;
}

QWidget* TFormPara::BuildPageRipple()
{
    QWidget* c = nullptr;
    QWidget* page = ScrollPage(tabMenuParamSettings, "RippleControl", c);
    auto* v = new QVBoxLayout(c);
    QGroupBox* g = Group(c, QStringLiteral("Rundsteuer"), v);
    auto* f = new QFormLayout(g);
    // These two fields need no handler on this page; their object names are what ties them to
    // their parameters.
    Edit(g, QStringLiteral("edt_301989888"), f, QStringLiteral("Frequenz [Hz]"));
    Edit(g, QStringLiteral("edt_302055424"), f, QStringLiteral("Schwelle [%]"));
    v->addStretch(1);
    return page;
}

QWidget* TFormPara::BuildPageTime()
{
    QWidget* c = nullptr;
    QWidget* page = ScrollPage(tabMenuParamSettings, "tbtmZeiteinstellungen", c);
    auto* v = new QVBoxLayout(c);
    QGroupBox* g = Group(c, QStringLiteral("Zeit"), v);
    auto* f = new QFormLayout(g);
    // Not named by an ID, since a zone is made of several parameters: ReadTimeZones fills the box,
    // and cbbZeitzoneChange writes the parameters of the chosen entry.
    cbbZeitzone = new QComboBox(g);
    cbbZeitzone->setObjectName(QStringLiteral("cbbZeitzone"));
    f->addRow(QStringLiteral("Zeitzone:"), cbbZeitzone);
    auto* dst = new QComboBox(g);
    dst->setObjectName(QStringLiteral("CmbBox_4261413641"));
    f->addRow(QStringLiteral("Umstellung Sommer- und Winterzeit:"), dst);
    auto* cb = new QComboBox(g);
    cb->setObjectName(QStringLiteral("CmbBox_4261413634"));
    f->addRow(QStringLiteral("Methode der Zeitsynchronisation:"), cb);
    // An empty holder at first; ChangeTimeFrame puts the frame of the chosen method into it,
    // making it at its first use.
    lytTimeFrame = new QWidget(c);
    lytTimeFrame->setObjectName(QStringLiteral("lytTimeFrame"));
    auto* tl = new QVBoxLayout(lytTimeFrame);
    tl->setContentsMargins(0, 0, 0, 0);
    v->addWidget(lytTimeFrame);
    v->addStretch(1);
    connect(cbbZeitzone, &QComboBox::currentIndexChanged, this, [this](int i) { cbbZeitzoneChange(i); });
    return page;
}

// ---------------------------------------------------------------------------------------------
// Time zone and device clock

void TFormPara::ReadTimeZones()
{
    // The list is built once; later calls leave the box and its selection alone.
    if (!FTimeZonesList.empty()) return;
    std::time_t now = std::time(nullptr);
    std::tm tm{};
    gmtime_r(&now, &tm);
    // tm_year counts from 1900. The list is asked for by year, here the current one in UTC.
    FTimeZonesList = ReadTimeZoneList(tm.tm_year + 1900);
    const TTZI device = DeviceTimeZone([this](uint32_t id) { return static_cast<int32_t>(RoundEven(GetVal(id))); });
    const bool switchOver = RoundEven(GetVal(4261413641u)) != 0;
    // Without the blocker the new selection would reach cbbZeitzoneChange, and showing the
    // device's zone would write parameters. The list is filled by now, so that handler's test for
    // an empty list would not stop it.
    const QSignalBlocker b(cbbZeitzone);
    cbbZeitzone->clear();
    for (const TTimeZoneSettings& z : FTimeZonesList) cbbZeitzone->addItem(ToQ(z.Display));
    cbbZeitzone->setCurrentIndex(SelectTimeZone(FTimeZonesList, device, switchOver, TM.ZoneName()));
}

void TFormPara::cbbZeitzoneChange(int index)
{
    // A box without a selection reports index -1.
    if (FTimeZonesList.empty() || index < 0 || index >= static_cast<int>(FTimeZonesList.size())) return;
    for (const auto& [id, value] : DeviceTimeZoneParams(FTimeZonesList[static_cast<size_t>(index)].Settings)) {
        const auto it = FSettingsDict.find(id);
        // A parameter without a bound row is passed over; the others of the zone are still
        // written.
        if (it == FSettingsDict.end()) continue;
        // A value that the check would change is not written.
        TGridRow row = it->second.GR;
        // CheckValue works on the copy of the row made above, and the copy replaces the bound row
        // only when the value came through unchanged. A corrected value thus leaves row and
        // document as they were.
        bool corrected = false;
        const std::string kept = row.CheckValue(std::to_string(value), nullptr, corrected);
        if (corrected) continue;
        it->second.GR = row;
        WriteToXML(row.Node, kept, row.Equal);
        // The daylight saving switch has a box of its own on the same page, which is moved along
        // here; the blocker keeps that from passing as a choice by the user.
        if (id == 4261413641u)
            if (auto* box = PageChild<QComboBox>(QStringLiteral("CmbBox_4261413641"))) {
                const QSignalBlocker b(box);
                box->setCurrentIndex(row.ChoiceIndex(kept));
            }
    }
}

void TFormPara::SendTimeToDevice()
{
    // The button is not enabled again in this method; ChangeTimeFrame sets its state anew when it
    // shows the manual frame.
    if (btnSendPCTime) btnSendPCTime->setEnabled(false);
    TNovaFW fw{};
    fw.Revision = FComUnit ? FComUnit->Revision() : 0;
    fw.CalcVer();
    const std::time_t now = std::time(nullptr);
    // From version 2 on, one command carries date and time together; below that the date goes now
    // and the time 5 s later.
    if (fw.VerNum >= 2) {
        SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, LuaSetDateTime(now), true);
        return;
    }
    // Date and time from one time stamp, the one the time is sent at: across midnight the date
    // is not a day off, and the clock does not end 5 s behind.
    const auto [date, time] = LuaSetDateAndTime(now + 5);
    SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, date, true);
    // Null as long as the manual frame has not been shown, hence the test below.
    auto* manual = static_cast<TtimeControlframe_MANUAL*>(FTimeSettings_Manual);
    if (manual) {
        manual->andctrTime->setEnabled(true);
        manual->andctrTime->show();
    }
    QPointer<TFormPara> self(this);
    // Window and frame are looked up again after the wait, as either may have gone or changed in
    // the 5000 ms; nothing is sent once the window is gone.
    FLoop.Postpone([self, time = time] {
        if (!self) return;
        self->SendCommandToCom("CCC_LUA_COMMAND", 6, 1, 0, time, true);
        if (auto* m = static_cast<TtimeControlframe_MANUAL*>(self->FTimeSettings_Manual)) {
            m->andctrTime->setEnabled(false);
            m->andctrTime->hide();
        }
    }, 5000);
}

// The method's index: the stored value of the entry the box shows.
int TFormPara::TimeMethodIndex() const
{
    auto* box = PageChild<QComboBox>(QStringLiteral("CmbBox_4261413634"));
    if (!box || box->currentIndex() < 0) return -1;
    // "Names" holds the stored values in the order of the entries, which need not be their
    // positions: with the names "0" and "7", the second entry has position 1 but gives 7.
    const QStringList names = box->property("Names").toStringList();
    // An entry without a stored value gives its position; one whose stored value is no number
    // gives -1 below, for which ChangeTimeFrame shows no frame.
    if (box->currentIndex() >= names.size()) return box->currentIndex();
    bool ok = false;
    const int v = names[box->currentIndex()].toInt(&ok);
    return ok ? v : -1;
}

void TFormPara::HandleTimeStream()
{
    // With Visibility() above 0 the stop is sent in either case. Otherwise a running stream goes
    // on only while the time page (index 5) is in front and method 0, the manual one, is chosen.
    if (Visibility() > 0 || (FStreamActive && (tabMenuParamSettings->currentIndex() != 5 || TimeMethodIndex() != 0)))
        StopStream(this);
}

void TFormPara::ChangeTimeFrame()
{
    // Painting is off while one frame is hidden and another shown, so the change appears in one
    // step; it must be turned on again at the end.
    lytTimeFrame->setUpdatesEnabled(false);
    HandleTimeStream();
    const int index = TimeMethodIndex();
    if (FactiveTimeFrame) FactiveTimeFrame->hide();
    FactiveTimeFrame = nullptr;
    // The order is that of the stored method values 0 to 7, and the same index goes to
    // CreateTimeFrame. Changing one without the other would show the wrong frame.
    TtimeControlframe** fields[] = {&FTimeSettings_Manual,  &FTimeSettings_DCF77,   &FTimeSettings_IEEE1344,
                                    &FTimeSettings_IRIGB03, &FTimeSettings_IRIGB47, &FTimeSettings_NMEARMC,
                                    &FTimeSettings_NMEAZDA, &FTimeSettings_NTP};
    if (index >= 0 && index < 8) {
        // A reference to the window's own field, so the new frame is kept there and found again
        // the next time the method is chosen.
        TtimeControlframe*& frame = *fields[index];
        if (!frame) {
            frame = CreateTimeFrame(index, lytTimeFrame);
            lytTimeFrame->layout()->addWidget(frame);
            // Filling the new frame must count as binding and not as input. The old value is put
            // back instead of false, because this method may run inside a binding that has to stay
            // marked.
            const bool binding = FInBinding;
            FInBinding = true;
            NameToTag(frame);
            FInBinding = binding;
            if (auto* m = dynamic_cast<TtimeControlframe_MANUAL*>(frame)) {
                btnSendPCTime = m->btnSendPCTime;
                // Connected at the creation of the frame and not at each showing, or one click
                // would send the time several times.
                connect(btnSendPCTime, &QPushButton::clicked, this, [this] { SendTimeToDevice(); });
            }
        }
        frame->show();
        FactiveTimeFrame = frame;
        if (auto* m = dynamic_cast<TtimeControlframe_MANUAL*>(frame)) {
            // Below revision 10106, or without a device, the time cannot be sent and the button
            // stays grey.
            m->btnSendPCTime->setEnabled(FComUnit && FComUnit->Revision() >= 10106u);
            FStreamActive = true;
            // 0 means no packet seen since this start. UpdateGrid sets 1 at the first packet and
            // takes the indicator away at the next.
            m->andctrTime->setProperty("Tag", 0);
            m->andctrTime->setEnabled(true);
            m->andctrTime->show();
            StartStream(this, tc_10s_t);
        }
    }
    lytTimeFrame->setUpdatesEnabled(true);
    lytTimeFrame->update();
    ApplySentLock();  // a frame first shown after the send takes no input either
}

void TFormPara::UpdateGrid()
{
    auto* manual = static_cast<TtimeControlframe_MANUAL*>(FTimeSettings_Manual);
    if (manual && manual->andctrTime->isEnabled()) {
        // The first packet after the start may still be an old one: it only arms the indicator.
        if (manual->andctrTime->property("Tag").toInt() == 0) {
            manual->andctrTime->setProperty("Tag", 1);
            return;
        }
        manual->andctrTime->setEnabled(false);
        manual->andctrTime->hide();
    }
    if (!FComUnit) return;
    const std::vector<uint8_t>& bytes = FComUnit->Bytes().FBytes;
    // Packets of another length are not read as a time here. Of the 20 bytes, 16 follow the offset
    // of 4, so tmStamp_t must not be larger than that.
    if (bytes.size() != 20) return;
    tmStamp_t ts{};
    // Copied instead of cast, as the bytes at this offset need not be aligned for the structure.
    std::memcpy(&ts, bytes.data() + 4, sizeof ts);
    ts = TMvTimeProgs::TSNormalizeLocal(ts, FComUnit->tmeSet().tz);
    if (!manual) return;
    // ts was already brought to the device's local time above, so it is read as UTC; as local time
    // Qt would add the PC's offset to it as well.
    const QDateTime device = QDateTime::fromSecsSinceEpoch(ts.soc, Qt::UTC);
    const QDateTime pc = QDateTime::currentDateTime();
    const QLocale loc;
    manual->edtDeviceDate->setText(loc.toString(device.date(), QLocale::ShortFormat));
    manual->edtDeviceTime->setText(loc.toString(device.time(), QStringLiteral("HH:mm:ss")));
    manual->edtPCDate->setText(loc.toString(pc.date(), QLocale::ShortFormat));
    manual->edtPCTime->setText(loc.toString(pc.time(), QStringLiteral("HH:mm:ss")));
}

QWidget* TFormPara::BuildPageRCM()
{
    QWidget* c = nullptr;
    QWidget* page = ScrollPage(tabMenuParamSettings, "tbtmRCM", c);
    auto* v = new QVBoxLayout(c);
    QGroupBox* g = Group(c, QStringLiteral("Differenzstrom"), v);
    auto* f = new QFormLayout(g);
    Edit(g, QStringLiteral("edt_335609856"), f, QStringLiteral("Übersetzung"));
    // Read-only because it is worked out: edtBADPriChange divides the primary value of the next
    // field by the ratio and puts the result in here.
    Edit(g, QStringLiteral("edt_335740928"), f, QStringLiteral("Bemessungs-Ansprech-Differenzstrom IRN [mA]"))
        ->setReadOnly(true);
    // Named without an ID, since no parameter holds this value; FillRCM forms it from the ratio
    // and the rated current.
    edtBADPri = Edit(g, QStringLiteral("edtBADPri"), f, QStringLiteral("Bemessungs-Ansprech-Differenzstrom (primär) [mA]"));
    Edit(g, QStringLiteral("edt_335806464"), f, QStringLiteral("Differenzstrom-Warnschwelle [mA]"));
    Edit(g, QStringLiteral("edt_335872000"), f, QStringLiteral("Differenzstrom-Alarmschwelle [mA]"));
    Edit(g, QStringLiteral("edt_336199680"), f, QStringLiteral("Max. Schwellenstrom [mA]"));
    Edit(g, QStringLiteral("edt_336265216"), f, QStringLiteral("Steigung"));
    auto* cb = new QComboBox(g);
    cb->setObjectName(QStringLiteral("CmbBox_336134144"));
    f->addRow(QStringLiteral("Y-Achse"), cb);
    g = Group(c, QStringLiteral("Vorschau der Kennlinie"), v);
    auto* gl = new QVBoxLayout(g);
    auto* pb = new TParaPaintBox(g);
    pb->setObjectName(QStringLiteral("pbRCM"));
    pb->setMinimumHeight(260);
    pb->OnPaint = [this](QPainter& p, int w, int h) { pbRCMPaint(p, w, h); };
    pbRCM = pb;
    gl->addWidget(pb);
    v->addStretch(1);
    connect(edtBADPri, &QLineEdit::editingFinished, this, [this] { BADPriEdited(); });
    return page;
}

// ---------------------------------------------------------------------------------------------
// Filling the pages

void TFormPara::ReadEasyPara()
{
    // Marks what follows as filling, not as input, until it is cleared at the end; the steps
    // between set fields and boxes throughout.
    FInBinding = true;
    FWandlerRec = TWandlerRec{};
    // The same parameters appear in decimal elsewhere: 0x0E090000 is 235470848, the voltage ratio,
    // and 0x0D030000 is 218300416, the scale. They are fetched first, because FillWandler and
    // FillRCM below read them through GetVal.
    std::vector<uint32_t> ids = {0x10040000u, 0x0D000000u, 0x0E0C0000u, 0x0D030000u, 0x0E090000u, 0x0E0B0000u,
                                 0x0E0B0100u, 0x0E0B0200u, 0x0E0B0300u, 0x0E0A0000u, 0x0E0B0400u, 0x0E0B0500u,
                                 0x0E0B0600u, 0x0E0B0700u, 0x0E040000u, 0x0E0D0000u, 0xFE000306u, 0xFE000307u,
                                 0xFE000308u};
    // Eight IDs in a row. 0xFE000309, which is 4261413641, is left out between the two groups; it
    // has its own box on the time page.
    for (uint32_t id = 0xFE00030Au; id <= 0xFE000311u; ++id) ids.push_back(id);
    ids.push_back(0x14030000u);
    ids.push_back(0x14010000u);
    for (uint32_t id : ids) GetSettings(nullptr, id);
    for (int i = 0; i < tabMenuParamSettings->count(); ++i) NameToTag(tabMenuParamSettings->widget(i));
    // The harmonic limits: from 0x0D140000 to 0x0D143000 in steps of 0x100 there are 49 IDs, for
    // the orders 2 to 50.
    for (uint32_t id = 0x0D140000u; id <= 0x0D143000u; id += 0x100u) GetSettings(nullptr, id);
    // After the loop above, as it looks up the limit of the shown order among the rows just
    // fetched.
    spnboxHarmChange();
    FillWandler();
    FillRCM();
    GetSettings(nullptr, 0xFE000704u);
    CheckVal(0xFE000704u);
    FInBinding = false;
    FAfterStartup = true;
}

// ---------------------------------------------------------------------------------------------
// Transformer block

void TFormPara::FillWandler()
{
    TWandlerRec& w = FWandlerRec;
    w.WLFU = static_cast<float>(GetVal(235470848u));
    float* ku[] = {&w.WLKFU1, &w.WLKFU2, &w.WLKFU3, &w.WLKFU4};
    float* ki[] = {&w.WLKFI1, &w.WLKFI2, &w.WLKFI3, &w.WLKFI4};
    // The four correction values of a kind lie 256 apart: 235601920 to 235602688 for the voltages,
    // 235602944 to 235603712 for the currents.
    for (uint32_t i = 0; i < 4; ++i) {
        *ku[i] = static_cast<float>(GetVal(235601920u + 256 * i));
        *ki[i] = static_cast<float>(GetVal(235602944u + 256 * i));
    }
    w.WLFI = static_cast<float>(GetVal(235536384u));
    w.SekNennSpannung = static_cast<float>(GetVal(235667456u));
    w.NormLLSp = static_cast<float>(GetVal(218300416u));
    // Works out the shown factors from the stored ratios and corrections, so it has to follow the
    // reading of them above.
    w.CalcOutputs();
    // Keeps the factors as they stand before anyone types, so that ApplyWandlerTyped has a
    // starting point for the fields left alone.
    KeepWandlerTyped();
    FillWandlerOutput();
}

void TFormPara::KeepWandlerTyped()
{
    const TWandlerRec& w = FWandlerRec;
    // The order, four voltages and then four currents, must be the same as in ApplyWandlerTyped,
    // where position alone decides which factor gets which value.
    FWandlerTyped = {w.WFU1, w.WFU2, w.WFU3, w.WFU4, w.WFI1, w.WFI2, w.WFI3, w.WFI4};
}

void TFormPara::ApplyWandlerTyped(TWandlerRec& w) const
{
    // The pointers go into the record handed in, a copy in UpdateWandlerPreview, so FWandlerRec
    // itself is not touched.
    float* const f[] = {&w.WFU1, &w.WFU2, &w.WFU3, &w.WFU4, &w.WFI1, &w.WFI2, &w.WFI3, &w.WFI4};
    for (size_t i = 0; i < std::size(f); ++i) *f[i] = FWandlerTyped[i];
}

void TFormPara::FillWandlerOutput()
{
    const char sep = FGrd->DecimalSep;
    const TWandlerRec& w = FWandlerRec;
    const std::pair<QLineEdit*, float> shown[] = {{edtUL1, w.WFU1}, {edtUL2, w.WFU2}, {edtUL3, w.WFU3}, {edtUL4, w.WFU4},
                                                  {edtI1, w.WFI1},  {edtI2, w.WFI2},  {edtI3, w.WFI3},  {edtI4, w.WFI4}};
    for (const auto& [e, v] : shown) {
        const QSignalBlocker b(e);
        // setText also clears the field's modified flag; the preview called below therefore takes
        // these texts as shown, not as typed.
        e->setText(ToQ(FormatFloat5(v, sep)));
    }
    if (w.Netzform <= nf3L) {
        const QSignalBlocker b1(edtNennspannungLL), b2(edtNennspannungLE);
        edtNennspannungLL->setText(ToQ(FormatFloat5(w.NennSpannungLL, sep)));
        // The phase voltage is derived from the line voltage in the record itself before it is
        // shown, so the second field agrees with the first.
        FWandlerRec.DeriveLE();
        edtNennspannungLE->setText(ToQ(FormatFloat5(FWandlerRec.NennSpannungLE, sep)));
    }
    // Current ratio times the value of 235732992: a ratio of 100 and a value of 5 give 500 A. It
    // is set before the five thresholds are refreshed and the two labels are written.
    FNennStrom = static_cast<float>(double(w.WLFI) * GetVal(235732992u));
    swtchNennstrom();
    const QString label = ToQ(fmt::sprintf(SNennStromLabel, ShortFloatText(FNennStrom, sep)));
    lblNennStromValOsci->setText(label);
    lblNennStromValTRMS->setText(label);
    UpdateWandlerPreview();
}

void TFormPara::UpdateWandlerPreview()
{
    // The same steps as the send's: the scale follows the entered primary voltage; out of its
    // range it is taken at the end it passed and the secondary voltage follows instead.
    const auto scaleRow = FSettingsDict.find(218300416u);
    // Without the rows of the scale and the secondary voltage there is nothing to announce, and
    // the note is emptied instead of keeping an old text.
    if (scaleRow == FSettingsDict.end() || !FSettingsDict.count(235667456u)) {
        lblWandlerSend->clear();
        return;
    }
    const char sep = FGrd->DecimalSep;
    TWandlerRec w = FWandlerRec;
    // A factor being typed counts as it stands, as the voltage being typed does, and the others
    // as the user left them: the note says what a send would write now.
    ApplyWandlerTyped(w);
    bool typed = false;
    const std::pair<QLineEdit*, float*> factors[] = {{edtUL1, &w.WFU1}, {edtUL2, &w.WFU2}, {edtUL3, &w.WFU3},
                                                     {edtUL4, &w.WFU4}, {edtI1, &w.WFI1},  {edtI2, &w.WFI2},
                                                     {edtI3, &w.WFI3},  {edtI4, &w.WFI4}};
    for (size_t i = 0; i < std::size(factors); ++i) {
        const auto& [e, field] = factors[i];
        double v = 0;
        // A field nobody typed in, or whose text is no number yet, keeps the value
        // ApplyWandlerTyped gave it.
        if (!e->isModified() || !ReadTypedNumber(FromQ(e->text()), sep, v)) continue;
        const uint32_t ratioID = i < 4 ? 235470848u : 235536384u;
        const auto it = FSettingsDict.find(ratioID);
        // The row's maximum, or 1e6 without a row, and at most the largest float, so the cast
        // below stays finite. The sign is kept: with a maximum of 10000, -20000 becomes -10000.
        const double hi = std::min<double>(it != FSettingsDict.end() ? TagFloat(it->second.GR.RowMax) : 1e6,
                                           std::numeric_limits<float>::max());
        *field = static_cast<float>(std::fabs(v) > hi ? std::copysign(hi, v) : v);
        typed = true;
    }
    // The ratio and the corrections are formed again from the typed factors; if they form none,
    // the shown factors are not rounded either.
    if (typed && w.CalcInputs()) w.RoundShownFactors();
    // With nothing typed, the kept factors are dropped again and the note starts from the record,
    // as WriteWandler does.
    if (!typed) w = FWandlerRec;
    NennspannungChange(w);
    // Kept before ClampScale changes it, for the note that names the voltage before and after.
    const float secondaryBefore = w.SekNennSpannung;
    const double low = TagFloat(scaleRow->second.GR.RowMin), high = TagFloat(scaleRow->second.GR.RowMax);
    // The range test comes first, so ClampScale is not called for a scale inside: with 50 to 200,
    // a scale of 200 stays, while 250 is taken to 200 and changes the secondary voltage.
    const bool clamped = (w.NormLLSp < low || w.NormLLSp > high) && w.ClampScale(low, high);
    std::string text = fmt::format(SWandlerSend, FormatFloat5(w.NormLLSp, sep), FormatFloat5(w.SekNennSpannung, sep));
    if (clamped)
        text += fmt::format(SWandlerClamped, FormatFloat5(low, sep), FormatFloat5(high, sep),
                            FormatFloat5(secondaryBefore, sep), FormatFloat5(w.SekNennSpannung, sep));
    lblWandlerSend->setText(ToQ(text));
    lblWandlerSend->setStyleSheet(clamped ? QStringLiteral("color: #A04000;") : QString());
}

void TFormPara::UpdateWandler()
{
    // The factors show as the device's form gives them back, not as typed beyond its digits.
    if (FWandlerRec.CalcInputs()) FWandlerRec.RoundShownFactors();
    FillWandlerOutput();
}

void TFormPara::NennspannungChange() { NennspannungChange(FWandlerRec); }

void TFormPara::NennspannungChange(TWandlerRec& w) const
{
    // The three-wire network goes by the line voltage field, the two four-wire forms by the phase
    // voltage field; another value of Netzform leaves w as it is.
    if (w.Netzform == nf3L)
        w.NennspannungChange(FieldNumber(edtNennspannungLL, 100));
    else if (w.Netzform <= nf4L1ph)
        w.NennspannungChange(FieldNumber(edtNennspannungLE, 230));
}

bool TFormPara::WriteWandler()
{
    if (FSettingsDict.empty()) return true;  // no pages bound: nothing to write
    // Emptied at the start, so that the message names the fields of this try and not those of an
    // earlier one.
    FWandlerRefused.clear();
    // Worked out on a copy and checked whole: a refused block leaves the record and the document
    // as they were, so that the next try does not start from half-written values.
    TWandlerRec w = FWandlerRec;
    NennspannungChange(w);
    const auto warn = [this](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                             const std::string& e, const std::string& f) { CompareWandlerValCallBack(a, b, c, d, e, f); };
    // A value that has passed its check and waits to be written, with the row and the text the
    // check produced.
    struct TChecked {
        uint32_t ID;
        TGridRow Row;
        std::string Text;
    };
    std::vector<TChecked> checked;
    bool ok = true;
    // A value the device has no row for is refused too, and said.
    const auto refuse = [&](uint32_t id) {
        warn(std::to_string(id), "", "", "", "", "");
        return false;
    };
    // Returns whether the value can be written and puts it on the waiting list if so; the document
    // is not changed here. The callback decides whether a failure is reported, as for most values,
    // or merely noted, as for the scale's first try.
    const auto check = [&](double v, uint32_t id, const TCheckErrorCallBack& cb) {
        TChecked c{id, {}, {}};
        if (!FSettingsDict.count(id)) return refuse(id);
        if (!CheckXMLVal(v, id, cb, c.Row, c.Text)) return false;
        checked.push_back(std::move(c));
        return true;
    };
    // Factors that form no ratio (all 0, or one not finite) would leave the stored form behind
    // what the page shows.
    if (TWandlerRec probe = w; !probe.CalcInputs()) {
        // True for a kind that forms no ratio: 0, 0, 0, 0 or a value that is not finite. 100, 0,
        // 0, 0 still passes.
        const auto none = [](std::initializer_list<float> f) {
            return std::any_of(f.begin(), f.end(), [](float x) { return !std::isfinite(x); }) ||
                   std::all_of(f.begin(), f.end(), [](float x) { return x == 0; });
        };
        // One kind is named: the voltages if they are at fault, otherwise the currents.
        refuse(none({w.WFU1, w.WFU2, w.WFU3, w.WFU4}) ? 235470848u : 235536384u);
        ShowValueMessage(WandlerRefusedText());
        return false;
    }
    // check stands before && on purpose: with ok first, the checks would stop at the first bad
    // value and the message would name one field instead of all that block the send.
    ok = check(w.WLFU, 235470848u, warn) && ok;
    const float ku[] = {w.WLKFU1, w.WLKFU2, w.WLKFU3, w.WLKFU4};
    for (uint32_t i = 0; i < 4; ++i) ok = check(ku[i], 235601920u + 256 * i, warn) && ok;
    ok = check(w.WLFI, 235536384u, warn) && ok;
    const float ki[] = {w.WLKFI1, w.WLKFI2, w.WLKFI3, w.WLKFI4};
    for (uint32_t i = 0; i < 4; ++i) ok = check(ki[i], 235602944u + 256 * i, warn) && ok;
    // A scale out of range is taken at its range's end, the secondary voltage following; that
    // holds only when the secondary then lies in its own range, which its check below decides.
    if (FSettingsDict.count(218300416u)) {
        double low = 0, high = 0;
        bool outside = false;
        // Takes the limits out of the failed check's report instead of warning, so an out-of-range
        // scale is no refusal yet. Limits that are no numbers fall back to 50 and 200.
        const auto range = [&](const std::string&, const std::string& mn, const std::string& mx, const std::string&,
                               const std::string&, const std::string&) {
            outside = true;
            low = MyStrToFloatDef(mn, 50);
            high = MyStrToFloatDef(mx, 200);
        };
        // First try with the silent callback. If it failed for the range, the clamped scale is
        // checked again with warn; if it failed for another reason, no limits were noted and the
        // scale is refused.
        if (!check(w.NormLLSp, 218300416u, range)) {
            if (outside && w.ClampScale(low, high)) ok = check(w.NormLLSp, 218300416u, warn) && ok;
            else ok = refuse(218300416u);
        }
    }
    // Must come after the scale, whose clamping may just have changed the secondary voltage.
    ok = check(w.SekNennSpannung, 235667456u, warn) && ok;
    if (!ok) {
        // Which fields block the send and why, where the user types (a box would name none).
        ShowValueMessage(WandlerRefusedText());
        return false;
    }
    // Reached when every check has passed, so the block is written whole or not at all; the record
    // follows the document.
    for (const TChecked& c : checked) StoreXMLVal(c.ID, c.Row, c.Text);
    FWandlerRec = w;
    return true;
}

void TFormPara::swtchNennstrom()
{
    // The same five IDs as on the recorder pages, shown anew when the unit or the nominal current
    // changes.
    for (uint32_t i = 0; i < 5; ++i) UpdateObjects(nullptr, 253165568u + 65536u * i);
}

void TFormPara::NennStromDispChange(QRadioButton* Sender)
{
    if (!Sender) return;
    QRadioButton* all[] = {rbPercOszi, rbAmpOszi, rbPercTRMS, rbAmpTRMS};
    // Closes the toggled handlers for the changes made below; opened again at the end, so a return
    // in between would leave the buttons dead.
    for (QRadioButton* r : all) r->setProperty("mvOn", false);
    const bool amp = Sender->property("Tag").toInt() == 1;
    for (QRadioButton* r : all) {
        const QSignalBlocker b(r);
        // Sets both pages to one unit. Percent chosen on either page gives amp = false: the two
        // percent buttons become checked and the two ampere buttons do not.
        r->setChecked((r == rbAmpOszi || r == rbAmpTRMS) == amp);
    }
    swtchNennstrom();
    for (QRadioButton* r : all) r->setProperty("mvOn", true);
}

// ---------------------------------------------------------------------------------------------
// RCM

void TFormPara::FillRCM()
{
    // Example: a ratio of 600 and a stored current of 0.03 show 18000. edtBADPriChange goes the
    // other way: 18000 / 600 puts 30 into the mA field.
    edtBADPri->setText(ToQ(FormatFloat5(GetVal(335609856u) * GetVal(335740928u) * 1000, FGrd->DecimalSep)));
    edtBADPriChange();
}

void TFormPara::edtBADPriChange()
{
    const double ratio = GetVal(335609856u);
    // A ratio of 0 cannot be divided by. The hint appears when the current has a row; without one
    // there is nothing to set and nothing is said.
    if (ratio == 0 || !FSettingsDict.count(335740928u)) {
        if (FSettingsDict.count(335740928u)) ShowHint("Invalid input");
        return;
    }
    const double irn = FieldNumber(edtBADPri, 0) / ratio;
    SetNewEditValue(335740928u, FormatFloat5(BeyondLimitsKept(irn), FGrd->DecimalSep));
    // These three are percentages of the primary value, as pbRCMPaint uses them, so they are shown
    // anew when it changes.
    for (uint32_t id : {335806464u, 335872000u, 336199680u}) UpdateObjects(nullptr, id);
}

void TFormPara::pbRCMPaint(QPainter& p, int W, int H)
{
    // B is the primary current in mA; the maximum A and the warning and alarm starts Iw and Ia are
    // percentages of it, and T is the slope. Example: B = 1000 with 80, 20 and 40 % gives A = 800,
    // Iw = 200, Ia = 400.
    const double B = GetVal(335609856u) * GetVal(335740928u) * 1000;
    const double A = B * GetVal(336199680u) / 100;
    const double Iw = B * GetVal(335806464u) / 100, Ia = B * GetVal(335872000u) / 100;
    const double T = GetVal(336265216u);
    double xw = 400, xa = 400, Xmax = 500;
    if (T > 0) {
        xw = A / T - Iw / T;
        xa = A / T - Ia / T;
        // The farther bend lies at 75 % of the width, leaving room for the flat part: a bend at
        // 300 gives an axis up to 400. Without a slope the fixed values above apply.
        Xmax = std::max(xw, xa) * 100 / 75;
    }
    // A tenth of headroom above the flat line.
    const double Ymax = A * 1.1;
    // No scale can be formed: only the frame.
    const bool scaled = Ymax > 0 && Xmax > 0 && std::isfinite(Ymax) && std::isfinite(Xmax);
    // The margins are 60 left, 40 right, 10 top and 60 bottom, the same numbers as in the frame
    // drawn below; they must be changed together.
    const double ky = scaled ? (H - 10 - 60) / Ymax : 0, kx = scaled ? (W - 60 - 40) / Xmax : 0;
    auto X = [&](double x) { return 60 + x * kx; };
    // Pixels count downwards, so y is taken off the base line: at a height of 260, the value 0
    // lies at 200 and Ymax at 10.
    auto Y = [&](double y) { return H - 60 - y * ky; };
    const QFontMetrics fm(p.font());
    p.setPen(QColor(0x80, 0x80, 0x80));
    const int w0 = fm.horizontalAdvance(QStringLiteral("0")), h0 = fm.height();
    p.drawText(QRectF(60 - w0 - 2, H - 60 + 2, w0, h0), Qt::AlignCenter, QStringLiteral("0"));
    p.setPen(QPen(Qt::black, 0.3));
    p.drawRect(QRectF(60, 10, W - 100, H - 70));
    if (scaled) {
        const char sep = FGrd->DecimalSep;
        p.setPen(QPen(QColor(0, 0, 255), 1, Qt::DotLine));
        p.drawLine(QPointF(60, Y(A)), QPointF(X(Xmax), Y(A)));
        p.setPen(QColor(0, 0, 255));
        p.drawText(QRectF(W - 40 + 5, Y(A) - 10, 35, 20), Qt::AlignLeft | Qt::AlignVCenter, ToQ(FormatFloat1(A, sep)));
        auto line = [&](double I, double x, const QColor& col, double labelTop, double labelBottom) {
            p.setPen(QPen(col, 1));
            // With a slope, the line climbs to its bend and runs flat at the maximum from there;
            // without one it is a level line at its start value.
            if (T > 0) {
                p.drawLine(QPointF(60, Y(I)), QPointF(X(x), Y(A)));
                p.drawLine(QPointF(X(x), Y(A)), QPointF(X(Xmax), Y(A)));
            } else {
                p.drawLine(QPointF(60, Y(I)), QPointF(W - 40, Y(I)));
            }
            p.drawLine(QPointF(X(x), H - 64), QPointF(X(x), H - 56));
            p.drawText(QRectF(0, Y(I) - 10, 55, 20), Qt::AlignRight | Qt::AlignVCenter, ToQ(FormatFloat1(I, sep)));
            p.drawText(QRectF(X(x) - 30, labelTop, 60, labelBottom - labelTop), Qt::AlignHCenter | Qt::AlignTop,
                       ToQ(FormatFloat1(x, sep)));
        };
        // The two bend labels sit at different heights, 15 pixels apart, so they stay readable
        // when the bends are close together.
        line(Iw, xw, QColor(0xFF, 0xA5, 0x00), H - 35, H + 40);
        line(Ia, xa, QColor(0xFF, 0, 0), H - 50, H - 35);
    }
    p.setPen(QColor(0x80, 0x80, 0x80));
    auto* cb = PageChild<QComboBox>(QStringLiteral("CmbBox_336134144"));
    p.save();
    // After turning by -90 degrees the text runs upwards from the lower end of the frame, and the
    // width H - 70 is the frame's height. restore() is needed for the level text after it.
    p.translate(2, H - 60);
    p.rotate(-90);
    p.drawText(QRectF(0, 0, H - 70, 20), Qt::AlignHCenter | Qt::AlignTop,
               (cb ? cb->currentText() : QString()) + QStringLiteral(" [mA]"));
    p.restore();
    p.drawText(QRectF(60, H - 20, W - 100, 15), Qt::AlignCenter, ToQ(CheckID("", 37292288u) + " [kW]"));
}

// ---------------------------------------------------------------------------------------------
// Voltage harmonic limits

void TFormPara::spnboxHarmChange()
{
    const int h = std::clamp(spnboxHarm->value(), 2, 50);
    // One limit per order, 256 apart: order 2 is 219414528, order 5 is 219415296 and order 50 is
    // 219426816.
    const uint32_t id = 219414528u + 256u * static_cast<uint32_t>(h - 2);
    // One field serves the 49 limits; this tells it which parameter it stands for now, so it is
    // changed together with the text.
    edtharmonicLimit->setProperty("Tag", id);
    if (const auto it = FSettingsDict.find(id); it != FSettingsDict.end()) {
        edtharmonicLimit->setProperty("mvOn", false);
        edtharmonicLimit->setText(ToQ(GetSpecialVal(id, it->second.GR)));
        edtharmonicLimit->setProperty("mvOn", true);
    }
    pbHarm->update();
}

void TFormPara::edtharmonicLimitChange()
{
    // update() only asks for a repaint, which comes after this method returns and so already shows
    // the value that OnValChange takes.
    pbHarm->update();
    OnValChange(edtharmonicLimit);
}

void TFormPara::pbHarmPaint(QPainter& p, int W, int H)
{
    std::vector<std::pair<int, double>> bars;  // order, limit
    for (int h = 2; h <= 50; ++h)
        if (const auto it = FSettingsDict.find(219414528u + 256u * static_cast<uint32_t>(h - 2)); it != FSettingsDict.end())
            bars.emplace_back(h, TagFloat(it->second.GR.RowVal));
    // Starts below any limit. If no limit under 100 is found, the scale stays negative and the
    // bars get height 0.
    double scale = -2147483648.0;
    // Limits of 100 and more do not shape the scale, or the small ones would shrink to a line.
    // With 6, 5 and 100 the scale is 6.6.
    for (const auto& b : bars)
        if (b.second < 100) scale = std::max(scale, b.second);
    scale *= 1.1;
    // Must stay the same whole-number width as in pbHarmMouseUp, or a click would pick a neighbour
    // of the bar under it.
    const int bw = W / 48;
    p.setPen(QPen(Qt::black, 0.3));
    for (size_t i = 0; i < bars.size(); ++i) {
        const double lim = bars[i].second;
        double hgt = scale > 0 ? lim * H / scale : 0;
        // Cuts what exceeds the scale: at a height of 180 and a scale of 6.6, a limit of 6 is
        // about 164 high, and 100 would be 2727 and becomes 180.
        hgt = std::clamp(hgt, 0.0, double(H));
        QColor fill = Qt::black;
        double op = 0.8;
        // Compares positions, not orders: position i stands for order i + 2, which holds while
        // bars has an entry for each order from 2 on.
        if (static_cast<int>(i) == spnboxHarm->value() - 2)
            fill = QColor(0x00, 0x00, 0x8B);
        else if (lim == 100)
            fill = QColor(0x8B, 0, 0), op = 0.4;
        p.setOpacity(op);
        p.setBrush(fill);
        p.drawRect(QRectF(double(i) * bw + 1, H - hgt, bw - 2, hgt));
    }
    p.setOpacity(1);
}

void TFormPara::pbHarmMouseUp(int x)
{
    const int bw = pbHarm->width() / 48;
    // A box narrower than 48 pixels gives a width of 0, which cannot be divided by.
    if (bw <= 0) return;
    // Example: with bars 10 wide, x = 34 lies in bar 3 and picks order 5. The spin box limits the
    // result to 2 to 50, and its change signal brings the new limit into the field and repaints.
    spnboxHarm->setValue(x / bw + 2);
}

} // namespace mv
