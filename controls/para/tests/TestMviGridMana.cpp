// The management grid and the dip matrix without widgets: rows as text, sorting by column type,
// clipboard text, link and check-button clicks, and the limits of the dip classes.
#include "MviGridMana.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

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
