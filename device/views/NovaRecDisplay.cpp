// The shown file of a record view: interval and recorder files as curves of the quantities the
// user ticks, event and binary-input files as tables; the scale, stack and marker functions of
// the curve box, copying and printing.
#include "NovaBaseLayout.h"

#include "FileReadOutHeader.h"
#include "MvDisplayText.h"
#include "MvEnumNames.h"
#include "MvFMPaintBoxCrv.h"
#include "MvFMPaintBoxHarm.h"
#include "MvQtText.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MyItemList.h"
#include "NovaGridModel.h"

#include <fmt/printf.h>

#include <QAction>
#include <QClipboard>
#include <QCursor>
#include <QEvent>
#include <QGridLayout>
#include <QGuiApplication>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QKeyEvent>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QPushButton>
#include <QScrollArea>
#include <QTabWidget>
#include <QTableView>
#include <QTreeWidget>
#include <QVBoxLayout>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <filesystem>

namespace mv {

using MvFMPaintBox::TAlphaColor;
using MvFMPaintBox::TMvPaintBox;
using MvFMPaintBox::TMvPaintBoxCrvTime;
using MvFMPaintBox::TMvPaintBoxHarm;
using MvFMPaintBox::TPropertyRect;
using MvFMPaintBox::TSingleArray;
using MvFMPaintBox::TYBaseRec;
namespace fs = std::filesystem;

namespace mv_recdisplay_detail {

// The last tick state the quantity tree handled; other item changes (text, colour) pass.
constexpr int CSelCheckRole = Qt::UserRole + 2;
// RecToTable leaves this counter out of the quantity tree. PaintGraph takes it as the time source
// when it is the first data point of a file whose records carry no time stamp.
constexpr uint32_t CIdSubSecCounter = 0x0A000000;
// Events with this ID or the next one show a state text in the name column and no maximum value;
// see EvtGetValue.
constexpr uint32_t CIdRCMState = 0x01040037;
constexpr uint32_t CIdTempState = 0x01040039;
// An event with this ID carries a percentage, which the table turns into volts once the file's
// context is known.
constexpr uint32_t CIdVoltPercent = 0x0104002F;
// An integer quantity that is drawn as 0 or 1, whatever else the file holds.
constexpr uint32_t CIdClampedInt = 0x00150D00;

// Indexed by the state number 0 to 3 in EvtGetValue. The German and English lists must keep the
// same length and order, since the same index is used for either language.
constexpr const char* CRCMStateTxt[] = {"RCM Nennzustand", "Verletzung RCM Warnschwelle",
                                        "Verletzung RCM Alarmschwelle", "Fehler RCM-Sensor"};
constexpr const char* CTempStateTxt[] = {"Solltemperatur", "Verletzung untere Temperaturschwelle",
                                         "Verletzung obere Temperaturschwelle", "Fehler Temperatursensor"};
// The same states where the user chose a language other than German: they stand in the place of
// the event's name, which follows that choice.
constexpr const char* CRCMStateTxtEn[] = {"RCM nominal state", "RCM warning threshold violated",
                                          "RCM alarm threshold violated", "RCM sensor fault"};
constexpr const char* CTempStateTxtEn[] = {"Nominal temperature", "Lower temperature threshold violated",
                                           "Upper temperature threshold violated", "Temperature sensor fault"};
// The order is shared with the width list in EvtToTable, the field list in ClearGrid and the cases
// of EvtGetValue; a moved column has to move in all of them.
constexpr const char* CEvtHeaders[] = {"Ereignis(se)", "Zeit", "Maxwert", "Einheit", "Harmonische", "Dauer [s]"};

// Group IDs that stand for no group of their own (time stamp and status of each vector class).
bool HiddenGroup(uint32_t TxtIdx)
{
    // Sixteen IDs match, for k from 0 to 7 and b 0 or 1. With k = 1 and b = 1 the sum is
    // 0x01000000 + 0x00010000 + 0xFFFF = 0x0101FFFF.
    for (uint32_t k = 0; k < 8; ++k)
        for (uint32_t b = 0; b < 2; ++b)
            if (TxtIdx == k * 0x01000000u + b * 0x00010000u + 0xFFFFu) return true;
    return false;
}

// Reads a value out of the raw file bytes. On failure Out keeps what the caller put there, and
// PaintGraph relies on that: its NAN or 0 preset stands for a value that lies beyond the end of
// the data.
template <typename T>
bool ReadAt(const std::vector<uint8_t>& Stream, uint64_t Pos, T& Out)
{
    // The remaining length is compared by subtraction, after Pos is known to be inside, because
    // Pos + sizeof(T) could wrap around for a huge Pos.
    if (Pos > Stream.size() || Stream.size() - Pos < sizeof(T)) return false;
    // Copied rather than read through a cast pointer, as a data point's offset need not fit the
    // alignment of T.
    std::memcpy(&Out, Stream.data() + Pos, sizeof(T));
    return true;
}

QString Fmt4(double v) { return ToQ(FixedToStr(v, 4)); }

// "0.###": at most three decimals, no trailing zeros.
QString Fmt3(float v) { return ToQ(FloatToStr(RoundHalfAway(v, 3))); }

} // namespace mv_recdisplay_detail

using namespace mv_recdisplay_detail;

// =============================================================================================
// Building

void TFormLayout::BuildDisplay()
{
    // Sets up the models and wires the controls once. The data grid gets no columns here:
    // EvtToTable, AsyncToTable and ShowEmptyTable each define their own columns and cell source.
    GridDataModel = new TGridValueModel(this);
    GridData->setModel(GridDataModel);
    GridData->setEditTriggers(QAbstractItemView::NoEditTriggers);
    GridData->horizontalHeader()->setSectionResizeMode(QHeaderView::Interactive);
    grdMarkerModel = new TGridValueModel(this);
    for (const char* h : {"", "M1", "M2", "Dif"}) grdMarkerModel->AddColumn(QString::fromUtf8(h));
    // The marker cells are fetched from FMarkerList through this callback, so MarkerNotify changes
    // the list and the row count, not the cells themselves.
    grdMarkerModel->OnGetValue = [this](int c, int r) { return grdMarkerGetValue(c, r); };
    grdMarker->setModel(grdMarkerModel);
    grdMarker->setEditTriggers(QAbstractItemView::NoEditTriggers);

    // The scale tab: the region's symbol and unit, its two limits, set and autoscale.
    auto* sl = new QVBoxLayout(tbtmScale);
    lytScaleTop = new QWidget(tbtmScale);
    lytScaleTop->setObjectName(QStringLiteral("lytScaleTop"));
    auto* top = new QHBoxLayout(lytScaleTop);
    lblScaleType = new QLabel(lytScaleTop);
    lblScaleType->setObjectName(QStringLiteral("lblScaleType"));
    lblScaleUnit = new QLabel(lytScaleTop);
    lblScaleUnit->setObjectName(QStringLiteral("lblScaleUnit"));
    top->addWidget(lblScaleType, 1);
    top->addWidget(lblScaleUnit);
    sl->addWidget(lytScaleTop);
    grdpnlyt1 = new QWidget(tbtmScale);
    grdpnlyt1->setObjectName(QStringLiteral("grdpnlyt1"));
    auto* g = new QGridLayout(grdpnlyt1);
    edtScaleMax = new QLineEdit(grdpnlyt1);
    edtScaleMax->setObjectName(QStringLiteral("edtScaleMax"));
    edtScaleMin = new QLineEdit(grdpnlyt1);
    edtScaleMin->setObjectName(QStringLiteral("edtScaleMin"));
    g->addWidget(new QLabel(QStringLiteral("Max"), grdpnlyt1), 0, 0);
    g->addWidget(edtScaleMax, 0, 1);
    g->addWidget(new QLabel(QStringLiteral("Min"), grdpnlyt1), 1, 0);
    g->addWidget(edtScaleMin, 1, 1);
    btnSetScale = new QPushButton(QStringLiteral("Setzen"), grdpnlyt1);
    btnSetScale->setObjectName(QStringLiteral("btnSetScale"));
    btnScaleAutoscale = new QPushButton(QStringLiteral("Autoskalierung"), grdpnlyt1);
    btnScaleAutoscale->setObjectName(QStringLiteral("btnScaleAutoscale"));
    g->addWidget(btnSetScale, 2, 0, 1, 2);
    g->addWidget(btnScaleAutoscale, 3, 0, 1, 2);
    sl->addWidget(grdpnlyt1);
    sl->addStretch(1);
    connect(btnSetScale, &QPushButton::clicked, this, [this] { btnSetScaleClick(); });
    connect(btnScaleAutoscale, &QPushButton::clicked, this, [this] { btnScaleAutoscaleClick(); });
    connect(edtScaleMin, &QLineEdit::returnPressed, this, [this] { btnSetScaleClick(); });
    connect(edtScaleMax, &QLineEdit::returnPressed, this, [this] { btnSetScaleClick(); });
    connect(tbcSettings, &QTabWidget::currentChanged, this, [this](int) { tbcSettingsChange(); });

    // The boxes lie on a page of the scroll box at places of their own.
    auto* page = new QWidget;
    page->setObjectName(QStringLiteral("ScrollPaintBoxPage"));
    // The page keeps the size that PlacePaintBox gives it. With a resizable widget the scroll area
    // would set the size itself and a page taller than the view could not be had.
    ScrollPaintBox->setWidgetResizable(false);
    ScrollPaintBox->setWidget(page);
    // No layout manages the boxes, so the form has to watch the viewport's events itself to learn
    // of a new size.
    ScrollPaintBox->viewport()->installEventFilter(this);

    tvSelect->setUniformRowHeights(true);
    // itemChanged also fires when PaintGraph colours an item or a text is set. The tick last
    // handled is kept in CSelCheckRole, and just a difference between it and the check box counts
    // as a new tick.
    connect(tvSelect, &QTreeWidget::itemChanged, this, [this](QTreeWidgetItem* item, int) {
        const QVariant seen = item->data(0, CSelCheckRole);
        if (!seen.isValid() || seen.toInt() == item->checkState(0)) return;
        // Storing the role fires itemChanged once more; that nested call finds role and check box
        // equal and returns, so the tick is handled a single time. The role must therefore be set
        // before tvSelectChangeCheck is called.
        item->setData(0, CSelCheckRole, item->checkState(0));
        FSelToggled = item;
        tvSelectChangeCheck(item);
    });
    // A mouse click arrives as press, then the change of the tick, then click. Clearing the mark
    // on the press drops one left over from a tick made by keyboard or by code, which would
    // otherwise swallow the next click on that item's text.
    connect(tvSelect, &QTreeWidget::itemPressed, this, [this](QTreeWidgetItem*, int) { FSelToggled = nullptr; });
    connect(tvSelect, &QTreeWidget::itemClicked, this, [this](QTreeWidgetItem* item, int) {
        // A click on the check box was handled as a tick; one on the text toggles the tick.
        if (item == FSelToggled) {
            FSelToggled = nullptr;
            return;
        }
        // OnClick is a pointer to a member function of the form: ClickTreeViewExpand for a group,
        // TVIClickSelect for a quantity.
        if (auto* t = dynamic_cast<TTreeViewItem*>(item); t && t->OnClick) (this->*(t->OnClick))(item);
    });

    auto on = [this](QAction* a, void (TFormLayout::*h)()) { connect(a, &QAction::triggered, this, [this, h] { (this->*h)(); }); };
    on(ActScale, &TFormLayout::ActScaleExecute);
    on(ActStack, &TFormLayout::ActStackExecute);
    on(ActCopyData, &TFormLayout::ActCopyDataExecute);
    on(ActCopyImage, &TFormLayout::ActCopyImageExecute);
    on(actPrintImage, &TFormLayout::actPrintImageExecute);
    on(actMarker1, &TFormLayout::actMarker1Execute);
    on(actMarker2, &TFormLayout::actMarker2Execute);
    on(actCopyEvents, &TFormLayout::actCopyEventsExecute);
}

// Null when there is no curve box. Callers ask again for each use instead of keeping the pointer,
// because CreateDestroyMvPaintBoxCurve deletes the box when the last quantity is unticked.
TMvPaintBoxCrvTime* TFormLayout::CrvTimeBox() const { return dynamic_cast<TMvPaintBoxCrvTime*>(FMvPaintBoxCrvTime.data()); }
TMvPaintBoxHarm* TFormLayout::HarmBox() const { return dynamic_cast<TMvPaintBoxHarm*>(FMvPaintBoxHarm.data()); }

// Looks for a readable name in three steps: the dictionary's text, then the caller's fallback,
// then the ID in hexadecimal. Without dictionary entry and fallback, 0x01040037 is shown as
// "0x01040037", so the result is not empty.
std::string TFormLayout::DesignOf(uint32_t ID, const std::string& Fallback) const
{
    TMessRec r;
    if (MessClass() && MessClass()->GetMessRec(ID, r) && !r.Design.empty()) return r.Design;
    return Fallback.empty() ? fmt::sprintf("0x%08X", ID) : Fallback;
}

// =============================================================================================
// Interval and recorder files

void TFormLayout::RecToTable(const std::string& FileName)
{
    // What the line said of the file shown before (one that could not be read, the points picked
    // in its graph) is no word about this one.
    LabSBar->setText(QString());
    // Everything of the former file goes before the new one is read: lists, ticks, tree and curve
    // box. The steps below then read the file, build a tree of groups and quantities, and leave
    // the drawing to the tick handling.
    ClearLists();
    tvSelect->setUpdatesEnabled(false);
    // Building the tree sets check boxes and roles, and each of these would run the itemChanged
    // slot. It stays blocked until the tree is complete.
    const bool blocked = tvSelect->blockSignals(true);
    // The list holds plain pointers to tree items, which tvSelect->clear() deletes, so it is
    // emptied first.
    FPaintLst.clear();
    tvSelect->clear();
    FGrpLstColPtr.clear();
    // With the paint list empty this call deletes the box, and no curve of the former file stays
    // on view.
    if (FMvPaintBoxCrvTime) CreateDestroyMvPaintBoxCurve();

    const std::string name = PathUtf8(fs::u8path(FileName).filename());
    // The class word is the part of the file name before the first hyphen: "10min-0815.x" gives
    // "10min". A name without a hyphen is taken whole, since substr accepts npos as a length.
    const std::string clsWord = name.substr(0, name.find('-'));
    const TDataClass cls = NovaClsFromNam(clsWord);
    std::vector<std::string> doubles;
    int32_t recSize = 0;
    int64_t tsMin = 0, tsMax = 0;
    envMan_usrDat_t usr{};
    // Reset first, so that a read that fails early does not leave the former file's start and
    // trigger time behind.
    Fmv_Context = mv_context_t{};
    TReadResult readRes;
    const bool ok = AnalyseRecData(FileName, cls, FRecStream, FRecDataLst, GrpLst(), doubles, OnGetMessPtr, recSize,
                                   FSampleRate, Fmv_Context, Ftme, tsMin, tsMax, usr, &readRes);
    // The field is unsigned; a negative size would turn into a huge distance between records, so
    // zero or less is stored as 0.
    FRecMemSize = recSize > 0 ? static_cast<uint32_t>(recSize) : 0;

    // The second report flag needs at least two data points named iR or iRR; a file with one of
    // them does not get it.
    int rcm = 0;
    for (const TTblStrc& d : FRecDataLst)
        if (SameTextAZ(d.Short, "iR") || SameTextAZ(d.Short, "iRR")) ++rcm;
    Enable10MinReports(SameTextAZ(clsWord, "10min"), rcm >= 2);
    // the whole path: a report of a cut name would read another file or none
    if (actReport->isVisible() || actRCMReport->isVisible()) FRepFN = FileName;
    FShownRecFile = FileName;
    SetNewSizeToTVI(FileName);

    TTreeViewItem* only = nullptr;
    int shownGroups = 0;
    if (ok) {
        // Quantities of one vector index can belong to groups of different classes (the
        // frequency's and the flicker's both carry index 2): each group is listed under its own
        // name, in the order of the file's data points, rather than all under the first one's.
        std::vector<std::pair<uint8_t, uint32_t>> groups;
        // Collects the distinct pairs of vector index and group ID. The outer loop gives the order
        // of the vector indexes, the inner one the order of the data points within an index. A
        // group whose sole data point is the sub-second counter gets no pair and so no entry.
        for (const TVecIdxStruct& grp : GrpLst())
            for (const TTblStrc& d : FRecDataLst)
                if (d.getVecIdx() == grp.VecIdx && d.SrcID != CIdSubSecCounter &&
                    std::find(groups.begin(), groups.end(), std::pair(grp.VecIdx, d.getGrpID())) == groups.end())
                    groups.emplace_back(grp.VecIdx, d.getGrpID());
        for (const auto& [vecIdx, grpID] : groups) {
            if (HiddenGroup(grpID)) continue;
            auto* g = new TTreeViewItem;
            g->setText(0, ToQ(DesignOf(grpID)));
            // A group's Tag is its vector index, while a quantity's Tag below is its position in
            // FRecDataLst. PaintGraph reads Tag in the second sense, which holds because the paint
            // list receives child items.
            g->Tag = vecIdx;
            g->OnClick = &TFormLayout::ClickTreeViewExpand;
            g->setCheckState(0, Qt::Unchecked);
            // The role starts equal to the check box. An item without this role would be ignored
            // by the itemChanged slot, and its ticks would have no effect.
            g->setData(0, CSelCheckRole, Qt::Unchecked);
            QList<QTreeWidgetItem*> kids;
            for (size_t i = 0; i < FRecDataLst.size(); ++i) {
                const TTblStrc& d = FRecDataLst[i];
                if (d.getVecIdx() != vecIdx || d.getGrpID() != grpID || d.SrcID == CIdSubSecCounter) continue;
                auto* q = new TTreeViewItem;
                // The short name from the file serves as fallback, so a quantity unknown to the
                // dictionary still has a readable entry.
                q->setText(0, ToQ(DesignOf(d.SrcID, d.Short)));
                q->Tag = static_cast<int32_t>(i);
                q->OnClick = &TFormLayout::TVIClickSelect;
                q->setCheckState(0, Qt::Unchecked);
                q->setData(0, CSelCheckRole, Qt::Unchecked);
                kids.push_back(q);
            }
            // The children are handed over in one call and before the group joins the tree, which
            // spares the view an update for each of them.
            g->addChildren(kids);
            tvSelect->addTopLevelItem(g);
            ++shownGroups;
            only = g;
        }
        // The time stamp's group is listed by the reader too; one shown group is what counts.
        if (shownGroups != 1) only = nullptr;
        // PaintGraph goes from an item's Tag through this table to the data point. Here the table
        // maps each position to itself: Tag 5 leads to FRecDataLst[5].
        FGrpLstColPtr.resize(FRecDataLst.size());
        for (size_t i = 0; i < FGrpLstColPtr.size(); ++i) FGrpLstColPtr[i] = static_cast<int32_t>(i);
    }
    tvSelect->blockSignals(blocked);
    tvSelect->setUpdatesEnabled(true);
    if (!ok) {
        // Nothing to draw from a file that cannot be read: the table says so, the log why.
        LogCallBack(this, "RecToTable: " + FileName + ": " + readRes.Text);
        // The grid is made visible first, then filled with the message. ShowEmptyTable also writes
        // the status line, so nothing that clears it may follow.
        SwitchGridPB(false);
        ShowEmptyTable(FileName, "Die Datei %s kann nicht gelesen werden.");
    } else if (RecCount() == 0) {
        // Nothing to draw: the empty table says why.
        SwitchGridPB(false);
        ShowEmptyTable(FileName, "Die Datei %s enthält keine Datensätze.");
    } else {
        // The drawing area is shown although no curve box exists yet; the first tick creates it.
        SwitchGridPB(true);
    }
    if (ok && only) {
        // A file with one visible group is drawn at once. The tick must come after the signals are
        // released, because the itemChanged slot carries it on to the children and to PaintGraph.
        only->setExpanded(true);
        // Were this flag still set, tvSelectChangeCheck would return at once and the group would
        // be ticked with nothing drawn.
        FInSelectClick = false;
        only->setCheckState(0, Qt::Checked);
    }
    // Reached for unreadable and empty files as well, since those branches fill the table and fall
    // through.
    EndWork();
}

void TFormLayout::ShowEmptyTable(const std::string& FileName, const char* Text)
{
    // ClearGrid also empties the status line, hence the message is written there at the very end.
    ClearGrid();
    GridDataModel->AddColumn(QStringLiteral("Meldung"));
    // Text must contain exactly one %s; it receives the file name without its folder.
    const QString msg = ToQ(fmt::sprintf(Text, PathUtf8(fs::u8path(FileName).filename())));
    // The callback owns a copy of the message and so stays valid after this function returns.
    GridDataModel->OnGetValue = [msg](int, int) { return msg; };
    GridDataModel->SetRowCount(1);
    GridData->horizontalHeader()->setStretchLastSection(true);
    LabSBar->setText(msg);
}

void TFormLayout::tvSelectChangeCheck(QTreeWidgetItem* Sender)
{
    // Keeps the ticks of groups and quantities in step and repaints once. A tick on a quantity may
    // change its group's tick, and a tick on a group is passed to its children; the flag stops
    // these changes from entering here again.
    if (!Sender || FInSelectClick) return;
    tvSelect->setUpdatesEnabled(false);
    const bool blocked = tvSelect->blockSignals(true);
    FInSelectClick = true;
    auto setTick = [](QTreeWidgetItem* i, Qt::CheckState s) {
        i->setCheckState(0, s);
        i->setData(0, CSelCheckRole, s);
    };
    // If painting throws, the tree must not stay frozen with blocked signals, so the catch block
    // undoes the three settings before passing the exception on.
    try {
        // An item without children is a quantity, any other one a group.
        if (Sender->childCount() == 0) {
            if (QTreeWidgetItem* grp = Sender->parent()) {
                bool all = Sender->checkState(0) == Qt::Checked;
                // A group is ticked just when its quantities all are. With two of three ticked the
                // loop stops at the third and the group is shown unticked.
                for (int i = 0; all && i < grp->childCount(); ++i) all = grp->child(i)->checkState(0) == Qt::Checked;
                setTick(grp, all ? Qt::Checked : Qt::Unchecked);
            }
            AddRemovePaintLst(Sender);
        } else {
            const Qt::CheckState s = Sender->checkState(0);
            for (int i = 0; i < Sender->childCount(); ++i) {
                QTreeWidgetItem* q = Sender->child(i);
                // A child that already has the wanted state is also already in, or absent from,
                // the paint list and needs no work.
                if (q->checkState(0) == s) continue;
                setTick(q, s);
                AddRemovePaintLst(q);
            }
        }
        // One repaint after the last change: ticking a group of twenty quantities reads the file's
        // records once, not twenty times.
        PaintGraph();
    } catch (...) {
        tvSelect->blockSignals(blocked);
        tvSelect->setUpdatesEnabled(true);
        FInSelectClick = false;
        throw;
    }
    tvSelect->blockSignals(blocked);
    tvSelect->setUpdatesEnabled(true);
    FInSelectClick = false;
}

void TFormLayout::TVIClickSelect(QTreeWidgetItem* Sender)
{
    if (!Sender) return;
    // The tick is turned by hand, box and role together, with signals blocked. The direct call
    // below then handles it; without the block the itemChanged slot would handle it too.
    const bool blocked = tvSelect->blockSignals(true);
    const Qt::CheckState s = Sender->checkState(0) == Qt::Checked ? Qt::Unchecked : Qt::Checked;
    Sender->setCheckState(0, s);
    Sender->setData(0, CSelCheckRole, s);
    tvSelect->blockSignals(blocked);
    tvSelectChangeCheck(Sender);
}

void TFormLayout::AddRemovePaintLst(QTreeWidgetItem* Item)
{
    if (!Item) return;
    // The paint list keeps the order in which quantities were ticked, and PaintGraph numbers the
    // curves by it.
    if (Item->checkState(0) == Qt::Checked) {
        if (std::find(FPaintLst.begin(), FPaintLst.end(), Item) == FPaintLst.end()) FPaintLst.push_back(Item);
        // The item is already in the list at this point. The order matters, since
        // CreateDestroyMvPaintBoxCurve creates a box just for a list that is not empty.
        if (!FMvPaintBoxCrvTime) CreateDestroyMvPaintBoxCurve();
    } else {
        // An empty brush gives the text its default colour back, as the curve it matched is gone.
        Item->setForeground(0, QBrush());
        FPaintLst.erase(std::remove(FPaintLst.begin(), FPaintLst.end(), Item), FPaintLst.end());
        // With the last quantity gone the list is empty and this call deletes the box.
        if (FPaintLst.empty()) CreateDestroyMvPaintBoxCurve();
    }
}

void TFormLayout::PaintGraph()
{
    TMvPaintBoxCrvTime* box = CrvTimeBox();
    // No box means that no quantity is ticked, so there is nothing to draw.
    if (!box) return;
    // The box may be hidden behind the harmonics box; this call brings it to the front again and
    // leaves its curves alone.
    if (box->isHidden()) CreateDestroyMvPaintBoxCurve();
    if (!FPaintLst.empty()) {
        const uint64_t recs = RecCount();
        // Held between 1 and INT32_MAX, because the box takes a signed 32-bit count while the
        // number of records has 64 bits.
        box->SetMaxRecs(static_cast<int32_t>(std::min<uint64_t>(std::max<uint64_t>(recs, 1), INT32_MAX)));
        // Marker values belong to the former set of curves and are dropped below, so the marker
        // page gives way to the quantity tree.
        if (tbcSettings->currentWidget() == tbtmMarker) tbcSettings->setCurrentWidget(tbtmTV);
        FMarkerList.clear();
        grdMarkerModel->SetRowCount(0);
        // The number of curves is set before titles and colours are assigned by curve index.
        box->SetCrvCnt(static_cast<int32_t>(FPaintLst.size()));

        // The reader's own TIME data point is a time stamp also where the dictionary does not know it.
        const bool stamped = !FRecDataLst.empty() && FRecDataLst[0].Len >= static_cast<int32_t>(sizeof(tmStamp_t)) &&
                             (FRecDataLst[0].ValTyp == vtTmStamp || SameTextAZ(FRecDataLst[0].Short, "TIME"));
        // The first record's own stamp is preferred as start. If it cannot be read, ReadAt leaves
        // the context's start time in place.
        tmStamp_t start = Fmv_Context.starttime;
        if (stamped && FRecMemSize > 0) ReadAt(FRecStream, static_cast<uint64_t>(FRecDataLst[0].Offs), start);
        box->SetTSStart(TMvTimeProgs::TSNormalizeLocal(start, Ftme));

        // One entry for each curve, in the order of the paint list. An entry stays null when the
        // item's Tag leads to no data point; that curve then receives NAN in every record and
        // keeps its place, so indexes still match.
        std::vector<const TTblStrc*> points(FPaintLst.size(), nullptr);
        for (size_t c = 0; c < FPaintLst.size(); ++c) {
            const auto* item = static_cast<TTreeViewItem*>(FPaintLst[c]);
            const size_t tag = static_cast<size_t>(std::max(item->Tag, 0));
            if (tag < FGrpLstColPtr.size() && static_cast<size_t>(FGrpLstColPtr[tag]) < FRecDataLst.size())
                points[c] = &FRecDataLst[static_cast<size_t>(FGrpLstColPtr[tag])];
            TMessRec mr;
            std::string sym = points[c] ? points[c]->Short : std::string();
            // Symbol and value group come from the dictionary where it knows the quantity by a
            // short name, and from the file otherwise. The unit is taken from the file in both
            // cases.
            if (points[c] && MessClass() && MessClass()->GetMessRec(points[c]->SrcID, mr) && !mr.Short.empty())
                sym = mr.Short;
            const TMvValGrp grp = points[c] ? (mr.Short.empty() ? points[c]->ValGrp : mr.ValGrp) : TMvValGrp{};
            box->SetBaseRec(static_cast<int32_t>(c), TYBaseRec::BaseRect(sym, GetMvValGrpNam(grp),
                                                                         points[c] ? points[c]->Unt : std::string(), ba_));
            // The twelfth colour is kept for other uses.
            const TAlphaColor col = ColArr[static_cast<size_t>(item->Tag < 0 ? 0 : item->Tag) % 11];
            // The colour depends on the item's Tag and not on its place in the list, so a quantity
            // keeps its colour while others are ticked or unticked. Tag 13 gives 13 % 11 = 2. The
            // tree text takes the same colour and serves as the legend.
            box->SetLnColor(static_cast<int32_t>(c), col);
            FPaintLst[c]->setForeground(0, QColor::fromRgba(col));
        }
        FPaintArr.assign(FPaintLst.size(), 0.0f);

        // The start of the file in local time, as linear nanoseconds. Files without stamps in
        // their records are timed from here.
        const tmStamp_t st = TMvTimeProgs::TSNormalizeLocal(Fmv_Context.starttime, Ftme);
        const int64_t d = TMvTimeProgs::TStoLinear(st);
        // The same start cut down to its full second. The sub-second counter already contains the
        // fraction, and adding it to d would count that fraction twice.
        const int64_t e = TMvTimeProgs::TStoLinear(tmStamp_t{st.soc, 0});
        const TTblStrc* first = FRecDataLst.empty() ? nullptr : &FRecDataLst[0];
        // A time stamp has priority; the counter is used just when it is the first data point and
        // there is no stamp.
        const bool subSec = first && !stamped && first->SrcID == CIdSubSecCounter;
        uint32_t prevV = 0;
        int64_t seconds = 0;
        for (uint64_t r = 0; r < recs; ++r) {
            // The product is formed in 64 bits, so offsets beyond 4 GiB do not wrap.
            const uint64_t base = r * FRecMemSize;
            for (size_t i = 0; i < points.size(); ++i) {
                const TTblStrc* dp = points[i];
                // NAN stands for a value that is missing or could not be read; a 0 here would look
                // like a measured one.
                float v = NAN;
                if (dp) {
                    const uint64_t at = base + static_cast<uint64_t>(std::max(dp->Offs, 0));
                    switch (dp->ValTyp) {
                    case vtFloat32: ReadAt(FRecStream, at, v); break;
                    case vtFloat64: {
                        double x = NAN;
                        if (ReadAt(FRecStream, at, x)) v = static_cast<float>(x);
                        break;
                    }
                    case vtInt32: {
                        int32_t x = 0;
                        if (ReadAt(FRecStream, at, x)) {
                            // A stored 7 is drawn as 1 and a stored -1 as 0.
                            if (dp->SrcID == CIdClampedInt) x = std::clamp(x, 0, 1);
                            v = static_cast<float>(x);
                        }
                        break;
                    }
                    // An extreme value is stored behind a time stamp of its own, which is skipped
                    // here.
                    case vtExtreme: ReadAt(FRecStream, at + sizeof(tmStamp_t), v); break;
                    default:
                        // A value type that cannot be drawn ends the whole graph. Returning at
                        // once also keeps the log to one line instead of one for each record.
                        LogCallBack(this, fmt::sprintf("Unknown PaintStruc: %u", dp->SrcID));
                        box->Changed();
                        return;
                    }
                }
                FPaintArr[i] = v;
            }
            int64_t time = d;
            // Three ways to time a record: its own stamp, the sub-second counter, or its number
            // divided by the sample rate.
            if (stamped) {
                tmStamp_t ts{};
                ReadAt(FRecStream, base + static_cast<uint64_t>(std::max(first->Offs, 0)), ts);
                time = TMvTimeProgs::TStoLinear(TMvTimeProgs::TSNormalizeLocal(ts, Ftme));
            } else if (subSec) {
                uint32_t raw = 0;
                ReadAt(FRecStream, base + static_cast<uint64_t>(std::max(first->Offs, 0)), raw);
                // The counter runs in steps of 100 ns. Capped at 9999999 it yields at most
                // 999999900 ns, which stays below the next full second.
                const uint32_t v = std::min<uint32_t>(raw, 9999999);
                // The counter starts again with each second, so a drop means that one second has
                // passed. After 9999000 a value of 500 gives seconds = 1, and the record lies 1 s
                // and 50000 ns after e. This holds for records less than a second apart.
                if (r > 0 && v < prevV) ++seconds;
                prevV = v;
                time = e + static_cast<int64_t>(v) * 100 + seconds * CNanoPerSec;
            } else {
                // A file without a sample rate is drawn one record a second.
                const double rate = FSampleRate ? static_cast<double>(FSampleRate) : 1.0;
                // Worked out anew from the record number instead of adding up a rounded step, so
                // rounding errors do not grow along the file. At a rate of 4000, record 8000 lies
                // 8000 * 1e9 / 4000 = 2e9 ns, or 2 s, after the start.
                time = d + static_cast<int64_t>(std::llround(static_cast<double>(r) * 1e9 / rate));
            }
            box->NewValues(time, FPaintArr);
        }
    }
    // Trigger, scaling and zoom follow the last record, since the scale limits depend on the
    // values passed in above.
    box->SetTrigger(TMvTimeProgs::TSNormalizeLocal(Fmv_Context.trgtime, Ftme));
    box->AutoScaleAll();
    box->ResetZoom();
}

// =============================================================================================
// Event files

void TFormLayout::EvtToTable(const std::string& FileName)
{
    // An event file fetched to be shown is on this computer from now on: its item says so, as a
    // record's does, once the file is whole.
    if (auto* item = FSelectedRec; item && item->OnClick == &TFormLayout::EventClick) {
        // The item's symbol changes just when the file check succeeds; the size passed to it
        // starts out as the one noted at the item.
        std::string local;
        uint64_t size = item->FileSize;
        if (DoesFileExist(item->HelpKeyword, local, size, false, false)) SetImage(item, imgMonitor);
    }
    // This comes before the new columns are set up, because it saves the widths the user gave the
    // old ones and those are read again below.
    ClearGrid();
    ClearLists();
    Enable10MinReports(false, false);
    SwitchGridPB(false);
    // EvtGetValue takes a base ID of 0 as "no context". Without the reset the former file's
    // voltages could be applied to this file's events.
    Fmv_Context = mv_context_t{};
    int32_t highMv = -1;
    bool validCtx = false;
    const bool ok = AnalyseEventData(FileName, FEvtLst, FMvLst, FErrLst, OnGetMessPtr, highMv, Fmv_Context, Ftme,
                                     validCtx, Visibility() == 2);
    if (!ok) return EndWork();
    SetNewSizeToTVI(FileName);
    // Below level 2 just the groups gathered here are shown. The set is put together at compile
    // time from two predefined sets and two single groups.
    if (Visibility() < 2) {
        static constexpr TNovaEvtGrpSet shown = [] {
            TNovaEvtGrpSet s = CNova10mSet;
            for (TNovaEvtGrp g : CNovaStopSet) s.Include(g);
            s.Include(Mv_RCM);
            s.Include(Mv_TMP);
            return s;
        }();
        // The list itself is cut down rather than filtered on display, so that a row number is
        // directly an index into FEvtLst.
        FEvtLst.erase(std::remove_if(FEvtLst.begin(), FEvtLst.end(),
                                     [](const TEvtStrc& e) { return !shown.Contains(e.EvtTyp); }),
                      FEvtLst.end());
    }
    // The cells are read from FEvtLst when the grid asks for them. A change to that list has to be
    // followed by a new row count.
    GridDataModel->OnGetValue = [this](int c, int r) { return EvtGetValue(c, r); };
    const TFrmOnOfflineSettings& st = FOnOfflineEinstellungen;
    // The column widths kept in the settings, in the order of the headers.
    const int widths[] = {st.Ereignis, st.Zeit, st.Max, st.Einheit, st.Harm, st.Dauer};
    for (const char* h : CEvtHeaders) GridDataModel->AddColumn(QString::fromUtf8(h));
    GridDataModel->SetRowCount(static_cast<int>(std::min<size_t>(FEvtLst.size(), INT32_MAX)));
    GridData->horizontalHeader()->setStretchLastSection(false);
    // A column stored with width 0 comes back 20 pixels wide, so that the user can see and drag
    // it.
    for (int c = 0; c < 6; ++c) GridData->setColumnWidth(c, std::max(widths[c], 20));
    if (FEvtLst.empty()) LabSBar->setText(QStringLiteral("Die Datei enthält keine Ereignisse."));
    EndWork();
}

QString TFormLayout::EvtGetValue(int Col, int Row) const
{
    // An index outside the list gives an empty cell, which covers a repaint that comes while the
    // list is already cleared.
    if (FEvtLst.empty() || Row < 0 || static_cast<size_t>(Row) >= FEvtLst.size()) return {};
    const TEvtStrc& e = FEvtLst[static_cast<size_t>(Row)];
    const bool ctx = Fmv_Context.base.id != 0;
    switch (Col) {
    case 0: {
        if (e.SrcID == CIdRCMState || e.SrcID == CIdTempState) {
            // The reader keeps a state event's new state in Status; ValMax stays 0 there.
            long idx = e.ValMax != 0 ? std::lround(e.ValMax) : static_cast<long>(std::min<uint32_t>(e.Status, 1000));
            // Just the low three bits of an RCM state count: 9 becomes 1, the warning threshold.
            // 12 becomes 4, which has no text and ends in the error message below.
            if (e.SrcID == CIdRCMState) idx &= 7;
            if (idx >= 0 && idx <= 3) {
                // The text follows the chosen language; for anything but German the English list
                // is used.
                const bool german = EnglishOrDeutsch() == laDE;
                const auto& texts = e.SrcID == CIdRCMState ? (german ? CRCMStateTxt : CRCMStateTxtEn)
                                                           : (german ? CTempStateTxt : CTempStateTxtEn);
                return QString::fromUtf8(texts[idx]);
            }
            return e.SrcID == CIdRCMState ? QStringLiteral("RCM Value Error") : QStringLiteral("RTD Value Error");
        }
        std::string text = DesignOf(e.SrcID);
        // the conductors as the user names them, not the symbols' words ("l1")
        static constexpr const char* shownPhase[] = {"", "L1", "L2", "L3", "N", "L1-L2", "L2-L3", "L3-L1"};
        // Phase 0 adds nothing, 4 adds "N" and 5 adds "L1-L2". Numbers above 7 are cut to 7 so
        // that the index stays inside the list.
        if (const uint8_t ph = e.Phase.ph.all; ph != 0) text += " " + std::string(shownPhase[std::min<uint8_t>(ph, 7)]);
        return ToQ(text);
    }
    // Zero seconds mean that the event carries no time.
    case 1: return e.EvtTS_t.soc ? ToQ(TMvTimeProgs::NovaTS_to_StrMilSec(TMvTimeProgs::TSNormalizeLocal(e.EvtTS_t, Ftme)))
                                 : QStringLiteral("--");
    case 2:
        // For the two state events ValMax may hold the state number, which the first column has
        // already put into words, so it is not shown as a measured value.
        if (e.ValMax == 0 || e.SrcID == CIdRCMState || e.SrcID == CIdTempState) return QStringLiteral("--");
        // The bracket gives the reference voltage, and ValMax is a percentage of it. With knu = 1,
        // u_nm = 230 and ucn = 100 the reference is 230 V, and a ValMax of 90 is shown as
        // 207.0000.
        if (e.SrcID == CIdVoltPercent && ctx)
            return Fmt4(e.ValMax * (Fmv_Context.knu * Fmv_Context.u_nm * Fmv_Context.ucn / 100.0) / 100.0);
        return Fmt4(e.ValMax);
    case 3: {
        // The condition must stay the same as for the value in column 2; otherwise a percentage
        // would be labelled as volts.
        if (e.SrcID == CIdVoltPercent && ctx) return QStringLiteral("[V]");
        TMGNovaRec rec;
        // The lookup is not a const function, while this one is, hence the cast. If it supplies no
        // unit, the cell stays empty instead of showing a bare pair of brackets.
        const_cast<TFormLayout*>(this)->GetMGNovaPtr(nullptr, e.SrcID, rec);
        return rec.Unt.empty() ? QString() : ToQ(fmt::sprintf("[%s]", rec.Unt));
    }
    case 4: return e.Harmonische ? QString::number(e.Harmonische) : QStringLiteral("--");
    case 5: return e.EvtDura != 0 ? Fmt4(e.EvtDura) : QStringLiteral("--");
    default: return {};
    }
}

// =============================================================================================
// Binary-input files

void TFormLayout::AsyncToTable(const std::string& FileName)
{
    ClearGrid();
    ClearLists();
    SwitchGridPB(false);
    Enable10MinReports(false, false);
    // The grid does not repaint while its columns are being built; the updates are switched on
    // again before EndWork.
    GridData->setUpdatesEnabled(false);
    TMvTimeStamp high{};
    AnalyseAsyncData(FileName, FAsyncLst, FAsyncDPLst, false, high);
    SetNewSizeToTVI(FileName);
    GridDataModel->OnGetValue = [this](int c, int r) { return AsyncGetValue(c, r); };
    GridDataModel->AddColumn(QStringLiteral("Zeit"));
    // One column for each data point, in the order of FAsyncDPLst. AsyncGetValue counts the bits
    // in that same order.
    for (uint32_t id : FAsyncDPLst) GridDataModel->AddColumn(ToQ(DesignOf(id)));
    GridDataModel->SetRowCount(static_cast<int>(std::min<size_t>(FAsyncLst.size(), INT32_MAX)));
    GridData->horizontalHeader()->setStretchLastSection(false);
    GridData->setColumnWidth(0, 200);
    for (int c = 1; c < GridDataModel->columnCount(); ++c) GridData->setColumnWidth(c, 50);
    // Set after ClearGrid, which would wipe the status line.
    if (FAsyncLst.empty()) LabSBar->setText(QStringLiteral("Die Datei enthält keine Datensätze."));
    GridData->setUpdatesEnabled(true);
    EndWork();
}

QString TFormLayout::AsyncGetValue(int Col, int Row) const
{
    if (Row < 0 || static_cast<size_t>(Row) >= FAsyncLst.size()) return {};
    const TAsyncRecord& r = FAsyncLst[static_cast<size_t>(Row)];
    if (Col == 0) return ToQ(TMvTimeProgs::NovaTS_to_StrMilSec(r.MvTS.TSLoc));
    // Column 0 is the time, so column c shows bit c - 1: the first input, bit 0, stands in column
    // 1.
    return r.BitSet.Test(static_cast<size_t>(Col - 1)) ? QStringLiteral("1") : QStringLiteral("0");
}

// =============================================================================================
// Grid, sizes, right pane

void TFormLayout::SetNewSizeToTVI(const std::string& FileName)
{
    if (!FSelectedRec) return;
    // With an error code file_size does not throw for a missing file; the item then keeps its old
    // size.
    std::error_code ec;
    const uint64_t size = fs::file_size(fs::u8path(FileName), ec);
    // The noted size can grow but not shrink, so a partly fetched file does not lower the size
    // already known for the item.
    if (ec || size <= FSelectedRec->FileSize) return;
    FSelectedRec->FileSize = size;
    LogCallBack(this, fmt::sprintf("New Filesize: %u Recsize: %d FN: %s", static_cast<unsigned long long>(size),
                                   FRecMemSize, FileName));
}

void TFormLayout::ClearShownFile()
{
    ClearGrid();
    ClearLists();
    // The order matters: the list is emptied before the tree deletes the items it points to, and
    // also before the call below, which deletes the curve box just for an empty list.
    FPaintLst.clear();
    tvSelect->clear();
    if (CrvTimeBox()) CreateDestroyMvPaintBoxCurve();
    // Deleting a null pointer does nothing, so this needs no test for a box that was not created.
    delete FMvPaintBoxHarm.data();
    Enable10MinReports(false, false);
    FRepFN.clear();
    FLastUseEvtFile.clear();
    // Forgotten here, so that a later SetNewSizeToTVI does not write to an item that no longer
    // belongs to a shown file.
    FSelectedRec = nullptr;
    SwitchGridPB(false);
}

void TFormLayout::ClearGrid()
{
    if (GridDataModel->columnCount() == 6) {
        TFrmOnOfflineSettings& st = FOnOfflineEinstellungen;
        int32_t* fields[] = {&st.Ereignis, &st.Zeit, &st.Max, &st.Einheit, &st.Harm, &st.Dauer};
        for (int c = 0; c < 6; ++c) *fields[c] = GridData->columnWidth(c);
    }
    GridData->setUpdatesEnabled(false);
    // Comes after the widths were read, because the columns go with the model's content.
    GridDataModel->Clear();
    GridData->setUpdatesEnabled(true);
    LabSBar->setText(QString());
}

QString TFormLayout::GridText() const
{
    QString text;
    // Builds the table as text: tabs between columns, CR LF between lines, headers first. The
    // cells come from the model, so the text is what the grid shows.
    const int cols = GridDataModel->columnCount();
    for (int c = 0; c < cols; ++c) text += (c ? QStringLiteral("\t") : QString()) + GridDataModel->Header(c);
    text += QStringLiteral("\r\n");
    const int rows = GridDataModel->rowCount();
    for (int r = 0; r < rows; ++r) {
        for (int c = 0; c < cols; ++c)
            text += (c ? QStringLiteral("\t") : QString()) + GridDataModel->data(GridDataModel->index(r, c), Qt::DisplayRole).toString();
        // No line break after the last row. A table without rows still ends in the break that
        // follows its headers.
        if (r + 1 < rows) text += QStringLiteral("\r\n");
    }
    return text;
}

void TFormLayout::SwitchGridPB(bool PaintBox)
{
    // Grid and drawing area take turns: the splitter and the quantity tree come and go with the
    // drawing area.
    GridData->setVisible(!PaintBox);
    ScrollPaintBox->setVisible(PaintBox);
    SplittPaintBox->setVisible(PaintBox);
    tvSelect->setVisible(PaintBox);
    // The graph's actions go with the graph: a hidden one copies and prints nothing.
    if (!PaintBox)
        SwitchActionsForPB(nullptr);
    else if (QWidget* shown = CrvTimeBox() && !CrvTimeBox()->isHidden() ? static_cast<QWidget*>(CrvTimeBox())
                              : HarmBox() && !HarmBox()->isHidden() ? static_cast<QWidget*>(HarmBox())
                                                                    : nullptr)
        SwitchActionsForPB(shown);
    // When the panes change, the current tree entry can end up below the visible part; just in
    // that case the tree is scrolled to it.
    if (QTreeWidgetItem* cur = TreeViewOpti->currentItem();
        cur && TreeViewOpti->visualItemRect(cur).top() > TreeViewOpti->viewport()->height())
        TreeViewOpti->scrollToItem(cur, QAbstractItemView::PositionAtCenter);
}

void TFormLayout::PlacePaintBox(QWidget* Box)
{
    if (!Box) return;
    QWidget* vp = ScrollPaintBox->viewport();
    // A width of at least 100 keeps the rectangle below valid while the view is still very narrow.
    const int w = std::max(vp->width(), 100);
    const int h = vp->height();
    // In a view lower than 400 the box keeps its bottom edge at 350, and the page grows beyond the
    // view. At 800 x 300 the box reaches to (780, 350) and the page is 800 x 360, so it scrolls.
    // At 800 x 600 the bottom edge is 550 and the page fits exactly.
    const QRect r = h < 400 ? QRect(QPoint(10, 10), QPoint(w - 20, 350)) : QRect(QPoint(10, 10), QPoint(w - 20, h - 50));
    Box->setGeometry(r);
    if (QWidget* page = ScrollPaintBox->widget()) page->resize(std::max(w, r.right() + 10), std::max(h, r.bottom() + 10));
}

// A hidden box is placed too and so has the right size when it is brought back.
void TFormLayout::ScrollPaintBoxResize() { PlacePaintBox(CrvTimeBox()); PlacePaintBox(HarmBox()); }

void TFormLayout::CreateDestroyMvPaintBoxCurve()
{
    // Brings the box in line with FPaintLst, so the list has to be changed before the call. An
    // empty list deletes the box, a filled one creates it or shows a hidden one; a visible box
    // with a filled list is left as it is.
    if (TMvPaintBoxCrvTime* box = CrvTimeBox()) {
        if (FPaintLst.empty()) {
            delete box;
            ScrollPaintBox->hide();
        } else if (box->isHidden()) {
            // Curve and harmonics box share the same place on the page, so one is hidden before
            // the other is shown.
            if (QWidget* h = FMvPaintBoxHarm.data()) h->hide();
            box->show();
            PlacePaintBox(box);
        }
    } else if (!FPaintLst.empty()) {
        ScrollPaintBox->show();
        GridData->hide();
        if (QWidget* h = FMvPaintBoxHarm.data()) h->hide();
        // The page is the parent and deletes the box with itself if the form is closed while
        // curves are shown.
        auto* nb = new TMvPaintBoxCrvTime(ScrollPaintBox->widget());
        nb->setObjectName(QStringLiteral("MvPaintBoxCrvTime"));
        nb->SetOnMarkerNotify([this](TMvPaintBox* s, int32_t m, int64_t ts, const std::vector<std::string>& sl,
                                     const TSingleArray& v) { MarkerNotify(s, m, ts, sl, v); });
        FMvPaintBoxCrvTime = nb;
        PlacePaintBox(nb);
        nb->SetStack(MvFMPaintBox::stNorm);
        nb->FGroupText = [this](const std::string& w) { return GroupDesign(w); };
        nb->SetFontCol(0xFF000000);
        nb->SetMouseNotify([this](TMvPaintBox* s, QPointF a, QPointF b, Qt::MouseButton btn,
                                  Qt::KeyboardModifiers sh) { MousePaintBoxNoti(s, a, b, btn, sh); });
        nb->show();
    }
    // After a deletion this passes null, which hides the graph's actions.
    SwitchActionsForPB(FMvPaintBoxCrvTime.data());
}

void TFormLayout::CreateDestroyMvPaintBoxHarm()
{
    GridData->hide();
    if (QWidget* c = FMvPaintBoxCrvTime.data()) c->hide();
    ScrollPaintBox->show();
    // The harmonics box is created once and then just hidden and shown, unlike the curve box,
    // which goes with the last ticked quantity. ClearShownFile deletes it.
    if (!HarmBox()) {
        auto* hb = new TMvPaintBoxHarm(ScrollPaintBox->widget());
        hb->setObjectName(QStringLiteral("MvPaintBoxHarm"));
        hb->setContextMenuPolicy(Qt::CustomContextMenu);
        // The box is the sender, so the connection ends with it and the captured pointer cannot
        // outlive it.
        connect(hb, &QWidget::customContextMenuRequested, this,
                [this, hb](const QPoint& p) { PopUpPaintBoxHarm->popup(hb->mapToGlobal(p)); });
        hb->SetFontCol(0xFF000000);
        hb->SetMouseNotify([this](TMvPaintBox* s, QPointF a, QPointF b, Qt::MouseButton btn,
                                  Qt::KeyboardModifiers sh) { MousePaintBoxNoti(s, a, b, btn, sh); });
        FMvPaintBoxHarm = hb;
    }
    HarmBox()->show();
    PlacePaintBox(HarmBox());
    SwitchActionsForPB(HarmBox());
}

void TFormLayout::SwitchActionsForPB(QWidget* Box)
{
    // Scaling and stacking exist for curves alone; copying and printing serve both kinds of box. A
    // null box hides all five actions.
    const bool crv = Box && dynamic_cast<TMvPaintBoxCrvTime*>(Box);
    const bool harm = Box && dynamic_cast<TMvPaintBoxHarm*>(Box);
    ActScale->setVisible(crv);
    ActStack->setVisible(crv);
    ActCopyImage->setVisible(crv || harm);
    actPrintImage->setVisible(crv || harm);
    ActCopyData->setVisible(crv || harm);
    MenuButtonResize();
}

// =============================================================================================
// Scale, stack, markers

void TFormLayout::FillScaleControls(bool Zero)
{
    TMvPaintBoxCrvTime* box = CrvTimeBox();
    if (!box) return;
    TPropertyRect reg;
    // When the box reports no region, the controls keep what they show.
    if (!(Zero ? box->GetSclRegionZero(reg) : box->GetSclRegion(reg))) return;
    lblScaleType->setText(ToQ(reg.Title.empty() ? reg.Sym : reg.Title));
    lblScaleUnit->setText(ToQ(reg.Unt));
    edtScaleMax->setText(ToQ(FloatToStr(reg.Max)));
    edtScaleMin->setText(ToQ(FloatToStr(reg.Min)));
}

void TFormLayout::ActScaleExecute()
{
    MenuButtonResize();
    if (!CrvTimeBox()) return;
    tbcSettings->tabBar()->show();
    // Filled before the page is switched: tbcSettingsChange then finds the maximum already set and
    // does not replace it. If no region was found here and the field is still empty, the switch
    // fills it through the other lookup.
    FillScaleControls(false);
    tbcSettings->setCurrentWidget(tbtmScale);
}

void TFormLayout::tbcSettingsChange()
{
    // An empty maximum means that the scale page has not been filled yet; limits already entered
    // stay untouched.
    if (CrvTimeBox() && tbcSettings->currentWidget() == tbtmScale && edtScaleMax->text().isEmpty())
        FillScaleControls(true);
}

void TFormLayout::btnSetScaleClick()
{
    TMvPaintBoxCrvTime* box = CrvTimeBox();
    if (!box) return;
    double mn = 0, mx = 0;
    // The numbers are read in the user's own format, decimal sign included. Text that is no number
    // counts as 0.
    if (!TryStrToFloat(FromQ(edtScaleMin->text()), mn, UserFormatSettings())) mn = 0;
    if (!TryStrToFloat(FromQ(edtScaleMax->text()), mx, UserFormatSettings())) mx = 0;
    box->SetSclRegion(mn, mx);
}

void TFormLayout::btnScaleAutoscaleClick()
{
    if (TMvPaintBoxCrvTime* box = CrvTimeBox()) box->AutoScaleAll();
}

void TFormLayout::ActStackExecute()
{
    MenuButtonResize();
    TMvPaintBoxCrvTime* box = CrvTimeBox();
    if (!box) return;
    // Steps through the three stack modes in a circle: 0, 1, 2 and back to 0.
    box->SetStack(static_cast<MvFMPaintBox::TStackTyp>((static_cast<int>(box->Stack()) + 1) % 3));
    // In the mode stNot the scale controls are disabled.
    lytScaleTop->setEnabled(box->Stack() != MvFMPaintBox::stNot);
    grdpnlyt1->setEnabled(box->Stack() != MvFMPaintBox::stNot);
    box->Changed();
}

void TFormLayout::MousePaintBoxNoti(TMvPaintBox* Sender, QPointF P1, QPointF P2, Qt::MouseButton Btn,
                                    Qt::KeyboardModifiers Shift)
{
    const auto g = [](double v) { return UserDecimals(fmt::sprintf("%g", v)); };
    LabSBar->setText(ToQ(fmt::format("P1={}-{} P2={}-{}", g(P1.x()), g(P1.y()), g(P2.x()), g(P2.y()))));
    // The point is kept for the two marker entries of the context menu, which run after the mouse
    // has moved on to the menu.
    FClickRecord = TClickRecord{static_cast<float>(P1.x()), static_cast<float>(P1.y()), Shift};
    // The rest concerns curves. The harmonics box opens its menu through the connection made in
    // CreateDestroyMvPaintBoxHarm.
    if (!dynamic_cast<TMvPaintBoxCrvTime*>(Sender)) return;
    if (Btn == Qt::RightButton)
        PopUpPaintBoxCurve->popup(QCursor::pos());
    else if (Btn == Qt::LeftButton)
        FillScaleControls(false);
}

void TFormLayout::actMarker1Execute()
{
    // Repeats the last click as a left button release with Shift at the remembered point, so the
    // menu and the mouse take the same path through the box. Marker 2 does the same with Ctrl.
    if (TMvPaintBoxCrvTime* box = CrvTimeBox())
        box->MakeMouseUp(Qt::LeftButton, Qt::ShiftModifier, FClickRecord.x, FClickRecord.y);
}

void TFormLayout::actMarker2Execute()
{
    if (TMvPaintBoxCrvTime* box = CrvTimeBox())
        box->MakeMouseUp(Qt::LeftButton, Qt::ControlModifier, FClickRecord.x, FClickRecord.y);
}

void TFormLayout::MarkerNotify(TMvPaintBox*, int32_t Mark, int64_t TS, const std::vector<std::string>& SL,
                               const std::vector<float>& Vals)
{
    grdMarker->setUpdatesEnabled(false);
    // A different number of curves drops the values of both markers. With the same number the list
    // stays, so placing one marker keeps the values of the other.
    if (SL.size() != FMarkerList.size()) FMarkerList.assign(SL.size(), TMarkerRecord{});
    for (size_t i = 0; i < SL.size(); ++i) {
        TMarkerRecord& m = FMarkerList[i];
        m.Name = SL[i];
        // A curve without a value in the list is shown as 0.
        const float v = i < Vals.size() ? Vals[i] : 0.0f;
        // Mark 0 fills the column M1, any other number the column M2.
        if (Mark == 0) {
            m.M1 = v;
            // The time is the same for every curve, so it is put into the header just with the
            // first one.
            if (i == 0) {
                grdMarkerModel->SetHeader(1, ToQ(TMvTimeProgs::NovaTS_to_StrNanSec(TS)));
                FMarkerTimeRecord.StartTime = TS;
            }
        } else {
            m.M2 = v;
            if (i == 0) {
                grdMarkerModel->SetHeader(2, ToQ(TMvTimeProgs::NovaTS_to_StrNanSec(TS)));
                FMarkerTimeRecord.EndTime = TS;
            }
        }
        grdMarkerModel->SetHeader(3, ToQ(NanoSecToDuration(static_cast<uint64_t>(TMvTimeProgs::NanoSecsBetween(
                                          FMarkerTimeRecord.EndTime, FMarkerTimeRecord.StartTime)))));
        // Signed, M1 minus M2: 231.5 and 229 give 2.5, and the markers exchanged give -2.5.
        m.Dif = m.M1 - m.M2;
    }
    grdMarkerModel->SetRowCount(static_cast<int>(FMarkerList.size()));
    // The marker times in the header are long: every column takes its header's and its cells'
    // width, and the grid scrolls sideways.
    grdMarker->resizeColumnsToContents();
    grdMarker->setUpdatesEnabled(true);
    // Brings the values into view; PaintGraph goes back to the quantity tree when the curves
    // change.
    tbcSettings->setCurrentWidget(tbtmMarker);
}

QString TFormLayout::grdMarkerGetValue(int Col, int Row) const
{
    if (Row < 0 || static_cast<size_t>(Row) >= FMarkerList.size()) return {};
    const TMarkerRecord& m = FMarkerList[static_cast<size_t>(Row)];
    switch (Col) {
    case 0: return ToQ(m.Name);
    case 1: return Fmt3(m.M1);
    case 2: return Fmt3(m.M2);
    case 3: return Fmt3(m.Dif);
    default: return {};
    }
}

// =============================================================================================
// Copy and print

void TFormLayout::ActCopyDataExecute()
{
    MenuButtonResize();
    // The common base type is enough here, since both the curve and the harmonics box can be
    // copied.
    auto* box = dynamic_cast<TMvPaintBox*>(GetPaintBoxFromMenu(ActCopyData));
    if (!box) return;
    std::vector<std::string> lines;
    // A box with nothing to copy returns false, and the clipboard keeps its content.
    if (!box->CopyToClip(lines)) return;
    TClipLst clip;
    for (std::string& l : lines) clip.Add(std::move(l));
    clip.CopyToClip();
}

void TFormLayout::ActCopyImageExecute()
{
    MenuButtonResize();
    CopyImgToClip(ActCopyImage);
}

std::string TFormLayout::PicturePdfName() const
{
    // Without a shown record file the base class chooses the name.
    if (FShownRecFile.empty()) return TFormBasic::PicturePdfName();
    const fs::path f = fs::u8path(FShownRecFile);
    // The PDF lies beside the record and differs in its extension alone: "data/10min-0815.x" gives
    // "data/10min-0815.pdf".
    return PathUtf8(f.parent_path() / f.stem()) + ".pdf";
}

void TFormLayout::actPrintImageExecute()
{
    MenuButtonResize();
    PrintImage(actPrintImage);
}

void TFormLayout::actCopyEventsExecute()
{
    // Copies the whole table with its headers, not just the selected rows.
    if (QClipboard* cb = QGuiApplication::clipboard()) cb->setText(GridText());
}

} // namespace mv
