/*
 * Implements a tree widget with check boxes whose real check state is an integer index stored in
 * each node, the Qt box being only its display. Builders fill the tree from measurement tables,
 * value groups, Comtrade files or CSV files, and attach a pointer or a list index to the nodes.
 * Clicks and the space key go through ToggleNode, which passes the state down the subtree and then
 * recomputes the parents, helped by cached child counts. Selecting and collecting methods walk the
 * nodes in display order and translate between check marks and symbol names or table entries. The
 * single-choice flag changes how boxes are created and toggled, so it has to be set before a tree
 * is built.
 */
#include "ChkTreeView.h"

#include "SysVisuTable.h"
#include "SysVisuUtils.h"

#include "MvCodec.h"
#include "MvEnumNames.h"
#include "MvGlobalInfo.h"
#include "MvGlobalProgInfo.h"
#include "MvMessClass.h"
#include "MvSettingStr.h"
#include "MvStrLists.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"
#include "MyItemList.h"
#include "UnitLog.h"

#include <QKeyEvent>
#include <QMouseEvent>
#include <QStyle>
#include <QStyleOptionViewItem>

#include <fmt/printf.h>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <cerrno>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace mv {

// Indexed directly by TMainGrp, so the order of the captions must follow the order of the enum.
const std::array<std::string_view, EnumCount<TMainGrp>> CMainDesign = {
    "Frequenzen", "Spannungen", "Ströme", "Leistungen", "Energie", "Sonstige Messgrößen"};

namespace mv_chktree_detail {

// The most read of one CSV file while its two first long lines are looked for: headers of some
// thousand columns fit many times; a file without a line break in its first MiB is no CSV file
// of a recording.
constexpr size_t CChkCsvHeadMaxBytes = size_t(1) << 20;

// Private item roles, all used on column 0. GeneMeasureTree also occupies Qt::UserRole + 4, so a
// further role must start above that.
constexpr int RoleData = Qt::UserRole;
constexpr int RoleState = Qt::UserRole + 1;
constexpr int RoleImg = Qt::UserRole + 2;
constexpr int RoleSelImg = Qt::UserRole + 3;

// Index 1 is an empty box, 2 a checked one and 5 a partly checked one; 3 and 4 are drawn empty as
// well. 0 and -1 mean that the node has no box.
bool HasBox(int32_t st) { return st > 0; }

std::string ChkLower(std::string_view s) { return LowerCaseAZ(s); }

bool ChkSameText(std::string_view a, std::string_view b) { return CompareText(a, b) == 0; }

bool ChkContainsText(std::string_view hay, std::string_view needle)
{
    return ChkLower(hay).find(ChkLower(needle)) != std::string::npos;
}

// Characters of a line as text (UTF-8 code points).
size_t ChkCharCount(std::string_view s)
{
    // Bytes of the form 10xxxxxx continue a character and are not counted, so "Strö" with its five
    // bytes gives 4.
    size_t n = 0;
    for (unsigned char c : s) n += (c & 0xC0) != 0x80 ? 1 : 0;
    return n;
}

bool IsHrmGroup(TMvValGrp g) { return CMainHrmUSet.Contains(g) || CMainHrmISet.Contains(g) || CMainHrmPwr.Contains(g); }

} // namespace mv_chktree_detail

using namespace mv_chktree_detail;

// The group is looked up from the name in mr.Temp, so the caller has to put it there first, as
// GeneQuantTree does. A blank synonym is replaced by the short name, which keeps the caption from
// starting empty.
void TMeasTree::CompleteTxt(const TMessRec& mr)
{
    VGrp = GetMvValGrpTyp(mr.Temp);
    MGrp = MGrpFromVGrp(VGrp);
    HrmNum = mr.HrmNum;
    Short = mr.Short;
    Syno = Trim(mr.Syno).empty() ? mr.Short : mr.Syno;
    Design = fmt::sprintf("%s [%s] - %s", Syno, mr.Unt, mr.Design);
}

// Keeps the candidate with the smallest distance so far. On a tie the earlier one stays, so the
// order in which candidates are offered decides.
void TLevenRec::CompareNode(int32_t Lev, TTreeNode* Node)
{
    if (Lev >= LevVal) return;
    LevVal = Lev;
    LevNode = Node;
}

void TLevenRec::CompareIdx(int32_t Lev, int32_t Idx)
{
    if (Lev >= LevVal) return;
    LevVal = Lev;
    LevIdx = Idx;
}

TChkTreeView::TChkTreeView(QWidget* parent) : QTreeWidget(parent)
{
    setObjectName("ChkTreeView");
    setHeaderHidden(true);
    setColumnCount(1);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setDragDropMode(QAbstractItemView::NoDragDrop);
    setAcceptDrops(false);
    QAbstractItemModel* m = model();
    // The cached counts are keyed by node pointers. Any change to the rows could leave a key
    // pointing to a deleted node or a count that no longer fits, so the whole cache goes before
    // rows are removed, moved or reset, and after they are inserted.
    connect(m, &QAbstractItemModel::rowsInserted, this, &TChkTreeView::DropCounts);
    connect(m, &QAbstractItemModel::rowsAboutToBeRemoved, this, &TChkTreeView::DropCounts);
    connect(m, &QAbstractItemModel::rowsAboutToBeMoved, this, &TChkTreeView::DropCounts);
    connect(m, &QAbstractItemModel::modelAboutToBeReset, this, &TChkTreeView::DropCounts);
}

void TChkTreeView::DropCounts()
{
    if (!FCounts.empty()) FCounts.clear();
}

// Returns the number of checked and partly checked direct children, counted once and then kept up
// to date by PutState. The reference lives in the cache, so it must not be held across a change of
// the tree's rows.
TChkTreeView::TChildCounts& TChkTreeView::ChildCounts(TTreeNode* Parent)
{
    TChildCounts& c = FCounts[Parent];
    // A fresh entry is recognised by its child count not matching the parent's, or by being 0. The
    // same test recounts an entry whose parent has gained or lost children.
    if (c.Children != Parent->childCount() || c.Children == 0) {
        c = {Parent->childCount(), 0, 0};
        for (int i = 0; i < c.Children; ++i) {
            const int32_t s = StateIndex(Parent->child(i));
            c.Checked += s == 2 ? 1 : 0;
            c.Partly += s == 5 ? 1 : 0;
        }
    }
    return c;
}

