// Flagging of measured values taken during a voltage event (IEC 61000-4-30): the 32-bit flag set
// of the Nova devices, the conversion of the Tornet and MVI-K words into it, its description in
// words, and the user's per-quantity flagging choice as a short text.
#pragma once

#include "MvEnumWords.h"
#include "MvNovaStructEnums.h"
#include "MvSet.h"

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

namespace mv {

// For each voltage channel U1E, U2E, U3E, U12, U23, U31 the flags Rvc, Dip, Swell, Int, Err.
MV_ENUM(TMvNovaFlag, uint8_t,
        flNovaRvcU1E, flNovaDipU1E, flNovaSwellU1E, flNovaIntU1E, flNovaErrU1E,
        flNovaRvcU2E, flNovaDipU2E, flNovaSwellU2E, flNovaIntU2E, flNovaErrU2E,
        flNovaRvcU3E, flNovaDipU3E, flNovaSwellU3E, flNovaIntU3E, flNovaErrU3E,
        flNovaRvcU12, flNovaDipU12, flNovaSwellU12, flNovaIntU12, flNovaErrU12,
        flNovaRvcU23, flNovaDipU23, flNovaSwellU23, flNovaIntU23, flNovaErrU23,
        flNovaRvcU31, flNovaDipU31, flNovaSwellU31, flNovaIntU31, flNovaErrU31,
        flNovaErrFrq, flNovaErrUsr);
static_assert(EnumCount<TMvNovaFlag> == 32);
using TMvNovaFlagSet = TSet<TMvNovaFlag, 32>;
static_assert(sizeof(TMvNovaFlagSet) == 4);

// The same four bytes as a number or as the set.
struct TVarFlagging {
    uint32_t vaAll = 0;
    TMvNovaFlagSet vaNova() const { return TMvNovaFlagSet::FromUInt64(vaAll); }
    void SetNova(const TMvNovaFlagSet& s) { vaAll = uint32_t(s.ToUInt64()); }
};

MV_ENUM(TFlagType, uint8_t, ftErr, ftInt, ftDip, ftSwell, ftRvc, ftOV);
using TFlagTypeSet = TSet<TFlagType>;
using TFlagTypeArr = std::array<int32_t, EnumCount<TFlagType>>;

// Whose wording applies.
MV_ENUM(TFlagInfo, uint8_t, fiDef, fiMviK_VV23, fiMviK_VV4);
MV_ENUM(TFlagEvaluation, uint8_t, feIntErr, feWithoutRVC, feDipSwell);

// Quantity groups for which the user chooses how flagged values are treated, and the choice.
MV_ENUM(TMvNovaFlagging, uint8_t, flFrq, flSignal, flU, lfUU, flHrm, flPLT);
MV_ENUM(TMvNovaFlagStat, uint8_t, flsDeact, flsRVC, flsDipSwell, flsInter);
using TMvNovaFlagSetup = std::array<TMvNovaFlagStat, EnumCount<TMvNovaFlagging>>;
static_assert(sizeof(TMvNovaFlagSetup) == 6);

namespace devflags {
constexpr size_t Channels = 6;
enum TKind : uint8_t { kRvc, kDip, kSwell, kInt, kErr };
constexpr TMvNovaFlag Flag(size_t channel, TKind kind) { return TMvNovaFlag(channel * 5 + kind); }
constexpr TMvNovaFlagSet OfKind(TKind kind, size_t firstCh = 0, size_t lastCh = Channels - 1)
{
    TMvNovaFlagSet s;
    for (size_t c = firstCh; c <= lastCh; ++c) s.Include(Flag(c, kind));
    return s;
}
constexpr TMvNovaFlagSet CErrFlags = OfKind(kErr) + TMvNovaFlagSet{flNovaErrFrq};
constexpr TMvNovaFlagSet EvalSet(bool withDipSwell, size_t firstCh)
{
    TMvNovaFlagSet s = OfKind(kInt, firstCh, firstCh + 2) + OfKind(kErr, firstCh, firstCh + 2);
    if (withDipSwell) s += OfKind(kDip, firstCh, firstCh + 2) + OfKind(kSwell, firstCh, firstCh + 2);
    return s + TMvNovaFlagSet{flNovaErrFrq};
}
}  // namespace devflags

// Phase of each flag.
inline constexpr std::array<TGridPhase, 32> CNovaPhase = {
    phL1, phL1, phL1, phL1, phL1, phL2, phL2, phL2, phL2, phL2, phL3, phL3, phL3, phL3, phL3, ph12,
    ph12, ph12, ph12, ph12, ph23, ph23, ph23, ph23, ph23, ph31, ph31, ph31, ph31, ph31, phNone, phNone};

inline constexpr std::array<TMvNovaFlagSet, EnumCount<TFlagType>> CNovaFlagType = {
    devflags::CErrFlags,
    devflags::OfKind(devflags::kInt),
    devflags::OfKind(devflags::kDip),
    devflags::OfKind(devflags::kSwell),
    devflags::OfKind(devflags::kRvc),
    TMvNovaFlagSet{},
};

// The flags that mark a value as not valid, by the user's choice.
inline constexpr std::array<TMvNovaFlagSet, EnumCount<TMvNovaFlagStat>> CMvNovaFlagMsk = {
    devflags::OfKind(devflags::kErr) + TMvNovaFlagSet{flNovaErrFrq, flNovaErrUsr},
    TMvNovaFlagSet::All(),
    TMvNovaFlagSet::All() - devflags::OfKind(devflags::kRvc),
    devflags::OfKind(devflags::kInt) + devflags::CErrFlags,
};

// By evaluation and line system: line-to-line channels for ls3Ltr, line-to-earth for the others.
inline constexpr std::array<std::array<TMvNovaFlagSet, EnumCount<TLeiterSys>>, EnumCount<TFlagEvaluation>>
    CNovaFlagSet = {{
        {devflags::EvalSet(false, 3), devflags::EvalSet(false, 0), devflags::EvalSet(false, 0)},
        {devflags::EvalSet(true, 3), devflags::EvalSet(true, 0), devflags::EvalSet(true, 0)},
        {devflags::EvalSet(true, 3), devflags::EvalSet(true, 0), devflags::EvalSet(true, 0)},
    }};

inline constexpr std::array<uint8_t, 2> CFlagReport = {0, 1};

// Resource texts: one per flag bit, then the rest.
inline constexpr std::string_view _SSmStatBit0 = "Bit 0 = RVC, Spannung U1E";
inline constexpr std::string_view _SSmStatBit1 = "Bit 1 = Dip, Spannung U1E";
inline constexpr std::string_view _SSmStatBit2 = "Bit 2 = Swell, Spannung U1E";
inline constexpr std::string_view _SSmStatBit3 = "Bit 3 = Unterbrechung, Spannung U1E";
inline constexpr std::string_view _SSmStatBit4 = "Bit 4 = Uebersteuerung, Spannung U1E";
inline constexpr std::string_view _SSmStatBit5 = "Bit 5 = RVC, Spannung U2E";
inline constexpr std::string_view _SSmStatBit6 = "Bit 6 = Dip, Spannung U2E";
inline constexpr std::string_view _SSmStatBit7 = "Bit 7 = Swell, Spannung U2E";
inline constexpr std::string_view _SSmStatBit8 = "Bit 8 = Unterbrechung, Spannung U2E";
inline constexpr std::string_view _SSmStatBit9 = "Bit 9 = Uebersteuerung, Spannung U2E";
inline constexpr std::string_view _SSmStatBit10 = "Bit 10 = RVC, Spannung U3E";
inline constexpr std::string_view _SSmStatBit11 = "Bit 11 = Dip, Spannung U3E";
inline constexpr std::string_view _SSmStatBit12 = "Bit 12 = Swell, Spannung U3E";
inline constexpr std::string_view _SSmStatBit13 = "Bit 13 = Unterbrechung, Spannung U3E";
inline constexpr std::string_view _SSmStatBit14 = "Bit 14 = Uebersteuerung, Spannung U3E";
inline constexpr std::string_view _SSmStatBit15 = "Bit 15 = RVC, Spannung U12";
inline constexpr std::string_view _SSmStatBit16 = "Bit 16 = Dip, Spannung U12";
inline constexpr std::string_view _SSmStatBit17 = "Bit 17 = Swell, Spannung U12";
inline constexpr std::string_view _SSmStatBit18 = "Bit 18 = Unterbrechung, Spannung U12";
inline constexpr std::string_view _SSmStatBit19 = "Bit 19 = Uebersteuerung, Spannung U12";
inline constexpr std::string_view _SSmStatBit20 = "Bit 20 = RVC, Spannung U23";
inline constexpr std::string_view _SSmStatBit21 = "Bit 21 = Dip, Spannung U23";
inline constexpr std::string_view _SSmStatBit22 = "Bit 22 = Swell, Spannung U23";
inline constexpr std::string_view _SSmStatBit23 = "Bit 23 = Unterbrechung, Spannung U23";
inline constexpr std::string_view _SSmStatBit24 = "Bit 24 = Uebersteuerung, Spannung U23";
inline constexpr std::string_view _SSmStatBit25 = "Bit 25 = RVC, Spannung U31";
inline constexpr std::string_view _SSmStatBit26 = "Bit 26 = Dip, Spannung U31";
inline constexpr std::string_view _SSmStatBit27 = "Bit 27 = Swell, Spannung U31";
inline constexpr std::string_view _SSmStatBit28 = "Bit 28 = Unterbrechung, Spannung U31";
inline constexpr std::string_view _SSmStatBit29 = "Bit 29 = Uebersteuerung, Spannung U31";
inline constexpr std::string_view _SSmStatBit30 = "Bit 30 = Zustand Frequenzsynchronisation";
inline constexpr std::string_view _SSmStatBit31 = "Bit 31 = reserviert";
extern const std::string_view _SSmStatBit12_13;
extern const std::string_view _SSmStatBit14_15;
extern const std::string_view _SFlagging;
extern const std::string_view _SFlagDip;
extern const std::string_view _SFlagSwell;
extern const std::string_view _SFlagDipOV;
extern const std::string_view _SFlagOV;
extern const std::string_view _SFlagInt;
extern const std::string_view _SFlagErr;
extern const std::string_view _SFlagRVC;
extern const std::string_view _SFlagEvt0;
extern const std::string_view _SFlagEvt1_V2;
extern const std::string_view _SFlagEvt2_V2;
extern const std::string_view _SFlagEvt3;
extern const std::string_view _SFlagEvt1_V7;
extern const std::string_view _SFlagEvt2_V7;

// The texts _SSmStatBit0 .. _SSmStatBit31 by flag.
extern const std::array<std::string, 32> CFlaggingInfo;
extern const std::array<std::array<std::string_view, EnumCount<TFlagType>>, EnumCount<TFlagInfo>> CFlagMsg;

TMvNovaFlagSet ConvertTornetFlag(uint32_t V1, uint32_t V2);
TMvNovaFlagSet ConvertMviKFlag(uint16_t VV, bool Ver7x);
// Six comma-separated numbers in the order of TMvNovaFlagging; 0 for a missing or bad one.
TMvNovaFlagSetup StrToMvNovaFlag(std::string_view text);
std::string MvNovaFlagToStr(const TMvNovaFlagSetup& setup);
// One line (CR LF) per flag of the set, bit 0 first.
std::string GetFlaggingInfo(const TMvNovaFlagSet& set);

} // namespace mv
