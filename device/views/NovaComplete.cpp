/*
 * Shows one group of values from the latest record of a live stream as a table, decoding each cell
 * from the record's bytes when the view asks for it. A click on a tree entry stops a running
 * stream, unpacks the entry's tag, derives the fields, rows and columns from the device layouts
 * and then starts the stream of that data object. The tag, field list, column list and row count
 * describe one layout and have to be replaced together. An arriving record leads through
 * UpdateGrid to the model, which asks StreamGetValue and so NovaGridCell for the text. After a
 * lost link the old bytes stay readable and the cells turn grey.
 */
#include "NovaComplete.h"

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvNovaStructClasses.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "NovaVisuDecode.h"

#include <QAbstractTableModel>
#include <QBoxLayout>
#include <QClipboard>
#include <QGuiApplication>
#include <QHeaderView>
#include <QLabel>
#include <QMouseEvent>
#include <QScrollArea>
#include <QTableView>
#include <QTreeWidget>

#include <fmt/printf.h>

#include <algorithm>
#include <set>

namespace mv {

namespace mv_novacomplete_detail {

// The grid over the last stream record: it holds no values, it asks the window for each cell.
class TCompleteGridModel : public QAbstractTableModel {
public:
    // The window is both the QObject parent and the source of all values. FormDestroy deletes the
    // model before the window's lists are cleared.
    TCompleteGridModel(TFormComplete* form) : QAbstractTableModel(form), F(form) {}
    // A table has no child rows, so a valid parent index has to answer 0 here and in columnCount.
    int rowCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : F->RowCount(); }
    int columnCount(const QModelIndex& p = {}) const override { return p.isValid() ? 0 : int(F->Cols().size()); }
    QVariant data(const QModelIndex& i, int role) const override
    {
        if (role == Qt::DisplayRole) return F->StreamGetValue(i.column(), i.row());
        // The column index is used unchecked, so it has to belong to the current layout; Reset
        // after each change of the columns keeps it so. Value columns (Tag 1) are right-aligned,
        // label columns keep the default.
        if (role == Qt::TextAlignmentRole && F->Cols()[size_t(i.column())].Tag == 1)
            return QVariant(Qt::AlignRight | Qt::AlignVCenter);
        return {};
    }
    QVariant headerData(int s, Qt::Orientation o, int role) const override
    {
        if (o == Qt::Horizontal && role == Qt::DisplayRole && s >= 0 && s < int(F->Cols().size()))
            return ToQ(F->Cols()[size_t(s)].Header);
        return {};
    }
    // An old record's cells are shown greyed.
    Qt::ItemFlags flags(const QModelIndex&) const override
    {
        // Without ItemIsEnabled the view paints the cell with its disabled colours, which gives
        // the grey without a delegate or a colour role.
        return F->Stale() ? Qt::ItemIsSelectable : Qt::ItemIsEnabled | Qt::ItemIsSelectable;
    }
    // For a new layout. The window has already replaced its lists, so nothing happens between the
    // two calls; they make the view drop its indexes and ask for the counts again.
    void Reset()
    {
        beginResetModel();
        endResetModel();
    }
    // For new values in an unchanged layout: dataChanged leaves selection and scroll position
    // alone, which a reset would not. With no rows or no columns the lower right index would be
    // built from -1, hence the guard.
    void Refresh()
    {
        if (rowCount() > 0 && columnCount() > 0) emit dataChanged(index(0, 0), index(rowCount() - 1, columnCount() - 1));
    }

private:
    TFormComplete* F;
};

// The class record of a data object in the old or the new format.
const TNovaRecInfo* ClassRecOf(TDataObj obj, bool newFormat)
{
    const char* name = nullptr;
    // The one-second object and the two interval objects share one class record, so a change to
    // its layout reaches all three.
    switch (obj) {
    case tc_10t_t: name = newFormat ? "c_10t_t_V2_2" : "c_10t_t_V1_0"; break;
    case tc_150t_t: name = newFormat ? "c_150t_t_V2_2" : "c_150t_t_V1_0"; break;
    case tc_10min_t: name = newFormat ? "c_10min_t_V2_2" : "c_10min_t_V1_0"; break;
    case tc_2h_t: name = newFormat ? "c_2h_t_V2_2" : "c_2h_t_V1_0"; break;
    case tc_t_1:
    case tc_s_t_2:
    case tc_s_t_3: name = newFormat ? "c_s_t_V2_2" : "c_s_t_V1_0"; break;
    // This object has a single layout, so the format flag plays no part.
    case tc_10s_t: name = "c_10s_t"; break;
    case tc_osc_dta_t: name = newFormat ? "c_osc_dta_t_V2_2" : "c_osc_dta_t_V1_0"; break;
    // A null record makes NovaGridFields return no fields, and the fixed-size tables then show
    // rows without values.
    default: return nullptr;
    }
    return FindNovaRecInfo(name);
}

// Sub-records whose rows are read by element type, and the other groups of the value table.
bool ByType(TNovaStruct s)
{
    // Membership decides the layout in NovaGridLayout. NovaGridCell uses the same test but takes
    // ssu_stat_t and ssp_std_t out of it, so a new entry here needs a look at both.
    switch (s) {
    case ssu_std_t:
    case ssu_stat_t:
    case ssu_2h_t:
    case ssu_s_t:
    case ssi_std_t_V1_0:
    case ssi_std_t_V2_2:
    case ssi_s_t_V1_0:
    case ssi_s_t_V2_2:
    case ssp_std_t:
    case sstmp_t_V2_2: return true;
    default: return false;
    }
}
bool IsExt(TNovaStruct s) { return s == ssu_ext_t || s == ssi_ext_t || s == ssp_ext_t; }
bool IsFrqBand(TNovaStruct s) { return s == ssu_fb_t || s == ssi_fb_t; }
bool IsOsc(TNovaStruct s) { return s == ssosc_dta_t_V1_0 || s == ssosc_dta_t_V2_2; }

// How far the samples of an old-format oscillogram record stand behind where its class record
// puts them (40): a device of record version 1 sends the longer header of version 2 (60). The
// record tells which: the header ends with the sample count and rate, and that many samples
// fill the rest of the record.
int64_t OldOscHeaderShift(TByteSpan Rec)
{
    constexpr uint32_t CShort = offsetof(c_osc_dta_t_V1_0, data), CLong = offsetof(c_osc_dta_t_V2_0, data);
    // Each candidate header is tested against the record's own length. For the long one the count
    // is read at byte 60 - 8 = 52, and if 60 bytes plus that many samples give exactly the record
    // size, the answer is 60 - 40 = 20. The 64-bit product keeps a damaged count from wrapping
    // into a size that happens to match.
    for (uint32_t header : {CShort, CLong}) {
        uint32_t count = 0;
        if (Rec.size() >= header && ReadRec(Rec, count, header - 8) &&
            Rec.size() == header + uint64_t(count) * sizeof(osc_dta_t_V1_0))
            return int64_t(header) - CShort;
    }
    // Neither header fits, so the positions of the class record are used unchanged.
    return 0;
}

// 1.5 becomes "1.500" and then "1.5"; 2 becomes "2.000", "2." and then "2"; -0.0001 becomes
// "-0.000", "-0" and then "0".
std::string Float3(double v)
{
    // "0.###": at most three decimals, no trailing zeros.
    std::string s = fmt::sprintf("%.3f", v);
    // Zeros are stripped only behind a decimal point; texts such as "inf" or "nan" have none and
    // pass unchanged.
    if (s.find('.') != std::string::npos) {
        while (!s.empty() && s.back() == '0') s.pop_back();
        if (!s.empty() && s.back() == '.') s.pop_back();
    }
    if (s == "-0") s = "0";
    // The user's separator goes in last, because the stripping above looks for a point.
    const char dec = UserFormatSettings().DecimalSeparator;
    for (char& c : s)
        if (c == '.') c = dec;
    return s;
}

// The seconds are converted with a fraction of 0, and the record's fraction is then appended after
// a colon as the plain number it holds, neither scaled nor padded.
std::string ExtTime(const ext_t& e)
{
    const TDateTime dt = TMvTimeProgs::NovaTS_to_DateTime(tmStamp_t{e.time.soc, 0});
    return fmt::sprintf("%s:%u", DateTimeToStr(dt, UserFormatSettings()), e.time.fracsec);
}

// A negative offset is refused before the cast, which would turn it into a huge unsigned position.
template <class T>
bool ReadAt(TByteSpan rec, int64_t off, T& v)
{
    return off >= 0 && ReadRec(rec, v, size_t(off));
}

} // namespace mv_novacomplete_detail