TChkTreeView::~TChkTreeView()
{
    // The tree widget's own destructor empties the model after this one has run.
    disconnect(model(), nullptr, this, nullptr);
}

void TChkTreeView::InitHandling(QWidget* Par, std::vector<QIcon> Img, std::vector<QIcon> StateImg,
                                std::function<void(TSender Sender)> Notify)
{
    // Reparenting is skipped when the parent is already right, because Qt hides a widget whose
    // parent is set anew.
    if (Par && parentWidget() != Par) setParent(Par);
    setEditTriggers(QAbstractItemView::NoEditTriggers);
    setToolTip({});
    FCanToggle = true;
    setAutoExpandDelay(-1);
    setContextMenuPolicy(Qt::PreventContextMenu);
    FImages = std::move(Img);
    FStateImages = std::move(StateImg);
    // Triples the width but keeps it within a third of the parent: a width of 100 in a parent of
    // 600 becomes 200, not 300.
    if (Par) resize(std::min(3 * width(), Par->width() / 3), height());
    OnNotifyChange = std::move(Notify);
}

// An image index that is missing, negative or beyond the list clears the icon, so -1 serves as "no
// image".
void TChkTreeView::ApplyImages(TTreeNode* Node)
{
    const int32_t img = Node->data(0, RoleImg).isValid() ? Node->data(0, RoleImg).toInt() : -1;
    if (img >= 0 && size_t(img) < FImages.size()) Node->setIcon(0, FImages[size_t(img)]);
    else Node->setIcon(0, QIcon());
}

// The selected image index is merely stored, while the normal one is shown at once. The state goes
// through SetStateIndex so that the box and the parent's counts follow.
void TChkTreeView::SetImgIndex(TTreeNode* Node, int32_t ImgIdx, int32_t SelIdx, int32_t StateIdx)
{
    if (!Node) return;
    Node->setData(0, RoleImg, ImgIdx);
    Node->setData(0, RoleSelImg, SelIdx);
    ApplyImages(Node);
    SetStateIndex(Node, StateIdx);
}

// Returns -1 for a null node or one without a stored state, the same value AddNode gives to new
// nodes; callers need no separate test.
int32_t TChkTreeView::StateIndex(const TTreeNode* Node)
{
    if (!Node) return -1;
    const QVariant v = Node->data(0, RoleState);
    return v.isValid() ? v.toInt() : -1;
}

void TChkTreeView::SetStateIndex(TTreeNode* Node, int32_t State)
{
    if (!Node) return;
    PutState(Node, State, StateIndex(Node));
}

void TChkTreeView::PutState(TTreeNode* Node, int32_t State, int32_t Old)
{
    // The state index and the box are only ever written together, here: an unchanged index
    // leaves both as they are.
    if (State == Old) return;
    // The parent's counts follow, where they are kept (only for nodes of this tree: a node
    // outside it can go without the model telling).
    if (TTreeNode* p = Node->parent(); p && !FCounts.empty() && Node->treeWidget() == this)
        if (auto it = FCounts.find(p); it != FCounts.end() && it->second.Children == p->childCount()) {
            // Takes the old state out of the counts and puts the new one in. A change from 2 to 5
            // lowers Checked by one and raises Partly by one; a change from 1 to 0 touches
            // neither.
            it->second.Checked += (State == 2 ? 1 : 0) - (Old == 2 ? 1 : 0);
            it->second.Partly += (State == 5 ? 1 : 0) - (Old == 5 ? 1 : 0);
        }
    Node->setData(0, RoleState, State);
    switch (State) {
    case 2: Node->setData(0, Qt::CheckStateRole, Qt::Checked); break;
    case 5: Node->setData(0, Qt::CheckStateRole, Qt::PartiallyChecked); break;
    case 1:
    case 3:
    case 4: Node->setData(0, Qt::CheckStateRole, Qt::Unchecked); break;
    // An invalid value removes the check state altogether, and with it the box; an unchecked value
    // would still draw one.
    default: Node->setData(0, Qt::CheckStateRole, QVariant()); break;
    }
}

// The value is either a pointer or a list index, depending on the builder. A null node and a node
// without data both give 0, which several collecting methods treat as "nothing attached".
uintptr_t TChkTreeView::NodeData(const TTreeNode* Node)
{
    return Node ? static_cast<uintptr_t>(Node->data(0, RoleData).toULongLong()) : 0;
}

void TChkTreeView::SetNodeData(TTreeNode* Node, uintptr_t Data)
{
    if (Node) Node->setData(0, RoleData, QVariant::fromValue<qulonglong>(Data));
}

std::string TChkTreeView::NodeText(const TTreeNode* Node)
{
    return Node ? Node->text(0).toStdString() : std::string();
}

// Gives the part of the caption before the separator, working on a copy so the node keeps its
// text. With '=' a caption "abc=def" has the key "abc".
std::string TChkTreeView::NodeKey(const TTreeNode* Node, char Sepa)
{
    std::string t = NodeText(Node);
    return ExtractToChar(t, Sepa);
}

// Lists the nodes from top to bottom as displayed, parents before children. The children are
// pushed in reverse because the stack hands out the last one first. Callers depend on this order:
// a subtree is one unbroken run, and backwards the children come before their parent.
std::vector<TTreeNode*> TChkTreeView::AllNodes() const
{
    std::vector<TTreeNode*> v;
    std::vector<TTreeNode*> stack;
    for (int i = topLevelItemCount() - 1; i >= 0; --i) stack.push_back(topLevelItem(i));
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        v.push_back(n);
        for (int i = n->childCount() - 1; i >= 0; --i) stack.push_back(n->child(i));
    }
    return v;
}

