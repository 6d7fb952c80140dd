// The command texts of the online panels' special displays: reference values and harmonic
// limits at the start of a reading, and per poll the vector, harmonics and load-flow reads,
// built from the device item numbers of each variant (group = N div 64, position = N mod 64).
#pragma once

#include "MviGraphPanel.h"
#include "MvTblName.h"

#include <array>
#include <cstdint>
#include <string>

namespace mv {

MV_ENUM(TVersInfo, uint8_t, veVolUI, veVolU1, veVolU2, veCurr);
MV_ENUM(TVectInfo, uint8_t, inMagn, inAngle);
MV_ENUM(TDirectInfo, uint8_t, diVoltHarm, diCurrHarm, diAngle, diDirect);

inline constexpr std::array<std::array<int32_t, 2>, 4> CVectDiagID = {{
    {1024, 1038}, {1024, 1038}, {8192, 8206}, {7936, 8716}}};
// Indexed by "the display kind is shVecUI".
inline constexpr std::array<TVersInfo, 2> CVersInfo = {veVolU2, veVolU1};
// Harmonics item per variant and display kind shHrmULE..shIHrmIL.
inline constexpr int32_t CHrmKinds = 10;
extern const std::array<std::array<int32_t, CHrmKinds>, EnumCount<TVirtuVer>> CHrmID;
extern const std::array<std::array<int32_t, 4>, EnumCount<TVirtuVer>> CFlowDirectID;
// Indexed by the short quantity command flag (mviU3, mviI3, mviI4).
inline constexpr std::array<const char*, 2> CQtyVal = {"mviQtyVal##", "mviQV##"};
// Indexed by "the variant is mviI4".
inline constexpr std::array<const char*, 2> CQtyLst = {"1..31", "2..32"};

// The variant uses the short quantity command.
bool MviNewQtyVal(TVirtuVer VV);
std::string MviRefValueCmd(TVirtuVer VV);
std::string MviHrmLimitCmd(TVirtuVer VV);
std::string MviVectorCmd(TVirtuVer VV, TShowKind Kind);
// Empty for a kind outside shHrmULE..shIHrmIL or an item the variant does not have.
std::string MviHarmonicsCmd(TVirtuVer VV, TShowKind Kind);
std::string MviLoadFlowCmd(TVirtuVer VV);

} // namespace mv
