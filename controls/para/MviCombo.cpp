/*
 * Implements two list parameters, a combo box that selects one item and a list whose ticks form a
 * bit pattern, each as a model plus a Qt widget. In both models FVal.Val holds the reference value
 * while the selection or ticks hold what is shown; the difference decides whether an unforced
 * write is needed. Answers enter through SetValueByHdl, which tells item lists (S of 1) from
 * values and passes the latter to SetValue. User input goes from the widget's signal to the model,
 * and SyncFromModel brings the model's state back under the FSyncing guard.
 */
#include "MviCombo.h"

#include "MviParaWidgets.h"
#include "MvIniFile.h"
#include "MvQtText.h"

#include <QGroupBox>
#include <QLabel>

#include <fmt/format.h>

#include <algorithm>

namespace mv {

namespace mv_combo_detail {

void AppendSepaItems(std::string_view text, TStringList& items)
{
    // Split into a list of its own first, so that items already present keep their positions and
    // the new ones follow them.
    TStringList add;
    SepaStrToLst(text, add);
    for (const std::string& s : add) items.Add(s);
}

std::string ComboHint(const TMviParaModel& m, const TMviComboStyle& st)
{
    return m.Develop() ? fmt::format("{};{};{}", m.ClassName(), st.Sect, st.CMD.Ident) : st.CMD.CapHin.Hin;
}

std::string ComboReadCmd(const TMviParaModel& m, const TMviComboStyle& st)
{
    std::string s;
    // The list query comes before the value query because SetValue looks the value up in the
    // items. Its 1 corresponds to the S of 1 that SetValueByHdl treats as a list answer.
    if (!st.LstCmd.empty()) s = ParaCmdLine(m.Handle, 1, st.LstCmd) + std::string(CParaCrLf);
    return s + ParaCmdLine(m.Handle, 0, st.CMD.RC);
}

void ComboNames(TMviComboStyle& st)
{
    st.CMD.Ident = ParaIniName(st.CMD.Ident);
    st.Sect = ParaIniName(st.Sect);
}

} // namespace mv_combo_detail

using namespace mv_combo_detail;

// --- combo box ---

void TMviComboModel::SetComboValues(const TMviComboStyle& Style)
{
    FVal = Style;
    AppendSepaItems(FVal.TxtItm, FItems);
    // Needs the items filled in first: a start index outside the list becomes -1, no selection.
    FItemIndex = (FVal.Val >= 0 && FVal.Val < FItems.Count()) ? FVal.Val : -1;
    ComboNames(FVal);
    Shown();
}

void TMviComboModel::SetItemIndex(int32_t i)
{
    const int32_t v = (i >= 0 && i < FItems.Count()) ? i : -1;
    if (v == FItemIndex) return;
    FItemIndex = v;
    Shown();
}

std::string TMviComboModel::Text() const { return FItemIndex >= 0 ? FItems[FItemIndex] : std::string(); }

void TMviComboModel::SetItemList(const TStringList& SL)
{
    if (FListSetup) return;
    FListSetup = true;
    FItems = SL;
    FItemIndex = -1;
    Shown();
}

std::string TMviComboModel::GetReadCmd() const { return ComboReadCmd(*this, FVal); }

// Builds the value part of the write line; false means nothing may be sent. With the item "3:Fast"
// at position 0, SelTyp 0 gives the whole text, SelTyp 1 gives "0" and SelTyp 2 gives "3". A
// leading part that is not a number gives "0" for SelTyp 2.
bool TMviComboModel::ValueText(std::string& text) const
{
    switch (FVal.SelTyp) {
    case 0: text = Text(); return CheckLineSafe(FVal.CMD.Ident, text);
    case 1: text = std::to_string(FItemIndex); return true;
    case 2: {
        std::string s = Text();
        text = std::to_string(StrToIntDef(Trim(ExtractToChar(s, CColon)), 0));
        return true;
    }
    default: return false;
    }
}

std::string TMviComboModel::GetWriteCmd(bool Force)
{
    if (!Force && FFromStat && FItemIndex == FVal.Val) return {};
    // Tested before the selection, so a SelTyp without a write format leads to a read-back and not
    // to the error below.
    if (FVal.SelTyp < 0 || FVal.SelTyp > 2) return ReadBack(Force);
    // Without this stop, no selection would go out as "-1" for SelTyp 1 and as "0" for SelTyp 2.
    if (FItemIndex < 0) {
        Error("Für %s ist nichts ausgewählt: nichts geschrieben", {FVal.CMD.Ident});
        return {};
    }
    std::string text;
    if (!ValueText(text)) return {};
    // Set only after ValueText has succeeded, so a refused text leaves the earlier pending index
    // as it was. A forced write does not touch it either.
    if (!Force) FPending = FItemIndex;
    return WriteLine(Force, FVal.CMD.WC, text);
}

bool TMviComboModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    // False tells the caller that the answer belongs to another handle. From here on the answer
    // counts as taken, even if it is empty and changes nothing.
    if (H != Handle) return false;
    if (V.empty()) return true;
    if (S == 1) {
        if (FVal.LstCmd.empty()) return true;  // the write line's answer; the read-back confirms
        SepaStrToLst(V, FItems);
        // The old index means nothing in the new list. The selection stays empty until a value
        // answer or the user sets it.
        FItemIndex = -1;
        if (FItems.Count() > 0 && OnListToNeighbours) OnListToNeighbours(FItems);
        Shown();
        return true;
    }
    FFromStat = true;
    SetValue(V);
    return true;
}