using namespace mv_novacomplete_detail;

// =============================================================================================
// Fields, layout and cells

std::string NovaFieldModelType(const TNovaFieldInfo& F)
{
    // The name of a float array follows from its length alone: 51 entries are "THrm", 50 "TIHrm",
    // 49 "TPhase" and 35 "TFrqBand". NovaGridFields selects fields by these names, so a layout
    // with another array of such a length would be listed among them.
    switch (F.Kind) {
    case nfkFloat32:
        switch (F.Count) {
        case 1: return "Single";
        case 51: return "THrm";
        case 50: return "TIHrm";
        case 49: return "TPhase";
        case 35: return "TFrqBand";
        default: return "array";
        }
    case nfkFloat64: return F.Count == 1 ? "Double" : "array";
    case nfkInt32: return F.Count == 1 ? "Integer" : "array";
    case nfkUInt32: return F.Count == 1 ? "Cardinal" : "array";
    case nfkUInt16: return F.Count == 1 ? "Word" : "array";
    case nfkUInt8: return F.Count == 1 ? "Byte" : "array";
    case nfkRec:
        if (!F.Sub) return {};
        if (F.Count == 1) return F.Sub->Name;
        // 49 extreme values in a row form a harmonics series of their own; another count above one
        // is just an array.
        if (F.Count == 49 && std::string_view(F.Sub->Name) == "ext_t") return "TExtHarm";
        return "array";
    }
    return {};
}

