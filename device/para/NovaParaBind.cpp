// Controls bound to parameter IDs by their names, the display conversions of a few IDs, the
// write path into the document with its change list, and the out-of-range handlers that tell
// the user the allowed range in the unit a page shows.
#include "NovaPara.h"

#include "FrmMessUeberwachung.h"

#include "MvMessageDlg.h"
#include "MvNovaStructClasses.h"
#include "MvQtText.h"

#include <QAbstractSpinBox>
#include <QApplication>
#include <QCheckBox>
#include <QComboBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QGridLayout>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QRegularExpression>
#include <QRadioButton>
#include <QScrollArea>
#include <QSpinBox>
#include <QTimer>

#include <fmt/format.h>
#include <fmt/printf.h>

#include <cmath>
#include <limits>

namespace mv {

namespace mv_parabind_detail {

constexpr const char* SLengthsInconsistent =
    "Achtung: Die Eingabe der minimalen und maximalen Störschrieblänge sowie der Pretrigger länge sind nicht "
    "Schlüssig. Bitte Überprüfen Sie Ihre Eingaben.";
constexpr const char* SGpsInvalid =
    "Die Eingegebenen GPS Koordinaten \"%s\" sind ungültig. Bitte geben Sie diese im Format "
    "\"N49.12345678E11.12345678\" ein.";
constexpr const char* SRangeFirst = "Der eingegebene Wert liegt im ungültigen Bereich.";
constexpr const char* SRangeFirstGeneral = "Der eingegebene Wert für %s liegt im ungültigen Bereich.";
constexpr const char* SNoValue = "Für %s ist kein Wert eingegeben.";
constexpr const char* SNoNumberRange = "Der eingegebene Wert \"%s\" für %s ist keine Zahl.";
constexpr const char* SNotWhole = "Der eingegebene Wert %s für %s ist keine ganze Zahl.";
constexpr const char* SNameChars =
    "Der eingegebene Wert \"%s\" für %s enthält Zeichen, die das Gerät nicht hält: zugelassen sind nur die "
    "Buchstaben \"a\" bis \"z\" und \"A\" bis \"Z\", die Ziffern \"0\" bis \"9\" sowie \".\", \"_\" und \"-\".";
constexpr const char* SNameRest = "\r\n\r\nDer Parameter wird auf den Wert \"%s\" gesetzt!";
constexpr const char* SRangeRest =
    "\r\nBitte die Bereichsgrenzen beachten:\r\nMinimaler Wert: %s\r\nMaximaler Wert: %s\r\nStandard Wert: %s"
    "\r\n\r\nDer Parameter wird auf den Wert %s gesetzt!";
constexpr const char* SSentLocked =
    "Die Parameter sind übertragen und die Verbindung ist beendet: Änderungen sind erst wieder möglich, nachdem "
    "\"Reload\" die Parameter neu gelesen hat.";
// The same after a send the device did not confirm: what it holds is not known.
constexpr const char* SSentUnconfirmedLocked =
    "Das Gerät hat die gesendeten Parameter nicht bestätigt und die Verbindung ist beendet: ob es sie übernommen "
    "hat, zeigt \"Reload\", das die Parameter neu liest. Änderungen sind erst danach wieder möglich.";
constexpr const char* SValueAsKept = "Der eingegebene Wert %s für %s wird als %s übernommen: %s.";
constexpr const char* SRuleDecimals = "das Gerät hält höchstens fünf Nachkommastellen";
constexpr const char* SRuleHalfPeriods = "das Gerät hält die Länge in Halbperioden der Nennfrequenz (%s ms)";
constexpr const char* SRuleSamples = "das Gerät hält die Länge in Abtastwerten (%s je Sekunde)";
constexpr const char* SRuleBADPri =
    "das Gerät hält ihn als IRN in A (höchstens fünf Nachkommastellen, in den Grenzen von IRN) mal Übersetzung";
constexpr const char* SRuleSixDigits = "das Gerät hält Wandlerfaktoren auf sechs gültige Stellen";
constexpr const char* SSpinWhole = "%s: es sind nur ganze Zahlen von %s bis %s zugelassen.";
constexpr const char* SSpinKept = " Der Wert %s bleibt.";
constexpr const char* SSpinTwoReadings =
    " \"%s\" lässt sich zweifach lesen: als %s (Tausendertrennzeichen) oder als %s (Dezimalzeichen).";
constexpr const char* SSpinTextRefused = " Die Eingabe \"%s\" wird verworfen.";
constexpr const char* SBeyondEveryLimit =
    "Der eingegebene Wert %s für %s liegt jenseits jeder Grenze, die das Gerät hält. Der Wert %s bleibt.";
constexpr const char* SBelowEveryAmount =
    "Der eingegebene Wert %s für %s ist kleiner als jeder Betrag außer 0, den das Gerät hält. Der Wert %s bleibt.";
constexpr const char* SFactorFollows = " %s zeigt nun %s.";
constexpr const char* SFactorsFollow =
    "Mit %s = %s hält das Gerät die übrigen Faktoren als Verhältnis mal Korrekturfaktor (höchstens fünf "
    "Nachkommastellen):";
constexpr const char* SNoNumber = "Der eingegebene Wert \"%s\" für %s ist keine Zahl. Der Wert %s bleibt.";
constexpr const char* STwoReadings =
    "Der eingegebene Wert \"%s\" für %s lässt sich zweifach lesen: als %s (Tausendertrennzeichen) oder als %s "
    "(Dezimalzeichen). Bitte geben Sie %s oder %s ein. Der Wert %s bleibt.";
constexpr const char* SWandlerImplausible =
    "Bitte prüfen Sie die Nennspannung in Abhängigkeit der Spannungswandlerfaktoren. Die eingegebenen Parameter "
    "sind unplausibel";
constexpr const char* SWandlerBlocked = "\n%s ergäbe sich zu %s; das Gerät hält %s bis %s (aus %s).";
constexpr const char* SWandlerNoRatio = "\n%s lässt sich nicht bilden (aus %s).";
constexpr const char* SWandlerWhat =
    "\nNichts wurde gesendet. Bitte passen Sie diese Felder an; die übrigen Werte bleiben eingegeben.";

// Firmware 2.0 and newer: the binary-trigger IDs of the names mean other IDs.
constexpr std::pair<uint32_t, uint32_t> CBinTrgMap[] = {
    {268632153u, 0x10030061u}, {268632154u, 0x10030062u}, {268632157u, 0x10030071u}, {268632158u, 0x10030072u},
    {285409369u, 0x11030061u}, {285409370u, 0x11030062u}, {285409373u, 0x11030071u}, {285409374u, 0x11030072u}};

bool IsStromID(uint32_t id) { return id >= 0x0F170000u && id <= 0x0F1B0000u && (id & 0xFFFFu) == 0; }
bool IsOsciLenID(uint32_t id) { return id == 0x10000000u || id == 0x10010000u || id == 0x10020000u; }
bool IsTrmsLenID(uint32_t id) { return id == 0x11000000u || id == 0x11010000u || id == 0x11020000u; }
bool IsRcmPercentID(uint32_t id) { return id == 0x14040000u || id == 0x14050000u || id == 0x140A0000u; }
// The values a page shows in another unit than the set holds them.
bool IsShownConvertedID(uint32_t id)
{
    return IsStromID(id) || IsOsciLenID(id) || IsTrmsLenID(id) || IsRcmPercentID(id) || id == 0x14030000u;
}
bool IsHarmLimitID(uint32_t id) { return id >= 0x0D140000u && id <= 0x0D143000u && (id & 0xFFu) == 0; }

uint32_t TagOf(const QObject* o) { return o ? o->property("Tag").toUInt() : 0; }

bool HandlerOn(const QObject* o) { return o->property("mvOn").toBool(); }
void SetHandler(QObject* o, bool on) { o->setProperty("mvOn", on); }

// The caption a control has on its page: its group's title and the label beside it.
std::string PageCaption(QWidget* control)
{
    QString label, group;
    if (QWidget* p = control->parentWidget(); p && p->layout()) {
        if (auto* form = qobject_cast<QFormLayout*>(p->layout())) {
            if (auto* l = qobject_cast<QLabel*>(form->labelForField(control))) label = l->text();
        } else if (auto* grid = qobject_cast<QGridLayout*>(p->layout())) {
            int r = 0, c = 0, rs = 0, cs = 0;
            if (const int i = grid->indexOf(control); i >= 0) {
                grid->getItemPosition(i, &r, &c, &rs, &cs);
                if (QLayoutItem* left = c > 0 ? grid->itemAtPosition(r, c - 1) : nullptr)
                    if (auto* l = qobject_cast<QLabel*>(left->widget())) label = l->text();
                // A label that repeats in other rows ("Port:") is told apart by the row's first one.
                bool repeats = false;
                for (int row = 0; row < grid->rowCount() && c > 1 && !label.isEmpty(); ++row)
                    if (QLayoutItem* o = row != r ? grid->itemAtPosition(row, c - 1) : nullptr)
                        if (auto* l = qobject_cast<QLabel*>(o->widget()); l && l->text() == label) repeats = true;
                if (QLayoutItem* first = repeats ? grid->itemAtPosition(r, 0) : nullptr)
                    if (auto* l = qobject_cast<QLabel*>(first->widget())) label = l->text() + QStringLiteral(", ") + label;
            }
        }
    }
    while (label.endsWith(QLatin1Char(':'))) label.chop(1);
    for (QWidget* p = control->parentWidget(); p; p = p->parentWidget())
        if (auto* g = qobject_cast<QGroupBox*>(p)) {
            group = g->title();
            break;
        }
    if (!group.isEmpty() && !label.isEmpty()) return FromQ(group + QStringLiteral(", ") + label);
    return FromQ(group.isEmpty() ? label : group);
}

// A threshold in mA, kept by the device in percent of the primary IRN `a` with five decimals:
// shown with the fewest decimals that still lie within the device's own resolution of what it
// holds (half a step of the percent, or a float's precision), so that a typed 250 does not come
// back as 249,99998, yet a held 1112111,556 is not shown as 1112112 where the percent's steps
// (0,33 mA) cannot hold that.
std::string RcmMilliAmpText(double mA, double a, char sep)
{
    if (!std::isfinite(mA)) return FormatFloat5(mA, sep);
    // Short of the full resolution: the page's IRN is itself rounded, and what the device holds
    // must not lie at the very edge of it from what is shown.
    const double within = std::max(std::fabs(a) * 0.5e-7, std::fabs(mA) * 1.2e-7) * 0.8;
    for (int d = 0; d < 5; ++d) {
        const double k = std::pow(10.0, d);
        const std::string text = FormatFloat5(std::round(mA * k) / k, sep);
        double shown = 0;
        if (ParseFloatText(text, sep, shown) && std::fabs(shown - mA) <= within) return text;
    }
    return FormatFloat5(mA, sep);
}

// The message for a typed number that reads two ways ("2.500": 2500 or 2,5), both readings in the
// window's format, and the value that stays.
std::string TwoReadingsText(const std::string& typed, const std::string& caption, const TTypedNumber& r,
                            const std::string& held, char sep)
{
    const std::string grouped = FormatFloat5(r.Value, sep), decimal = FormatFloat5(r.Other, sep);
    return fmt::sprintf(STwoReadings, ShortTypedText(FromQ(ToQ(typed).trimmed())), caption, grouped, decimal, grouped,
                        decimal, held);
}

int64_t IntText(const std::string& s)
{
    const double d = MyStrToFloatDef(s, 0);
    return std::isfinite(d) ? static_cast<int64_t>(d) : 0;
}

} // namespace mv_parabind_detail

using namespace mv_parabind_detail;

// ---------------------------------------------------------------------------------------------
// Binding by name

uint32_t TFormPara::IDFromName(const QString& name) const
{
    const int p = name.indexOf(QLatin1Char('_'));
    if (p < 0) return 0;
    uint32_t id = 0;
    if (!ParseUInt32Text(FromQ(name.mid(p + 1)), id)) return 0;
    if (FComUnit) {
        TNovaFW fw{};
        fw.Revision = FComUnit->Revision();
        fw.CalcVer();
        if (fw.VerNum != 0)
            for (const auto& [from, to] : CBinTrgMap)
                if (id == from) return to;
    }
    return id;
}

void TFormPara::NameToTag(QWidget* container)
{
    if (!container) return;
    QWidget* current = nullptr;
    try {
        for (QObject* o : container->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (!w) continue;
            current = w;
            // A name without an underscore leaves the tag as it is.
            auto tagFromName = [&] {
                if (w->objectName().contains(QLatin1Char('_'))) w->setProperty("Tag", IDFromName(w->objectName()));
                return TagOf(w);
            };
            if (auto* l = qobject_cast<QLabel*>(w)) {
                const uint32_t t = tagFromName();
                l->setText(ToQ(CheckID(FromQ(l->text()), t)));
            } else if (auto* c = qobject_cast<QCheckBox*>(w)) {
                const uint32_t t = tagFromName();
                GetSettings(c, t);
                if (t) AttachHandlers(c);
            } else if (auto* e = qobject_cast<QLineEdit*>(w)) {
                const uint32_t t = tagFromName();
                if (t) {
                    GetSettings(e, t);
                    AttachHandlers(e);
                    OnValChange(e);
                }
            } else if (auto* s = qobject_cast<QAbstractSpinBox*>(w)) {
                const uint32_t t = tagFromName();
                GetSettings(s, t);
                if (t) AttachHandlers(s);
            } else if (auto* g = qobject_cast<QGroupBox*>(w)) {
                const uint32_t t = tagFromName();
                g->setTitle(ToQ(CheckID(FromQ(g->title()), t)));
                NameToTag(g);
            } else if (auto* cb = qobject_cast<QComboBox*>(w)) {
                const uint32_t t = tagFromName();
                GetSettings(cb, t);
                if (t) AttachHandlers(cb);
            } else if (qobject_cast<QRadioButton*>(w)) {
                tagFromName();
            } else if (auto* sa = qobject_cast<QScrollArea*>(w)) {
                NameToTag(sa->widget());
            } else if (w->metaObject() == &QWidget::staticMetaObject) {
                // A plain widget is a layout: its content first, then itself (a radio group).
                NameToTag(w);
                GetSettings(w, tagFromName());
            } else {
                NameToTag(w);
            }
        }
    } catch (const std::exception& ex) {
        LogCallBack(this, fmt::format("Name Error {} {}{}", ex.what(),
                                      current ? current->metaObject()->className() : "",
                                      current ? FromQ(current->objectName()) : std::string()));
    }
}

void TFormPara::AttachHandlers(QWidget* control)
{
    SetHandler(control, true);
    if (control->property("mvBound").toBool()) return;
    control->setProperty("mvBound", true);
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        connect(e, &QLineEdit::editingFinished, this, [this, e] {
            if (HandlerOn(e) && e->isModified()) {
                e->setModified(false);
                const bool before = FTypedCommit;
                FTypedCommit = true;
                OnValChange(e);
                FTypedCommit = before;
            }
        });
        connect(e, &QLineEdit::textEdited, this, [this, e] {
            if (FHintField == e) HideHint();
            e->setModified(true);
            if (HandlerOn(e)) OnValChangeTracking(e);
        });
    } else if (auto* c = qobject_cast<QCheckBox*>(control)) {
        connect(c, &QCheckBox::toggled, this, [this, c] {
            if (HandlerOn(c)) OnValChange(c);
        });
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(control)) {
        connect(d, &QDoubleSpinBox::valueChanged, this, [this, d] {
            if (HandlerOn(d)) OnValChange(d);
        });
    } else if (auto* s = qobject_cast<QSpinBox*>(control)) {
        connect(s, &QSpinBox::valueChanged, this, [this, s] {
            if (HandlerOn(s)) OnValChange(s);
        });
    } else if (auto* cb = qobject_cast<QComboBox*>(control)) {
        connect(cb, &QComboBox::currentIndexChanged, this, [this, cb] {
            if (HandlerOn(cb)) OnValChange(cb);
        });
    } else if (auto* r = qobject_cast<QRadioButton*>(control)) {
        connect(r, &QRadioButton::toggled, this, [this, r] {
            if (HandlerOn(r)) OnValChange(r);
        });
    }
}

