// The descriptors of a database's tables in the orders of the station tree, a tree node's link
// to its table, and one recorder entry.
#pragma once

#include "SysVisuTable.h"

#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

class TTblList : public TMyItemList<TTblRec> {
public:
    ~TTblList() override { TTblList::FreeItems(); }

    int32_t CompareKey(int Idx, std::string_view Key) const override;

    bool DeleteTable(std::string_view Tbl);
    void SortByTblName();
    void SortByIDClsTime();
    void SortByPlantIDClsTime();
    void SortByGrpIDClsTime();
    void SortByGrpPlantIDClsTime();
    TTblRec* FindPtrByName(std::string_view Key) const;
    // The names of a station's tables of the classes in DCSet (mobile and older-device tables);
    // each name's object holds the bits of its split modules with ms0.
    void GetTblNames(TObjStrList& FN, std::string_view StatID, const TDataClsSet& DCSet) const;
    // A station's measurement tables of one class, unions left out; each name's object is its
    // descriptor.
    void GetTblByStatIDCls(TObjStrList& TblNam, std::string_view StatID, TDataClass Cls) const;
    static TmsModulSet SplitSetOf(uintptr_t Obj) { return TmsModulSet::FromUInt64(Obj); }
    static TTblRec* TableOf(uintptr_t Obj) { return reinterpret_cast<TTblRec*>(Obj); }
    bool CopyToClip() const;
};

// The sort key of a data class: the free user interval of a bus bar follows its n-minute class.
int32_t SpecialClsSort(TDataClass Cls);
int32_t CompareDefaultDevise(const TTblRec& a, const TTblRec& b);
int32_t CompareMobileComtrade(const TTblRec& a, const TTblRec& b);
int32_t CompareZFA(const TTblRec& a, const TTblRec& b);
int32_t CompareType(TTblTypeInfo t1, TTblTypeInfo t2);
int32_t CmpTbl_IDClsTime(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_PlantIDClsTime(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_GrpIDClsTime(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_GrpPlantIDClsTime(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_IDClsTimeContainer(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_PlantIDClsTimeContainer(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_GrpIDClsTimeContainer(const TTblRec& a, const TTblRec& b);
int32_t CmpTbl_GrpPlantIDClsTimeContainer(const TTblRec& a, const TTblRec& b);

// A tree node's link to its table; the table is borrowed and never freed here.
class TTreeRec {
public:
    TTblRec* FpTbl = nullptr;
    TSortTreeItms FTreeInf = treeConnection;
    int32_t FImgIdx = 0;
};

// One recorder entry.
class TRecABCInfo {
public:
    TMvRecTyp RecTyp = reNone;
    TDateTime RecABCTime = 0;
    int32_t RecABCSS = 0;
    int32_t RecABCRecID = 0;
    std::string RecABCTblNam;
    float RecABCUC = 0;
};

} // namespace mv
