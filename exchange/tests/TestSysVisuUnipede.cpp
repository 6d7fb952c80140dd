// The UNIPEDE dip table against a table computed by hand.
#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"
#include "SysVisuUnipede.h"

#include <gtest/gtest.h>

#include <cmath>

namespace mv {
namespace {

// Thresholds 10, 40, 70, 90 % of UC = 230 V (23, 92, 161, 207 V); durations below 100, 500, 1000 ms.
class UnipedeTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        SetUserFormatSettings(TFormatSettings{});
        up.SetDepth({10, 40, 70, 90});
        up.SetDura({100, 500, 1000});
        up.SetSigniThresh(1);
        up.SetUniPedeMatrix();
    }
    void Classify()
    {
        up.CalcUniPede(false, 100.0, 230.0, 150);   // class 70 %, < 500 ms
        up.CalcUniPede(false, 1.0, 230.0, 150);     // below 1 % of UC
        up.CalcUniPede(false, 210.0, 230.0, 150);   // at or above 90 %: out of range
        up.CalcUniPede(false, 20.0, 230.0, 50);     // class 10 %, < 100 ms
        up.CalcUniPede(false, 150.0, 230.0, 999);   // class 70 %, < 1000 ms
        up.CalcUniPede(false, 150.0, 230.0, 1000);  // as long as the last bound: out of range
        up.CalcUniPede(false, 91.9, 230.0, 100);    // class 40 %, < 500 ms (100 is not below 100)
        up.CalcUniPede(false, 92.0, 230.0, 100);    // exactly 40 %: class 70 %
        up.CalcUniPede(false, 2.3, 230.0, 10);      // exactly 1 %: significant, class 10 %
        up.CalcUniPede(false, 207.0, 230.0, 10);    // exactly 90 %: out of range
        up.CalcUniPede(true, 260.0, 230.0, 50);     // swell, < 100 ms
        up.CalcUniPede(true, 2.0, 230.0, 50);       // swell below UC x 1 % / 110: out of range
        up.CalcUniPede(true, 250.0, 230.0, 1000);   // swell as long as the last bound: out of range
    }
    TUnipedeReport up;
};

TEST_F(UnipedeTest, ClassifiesIntoHandComputedCells)
{
    Classify();
    const TUInt32Matrix want = {{2, 0, 0}, {0, 1, 0}, {0, 2, 1}, {0, 0, 0}};
    EXPECT_EQ(up.UPDepthDura(), want);
    EXPECT_EQ(up.UPOverVolt(), (TUInt32Array{1, 0, 0}));
    EXPECT_EQ(up.BelowSign(), 1);
    EXPECT_EQ(up.OutOfRange(), 5);
    EXPECT_EQ(up.msRange(), 1000u);
    EXPECT_EQ(up.Depth(3), 90u);
    EXPECT_EQ(up.Depth(4), 0u);
    EXPECT_EQ(up.Dura(-1), 0u);

    int32_t k = -1;
    EXPECT_TRUE(up.CalcDipDepth(100, 230, k));
    EXPECT_EQ(k, 2);
    EXPECT_FALSE(up.CalcDipDepth(230, 230, k));
    EXPECT_EQ(k, 0);
    EXPECT_FALSE(up.CalcDipDura(5000, k));
}

TEST_F(UnipedeTest, RunningSumsSurviveReset)
{
    Classify();
    up.SumUnipede();
    up.ResetUnipedeMatrix();
    EXPECT_EQ(up.UPDepthDura(), (TUInt32Matrix{{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}}));
    EXPECT_EQ(up.BelowSign(), 0);
    EXPECT_EQ(up.OutOfRange(), 0);
    up.SumUnipede();  // adds nothing
    Classify();
    up.SumUnipede();
    EXPECT_EQ(up.UPSumDepthDura(), (TUInt32Matrix{{4, 0, 0}, {0, 2, 0}, {0, 4, 2}, {0, 0, 0}}));
    EXPECT_EQ(up.UPSumOverVolt(), (TUInt32Array{2, 0, 0}));

    // A wider table keeps the counts of the cells that existed.
    up.SetDura({100, 500, 1000, 5000});
    up.SetUniPedeMatrix();
    EXPECT_EQ(up.UPSumDepthDura()[2], (TUInt32Array{0, 4, 2, 0}));
    up.CalcUniPede(false, 150.0, 230.0, 3000);
    EXPECT_EQ(up.UPDepthDura()[2][3], 1u);
}

TEST_F(UnipedeTest, TextTableMatchesHandComputed)
{
    Classify();
    TObjStrList lst;
    up.OutputDips(lst, "Restspannung", up.UPDepthDura(), up.UPOverVolt(), 230.0);
    const std::vector<std::string> want = {
        "Restspannung\t<100 ms\t<500 ms\t<1000 ms\tSumme",
        ">1.1xUC =253 V\t1\t0\t0\t1",
        "<0.9xUC =207 V\t0\t0\t0\t0",
        "<0.7xUC =161 V\t0\t2\t1\t3",
        "<0.4xUC =92 V\t0\t1\t0\t1",
        "<0.1xUC =23 V\t2\t0\t0\t2",
        "Summe (6)\t3\t3\t1\t7",
    };
    EXPECT_EQ(lst.Items(), want);
    EXPECT_EQ(lst.Objects(1), reinterpret_cast<uintptr_t>(FGlobal.GetColAsPtr(1)));
    EXPECT_EQ(lst.Objects(2), 0u);

    // Without UC the caption stands where the voltage would.
    TObjStrList noUC;
    up.OutputDips(noUC, "Klasse", up.UPSumDepthDura(), up.UPSumOverVolt(), std::nan(""));
    ASSERT_EQ(noUC.Count(), 7);
    EXPECT_EQ(noUC[1], ">1.1xUC =Klasse\t0\t0\t0\t0");
    EXPECT_EQ(noUC[3], "<0.7xUC =Klasse\t0\t0\t0\t0");
    EXPECT_EQ(noUC[6], "Summe (0)\t0\t0\t0\t0");
}

TEST(Unipede, EmptyOrUnsizedTableCountsOutOfRange)
{
    TUnipedeReport up;
    up.SetSigniThresh(1);
    up.CalcUniPede(false, 100, 230, 10);
    up.CalcUniPede(true, 260, 230, 10);
    EXPECT_EQ(up.OutOfRange(), 2);
    EXPECT_EQ(up.msRange(), 0u);
    up.SetDepth({50});
    up.SetDura({100});  // classes set, matrix not sized yet
    up.CalcUniPede(false, 100, 230, 10);
    EXPECT_EQ(up.OutOfRange(), 3);
    TObjStrList lst;
    up.OutputDips(lst, "C", {}, {}, 230.0);  // rows the caller did not size count as 0
    EXPECT_EQ(lst.Items(), (std::vector<std::string>{"C\t<100 ms\tSumme", ">1.1xUC =253 V\t0\t0",
                                                     "<0.5xUC =115 V\t0\t0", "Summe (0)\t0\t0"}));
}

} // namespace
} // namespace mv
