// Summation rows: both ways of filling, their extremes, the quantity table, the CSV line and the
// clipboard text.
#include <gtest/gtest.h>

#include "MvFormatSettings.h"
#include "StatsPointFormat.h"
#include "MviGraphTimer.h"
#include "SysVisuUtils.h"

#include <cmath>
#include <limits>

using namespace mv;

namespace {

// Covers TSumItmLst, a list of time-stamped value rows that is filled in two ways. InsSumRec puts
// a row at the front and gives it its sum, while AddSumRecs appends a row and keeps the minimum
// and maximum of every field. The results are read back through getters, the CSV line and the
// clipboard text. Number texts follow the global format settings, so each switch to German comes
// after the expectations that need a decimal point.
class StatsSumRows : public stats_test::TStatsPointFormat {
protected:
    // Stamps count nanoseconds, so T0 + Min moves the printed time from 22:13:20 to 22:14:20.
    static constexpr int64_t Min = 60LL * 1000000000LL;
};

constexpr float kSumNaN = std::numeric_limits<float>::quiet_NaN();

}  // namespace

TEST_F(StatsSumRows, RowsAtTheFrontCarryTheirSumAndGiveTheCsvLine)
{
    TSumItmLst l;
    l.SetFldCnt(3);
    EXPECT_EQ(l.AsCSVStr(), "");
    // One NaN makes the whole sum of an inserted row NaN; it is not skipped.
    l.InsSumRec(T0, {1, 2, kSumNaN});
    EXPECT_TRUE(std::isnan(l.GetSumItm(0).Sum));
    l.InsSumRec(T0 + Min, {0.1f, 0.2f});
    EXPECT_EQ(l.GetSumItm(0).Sum, float(0.1f + 0.2f));
    EXPECT_EQ(l.GetSumItm(0).TS, T0 + Min);  // newest first
    // Only the front row is written, and its missing third value adds no field although the field
    // count is 3. The digits are the float 0.1f widened to double and shown with 15 significant
    // digits.
    EXPECT_EQ(l.AsCSVStr(), "2023-11-14 22:14:20;0.100000001490116;0.200000002980232");
    // rows at the front leave the extremes alone
    EXPECT_EQ(l.GetMaxVal(0).Dbl, -double(std::numeric_limits<float>::max()));
    SetUserFormatSettings(TFormatSettings::German());
    EXPECT_EQ(l.AsCSVStr(), "2023-11-14 22:14:20;0,100000001490116;0,200000002980232");
}

TEST_F(StatsSumRows, AppendedRowsKeepTheFirstOfEqualExtremesAndPassOverNaN)
{
    TSumItmLst l;
    l.SetFldCnt(2);
    // Field 0 receives 5, 5 and 2, field 1 only a single real value, 1, so that value is both its
    // minimum and its maximum.
    l.AddSumRecs(T0, {5, kSumNaN});
    l.AddSumRecs(T0 + Min, {5, 1});
    l.AddSumRecs(T0 + 2 * Min, {2, kSumNaN});
    EXPECT_EQ(l.GetMaxVal(0).Dbl, 5.0);
    EXPECT_EQ(l.GetMaxVal(0).TS, T0);
    EXPECT_EQ(l.GetMinVal(0).Dbl, 2.0);
    EXPECT_EQ(l.GetMinVal(1).TS, T0 + Min);
    EXPECT_EQ(l.GetMaxVal(1).Dbl, 1.0);
    // Appending forms no sum: the row {5, 1} keeps 0, not 6.
    EXPECT_EQ(l.GetSumItm(1).Sum, 0.0f);
    EXPECT_EQ(l.GetMinVal(2).Dbl, double(std::numeric_limits<float>::max()));
    EXPECT_EQ(l.GetMinVal(2).TS, 0);
    EXPECT_EQ(l.GetMinVal(-1).TS, 0);

    // rows by index, kept within the list
    EXPECT_EQ(l.GetTimeStamp(-5), T0);
    EXPECT_EQ(l.GetTimeStamp(99), T0 + 2 * Min);
    // The second argument is the row to start behind: -1 covers the whole list, and a stamp later
    // than every row gives the last one. Behind row 2 nothing is left, hence the exception.
    EXPECT_EQ(l.FindDTFromIdx(T0 + Min, -1), 1);
    EXPECT_EQ(l.FindDTFromIdx(T0 + 10 * Min, 0), 2);
    EXPECT_THROW(l.FindDTFromIdx(T0, 2), std::out_of_range);
    TSumItmLst empty;
    EXPECT_THROW(empty.GetSumItm(0), std::out_of_range);
    EXPECT_THROW(empty.FindDTFromIdx(T0, -1), std::out_of_range);
}