std::string NovaGridCaption(const TGridRec& R) { return R.Unt.empty() ? R.Symb : R.Symb + " [" + R.Unt + "]"; }

std::string NovaSeriesUnit(TNovaStrucTyp Typ, const std::string& Symb,
                           const std::function<bool(const std::string&, std::string&, TMvValGrp&)>& Look)
{
    // Both bounds are included and match the array lengths: 0..50 gives 51 members, 0..49 gives
    // 50, 2..50 gives 49 and 1..35 gives 35.
    int first = 0, last = 0;
    switch (Typ) {
    case stTHrm: first = 0, last = 50; break;
    case stTIHrm: first = 0, last = 49; break;
    case stTPhase: first = 2, last = 50; break;
    case stTFrqBand: first = 1, last = 35; break;
    default: return {};
    }
    // The records name the neutral conductor "n", the dictionary "0".
    std::string base = Symb;
    // "unfb" becomes "u0fb", so the first band is looked up as "u0fb1". The letter in front is
    // checked so that other names with an n in second place stay as they are.
    if (base.size() > 1 && base[1] == 'n' && (base[0] == 'u' || base[0] == 'i')) base[1] = '0';
    std::string unit;
    // Tells "no member seen yet" from a first member whose unit is empty.
    bool found = false;
    for (int k = first; k <= last; ++k) {
        std::string u;
        TMvValGrp grp{};
        // Members the dictionary does not name are skipped; one named member is enough to give the
        // series its unit.
        if (!Look(base + std::to_string(k), u, grp)) continue;
        // One voltage harmonic settles it, whatever the members before it said, since one unit
        // cannot label both volts and percent.
        if (grp == valhrmuo || grp == valhrmue) return {};
        if (found && u != unit) return {};
        unit = u, found = true;
    }
    return unit;
}

// Works in two steps: find where the sub-record lies in the class record, then take those of its
// fields that have the entry's element type. A sub-record at byte 100 with a field at byte 8 gives
// the offset 108 from the start of the stream record.
std::vector<TGridRec> NovaGridFields(const TNovaTag& Tag, bool NewFormat)
{
    std::vector<TGridRec> out;
    const TNovaRecInfo* cls = ClassRecOf(Tag.NovaDataObj, NewFormat);
    if (!cls) return out;
    const std::string strucName(GetNovaStructNam(Tag.NovaStruc));
    const TNovaFieldInfo* pos = nullptr;
    // The first field of the sub-record's type wins; a second one of the same type would not be
    // reached.
    for (const TNovaFieldInfo& f : cls->Fields)
        if (SameTextAZ(NovaFieldModelType(f), strucName)) {
            pos = &f;
            break;
        }
    const TNovaRecInfo* sub = FindNovaRecInfo(strucName);
    // An unknown sub-record, or one the class record does not contain, gives an empty list and no
    // error.
    if (!pos || !sub) return out;
    const std::string_view typ = GetNovaStrucTypNam(Tag.NovaStrucTyp);
    // The record's order is kept, and the table's rows or columns follow it. The unit stays empty
    // here; FillStringList adds it.
    for (const TNovaFieldInfo& f : sub->Fields)
        if (SameTextAZ(NovaFieldModelType(f), typ))
            out.push_back({f.Name, int32_t(pos->Offset + f.Offset), f.Kind, {}});
    return out;
}