TTreeNode* TChkTreeView::AddNode(TTreeNode* Parent, const std::string& Text, uintptr_t Data)
{
    auto* n = Parent ? new QTreeWidgetItem(Parent) : new QTreeWidgetItem(this);
    // The view itself must not flip the box on a click: the state index is the check state.
    n->setFlags(Qt::ItemIsSelectable | Qt::ItemIsEnabled);
    n->setText(0, QString::fromStdString(Text));
    SetNodeData(n, Data);
    // Written directly because there is no earlier state to compare with and no box to draw; the
    // builders choose the real state afterwards.
    n->setData(0, RoleState, -1);
    return n;
}

// Asks the style where it would draw the indicator, using the same inputs that shape the row:
// rectangle, icon and text. The clickable area thus follows the style and the indentation.
QRect TChkTreeView::StateImageRect(const TTreeNode* Node) const
{
    if (!Node) return {};
    QStyleOptionViewItem opt;
    initViewItemOption(&opt);
    const QModelIndex idx = indexFromItem(Node);
    opt.rect = visualRect(idx);
    opt.features |= QStyleOptionViewItem::HasCheckIndicator;
    if (!Node->icon(0).isNull()) opt.features |= QStyleOptionViewItem::HasDecoration;
    opt.text = Node->text(0);
    return style()->subElementRect(QStyle::SE_ItemViewItemCheckIndicator, &opt, this);
}

void TChkTreeView::mousePressEvent(QMouseEvent* e)
{
    QTreeWidget::mousePressEvent(e);
    TTreeNode* n = itemAt(e->position().toPoint());
    // The base class has already handled the press, so a click beside the box still selects the
    // node. Only a hit inside the box of a node that has one goes on to toggle and notify.
    if (!n || !HasBox(StateIndex(n)) || !StateImageRect(n).contains(e->position().toPoint())) return;
    setCurrentItem(n);
    ToggleNode(currentItem());
    if (OnNotifyChange) OnNotifyChange(this);
}

void TChkTreeView::keyPressEvent(QKeyEvent* e)
{
    // The space key is consumed here and not passed to the base class, whose own handling would
    // act on the same key. The notification follows even when the node's state did not allow a
    // toggle.
    if (e->key() == Qt::Key_Space && currentItem()) {
        ToggleNode(currentItem());
        if (OnNotifyChange) OnNotifyChange(this);
        return;
    }
    QTreeWidget::keyPressEvent(e);
}

void TChkTreeView::dragMoveEvent(QDragMoveEvent* e)
{
    e->ignore();
}

// Carries a state to all descendants. Nodes without a box are passed through rather than ending
// the descent, so boxes below them are reached, and they are put to 0 instead of gaining a box.
void TChkTreeView::SetSubtree(TTreeNode* Node, int32_t State)
{
    for (int i = 0; i < Node->childCount(); ++i) {
        TTreeNode* c = Node->child(i);
        const int32_t old = StateIndex(c);
        PutState(c, HasBox(old) ? State : 0, old);
        SetSubtree(c, State);
    }
}

void TChkTreeView::ToggleNode(TTreeNode* Node)
{
    if (!FCanToggle || !Node) return;
    if (FSingleStat) {
        // In single-choice mode the other leaves are cleared first, and only a leaf can then take
        // the mark and become the selected node.
        for (TTreeNode* n : AllNodes())
            if (n->childCount() == 0 && n != Node && HasBox(StateIndex(n))) SetStateIndex(n, 1);
        if (Node->childCount() == 0) {
            SetStateIndex(Node, 2);
            FSelectNode = Node;
        }
        return;
    }
    const int32_t st = StateIndex(Node);
    // An empty box becomes checked, a checked or partly checked one becomes empty, each together
    // with its subtree. So a partly checked group needs two toggles to be fully checked. All other
    // states are left alone.
    if (st == 1) {
        PutState(Node, 2, st);
        SetSubtree(Node, 2);
    } else if (st == 2 || st == 5) {
        PutState(Node, 1, st);
        SetSubtree(Node, 1);
    } else {
        return;
    }
    // Has to come after the subtree is done, since each ancestor is worked out from the states its
    // children have by then.
    UpdateParents(Node);
}

// Recomputes each ancestor from its direct children, nearest first, because the next level up
// reads the result. Children 2, 2, 2 give 2; children 2, 2, 1 give 5; a single 5 among empty ones
// also gives 5. With nothing marked the ancestor becomes 1.
void TChkTreeView::UpdateParents(TTreeNode* Node)
{
    for (TTreeNode* p = Node ? Node->parent() : nullptr; p; p = p->parent()) {
        int checked = 0, partly = 0;
        // The cache covers just the nodes of this tree, because the model reports no changes for
        // others. A node outside it has its children counted directly each time.
        if (p->treeWidget() == this) {
            const TChildCounts& c = ChildCounts(p);
            checked = c.Checked;
            partly = c.Partly;
        } else {
            for (int i = 0; i < p->childCount(); ++i) {
                const int32_t s = StateIndex(p->child(i));
                checked += s == 2 ? 1 : 0;
                partly += s == 5 ? 1 : 0;
            }
        }
        if (checked == 0 && partly == 0) SetStateIndex(p, 1);
        else SetStateIndex(p, checked == p->childCount() ? 2 : 5);
    }
}

// --- building ---------------------------------------------------------------------------------

