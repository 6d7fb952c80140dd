// The UNIPEDE event list: stations, counts, the search by position, the depth and duration
// classes and the event texts.
#include <gtest/gtest.h>

#include "MvFormatSettings.h"
#include "StatsPointFormat.h"
#include "MviUniPede.h"

#include <cmath>

using namespace mv;

namespace {

// Covers TUniPedeClsLst, which collects voltage events and a list of their stations. AddUniPedeVal
// returns a pointer to the new event, and the tests use it to set the rectangle, the violation
// flag or the voltages afterwards. SearchByPos compares a point with those rectangles and leaves
// the hit in the list's Uni getters. The class lookups are static and need no list, only a table
// of bounds.
class StatsUniPedeList : public stats_test::TStatsPointFormat {
protected:
    TUniPedeCls* Add(const std::string& stat, const std::string& desi, float val, int64_t ms = 100)
    {
        return L.AddUniPedeVal(T0, stat, desi, "U1", "", phL1, evVD, 230, val, ms);
    }
    TUniPedeClsLst L;
};

}  // namespace

TEST_F(StatsUniPedeList, EmptyList)
{
    // Starting at 7 shows that both counters are written even when no event matches.
    int32_t in = 7, out = 7;
    L.CountStatItems("S1", in, out);
    EXPECT_EQ(in, 0);
    EXPECT_EQ(out, 0);
    EXPECT_FALSE(L.SearchByPos(QPoint(1, 1)));
    TStringList sl;
    L.AddStations(sl);
    EXPECT_EQ(sl.Count(), 0);
    EXPECT_EQ(L.StationIndex("S1"), -1);
}

TEST_F(StatsUniPedeList, StationsCountsAndReset)
{
    Add("S2", "Trafo", 100);
    Add("S1", "Hall 1", 100);
    Add("S1", "Hall 1", 250)->FViolate = true;
    // The event is still stored; only the station line is shared, so five events end up under
    // three lines.
    Add("s1", "hall 1", 100);  // the same line without regard to case
    TStringList sl;
    L.AddStations(sl);
    // The lines come out sorted: S2 was added first but stands second.
    ASSERT_EQ(sl.Count(), 2);
    EXPECT_EQ(sl[0], "S1=Hall 1");
    EXPECT_EQ(sl[1], "S2=Trafo");
    Add("S1", "Hall 2", 100);
    ASSERT_EQ(L.StatLst().Count(), 3);
    EXPECT_EQ(L.StatLst()[1], "S1=Hall 2");
    EXPECT_EQ(L.StationIndex("s1"), 0);  // the first line of that identifier
    EXPECT_EQ(L.StationIndex("S2"), 2);

    int32_t in = 0, out = 0;
    // Counting goes by identifier alone, so Hall 2 is included: four events, one of them flagged
    // by FViolate.
    L.CountStatItems("s1", in, out);
    EXPECT_EQ(in, 3);
    EXPECT_EQ(out, 1);
    EXPECT_EQ(L.Count(), 5);
    EXPECT_FALSE(L.Items(0)->FViolate);
    L.ResetValues();
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.StatLst().Count(), 0);
}

TEST_F(StatsUniPedeList, SearchByPositionReportsTheFirstHit)
{
    TUniPedeCls* a = Add("S1", "Hall 1", 46, 150);
    TUniPedeCls* b = L.AddUniPedeVal(T0 + 1000000000LL, "S2", "Trafo", "U2", "zweites", phL2, evVS, 230, 260, 2500);
    // A QRect made from two points includes both: a covers 10 to 19 and b covers 15 to 24, so they
    // share 15 to 19.
    a->FRect = QRect(QPoint(10, 10), QPoint(19, 19));
    b->FRect = QRect(QPoint(15, 15), QPoint(24, 24));
    ASSERT_TRUE(L.SearchByPos(QPoint(16, 16)));  // on the overlap
    EXPECT_EQ(L.UniStat(), "S1");
    EXPECT_EQ(L.UniDT(), T0);
    EXPECT_EQ(L.UniDuraMS(), 150);
    EXPECT_EQ(L.UniPnt(), QPoint(16, 16));
    EXPECT_EQ(L.UniInfo(), a->RecAsString());
    ASSERT_TRUE(L.SearchByPos(QPoint(24, 24)));
    EXPECT_EQ(L.UniStat(), "S2");
    EXPECT_FALSE(L.SearchByPos(QPoint(25, 24)));  // right and bottom edges are outside
    EXPECT_EQ(L.UniStat(), "S2");  // a miss keeps the last hit
    EXPECT_FALSE(L.SearchByPos(QPoint(9, 12)));
}

