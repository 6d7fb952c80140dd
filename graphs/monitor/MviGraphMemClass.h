// The data memory of an older device as regions, one per data class: place, size, fill level,
// ring indices and recording state of each class, the list of them, and a short list that
// describes a planned layout. The memory overview draws them, its command answers fill them and
// its INI routines keep them through the storage text of RecAsString / RecFromString.
#pragma once

#include "MvNovaStructTime.h"
#include "MvTblName.h"
#include "MyItemList.h"

#include <QRect>

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// Indexed by RecMode (false circular, true linear) and by RunRec.
inline constexpr std::array<std::string_view, 2> CMvRecMode = {"Umlaufend", "Linear"};
inline constexpr std::array<std::string_view, 2> CMvRunMode = {"gestopped", "läuft"};

class TMemClass {
public:
    // The storage text: "ADDR=..;SIZE=..;...;FT=yyyy-mm-dd hh:nn:ss.zzz;LT=...".
    std::string RecAsString() const;
    // One line of the printed memory listing.
    std::string RecAsPrtString(TMvHardware HW) const;

    TVirtuVer VV = mviErr;
    int32_t ID = 0;
    TDataClass Cls = mv_Dum;
    uint32_t Size = 0;  // 0: the class has no memory
    QRect BtnRec;
    uint32_t Addr = 0;
    int32_t Back = 0;  // background memory as reported; -1 when not reported
    int32_t Fill = 0;  // percent
    uint32_t AI = 0;
    int32_t BSize = 0;
    int32_t ChNum = 0;
    int32_t ISize = 0;
    int32_t FI = 0;
    int32_t LI = 0;
    uint16_t MviHdl = 0;
    uint16_t ClsHdl = 0;
    TMvTimeStamp FirstTime{};
    TMvTimeStamp LastTime{};
    bool RecMode = false;  // true: linear
    bool RunRec = false;
};

class TMemList : public TMyItemList<TMemClass> {
public:
    // Fills the class from a storage text. Values are taken by position; FT and LT are read in
    // the form RecAsString writes (sub-seconds behind a ".") and in the older form that carries
    // the sub-seconds as a field of their own behind each time.
    static void RecFromString(TMemClass& MC, std::string_view Txt);
    TMemClass* FindByMviCls(TDataClass Cls) const;
    TMemClass* FindByClsID(int32_t ID) const;
    void SortByStart();
    void SortByStartDesc();
    void SortByClass();
    static int CompareStart(const TMemClass& a, const TMemClass& b);
    static int CompareStartDesc(const TMemClass& a, const TMemClass& b);
    static int CompareClass(const TMemClass& a, const TMemClass& b);
};

struct TShortClsRec {
    TDataClass Cls = mv_Dum;
    uint32_t Size = 0;
    int32_t BSize = 0;
    int32_t ChNum = 0;
};

class TMemShortLst : public TMyItemList<TShortClsRec> {
public:
    TShortClsRec* AddKey(const TShortClsRec& Rec);
    void SortByCls();
    static int CmpClsValues(const TShortClsRec& a, const TShortClsRec& b);
};

} // namespace mv