void TChkTreeView::GeneQuantTree(const TMessClass& MC, TTblRec* pTbl, bool ShowAll, bool ShowTmp, int32_t TblIdx)
{
    if (!pTbl) return;
    // Table index 0 starts a new tree; any other index adds a further table and raises FAddIdx,
    // which numbers the caption from "t1" upwards.
    if (TblIdx == 0) {
        clear();
        FSelectNode = nullptr;
        FAddIdx = 0;
    } else {
        ++FAddIdx;
    }
    std::vector<TMeasTree> lst;
    // The member points to a local list so that sorting and building can share it. It must be set
    // back to null before this method returns, or it would point to a destroyed list.
    MeasTreeLst = &lst;
    TStringList tmpFields;
    if (ShowTmp && pTbl->TmpTblAct) {
        std::string f = pTbl->TmpFldNam;
        while (!f.empty()) tmpFields.Add(ExtractToChar(f, ','));
    }
    int32_t count = 0;
    for (size_t k = 0; k < pTbl->FAllSym.size(); ++k) {
        const TSymRec& s = pTbl->FAllSym[k];
        // Just the two floating-point field types become leaves. Unselected symbols appear with
        // ShowAll alone, and with an active temporary table a symbol must also be among that
        // table's fields.
        if (s.FldTyp != sfFlt && s.FldTyp != sfExt) continue;
        if (!s.Sele && !ShowAll) continue;
        if (ShowTmp && pTbl->TmpTblAct && tmpFields.IndexOf(s.SymSQL) < 0) continue;
        TMeasTree m;
        m.VGrp = s.ValGrp;
        m.MGrp = MGrpFromVGrp(s.ValGrp);
        m.HrmNum = s.HrmNum;
        m.Short = s.SymSQL;
        m.Syno = s.Syno;
        m.Design = s.FrmSynoUntTxt();
        // The position in FAllSym is stored before sorting, so a leaf still leads back to its
        // symbol wherever it ends up in the tree.
        m.Idx = int32_t(k);
        lst.push_back(std::move(m));
        ++count;
    }
    for (size_t k = 0; k < pTbl->FAddSym.size(); ++k) {
        TMessRec& r = pTbl->FAddSym[k];
        // CompleteTxt reads the group name from Temp, so this has to be set first.
        r.Temp = GetMvValGrpNam(r.ValGrp);
        TMeasTree m;
        m.CompleteTxt(r);
        // Additional symbols are numbered on from the end of FAllSym: with 200 symbols there,
        // additional symbol 3 gets 203. CollectMesures undoes this by subtracting the size, so
        // FAllSym must keep its length while the tree is in use.
        m.Idx = int32_t(pTbl->FAllSym.size() + k);
        lst.push_back(std::move(m));
    }
    SortMeasureTree();
    GeneMeasureTree(MC,
                    fmt::sprintf("t%d.%s: %s Numb=%d", FAddIdx + 1, pTbl->DeviceID(), pTbl->StatusClsName(), count),
                    pTbl, TMainGrpSet{}, TMvValGrpSet{}, 0);
    MeasTreeLst = nullptr;
}

void TChkTreeView::SortMeasureTree()
{
    if (!MeasTreeLst) return;
    // Puts the entries of one main group, value group and order number next to each other, which
    // GeneMeasureTree needs because it compares each entry just with the one before. The order
    // number counts in harmonic and band groups alone; otherwise the symbol's position decides.
    std::stable_sort(MeasTreeLst->begin(), MeasTreeLst->end(), [](const TMeasTree& a, const TMeasTree& b) {
        if (a.MGrp != b.MGrp) return a.MGrp < b.MGrp;
        if (a.VGrp != b.VGrp) return a.VGrp < b.VGrp;
        if ((IsHrmGroup(a.VGrp) || CMainBandSet.Contains(a.VGrp)) && a.HrmNum != b.HrmNum) return a.HrmNum < b.HrmNum;
        return a.Idx < b.Idx;
    });
}

void TChkTreeView::GeneMeasureTree(const TMessClass& MC, const std::string& Info, TTblRec* pTbl,
                                   const TMainGrpSet& PreMai, const TMvValGrpSet& PreGrp, int32_t /*SelNum*/)
{
    // These values are one less than the state index, as make adds 1: a preset group gets 5, a
    // normal one 1, and in single-choice mode 0, which means no box.
    auto groupBox = [this](bool preset) { return FSingleStat ? -1 : (preset ? 4 : 0); };
    auto make = [this](TTreeNode* parent, const std::string& text, uintptr_t data, int32_t b) {
        TTreeNode* n = AddNode(parent, text, data);
        SetImgIndex(n, -1, -1, b + 1);
        return n;
    };
    TTreeNode* tbl = nullptr;
    // A table is recognised by its pointer, so building it again refreshes its node in place and
    // keeps its position among the other tables.
    for (int i = 0; i < topLevelItemCount(); ++i)
        if (NodeData(topLevelItem(i)) == reinterpret_cast<uintptr_t>(pTbl)) tbl = topLevelItem(i);
    if (tbl) {
        // The selected node may be one of the children deleted here, so the pointer to it is
        // cleared as well.
        qDeleteAll(tbl->takeChildren());
        FSelectNode = nullptr;
    } else {
        tbl = make(nullptr, Info, reinterpret_cast<uintptr_t>(pTbl), groupBox(false));
    }
    tbl->setData(0, Qt::UserRole + 4, FAddIdx);  // overlay image index

    TTreeNode *mainNode = nullptr, *grpNode = nullptr, *ordNode = nullptr;
    const TMeasTree* prev = nullptr;
    std::vector<TTreeNode*> checkedLeaves;
    // The conditional expression yields a copy of the list that lives as long as the loop. That is
    // why prev may point to an element across iterations; without a list the loop runs over an
    // empty one.
    for (const TMeasTree& m : MeasTreeLst ? *MeasTreeLst : std::vector<TMeasTree>{}) {
        // Hidden entries are skipped before prev is set, so they neither open a group nor separate
        // two entries that belong together.
        if (m.VGrp == valhide) continue;
        bool newGroup = false;
        if (!prev || m.MGrp != prev->MGrp)
            mainNode = make(tbl, std::string(CMainDesign[m.MGrp]), 0, groupBox(PreMai.Contains(m.MGrp)));
        if (!prev || m.VGrp != prev->VGrp || m.MGrp != prev->MGrp) {
            grpNode = make(mainNode, MC.GetGroupTxt(GetMvValGrpNam(m.VGrp)), 0, groupBox(PreGrp.Contains(m.VGrp)));
            newGroup = true;
        }
        TTreeNode* parent = grpNode;
        if (IsHrmGroup(m.VGrp) || CMainBandSet.Contains(m.VGrp)) {
            // The newGroup test is needed besides the number: if one group ends with order 5 and
            // the next begins with order 5, the second still needs its own node. It also guards
            // prev, which is null for the first entry.
            if (newGroup || m.HrmNum != prev->HrmNum) {
                const std::string cap = CMainBandSet.Contains(m.VGrp)
                                            ? FltToStrShrt(CalcFBFrequency(m.HrmNum), ap1, baKilo, CHertz)
                                            : fmt::sprintf("Ordnungszahl %d", int(m.HrmNum));
                ordNode = make(grpNode, cap, 0, groupBox(PreGrp.Contains(m.VGrp)));
            }
            parent = ordNode;
        }
        TTreeNode* leaf = make(parent, m.Design, uintptr_t(m.Idx), m.bb ? 1 : 0);
        if (m.bb) checkedLeaves.push_back(leaf);
        prev = &m;
    }
    if (!FSingleStat) {
        const TTreeNode* lastParent = nullptr;
        // Leaves of one parent were created one after another, so comparing with the last parent
        // is enough to run the update once per parent instead of once per leaf. It waits until the
        // tree is complete because the result depends on all siblings.
        for (TTreeNode* l : checkedLeaves)
            if (l->parent() != lastParent) {
                lastParent = l->parent();
                UpdateParents(l);
            }
    }
    SetNodeData(tbl, reinterpret_cast<uintptr_t>(pTbl));
    tbl->setExpanded(true);
    scrollToItem(tbl);
}

