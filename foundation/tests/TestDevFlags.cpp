/*
 * Checks how the status words of two device kinds become sets of nova flags, and how flag setups
 * and info texts are written. The inputs set single bits, so a shifted bit or a reordered
 * enumeration shows up here. The last test holds the lookup tables to known members and sizes. The
 * tests share no changing state and need no order.
 */
#include <gtest/gtest.h>

#include "MvDevFlags.h"

using namespace mv;

TEST(DevFlags, TornetWords)
{
    EXPECT_TRUE(ConvertTornetFlag(0, 0).Empty());
    // 0x21 is bits 0 and 5 of V2, the first and the last of its six RVC bits, which give U1E and
    // U31.
    EXPECT_EQ(ConvertTornetFlag(0x00100101, 0x21),
              (TMvNovaFlagSet{flNovaSwellU1E, flNovaDipU1E, flNovaRvcU1E, flNovaRvcU31}));
    // Every bit of V1 and the six of V2: all flags but the Err ones.
    const TMvNovaFlagSet all = ConvertTornetFlag(0xFFFFFFFF, 0xFFFFFFFF);
    EXPECT_EQ(all, TMvNovaFlagSet::All() - CNovaFlagType[ftErr] - TMvNovaFlagSet{flNovaErrUsr});
    // Bit 6 of V2 lies above its six used bits and adds nothing, so the result comes from V1
    // alone.
    EXPECT_EQ(ConvertTornetFlag(1u << 31, 1u << 6), TMvNovaFlagSet{flNovaIntU31});
    EXPECT_EQ(ConvertTornetFlag(1u << 11, 0), TMvNovaFlagSet{flNovaSwellU12});
}

TEST(DevFlags, MviKWords)
{
    EXPECT_TRUE(ConvertMviKFlag(0, true).Empty());
    EXPECT_TRUE(ConvertMviKFlag(0, false).Empty());
    // A channel takes two bits, the lowest pair first. 0x0006 is binary 0110: channel 0 holds code
    // 2, a dip, and channel 1 holds code 1, which becomes RVC with true and a dip with false.
    EXPECT_EQ(ConvertMviKFlag(0x0006, true), (TMvNovaFlagSet{flNovaDipU1E, flNovaRvcU2E}));
    EXPECT_EQ(ConvertMviKFlag(0x0006, false), (TMvNovaFlagSet{flNovaDipU1E, flNovaDipU2E}));
    EXPECT_EQ(ConvertMviKFlag(0x4000, true), TMvNovaFlagSet{flNovaErrFrq});
    EXPECT_EQ(ConvertMviKFlag(0x3000, true), TMvNovaFlagSet{});  // bits 12 and 13 unused
    // Channel 5 (U31) code 3, channel 3 (U12) code 2, and bit 15.
    EXPECT_EQ(ConvertMviKFlag(0x8C80, true), (TMvNovaFlagSet{flNovaIntU31, flNovaDipU12, flNovaErrFrq}));
}

TEST(DevFlags, SetupText)
{
    const TMvNovaFlagSetup s = StrToMvNovaFlag("1,2");
    EXPECT_EQ(s[flFrq], flsRVC);
    EXPECT_EQ(s[flSignal], flsDipSwell);
    for (size_t i = 2; i < s.size(); ++i) EXPECT_EQ(s[i], flsDeact);
    EXPECT_EQ(MvNovaFlagToStr(s), "1,2,0,0,0,0");
    EXPECT_EQ(MvNovaFlagToStr(StrToMvNovaFlag("0,1,1,2,0,3")), "0,1,1,2,0,3");
    // x, 9, -1 and the empty field become 0, the blanks around 3 are dropped, and what follows the
    // sixth entry is ignored.
    EXPECT_EQ(MvNovaFlagToStr(StrToMvNovaFlag("x, 3 ,9,-1,,2,1,1")), "0,3,0,0,0,2");
    EXPECT_EQ(MvNovaFlagToStr(StrToMvNovaFlag("")), "0,0,0,0,0,0");
}

TEST(DevFlags, InfoLines)
{
    EXPECT_EQ(GetFlaggingInfo({}), "");
    // The lines come in bit order, not in the order of the list, and the last one ends with a line
    // break too.
    EXPECT_EQ(GetFlaggingInfo({flNovaErrFrq, flNovaIntU3E}),
              "Bit 13 = Unterbrechung, Spannung U3E\r\nBit 30 = Zustand Frequenzsynchronisation\r\n");
    EXPECT_EQ(CFlaggingInfo[0], "Bit 0 = RVC, Spannung U1E");
    EXPECT_EQ(CFlaggingInfo[14], "Bit 14 = Uebersteuerung, Spannung U3E");
    EXPECT_EQ(CFlaggingInfo[28], "Bit 28 = Unterbrechung, Spannung U31");
    EXPECT_EQ(CFlaggingInfo[31], "Bit 31 = reserviert");
    EXPECT_EQ(_SSmStatBit29, "Bit 29 = Uebersteuerung, Spannung U31");
    for (size_t n = 0; n < CFlaggingInfo.size(); ++n) EXPECT_EQ(CFlaggingInfo[n].rfind("Bit " + std::to_string(n) + " = ", 0), 0u);
}

TEST(DevFlags, Tables)
{
    EXPECT_EQ(CNovaPhase[flNovaErrU3E], phL3);
    EXPECT_EQ(CNovaPhase[flNovaRvcU23], ph23);
    EXPECT_EQ(CNovaPhase[flNovaErrUsr], phNone);
    EXPECT_EQ(CNovaFlagType[ftErr].Count(), 7u);
    EXPECT_TRUE(CNovaFlagType[ftErr].Contains(flNovaErrFrq));
    EXPECT_EQ(CNovaFlagType[ftDip].Count(), 6u);
    EXPECT_TRUE(CNovaFlagType[ftOV].Empty());
    EXPECT_EQ(CMvNovaFlagMsk[flsDeact].Count(), 8u);
    EXPECT_EQ(CMvNovaFlagMsk[flsRVC].Count(), 32u);
    EXPECT_EQ(CMvNovaFlagMsk[flsDipSwell].Count(), 26u);
    EXPECT_FALSE(CMvNovaFlagMsk[flsDipSwell].Contains(flNovaRvcU12));
    EXPECT_EQ(CMvNovaFlagMsk[flsInter].Count(), 13u);
    EXPECT_EQ(CNovaFlagSet[feIntErr][ls3Ltr],
              (TMvNovaFlagSet{flNovaIntU12, flNovaErrU12, flNovaIntU23, flNovaErrU23, flNovaIntU31, flNovaErrU31,
                              flNovaErrFrq}));
    EXPECT_TRUE(CNovaFlagSet[feDipSwell][ls4L3x1p].Contains(flNovaSwellU2E));
    EXPECT_FALSE(CNovaFlagSet[feWithoutRVC][ls4Ltr].Contains(flNovaRvcU1E));
    EXPECT_EQ(CNovaFlagSet[feWithoutRVC][ls4Ltr].Count(), 13u);
    EXPECT_EQ(CFlagMsg[fiMviK_VV4][ftRvc], "RVC");
    EXPECT_EQ(CFlagMsg[fiDef][ftOV], "Überspannung");

    TVarFlagging v;
    v.SetNova({flNovaRvcU1E, flNovaErrUsr});
    // RvcU1E is bit 0 and ErrUsr bit 31, so the set and the 32-bit word share one layout.
    EXPECT_EQ(v.vaAll, 0x80000001u);
    EXPECT_EQ(v.vaNova(), (TMvNovaFlagSet{flNovaRvcU1E, flNovaErrUsr}));
}