void TMviComboModel::SetValue(const std::string& V)
{
    const std::string t = Trim(V);
    int32_t idx = -1;
    switch (FVal.SelTyp) {
    case 0: {
        const size_t p = t.find(CColon);
        // By text, the part after the first colon is looked up: "4:Slow" searches for "Slow". An
        // answer without a colon searches for an empty text.
        idx = FItems.IndexOf(p == std::string::npos ? std::string() : t.substr(p + 1));
        break;
    }
    case 1: {
        int32_t n = 0;
        if (!TryStrToInt(t, n)) n = 0;  // reported below
        if (n >= 0 && n < FItems.Count()) idx = n;
        break;
    }
    case 2: {
        std::string s = t;
        int32_t n = 0;
        // By number, "3:Fast" and a plain "3" both search the items for the number 3; without a
        // number idx stays -1.
        if (TryStrToInt(Trim(ExtractToChar(s, CColon)), n)) idx = SelItmByNumber(FItems, n);
        break;
    }
    default: break;
    }
    int32_t number = 0;
    // The second test is needed because an unreadable position was replaced by 0, which selects
    // the first item of a filled list and so would pass the idx test unnoticed.
    if (idx < 0 || (FVal.SelTyp == 1 && !TryStrToInt(t, number))) ReportBadAnswer(FVal.CMD.Ident, V);
    FVal.Val = idx;
    // Example: index 2 was sent and the answer means index 1. FVal.Val becomes 1 while the display
    // keeps 2, so Changed() holds and the next unforced write repeats it.
    if (FWritePending && FPending != idx) {
        ReportNotTaken(FVal.CMD.Ident, FPending >= 0 && FPending < FItems.Count() ? FItems[FPending] : "", t);
        FItemIndex = FPending;
    } else {
        FItemIndex = idx;
    }
    FWritePending = false;
    Shown();
}

void TMviComboModel::WriteToIni(TMvIniFile& MI) const { MI.WriteInteger(FVal.Sect, FVal.CMD.Ident, FItemIndex); }

void TMviComboModel::ReadFromIni(const TMvIniFile& MI)
{
    const int32_t v = MI.ReadInteger(FVal.Sect, FVal.CMD.Ident, 0);
    // A stored 9 in a list of four items selects index 3, and a missing key selects the first. The
    // empty list is handled apart because std::clamp requires its upper bound not to be below the
    // lower one.
    SetItemIndex(FItems.Count() == 0 ? -1 : std::clamp(v, 0, FItems.Count() - 1));
}

std::string TMviComboModel::GeneHint() const { return ComboHint(*this, FVal); }

// --- bit list ---

void TMviChkLstModel::SetComboValues(const TMviComboStyle& Style)
{
    FVal = Style;
    TStringList add;
    SepaStrToLst(FVal.TxtItm, add);
    for (const std::string& s : add) FItems.push_back({s, false, false});
    // Sends the start pattern through the same path as a device answer, which ticks the items just
    // added.
    SetValue(std::to_string(FVal.Val));
    // The header goes in at row 0 last. It carries no bit, so row 1 is bit 0 of the pattern.
    FItems.insert(FItems.begin(), TItem{CheckItem(FVal.CMD.CapHin.Cap, CEmpty), false, true});
    ComboNames(FVal);
    Shown();
}

void TMviChkLstModel::SetItemChecked(int32_t i, bool on)
{
    // Rows count the header, as in the widget. A header is refused because its tick would not
    // appear in the pattern.
    if (i < 0 || i >= static_cast<int32_t>(FItems.size()) || FItems[i].Header) return;
    if (FItems[i].Checked == on) return;
    FItems[i].Checked = on;
    Shown();
}