void TChkTreeView::GeneGroupTree(const TMessClass& MC)
{
    clear();
    FSelectNode = nullptr;
    TTreeNode* top = AddNode(nullptr, "Gruppe", 0);
    SetStateIndex(top, 1);
    bool first = true;
    TTreeNode* firstMain = nullptr;
    // Each main group becomes a heading without a box, and its value groups are found by testing
    // the enum values against CMainNode. The very first value group starts checked, so the new
    // tree already has a selection.
    for (TMainGrp mg : {mgF, mgU, mgI, mgP, mgE}) {
        TTreeNode* m = AddNode(top, std::string(CMainDesign[mg]), 0);
        SetStateIndex(m, -1);
        if (!firstMain) firstMain = m;
        for (size_t g = 0; g < EnumCount<TMvValGrp>; ++g) {
            const auto vg = TMvValGrp(g);
            if (!CMainNode[mg].Contains(vg)) continue;
            const std::string nam = GetMvValGrpNam(vg);
            // The name before '=' is the key that NodeKey cuts out when called with that
            // separator; the text after it is for reading.
            TTreeNode* n = AddNode(m, fmt::sprintf("%s=%s", nam, MC.GetGroupTxt(nam)), g);
            SetStateIndex(n, first ? 2 : 1);
            first = false;
        }
    }
    top->setExpanded(true);
    if (firstMain) firstMain->setExpanded(true);
}

// --- check marks ------------------------------------------------------------------------------

int32_t TChkTreeView::CountSelected() const
{
    // Counts leaves only, because a checked group merely sums up its children and would be counted
    // on top of them.
    int32_t n = 0;
    for (TTreeNode* t : AllNodes()) n += t->childCount() == 0 && StateIndex(t) == 2 ? 1 : 0;
    return n;
}

// Returns the topmost checked leaf, or null when there is none. With several marks the others are
// ignored.
TTreeNode* TChkTreeView::GetSingleItem() const
{
    for (TTreeNode* t : AllNodes())
        if (t->childCount() == 0 && StateIndex(t) == 2) return t;
    return nullptr;
}

// Empties the list first, then adds the lower-cased keys of checked leaves with their node data.
// Leaves whose data is 0 are left out, so headings without children do not slip in.
int32_t TChkTreeView::CollectItems(TObjStrList& SL, char Sepa) const
{
    SL.Clear();
    for (TTreeNode* t : AllNodes())
        if (t->childCount() == 0 && StateIndex(t) == 2 && NodeData(t) != 0)
            SL.AddObject(ChkLower(NodeKey(t, Sepa)), NodeData(t));
    return SL.Count();
}

// Opens the ancestors but not the node itself; scrolling comes last, since a node inside a closed
// branch has no row to scroll to.
void TChkTreeView::ShowNode(TTreeNode* Node)
{
    for (TTreeNode* p = Node->parent(); p; p = p->parent()) p->setExpanded(true);
    scrollToItem(Node);
}

// The first leaf with the key is marked and shown, and the search ends there; marks already set
// elsewhere stay.
void TChkTreeView::SelectItem(const std::string& Itm, char Sepa)
{
    for (TTreeNode* t : AllNodes())
        if (t->childCount() == 0 && ChkSameText(NodeKey(t, Sepa), Itm)) {
            SetStateIndex(t, 2);
            ShowNode(t);
            return;
        }
}

// Sets each leaf either way, so marks missing from the list are removed as well. Ancestors are
// recomputed and opened for the leaves that are found in it.
void TChkTreeView::SelectItems(const TStringList& SL, char Sepa)
{
    for (TTreeNode* t : AllNodes()) {
        if (t->childCount() != 0) continue;
        const bool on = SL.IndexOf(NodeKey(t, Sepa)) >= 0;
        SetStateIndex(t, CSetChkBox[on]);
        if (on) {
            UpdateParents(t);
            ShowNode(t);
        }
    }
}

void TChkTreeView::SelectGrpSubGrp(const std::string& Grp, const std::string& SubGrp)
{
    for (TTreeNode* t : AllNodes()) {
        if (t->childCount() != 0) continue;
        // Both the caption and the parent's caption must match, as the same subgroup name may
        // occur under several groups.
        const bool on = ChkSameText(NodeText(t), SubGrp) && t->parent() && ChkSameText(NodeText(t->parent()), Grp);
        SetStateIndex(t, CSetChkBox[on]);
        if (on) ShowNode(t);
    }
}

