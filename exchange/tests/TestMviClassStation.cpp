// The station list: tables of one station merged without regard to case, time ranges that widen
// only with data, lookups with display names, and the values a station derives from its setup.
#include "MviClassStation.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

// Both ID fields get the same text, so a test varies the station with one argument. ST and SK are
// fixed; the merge test expects the 7 back in FSK.
TTblNameInfo Info(const char* id, TVirtuVer vv, TMvHardware hw = hwMvUI, TMvBusBar bb = ltg1)
{
    TTblNameInfo i;
    i.IDFull = i.IDFullBB = id;
    i.VV = vv;
    i.HW = hw;
    i.BB = bb;
    i.ST = stMvDef;
    i.SK = 7;
    return i;
}

// Fills in the same names, network and 400 V for each call, so tests differ only in name info,
// time range and harmonic record. The returned pointer has to stay valid while more tables are
// added, because tests keep reading through it.
TStationRec* Add(TStationRecLst& L, const TTblNameInfo& i, TDateTime a, TDateTime b, bool& isNew,
                 THarmRec hr = THarmRec())
{
    return L.AddStation(i, "SN1", "Grp", "Plant", "Field", "Dev", ls4Ltr, 400, hr, a, b, isNew);
}

} // namespace

TEST(StationRec, TablesOfOneStationMergeTheirRangesAndVariants)
{
    TStationRecLst L;
    bool isNew = false;
    TStationRec* a = Add(L, Info("ABC", mviU2), EncodeDate(2024, 5, 1), EncodeDate(2024, 5, 5), isNew);
    EXPECT_TRUE(isNew);
    // Same station in other letter case. The start lies inside the first range and the stop beyond
    // it, so the merged range runs from 1 May (first table) to 9 May (second table).
    TStationRec* b = Add(L, Info("abc", mviI3), EncodeDate(2024, 5, 3), EncodeDate(2024, 5, 9), isNew);
    EXPECT_FALSE(isNew);
    ASSERT_EQ(a, b);
    EXPECT_EQ(L.Count(), 1);
    EXPECT_EQ(a->DTStart, EncodeDate(2024, 5, 1));
    EXPECT_EQ(a->DTStop, EncodeDate(2024, 5, 9));
    EXPECT_EQ(L.FDTMin, EncodeDate(2024, 5, 1));
    EXPECT_EQ(L.FDTMax, EncodeDate(2024, 5, 9));
    EXPECT_EQ(a->GetVerSetStr(), "U2,I3");
    EXPECT_EQ(a->GetHiVV(), mviI3);
    // The spelling of the first table stays; merging "abc" does not rename the station.
    EXPECT_EQ(a->FID, "ABC");
    EXPECT_EQ(a->FDS.Basic.FSerialNo, "SN1");
    EXPECT_EQ(a->FDS.Basic.FUCLL, 400);
    EXPECT_EQ(a->FDS.Basic.FLtrSys, ls4Ltr);
    EXPECT_EQ(a->FSK, 7);
}

TEST(StationRec, RangesWithoutDataNeitherNarrowNorWiden)
{
    TStationRecLst L;
    // An empty list starts with its minimum above its maximum, an inverted range that the first
    // table with data replaces on both sides.
    const TDateTime min0 = L.FDTMin, max0 = L.FDTMax;
    EXPECT_EQ(max0, EncodeDate(2000, 1, 1));
    EXPECT_GT(min0, max0);
    bool isNew = false;

    // a station known only from an empty table keeps what was passed
    TStationRec* s = Add(L, Info("S1", mviU2), EncodeDate(1999, 1, 1), EncodeDate(1999, 2, 1), isNew);
    // This range ends before the list's initial maximum of 1 January 2000. The station takes it
    // over, but the range of the list must not move.
    EXPECT_EQ(s->DTStop, EncodeDate(1999, 2, 1));
    EXPECT_EQ(L.FDTMin, min0);
    EXPECT_EQ(L.FDTMax, max0);

    // its first table with rows gives it its range
    Add(L, Info("S1", mviU2), EncodeDate(2024, 1, 10), EncodeDate(2024, 1, 20), isNew);
    // The start moves forward from 1999 to 2024, so the range is replaced here; taking the smaller
    // start would have kept 1999.
    EXPECT_EQ(s->DTStart, EncodeDate(2024, 1, 10));
    EXPECT_EQ(s->DTStop, EncodeDate(2024, 1, 20));

    // a later empty table (start 0) does not pull the start back to 1899
    Add(L, Info("S1", mviU2), 0, 0, isNew);
    EXPECT_EQ(s->DTStart, EncodeDate(2024, 1, 10));
    EXPECT_EQ(L.FDTMin, EncodeDate(2024, 1, 10));
    EXPECT_EQ(L.FDTMax, EncodeDate(2024, 1, 20));

    L.FreeItems();
    EXPECT_EQ(L.Count(), 0);
    EXPECT_EQ(L.FDTMax, EncodeDate(2000, 1, 1));
}

