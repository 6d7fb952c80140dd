// The stations of the measurement database: one record per station with its setup, its names in
// the plant hierarchy and the time range of its data, and the sorted list of them that is built
// while the database's tables are scanned.
#pragma once

#include "MviClassRecords.h"

#include "MvDateTime.h"
#include "MyItemList.h"

#include <array>
#include <string>
#include <string_view>

namespace mv {

class TStationRec {
public:
    TStationRec();
    virtual ~TStationRec() = default;

    TDevSetup FDS;
    std::string FID;
    std::string FGroup, FPlant, FField, FDevice;
    std::array<std::string, 4> FAnaSym;
    std::array<std::string, 4> FAnaUnt;
    std::array<std::string, 4> FHrmCurr;  // fundamental current columns L1, L2, L3, N
    std::array<std::string, 7> FHrmVolt;  // fundamental voltage columns L1, L2, L3, N, L12, L23, L31
    TStationType FST = stMvDef;
    TMvHardware FHW = hwDum;
    TMvBusBar FBB = ltg1;
    TStatKenn FSK = 0;
    TVirtuVerSet FVVSet;
    TDateTime DTStart = 0;
    TDateTime DTStop = 0;

    TLeiterSys GetLtrSys() const { return FDS.Basic.FLtrSys; }
    std::string GetLtrSysInfo() const;
    static std::string GetConfFile();
    double GetUCVal() const { return FDS.GetUC(); }
    int32_t GetBBNumb() const { return CMvBusBarID[FBB]; }
    std::string GetVerSetStr() const;
    TVirtuVer GetHiVV() const;
    TDataClass Get10Cls() const;
    std::string GetBBSymExt() const;
    std::string GetComplete() const;
    std::string StatTypeAsStr() const;
    std::string TimeAsString() const;
    void GetThreshold(TMvCoef10m Co, TRepMeasureSet& RepSet, double& Nomi, double& MinThresh,
                      double& MaxThresh) const;
    std::string GetIdName() const;
    std::string GetUCLtrSys() const;
    std::string GetIdNamDevice() const;
    std::string GetIdNamPlant() const;
    std::string GetFieldBusbar() const;
};

// Sorted by FID without regard to letter case; owns its stations.
class TStationRecLst : public TMyItemList<TStationRec> {
public:
    TStationRecLst() { InitTime(); }
    ~TStationRecLst() override { TStationRecLst::FreeItems(); }

    TDateTime FDTMin = 0;
    TDateTime FDTMax = 0;

    int32_t CompareKey(int Idx, std::string_view Key) const override;
    void FreeItems() override;

    TStationRec* AddStation(const TTblNameInfo& Info, std::string_view SerNo, std::string_view Group,
                            std::string_view Plant, std::string_view Field, std::string_view Device, TLeiterSys LtrSys,
                            float UCLL, THarmRec HR, TDateTime DTStart, TDateTime DTStop, bool& IsNew);
    TStationRec* StatRecByID(std::string_view Key) const;
    std::string IDNamDevice_ByID(std::string_view Key) const;
    std::string IDNamPlant_ByID(std::string_view Key) const;
    void CheckItems();
    int32_t NumByStatType(const TStationTypeSet& Set) const;
    std::string GetCommaText() const;
    void InitTime();
    std::string TimeAsString() const;
};

} // namespace mv