int32_t TChkTreeView::SelectMesures(const TStringList& SL, TTblRec& pTbl)
{
    int32_t n = 0;
    for (TTreeNode* t : AllNodes()) {
        const uintptr_t d = NodeData(t);
        // Takes leaves at least two levels below the top whose data lies from 1 to the size of
        // FAllSym minus 1. The upper bound also keeps out additional symbols, whose numbers start
        // at that size and would index past the end.
        if (t->childCount() != 0 || !t->parent() || !t->parent()->parent() || d == 0 || d >= pTbl.FAllSym.size())
            continue;
        TSymRec& s = pTbl.FAllSym[d];
        // The flag in the table and the mark in the tree are set from the same test, so the two
        // agree for each leaf handled here.
        s.Sele = SL.IndexOf(s.SymSQL) >= 0;
        SetStateIndex(t, CSetChkBox[s.Sele]);
        if (s.Sele) {
            UpdateParents(t);
            ++n;
        }
    }
    return n;
}

// Reads the marks below Start back into the table's Sele flags and lists the checked symbols with
// their index. A null Start, or one that is not in this tree, gives an empty list and 0.
int32_t TChkTreeView::CollectMesures(TTreeNode* Start, TObjStrList& SL, TTblRec& pTbl)
{
    SL.Clear();
    if (!Start) return 0;
    auto level = [](const TTreeNode* n) {
        int l = 0;
        for (const TTreeNode* p = n->parent(); p; p = p->parent()) ++l;
        return l;
    };
    const std::vector<TTreeNode*> all = AllNodes();
    auto it = std::find(all.begin(), all.end(), Start);
    if (it == all.end()) return 0;
    const int startLevel = level(Start);
    const int32_t maxCurve = FGlobal.MaxCurve;
    // The nodes below Start follow it directly in the node order, so the walk ends at the first
    // node that is no deeper than Start.
    for (++it; it != all.end() && level(*it) > startLevel; ++it) {
        TTreeNode* t = *it;
        const uintptr_t d = NodeData(t);
        if (t->childCount() != 0 || level(t) < 2 || d == 0) continue;
        const bool on = StateIndex(t) == 2;
        if (d < pTbl.FAllSym.size()) {
            // Unchecked symbols are written too, which clears a Sele flag left from an earlier
            // choice.
            pTbl.FAllSym[d].Sele = on;
            if (on) SL.AddObject(pTbl.FAllSym[d].SymSQL, d);
        } else if (d - pTbl.FAllSym.size() < pTbl.FAddSym.size()) {
            if (on) SL.AddObject(pTbl.FAddSym[d - pTbl.FAllSym.size()].Short, d);
        }
        // Tested after adding, so the list ends with exactly MaxCurve entries. A limit of 0 or
        // less means no limit.
        if (maxCurve > 0 && SL.Count() >= maxCurve) break;
    }
    return SL.Count();
}

// Produces a heading with the station and class, then one "symbol=1" or "symbol=0" line per leaf
// in tree order. Additional symbols are left out because their index lies beyond FAllSym. A table
// without a station gets an empty name before the underscore.
std::string TChkTreeView::CopyTreeItemsText(const TTblRec& pTbl) const
{
    std::string text = fmt::sprintf("%s_%s", pTbl.pStat ? pTbl.pStat->FID : std::string(),
                                    CMvClsID[pTbl.FTblInf.Cls]) + "\r\n";
    for (TTreeNode* t : AllNodes()) {
        const uintptr_t d = NodeData(t);
        if (t->childCount() != 0 || !t->parent() || !t->parent()->parent() || d >= pTbl.FAllSym.size()) continue;
        text += fmt::sprintf("%s=%u", pTbl.FAllSym[d].SymSQL, StateIndex(t) == 2 ? 1u : 0u) + "\r\n";
    }
    return text;
}

void TChkTreeView::CopyTreeItems(const TTblRec& pTbl) const
{
    SetClipboardText(CopyTreeItemsText(pTbl));
}

void TChkTreeView::SelectFoundNode(TTreeNode* Node)
{
    Node->setExpanded(true);
    // Opens the whole branch below the node with a stack of its own; the order does not matter
    // here, unlike in AllNodes.
    std::vector<TTreeNode*> stack{Node};
    while (!stack.empty()) {
        TTreeNode* n = stack.back();
        stack.pop_back();
        n->setExpanded(true);
        for (int i = 0; i < n->childCount(); ++i) stack.push_back(n->child(i));
    }
    ShowNode(Node);
    setCurrentItem(Node);
    setFocus();
}

// An equal key ends the search at once and becomes the only mark. Otherwise the nearest key by
// edit distance is shown and returned, without setting a mark. With All false only leaves are
// considered; null comes back when no candidate was kept.
TTreeNode* TChkTreeView::SearchFor(const std::string& Search, bool All, char Sepa)
{
    const std::string low = ChkLower(Search);
    TLevenRec inKey, other;
    for (TTreeNode* t : AllNodes()) {
        if (!All && t->childCount() != 0) continue;
        const std::string key = NodeKey(t, Sepa);
        if (ChkSameText(key, low)) {
            SelectFoundNode(t);
            // The marks have to be cleared before the new one is set, or this call would wipe it
            // out again.
            ResetTree();
            SetStateIndex(t, 2);
            return t;
        }
        const int32_t lev = Levenshtein(key, low);
        // Keys that contain the search text are rated apart and win over all others, however near.
        // For "u1" the key "u1_avg" at distance 4 is preferred to "i1" at distance 1.
        if (ChkContainsText(key, low)) inKey.CompareNode(lev, t);
        else other.CompareNode(lev, t);
    }
    TTreeNode* found = inKey.LevNode ? inKey.LevNode : other.LevNode;
    if (found) SelectFoundNode(found);
    return found;
}

TTreeNode* TChkTreeView::GetBasicTreeNode(TTreeNode* TN)
{
    if (!TN) return nullptr;
    while (TN->parent()) TN = TN->parent();
    return TN;
}

