/*
 * Builds the command texts that the online panels send, from the device variant and, for some
 * displays, the display kind. The functions keep no state: they look up item numbers in constant
 * tables, turn them into groups and positions, and format these into one line. Sets of variants or
 * table entries of -1 decide whether a variant has a command, and an empty string tells the caller
 * that there is none.
 */
#include "MviOnlineCmds.h"

#include <fmt/format.h>

namespace mv {

namespace mv_onlinecmds_detail {

struct TItemPos {
    int32_t Grp = 0, Rem = 0;
};
// Item 8716 gives group 136 and remainder 12. The commands write positions counted from 1, hence
// the "+ 1" wherever Rem is used.
TItemPos ItemPos(int32_t N) { return {int32_t(uint16_t(N / 64)), int32_t(uint16_t(N % 64))}; }

const char* QtyCmd(TVirtuVer VV) { return CQtyVal[MviNewQtyVal(VV) ? 1 : 0]; }

} // namespace mv_onlinecmds_detail

const std::array<std::array<int32_t, CHrmKinds>, EnumCount<TVirtuVer>> CHrmID = {{
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},                  // mviErr
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},                  // mviCT
    {-1, -1, -1, -1, -1, -1, -1, -1, -1, -1},                  // mviB1
    {2432, 2944, 9600, 10112, -1, 5120, 5632, 12288, 12800, -1},  // mviU2
    {2432, 2944, -1, -1, 4344, 5120, 5632, -1, -1, 10880},     // mviI2
    {2432, 2944, 9600, 10112, -1, 5120, 5632, 12288, 12800, -1},  // mviU3
    {2432, 2944, -1, -1, 9344, 5120, 5632, -1, -1, 10880},     // mviI3
    {2432, 2944, -1, -1, 9344, 5120, 5632, -1, -1, 10880},     // mviI4
    {-1, -1, -1, -1, -1, -1, 1, -1, -1, -1},                   // mviS1
}};

// Rows follow TVirtuVer and columns follow TDirectInfo, so the order here must match both enums. A
// -1 in the diAngle column drops only the angle part of the load-flow command; in another column
// it suppresses the whole command.
const std::array<std::array<int32_t, 4>, EnumCount<TVirtuVer>> CFlowDirectID = {{
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {-1, -1, -1, -1},
    {2432, 9344, -1, 8591},       // mviI2
    {-1, -1, -1, -1},
    {2432, 9344, 13568, 13056},   // mviI3
    {2432, 9344, 13568, 13056},   // mviI4
    {-1, -1, -1, -1},
}};

bool MviNewQtyVal(TVirtuVer VV) { return VV == mviU3 || VV == mviI3 || VV == mviI4; }

std::string MviRefValueCmd(TVirtuVer VV)
{
    if (CMviVVUU.Contains(VV)) return "mviUC1##,mviUC2##,";
    if (CMviVVUI.Contains(VV)) return "mviUC1##,mviINom##,";
    return {};
}

std::string MviHrmLimitCmd(TVirtuVer VV)
{
    if (CMviVVUU.Contains(VV)) return "mvituh1## 2..25,mvituh2## 2..25,";
    if (CMviVVUI.Contains(VV)) return "mvituh1## 2..25,";
    return {};
}

std::string MviVectorCmd(TVirtuVer VV, TShowKind Kind)
{
    using namespace mv_onlinecmds_detail;
    const char* q = QtyCmd(VV);
    if (CMviVVUU.Contains(VV)) {
        // shVecUI selects items 1024 and 1038, which read positions 1..8 and 15..22 of group 16;
        // another kind selects 8192 and 8206, the same positions in group 128.
        const auto& set = CVectDiagID[CVersInfo[Kind == shVecUI ? 1 : 0]];
        const TItemPos m = ItemPos(set[inMagn]), a = ItemPos(set[inAngle]);
        return fmt::format("date//#,{} {}..{} {},{} {}..{} {}", q, m.Rem + 1, m.Rem + 8, m.Grp, q, a.Rem + 1,
                           a.Rem + 8, a.Grp);
    }
    if (CMviVVUI.Contains(VV)) {
        const auto& vs = CVectDiagID[veVolUI];
        const auto& cs = CVectDiagID[veCurr];
        const TItemPos m = ItemPos(vs[inMagn]), a = ItemPos(vs[inAngle]);
        const TItemPos cm = ItemPos(cs[inMagn]), ca = ItemPos(cs[inAngle]);
        return fmt::format("date//#,{0} {1}..{2} {3},{0} {4}..{5} {6},{0} {7}..{8} {9},{0} {10}..{11} {12}", q,
                           m.Rem + 1, m.Rem + 7, m.Grp, a.Rem + 1, a.Rem + 7, a.Grp, cm.Rem + 1, cm.Rem + 3, cm.Grp,
                           ca.Rem + 1, ca.Rem + 3, ca.Grp);
    }
    return {};
}

std::string MviHarmonicsCmd(TVirtuVer VV, TShowKind Kind)
{
    // The range check must precede the subtraction that forms the column index.
    if (Kind < shHrmULE || Kind > shIHrmIL || size_t(VV) >= CHrmID.size()) return {};
    const int32_t id = CHrmID[VV][size_t(Kind - shHrmULE)];
    if (id < 0) return {};
    // Item 2432 lies in group 38, so the command names groups 42, 40 and 38, highest first.
    const int32_t g = id / 64;
    return "date//#" + fmt::format(",{},{},{},forj 0..2,{}## * .,dr,nj", g + 4, g + 2, g, mv_onlinecmds_detail::QtyCmd(VV));
}

std::string MviLoadFlowCmd(TVirtuVer VV)
{
    using namespace mv_onlinecmds_detail;
    if (size_t(VV) >= CFlowDirectID.size()) return {};
    const auto& d = CFlowDirectID[VV];
    if (d[diVoltHarm] < 0 || d[diCurrHarm] < 0 || d[diDirect] < 0) return {};
    const char* q = QtyCmd(VV);
    std::string s = "date//#", angles;
    // For mviI3 the loop yields ",150,42,148,40,146,38" and, kept apart, the angle groups 216, 214
    // and 212. The angles have to wait because they belong to a second forj loop, appended after
    // the direction read.
    for (int32_t j = 2; j >= 0; --j) {
        s += fmt::format(",{},{}", (d[diCurrHarm] + 128 * j) / 64, (d[diVoltHarm] + 128 * j) / 64);
        if (d[diAngle] != -1) angles += fmt::format(",{}", (d[diAngle] + 128 * j) / 64);
    }
    s += fmt::format(",forj 0..5,{} 2..33 .,dr,nj", q);
    const TItemPos dir = ItemPos(d[diDirect]);
    s += fmt::format(",{} {}..{} {}", q, dir.Rem + 1, dir.Rem + 3, dir.Grp);
    if (!angles.empty()) s += angles + fmt::format(",forj 0..2,{} {} .,dr,nj", q, CQtyLst[VV == mviI4 ? 1 : 0]);
    return s;
}

} // namespace mv