TEST_F(StatsUniPedeList, DepthAndDurationClasses)
{
    struct Dura {
        int64_t ms;
        bool found;
        uint8_t idx;
    };
    // A duration belongs to the first class whose bound lies above it, so 200 already falls into
    // class 1. At the last bound, 60000, nothing is found and the index keeps its 77.
    for (const Dura& c : {Dura{199, true, 0}, Dura{200, true, 1}, Dura{59999, true, 4}, Dura{60000, false, 77},
                          Dura{-5, true, 0}}) {
        uint8_t idx = 77;
        EXPECT_EQ(TUniPedeClsLst::CalcDuraIdx(c.ms, CUniPedeDura, idx), c.found) << c.ms;
        EXPECT_EQ(idx, c.idx) << c.ms;
    }
    struct Depth {
        double p;
        bool found;
        uint8_t idx;
    };
    // Depth bounds, unlike those for durations, belong to their own class: 5 is class 0 and 90 is
    // class 4. NaN fits no class.
    for (const Depth& c : {Depth{5, true, 0}, Depth{5.5, true, 1}, Depth{90, true, 4}, Depth{90.1, false, 77},
                           Depth{std::nan(""), false, 77}}) {
        uint8_t idx = 77;
        EXPECT_EQ(TUniPedeClsLst::CalcDepthIdx(c.p, CUniPedeDepth, idx), c.found) << c.p;
        EXPECT_EQ(idx, c.idx) << c.p;
    }
    uint8_t idx = 3;
    // An empty table of bounds finds nothing and leaves the index alone.
    EXPECT_FALSE(TUniPedeClsLst::CalcDepthIdx(10, {}, idx));
    EXPECT_FALSE(TUniPedeClsLst::CalcDuraIdx(10, {}, idx));
    EXPECT_EQ(idx, 3);
}

TEST_F(StatsUniPedeList, EventTexts)
{
    TUniPedeCls* a = L.AddUniPedeVal(T0, "S1", "Hall 1", "U12", "Blitz", phL1, evVD, 230, 46, 150);
    // The percentage is the event's voltage against the declared one: 46 / 230 = 20 %.
    EXPECT_EQ(a->InPerc(), 20.0f);
    EXPECT_EQ(a->RecAsString(),
              "Hall 1: Spannungs-Einbruch [U12] 2023-11-14 22:13:20 [Dauer=150 ms Tiefe=20% Kommentar=Blitz]");
    EXPECT_EQ(a->HeaderLn(), "Gerät\tEreignis(se)\tEreignis(se)\tZeit\tDauer\tTiefe [%]\tKommentar");
    EXPECT_EQ(a->RecAsExcel(), "Hall 1\tSpannungs-Einbruch\tU12\t2023-11-14 22:13:20\t150 ms\t20\tBlitz");
    // The percentage is worked out anew on each call, so changing the field is enough: 47 / 230 =
    // 20.43 %, shown with one decimal.
    a->FVal = 47;
    EXPECT_NE(a->RecAsExcel().find("\t20.4\t"), std::string::npos);
    SetUserFormatSettings(TFormatSettings::German());
    EXPECT_NE(a->RecAsExcel().find("\t20,4\t"), std::string::npos);

    // without a declared voltage there is no depth, and the texts say so
    a->FUC = 0;
    EXPECT_TRUE(std::isnan(a->InPerc()));
    EXPECT_EQ(a->RecAsExcel(), "Hall 1\tSpannungs-Einbruch\tU12\t2023-11-14 22:13:20\t150 ms\t-\tBlitz");
    EXPECT_NE(a->RecAsString().find("Tiefe=-%"), std::string::npos);
}
