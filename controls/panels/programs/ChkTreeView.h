// A tree with check boxes for picking measured quantities of a measurement table, value groups
// of the dictionary, or import files (COMTRADE configurations grouped by recording set, CSV files
// grouped by column header). Checks propagate to children and parents; the tree can also work as
// a single-choice list and find items by name with a fuzzy search.
//
// A node's check state is a state image index: -1 or 0 no box, 1 unchecked, 2 checked, 5 partly
// checked, 3 and 4 other boxes that a toggle leaves alone. A node's key is its text up to the
// separator the caller passes.
#pragma once

#include "MvComtradeCfg.h"
#include "MvNovaStructEnums.h"
#include "SysFktsTypes.h"

#include <QTreeWidget>

#include <array>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv {

class TMessClass;
class TObjStrList;
class TStringList;
class TTblRec;
struct TMessRec;

using TTreeNode = QTreeWidgetItem;

inline constexpr std::array<int32_t, 2> CHideChkBox = {1, -1};
inline constexpr std::array<int32_t, 2> CSetChkBox = {1, 2};
inline constexpr std::array<int32_t, 2> CSetParentBox = {5, 2};
extern const std::array<std::string_view, EnumCount<TMainGrp>> CMainDesign;

// One quantity while a measure tree is built.
struct TMeasTree {
    TMainGrp MGrp = mgS;
    TMvValGrp VGrp = valunknown;
    std::string Short, Syno, Design;
    int32_t Idx = 0;
    uint8_t HrmNum = 0;
    bool bb = false;

    void CompleteTxt(const TMessRec& mr);
};

// Best candidate of the fuzzy search; a distance of 100 or more is never taken.
struct TLevenRec {
    TTreeNode* LevNode = nullptr;
    int32_t LevIdx = -1;
    int32_t LevVal = 100;

    void Init() { *this = TLevenRec{}; }
    void CompareNode(int32_t Lev, TTreeNode* Node);
    void CompareIdx(int32_t Lev, int32_t Idx);
};

class TChkTreeView : public QTreeWidget {
    Q_OBJECT
public:
    explicit TChkTreeView(QWidget* parent = nullptr);
    ~TChkTreeView() override;

    // Parent, images (normal images by index, state images by state index), notification.
    void InitHandling(QWidget* Par, std::vector<QIcon> Img, std::vector<QIcon> StateImg,
                      std::function<void(TSender Sender)> Notify);
    void SetImgIndex(TTreeNode* Node, int32_t ImgIdx, int32_t SelIdx, int32_t StateIdx);

    // --- node data and state
    static int32_t StateIndex(const TTreeNode* Node);
    void SetStateIndex(TTreeNode* Node, int32_t State);
    static uintptr_t NodeData(const TTreeNode* Node);
    static void SetNodeData(TTreeNode* Node, uintptr_t Data);
    static std::string NodeText(const TTreeNode* Node);
    static std::string NodeKey(const TTreeNode* Node, char Sepa);
    // Every node in tree order (parents before their children).
    std::vector<TTreeNode*> AllNodes() const;
    TTreeNode* AddNode(TTreeNode* Parent, const std::string& Text, uintptr_t Data);

    // --- toggling (click on the state image, space bar)
    void ToggleNode(TTreeNode* Node);
    void UpdateParents(TTreeNode* Node);

    // --- building
    void GeneQuantTree(const TMessClass& MC, TTblRec* pTbl, bool ShowAll, bool ShowTmp, int32_t TblIdx);
    void GeneMeasureTree(const TMessClass& MC, const std::string& Info, TTblRec* pTbl, const TMainGrpSet& PreMai,
                         const TMvValGrpSet& PreGrp, int32_t SelNum);
    void SortMeasureTree();
    void GeneGroupTree(const TMessClass& MC);

