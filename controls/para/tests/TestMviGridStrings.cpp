// The string-item table: items, row and column values, unit scaling, row count and text exchange.
#include "MviGridStrings.h"

#include "MvGermanUser.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

// The caption goes into ResID, from which the grid takes the title of the column or row.
TStrItmStyle StrItem(TMviCellType t, std::string cap, std::string itms = "", int32_t len = 12)
{
    TStrItmStyle s;
    s.Basic.Typ = t;
    s.Basic.Itms = std::move(itms);
    s.Basic.Len = len;
    s.ResID = std::move(cap);
    return s;
}

} // namespace

TEST(ParaGridStrings, ItemsAndRowValues)
{
    TMviGridStrColsModel g;
    // The item count is held between 1 and 54: 0 becomes 1 and 60 becomes 54.
    g.SetTabItmCnt(0);
    EXPECT_EQ(g.TabItmCnt(), 1);
    g.SetTabItmCnt(60);
    EXPECT_EQ(g.TabItmCnt(), 54);
    g.SetTabItmCnt(3);
    TStrItmStyle inte = StrItem(ceInte, "Zahl", "", 0);
    g.SetTabItem(0, inte);
    // Length 0 takes the default for whole numbers, 10, and the mask gets as many places.
    EXPECT_EQ(g.TabItem(0).Basic.Len, 10);
    EXPECT_EQ(g.TabItem(0).Basic.Msk, "##########;0;_");
    g.SetTabItem(0, StrItem(ceChar, "Name", "", 3));
    g.SetTabItem(1, StrItem(ceLst, "Wahl", "A;B;C;"));
    g.SetTabItem(2, StrItem(ceDefCol, "Farbe"));
    // There are three items, so index 7 is ignored.
    g.SetTabItem(7, StrItem(ceChar, "ignored"));
    EXPECT_EQ(g.ColorCol(), 2);
    g.SetRowNum(3);
    g.SetFixColCap("K");
    // Row 0 is grid row 1. "ABCD" is cut to length 3, "B" is stored as its place 1, and the colour
    // item takes two parts: the cell value 5 and its own colour 255.
    g.SetRowValue(0, "ABCD;B;5;255;");
    EXPECT_EQ(g.Cells(0, 1), "K1");
    EXPECT_EQ(g.Cells(1, 1), "ABC");
    EXPECT_EQ(g.Cells(2, 1), "1");
    EXPECT_EQ(g.Cells(3, 1), "5");
    EXPECT_EQ(g.OwnColour(3, 1), 255u);
    EXPECT_EQ(g.GetRowValue(0), "ABC;B;5;255;");
    EXPECT_EQ(g.Cells(1, 0), "Name");
    // Column values.
    g.SetColValue(1, "C,x");
    // A text missing from the list falls back to choice 0, so it reads back as "A"; the item's Val
    // still keeps the "x" as given.
    EXPECT_EQ(g.Cells(2, 2), "0");
    EXPECT_EQ(g.GetColValue(1), "C,A");
    g.LstNumMode = true;
    EXPECT_EQ(g.GetColValue(1), "2,0");
    EXPECT_EQ(g.TabItem(1).Basic.Val, "C;x;");
    g.SetTabItmLst(1, " ");
    EXPECT_EQ(g.GetTabItmLst(1), "EMPTY");
    EXPECT_EQ(g.GetTabItmLst(0), "");
    // A colour choice from the menu.
    g.PopCell = {3, 2};
    // The colour goes to the cell in PopCell, so that must be set first. Cell (0, 0) then holds
    // column;row;colour.
    g.ColourChosen(7);
    EXPECT_EQ(g.Cells(3, 2), "7");
    EXPECT_EQ(g.Cells(0, 0), "3;2;7");
}