// Bits are numbered over the items without headers: a header followed by ticked, clear, ticked
// gives 1 + 4 = 5. The modulo keeps the shift below 32, since a wider one is undefined; a 33rd
// item therefore shares bit 0 with the first.
uint32_t TMviChkLstModel::GetPattern() const
{
    uint32_t v = 0;
    uint32_t k = 0;
    for (const TItem& it : FItems) {
        if (it.Header) continue;
        if (it.Checked) v |= 1u << (k % 32);
        ++k;
    }
    return v;
}

// Reverse of GetPattern with the same numbering: 5 ticks the first and third items and clears the
// second.
void TMviChkLstModel::SetPattern(uint32_t V)
{
    uint32_t k = 0;
    for (TItem& it : FItems) {
        if (it.Header) continue;
        it.Checked = (V >> (k % 32)) & 1u;
        ++k;
    }
    Shown();
}

void TMviChkLstModel::SetItemList(const TStringList& SL)
{
    if (FListSetup) return;
    FListSetup = true;
    FItems.clear();
    for (const std::string& s : SL) FItems.push_back({s, false, false});
    Shown();
}

std::string TMviChkLstModel::GetReadCmd() const { return ComboReadCmd(*this, FVal); }

std::string TMviChkLstModel::GetWriteCmd(bool Force)
{
    const uint32_t pattern = GetPattern();
    if (!Force && FFromStat && pattern == static_cast<uint32_t>(FVal.Val)) return {};
    if (!Force) FPending = pattern;
    // Sent as a signed number, the form SetValue parses. With only bit 31 set the text is
    // "-2147483648".
    return WriteLine(Force, FVal.CMD.WC, std::to_string(static_cast<int32_t>(pattern)));
}

bool TMviChkLstModel::SetValueByHdl(const std::string& V, uint64_t H, uint64_t S)
{
    if (H != Handle) return false;
    if (V.empty()) return true;
    if (S == 1) {
        if (FVal.LstCmd.empty()) return true;  // the write line's answer
        // The item list: the header stays, the items follow the answer.
        TStringList lst;
        SepaStrToLst(V, lst);
        std::erase_if(FItems, [](const TItem& it) { return !it.Header; });
        for (const std::string& s : lst) FItems.push_back({s, false, false});
        // The new items start unticked, so the reference pattern is applied again; ticks not yet
        // confirmed are replaced by it.
        SetPattern(static_cast<uint32_t>(FVal.Val));
        return true;
    }
    FFromStat = true;
    SetValue(V);
    return true;
}

void TMviChkLstModel::SetValue(const std::string& V)
{
    int32_t v = 0;
    if (!TryStrToInt(Trim(V), v)) {
        // An answer that is not a number is reported and then handled as pattern 0.
        v = 0;
        ReportBadAnswer(FVal.CMD.Ident, V);
    }
    FVal.Val = v;
    // Example: 5 was sent and 4 comes back. FVal.Val becomes 4, the ticks show 5 again, and the
    // difference makes the next unforced write go out.
    if (FWritePending && FPending != static_cast<uint32_t>(v)) {
        ReportNotTaken(FVal.CMD.Ident, fmt::format("{:X}", FPending), fmt::format("{:X}", static_cast<uint32_t>(v)));
        SetPattern(FPending);
    } else {
        SetPattern(static_cast<uint32_t>(v));
    }
    FWritePending = false;
}

std::string TMviChkLstModel::GetValueByID(int32_t I) const
{
    return I == FVal.ID ? fmt::format("{:X}", GetPattern()) : std::string();
}

void TMviChkLstModel::WriteToIni(TMvIniFile& MI) const
{
    MI.WriteInteger(FVal.Sect, FVal.CMD.Ident, static_cast<int32_t>(GetPattern()));
}

void TMviChkLstModel::ReadFromIni(const TMvIniFile& MI)
{
    SetPattern(static_cast<uint32_t>(MI.ReadInteger(FVal.Sect, FVal.CMD.Ident, 0)));
}

std::string TMviChkLstModel::PrintStr() const
{
    return ParaPrintLine(FVal.CMD.Ident, fmt::format("{:X}", GetPattern()), ExcelSepa);
}

std::string TMviChkLstModel::GeneHint() const { return ComboHint(*this, FVal); }

// --- widgets ---

TMviCombo::TMviCombo(QWidget* parent) : TMviParaWidget<QComboBox>(parent)
{
    setEditable(false);
    FCmbLab = new QLabel(parent);
    BindPara(FModel);
    // Hands a received list to the other combo boxes directly inside the same group box.
    // SetItemList does not call this callback in turn, so the lists are not passed round in
    // circles; a neighbour that already took one ignores it.
    FModel.OnListToNeighbours = [this](const TStringList& list) {
        auto* box = qobject_cast<QGroupBox*>(parentWidget());
        if (!box) return;
        for (TMviCombo* c : box->findChildren<TMviCombo*>(QString(), Qt::FindDirectChildrenOnly))
            if (c != this) c->SetItemList(list);
    };
    connect(this, &QComboBox::currentIndexChanged, this, [this](int i) {
        if (!FSyncing) FModel.SetItemIndex(i);
    });
}