void TChkTreeView::ResetTree()
{
    // Lowers just states above 1, so nodes without a box (0 or -1) do not gain one.
    for (TTreeNode* t : AllNodes())
        if (StateIndex(t) > 1) SetStateIndex(t, 1);
}

void TChkTreeView::SetBoxes()
{
    // Gives an empty box to every node, except that in single-choice mode nodes with children lose
    // theirs, as only a leaf can be chosen there.
    for (TTreeNode* t : AllNodes()) SetStateIndex(t, FSingleStat && t->childCount() != 0 ? -1 : 1);
}

void TChkTreeView::RemoveEmpty()
{
    const std::vector<TTreeNode*> all = AllNodes();
    // Going backwards handles children before their parent. A group whose last child has just been
    // deleted is therefore childless when its turn comes and goes in the same pass. It also means
    // that no deleted node is met again, as its descendants were visited earlier.
    for (auto it = all.rbegin(); it != all.rend(); ++it) {
        TTreeNode* t = *it;
        if (t->childCount() != 0 || NodeData(t) != 0) continue;
        // Must happen before the delete, or the member would keep pointing to a destroyed node.
        if (t == FSelectNode) FSelectNode = nullptr;
        delete t;
    }
}

void TChkTreeView::CollapseTree()
{
    if (topLevelItemCount() == 0) return;
    TTreeNode* first = topLevelItem(0);
    // Works as a switch on the second level: open nodes are closed, while a closed one is brought
    // into view by opening its ancestors, not the node itself.
    for (int i = 0; i < first->childCount(); ++i) {
        TTreeNode* c = first->child(i);
        if (c->isExpanded()) c->setExpanded(false);
        else ShowNode(c);
    }
}

void TChkTreeView::ExpandReport()
{
    const std::vector<TTreeNode*> all = AllNodes();
    for (TTreeNode* t : all) {
        const int lvl = t->parent() ? (t->parent()->parent() ? 2 : 1) : 0;
        // Parents come before children in the list, so a branch closed here is opened again by
        // ShowNode when a chosen leaf inside it follows. In the other order the leaf would end up
        // hidden.
        if (lvl <= 1 || (FSingleStat && t->childCount() == 0 && StateIndex(t) == 2)) ShowNode(t);
        else t->setExpanded(false);
    }
    // Showing the nodes one by one has scrolled the view downwards; this returns a longer tree to
    // its top.
    if (all.size() > 5) scrollToItem(all.front());
}

// --- import files -----------------------------------------------------------------------------

void TChkTreeView::ImportError(const std::string& Text)
{
    if (OnImportError) OnImportError(Text);
    else WriteLogFile(Text);
}

// Reads the configuration of each file, sorts the results and builds one group per kind of
// recording with its files below. CurDir is put straight in front of the name, so it must end with
// a separator. Multi decides whether the groups get boxes too.
TTreeNode* TChkTreeView::AnalyseComtrade(const std::string& CurDir, const TStringList& FilLst, bool Multi)
{
    FSingleStat = !Multi;
    clear();
    FSelectNode = nullptr;
    TTreeNode* root = AddNode(nullptr, std::string(CComtrade), 0);
    SetImgIndex(root, 0, 0, 0);
    FContradeLst.clear();
    for (int32_t i = 0; i < FilLst.Count(); ++i) {
        TCTAnalogList ana;
        TCTDigitalList dig;
        TLogLines log;
        TCTInfo info;
        const std::string fn = CurDir + FilLst[i];
        bool ok = false;
        try {
            // An exception costs just the file concerned and is reported; a plain false skips the
            // file without a message. Neither leaves an entry in FContradeLst.
            ok = AnalyseComtradeCFG(fn, ana, dig, log, info);
        } catch (const std::exception& e) {
            ImportError(fmt::format("Comtrade-Datei nicht lesbar, übersprungen: {} ({})", fn, e.what()));
            continue;
        }
        if (!ok) continue;
        FContradeLst.push_back(std::move(info));
        if (OnProgessChange) OnProgessChange(this, i, FilLst.Count());
    }
    // Brings recordings of the same device and channel layout together, oldest first. The loop
    // below compares neighbours only, so without this order one kind could be split into several
    // groups.
    std::stable_sort(FContradeLst.begin(), FContradeLst.end(), [](const TCTInfo& a, const TCTInfo& b) {
        if (const int32_t c = CompareText(a.rec_dev_id, b.rec_dev_id); c != 0) return c < 0;
        if (a.cha != b.cha) return a.cha < b.cha;
        if (a.chd != b.chd) return a.chd < b.chd;
        if (const int32_t c = CompareText(a.AnaChain, b.AnaChain); c != 0) return c < 0;
        return a.TS_start.TSUTC < b.TS_start.TSUTC;
    });
    TTreeNode* group = nullptr;
    for (size_t i = 0; i < FContradeLst.size(); ++i) {
        const TCTInfo& c = FContradeLst[i];
        const TCTInfo* p = i > 0 ? &FContradeLst[i - 1] : nullptr;
        // Sampling rates are compared with a tolerance of 5 against the file before, not against
        // the first of the group: after 5000, a rate of 5004 stays in the group and 5006 opens a
        // new one.
        if (!p || !ChkSameText(c.rec_dev_id, p->rec_dev_id) || c.cha != p->cha || c.chd != p->chd ||
            std::fabs(c.samp - p->samp) > 5 || !ChkSameText(c.AnaChain, p->AnaChain)) {
            group = AddNode(root, fmt::sprintf("%s: %s - Channels: %da/%dd", c.rec_dev_id, c.station_name, c.cha, c.chd),
                            i);
            if (Multi) SetImgIndex(group, 1, 1, 1);
        }
        const std::string name = std::filesystem::path(c.FN).filename().string();
        // The stored number is the position in the sorted FContradeLst, so the list must not be
        // reordered or rebuilt while this tree is in use.
        TTreeNode* f = AddNode(group, fmt::sprintf("%s: %s - %s [%s]", c.rec_dev_id, FltToStrShrt(c.samp, CHertz),
                                                   TMvTimeProgs::NovaTS_to_StrMilSec(c.TS_Trig.TSLoc), name),
                               i);
        if (c.samp < 1000) SetImgIndex(f, 3, 3, 1);
        else SetImgIndex(f, 2, 2, 1);
    }
    root->setExpanded(true);
    for (TTreeNode* n : AllNodes()) n->setExpanded(true);
    return root;
}