TEST(StationRec, LookupsSortedWithoutRegardToCase)
{
    TStationRecLst L;
    bool isNew = false;
    // Added unsorted and in mixed case. A plain byte comparison would put Zeta before b01, whereas
    // the expected list ends with it.
    for (const char* id : {"st9", "ABC", "mid", "Zeta", "b01"})
        Add(L, Info(id, mviU2), EncodeDate(2024, 1, 1), EncodeDate(2024, 1, 2), isNew);
    EXPECT_EQ(L.GetCommaText(), "ABC,b01,mid,st9,Zeta");
    ASSERT_NE(L.StatRecByID("abc"), nullptr);
    EXPECT_EQ(L.StatRecByID("abc")->FID, "ABC");
    EXPECT_EQ(L.StatRecByID("ZETA")->FID, "Zeta");
    EXPECT_EQ(L.StatRecByID("nope"), nullptr);

    // ExtDisp is global and outlives the test, so it is set before the texts are read and put back
    // to false at the end.
    FGlobal.ExtDisp = false;
    // The display name shows the ID in upper case, though FID keeps its own spelling. The trailing
    // blank belongs to the text.
    EXPECT_EQ(L.IDNamPlant_ByID("mid"), "MID:Dev - Plant ");
    EXPECT_EQ(L.IDNamDevice_ByID("mid"), "MID:Dev ");
    // An unknown ID comes back unchanged, not upper-cased, and a quote in it does no harm to the
    // lookup.
    EXPECT_EQ(L.IDNamPlant_ByID("nope"), "nope");
    EXPECT_EQ(L.IDNamDevice_ByID("x'y"), "x'y");
    // The voltage shown is phase to earth: 400 / sqrt(3) = 230.94, displayed with one decimal as
    // 230.9.
    FGlobal.ExtDisp = true;
    // a shown text: the user's decimal separator
    EXPECT_EQ(L.StatRecByID("mid")->GetUCLtrSys(),
              std::string("- [UC=230") + UserFormatSettings().DecimalSeparator + "9 V - 4L/3p-Leiter-Netz]");
    FGlobal.ExtDisp = false;
}

TEST(StationRec, BlankNamesAndKindsCounted)
{
    TStationRecLst L;
    bool isNew = false;
    TStationRec* s = L.AddStation(Info("S", mviU2), "SN", " ", "", "F", "", ls3Ltr, 400, THarmRec(), 0, 0, isNew);
    TTblNameInfo nova = Info("N", mviS1, hwNova);
    nova.ST = stNova;
    L.AddStation(nova, "", "", "", "", "", ls3Ltr, 400, THarmRec(), 0, 0, isNew);
    // The names are read only after this call: a single space counts as blank just like an empty
    // text, and "F" stays as given.
    L.CheckItems();
    EXPECT_EQ(s->FGroup, "GROUP");
    EXPECT_EQ(s->FPlant, "PLANT");
    EXPECT_EQ(s->FField, "F");
    EXPECT_EQ(s->FDevice, "DEVICE");
    EXPECT_EQ(L.NumByStatType({stNova}), 1);
    // The argument is a set of kinds, and a station counts if its kind is in it: one stNova plus
    // one stMvDef gives 2.
    EXPECT_EQ(L.NumByStatType({stNova, stMvDef}), 2);
    EXPECT_EQ(L.NumByStatType({stZFA}), 0);
    EXPECT_EQ(s->GetIdName(), "S:DEVICE");
    // without an ID the serial number names the station
    TStationRec blank;
    blank.FDS.Basic.FSerialNo = "42";
    blank.FDevice = "D";
    EXPECT_EQ(blank.GetIdName(), "42:D");
}