void NovaGridLayout(const TNovaTag& Tag, const std::vector<TGridRec>& Fields, int32_t& Rows,
                    std::vector<TGridCol>& Cols)
{
    const int32_t n = int32_t(Fields.size());
    const TNovaStruct s = Tag.NovaStruc;
    const TNovaStrucTyp t = Tag.NovaStrucTyp;
    // The caller hands in its live list, so the previous entry's columns have to go before new
    // ones are appended.
    Cols.clear();
    // One row per array index and one column per field, with a narrow label column in front.
    // NovaGridCell therefore finds the field of a column at Col - 1.
    auto perEntry = [&](int32_t rows, const char* label) {
        Rows = rows;
        Cols.push_back({label, 30, 0});
        for (const TGridRec& r : Fields) Cols.push_back({NovaGridCaption(r), 150, 1});
    };
    // One row per field. The first header is the label column (Tag 0), the others hold values (Tag
    // 1).
    auto named = [&](std::initializer_list<const char*> headers) {
        Rows = n;
        bool first = true;
        for (const char* h : headers) {
            Cols.push_back({h, 150, first ? 0 : 1});
            first = false;
        }
    };
    if (ByType(s)) {
        switch (t) {
        // A polar field holds two numbers, so it fills two value columns of one row.
        case stPol_t: named({"Bezeichner", "Betrag", "Phase"}); break;
        case stTPhase: perEntry(49, "Phase"); break;
        case stTHrm: perEntry(51, "Harmonische"); break;
        case stTIHrm: perEntry(50, "Harmonische"); break;
        default: named({"Bezeichner", "Value"}); break;
        }
    } else if (s == ssu_10t_t || s == ssu_150t_t) {
        named({"Bezeichner", "Value"});
    } else if (IsFrqBand(s)) {
        perEntry(35, "FrqBand");
    } else if (s == ssu_ext_t && t == stTExtHarm) {
        // Has to be tested before the general extreme-value branch, which matches ssu_ext_t as
        // well. The seven headers are fixed while the cells read Fields[Col - 1], so their order
        // has to follow the order of the fields in the record.
        Rows = 49;
        Cols.push_back({"", 150, 0});
        for (const char* h : {"u1E / u1N", "u2E / u2N", "u3E / u3N", "u0E / uNE", "u12", "u23", "u31"})
            Cols.push_back({h, 200, 1});
    } else if (IsExt(s)) {
        named({"", "Time", "Value"});
    } else if (s == ssw_t) {
        named({"", "Time"});
    } else {
        named({"", "Value"});
    }
}

std::string NovaGridCell(const TNovaTag& Tag, const std::vector<TGridRec>& Fields, bool NewFormat, TByteSpan Rec,
                         int32_t Col, int32_t Row, int32_t Kind)
{
    const int32_t n = int32_t(Fields.size());
    const TNovaStrucTyp t = Tag.NovaStrucTyp;
    const TNovaStruct s = Tag.NovaStruc;
    if (Row < 0 || Col < 0) return {};
    // Label columns are answered without touching the record.
    if (Kind == 0) {
        switch (t) {
        case stSingle:
        case stDouble:
        case stExt_t:
        case stPol_t: return Row < n ? NovaGridCaption(Fields[size_t(Row)]) : std::string();
        // Harmonic angles begin at the second order: row 0 is labelled "2" and row 48, the last,
        // "50".
        case stTPhase: return std::to_string(Row + 2);
        case stTHrm:
        case stTIHrm:
        case stTFrqBand:
        case stTExtHarm: return std::to_string(Row);
        default: return {};
        }
    }
    // A null result for a row or column without a field ends in an empty cell in each branch
    // below.
    auto entry = [&](int32_t k) -> const TGridRec* { return k >= 0 && k < n ? &Fields[size_t(k)] : nullptr; };
    // A missing field or a read beyond the record's end gives an empty text, so that it cannot be
    // taken for a measured 0.
    auto floatAt = [&](const TGridRec* e, int64_t add) -> std::string {
        float v = 0;
        return e && ReadAt(Rec, int64_t(e->Offs) + add, v) ? Float3(v) : std::string();
    };
    // These two groups are in ByType for their layout but hold plain floats, which the next branch
    // reads whatever the element type is.
    if (ByType(s) && s != ssu_stat_t && s != ssp_std_t) {
        switch (t) {
        case stSingle: return floatAt(entry(Row), 0);
        // The amount is the first float of the pair and the phase follows 4 bytes later.
        case stPol_t: return Col == 1 ? floatAt(entry(Row), 0) : Col == 2 ? floatAt(entry(Row), 4) : std::string();
        case stTPhase:
        case stTHrm:
        // Here the column picks the field and the row the array index: Col 2, Row 3 reads
        // Fields[1] at 3 * 4 = 12 bytes past its start.
        case stTIHrm: return floatAt(entry(Col - 1), 4 * int64_t(Row));
        default: return {};
        }
    }
    if (s == ssu_stat_t || s == ssp_std_t || s == ssc_10s_f || s == ssu_10t_t || s == ssu_150t_t)
        return floatAt(entry(Row), 0);
    if (IsFrqBand(s)) return floatAt(entry(Col - 1), 4 * int64_t(Row));
    // The series puts time and value into one cell; single extreme values have a column for each.
    if (IsExt(s)) {
        ext_t e{};
        if (t == stTExtHarm) {
            const TGridRec* g = entry(Col - 1);
            // The entries follow each other every 12 bytes, so row 5 starts 60 bytes after the
            // field.
            if (!g || !ReadAt(Rec, int64_t(g->Offs) + 12 * int64_t(Row), e)) return {};
            return fmt::sprintf("%s - %s", ExtTime(e), FloatToStr(e.value));
        }
        const TGridRec* g = entry(Row);
        if (!g || !ReadAt(Rec, g->Offs, e)) return {};
        if (Col == 1) return ExtTime(e);
        if (Col == 2) return Float3(e.value);
        return {};
    }
    if (s == ssw_t) {
        // Energies are stored as doubles, so the float reader above cannot serve them.
        double v = 0;
        const TGridRec* g = entry(Row);
        return g && ReadAt(Rec, g->Offs, v) ? Float3(v) : std::string();
    }
    if (IsOsc(s))
        return floatAt(entry(Row), NewFormat ? 48 * int64_t(Col) : OldOscHeaderShift(Rec) + 44 * int64_t(Col));
    return {};
}

