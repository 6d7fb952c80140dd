// The management grid and the dip matrix without widgets: rows as text, sorting by column type,
// clipboard text, link and check-button clicks, and the limits of the dip classes.
#include "MviGridMana.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <algorithm>

using namespace mv;

namespace {

TGridManaModel ManaGrid(int32_t rows)
{
    TGridManaModel g;
    g.SetColRowNum("Titel", 4, rows + 1, mmDefault);
    g.SetHeader({{"", 0, ctDum}, {"Text", 10, ctTxt}, {"Zahl", 8, ctInt}, {"Wert", 8, ctFlt}});
    g.SortByCol = true;
    return g;
}

std::vector<std::string> ManaColumn(const TGridManaModel& g, int32_t c)
{
    std::vector<std::string> v;
    for (int32_t r = 1; r < g.RowCount(); ++r) v.push_back(g.Cells(c, r));
    return v;
}

} // namespace

TEST(ParaGridMana, RowsAsTextAndClearing)
{
    TGridManaModel g;
    g.SetColRowNum("T", 1, 0, mmDefault);
    EXPECT_EQ(g.ColCount(), 2);
    EXPECT_EQ(g.RowCount(), 2);
    EXPECT_EQ(g.RowAsString(0), "-\t-");
    EXPECT_EQ(g.RowAsString(1), "-\t-");
    EXPECT_EQ(g.LinkCol, 0);

    TGridManaModel m = ManaGrid(2);
    EXPECT_EQ(m.Cells(1, 0), "Text*");
    m.RowFromString(1, 7, "a\t\tc\td\tsurplus");
    EXPECT_EQ(m.RowAsString(1), "a\t\tc\td");
    EXPECT_EQ(m.Object(0, 1), 7u);
    m.RowFromString(2, 8, "x");
    EXPECT_EQ(m.RowAsString(2), "x\t\t\t");
    int32_t lines = 0;
    EXPECT_EQ(m.CopyText(lines), "Titel\r\n-\tText*\tZahl*\tWert*\r\na\t\tc\td\r\nx\t\t\t\r\n");
    EXPECT_EQ(lines, 4);
    m.DelRow(1);
    EXPECT_EQ(m.RowCount(), 2);
    m.DelRow(1);  // the only data row stays, filled with "-"
    EXPECT_EQ(m.RowCount(), 2);
    EXPECT_EQ(m.RowAsString(1), "-\t-\t-\t-");
    m.HighlightRow(5);
    EXPECT_EQ(m.SelCol, 0);
}

TEST(ParaGridMana, SortingByColumnTypeKeepsTiesInIndexOrder)
{
    const TFormatSettings old = UserFormatSettings();
    SetUserFormatSettings(TFormatSettings::German());
    TGridManaModel g = ManaGrid(5);
    g.RowFromString(1, 4, "r4\tB\t999\t1,5");
    g.RowFromString(2, 2, "r2\ta\t1.000\t2,5");
    g.RowFromString(3, 5, "r5\tB\tx\t1,5");
    g.RowFromString(4, 1, "r1\tZ\t999\tkaputt");
    g.RowFromString(5, 3, "r3\ta\t-4\t-1");
    g.SetObject(2, 2, 0xFF);

    struct Case {
        int32_t col;
        std::vector<std::string> order;
    } const cases[] = {
        {1, {"r4", "r5", "r1", "r2", "r3"}},  // by codes: "B" < "Z" < "a"; ties by index
        {2, {"r2", "r1", "r4", "r5", "r3"}},  // 1000, 999 (1 before 4), 0, -4
        {3, {"r2", "r4", "r5", "r1", "r3"}},  // 2.5, 1.5 (4 before 5), 0, -1
        {0, {"r1", "r2", "r3", "r4", "r5"}},  // the host's order
    };
    for (const Case& c : cases) {
        g.FixColClick(c.col, 0);
        EXPECT_EQ(ManaColumn(g, 0), c.order) << c.col;
    }
    EXPECT_FALSE(g.Object(2, 2).has_value());  // sorting drops the cell colours
    EXPECT_EQ(g.Object(0, 4), 4u);

    int beeps = 0;
    g.OnBeep = [&] { ++beeps; };
    g.SetHeader({{"", 0, ctDum}, {"Text", 10, ctDum}});
    g.FixColClick(1, 0);
    EXPECT_EQ(beeps, 1);
    g.FixColClick(2, 1);  // not the header row
    g.SortByCol = false;
    g.FixColClick(0, 0);
    EXPECT_EQ(ManaColumn(g, 0), cases[3].order);
    SetUserFormatSettings(old);
}