void TFormPara::GetSettings(QWidget* control, uint32_t ID)
{
    if (ID == 0) return;
    if (auto it = FSettingsDict.find(ID); it != FSettingsDict.end()) {
        if (control) {
            it->second.ObjLst.emplace_back(control);
            ShowRow(control, ID, it->second.GR);
        }
        return;
    }
    pugi::xml_node el;
    std::string parentID;
    if (!GetNode(ID, el, parentID)) return;
    TSettingsDict e;
    if (!FXf.GridRow(2, parentID, el, e.GR, MessClass(), FChangeList)) return;
    if (control) e.ObjLst.emplace_back(control);
    TSettingsDict& ref = FSettingsDict[ID] = std::move(e);
    if (control) ShowRow(control, ID, ref.GR);
}

void TFormPara::ShowRow(QWidget* control, uint32_t ID, const TGridRow& row)
{
    if (auto* e = qobject_cast<QLineEdit*>(control)) {
        const QSignalBlocker b(e);
        e->setText(ToQ(GetSpecialVal(ID, row)));
    } else if (auto* d = qobject_cast<QDoubleSpinBox*>(control)) {
        const QSignalBlocker b(d);
        d->setValue(TagFloat(row.RowVal));
    } else if (auto* s = qobject_cast<QSpinBox*>(control)) {
        const QSignalBlocker b(s);
        s->setValue(static_cast<int>(TagInt(row.RowVal)));
    } else if (auto* c = qobject_cast<QCheckBox*>(control)) {
        const QSignalBlocker b(c);
        c->setChecked(TagInt(row.RowVal) != 0);
    } else if (auto* cb = qobject_cast<QComboBox*>(control)) {
        if (row.IsList) CheckSpecialPopBox(cb, ID, row);
    } else if (control->metaObject() == &QWidget::staticMetaObject && row.IsList) {
        const std::string text = row.ChoiceText(std::to_string(TagInt(row.RowVal)));
        for (QObject* o : control->children())
            if (auto* r = qobject_cast<QRadioButton*>(o)) {
                const QSignalBlocker b(r);
                r->setChecked(QString::compare(ToQ(text), ToQ(CheckID("", TagOf(r))), Qt::CaseInsensitive) == 0);
                AttachHandlers(r);
            }
        if (ID == 0x0E040000u) {
            FWandlerRec.Netzform = static_cast<uint8_t>(std::clamp<int64_t>(TagInt(row.RowVal), 0, 2));
            edtNennspannungLL->setEnabled(FWandlerRec.Netzform == nf3L);
            edtNennspannungLE->setEnabled(FWandlerRec.Netzform != nf3L);
            GetSettings(PageChild<QComboBox>(QStringLiteral("CmbBox_234881024")), 0x0E000000u);
            GetSettings(PageChild<QComboBox>(QStringLiteral("CmbBox_235077632")), 0x0E030000u);
        }
    }
}

