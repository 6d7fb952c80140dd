#include "MviFSpinEdit.h"

#include "MviParaWidgets.h"
#include "MvEnumWords.h"
#include "MvIniFile.h"
#include "MvStrLists.h"
#include "MvQtText.h"
#include "MvSettingStr.h"
#include "MvTypedNumber.h"

#include <QLabel>
#include <QLocale>
#include <QValidator>

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <limits>

namespace mv {

namespace mv_fspinedit_detail {

// A whole number as the window's reader reads it (the one reader of typed numbers: "1.000" is one
// thousand in either window, "0.500" is no whole number); one too long for 64 bits is taken at
// the end of the range, which lies beyond any limit of the control too.
bool TryWholeNumber(std::string_view s, int64_t& v)
{
    const QString point = QLocale().decimalPoint();
    const char sep = point.size() == 1 && point.at(0) == QLatin1Char(',') ? ',' : '.';
    const TTypedNumber r = ReadTypedNumber(s, sep, TTypedNumberKind::Whole);
    if (!r.IsNumber() || r.Value != std::trunc(r.Value)) return false;
    constexpr double lim = 9.2e18;
    v = r.Value >= lim   ? std::numeric_limits<int64_t>::max()
        : r.Value <= -lim ? -std::numeric_limits<int64_t>::max()
                          : static_cast<int64_t>(r.Value);
    return true;
}

} // namespace mv_fspinedit_detail

using namespace mv_fspinedit_detail;

void TMviFloatEditStyle::ConvertMinMax(std::string_view S) { ParaMinMaxFromStr(S, Min, Max); }

void TMviFSpinEditModel::SetFloatEditValues(const TMviFloatEditStyle& Style)
{
    FVal = Style;
    FUpDown.Visible = static_cast<int64_t>(FVal.Max) - FVal.Min > 10;
    FUpDown.Associated = FUpDown.Visible;
    if (FUpDown.Visible) {
        FUpDown.Min = FVal.Min;
        FUpDown.Max = FVal.Max;
        FUpDown.Inc = FVal.Inc;
    }
    FText = FVal.Val;
    FVal.Ident = ParaIniName(FVal.Ident);
    FVal.Section = ParaIniName(FVal.Section);
    Shown();
}

void TMviFSpinEditModel::SetLimits(int32_t Min, int32_t Max, int32_t Inc, int32_t /*Pos*/)
{
    FUpDown.Associated = true;
    FUpDown.Min = Min;
    FUpDown.Max = Max;
    FUpDown.Inc = Inc;
    SetPosition(Min);
}

void TMviFSpinEditModel::SetText(std::string t)
{
    if (t == FText) return;
    FText = std::move(t);
    // An up-down tied to the edit stands where the edit's text says, typed or set.
    int32_t pos = 0;
    if (FUpDown.Associated && PositionOfText(FText, pos)) FUpDown.Position = pos;
    Shown();
}

bool TMviFSpinEditModel::PositionOfText(const std::string& t, int32_t& pos) const
{
    const std::string s = Trim(t);
    for (int32_t i = 0, n = ItemsInStr(FValLst); i < n; ++i)
        if (SameTextAZ(ExtractSubStr(FValLst, i, CSepa), s)) {
            pos = i;
            return true;
        }
    int64_t v = 0;
    if (!TryWholeNumber(s, v) || v < FUpDown.Min || v > std::max(FUpDown.Min, FUpDown.Max)) return false;
    pos = static_cast<int32_t>(v);
    return true;
}

bool TMviFSpinEditModel::TextBeyondLimits() const
{
    int64_t v = 0;
    int32_t pos = 0;
    return FUpDown.Associated && TryWholeNumber(Trim(FText), v) && !PositionOfText(FText, pos);
}

bool TMviFSpinEditModel::TextTakesNoPosition() const
{
    int32_t pos = 0;
    return FUpDown.Associated && !PositionOfText(FText, pos);
}

std::string TMviFSpinEditModel::PositionTextOf(const std::string& t) const
{
    int32_t pos = 0;
    if (!FUpDown.Associated || !PositionOfText(t, pos)) return t;
    // A list entry as it stands in the list; a number as the up-down writes it.
    const std::string s = Trim(t);
    for (int32_t i = 0, n = ItemsInStr(FValLst); i < n; ++i)
        if (SameTextAZ(ExtractSubStr(FValLst, i, CSepa), s)) return ExtractSubStr(FValLst, i, CSepa);
    return std::to_string(pos);
}

std::string TMviFSpinEditModel::PositionText(int32_t pos) const
{
    // the list's entry, where it names the position
    if (pos >= 0 && pos < ItemsInStr(FValLst)) return ExtractSubStr(FValLst, pos, CSepa);
    return std::to_string(pos);
}

void TMviFSpinEditModel::SetPosition(int32_t V)
{
    FUpDown.Position = std::clamp(V, FUpDown.Min, std::max(FUpDown.Min, FUpDown.Max));
    if (FUpDown.Associated) FText = PositionText(FUpDown.Position);
    Shown();
}


void TMviFSpinEditModel::SetValInt(int32_t V)
{
    FVal.Val = std::to_string(V);
    SetPosition(V);
}

void TMviFSpinEditModel::SetIndLst(int32_t N)
{
    FIndLst = N;
    if (N >= 0 && N < ItemsInStr(FValLst)) SetText(ExtractSubStr(FValLst, N, CSepa));
}

bool TMviFSpinEditModel::ValueFits(const std::string& pasText) const
{
    double d = 0;
    if (TryStrToFloat(pasText, d, '.')) return true;
    // Entries of the value list and what the device itself gave are texts of this setting too.
    if (SameTextAZ(FText, FVal.Val)) return true;
    std::string lst = FValLst;
    while (!lst.empty())
        if (SameTextAZ(ExtractToChar(lst, CSepa), FText)) return true;
    return false;
}

std::string TMviFSpinEditModel::GetWriteCmd(bool Force)
{
    if (!Force && FFromStat && SameTextAZ(FVal.Val, FText)) return {};
    const std::string v = WinFltToPasFlt(FText);
    if (!CheckLineSafe(FVal.Ident, v)) return {};
    if (!ValueFits(v)) {
        Error("Der Wert %s von %s ist keine Zahl und wird nicht geschrieben", {FText, FVal.Ident});
        return {};
    }
    if (!Force) FPending = FText;
    return WriteLine(Force, FVal.WC, v);
}

void TMviFSpinEditModel::SetValue(const std::string& V)
{
    if (!ParaTextIsLineSafe(V)) ReportBadAnswer(FVal.Ident, V);
    FVal.Val = V;
    if (FWritePending && !EqualNumValues(FPending, V) && !SameTextAZ(FPending, V)) {
        ReportNotTaken(FVal.Ident, FPending, V);
        FText = FPending;
    } else {
        FText = V;
    }
    FWritePending = false;
    Shown();
}

void TMviFSpinEditModel::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteString(FVal.Section, FVal.Ident, WinFltToPasFlt(FText));
}