    // --- check marks
    int32_t CountSelected() const;
    TTreeNode* GetSingleItem() const;
    int32_t CollectItems(TObjStrList& SL, char Sepa) const;
    void SelectItem(const std::string& Itm, char Sepa);
    void SelectItems(const TStringList& SL, char Sepa);
    void SelectGrpSubGrp(const std::string& Grp, const std::string& SubGrp);
    int32_t SelectMesures(const TStringList& SL, TTblRec& pTbl);
    int32_t CollectMesures(TTreeNode* Start, TObjStrList& SL, TTblRec& pTbl);
    // The selection as text lines (what goes to the clipboard).
    std::string CopyTreeItemsText(const TTblRec& pTbl) const;
    void CopyTreeItems(const TTblRec& pTbl) const;
    TTreeNode* SearchFor(const std::string& Search, bool All, char Sepa);
    static TTreeNode* GetBasicTreeNode(TTreeNode* TN);
    void ResetTree();
    void SetBoxes();
    void RemoveEmpty();
    void CollapseTree();
    void ExpandReport();

    // --- import files
    TTreeNode* AnalyseComtrade(const std::string& CurDir, const TStringList& FilLst, bool Multi);
    TTreeNode* AnalyseCSVFiles(const std::string& CurDir, const TStringList& FilLst);
    // Header (first line longer than 20 characters, quotes removed) and the next such line.
    // Throws std::runtime_error when the file cannot be opened or read.
    static bool AnalyseCSVFile(const std::string& FN, std::string& FstLn, std::string& SecLn);

    const std::vector<TCTInfo>& ContradeLst() const { return FContradeLst; }
    // Distinct CSV headers, sorted without regard to case, each with its comma flag.
    const std::vector<std::pair<std::string, int32_t>>& UniqueCSVLst() const { return FUniqueCSVLst; }

    bool CanToggle() const { return FCanToggle; }
    void SetCanToggle(bool v) { FCanToggle = v; }
    bool SingleStat() const { return FSingleStat; }
    void SetSingleStat(bool v) { FSingleStat = v; }
    int32_t AddIdx() const { return FAddIdx; }
    TTreeNode* SelectNode() const { return FSelectNode; }
    // Where the state image of a node is drawn, in viewport coordinates.
    QRect StateImageRect(const TTreeNode* Node) const;

    std::function<void(TSender Sender)> OnNotifyChange;
    TProgressChange OnProgessChange;
    // A file of an import list that could not be read; without a sink the text goes to the log.
    std::function<void(const std::string& Text)> OnImportError;
    std::vector<TMeasTree>* MeasTreeLst = nullptr;  // only while GeneQuantTree runs

protected:
    void mousePressEvent(QMouseEvent* e) override;
    void keyPressEvent(QKeyEvent* e) override;
    void dragMoveEvent(QDragMoveEvent* e) override;

private:
    void SetSubtree(TTreeNode* Node, int32_t State);
    void ShowNode(TTreeNode* Node);
    void SelectFoundNode(TTreeNode* Node);
    void ImportError(const std::string& Text);
    void ApplyImages(TTreeNode* Node);

    int32_t FAddIdx = 0;
    bool FCanToggle = false;
    bool FSingleStat = false;
    std::vector<TCTInfo> FContradeLst;
    std::vector<std::pair<std::string, int32_t>> FUniqueCSVLst;
    TTreeNode* FSelectNode = nullptr;
    std::vector<QIcon> FImages, FStateImages;
    // Per parent in the tree: its checked and partly checked children, kept in step by
    // SetStateIndex, so that a toggle does not recount every sibling. An entry holds while the
    // parent's child count is what it was; any row inserted or removed drops them all.
    struct TChildCounts {
        int Children = 0, Checked = 0, Partly = 0;
    };
    std::unordered_map<const TTreeNode*, TChildCounts> FCounts;
    TChildCounts& ChildCounts(TTreeNode* Parent);
    // The state of a node whose present state is `Old`.
    void PutState(TTreeNode* Node, int32_t State, int32_t Old);
    void DropCounts();
};

} // namespace mv