TEST(ParaGridStrings, UnitScalingWorksBothWays)
{
    TMviGridStrColsModel g;
    g.SetTabItmCnt(3);
    g.SetTabItem(0, StrItem(ceLst, "Einheit", "m;-;k;M;G;"));
    g.SetTabItem(1, StrItem(ceFloat, "Wert"));
    g.SetTabItem(2, StrItem(ceChar, "Text"));
    TByteSet scaled;
    scaled.Include(1);
    scaled.Include(2);
    // The set holds item indexes, counted from 0: the value and text columns, not the unit column
    // 0.
    g.BaseFact = scaled;
    g.SetRowNum(2);
    // Shown = value / unit factor: 2 with "m" is 2 / 0.001 = 2000. With "k", 1234 / 1000 is shown
    // rounded as 1.23, so reading gives 1230 and the last digit is lost.
    const struct {
        const char* unit;
        const char* value;
        const char* shown;
        const char* read;
    } cases[] = {
        {"m", "2", "2000", "2"},
        {"k", "1234", "1.23", "1230"},
        {"-", "5", "5", "5"},
    };
    for (const auto& c : cases) {
        g.SetRowValue(0, std::string(c.unit) + ";" + c.value + ";" + c.value + ";");
        EXPECT_EQ(g.Cells(2, 1), test::Shown(c.shown)) << c.unit;  // shown in the user's format
        EXPECT_EQ(g.Cells(3, 1), test::Shown(c.shown)) << c.unit;  // a text column is scaled when set, too
        EXPECT_EQ(g.GetRowValue(0), std::string(c.unit) + ";" + c.read + ";" + c.read + ";") << c.unit;
    }
}

TEST(ParaGridStrings, RowCountAndTextExchange)
{
    TMviGridStrColsModel g;
    g.SetTabItmCnt(2);
    TStrItmStyle a = StrItem(ceInte, "Zahl");
    a.Basic.Val = "7;8;9";
    g.SetTabItem(0, a);
    g.SetTabItem(1, StrItem(ceLst, "Wahl", "aus;ein;"));
    g.SetRowNum(4);
    g.FixColCap = "R";
    // Counts data rows, so the title row makes it 6. The new row 5 gets its caption from FixColCap
    // and the first value of Val, 7.
    g.ChangeLnCount(5);
    EXPECT_EQ(g.RowCount(), 6);
    EXPECT_EQ(g.Cells(0, 4), "R4");
    EXPECT_EQ(g.Cells(0, 5), "R5");
    EXPECT_EQ(g.Cells(1, 5), "7");
    // The first line and the first field of each line are headings and are skipped; list texts are
    // turned into their places.
    g.PasteDataFromText("h\tZahl\tWahl\r\nx\t11\tein\r\ny\t12\taus\r\n");
    EXPECT_EQ(g.Cells(1, 1), "11");
    EXPECT_EQ(g.Cells(2, 1), "1");
    EXPECT_EQ(g.Cells(1, 2), "12");
    const std::string text = g.CopyDataAsText();
    // The header's caption is no number and stands for choice 0, as the text rule says.
    EXPECT_EQ(text.substr(0, text.find("\r\n")), "\tZahl\taus");
    EXPECT_NE(text.find("\r\n\t11\tein\r\n"), std::string::npos);
}

TEST(ParaGridStrings, ByRowsOneItemPerRow)
{
    TMviGridStrRowsModel g;
    g.SetTabItmCnt(150);
    // By rows the limits are 1 and 99.
    EXPECT_EQ(g.TabItmCnt(), 99);
    g.SetTabItmCnt(0);
    EXPECT_EQ(g.TabItmCnt(), 1);
    g.SetTabItmCnt(3);
    g.SetTabItem(0, StrItem(ceLst, "Wahl", "A;B"));
    // The closing separator is added when missing, and the value starts at choice 0.
    EXPECT_EQ(g.TabItem(0).Basic.Itms, "A;B;");
    EXPECT_EQ(g.TabItem(0).Basic.Val, "0");
    EXPECT_EQ(g.Cells(0, 1), "Wahl");
    g.SetTabItem(1, StrItem(ceDefCol, "Farbe"));
    g.SetTabItem(2, StrItem(ceChar, "Name"));
    g.SetRowValue(1, "5;255");
    EXPECT_EQ(g.Cells(1, 2), "5");
    EXPECT_EQ(g.GetRowValue(1), "5;255");
    g.SetRowValue(0, "b");
    // List texts are matched regardless of case and read back in the list's spelling.
    EXPECT_EQ(g.GetRowValue(0), "B");
    g.SetRowValue(2, "neu");
    // Item indexes count from 0, grid rows from 1: item 2 is row 3. SetDefaultTbl then makes the
    // present cells the reference.
    EXPECT_TRUE(g.IsRowChanged(3));
    g.SetDefaultTbl();
    EXPECT_FALSE(g.IsRowChanged(3));
    g.SetFixColCap("Element");
    g.SetCaption("Wert");
    EXPECT_EQ(g.Cells(0, 0), "Element");
    EXPECT_EQ(g.Cells(1, 0), "Wert");
}