// An integer cell's key is the number its text reads without the thousands dots (unreadable: 0),
// also where the common digits-and-dots cell is read directly.
TEST(ParaGridMana, IntegerKeysReadAsNumbersWithoutDots)
{
    struct Case {
        const char* text;
        int64_t key;
    } const cases[] = {
        {"1.000", 1000},  {"-4", -4},       {"999.999.999", 999999999}, {"1234567890", 1234567890},
        {"3000000000", 0}, {"-2147483648", -2147483648LL}, {" 12", 12}, {"12 ", 0}, {"$1F", 31},
        {"-", 0},          {".", 0},        {"", 0},          {"1.2.3", 123}, {"-0", 0}, {"+5", 5},
        {"0x10", 16},      {"007", 7},      {"1,5", 0},       {"--5", 0},
    };
    for (const Case& c : cases) {
        TGridSort s;
        s.ctTxt = c.text;
        GridSortKeys(s, ctInt);
        EXPECT_EQ(s.ctInt, c.key) << c.text;
    }
}

namespace {

// A header click as the rows' text round trip does it: every row collected with its text,
// ordered, and written back through RowFromString.
void ManaSortThroughText(TGridManaModel& g, int32_t col)
{
    const TColumnType t = static_cast<TColumnType>(g.Object(col, 0).value_or(0) & 0xFF);
    std::vector<TGridSort> rows;
    for (int32_t j = 1; j < g.RowCount(); ++j) {
        TGridSort s;
        s.ctTxt = g.Cells(col, j);
        s.RowStr = g.RowAsString(j);
        s.Idx = g.Object(0, j).value_or(0);
        GridSortKeys(s, t);
        rows.push_back(std::move(s));
    }
    std::stable_sort(rows.begin(), rows.end(),
                     [&](const TGridSort& a, const TGridSort& b) { return GridSortLess(a, b, t, col == 0); });
    for (size_t j = 0; j < rows.size(); ++j) g.RowFromString(int32_t(j) + 1, rows[j].Idx, rows[j].RowStr);
}

std::vector<std::string> ManaState(const TGridManaModel& g)
{
    std::vector<std::string> v;
    for (int32_t r = 0; r < g.RowCount(); ++r)
        for (int32_t c = 0; c < g.ColCount(); ++c) {
            const auto o = g.Object(c, r);
            v.push_back(g.Cells(c, r) + "|" + (o ? std::to_string(*o) : "-"));
        }
    return v;
}

} // namespace

// Every column clicked in turn, on rows of ties, unreadable keys, cell colours and a cell with a
// tab in it: the cells and objects are those of the text round trip.
TEST(ParaGridMana, HeaderClickGivesTheTextRoundTripsRows)
{
    const TFormatSettings old = UserFormatSettings();
    SetUserFormatSettings(TFormatSettings::German());
    TGridManaModel g;
    g.SetColRowNum("Titel", 6, 121, mmDefault);
    g.SetHeader({{"", 0, ctDum}, {"Text", 10, ctTxt}, {"Zahl", 8, ctInt}, {"Wert", 8, ctFlt}, {"Zeit", 8, ctDT},
                 {"Rest", 8, ctDum}});
    g.SortByCol = true;
    for (int32_t r = 1; r <= 120; ++r) {
        const int k = (r * 37) % 23;
        g.RowFromString(r, uint32_t((r * 7919) % 1000),
                        fmt::format("r{}\t{}\t{}.{:03}\t{},5\t0{}.01.2024 1{}:00:00\tx", r, k % 2 ? "b" : "B", k % 3,
                                    k, k % 5 - 2, 1 + k % 9, k % 7));
        if (r % 29 == 0) g.SetCells(2, r, "kaputt");
        if (r % 31 == 0) g.SetCells(4, r, "");
        if (r % 11 == 0) g.SetObject(3, r, 0xFF00u);
    }
    g.SetCells(5, 7, "mit\tTab");
    TGridManaModel ref = g;
    for (int32_t col : {2, 1, 3, 4, 0, 5, 2, 0}) {
        g.FixColClick(col, 0);
        if (col != 5) ManaSortThroughText(ref, col);
        ASSERT_EQ(ManaState(g), ManaState(ref)) << col;
    }
    SetUserFormatSettings(old);
}

// Rows the host gave the same index, with the same key, stay in the order they had.
TEST(ParaGridMana, HeaderClickKeepsEqualRowsInTheirOrder)
{
    TGridManaModel g = ManaGrid(40);
    std::vector<std::string> order;
    for (int32_t r = 1; r <= 40; ++r) {
        g.RowFromString(r, 7, fmt::format("r{:02}\tgleich\t{}\t1", r, r % 2));
        order.push_back(fmt::format("r{:02}", r));
    }
    g.FixColClick(1, 0);
    EXPECT_EQ(ManaColumn(g, 0), order);
    g.FixColClick(0, 0);
    EXPECT_EQ(ManaColumn(g, 0), order);
    std::stable_partition(order.begin(), order.end(), [](const std::string& s) { return (s[2] - '0') % 2 == 1; });
    g.FixColClick(2, 0);
    EXPECT_EQ(ManaColumn(g, 0), order);
}