void TFormPara::CheckSpecialPopBox(QComboBox* box, uint32_t ID, const TGridRow& row)
{
    if (!box) return;
    QStringList names;
    {
        const QSignalBlocker b(box);
        box->clear();
        const bool onlyOnes = (ID == 0x0E000000u || ID == 0x0E030000u) && FWandlerRec.Netzform != nf3L;
        int sel = -1;
        for (const TChoice& c : row.List) {
            if (onlyOnes && c.Name != "1") continue;
            box->addItem(ToQ(c.Text));
            names << ToQ(c.Name);
            if (!onlyOnes && c.Name == TagText(row.RowVal)) sel = box->count() - 1;
        }
        box->setCurrentIndex(onlyOnes ? 0 : sel);
    }
    // The items' own stored values: a filtered list writes the choice made, not the entry of the
    // full list at the same index.
    box->setProperty("Names", names);
    AttachHandlers(box);
    OnValChange(box);
}

std::string TFormPara::CheckID(const std::string& def, uint32_t ID) const
{
    return ID == 0 ? def : ParaCaption(MessClass(), ID);
}

// ---------------------------------------------------------------------------------------------
// Display conversions

std::string TFormPara::GetSpecialVal(uint32_t ID, const TGridRow& row)
{
    const char sep = FGrd->DecimalSep;
    const double v = TagFloat(row.RowVal);
    if (IsStromID(ID))
        return rbAmpOszi && rbAmpOszi->isChecked() ? PercentToAmp(v, FNennStrom, sep) : FormatFloat5(v, sep);
    if (IsOsciLenID(ID)) {
        if (!FSettingsDict.count(0x10040000u)) return "Check ME";
        return OsciLenToMs(v, static_cast<double>(TagInt(FSettingsDict.at(0x10040000u).GR.RowVal)));
    }
    if (IsTrmsLenID(ID)) {
        if (!FSettingsDict.count(0x0D000000u)) return "Check ME";
        return TrmsLenToMs(v, GetVal(0x0D000000u));
    }
    if (ID == 0x14030000u) return FormatFloat5(v * 1000, sep);
    if (IsRcmPercentID(ID)) {
        if (edtBADPri->text().isEmpty()) FillRCM();
        if (pbRCM) pbRCM->update();
        const double a = FieldNumber(edtBADPri, 0);
        return RcmMilliAmpText(a * v / 100, a, sep);
    }
    if (row.RowTyp == grtFloat) return FormatFloat5(v, sep);
    if (row.RowTyp == grtsecret) return std::string();
    return TagText(row.RowVal);
}

std::string TFormPara::SetSpecialVal(const std::string& text, uint32_t ID, TSettingsDict& entry, bool& Corrected)
{
    std::string stored = text;
    TCheckErrorCallBack cb = CallbackFor(ID);
    if (IsStromID(ID)) {
        // Without a nominal current (not yet known while the pages are bound) the shown ampere
        // cannot be turned back: the stored percent stays. A text that is no number is no number
        // in ampere either: the check answers it as it does in percent.
        if (rbAmpOszi && rbAmpOszi->isChecked())
            stored = FNennStrom != 0 ? AmpToPercent(text, FNennStrom) : TagText(entry.GR.RowVal);
    } else if (IsOsciLenID(ID)) {
        const double r = FSettingsDict.count(0x10040000u)
                             ? static_cast<double>(TagInt(FSettingsDict.at(0x10040000u).GR.RowVal))
                             : 0;
        if (r == 0) return entry.GR.CheckValue(std::string(), cb, Corrected, FGrd->DecimalSep);
        return LengthMsToStored(text, r / 1000.0, entry, cb, Corrected);
    } else if (IsTrmsLenID(ID)) {
        const double fr = FSettingsDict.count(0x0D000000u) ? GetVal(0x0D000000u) : 0;
        if (fr == 0 || !std::isfinite(fr)) return entry.GR.CheckValue(std::string(), cb, Corrected, FGrd->DecimalSep);
        return LengthMsToStored(text, fr * 2 / 1000.0, entry, cb, Corrected);
    } else if (ID == 0x14030000u || IsRcmPercentID(ID)) {
        // A text that is no number is no current in mA either: "" lets the check answer it with
        // its default and the message that says so, as it does for the currents in A.
        double mA = 0;
        const bool number = ParseFloatText(text, '.', mA) || ParseFloatText(text, ',', mA);
        if (ID == 0x14030000u) {
            stored = number ? FormatFloat5(BeyondLimitsKept(mA / 1000)) : std::string();
        } else {
            const double a = FieldNumber(edtBADPri, 1);
            stored = a != 0 && number ? FormatFloat5(BeyondLimitsKept(mA * 100 / a)) : std::string();
            if (pbRCM) pbRCM->update();
        }
    }
    return entry.GR.CheckValue(stored, cb, Corrected, FGrd->DecimalSep);
}

std::string TFormPara::LengthMsToStored(const std::string& text, double samplesPerMs, TSettingsDict& entry,
                                        const TCheckErrorCallBack& cb, bool& Corrected)
{
    TGridRow& row = entry.GR;
    // Only a whole number of ms; anything else is no length, which the check answers with the
    // default and its message.
    const QString t = ToQ(text).trimmed();
    static const QRegularExpression whole(QStringLiteral("^[+-]?[0-9]+$"));
    if (!whole.match(t).hasMatch()) return row.CheckValue(std::string(), cb, Corrected, FGrd->DecimalSep);
    // 300 digits read as a large number, 10,000 as one beyond every limit: never as none (0 ms).
    double ms = t.startsWith(QLatin1Char('-')) ? -std::numeric_limits<double>::max() : std::numeric_limits<double>::max();
    ParseFloatText(FromQ(t), '.', ms);
    // Judged before the rounding to the device's steps: -1 ms is below a minimum of 0, not 0.
    const double exact = ms * samplesPerMs;
    const double lo = TagFloat(row.RowMin), hi = std::max(lo, TagFloat(row.RowMax));
    if (exact >= lo && exact <= hi) {
        const double len = std::clamp(static_cast<double>(RoundEven(exact)), lo, hi);
        return row.CheckValue(fmt::format("{:.0f}", len), cb, Corrected, FGrd->DecimalSep);
    }
    // Beyond the limits: taken at the end it passed, with the range message, as the check does
    // for the numbers it can read (a negative length or one of 300 digits it cannot).
    const std::string kept = fmt::format("{:.0f}", exact < lo ? lo : hi);
    bool inRange = false;
    const std::string result = row.CheckValue(kept, nullptr, inRange, FGrd->DecimalSep);
    Corrected = true;
    if (cb) cb(row.IDStr, TagText(row.RowMin), TagText(row.RowMax), TagText(row.RowDef), result, text);
    return result;
}

TCheckErrorCallBack TFormPara::CallbackFor(uint32_t ID)
{
    using M = void (TFormPara::*)(const std::string&, const std::string&, const std::string&, const std::string&,
                                  const std::string&, const std::string&);
    M m = &TFormPara::CompareValCallBack;
    if (IsStromID(ID))
        m = &TFormPara::CompareStromCallback;
    else if (IsOsciLenID(ID))
        m = &TFormPara::CompareOsciValCallBack;
    else if (IsTrmsLenID(ID))
        m = &TFormPara::CompareTRMSValCallBack;
    else if (ID == 0x14030000u)
        m = &TFormPara::CompareRCMCallback;
    else if (IsRcmPercentID(ID))
        m = &TFormPara::CompareRCMPercentCallback;
    else if (IsHarmLimitID(ID))
        m = &TFormPara::CompareGrenzerwertCallback;
    return [this, m](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                     const std::string& e, const std::string& f) { (this->*m)(a, b, c, d, e, f); };
}

