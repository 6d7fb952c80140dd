// The decisions of one pass that builds the station tree of a visualisation program from the
// table list: the caller sorts the tables in the variant's order, walks them and, before adding
// a table, asks level by level whether it opens a new node. The object remembers the names it
// saw last and the images of new nodes; the tree and its nodes belong to the caller, which keeps
// its current nodes in the public node fields.
#pragma once

#include "SysVisuTblList.h"
#include "SysVisuUtils.h"

#include <array>
#include <cstdint>
#include <memory>
#include <string>

namespace mv {

// A node of the caller's tree view; never dereferenced here.
using TTreeNodeRef = void*;

// Indices into the caller's image list.
inline constexpr int32_t CImgTable = 39;
inline constexpr int32_t CImgSelTable = 45;
inline constexpr int32_t CImgEmptySheet = 44;
inline constexpr int32_t CImgMvGroup = 52;
inline constexpr int32_t CImgMvPlant = 33;
inline constexpr int32_t CImgGrpContain = 53;
inline constexpr int32_t CImgMobileContain = 50;
inline constexpr int32_t CImgComtradeContain = 57;
inline constexpr int32_t CImgModbusContain = 32;
inline constexpr int32_t CImgZFAContain = 61;
inline constexpr int32_t CImgZFAGroup = 60;
inline constexpr int32_t CImgCSVGroup = 59;
inline constexpr int32_t CImgUnknown = 8;
// The station image of each hardware; -1: none.
inline constexpr std::array<int32_t, EnumCount<TMvHardware>> CImgHW = {-1, 34, 35, 36, -1, 32, 32, 59, 27, 50, -1};

class TSQLStationTree {
public:
    TSQLStationTree();
    virtual ~TSQLStationTree() = default;

    virtual void SortTables() = 0;
    virtual bool CheckNewStat(const TTreeRec* pTree) = 0;
    virtual bool CheckNewGroup(const TTreeRec* pTree);
    virtual bool CheckNewPlant(const TTreeRec* pTree);
    virtual bool CheckNewClass(const TTreeRec* pTree, bool Force);

    // Container branches (COMTRADE, Modbus, mobile, ZFA and foreign stations).
    bool CheckNewVirtu(const TTreeRec* pTree);
    bool CheckNewComtradeStat(const TTreeRec* pTree);
    bool CheckNewModbusStat(const TTreeRec* pTree);
    bool CheckNewMobileStat(const TTreeRec* pTree);
    bool CheckNewComtradeGrp(const TTreeRec* pTree);
    bool CheckNewModbusGrp(const TTreeRec* pTree);
    bool CheckNewMobileGrp(const TTreeRec* pTree);
    bool CheckNewComtradePlant(const TTreeRec* pTree);
    bool CheckNewModbusPlant(const TTreeRec* pTree);
    bool CheckNewMobilePlant(const TTreeRec* pTree);
    bool CheckNewZFAGrp(const TTreeRec* pTree);
    bool CheckNewZFAPlant(const TTreeRec* pTree);
    bool CheckNewZFAStation(const TTreeRec* pTree);

    int32_t FImageTable = CImgTable;
    TTblList* FTblLst = nullptr;  // the caller's
    std::string FStatID;
    int32_t FStatImg = 0;
    TTreeNodeRef FStatNode = nullptr;
    TTreeNodeRef FClassNode = nullptr;
    const TTreeRec* FClassTree = nullptr;
    std::string FClassName;
    int32_t FClassImage = 0;
    TTreeNodeRef FGrpNode = nullptr;
    std::string FGrpName;
    int32_t FGroupImage = 0;
    TTreeNodeRef FMobileGrpNode = nullptr;
    TTreeNodeRef FComtradeGrpNode = nullptr;
    TTreeNodeRef FModbusGrpNode = nullptr;
    TTreeNodeRef FZFAGrpNode = nullptr;
    TTreeNodeRef FPlantNode = nullptr;
    std::string FPlantName;
    int32_t FPlantImage = 0;
    std::string FForeign;
    std::string FComtrade;
    std::string FModbus;
    std::string FMobile;
    bool FShowClsText = true;

protected:
    // The station's ID, group and plant, and the table's class and hardware.
    static const std::string& StatID(const TTreeRec* pTree);
    static const std::string& Group(const TTreeRec* pTree);
    static const std::string& Plant(const TTreeRec* pTree);
    static TDataClass Cls(const TTreeRec* pTree);
    static TMvHardware HW(const TTreeRec* pTree);

    // The group and plant levels: new while the name kept is empty or differs; a new group
    // forgets the plant.
    bool NewGroup(const TTreeRec* pTree);
    bool NewPlant(const TTreeRec* pTree);

    const TTreeRec* FStatTree = nullptr;

private:
    std::string FComtradeGrp, FComtradePlant;
    std::string FModbusGrp, FModbusPlant;
    std::string FMobileGrp, FMobilePlant;
    std::string FZFAGrp, FZFAPlant, FZFAStation;
};

// Stations at the top, classes below them.
class TSQLTreeIDClsTime : public TSQLStationTree {
public:
    TSQLTreeIDClsTime();
    void SortTables() override;
    bool CheckNewStat(const TTreeRec* pTree) override;
    bool CheckNewClass(const TTreeRec* pTree, bool Force) override;
};

// Plants, then stations and classes.
class TSQLTreePlantIDClsTime : public TSQLTreeIDClsTime {
public:
    void SortTables() override;
    bool CheckNewPlant(const TTreeRec* pTree) override;
};

// Groups, then stations and classes.
class TSQLTreeGrpIDClsTime : public TSQLTreeIDClsTime {
public:
    void SortTables() override;
    bool CheckNewGroup(const TTreeRec* pTree) override;
};

// Groups, plants, stations, classes.
class TSQLTreeGrpPlantIDClsTime : public TSQLTreeIDClsTime {
public:
    void SortTables() override;
    bool CheckNewGroup(const TTreeRec* pTree) override;
    bool CheckNewPlant(const TTreeRec* pTree) override;
};

// The variant of an order.
std::unique_ptr<TSQLStationTree> CreateSQLStationTree(TSortTree Order);

} // namespace mv