TEST(ParaGridMana, CheckButtonsAndLinksReachTheHost)
{
    TGridManaModel g;
    g.SetColRowNum("T", 3, 3, mmColor);
    g.LinkCol = 2;
    std::vector<std::string> calls;
    g.OnGridCallback = [&](TSender, int32_t c, int32_t r, const std::string& t, bool) {
        calls.push_back(fmt::format("{},{}:{}", c, r, t));
        return true;
    };
    g.RowFromString(1, 1, "a\tx\t1");
    g.RowFromString(2, 2, "b\ty\t-5");
    g.ReleaseOnCell(2, 1, true, false);
    EXPECT_EQ(g.Cells(2, 1), "0");
    g.ReleaseOnCell(2, 1, false, false);  // beside the button
    EXPECT_EQ(g.Cells(2, 1), "0");
    g.ReleaseOnCell(2, 2, true, false);  // -5 is held to 0: an unticked button
    EXPECT_EQ(g.Cells(2, 2), "1");
    EXPECT_TRUE(calls.empty());
    g.SetCells(2, 2, "-");
    g.ReleaseOnCell(2, 2, true, false);
    g.ReleaseOnCell(1, 1, true, false);  // not the link column
    EXPECT_EQ(calls, std::vector<std::string>{"2,2:-"});

    g.LinkCol = 0;
    g.ReleaseOnCell(1, 1, false, false);
    EXPECT_EQ(calls.back(), "1,1:x");
    g.SetManaMode(mmColorBtn);
    g.LinkCol = 2;
    g.ReleaseOnCell(1, 2, false, true);
    EXPECT_EQ(calls.back(), "1,2:y");
    EXPECT_EQ(g.PopupEntries()[1].Cap, "Zelle kopieren");
}

TEST(ParaGridMana, DipMatrixLimitsAndClasses)
{
    if (FGlobal.StyleFontCol == FGlobal.GetColorRed()) FGlobal.Create();
    TGridManaModel g;
    g.SetManaMode(dmDepthDura);
    EXPECT_EQ(g.RowCount(), 6);
    g.SetDefUniPede();
    EXPECT_EQ(g.RowCount(), 7);
    EXPECT_EQ(g.ColCount(), 7);
    EXPECT_EQ(g.GetDepthStr(), "5;40;70;80;90");
    EXPECT_EQ(g.GetDuraStr(), "200;500;1000;5000;60000");
    EXPECT_EQ(g.Cells(0, 2), "<=90%");
    EXPECT_EQ(g.Cells(0, 6), "<=5%");
    EXPECT_EQ(g.Cells(2, 0), "<=200ms");
    EXPECT_EQ(g.Cells(6, 0), "<=60000ms");
    EXPECT_TRUE(g.ITICOk);

    // Only the limit column and row can be entered; an entry is held to its range on leaving.
    EXPECT_FALSE(g.SelectCell(3, 3));
    EXPECT_TRUE(g.SelectCell(1, 2));
    g.SetCells(1, 2, "95");
    EXPECT_TRUE(g.SelectCell(1, 1));
    EXPECT_EQ(g.Cells(1, 2), "90");

    g.ExtendClass(ddDepth, true);
    EXPECT_EQ(g.RowCount(), 8);
    EXPECT_EQ(g.Cells(1, 7), "5");
    EXPECT_FALSE(g.LabelOk(0, 7));
    EXPECT_FALSE(g.ITICOk);
    g.ExtendClass(ddDura, true);
    EXPECT_EQ(g.Cells(7, 1), "60000");
    EXPECT_FALSE(g.LabelOk(7, 0));
    for (int i = 0; i < 5; ++i) g.ExtendClass(ddDepth, true);
    EXPECT_EQ(g.RowCount(), 10);
    for (int i = 0; i < 9; ++i) g.ExtendClass(ddDepth, false);
    EXPECT_EQ(g.RowCount(), 5);

    g.SetDepthDura({10, 50}, {100});
    EXPECT_EQ(g.Cells(1, 2), "50");
    EXPECT_EQ(g.Cells(1, 3), "10");
    EXPECT_TRUE(g.LabelOk(0, 2));
    EXPECT_TRUE(g.LabelOk(0, 3));
    EXPECT_TRUE(g.ITICOk);
}