// ---------------------------------------------------------------------------------------------
// Edits

void TFormPara::OnValChange(QWidget* Sender)
{
    if (!Sender) return;
    // A correction writes the corrected text back, which comes here once more; a text that the
    // check cannot settle must not go round for ever.
    if (FValChangeDepth > 4) {
        LogCallBack(this, "Value not settled: " + FromQ(Sender->objectName()));
        return;
    }
    if (FValChangeDepth == 0) ++FHintRound;
    ++FValChangeDepth;
    struct TDepth {
        int& d;
        ~TDepth() { --d; }
    } depth{FValChangeDepth};
    const QPointer<QWidget> checkedBefore = FCheckedControl;
    FCheckedControl = Sender;
    struct TChecked {
        QPointer<QWidget>& Field;
        QPointer<QWidget> Before;
        ~TChecked() { Field = Before; }
    } checked{FCheckedControl, checkedBefore};
    uint32_t id = TagOf(Sender);
    auto* radio = qobject_cast<QRadioButton*>(Sender);
    if (radio) id = TagOf(Sender->parentWidget());
    const auto it = FSettingsDict.find(id);
    if (it == FSettingsDict.end()) return;
    TSettingsDict& e = it->second;
    const auto compare = [this](const std::string& a, const std::string& b, const std::string& c, const std::string& d,
                                const std::string& f, const std::string& g) { CompareValCallBack(a, b, c, d, f, g); };
    std::string val;
    bool corrected = false;
    QLineEdit* typedEdit = nullptr;
    std::string typed;
    std::string read;
    if (auto* ed = qobject_cast<QLineEdit*>(Sender)) {
        if (!e.GR.IsList && (e.GR.RowTyp == grtText || e.GR.RowTyp == grtipaddress)) {
            // A cell pasted with its line end: the line end goes, as it does for a number, and
            // the name or address is taken; an address knows no blanks around it either.
            QString t = ed->text();
            while (t.endsWith(QLatin1Char('\n')) || t.endsWith(QLatin1Char('\r'))) t.chop(1);
            if (e.GR.RowTyp == grtipaddress) t = t.trimmed();
            if (t != ed->text()) {
                const QSignalBlocker b(ed);
                ed->setText(t);
            }
        }
        typed = FromQ(ed->text());
        // A number the user typed that reads two ways is no value: the field goes back to the one
        // held and both readings are named. A text the program set (a kept value in the
        // window's format, one level down) is its own machine text and goes on as it stands.
        if (FTypedCommit && FValChangeDepth == 1 && IsNumberRow(e.GR))
            if (const TTypedNumber r = ReadTypedNumber(typed, FGrd->DecimalSep, TypedKindOf(e.GR));
                r.State == TTypedNumber::TwoReadings) {
                const std::string held = GetSpecialVal(id, e.GR);
                {
                    const QSignalBlocker b(ed);
                    ed->setText(ToQ(held));
                    ed->setModified(false);
                }
                UpdateObjects(ed, id);
                ShowValueMessage(TwoReadingsText(typed, FieldCaption(id), r, held, FGrd->DecimalSep));
                return;
            }
        // A decimal the device's float holds only as 0 ("1e-320"): the held value stays, said.
        if (FTypedCommit && FValChangeDepth == 1 && IsNumberRow(e.GR) && !IsWholeNumberRow(e.GR))
            if (double v = 0; ReadTypedNumber(typed, FGrd->DecimalSep, v) && BelowDeviceFloat(v)) {
                const std::string held = GetSpecialVal(id, e.GR);
                {
                    const QSignalBlocker b(ed);
                    ed->setText(ToQ(held));
                    ed->setModified(false);
                }
                UpdateObjects(ed, id);
                ShowBelowFloat(typed, FieldCaption(id), held);
                return;
            }
        // As a reader of this window reads it: "1.000" is one thousand in a German window.
        read = TypedValueText(e.GR, typed, FGrd->DecimalSep);
        // A field that shows the held value in another unit (a percent in A or mA, samples in ms)
        // as the window writes it gives the held value back: read again, its rounded display would
        // go as another value (2,12346 % of 5 A shows as 0,10617 A, which is 2,1234 %), also
        // after a change in the expert grid, when the pages are filled anew.
        if (IsShownConvertedID(id) && typed == GetSpecialVal(id, e.GR))
            val = e.GR.CheckValue(e.GR.RowTyp == grtFloat ? FormatFloat5(TagFloat(e.GR.RowVal)) : TagText(e.GR.RowVal),
                                  CallbackFor(id), corrected, FGrd->DecimalSep);
        else
            val = SetSpecialVal(read, id, e, corrected);
        if (corrected) return;  // the handler put the corrected text back, which came here again
        // A name shows as it goes to the device (a typographic dash as "-").
        if (e.GR.RowTyp == grtText && !e.GR.IsList && ToQ(val) != ed->text()) {
            const QSignalBlocker b(ed);
            ed->setText(ToQ(val));
        }
        if (e.GR.RowTyp != grtText && e.GR.RowTyp != grtsecret && e.GR.RowTyp != grtipaddress && !e.GR.IsList &&
            !FInBinding)
            typedEdit = ed;
    } else if (auto* sp = qobject_cast<QAbstractSpinBox*>(Sender)) {
        const auto* d = qobject_cast<QDoubleSpinBox*>(sp);
        const auto* s = qobject_cast<QSpinBox*>(sp);
        const double v = d ? d->value() : s ? s->value() : 0;
        val = e.GR.CheckValue(FormatFloat5(v), compare, corrected, FGrd->DecimalSep);
        if (corrected) {
            if (auto* dd = qobject_cast<QDoubleSpinBox*>(sp)) {
                const QSignalBlocker b(dd);
                dd->setValue(MyStrToFloatDef(val, 0));
            } else if (auto* ss = qobject_cast<QSpinBox*>(sp)) {
                const QSignalBlocker b(ss);
                ss->setValue(static_cast<int>(IntText(val)));
            }
            OnValChange(Sender);
            return;
        }
    } else if (auto* c = qobject_cast<QCheckBox*>(Sender)) {
        val = e.GR.CheckValue(std::string(c->isChecked() ? "1" : "0"), compare, corrected, FGrd->DecimalSep);
    } else if (auto* cb = qobject_cast<QComboBox*>(Sender)) {
        const QStringList names = cb->property("Names").toStringList();
        const int i = cb->currentIndex();
        if (i < 0 || i >= names.size()) return;
        val = e.GR.CheckValue(FromQ(names[i]), compare, corrected, FGrd->DecimalSep);
        if (val.empty()) return;
    } else if (radio) {
        if (!radio->isChecked()) return;
        const std::string want = CheckID("", TagOf(radio));
        std::string name;
        for (const TChoice& ch : e.GR.List)
            if (QString::compare(ToQ(ch.Text), ToQ(want), Qt::CaseInsensitive) == 0) {
                name = ch.Name;
                break;
            }
        if (name.empty()) return;
        val = e.GR.CheckValue(name, compare, corrected, FGrd->DecimalSep);
        if (val.empty()) return;
    } else {
        return;
    }
    const uint8_t oldForm = FWandlerRec.Netzform;
    WriteToXML(e.GR.Node, val, e.GR.Equal);
    // A number the device holds otherwise than typed (its resolution, five decimals): the field
    // shows what goes, and says so.
    if (typedEdit) {
        const std::string shown = GetSpecialVal(id, e.GR);
        if (!SameNumberText(read, shown)) {
            TellValueAsKept(typedEdit, id, typed, shown);
        } else if (typedEdit->text() != ToQ(shown)) {
            // The same number, written as the window writes it ("1.000" as "1000", "+5" as "5").
            {
                const QSignalBlocker b(typedEdit);
                typedEdit->setText(ToQ(shown));
                typedEdit->setModified(false);
            }
            UpdateObjects(typedEdit, id);
        }
    }
    switch (id) {
    case 0x0D000000u: KeepShownAfterScaleChange({0x11000000u, 0x11010000u, 0x11020000u}); break;
    case 0x0E040000u:
        if (!FInBinding) NetzformChange(oldForm, static_cast<uint8_t>(std::clamp<int64_t>(IntText(val), 0, 2)));
        break;
    case 0x10040000u: KeepShownAfterScaleChange({0x10020000u, 0x10000000u, 0x10010000u}); break;
    case 0x14010000u:
        if (FInBinding) {
            FillRCM();
            break;
        }
        // The rated current the field shows is the one that goes: the device's IRN follows the
        // new ratio, not the shown current the ratio.
        {
            const std::vector<QString> thresholds = RcmThresholdTexts();
            const double rated = FieldNumber(edtBADPri, 0) / 1000;  // as shown under the old ratio
            BADPriCommit(FromQ(edtBADPri->text()), false);
            KeepRcmThresholds(thresholds, rated);
        }
        break;
    case 0x14040000u: case 0x14050000u: case 0x140A0000u: FillRCM(); break;
    case 0x14090000u: if (pbRCM) pbRCM->update(); break;
    case 0xFE000302u:
        if (!FInBinding) ChangeTimeFrame();
        break;
    case 0x140B0000u:
        FillRCM();
        if (pbRCM) pbRCM->update();
        break;
    default: break;
    }
}