TEST_F(StatsSumRows, QuantityTableFromNameValueLines)
{
    TObjStrList sl;
    sl.AddObject("P=W", 0);
    sl.AddObject("Q=var;2;2", 255);
    // The last field is the prefix as an ordinal: 2 gives baKilo, and 9 is held at baGiga.
    sl.AddObject("S=VA;x;9", 0xFF0000);
    TSumItmLst l;
    // The 3 is the number of axes per quantity, so axis indexes run from 0 to 2 and start at -1.
    l.SetSumCount(sl, 3);
    ASSERT_EQ(l.SumCount(), 3);
    EXPECT_EQ(l.GetSumSym(0), "P");
    EXPECT_EQ(l.GetSumUnt(0), "W");
    EXPECT_EQ(l.GetBaseUnit(0), ba_);
    EXPECT_EQ(l.GetSumIdx(0, 0), -1);
    EXPECT_EQ(l.GetSumIdx(0, 2), -1);
    EXPECT_EQ(l.GetSumUnt(1), "var");
    EXPECT_EQ(l.GetBaseUnit(1), baKilo);
    EXPECT_EQ(l.GetSumCol(1), TColor(255));
    EXPECT_EQ(l.GetBaseUnit(2), baGiga);  // kept within the prefixes
    EXPECT_EQ(l.GetSumCol(2), TColor(0xFF0000));
    l.SetSumIdx(1, 2, 7);
    EXPECT_EQ(l.GetSumIdx(1, 2), 7);
    l.SetSumIdx(1, 3, 7);  // no such axis
    l.SetSumIdx(5, 0, 7);
    EXPECT_EQ(l.GetSumIdx(5, 0), -1);
    EXPECT_EQ(l.GetSumSym(-1), "");
}

TEST_F(StatsSumRows, ClipboardText)
{
    TObjStrList sl;
    sl.AddObject("P=W", 0);
    sl.AddObject("Q=var", 0);
    TSumItmLst l;
    l.SetFldCnt(2);
    l.SetSumCount(sl, 1);
    l.AddSumRecs(T0, {1.5f, 0.1f});
    l.AddSumRecs(T0 + Min, {-2, 3});
    SetUserFormatSettings(TFormatSettings::German());
    // P has 1.5 and then -2, so its minimum carries the second stamp; Q rises and has it the other
    // way round. No line break follows the last row.
    EXPECT_EQ(l.AsClipStr(),
              "Symbol\t\tMinimum\t\tMaximum\r\n"
              "P\t2023-11-14 22:14:20\t-2\t2023-11-14 22:13:20\t1,5\r\n"
              "Q\t2023-11-14 22:13:20\t0,100000001490116\t2023-11-14 22:14:20\t3\r\n"
              "\r\n"
              "DT\tP\tQ\r\n"
              "2023-11-14 22:13:20\t1,5\t0,100000001490116\r\n"
              "2023-11-14 22:14:20\t-2\t3");
    TSumItmLst empty;
    EXPECT_EQ(empty.AsClipStr(), "Symbol\t\tMinimum\t\tMaximum\r\n\r\nDT");
}
