/*
 * Decides, while the caller walks the sorted tables, at which levels a table opens a new node of
 * the station tree. A check that is active for a level compares the table's name or ID with the
 * one kept from before, stores the new one and reports whether it changed. Asking therefore
 * changes state: ask once per table and level, from the outer level inwards. SortTables has to run
 * first, because a name that comes back after another one counts as new again. The variants
 * override the levels they show and pick the matching sort.
 */
#include "SysVisuTree.h"

#include "MvSettingStr.h"

namespace mv {

namespace {

const std::string& NoTreeText()
{
    static const std::string empty;
    return empty;
}

// True when Key differs from Last (A-Z case ignored); Last then takes Key.
bool ChangedKept(const std::string& Key, std::string& Last)
{
    // An empty key matches a Last that is still empty, so a table without a name at this level
    // opens no node there.
    if (SameTextAZ(Key, Last)) return false;
    Last = Key;
    return true;
}

} // namespace

// ---------------------------------------------------------------------------------------------
// TSQLStationTree

TSQLStationTree::TSQLStationTree() = default;

const std::string& TSQLStationTree::StatID(const TTreeRec* pTree)
{
    // A missing node, table or station gives the empty text, so the checks can compare without
    // testing for null.
    return pTree && pTree->FpTbl && pTree->FpTbl->pStat ? pTree->FpTbl->pStat->FID : NoTreeText();
}

const std::string& TSQLStationTree::Group(const TTreeRec* pTree)
{
    return pTree && pTree->FpTbl && pTree->FpTbl->pStat ? pTree->FpTbl->pStat->FGroup : NoTreeText();
}

const std::string& TSQLStationTree::Plant(const TTreeRec* pTree)
{
    return pTree && pTree->FpTbl && pTree->FpTbl->pStat ? pTree->FpTbl->pStat->FPlant : NoTreeText();
}

TDataClass TSQLStationTree::Cls(const TTreeRec* pTree)
{
    return pTree && pTree->FpTbl ? pTree->FpTbl->FTblInf.Cls : mv_Dum;
}

TMvHardware TSQLStationTree::HW(const TTreeRec* pTree)
{
    return pTree && pTree->FpTbl ? pTree->FpTbl->FTblInf.HW : hwDum;
}

bool TSQLStationTree::NewGroup(const TTreeRec* pTree)
{
    // An empty name kept from before never matches, so tables without a group report a new group
    // on every call, unlike ChangedKept.
    if (!FGrpName.empty() && SameTextAZ(Group(pTree), FGrpName)) return false;
    FGrpName = Group(pTree);
    // Two groups may have a plant of the same name. After group A with plant North, North in group
    // B must count as new, which it would not if the old name stayed.
    FPlantName.clear();
    return true;
}

bool TSQLStationTree::NewPlant(const TTreeRec* pTree)
{
    if (!FPlantName.empty() && SameTextAZ(Plant(pTree), FPlantName)) return false;
    FPlantName = Plant(pTree);
    return true;
}

// The base answers for trees that have no group or plant level; the variants with such a level
// override it.
bool TSQLStationTree::CheckNewGroup(const TTreeRec*) { return false; }

bool TSQLStationTree::CheckNewPlant(const TTreeRec*) { return false; }

bool TSQLStationTree::CheckNewClass(const TTreeRec*, bool)
{
    // Without a class level the class text and image are reset on each call, so no earlier value
    // is left behind.
    FClassName = CEmpty;
    FClassImage = CImgEmptySheet;
    return false;
}

bool TSQLStationTree::CheckNewVirtu(const TTreeRec* pTree)
{
    // The comparison has to come before the assignment, which would otherwise make both sides
    // equal. The three station checks below work the same way.
    const bool changed = !SameTextAZ(StatID(pTree), FForeign);
    FForeign = StatID(pTree);
    return changed;
}

bool TSQLStationTree::CheckNewComtradeStat(const TTreeRec* pTree)
{
    const bool changed = !SameTextAZ(StatID(pTree), FComtrade);
    FComtrade = StatID(pTree);
    return changed;
}

bool TSQLStationTree::CheckNewModbusStat(const TTreeRec* pTree)
{
    const bool changed = !SameTextAZ(StatID(pTree), FModbus);
    FModbus = StatID(pTree);
    return changed;
}

bool TSQLStationTree::CheckNewMobileStat(const TTreeRec* pTree)
{
    const bool changed = !SameTextAZ(StatID(pTree), FMobile);
    FMobile = StatID(pTree);
    return changed;
}

bool TSQLStationTree::CheckNewComtradeGrp(const TTreeRec* pTree)
{
    if (!ChangedKept(Group(pTree), FComtradeGrp)) return false;
    // Forgets the plant so that the same plant name in the next group is reported again. The group
    // must therefore be asked before the plant.
    FComtradePlant.clear();
    return true;
}

bool TSQLStationTree::CheckNewModbusGrp(const TTreeRec* pTree)
{
    if (!ChangedKept(Group(pTree), FModbusGrp)) return false;
    FModbusPlant.clear();
    return true;
}

bool TSQLStationTree::CheckNewMobileGrp(const TTreeRec* pTree)
{
    if (!ChangedKept(Group(pTree), FMobileGrp)) return false;
    FMobilePlant.clear();
    return true;
}

bool TSQLStationTree::CheckNewComtradePlant(const TTreeRec* pTree) { return ChangedKept(Plant(pTree), FComtradePlant); }

bool TSQLStationTree::CheckNewModbusPlant(const TTreeRec* pTree) { return ChangedKept(Plant(pTree), FModbusPlant); }

bool TSQLStationTree::CheckNewMobilePlant(const TTreeRec* pTree) { return ChangedKept(Plant(pTree), FMobilePlant); }

bool TSQLStationTree::CheckNewZFAGrp(const TTreeRec* pTree)
{
    if (!ChangedKept(Group(pTree), FZFAGrp)) return false;
    // A new group resets both levels below it, and a new plant resets the station. Asked in the
    // order group, plant, station, each inner level starts afresh.
    FZFAPlant = CEmpty;
    FZFAStation = CEmpty;
    return true;
}

bool TSQLStationTree::CheckNewZFAPlant(const TTreeRec* pTree)
{
    if (!ChangedKept(Plant(pTree), FZFAPlant)) return false;
    FZFAStation = CEmpty;
    return true;
}

bool TSQLStationTree::CheckNewZFAStation(const TTreeRec* pTree) { return ChangedKept(StatID(pTree), FZFAStation); }

// ---------------------------------------------------------------------------------------------
// Variants

TSQLTreeIDClsTime::TSQLTreeIDClsTime()
{
    // The other variants derive from this class and so start with these settings too.
    FShowClsText = false;
    FPlantImage = CImgMvPlant;
    FGroupImage = CImgMvGroup;
}

void TSQLTreeIDClsTime::SortTables()
{
    if (FTblLst) FTblLst->SortByIDClsTime();
}

bool TSQLTreeIDClsTime::CheckNewStat(const TTreeRec* pTree)
{
    // FStatTree is null until the first call, so the first station counts as new even if its ID is
    // empty.
    if (FStatTree && SameTextAZ(StatID(pTree), FStatID)) return false;
    FStatTree = pTree;
    // A node without a table counts as hwDum, so the index is valid for it too. An image of -1
    // means none.
    FStatImg = CImgHW[HW(pTree)];
    FStatID = StatID(pTree);
    return true;
}

bool TSQLTreeIDClsTime::CheckNewClass(const TTreeRec* pTree, bool Force)
{
    // Force is for a new station, whose first class needs a node even when the previous station
    // ended with the same class. FClassTree is read again on the next call, so the caller must
    // keep that record alive.
    if (!Force && FClassTree && Cls(pTree) == Cls(FClassTree)) return false;
    FClassTree = pTree;
    FClassName = pTree && pTree->FpTbl ? pTree->FpTbl->StatusClsName() : std::string();
    FClassImage = pTree ? pTree->FImgIdx : 0;
    return true;
}

void TSQLTreePlantIDClsTime::SortTables()
{
    // The sort has to match the levels this variant reports: ordered by ID alone, the tables of a
    // plant could be scattered and its node opened several times.
    if (FTblLst) FTblLst->SortByPlantIDClsTime();
}

bool TSQLTreePlantIDClsTime::CheckNewPlant(const TTreeRec* pTree) { return NewPlant(pTree); }

void TSQLTreeGrpIDClsTime::SortTables()
{
    if (FTblLst) FTblLst->SortByGrpIDClsTime();
}

bool TSQLTreeGrpIDClsTime::CheckNewGroup(const TTreeRec* pTree) { return NewGroup(pTree); }

void TSQLTreeGrpPlantIDClsTime::SortTables()
{
    if (FTblLst) FTblLst->SortByGrpPlantIDClsTime();
}

bool TSQLTreeGrpPlantIDClsTime::CheckNewGroup(const TTreeRec* pTree) { return NewGroup(pTree); }

bool TSQLTreeGrpPlantIDClsTime::CheckNewPlant(const TTreeRec* pTree) { return NewPlant(pTree); }

std::unique_ptr<TSQLStationTree> CreateSQLStationTree(TSortTree Order)
{
    switch (Order) {
    case soPlantIDClsTim: return std::make_unique<TSQLTreePlantIDClsTime>();
    case soGrpIDClsTim: return std::make_unique<TSQLTreeGrpIDClsTime>();
    case soGrpPlantIDClsTim: return std::make_unique<TSQLTreeGrpPlantIDClsTime>();
    // Any other order gets the plain tree with stations at the top.
    default: return std::make_unique<TSQLTreeIDClsTime>();
    }
}

} // namespace mv
