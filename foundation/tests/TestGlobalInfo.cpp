#include <gtest/gtest.h>

#include "MvGlobalInfo.h"
#include "UnitLog.h"

using namespace mv;

TEST(GlobalInfo, StartsEmpty)
{
    // Only what the Part gives a value before start-up is set; the rest is zero.
    const TGlobalInfo g;
    EXPECT_FALSE(g.LogFile);
    EXPECT_FALSE(g.Destroyed);
    EXPECT_FALSE(g.StyleDark);
    EXPECT_EQ(g.PassChk, MvUser);
    EXPECT_TRUE(g.ProgActSet.Empty());
    EXPECT_EQ(g.FS.DecimalSeparator, '.');
    EXPECT_EQ(g.ENShortLong, 180);
    EXPECT_EQ(g.FLogCls, nullptr);
    EXPECT_EQ(g.MvMethod, TMvMethod::mvWicht);
    for (const auto& dir : FSubDir) EXPECT_TRUE(dir.empty());
}

TEST(GlobalInfo, FolderWordsAndTables)
{
    EXPECT_EQ(CSubDir[sdLog], "LOGFILES");
    EXPECT_EQ(CSubDir[sdPict], "PICTURE");
    EXPECT_EQ(CSubDir[sdIniUsr], "INI");

    // Colour number 4 is the red of each style; 20 is black in both.
    EXPECT_EQ(CColorSelect[false][4], 0x0000FFu);
    EXPECT_EQ(CColorSelect[true][4], 0x0045FFu);
    EXPECT_EQ(CColorSelect[false][20], 0u);
    EXPECT_EQ(CColorSelect[true][20], 0u);
    EXPECT_EQ(CColorSelect[true][16], CColorSelect[false][16]);
    // The phase colours in use start as the light row with an orange-red fifth entry.
    for (size_t i = 0; i < CPhaseCol.size(); ++i)
        EXPECT_EQ(CPhaseCol[i], i == 5 ? 0x0045FFu : CPhaseDefColor[false][i]) << i;
    EXPECT_EQ(CCursorColor[true], 0x008000u);
    EXPECT_EQ(CHeatHrmLimit[2], 49);

    EXPECT_EQ(CMvEvtReasTxt[rea__], "--");
    EXPECT_EQ(CMvEvtReasTxt[reaRD], "Freigabe L\xc3\xb6schen");
    EXPECT_EQ(EnumCount<TProgAction>, 25u);
    EXPECT_EQ(EnumCount<TPrivilege>, 8u);
    EXPECT_EQ(sizeof(TProgActionSet), 4u);
    EXPECT_EQ(sizeof(TPrivilegeSet), 1u);
}

TEST(GlobalInfo, CopiesShareTheOpenLog)
{
    TGlobalInfo a;
    a.FLogCls = std::make_shared<TLogUnit>();
    const TGlobalInfo b = a;
    EXPECT_EQ(a.FLogCls, b.FLogCls);
    a.FLogCls.reset();
    EXPECT_NE(b.FLogCls, nullptr);
}