void TFormPara::CheckLengths()
{
    // Both recorders: pre-history, minimum and maximum length as stored.
    for (const auto& [pre, mn, mx] : {std::array<uint32_t, 3>{0x10020000u, 0x10000000u, 0x10010000u},
                                      std::array<uint32_t, 3>{0x11020000u, 0x11000000u, 0x11010000u}}) {
        if (!FSettingsDict.count(pre) || !FSettingsDict.count(mn) || !FSettingsDict.count(mx)) continue;
        const int64_t p = TagInt(FSettingsDict.at(pre).GR.RowVal), n = TagInt(FSettingsDict.at(mn).GR.RowVal),
                      x = TagInt(FSettingsDict.at(mx).GR.RowVal);
        if (n < p || x < n) {
            LogCallBack(this, "Sending Para: recorder lengths inconsistent");
            DisplayConnMessage(SLengthsInconsistent, mtInformation, nullptr, mbOK, mbOK);
            return;
        }
    }
}

void TFormPara::NetzformChange(uint8_t oldForm, uint8_t newForm)
{
    FWandlerRec.SwitchNetzform(newForm);
    KeepWandlerTyped();
    edtNennspannungLL->setEnabled(newForm == nf3L);
    edtNennspannungLE->setEnabled(newForm != nf3L);
    FillWandlerOutput();
    if (oldForm != newForm) {
        if (auto* cb = PageChild<QComboBox>(QStringLiteral("CmbBox_234946560"))) {
            const int want = newForm == nf3L ? 4 : 0;
            if (want < cb->count()) cb->setCurrentIndex(want);  // its handler writes the choice
        }
    }
    GetSettings(PageChild<QComboBox>(QStringLiteral("CmbBox_234881024")), 0x0E000000u);
    GetSettings(PageChild<QComboBox>(QStringLiteral("CmbBox_235077632")), 0x0E030000u);
}

void TFormPara::OnValChangeTracking(QWidget* Sender) { UpdateObjects(Sender, TagOf(Sender)); }

void TFormPara::UpdateObjects(QWidget* control, uint32_t ID)
{
    const auto it = FSettingsDict.find(ID);
    if (it == FSettingsDict.end()) return;
    if (control && it->second.ObjLst.size() < 2) return;
    const auto* src = qobject_cast<QLineEdit*>(control);
    const std::string text = src ? FromQ(src->text()) : GetSpecialVal(ID, it->second.GR);
    for (const QPointer<QWidget>& w : it->second.ObjLst) {
        auto* e = qobject_cast<QLineEdit*>(w.data());
        if (!e || e == control) continue;
        SetHandler(e, false);
        e->setText(ToQ(text));
        SetHandler(e, true);
    }
}

void TFormPara::SetNewEditValue(uint32_t ID, const std::string& text)
{
    const auto it = FSettingsDict.find(ID);
    if (it == FSettingsDict.end()) return;
    const std::vector<QPointer<QWidget>> controls = it->second.ObjLst;
    for (const QPointer<QWidget>& w : controls)
        if (auto* e = qobject_cast<QLineEdit*>(w.data())) {
            e->setText(ToQ(text));
            if (HandlerOn(e)) OnValChange(e);
        }
}

bool TFormPara::CheckXMLVal(double value, uint32_t ID, const TCheckErrorCallBack& cb, TGridRow& row,
                            std::string& kept)
{
    const auto it = FSettingsDict.find(ID);
    if (it == FSettingsDict.end()) return false;
    LogCallBack(this, fmt::sprintf("Checking %s[%u] with val %f", CheckID("", ID), ID, value));
    // Beyond the float range (or not finite) the text is no number the row takes, so the check
    // refuses it with the row's limits instead of letting it pass unseen.
    const std::string text = std::fabs(value) <= std::numeric_limits<float>::max()
                                 ? fmt::format("{}", static_cast<float>(value))
                                 : fmt::format("{}", value);
    row = it->second.GR;
    bool corrected = false;
    kept = row.CheckValue(text, cb, corrected, FGrd->DecimalSep);
    return !corrected;
}

void TFormPara::StoreXMLVal(uint32_t ID, const TGridRow& row, const std::string& kept)
{
    const auto it = FSettingsDict.find(ID);
    if (it == FSettingsDict.end()) return;
    it->second.GR = row;
    WriteToXML(row.Node, kept, row.Equal);
}

void TFormPara::WriteToXML(pugi::xml_node element, const std::string& text, bool Equal)
{
    ChangeCell(nullptr, element, text, Equal, grtText);
}

void TFormPara::ChangeCell(TSender, pugi::xml_node element, const std::string& text, bool Equal, TGridRowTyp typ)
{
    WriteLeafValue(element, text, Equal, typ, FChangeList);
    FXf.Changed();
}

bool TFormPara::GetNode(uint32_t ID, pugi::xml_node& element, std::string& parentID) const
{
    element = FXf.Find(ID);
    if (!element) return false;
    parentID = element.parent().attribute("id").value();
    return true;
}

double TFormPara::FieldNumber(const QLineEdit* edit, double def) const
{
    double v = 0;
    return FieldTextNumber(FromQ(edit->text()), edit->isModified(), v) ? v : def;
}

bool TFormPara::FieldTextNumber(const std::string& text, bool typedByUser, double& v) const
{
    const char sep = FGrd->DecimalSep;
    const TTypedNumber r = ReadTypedNumber(text, sep, TTypedNumberKind::Decimal);
    if (r.IsNumber()) {
        v = r.Value;
        return true;
    }
    // The page writes its decimal mark and never a group mark.
    if (!typedByUser && r.State == TTypedNumber::TwoReadings && text.find(sep) != std::string::npos) {
        v = r.Other;
        return true;
    }
    return false;
}

double TFormPara::GetVal(uint32_t ID) const
{
    const auto it = FSettingsDict.find(ID);
    return it == FSettingsDict.end() ? 0 : TagFloat(it->second.GR.RowVal);
}

void TFormPara::CheckVal(uint32_t ID)
{
    const auto it = FSettingsDict.find(ID);
    if (it == FSettingsDict.end()) return;
    TGridRow& r = it->second.GR;
    bool corrected = false;
    const std::string kept = r.CheckValue(TagText(r.RowVal), CallbackFor(0), corrected, FGrd->DecimalSep);
    if (corrected) WriteToXML(r.Node, kept, QString::compare(ToQ(kept), ToQ(TagText(r.RowPar)), Qt::CaseInsensitive) == 0);
}

void TFormPara::GridInvalidMaskCB(const std::string& text, uint32_t ID)
{
    if (ID == CGpsPosID) ShowHint(fmt::sprintf(SGpsInvalid, text));
}

// ---------------------------------------------------------------------------------------------
// The transformer block's own fields

void TFormPara::WandlerFactorEdited(QLineEdit* edit, float* field, uint32_t ratioID, const QString& caption)
{
    const bool byUser = edit->isModified();
    if (byUser) FWandlerEdited = true;
    edit->setModified(false);
    const char sep = FGrd->DecimalSep;
    const std::string typed = FromQ(edit->text());
    double v = 0;
    if (!FieldTextNumber(typed, byUser, v)) {
        // No number (or two): the factor held stays, and the field shows it again.
        FillWandlerOutput();
        ShowTypedNotRead(typed, FromQ(caption), FromQ(edit->text()));
        return;
    }
    if (BelowDeviceFloat(v)) {
        FillWandlerOutput();
        ShowBelowFloat(typed, FromQ(caption), FromQ(edit->text()));
        return;
    }
    // A factor beyond the ratio's range (or a float's) is taken at the end it passed.
    const auto it = FSettingsDict.find(ratioID);
    const double hi = std::min<double>(it != FSettingsDict.end() ? TagFloat(it->second.GR.RowMax) : 1e6,
                                       std::numeric_limits<float>::max());
    const bool beyond = std::fabs(v) > hi;
    if (beyond) v = std::copysign(hi, v);
    QLineEdit* const all[] = {edtUL1, edtUL2, edtUL3, edtUL4, edtI1, edtI2, edtI3, edtI4};
    std::vector<std::string> before;
    for (QLineEdit* e : all) before.push_back(FromQ(e->text()));
    // The user's factor is kept with the others as typed; what goes is worked out from all of
    // them, so that mending this one gives the others back.
    const float* const fields[] = {&FWandlerRec.WFU1, &FWandlerRec.WFU2, &FWandlerRec.WFU3, &FWandlerRec.WFU4,
                                   &FWandlerRec.WFI1, &FWandlerRec.WFI2, &FWandlerRec.WFI3, &FWandlerRec.WFI4};
    for (size_t i = 0; i < std::size(fields); ++i)
        if (fields[i] == field) FWandlerTyped[i] = static_cast<float>(v);
    ApplyWandlerTyped(FWandlerRec);
    UpdateWandler();
    const std::string shown = FromQ(edit->text());
    // The other factors of the kind follow the new common ratio: one that the device then holds
    // otherwise is said too.
    std::string others;
    for (size_t i = 0; i < std::size(all); ++i)
        if (all[i] != edit && !SameNumberText(before[i], FromQ(all[i]->text())))
            others += fmt::sprintf(SFactorFollows, PageCaption(all[i]), FromQ(all[i]->text()));
    if (beyond)
        ShowRangeMessage(FromQ(caption), FormatFloat5(-hi, sep), FormatFloat5(hi, sep), FormatFloat5(1, sep), shown);
    else if (!SameNumberText(TypedNumberText(typed, sep), shown))
        ShowValueMessage(fmt::sprintf(SValueAsKept, ShortTypedText(typed), FromQ(caption), shown, SRuleSixDigits) + others);
    else if (!others.empty())
        ShowValueMessage(fmt::sprintf(SFactorsFollow, FromQ(caption), shown) + others);
}

