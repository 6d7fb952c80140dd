// The voltage events of the UNIPEDE diagram: one entry per event (station, start, duration,
// extreme voltage against the declared voltage, EN 50160 group), the stations that occur, the
// event under a mouse position, the depth and duration classes, and each event as an
// information line and as a clipboard row. Plain C++.
#pragma once

#include "MvNovaStructEnums.h"
#include "MvStrLists.h"
#include "MyItemList.h"
#include "SysFktsTypes.h"

#include <QRect>

#include <cstdint>
#include <string>
#include <vector>

namespace mv {

// Default class bounds: depths in % of the declared voltage, durations in ms.
inline const std::vector<uint32_t> CUniPedeDepth = {5, 40, 70, 80, 90};
inline const std::vector<uint32_t> CUniPedeDura = {200, 500, 1000, 5000, 60000};

class TUniPedeCls {
public:
    int64_t FTS = 0;
    std::string FStatID, FStatDesi, FSym, FCmt;
    TEN50160Grp FENGrp = evOther;
    TGridPhase FPhase = phNone;
    float FUC = 0;
    float FVal = 0;
    int64_t FDuraMs = 0;
    bool FViolate = false;
    QRect FRect;  // symbol of the last painting

    // FVal in % of FUC; NaN when FUC is 0 (no declared voltage, no depth).
    float InPerc() const;
    std::string RecAsString() const;
    std::string HeaderLn() const { return HeaderLine(); }
    std::string RecAsExcel() const;
    static std::string HeaderLine();

private:
    std::string DepthText() const;
};

class TUniPedeClsLst : public TMyItemList<TUniPedeCls> {
public:
    TUniPedeCls* AddUniPedeVal(int64_t DT, const std::string& StatID, const std::string& Design, const std::string& Sym,
                               const std::string& Cmt, TGridPhase Phase, TEN50160Grp Grp, float UC, float Val,
                               int64_t DuraMS);
    void ResetValues();
    void AddStations(TStringList& SL) const;
    void CountStatItems(const std::string& Stat, int32_t& Inside, int32_t& OutSide) const;
    bool SearchByPos(QPoint Pt);

    // The first class whose bound the duration lies below; false (Idx untouched) past the last.
    static bool CalcDuraIdx(int64_t Dura, const std::vector<uint32_t>& UPDura, uint8_t& Idx);
    // The first class whose bound the depth does not exceed; false (Idx untouched) past the last.
    static bool CalcDepthIdx(double Depth, const std::vector<uint32_t>& UPDepth, uint8_t& Idx);

    // Lines "identifier=designation", sorted without regard to case, no line twice.
    const TStringList& StatLst() const { return FStatLst; }
    // Position of the first line of that identifier (without regard to case); -1 when none.
    int32_t StationIndex(const std::string& StatID) const;

    int64_t UniDT() const { return FUniDT; }
    QPoint UniPnt() const { return FUniPnt; }
    int64_t UniDuraMS() const { return FDuraMs; }
    const std::string& UniStat() const { return FUniStat; }
    const std::string& UniInfo() const { return FUniInfo; }

private:
    void AddStationLine(const std::string& Line);
    int64_t FUniDT = 0;
    QPoint FUniPnt;
    int64_t FDuraMs = 0;
    std::string FUniStat, FUniInfo;
    TStringList FStatLst;
};

} // namespace mv
