// Records that mirror a table of the measurement database, with the field tables the record
// conversion of the dialect object walks (RTTIRecToCreate, RTTIRecToIns, RTTISQLtoStruct).
#pragma once

#include "MvNovaStructClasses.h"
#include "MvNovaStructEnums.h"
#include "SQLunit.h"

#include <array>
#include <cstdint>
#include <string>
#include <type_traits>

namespace mv {

// One row of the complete-value table: a station and period with its EN 50160 counts,
// statistics and harmonic limits.
struct TCompleteRec {
    std::string Grouping, Plant, Field, BusBar;
    uint8_t LtrSys = 0, Flagging = 0;
    float UC = 0, INom = 0, FNom = 0, FUS = 0, U1_50 = 0, U2_50 = 0, U3_50 = 0, I_95p = 0;
    int32_t Num10s = 0, Valid10s = 0, Num10m = 0, Valid10m = 0, Num2h = 0, Valid2h = 0;
    TEvt10ms Evt10ms{};
    TEvtNumArr EvtNum{};
    TDipSwell_0_4 OV_110p{}, Dip_90p{}, Dip_80p{}, Dip_70p{}, Dip_40p{}, Dip_05p{};
    TShortStatTTArr FrqStatTT{};
    TShortStatVVArr FrqStatVV{};
    TShortStatTTArr UUStatTT{};
    TShortStatVVArr UUStatVV{};
    TShortStatTTArr UStatTT{};
    TShortStatVVArr U1StatVV{}, U2StatVV{}, U3StatVV{};
    TShortStatTTArr THDStatTT{};
    TShortStatVVArr THD1StatVV{}, THD2StatVV{}, THD3StatVV{};
    TShortStatTTArr PLTStatTT{};
    TShortStatVVArr PLT1StatVV{}, PLT2StatVV{}, PLT3StatVV{};
    THrmArr_2_50 UHTUpp{}, U1H95p{}, U1HMax{}, U2H95p{}, U2HMax{}, U3H95p{}, U3HMax{};
    TFrqBand UFBTUpp{}, U1FB95p{}, U1FBMax{}, U2FB95p{}, U2FBMax{}, U3FB95p{}, U3FBMax{};
};
static_assert(std::is_standard_layout_v<TCompleteRec>);

// One row of the current-harmonic table.
struct TCurrentHarmRec {
    std::string Grouping, Plant, Field, BusBar, TabName;
    uint8_t LtrSys = 0, Flagging = 0;
    uint32_t TabSet = 0;
    int32_t Num10m = 0, Valid10m = 0, NumIH = 0, NumIIH = 0, NumIFB = 0, NumUIH = 0;
    float UC = 0, INom = 0, FNom = 0, FUS = 0, U1_50 = 0, U2_50 = 0, U3_50 = 0, I1_50 = 0, I2_50 = 0, I3_50 = 0;
    float I1THD95p = 0, I1THDMax = 0, I2THD95p = 0, I2THDMax = 0, I3THD95p = 0, I3THDMax = 0, I_95p = 0;
    THrmArr_2_50 IH95p{}, IHMax{};
    TIHrm IIH95p{}, IIHMax{};
    TFrqBand IFB95p{}, IFBMax{};
    TIHrm UIH95p{}, UIHMax{};
};
static_assert(std::is_standard_layout_v<TCurrentHarmRec>);

template <class T>
const TRTTIRecInfo& RTTIInfo();
template <> const TRTTIRecInfo& RTTIInfo<TCompleteRec>();
template <> const TRTTIRecInfo& RTTIInfo<TCurrentHarmRec>();
// The measurement context in the column order of the configuration table.
template <> const TRTTIRecInfo& RTTIInfo<TMvDBCtxRec>();

} // namespace mv