// Fetches the first two lines with more than 20 characters. Returns true when both were found and
// false when the file ends before that, in which case FstLn may already be filled. Opening or
// reading failures, and a file that exceeds the limit without two such lines, throw.
bool TChkTreeView::AnalyseCSVFile(const std::string& FN, std::string& FstLn, std::string& SecLn)
{
    // Regular files only, opened without waiting: a FIFO or a device (or a link to one) that
    // carries a CSV name is refused, never read.
    const int fd = ::open(FN.c_str(), O_RDONLY | O_NONBLOCK | O_NOCTTY | O_CLOEXEC);
    if (fd < 0) throw std::runtime_error("cannot open " + FN);
    struct stat st {};
    // The type is checked on the open descriptor rather than on the path, so it describes the very
    // file that is read next.
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        ::close(fd);
        throw std::runtime_error("not a regular file: " + FN);
    }
    std::string pending;
    size_t readTotal = 0;
    bool haveFirst = false, ended = false, failed = false;
    char buf[65536];
    // Returns true once the second long line is stored. A trailing carriage return is dropped, and
    // text that is not valid UTF-8 is converted before its characters are counted. Quotes are
    // removed from the first line only, which serves as the header.
    auto takeLine = [&](std::string line) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        const std::string text = IsValidUtf8(line) ? line : AnsiToUtf8(line);
        // Lines of 20 characters or fewer, such as blank lines or short titles, do not count
        // towards the two.
        if (ChkCharCount(text) <= 20) return false;
        if (!haveFirst) {
            FstLn = text;
            std::erase(FstLn, '"');
            haveFirst = true;
            return false;
        }
        SecLn = text;
        return true;
    };
    while (!ended) {
        const ssize_t n = ::read(fd, buf, sizeof buf);
        // A read interrupted by a signal has delivered nothing and is simply repeated.
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) {
            failed = true;
            break;
        }
        if (n == 0) {
            ended = true;
        } else {
            readTotal += static_cast<size_t>(n);
            pending.append(buf, static_cast<size_t>(n));
        }
        // Handles the complete lines in the buffer and keeps the rest, so a line that spans two
        // blocks is joined by the next append.
        size_t from = 0;
        for (size_t nl; (nl = pending.find('\n', from)) != std::string::npos; from = nl + 1)
            if (takeLine(pending.substr(from, nl - from))) {
                ::close(fd);
                return true;
            }
        pending.erase(0, from);
        // A last line without a line break is never found by the loop above, so it is offered once
        // the end is reached.
        if (ended && !pending.empty() && takeLine(std::move(pending))) {
            ::close(fd);
            return true;
        }
        // Checked after the lines of the block have been tried, so a second line that ends within
        // the last block read is still accepted.
        if (!ended && readTotal >= CChkCsvHeadMaxBytes) {
            ::close(fd);
            throw std::runtime_error(fmt::format("no two lines in the first {} bytes of {}", CChkCsvHeadMaxBytes, FN));
        }
    }
    ::close(fd);
    if (failed) throw std::runtime_error("cannot read " + FN);
    return false;
}

// Groups the files by equal header line, with one node per distinct header and its files below.
// Unreadable files are reported and skipped; files with fewer than two long lines are left out
// without a message.
TTreeNode* TChkTreeView::AnalyseCSVFiles(const std::string& CurDir, const TStringList& FilLst)
{
    FSingleStat = false;
    clear();
    FSelectNode = nullptr;
    TTreeNode* root = AddNode(nullptr, "CSV", 0);
    SetImgIndex(root, 0, 0, 0);
    FUniqueCSVLst.clear();
    std::vector<std::pair<std::string, std::string>> files;  // name, header
    for (int32_t i = 0; i < FilLst.Count(); ++i) {
        std::string fst, sec;
        bool ok = false;
        try {
            ok = AnalyseCSVFile(CurDir + FilLst[i], fst, sec);
        } catch (const std::exception& e) {
            ImportError(fmt::format("CSV-Datei nicht lesbar, übersprungen: {} ({})", CurDir + FilLst[i], e.what()));
            continue;
        }
        if (!ok) continue;
        files.emplace_back(FilLst[i], fst);
        // The list stays sorted by header, and order and equality use the same comparison. An
        // equal header is therefore found exactly at this position and not inserted twice.
        auto pos = std::lower_bound(FUniqueCSVLst.begin(), FUniqueCSVLst.end(), fst,
                                    [](const auto& e, const std::string& k) { return CompareText(e.first, k) < 0; });
        // The flag is 1 when the second line has no comma and 0 when it has one. It comes from the
        // first file with this header; later files do not change it.
        if (pos == FUniqueCSVLst.end() || CompareText(pos->first, fst) != 0)
            FUniqueCSVLst.insert(pos, {fst, sec.find(',') == std::string::npos ? 1 : 0});
    }
    for (const auto& [header, flag] : FUniqueCSVLst) {
        TTreeNode* h = AddNode(root, header, uintptr_t(flag));
        SetImgIndex(h, 1, 1, 1);
        // The number k counts the accepted files, not the positions in FilLst, and the two differ
        // as soon as a file was skipped.
        for (size_t k = 0; k < files.size(); ++k)
            if (ChkSameText(files[k].second, header)) {
                TTreeNode* f = AddNode(h, files[k].first, k);
                SetImgIndex(f, 1, 1, 1);
            }
    }
    root->setExpanded(true);
    return root;
}

} // namespace mv

#include "moc_ChkTreeView.cpp"