// =============================================================================================
// The window

TFormComplete::TFormComplete(QWidget* owner, TMvEventLoop* loop) : TFormLayout(owner, loop) { FormCreate(); }

// FormDestroy can be called from outside before this; its flag makes the second run do nothing.
TFormComplete::~TFormComplete() { FormDestroy(); }

void TFormComplete::FormCreate()
{
    setObjectName(QStringLiteral("FormComplete"));
    SetShowCheckboxes(false);
    SetCapt("Komplett-Darstellung");
    FModel = new TCompleteGridModel(this);
    GridData->setModel(FModel);
    GridData->verticalHeader()->hide();
    GridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    // The right button copies the table; the record view's event menu has no place here.
    GridData->setContextMenuPolicy(Qt::NoContextMenu);
    // Mouse presses on a table reach its viewport, not the table view itself, so that is where the
    // filter has to sit.
    GridData->viewport()->installEventFilter(this);
    ScrollPaintBox->installEventFilter(this);
    SwitchGridPB(false);
    lblLinkLost = NewLinkLostLine(PanPaintBox);
    // The cast relies on the panel having a box layout. Index 0 puts the line in front of the
    // table.
    static_cast<QBoxLayout*>(PanPaintBox->layout())->insertWidget(0, lblLinkLost);
}

void TFormComplete::FormDestroy()
{
    if (FCompleteDestroyed) return;
    FCompleteDestroyed = true;
    // The view asks its model while it goes; neither may outlive the lists they read.
    GridData->setModel(nullptr);
    // The model is also a child of the window; deleting it here takes it off the child list, so Qt
    // does not delete it again.
    delete FModel;
    FModel = nullptr;
    FGridLst.clear();
    FCols.clear();
    FRows = 0;
    TFormLayout::FormDestroy();
}

// Without a device the old format is assumed. It is asked anew for each cell, so layout and cells
// agree as long as the device's version does not change in between.
bool TFormComplete::NewFormat() const { return FComUnit && FComUnit->Rev().VerNum >= 2; }

// The tree is rebuilt on both connecting and disconnecting, because its entries carry sub-record
// kinds that depend on the device's record version.
void TFormComplete::ConnEst(TSender Sender, bool Connected)
{
    TFormLayout::ConnEst(Sender, Connected);
    if (Connected && FStale) {
        // a new session: what comes now is live again
        FStale = false;
        lblLinkLost->hide();
        GridData->viewport()->update();
    }
    FillTreeView();
}

// No model reset is needed: flags() reads FStale while painting, so a repaint of the viewport
// greys the cells.
void TFormComplete::LinkLost()
{
    // The last record stays for reading, marked as old.
    FStale = true;
    ShowLinkLost(lblLinkLost);
    GridData->viewport()->update();
}