TEST(StationRec, NewStationDefaultsAndDerivedValues)
{
    TStationRec s;
    EXPECT_EQ(s.FAnaSym[0], "ANA_1");
    EXPECT_EQ(s.FAnaSym[3], "ANA_4");
    EXPECT_EQ(s.FAnaUnt[2], "-");
    EXPECT_EQ(s.FHrmCurr[0], "i1h1");
    // Index 3 holds the zero quantity in both lists, after the three phases; the voltages continue
    // up to u31h1 at index 6.
    EXPECT_EQ(s.FHrmCurr[3], "i0h1");
    EXPECT_EQ(s.FHrmVolt[3], "u0h1");
    EXPECT_EQ(s.FHrmVolt[6], "u31h1");
    EXPECT_EQ(s.FDS.Basic.FFNom, CBasicSetup.FFNom);
    EXPECT_EQ(s.FDS.FHrmEN, CDefHrms);
    // Without a merged table there is no variant, so the highest one is mviErr and the list is
    // empty.
    EXPECT_EQ(s.GetHiVV(), mviErr);
    EXPECT_EQ(s.GetVerSetStr(), "");
    EXPECT_EQ(TStationRec::GetConfFile(), "mvconfig");

    // the data class of the 10-minute values by hardware and bus bar
    struct {
        TMvHardware hw;
        TMvBusBar bb;
        TDataClass cls;
        const char* ext;
    } const cases[] = {{hwMvUU, ltg1, mv_10m_1, "_1"}, {hwMvUU, ltg2, mv_10m_2, "_2"}, {hwSenvia, ltg2, mv_1s_1, ""},
                       {hwMvUI, ltg2, mv_10m_1, ""},    {hwNova, ltg1, mv_10m_1, ""}};
    // One station is reused, so each row sets both hardware and bus bar. Among these rows only
    // hwMvUU follows the bus bar; hwMvUI on ltg2 still gives mv_10m_1 and no suffix.
    for (const auto& c : cases) {
        s.FHW = c.hw;
        s.FBB = c.bb;
        EXPECT_EQ(s.Get10Cls(), c.cls) << int(c.hw);
        EXPECT_EQ(s.GetBBSymExt(), c.ext) << int(c.hw);
    }
    s.FST = stNova;
    s.FHW = hwNova;
    EXPECT_EQ(s.StatTypeAsStr(), "Nova-vn");
    s.FST = stZFA;
    EXPECT_EQ(s.StatTypeAsStr(), "ZFA");

    s.FID = "id1";
    s.FGroup = "G";
    s.FPlant = "P";
    s.FField = "F";
    s.FDevice = "D";
    s.FDS.Basic.FSerialNo = "42";
    EXPECT_EQ(s.GetComplete(), "ID=id1 SN=42 GROUP=G Plant=P Field=F Device=D");
}

TEST(StationRec, ThresholdsByCoefficient)
{
    TStationRec s;
    s.FDS.Basic.FLtrSys = ls4Ltr;
    s.FDS.Basic.FUCLL = 400;
    // 230.94 V, which makes the expected band of mvIntU 207.85 to 254.03 V.
    const double uc = 400 / std::sqrt(3.0);
    struct {
        TMvCoef10m co;
        TRepMeasureSet set;
        double nomi, lo, hi;
    } const cases[] = {
        {mvIntFRQ, {repF}, 50, 49.5, 50.5},
        {mvIntUU, {repUU}, 0, 0, 2},
        {mvIntU, {repU1, repU2, repU3}, uc, 0.9 * uc, 1.1 * uc},
        {mvIntTHD, {repThdU1, repThdU2, repThdU3}, 0, 0, 8},
        {mvIntPLT, {repPst1, repPst2, repPst3}, 0, 0, 1},
    };
    for (const auto& c : cases) {
        // Starts with a foreign member and -1 values, so the test notices if GetThreshold adds to
        // the set instead of replacing it, or leaves a number unwritten.
        TRepMeasureSet set{repS};
        double n = -1, lo = -1, hi = -1;
        s.GetThreshold(c.co, set, n, lo, hi);
        EXPECT_EQ(set, c.set) << int(c.co);
        EXPECT_NEAR(n, c.nomi, 1e-4) << int(c.co);
        EXPECT_NEAR(lo, c.lo, 1e-4) << int(c.co);
        EXPECT_NEAR(hi, c.hi, 1e-4) << int(c.co);
    }
}

TEST(StationRec, HarmonicRecordOfANewStation)
{
    TStationRecLst L;
    bool isNew = false;
    THarmRec hr;
    hr.ILoad = 0.5f;
    hr.ISC = 1;
    TStationRec* a = Add(L, Info("A", mviU2), 0, 0, isNew, hr);
    // The small values 0.5 and 1 are not taken over; the station gets 100 and 5000 instead, while
    // 12.5 and 3 below pass unchanged.
    EXPECT_EQ(a->FDS.THrmUsr.ILoad, 100);
    EXPECT_EQ(a->FDS.THrmUsr.ISC, 5000);
    hr.ILoad = 12.5f;
    hr.ISC = 3;
    TStationRec* b = Add(L, Info("B", mviU2), 0, 0, isNew, hr);
    EXPECT_EQ(b->FDS.THrmUsr.ILoad, 12.5f);
    EXPECT_EQ(b->FDS.THrmUsr.ISC, 3);
}
