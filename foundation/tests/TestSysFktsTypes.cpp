#include <gtest/gtest.h>

#include "MvDisplayText.h"
#include "MvNovaStructClasses.h"
#include "MvSettingRecs.h"
#include "SysFktsTypes.h"

using namespace mv;

// The views of an overlay share their bytes: bit n of the number is member n of the set.
TEST(SysFktsTypes, OverlaysShareTheirBytes)
{
    TVar2Byte v2;
    v2.Word = 0x8001;
    EXPECT_TRUE(v2.Bits.Contains(0) && v2.Bits.Contains(15) && v2.Bits.Count() == 2);
    EXPECT_EQ(v2.Bytes[1], 0x80);

    TUInt64BitVar v64;
    v64.Value = 1ull << 63;
    EXPECT_TRUE(v64.Bits.Contains(63));

    TGridNovaVar g;
    g.Value = 0x06;
    EXPECT_EQ(g.Phases, (TGridNovaSet{phL1, phL2}));

    TProgActTranfer p;
    p.Privileges = TPrivilegeSet{TPrivilege(0), TPrivilege(7)};
    EXPECT_EQ(p.Value, 0x81u);

    TMviVariant m;
    m.Single = 1.0f;
    EXPECT_EQ(m.UInt, 0x3F800000u);
    EXPECT_EQ(m.Words[1], 0x3F80);
}

TEST(SysFktsTypes, SubrangesAndCounts)
{
    EXPECT_EQ(TMonthDayRng.Count(), 31u);
    EXPECT_EQ(TNovaClsRng.Count(), 16u);  // one per Nova data class
    EXPECT_EQ(TDataClsBB2Rng.Count(), 15u);
    EXPECT_EQ(TVoltTypeRng.Count(), 2u);
    EXPECT_EQ(EnumName(trOV123_IM), "trOV123_IM");
    EXPECT_EQ(EnumCount<TKelvano>, 32u);
    EXPECT_EQ(EnumCount<TTornetVers>, 6u);
}

// Arrays over element types that later headers declare are whole once those are included.
TEST(SysFktsTypes, ArraysOverLaterTypes)
{
    TPwrHrmSym hrm;
    hrm[587].sym = "P50";
    TBOHrmSym bo;
    bo[2].ms = ms3;
    TV4ByteArray ips{TVar4Byte(0x0100007Fu)};
    TDblDTArray ext{TExtremDbl{5, 1.5}};
    EXPECT_EQ(hrm.size(), 588u);
    EXPECT_EQ(bo[2].ms, ms3);
    EXPECT_EQ(ips[0].vaUInt32, 0x0100007Fu);
    EXPECT_EQ(ext[0].TS, 5);
    EXPECT_EQ(sizeof(TExtHarm), 49 * sizeof(ext_t));
    TGridPhsColor cols{};
    cols[phL1] = clRed;  // the colour constants come with the array types
    EXPECT_EQ(cols[phL1], 0x0000FFu);
}