TTreeViewItem* TFormComplete::Group(TTreeViewItem* Parent, const char* Caption)
{
    TTreeViewItem* g = NewNode(QString::fromUtf8(Caption), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
    g->Tag = 0;
    Parent->addChild(g);
    return g;
}

// Packs data object, sub-record and element type into the low 24 bits of the node's tag.
// ClickTreeView unpacks them with the same mask, so the three have to fit into those bits. The
// zeroed start value keeps the unused bits defined.
TTreeViewItem* TFormComplete::Entry(TTreeViewItem* Parent, const char* Caption, TDataObj Obj, TNovaStruct Struc,
                                    TNovaStrucTyp Typ)
{
    TTreeViewItem* e = NewNode(QString::fromUtf8(Caption), imgMonitor,
                               static_cast<TTreeViewItem::TItemHandler>(&TFormComplete::ClickTreeView));
    TNovaVari v{};
    v.vaTag = TNovaTag{Obj, Struc, Typ};
    e->Tag = v.vaInt & 0xFFFFFF;
    Parent->addChild(e);
    return e;
}

void TFormComplete::FillTreeView()
{
    // The previous state is kept and restored at the end, so a caller that has already blocked the
    // signals finds them still blocked.
    const bool blocked = TreeViewOpti->blockSignals(true);
    // Deleting the root takes its whole subtree out of the tree; other top-level nodes stay.
    if (FStreamTreeView) {
        delete FStreamTreeView;
        FStreamTreeView = nullptr;
    }
    const bool nf = NewFormat();
    const TNovaStruct iStd = nf ? ssi_std_t_V2_2 : ssi_std_t_V1_0;
    const TNovaStruct iS = nf ? ssi_s_t_V2_2 : ssi_s_t_V1_0;
    TTreeViewItem* root =
        NewNode(QStringLiteral("Value (Live-Daten)"), imgOpenHot, &TFormLayout::ClickTreeViewExpand);
    root->Tag = 2;
    FStreamTreeView = root;
    TreeViewOpti->addTopLevelItem(root);

    // The sub-record is a parameter because voltage and current offer the same five views, and the
    // current's sub-record differs between the formats.
    auto fiveOf = [&](TTreeViewItem* parent, const char* caption, TDataObj obj, TNovaStruct st) {
        TTreeViewItem* g = Group(parent, caption);
        Entry(g, "Messwerte", obj, st, stSingle);
        Entry(g, "Polarkoordinaten", obj, st, stPol_t);
        Entry(g, "Harmonische", obj, st, stTHrm);
        Entry(g, "Zwischenharmonische", obj, st, stTIHrm);
        Entry(g, "Phasendifferenz der Harmonischen", obj, st, stTPhase);
    };
    auto volt = [&](TTreeViewItem* p, TDataObj o) { fiveOf(p, "Spannungsmessgroessen", o, ssu_std_t); };
    // Band currents, powers and energies, and in the new format the one-second temperature.
    auto tail = [&](TTreeViewItem* p, TDataObj o, bool temperature) {
        Entry(p, "Stromeffektivwerte Frequenzbaender 2..9kHz", o, ssi_fb_t, stTFrqBand);
        Entry(p, "Leistungsmessgroessen", o, ssp_std_t, stSingle);
        Entry(p, "Energiemessgroessen", o, ssw_t, stDouble);
        // Temperature needs both the caller's consent and the new format; the two-hour group
        // passes false and so has none in either format.
        if (temperature && nf) Entry(p, "Temperatur", o, sstmp_t_V2_2, stSingle);
    };
    auto curr = [&](TTreeViewItem* p, TDataObj o) { fiveOf(p, "Strommessgroessen", o, iStd); };

    TTreeViewItem* n = Group(root, "200 MS");
    volt(n, tc_10t_t);
    Entry(n, "Momentane Flickerwarnehmung", tc_10t_t, ssu_10t_t, stSingle);
    curr(n, tc_10t_t);

    n = Group(root, "3 Sec");
    volt(n, tc_150t_t);
    Entry(n, "Momentane Flickerwarnehmung", tc_150t_t, ssu_150t_t, stSingle);
    curr(n, tc_150t_t);

    n = Group(root, "10 Min");
    volt(n, tc_10min_t);
    Entry(n, "Spannungseffektivwerte", tc_10min_t, ssu_fb_t, stTFrqBand);
    // The ten-minute group is written out instead of using tail, because the extreme values stand
    // between its other entries.
    TTreeViewItem* g = Group(n, "10min-Spannungs-Extremwerte");
    Entry(g, "Spannungs-Extremwerte", tc_10min_t, ssu_ext_t, stExt_t);
    Entry(g, "Maxima 10/12-Perioden-Harmonische", tc_10min_t, ssu_ext_t, stTExtHarm);
    Entry(n, "10min-Spannungs-Statistikgroessen", tc_10min_t, ssu_stat_t, stSingle);
    curr(n, tc_10min_t);
    Entry(n, "Stromeffektivwerte Frequenzbaender 2..9kHz", tc_10min_t, ssi_fb_t, stTFrqBand);
    Entry(n, "10min-Strom-Extremwerte", tc_10min_t, ssi_ext_t, stExt_t);
    Entry(n, "Leistungsmessgroessen", tc_10min_t, ssp_std_t, stSingle);
    Entry(n, "10min-Leistungs-Extremwerte", tc_10min_t, ssp_ext_t, stExt_t);
    Entry(n, "Energiemessgroessen", tc_10min_t, ssw_t, stDouble);

    n = Group(root, "2 Stunden");
    volt(n, tc_2h_t);
    Entry(n, "2h-Spannungsmessgroessen", tc_2h_t, ssu_2h_t, stSingle);
    Entry(n, "Spannungseffektivwerte", tc_2h_t, ssu_fb_t, stTFrqBand);
    curr(n, tc_2h_t);
    tail(n, tc_2h_t, false);

    n = Group(root, "1 Sec");
    Entry(n, "Spannungsmessgroessen", tc_t_1, ssu_s_t, stSingle);
    Entry(n, "Spannungseffektivwerte", tc_t_1, ssu_fb_t, stTFrqBand);
    Entry(n, "Strommessgroessen", tc_t_1, iS, stSingle);
    tail(n, tc_t_1, true);

    Entry(root, "10-Sekunden-Frequenz", tc_10s_t, ssc_10s_f, stSingle);

    for (auto [caption, obj] : {std::pair{"n Sec", tc_s_t_2}, std::pair{"m Min", tc_s_t_3}}) {
        n = Group(root, caption);
        g = Group(n, "Spannungsmessgroessen");
        Entry(g, "Messwerte", obj, ssu_s_t, stSingle);
        Entry(g, "Polarkoordinaten", obj, ssu_s_t, stPol_t);
        Entry(n, "Spannungseffektivwerte", obj, ssu_fb_t, stTFrqBand);
        g = Group(n, "Strommessgroessen");
        Entry(g, "Messwerte", obj, iS, stSingle);
        Entry(g, "Polarkoordinaten", obj, iS, stPol_t);
        tail(n, obj, true);
    }

    Entry(root, "Oszilloskopischen Online Streams", tc_osc_dta_t, nf ? ssosc_dta_t_V2_2 : ssosc_dta_t_V1_0,
          stSingle);
    TreeViewOpti->blockSignals(blocked);
}

// The order matters: the old stream stops before the tag changes, so its records are not decoded
// with the new layout, and the columns exist before the first new record can arrive.
void TFormComplete::ClickTreeView(QTreeWidgetItem* Sender)
{
    auto* item = dynamic_cast<TTreeViewItem*>(Sender);
    if (!item) return;
    if (StreamRunning()) StopStream(this);
    TNovaVari v{};
    v.vaInt = item->Tag & 0xFFFFFF;
    FNovaTag = v.vaTag;
    TreeViewOpti->setCurrentItem(item);
    CreateCols();
    StartStream(this, FNovaTag.NovaDataObj);
}

void TFormComplete::FillStringList()
{
    FGridLst = NovaGridFields(FNovaTag, NewFormat());
    // Passed as a function so that NovaSeriesUnit needs no window. A symbol the dictionary lacks
    // answers false and leaves the outputs untouched.
    const auto look = [this](const std::string& sym, std::string& unit, TMvValGrp& grp) {
        TMessRec m;
        if (!SymbolRec(sym, m)) return false;
        unit = m.Unt, grp = GetMvValGrpTyp(m.Temp);  // the symbol dictionary keeps the group's word
        return true;
    };
    for (TGridRec& r : FGridLst) {
        // The field's own name is tried first; the series search covers fields such as "u1fb",
        // whose members alone are named.
        r.Unt = SymbolUnit(r.Symb);
        if (r.Unt.empty()) r.Unt = NovaSeriesUnit(FNovaTag.NovaStrucTyp, r.Symb, look);
    }
}

// Fields come first, since the layout counts them, and the reset comes after both, since the view
// asks for the new counts at once.
void TFormComplete::CreateCols()
{
    FillStringList();
    NovaGridLayout(FNovaTag, FGridLst, FRows, FCols);
    static_cast<TCompleteGridModel*>(FModel)->Reset();
    // The widths follow the reset because the header has the new sections only from then on.
    for (size_t c = 0; c < FCols.size(); ++c) GridData->horizontalHeader()->resizeSection(int(c), FCols[c].Width);
    ClearLists();
}

// Reads the device's record without checking that there is a device; StreamGetValue makes that
// check first.
std::string TFormComplete::GetValueFromBytes(int32_t ACol, int32_t ARow, int32_t Kind) const
{
    return NovaGridCell(FNovaTag, FGridLst, NewFormat(), FComUnit->Bytes().FBytes, ACol, ARow, Kind);
}

QString TFormComplete::StreamGetValue(int32_t ACol, int32_t ARow) const
{
    // Before the first record the rows and columns already stand, so the cells have to answer
    // empty texts.
    if (!FComUnit || FComUnit->Bytes().FBytes.empty()) return {};
    if (ACol < 0 || size_t(ACol) >= FCols.size()) return {};
    return ToQ(GetValueFromBytes(ACol, ARow, FCols[size_t(ACol)].Tag));
}

void TFormComplete::UpdateGrid()
{
    if (!FComUnit) return;
    GridData->setUpdatesEnabled(false);
    // The layout is unchanged between records, so the cells are only announced as changed. Their
    // texts are fetched when the view paints them.
    static_cast<TCompleteGridModel*>(FModel)->Refresh();
    GridData->setUpdatesEnabled(true);
    LabSBar->setText(ToQ(TMvTimeProgs::NovaTS_to_StrMilSec(FComUnit->Bytes().TS_Mess)));
}

// Takes each text from StreamGetValue, so the copy has the same rounding and decimal separator as
// the display. Without a record it still gives the headers and rows of empty cells.
std::string TFormComplete::TableText() const
{
    std::string out;
    for (size_t c = 0; c < FCols.size(); ++c) {
        if (c) out += '\t';
        out += FCols[c].Header;
    }
    out += "\r\n";
    for (int32_t r = 0; r < FRows; ++r) {
        for (size_t c = 0; c < FCols.size(); ++c) {
            if (c) out += '\t';
            out += FromQ(StreamGetValue(int32_t(c), r));
        }
        out += "\r\n";
    }
    return out;
}

bool TFormComplete::grdStreamMouseDown(Qt::MouseButton Button)
{
    // Other buttons are answered with false and leave the clipboard alone.
    if (Button != Qt::RightButton) return false;
    QClipboard* clip = QGuiApplication::clipboard();
    if (!clip) return false;
    clip->setText(ToQ(TableText()));
    return true;
}

void TFormComplete::ClearLists()
{
    TFormLayout::ClearLists();
    FRecStream.clear();
    FEvtStream.clear();
}

// A recorded file replaces the live table, so the stream stops first; otherwise its records would
// keep arriving behind the file. EventClick does the same.
void TFormComplete::RecordClick(QTreeWidgetItem* Sender)
{
    if (StreamRunning()) StopStream(this);
    TFormLayout::RecordClick(Sender);
}

void TFormComplete::EventClick(QTreeWidgetItem* Sender)
{
    if (StreamRunning()) StopStream(this);
    TFormLayout::EventClick(Sender);
}

void TFormComplete::ScrollPaintBoxResize()
{
    const QSize s = ScrollPaintBox->size();
    // Each side follows the area only above its limit and otherwise keeps its size: an area of
    // 1000 x 700 gives a box of 900 x 650, while 700 x 400 changes nothing.
    for (QWidget* b : {FMvPaintBoxCrvTime.data(), FMvPaintBoxHarm.data()}) {
        if (!b) continue;
        if (s.width() > 800) b->resize(s.width() - 100, b->height());
        if (s.height() > 500) b->resize(b->width(), s.height() - 50);
    }
}

// The events are watched, not consumed: whatever happens here, the base class decides whether they
// go on to the widget.
bool TFormComplete::eventFilter(QObject* obj, QEvent* ev)
{
    if (obj == GridData->viewport() && ev->type() == QEvent::MouseButtonPress)
        grdStreamMouseDown(static_cast<QMouseEvent*>(ev)->button());
    else if (obj == ScrollPaintBox && ev->type() == QEvent::Resize)
        ScrollPaintBoxResize();
    return TFormLayout::eventFilter(obj, ev);
}

} // namespace mv

#include "moc_NovaComplete.cpp"