TMviCombo::~TMviCombo()
{
    // A label with a parent is deleted by that parent; only one without is deleted here.
    if (FCmbLab && !FCmbLab->parent()) delete FCmbLab;
}

void TMviCombo::SetComboValues(const TMviComboStyle& Style)
{
    PlaceParaWidget(*this, Style.Po);
    // The box may have been given another parent since construction, and the label must follow it.
    // setParent hides a widget, which is why show() is called below.
    if (FCmbLab->parentWidget() != parentWidget()) FCmbLab->setParent(parentWidget());
    FCmbLab->setText(ToQ(Style.CMD.CapHin.Cap));
    FCmbLab->setBuddy(this);
    PlaceParaLabel(*FCmbLab, *this, Style.LPos);
    FCmbLab->show();
    FModel.SetComboValues(Style);
}

void TMviCombo::hidePopup()
{
    QComboBox::hidePopup();
    ShowParaChanged(*FCmbLab, FModel.Changed());
}

void TMviCombo::SyncFromModel()
{
    // clear, addItem and setCurrentIndex can emit currentIndexChanged; without the flag these
    // passing indexes would be written into the model as the user's choice.
    FSyncing = true;
    const TStringList& items = FModel.Items();
    bool same = count() == items.Count();
    for (int i = 0; same && i < count(); ++i) same = itemText(i) == ToQ(items[i]);
    // Refilled only if a text or the count differs, so a mere change of selection leaves the
    // entries alone.
    if (!same) {
        clear();
        for (const std::string& s : items) addItem(ToQ(s));
    }
    setCurrentIndex(FModel.ItemIndex());
    setToolTip(ToQ(FModel.GeneHint()));
    ShowParaChanged(*FCmbLab, FModel.Changed());
    FSyncing = false;
}

TMviChkLstBox::TMviChkLstBox(QWidget* parent) : TMviParaWidget<QListWidget>(parent)
{
    BindPara(FModel);
    connect(this, &QListWidget::itemChanged, this, [this](QListWidgetItem* it) {
        // itemChanged also fires for text, font and flags, which SyncFromModel sets row by row;
        // the guard keeps half-filled rows out of the model.
        if (!FSyncing) FModel.SetItemChecked(row(it), it->checkState() == Qt::Checked);
    });
}

void TMviChkLstBox::SetComboValues(const TMviComboStyle& Style)
{
    PlaceParaWidget(*this, Style.Po);
    if (QWidget* p = parentWidget()) {
        const QRect r = p->contentsRect();
        // QRect::right() and bottom() are the last pixel inside, hence the + 1: with left 0 and
        // width 200, right() is 199 and a 50 wide list starts at 150.
        switch (Style.Algn) {
        case alTop: setGeometry(r.left(), r.top(), r.width(), height()); break;
        case alBottom: setGeometry(r.left(), r.bottom() + 1 - height(), r.width(), height()); break;
        case alLeft: setGeometry(r.left(), r.top(), width(), r.height()); break;
        case alRight: setGeometry(r.right() + 1 - width(), r.top(), width(), r.height()); break;
        case alClient: setGeometry(r); break;
        default: break;
        }
    }
    FModel.SetComboValues(Style);
}

void TMviChkLstBox::SyncFromModel()
{
    FSyncing = true;
    const auto& items = FModel.Items();
    if (count() != static_cast<int>(items.size())) {
        clear();
        for (size_t i = 0; i < items.size(); ++i) addItem(QString());
    }
    for (int i = 0; i < count(); ++i) {
        QListWidgetItem* it = item(i);
        const auto& m = items[static_cast<size_t>(i)];
        it->setText(ToQ(m.Text));
        QFont f = font();
        f.setBold(m.Header);
        it->setFont(f);
        if (m.Header) {
            // Rows are reused, so a header must lose the check state of an earlier item; with no
            // data in that role, no box is drawn.
            it->setFlags(Qt::ItemIsEnabled);
            it->setData(Qt::CheckStateRole, QVariant());
        } else {
            it->setFlags(Qt::ItemIsEnabled | Qt::ItemIsUserCheckable | Qt::ItemIsSelectable);
            it->setCheckState(m.Checked ? Qt::Checked : Qt::Unchecked);
        }
    }
    setToolTip(ToQ(FModel.GeneHint()));
    ShowParaChanged(*this, FModel.Changed());
    FSyncing = false;
}

} // namespace mv

#include "moc_MviCombo.cpp"