void TMviFSpinEditModel::ReadFromIni(const TMvIniFile& MI)
{
    if (FVal.Ident.empty()) return;
    SetText(MI.ReadString(FVal.Section, FVal.Ident, FText));
}

std::string TMviFSpinEditModel::PrintStr() const
{
    return ParaPrintLine(FVal.Ident, std::to_string(FUpDown.Position), ExcelSepa);
}

std::string TMviFSpinEditModel::GeneHint() const
{
    if (Develop())
        return fmt::format("{};{};{};{};{}-{}", ClassName(), FVal.Section, FVal.Ident, FVal.RC, FVal.Min, FVal.Max);
    return fmt::format("{} {}-{}", FVal.RC, FVal.Min, FVal.Max);
}

bool TMviFSpinEditModel::Changed() const { return !SameTextAZ(FVal.Val, FText); }

// --- widget ---

namespace mv_fspinedit_detail {

// The maximum length holds for what the user types, never for text the program sets (a value
// the device answered is shown whole, as it is written whole).
class TFSpinEditLength : public QValidator {
public:
    TFSpinEditLength(QObject* parent, const TMviFSpinEditModel& model, int len)
        : QValidator(parent), FModel(model), FLen(len)
    {
    }
    State validate(QString& input, int&) const override
    {
        // The model still holds the text before the change: shortening a longer text stays possible.
        return input.size() > FLen && input.size() > ToQ(FModel.Text()).size() ? Invalid : Acceptable;
    }

private:
    const TMviFSpinEditModel& FModel;
    int FLen;
};

} // namespace mv_fspinedit_detail

TMviFSpinEdit::TMviFSpinEdit(QWidget* parent) : TMviParaWidget<QLineEdit>(parent)
{
    FLabel = new QLabel(parent);
    FupDown = new TMvUpDown(parent);
    FupDown->hide();
    BindPara(FModel);
    // The model shows the new position (a list entry where there is one); the up-down only steps.
    FupDown->OnChanging = [this](int32_t v) {
        // A typed text that names no position is refused as on Return before any step: the step
        // would put another text over it without a word.
        if (text() != FAccepted && RefuseTextWithoutPosition()) return false;
        FModel.SetPosition(v);
        return true;
    };
    connect(this, &QLineEdit::textChanged, this, [this](const QString& t) {
        if (FSyncing) return;
        FTyping = true;
        FModel.SetText(FromQ(t));
        FTyping = false;
    });
    // A text that names no position (a whole number beyond the limits, a decimal, empty, letters)
    // is refused where it was typed, the rule said beside the field; the text (and the position
    // with it) goes back to the value held before the typing, which is what goes.
    connect(this, &QLineEdit::textEdited, this, [this] {
        if (FRefusal) FRefusal->hide();
    });
    connect(this, &QLineEdit::editingFinished, this, [this] {
        if (!RefuseTextWithoutPosition())
            if (const QString shown = ToQ(FModel.PositionTextOf(FromQ(text()))); shown != text()) {
                // Spaces or a pasted line end around the number, group marks in it ("1.000"):
                // the field shows the number that goes.
                setText(shown);
            }
        FAccepted = text();
    });
    SyncFromModel();
}