void TFormPara::BADPriEdited()
{
    const std::vector<QString> thresholds = RcmThresholdTexts();
    const double rated = GetVal(335609856u) * GetVal(335740928u);
    BADPriCommit(FromQ(edtBADPri->text()), edtBADPri->isModified());
    KeepRcmThresholds(thresholds, rated);
}

void TFormPara::BADPriCommit(const std::string& typed, bool byUser)
{
    const char sep = FGrd->DecimalSep;
    const std::string caption = "Bemessungs-Ansprech-Differenzstrom (primär) [mA]";
    double v = 0;
    if (!FieldTextNumber(typed, byUser, v)) {
        FillRCM();
        ShowTypedNotRead(typed, caption, FromQ(edtBADPri->text()));
        return;
    }
    if (BelowDeviceFloat(v)) {
        FillRCM();
        ShowBelowFloat(typed, caption, FromQ(edtBADPri->text()));
        return;
    }
    edtBADPriChange();
    // The device holds IRN (in A, in its limits) and the ratio: the field shows their product.
    const std::string shown = FormatFloat5(GetVal(335609856u) * GetVal(335740928u) * 1000, sep);
    {
        const QSignalBlocker b(edtBADPri);
        edtBADPri->setText(ToQ(shown));
    }
    if (!SameNumberText(TypedNumberText(typed, sep), shown))
        ShowValueMessage(fmt::sprintf(SValueAsKept, ShortTypedText(typed), caption, shown, SRuleBADPri));
}

std::vector<QString> TFormPara::RcmThresholdTexts() const
{
    std::vector<QString> texts;
    for (uint32_t id : {0x14040000u, 0x14050000u, 0x140A0000u}) {
        const auto* e = PageChild<QLineEdit>(QStringLiteral("edt_%1").arg(id));
        texts.push_back(e ? e->text() : QString());
    }
    return texts;
}

void TFormPara::KeepRcmThresholds(const std::vector<QString>& before, double ratedBefore)
{
    // The field may show the same whole mA for a percent that now gives a slightly other current:
    // what decides is whether the rated current moved, not whether the text did.
    if (std::fabs(GetVal(335609856u) * GetVal(335740928u) - ratedBefore) <= 1e-8) return;
    // The thresholds are held in percent of the rated current: when that moves, the currents the
    // fields showed are what go, worked out again (and refused in place where the percent
    // cannot hold them), not the percent the device held before.
    const uint32_t ids[] = {0x14040000u, 0x14050000u, 0x140A0000u};
    for (size_t i = 0; i < std::size(ids) && i < before.size(); ++i) {
        auto* e = PageChild<QLineEdit>(QStringLiteral("edt_%1").arg(ids[i]));
        double v = 0;
        if (!e || !ReadTypedNumber(FromQ(before[i]), FGrd->DecimalSep, v)) continue;
        {
            const QSignalBlocker b(e);
            e->setText(before[i]);
        }
        OnValChange(e);
    }
}

void TFormPara::KeepShownAfterScaleChange(std::initializer_list<uint32_t> ids)
{
    // A length is shown in ms and held in steps of the rate: the ms the field showed are what
    // go at the new rate (a length the new steps cannot hold is said, one beyond its limits is
    // taken at the limit and said), never the steps the device held before.
    for (uint32_t id : ids) {
        const auto it = FSettingsDict.find(id);
        if (it == FSettingsDict.end()) continue;
        QLineEdit* edit = nullptr;
        for (const QPointer<QWidget>& w : it->second.ObjLst)
            if (auto* e = qobject_cast<QLineEdit*>(w.data()); e && HandlerOn(e)) {
                edit = e;
                break;
            }
        double v = 0;
        if (FInBinding || !edit || !ReadTypedNumber(FromQ(edit->text()), FGrd->DecimalSep, v)) {
            UpdateObjects(nullptr, id);
            continue;
        }
        OnValChange(edit);
    }
}

void TFormPara::SpinRefused(QAbstractSpinBox* spin)
{
    const auto* d = qobject_cast<QDoubleSpinBox*>(spin);
    const auto* i = qobject_cast<QSpinBox*>(spin);
    double lo = d ? d->minimum() : i ? i->minimum() : 0, hi = d ? d->maximum() : i ? i->maximum() : 0;
    // The parameter's own limits, where the box is bound: the ones the check holds it to.
    const auto it = FSettingsDict.find(TagOf(spin));
    if (it != FSettingsDict.end())
        lo = std::max(lo, TagFloat(it->second.GR.RowMin)), hi = std::min(hi, TagFloat(it->second.GR.RowMax));
    const std::string caption = it != FSettingsDict.end() ? FieldCaption(TagOf(spin)) : PageCaption(spin);
    const char sep = FGrd->DecimalSep;
    std::string why = fmt::sprintf(SSpinWhole, caption, FormatFloat5(lo, sep), FormatFloat5(hi, sep));
    // The whole text is refused, as the reader read it: a text that reads two ways ("1.000" in a C
    // window: one, or one thousand) says both; tabs and line ends of a pasted cell are named.
    if (const QLineEdit* le = spin->findChild<QLineEdit*>()) {
        QString shown = le->text().trimmed();
        if (const TTypedNumber r = ReadTypedNumber(FromQ(shown), sep, TTypedNumberKind::Whole);
            r.State == TTypedNumber::TwoReadings) {
            why += fmt::sprintf(SSpinTwoReadings, ShortTypedText(FromQ(shown)), FormatFloat5(r.Value, sep),
                                FormatFloat5(r.Other, sep));
        } else {
            shown.replace(QLatin1Char('\t'), QStringLiteral("<Tab>"))
                .replace(QStringLiteral("\r\n"), QStringLiteral("<Zeilenende>"))
                .replace(QLatin1Char('\n'), QStringLiteral("<Zeilenende>"))
                .replace(QLatin1Char('\r'), QStringLiteral("<Zeilenende>"));
            why += fmt::sprintf(SSpinTextRefused, ShortTypedText(FromQ(shown)));
        }
    }
    ShowValueMessage(why + fmt::sprintf(SSpinKept, FormatFloat5(d ? d->value() : i ? i->value() : 0, sep)));
}

void TFormPara::WandlerVoltageEdited(QLineEdit* edit)
{
    const bool byUser = edit->isModified();
    if (byUser) FWandlerEdited = true;
    edit->setModified(false);
    const char sep = FGrd->DecimalSep;
    const std::string caption = edit == edtNennspannungLL ? "Nennspannung LL" : "Nennspannung LE";
    const std::string typed = FromQ(edit->text());
    double v = 0;
    if (!FieldTextNumber(typed, byUser, v)) {
        FillWandlerOutput();
        ShowTypedNotRead(typed, caption, FromQ(edit->text()));
        return;
    }
    if (BelowDeviceFloat(v)) {
        FillWandlerOutput();
        ShowBelowFloat(typed, caption, FromQ(edit->text()));
        return;
    }
    if (!std::isfinite(static_cast<float>(v))) {
        // A number, but beyond every voltage the device holds: refused as such, not as no number.
        FillWandlerOutput();
        ShowValueMessage(fmt::sprintf(SBeyondEveryLimit, ShortTypedText(typed), caption, FromQ(edit->text())));
        return;
    }
    NennspannungChange();
    FillWandlerOutput();
    const std::string shown = FromQ(edit->text());
    if (!SameNumberText(TypedNumberText(typed, sep), shown))
        ShowValueMessage(fmt::sprintf(SValueAsKept, ShortTypedText(typed), caption, shown, SRuleDecimals));
}

// ---------------------------------------------------------------------------------------------
// Out-of-range handlers

