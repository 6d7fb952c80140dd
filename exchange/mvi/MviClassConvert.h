// Free routines of the older devices' readers: big-endian numbers of the device answers,
// entries typed into parameter grids, bus bars and class mapping, duration texts, the K-RING
// date-time, command lines and station names; and the class tables of the data classes.
#pragma once

#include "MvBytes.h"
#include "MvDateTime.h"
#include "MvTblName.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// --- big-endian numbers; the routines of four bytes use the first four (missing bytes read as 0)
uint16_t KonvertMviHandle(uint8_t B1, uint8_t B2);
uint16_t KonvertMviUInt16(uint8_t B1, uint8_t B2);
int16_t KonvertMviInt16(uint8_t B1, uint8_t B2);
uint32_t KonvertMviDWord(TByteSpan BB);
int32_t KonvertMviInt(TByteSpan BB);
float KonvertMviFloat(TByteSpan BB);

// --- entries of parameter grids
std::string KonvertNumeri(std::string_view ss, double Min, double Max);
std::string KonvertHexa(std::string_view ss);
std::string KonvertTime(std::string_view ss);

// --- bus bars and classes
TMvBusBar StrToMvBusBar(std::string_view Itm);
TMvBusBar StatKennToBusBar(std::string_view Itm);
TDataClass AdjustToMvBusBar1(TDataClass Cls);
std::string MvBusBarAsString(TMvHardware HW, TMvBusBar BB);
std::string TornetFileExt(TVirtuVer VV, int32_t Version);

// --- texts of spans (date-time differences in days)
std::string GetMviTimeStr(TDateTime t);
std::string MviDateTimeLenStr(TDateTime Tim);
// "dd.mm.yy hh:nn:ss"; an impossible date or time raises EConvertError.
TDateTime KRINGDateTimeToDateTim(std::string_view Tim);

std::string SetEmptyStrSepa(char Ch, int32_t Len);
std::string CompleteCmd(std::string_view Itm, int32_t Hdl, uint64_t Sub);
std::string GetStatIDName(std::string_view ss);

// --- constants of the unit

inline constexpr std::array<std::string_view, EnumCount<TMvHardware>> CMvHardwareTxt = {
    "", "MVI-K: Spannung + Spannung", "MVI-K: Spannung + Strom", "MVI-KA Nova", "Senvia", "ZFA", "Modbus",
    "CSV", "Comtrade", "Tornet", "Regulon"};

inline constexpr TDataClsSet CMvShortTermClsSet = {mv_s02_1, mv_1s_1, mv_3s_1, mv_10s_1,
                                                   mv_s02_2, mv_1s_2, mv_3s_2, vn_Onl};
inline constexpr TDataClsSet CMvUserDef = {mv_User_1, mv_User_2, usrDef, usrWago, vn_Onl};
inline constexpr TDataClsSet CMvEvtSet = {mv_Evt_1, mv_Evt_2};
inline constexpr TDataClsSet CMvRecCSet = {mv_RecC_1, mv_RecC_2};

// Interval length in seconds and poll step in seconds per data class.
extern const std::array<double, EnumCount<TDataClass>> CMvTmBase;
extern const std::array<uint32_t, EnumCount<TDataClass>> CMvTmStep;
// The device's number of a class on a variant; 65535 where the variant has no such class.
uint16_t MvClassToID(TDataClass Cls, TVirtuVer VV);

} // namespace mv