bool TMviFSpinEdit::RefuseTextWithoutPosition()
{
    if (!FModel.TextTakesNoPosition()) return false;
    const TMviUpDownState& u = FModel.UpDown();
    const QString typed = text().trimmed();
    // A number beyond the limits is named as it was read ("9.999" as 9999), never as typed.
    int64_t read = 0;
    TryWholeNumber(FromQ(typed), read);
    const QString point = QLocale().decimalPoint();
    const TTypedNumber two =
        ReadTypedNumber(FromQ(typed), point == QStringLiteral(",") ? ',' : '.', TTypedNumberKind::Whole);
    const QString why = two.State == TTypedNumber::TwoReadings
                            ? QStringLiteral("\"%1\" lässt sich zweifach lesen: als %2 (Tausendertrennzeichen) "
                                             "oder als %3 (Dezimalzeichen); bitte ohne Trennzeichen eingeben.")
                                  .arg(typed)
                                  .arg(two.Value, 0, 'f', 0)
                                  .arg(QLocale().toString(two.Other, 'g', 15))
                        : FModel.TextBeyondLimits()
                            ? QStringLiteral("Der Wert %1 liegt nicht zwischen %2 und %3.")
                                  .arg(read)
                                  .arg(u.Min)
                                  .arg(std::max(u.Min, u.Max))
                            : QStringLiteral("\"%1\" ist keine ganze Zahl zwischen %2 und %3.")
                                  .arg(typed)
                                  .arg(u.Min)
                                  .arg(std::max(u.Min, u.Max));
    setText(FAccepted);
    ShowRefusal(why + QStringLiteral(" Es bleibt %1.").arg(FAccepted));
    return true;
}

// A tool tip goes with the next click or focus change, which is how a field left with the mouse
// is left: the message is a label of the window below the field instead, there until the field
// is typed again.
void TMviFSpinEdit::ShowRefusal(const QString& text)
{
    QWidget* top = window();
    if (!FRefusal || FRefusal->parentWidget() != top) {
        delete FRefusal.data();
        FRefusal = new QLabel(top);
        FRefusal->setObjectName(QStringLiteral("lblSpinRefused"));
        FRefusal->setWordWrap(true);
        FRefusal->setStyleSheet(QStringLiteral(
            "QLabel { background: #FFF4CE; color: #000000; border: 1px solid #E0B000; padding: 3px; }"));
        connect(this, &QObject::destroyed, FRefusal, &QObject::deleteLater);
    }
    FRefusal->setText(text);
    FRefusal->setFixedWidth(std::max(width(), 260));
    FRefusal->adjustSize();
    QPoint at = mapTo(top, QPoint(0, height()));
    at.setX(std::clamp(at.x(), 0, std::max(0, top->width() - FRefusal->width())));
    FRefusal->move(at);
    FRefusal->raise();
    FRefusal->show();
}

TMviFSpinEdit::~TMviFSpinEdit()
{
    if (FLabel && !FLabel->parent()) delete FLabel;
    if (FupDown && !FupDown->parent()) delete FupDown;
}

void TMviFSpinEdit::SetFloatEditValues(const TMviFloatEditStyle& Style)
{
    PlaceParaWidget(*this, Style.Po);
    setValidator(Style.Len > 0 ? new mv_fspinedit_detail::TFSpinEditLength(this, FModel, Style.Len) : nullptr);
    FStyled = true;
    if (FLabel->parentWidget() != parentWidget()) FLabel->setParent(parentWidget());
    FLabel->setText(ToQ(Style.CapHin.Cap));
    FLabel->setBuddy(this);
    PlaceParaLabel(*FLabel, *this, Style.LPos);
    FLabel->show();
    FModel.SetFloatEditValues(Style);
}

void TMviFSpinEdit::SetLimits(int32_t Min, int32_t Max, int32_t Inc, int32_t Pos)
{
    FModel.SetLimits(Min, Max, Inc, Pos);
}

void TMviFSpinEdit::SyncUpDown()
{
    const TMviUpDownState& u = FModel.UpDown();
    FupDown->SetMin(u.Min);
    FupDown->SetMax(u.Max);
    FupDown->SetIncrement(u.Inc);
    // Placed beside the edit but not tied to its text: the model writes the text, so that a list
    // entry is not overwritten by the bare number.
    if (u.Associated && !FPlaced && parentWidget()) {
        FupDown->PlaceBeside(*this);
        FPlaced = true;
    }
    FupDown->SetPosition(u.Position);
    FupDown->setVisible(u.Visible && u.Associated && parentWidget());
}

void TMviFSpinEdit::SyncFromModel()
{
    FSyncing = true;
    SyncUpDown();
    const QString t = ToQ(FModel.Text());
    if (text() != t) setText(t);
    if (!FTyping) FAccepted = t;
    // A plain spin field without a style keeps the empty hint its creator gave.
    if (FStyled) setToolTip(ToQ(FModel.GeneHint()));
    ShowParaChanged(*this, FModel.Changed());
    FSyncing = false;
}

} // namespace mv

#include "moc_MviFSpinEdit.cpp"