// A box here would take the focus while the user types on: the next keystrokes would be lost
// and the box would stand before the field. The hint line says the same and leaves the focus.
void TFormPara::ShowHint(const std::string& text)
{
    QString t = ToQ(text);
    t.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    if (FValChangeDepth == 0) ++FHintRound;
    if (FHintShownRound == FHintRound && lblParaHint->isVisibleTo(this) && !lblParaHint->text().isEmpty())
        t = lblParaHint->text() + QStringLiteral("\n\n") + t;
    FHintShownRound = FHintRound;
    lblParaHint->setText(t);
    lblParaHint->show();
    FHintField = FCheckedControl;
    LogCallBack(this, "Para hint: " + FromQ(t.simplified()));
    // The pages grow shorter by the line: the field the user is in stays in sight.
    QTimer::singleShot(0, this, [this] {
        QWidget* fw = TypingField();
        if (!fw) return;
        for (QWidget* p = fw->parentWidget(); p; p = p->parentWidget())
            if (auto* sa = qobject_cast<QScrollArea*>(p)) {
                sa->ensureWidgetVisible(fw);
                break;
            }
    });
}

void TFormPara::HideHint()
{
    FHintField = nullptr;
    // After a send the line keeps saying why nothing takes input.
    if (FSentLocked) {
        lblParaHint->setText(ToQ(FSentConfirmed ? SSentLocked : SSentUnconfirmedLocked));
        lblParaHint->show();
        return;
    }
    lblParaHint->hide();
    lblParaHint->clear();
}

std::string TFormPara::FieldCaption(uint32_t ID) const
{
    if (const TMessClassNova* dict = MessClass()) {
        TMessRec r;
        if (dict->GetMessRec(ID, r) && !r.Design.empty()) return r.Design;
    }
    QWidget* control = FCheckedControl && TagOf(FCheckedControl) == ID ? FCheckedControl.data() : nullptr;
    if (!control)
        if (const auto it = FSettingsDict.find(ID); it != FSettingsDict.end())
            for (const QPointer<QWidget>& w : it->second.ObjLst)
                if (w && !qobject_cast<QRadioButton*>(w.data())) {
                    control = w;
                    break;
                }
    if (!control) {
        // Not bound now (the expert view): the page's control of that ID still has its caption.
        const QString suffix = QStringLiteral("_%1").arg(ID);
        for (QWidget* w : tabMenuParamSettings->findChildren<QWidget*>())
            if (w->objectName().endsWith(suffix) && !qobject_cast<QRadioButton*>(w) && !qobject_cast<QLabel*>(w)) {
                control = w;
                break;
            }
    }
    std::string caption = control ? PageCaption(control) : std::string();
    if (caption.empty()) return ParaCaption(nullptr, ID);
    if (IsHarmLimitID(ID)) caption += fmt::format(", Ordnung {}", (ID - 0x0D140000u) / 0x100u + 2);
    return caption;
}

const TGridRow* TFormPara::RowOf(uint32_t ID) const
{
    if (const auto it = FSettingsDict.find(ID); it != FSettingsDict.end()) return &it->second.GR;
    for (int i = 0; i < FGrd->RowCount(); ++i)
        if (FGrd->Row(i).ID == ID) return &FGrd->Row(i);
    return nullptr;
}

void TFormPara::ShowRangeMessage(const std::string& caption, const std::string& Min, const std::string& Max,
                                 const std::string& Def, const std::string& OutVal, uint32_t ID, const std::string& in)
{
    // The rule the entry broke comes first: no number, no whole number, or beyond the limits.
    // The text is the one typed into the field being checked, as the user sees it.
    std::string typed = FGrd->TypedText.empty() ? in : FGrd->TypedText;
    if (auto* e = qobject_cast<QLineEdit*>(FCheckedControl.data()); e && (ID == 0 || TagOf(e) == ID))
        typed = FromQ(e->text());
    const TGridRow* row = ID ? RowOf(ID) : nullptr;
    std::string first;
    double v = 0;
    const std::string what = caption.empty() ? std::string("den Parameter") : caption;
    // A long text (10,000 pasted digits) is named by its start and length: the message stays readable.
    const std::string shownTyped = ShortTypedText(FromQ(ToQ(typed).trimmed()));
    bool nameChars = false;
    if (row && row->RowTyp == grtText && !row->IsList) CheckAsciiChar(AsciiDashes(typed), nameChars);
    if (nameChars) {
        // A character the device does not hold in a name: that rule, not the range of lengths.
        QString visible = ToQ(typed);
        visible.replace(QLatin1Char('\t'), QStringLiteral("<Tab>"))
            .replace(QLatin1Char('\n'), QStringLiteral("<Zeilenende>"))
            .replace(QLatin1Char('\r'), QStringLiteral("<Zeilenende>"));
        const std::string named = ShortTypedText(FromQ(visible));
        ShowValueMessage(fmt::sprintf(SNameChars, named, what) + fmt::sprintf(SNameRest, OutVal));
        return;
    }
    if (row && IsNumberRow(*row) && !ReadTypedNumber(typed, FGrd->DecimalSep, v, TypedKindOf(*row)))
        first = shownTyped.empty() ? fmt::sprintf(SNoValue, what) : fmt::sprintf(SNoNumberRange, shownTyped, what);
    else if (row && IsWholeNumberRow(*row) && v != std::trunc(v))
        first = fmt::sprintf(SNotWhole, shownTyped, what);
    else
        // Told apart from the moment of typing, the message names the field it speaks of.
        first = caption.empty() ? std::string(SRangeFirst) : fmt::sprintf(SRangeFirstGeneral, caption);
    ShowValueMessage(first + fmt::sprintf(SRangeRest, Min, Max, Def, OutVal));
}

void TFormPara::ShowTypedNotRead(const std::string& typed, const std::string& caption, const std::string& held)
{
    const TTypedNumber r = ReadTypedNumber(typed, FGrd->DecimalSep, TTypedNumberKind::Decimal);
    if (r.State == TTypedNumber::TwoReadings)
        ShowValueMessage(TwoReadingsText(typed, caption, r, held, FGrd->DecimalSep));
    else
        ShowValueMessage(fmt::sprintf(SNoNumber, ShortTypedText(typed), caption, held));
}

void TFormPara::GridTwoReadingsCB(const std::string& typed, uint32_t ID, const TTypedNumber& r, const std::string& held)
{
    // The grid's own row names what stays: a page's row of the same parameter is read anew only
    // when its page shows, and may still hold the value before the grid's last change.
    ShowValueMessage(TwoReadingsText(typed, FieldCaption(ID), r, held, FGrd->DecimalSep));
}

void TFormPara::ShowBelowFloat(const std::string& typed, const std::string& caption, const std::string& held)
{
    ShowValueMessage(fmt::sprintf(SBelowEveryAmount, ShortTypedText(FromQ(ToQ(typed).trimmed())), caption, held));
}

void TFormPara::GridKeptOtherwiseCB(const std::string& typed, uint32_t ID, const std::string& shown)
{
    ShowValueMessage(fmt::sprintf(SValueAsKept, ShortTypedText(FromQ(ToQ(typed).trimmed())), FieldCaption(ID), shown,
                                  SRuleDecimals));
}

void TFormPara::ShowValueMessage(const std::string& text)
{
    ++FValueNotes;
    ShowHint(text);
}

void TFormPara::TellValueAsKept(QLineEdit* edit, uint32_t ID, const std::string& typed, const std::string& shown)
{
    {
        const QSignalBlocker b(edit);
        edit->setText(ToQ(shown));
        edit->setModified(false);
    }
    UpdateObjects(edit, ID);
    std::string rule = SRuleDecimals;
    if (IsTrmsLenID(ID))
        rule = fmt::sprintf(SRuleHalfPeriods, FormatFloat5(1000.0 / (2 * GetVal(0x0D000000u)), FGrd->DecimalSep));
    else if (IsOsciLenID(ID))
        rule = fmt::sprintf(SRuleSamples, FormatFloat5(GetVal(0x10040000u), FGrd->DecimalSep));
    ShowValueMessage(fmt::sprintf(SValueAsKept, ShortTypedText(typed), FieldCaption(ID), shown, rule));
}

QWidget* TFormPara::TypingField() const
{
    QWidget* fw = QApplication::focusWidget();
    return Holds(fw) ? fw : nullptr;
}

bool TFormPara::CommitTypedValue()
{
    QWidget* fw = TypingField();
    if (!fw) return true;
    const int notes = FValueNotes;
    auto* spin = qobject_cast<QAbstractSpinBox*>(fw);
    if (!spin && qobject_cast<QLineEdit*>(fw)) spin = qobject_cast<QAbstractSpinBox*>(fw->parentWidget());
    if (spin) {
        // A text the box cannot take goes back to the value it holds: said, as on Return.
        if (const QLineEdit* le = spin->findChild<QLineEdit*>(); le && !le->hasAcceptableInput())
            SpinRefused(spin);
        spin->interpretText();
    } else if (auto* e = qobject_cast<QLineEdit*>(fw); e && e->isModified() && !e->isReadOnly()) {
        emit e->editingFinished();
    }
    return FValueNotes == notes;
}

void TFormPara::CompareValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                   const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    ShowRangeMessage(FieldCaption(id), Min, Max, Def, OutVal, id, InVal);
    SetNewEditValue(id, OutVal);
}

namespace mv_parabind_detail {

// Converts the four texts with `f`, the kept one clamped into the converted limits.
struct TRangeTexts {
    double mn, mx, def, out;
    void Clamp() { out = std::clamp(out, mn, std::max(mn, mx)); }
};

} // namespace mv_parabind_detail

void TFormPara::CompareOsciValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                       const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    std::string mn = Min, mx = Max, df = Def, out = OutVal;
    const auto it = FSettingsDict.find(0x10040000u);
    const double r = it == FSettingsDict.end() ? 0 : static_cast<double>(TagInt(it->second.GR.RowVal));
    if (r != 0) {
        TRangeTexts t{std::ceil(IntText(Min) / r * 1000), std::floor(IntText(Max) / r * 1000),
                      std::floor(IntText(Def) / r * 1000), std::floor(IntText(OutVal) / r * 1000)};
        t.Clamp();
        mn = fmt::format("{:.0f}", t.mn), mx = fmt::format("{:.0f}", t.mx), df = fmt::format("{:.0f}", t.def),
        out = fmt::format("{:.0f}", t.out);
    }
    ShowRangeMessage(FieldCaption(id), mn, mx, df, out, id, InVal);
    SetNewEditValue(id, out);
}

void TFormPara::CompareTRMSValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                       const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    std::string mn = Min, mx = Max, df = Def, out = OutVal;
    const double f = FSettingsDict.count(0x0D000000u) ? static_cast<double>(RoundEven(GetVal(0x0D000000u))) : 0;
    if (f != 0) {
        const double k = 1 / f / 2 * 1000;
        TRangeTexts t{std::ceil(IntText(Min) * k), std::floor(IntText(Max) * k), std::floor(IntText(Def) * k),
                      std::floor(IntText(OutVal) * k)};
        t.Clamp();
        mn = fmt::format("{:.0f}", t.mn), mx = fmt::format("{:.0f}", t.mx), df = fmt::format("{:.0f}", t.def),
        out = fmt::format("{:.0f}", t.out);
    }
    ShowRangeMessage(FieldCaption(id), mn, mx, df, out, id, InVal);
    SetNewEditValue(id, out);
}

void TFormPara::CompareRCMCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                                   const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    const char sep = FGrd->DecimalSep;
    TRangeTexts t{MyStrToFloatDef(Min, 0) * 1000, MyStrToFloatDef(Max, 0) * 1000, MyStrToFloatDef(Def, 0) * 1000,
                  MyStrToFloatDef(OutVal, 0) * 1000};
    t.Clamp();
    ShowRangeMessage(FieldCaption(id), FormatFloat5(t.mn, sep), FormatFloat5(t.mx, sep), FormatFloat5(t.def, sep),
                     FormatFloat5(t.out, sep), id, InVal);
    SetNewEditValue(id, FormatFloat5(t.out, sep));
    FillRCM();
}

void TFormPara::CompareRCMPercentCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                                          const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    const char sep = FGrd->DecimalSep;
    const double a = FieldNumber(edtBADPri, 1);
    TRangeTexts t{MyStrToFloatDef(Min, 0) * a / 100, MyStrToFloatDef(Max, 0) * a / 100,
                  MyStrToFloatDef(Def, 0) * a / 100, MyStrToFloatDef(OutVal, 0) * a / 100};
    t.Clamp();
    const auto mA = [&](double v) { return RcmMilliAmpText(v, a, sep); };
    ShowRangeMessage(FieldCaption(id), mA(t.mn), mA(t.mx), mA(t.def), mA(t.out), id, InVal);
    SetNewEditValue(id, mA(t.out));
}

void TFormPara::CompareStromCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                                     const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    std::string mn = Min, mx = Max, df = Def, out = OutVal;
    if (rbAmpOszi && rbAmpOszi->isChecked()) {
        const char sep = FGrd->DecimalSep;
        const double k = FNennStrom / 100.0;
        TRangeTexts t{MyStrToFloatDef(Min, 0) * k, MyStrToFloatDef(Max, 0) * k, MyStrToFloatDef(Def, 0) * k,
                      MyStrToFloatDef(OutVal, 0) * k};
        t.Clamp();
        mn = ShortFloatText(static_cast<float>(t.mn), sep), mx = ShortFloatText(static_cast<float>(t.mx), sep),
        df = ShortFloatText(static_cast<float>(t.def), sep), out = ShortFloatText(static_cast<float>(t.out), sep);
    }
    // Values corrected while the pages are first filled are not reported.
    if (FAfterStartup) ShowRangeMessage(FieldCaption(id), mn, mx, df, out, id, InVal);
    SetNewEditValue(id, out);
}

void TFormPara::CompareGrenzerwertCallback(const std::string& ValID, const std::string& Min, const std::string& Max,
                                           const std::string& Def, const std::string& OutVal, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    ShowRangeMessage(FieldCaption(id), Min, Max, Def, OutVal, id, InVal);
    edtharmonicLimit->setText(ToQ(OutVal));
    edtharmonicLimitChange();
}

void TFormPara::CompareWandlerValCallBack(const std::string& ValID, const std::string& Min, const std::string& Max,
                                          const std::string& Def, const std::string&, const std::string& InVal)
{
    uint32_t id = 0;
    ParseUInt32Text(ValID, id);
    LogCallBack(this, fmt::sprintf("Error for %s Min: %s Max: %s Def: %s", CheckID(ValID, id), Min, Max, Def));
    // Said together once the whole block is checked (`WriteWandler`): what blocks the send, and why.
    FWandlerRefused.push_back({id, Min, Max, InVal});
}

std::string TFormPara::WandlerRefusedText() const
{
    const char sep = FGrd->DecimalSep;
    const auto fields = [&](std::initializer_list<QLineEdit*> edits) {
        std::string t;
        for (QLineEdit* e : edits)
            t += (t.empty() ? "" : ", ") + PageCaption(e) + " = " + FromQ(e->text());
        return t;
    };
    const std::string uFields = fields({edtUL1, edtUL2, edtUL3, edtUL4});
    const std::string iFields = fields({edtI1, edtI2, edtI3, edtI4});
    QLineEdit* const voltage = FWandlerRec.Netzform == nf3L ? edtNennspannungLL : edtNennspannungLE;
    std::string text = SWandlerImplausible;
    text += ".";
    for (const TWandlerRefusal& r : FWandlerRefused) {
        std::string what, from, unit;
        if (r.ID == 235470848u || (r.ID >= 235601920u && r.ID < 235601920u + 4 * 256)) {
            what = r.ID == 235470848u ? "Das Spannungswandlerverhältnis"
                                      : fmt::format("Der Korrekturfaktor von U {}", (r.ID - 235601920u) / 256 + 1);
            from = uFields;
        } else if (r.ID == 235536384u || (r.ID >= 235602944u && r.ID < 235602944u + 4 * 256)) {
            what = r.ID == 235536384u ? "Das Stromwandlerverhältnis"
                                      : fmt::format("Der Korrekturfaktor von I {}", (r.ID - 235602944u) / 256 + 1);
            from = iFields;
        } else {
            what = r.ID == 218300416u ? "Die Skalierung" : r.ID == 235667456u ? "Die sekundäre Nennspannung"
                                                                              : CheckID("", r.ID);
            unit = r.ID == 218300416u ? " %" : r.ID == 235667456u ? " V" : "";
            from = PageCaption(voltage) + " = " + FromQ(voltage->text()) + ", " + uFields;
        }
        double v = 0;
        const std::string value = ParseFloatText(r.Value, '.', v) ? ShortFloatText(static_cast<float>(v), sep) : r.Value;
        text += r.Min.empty() && r.Max.empty()
                    ? fmt::sprintf(SWandlerNoRatio, what, from)
                    : fmt::sprintf(SWandlerBlocked, what, value + unit, r.Min, r.Max + unit, from);
    }
    return text + SWandlerWhat;
}

} // namespace mv

namespace mv {

uint32_t TFormPara::MessWatch(uint32_t startID)
{
    if (!MessClass()) return 0;
    TFormMessUeberwachung picker;
    try {
        picker.FillTV(MessClass()->DBFN(), MessClass()->Langu(), startID);
    } catch (const std::exception& e) {
        LogCallBack(this, std::string("MessWatch: ") + e.what());
        DisplayMessage(e.what(), mtError, nullptr, mbOK, mbOK);
        return 0;
    }
    const int result = ShowPicker ? ShowPicker(picker) : picker.exec();
    return result == QDialog::Accepted ? picker.ChosenID() : 0;
}

} // namespace mv
