// The parameter grid base and the column grid without widgets: entries, keys, lists, rows,
// texts, and the device lines of the column grid against the fake host.
#include "MviGridColsModel.h"
#include "support/MviParaFakeHost.h"

#include "MvFormatSettings.h"
#include "MvIniFile.h"
#include "MvStrLists.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <filesystem>

using namespace mv;

namespace {

// A grid of one column style per cell type given, rows 1..rows.
class GridCase : public TMviGridColsModel {
public:
    // Rows are counted without the heading, hence the + 1. The row count must be set before the
    // format, since a single reference value is spread over the rows present: with 8 rows "0"
    // becomes eight fields.
    GridCase(std::vector<TMviGridColStyle> cols, int32_t rows)
    {
        SetRowCount(rows + 1);
        SetSpaltenFormat(cols, -1);
        Handle = 77;
        // Both events capture this, so a copied or moved GridCase would go on reporting into the
        // old object. The tests build each one in place.
        OnChange = [this](TSender, int32_t c, int32_t r, const std::string& t) { Changes.push_back({c, r, t}); };
        OnError = [this](TSender, const std::string&, const std::string& e, const std::vector<std::string>& a, TColor) {
            // Keeps only the first argument behind the text; further arguments are dropped.
            Errors.push_back(e + (a.empty() ? "" : " " + a[0]));
        };
    }
    struct TChange {
        int32_t c, r;
        std::string t;
    };
    std::vector<TChange> Changes;
    std::vector<std::string> Errors;
};

// The range 0..10 is what later cuts an entry of 12 or 99 to 10. In the write command the first
// placeholder takes the rows, the second the value. Ident "Col" is also the key in the INI file.
TMviGridColStyle GridCol(TMviCellType typ, std::string wc = "mvirel %s=%s", std::string rc = "R", std::string itms = "")
{
    TMviGridColStyle s;
    s.Basic.Typ = typ;
    s.Basic.Itms = std::move(itms);
    s.Basic.Min = 0;
    s.Basic.Max = 10;
    s.CMD.CapHin.Cap = "Spalte";
    s.CMD.Ident = "Col";
    s.CMD.RC = std::move(rc);
    s.CMD.WC = std::move(wc);
    return s;
}

} // namespace

TEST(ParaGridCols, ChangedRowsAreGroupedByValue)
{
    GridCase g({GridCol(ceInte)}, 5);
    // The answer gives one field per row and serves both as cell value and as reference. Only what
    // differs from it later counts as changed.
    g.SetValueByHdl("0;0;0;4;0", 77, 0);
    for (int r : {1, 2, 5}) g.SetCells(1, r, "7");
    g.SetCells(1, 3, "9");
    // Neighbouring rows are joined by "..", separate ones by "+": rows 1, 2 and 5 with the value 7
    // become "1..2+5". Row 4 still equals its reference 4 and is left out. After a blank line the
    // column is read back.
    EXPECT_EQ(g.GetWriteCmd(false), "77;0;mvirel 1..2+5=7\r\n77;0;mvirel 3=9\r\n\r\n77;0;R\r\n");
    // With true the unchanged row 4 is written as well, and no read command follows.
    EXPECT_EQ(g.GetWriteCmd(true), "77;0;mvirel 1..2+5=7\r\n77;0;mvirel 3=9\r\n77;0;mvirel 4=4\r\n");
    // The offset is added to the row numbers sent, not to the grid's own: 1..2+5 turns into
    // 9..10+13, and 3 into 11.
    g.OffSet = 8;
    EXPECT_EQ(g.GetWriteCmd(false), "77;0;mvirel 9..10+13=7\r\n77;0;mvirel 11=9\r\n\r\n77;0;R\r\n");
    // Before any answer every row is written.
    GridCase fresh({GridCol(ceInte)}, 3);
    EXPECT_EQ(fresh.GetWriteCmd(false), "77;0;mvirel 1..3=0\r\n\r\n77;0;R\r\n");
    EXPECT_EQ(fresh.GetReadCmd(), "77;0;R\r\n");
}

TEST(ParaGridCols, BinaryPairsRowCountAndReferenceValues)
{
    // A binary column has two commands, split at the ";": the first carries bit 0 of the value,
    // the second bit 1.
    TMviGridColStyle bin = GridCol(ceInte, "mvia %s=%d;mvib %s=%d");
    bin.BinL = true;
    GridCase g({bin}, 2);
    // The first line holds the low bits, the second the high bits. Row 1 is 1 + 2 = 3, row 2 is 0
    // + 2 = 2. Writing takes the values apart again in the same way.
    EXPECT_TRUE(g.SetValueByHdl("1;0\r\n1;1", 77, 0));
    EXPECT_EQ(g.Cells(1, 1), "3");
    EXPECT_EQ(g.Cells(1, 2), "2");
    EXPECT_EQ(g.GetWriteCmd(true), "77;0;mvia 1=1;mvib 1=1\r\n77;0;mvia 2=0;mvib 2=1\r\n");
    // Handle 78 is not this grid's, so the answer is refused.
    EXPECT_FALSE(g.SetValueByHdl("4", 78, 999));

    GridCase rows({GridCol(ceInte)}, 8);
    // The row count is asked for under the number 999, ahead of the columns, and its answer comes
    // back under the same number.
    rows.ReadRows = "mvirows";
    EXPECT_EQ(rows.GetReadCmd(), "77;999;mvirows\r\n77;0;R\r\n");
    EXPECT_TRUE(rows.SetValueByHdl("4", 77, 999));
    // Four data rows plus the heading.
    EXPECT_EQ(rows.RowCount(), 5);
    EXPECT_TRUE(rows.Enabled);
    // A device that reports no rows switches the grid off.
    EXPECT_TRUE(rows.SetValueByHdl("0", 77, 999));
    EXPECT_FALSE(rows.Enabled);
    // A reference value without ";" stands for every row.
    TMviGridColStyle z = GridCol(ceInte);
    z.Basic.Val = "0";
    GridCase eight({z}, 8);
    EXPECT_EQ(eight.TabSpalte()[0].Basic.Val, "0;0;0;0;0;0;0;0");
}

// The reference field of a cell is read at every paint through kept field starts: the same as
// reading the text afresh, also once the text changed in place and for more texts than are kept.
TEST(ParaGridCols, ReferenceFieldsFollowTheirTexts)
{
    struct Case { const char* text; int32_t pos; };
    const Case cases[] = {{"a;b;c", 1}, {"a;b;c", 7}, {"a;;c", 1}, {"a;b", -3}, {"", 0}, {"a;b;", 2}, {";", 5}};
    TGridFieldCache kept;
    // Sized once, so no string moves in memory. The second round therefore meets changed text in
    // the same string objects.
    std::vector<std::string> texts(40);
    for (int round = 0; round < 2; ++round)
        for (const Case& c : cases) {
            std::string& t = texts[size_t(&c - cases)];
            // The second round appends a field, so starts kept from the first round no longer
            // describe the text.
            t = round ? std::string(c.text) + ";z" : std::string(c.text);
            // Besides its own position each text is read at 0, 1 and 3. Negative positions and
            // those past the end must give the same result as StrFromPos.
            for (int32_t pos : {c.pos, 0, 1, 3})
                EXPECT_EQ(kept.Field(t, pos), StrFromPos(t, pos)) << t << " " << pos;
        }
    // Text i reads "i;2i", for example "7;14", so a field taken from the wrong text shows up. The
    // 40 texts are then read twice in turn.
    for (size_t i = 0; i < texts.size(); ++i) texts[i] = std::to_string(i) + ";" + std::to_string(i * 2);
    for (int round = 0; round < 2; ++round)
        for (const std::string& t : texts) EXPECT_EQ(kept.Field(t, 1), StrFromPos(t, 1)) << t;

    // In the grid: an answer that changes the reference values is what the cells compare with.
    GridCase g({GridCol(ceInte)}, 3);
    EXPECT_TRUE(g.SetValueByHdl("4;5;6", 77, 0));
    EXPECT_EQ(g.ReferenceValue(1, 2), "5");
    EXPECT_FALSE(g.IsCellChanged(1, 3));
    EXPECT_TRUE(g.SetValueByHdl("4;7;6", 77, 0));
    EXPECT_EQ(g.ReferenceValue(1, 2), "7");
    // 5 was the reference until the second answer made it 7. If the old field were still kept,
    // this entry would look unchanged.
    g.SetCells(1, 2, "5");
    EXPECT_TRUE(g.IsCellChanged(1, 2));
}

TEST(ParaGridCols, IniListColumnLoadsItsItemsFromAnIniFile)
{
    mv::test::TempDir dir("gridini");
    const std::string ini = dir / "relais.ini";
    // The text after ";" in a line is cut off, and the section [Other] must not reach the list.
    mv::test::WriteFile(ini, "[Rel]\nA=Alpha ; comment\nB=Beta\n[Other]\nC=Gamma\n");
    TMviGridColStyle s = GridCol(ceLstIni);
    s.IniNam = ini;
    s.IniSec = "Rel";
    GridCase g({s}, 2);
    EXPECT_EQ(g.TabSpalte()[0].Basic.Itms, "0=Off;A=Alpha;B=Beta;");
    // The device answers with keys, matched without regard to case. They are kept as item numbers:
    // A is 1 and b is 2, since "0=Off" always comes first.
    EXPECT_TRUE(g.SetValueByHdl("A;b", 77, 0));
    EXPECT_EQ(g.TabSpalte()[0].Basic.Val, "1;2;");
    EXPECT_EQ(g.Cells(1, 2), "2");
    g.SetCells(1, 1, "2");
    // Writing turns the item number back into its key: both rows hold 2, so one line sends B.
    EXPECT_EQ(g.GetWriteCmd(true), "77;0;mvirel 1..2=B\r\n");
    TMviGridColStyle missing = s;
    missing.IniNam = dir / "none.ini";
    GridCase m({missing}, 1);
    EXPECT_EQ(m.TabSpalte()[0].Basic.Itms, "0=Off;");
}

TEST(ParaGridCols, ReferenceColumnScalesAndAFactorOfZeroIsRefused)
{
    TMviGridColStyle fac = GridCol(ceFloat, "mvifac %s=%s", "RF");
    TMviGridColStyle val = GridCol(ceFloat, "mvival %s=%s", "RV");
    val.Basic.RefCol = 1;
    GridCase g({fac, val}, 2);
    // The factors come first because the answer of the second column is multiplied by them: 2 *
    // 1000 shows as 2000.
    g.SetValueByHdl("1000;0", 77, 0);
    g.SetValueByHdl("2;3", 77, 1);
    EXPECT_EQ(g.Cells(2, 1), "2000");
    EXPECT_EQ(g.Cells(2, 2), "0");  // nothing shown through a factor of 0
    EXPECT_EQ(g.GetWriteCmd(false), "");
    g.SetCells(2, 1, "4000");
    g.SetCells(2, 2, "5");
    // The entry is divided by its factor before it is sent: 4000 / 1000 = 4. Row 2 has the factor
    // 0 and is left out and reported.
    EXPECT_EQ(g.GetWriteCmd(false), "77;1;mvival 1=4\r\n\r\n77;1;RV\r\n");
    ASSERT_EQ(g.Errors.size(), 2u);  // row 2 in each call: its factor is 0
}

TEST(ParaGridCols, RowsBeyond255AreReportedNotDropped)
{
    GridCase g({GridCol(ceInte)}, 3);
    // Rows 1 to 3 become 255, 256 and 257. Only the first is written, and each of the other two
    // gives one error.
    g.OffSet = 254;
    EXPECT_EQ(g.GetWriteCmd(true), "77;0;mvirel 255=0\r\n");
    EXPECT_EQ(g.Errors.size(), 2u);
}

TEST(ParaGridCols, CaptionNumbersAndIni)
{
    GridCase g({GridCol(ceInte)}, 8);
    g.Numbered = true;
    g.SetCaption("Relais");
    EXPECT_EQ(g.Cells(0, 3), "Relais [3]");
    // With groups of four, the first number is the group and the second the place in it: row 6 is
    // the second row of the second group, so "K2/2".
    g.Rest = 4;
    g.SetCaption("K%d/%d");
    EXPECT_EQ(g.Cells(0, 6), "K2/2");
    g.Section = "Grid";
    g.SetCells(1, 2, "5");
    mv::test::TMviParaFakeHost host;
    g.WriteToIni(host.Ini);
    EXPECT_EQ(host.Ini.ReadString("Grid", "Col", ""), "0;5;0;0;0;0;0;0;");
    // The tab before the 2 is dropped when the fields are read.
    host.Ini.WriteString("Grid", "Col", "1;\t2;3");
    g.ReadFromIni(host.Ini);
    EXPECT_EQ(g.Cells(1, 2), "2");
    // Values from the INI file do not count as an answer of the station.
    EXPECT_FALSE(g.FromStat);
    g.Develop = true;
    EXPECT_EQ(g.GeneHint(0, 0), "TMviGridCols;Grid;Row=9;Col=2 -> Inte/12 [Col]");
}

TEST(ParaGridBase, KeysStepListsTogglesAndColours)
{
    GridCase g({GridCol(ceLst, "W", "R", "a;b;c;"), GridCol(ceHakTxt, "W", "R", "x;-;"), GridCol(ceDefCol)}, 2);
    // Column, row, value before, key, and value after. In the three-item list "x" steps back and
    // wraps from 0 to 2, while the space leads from 2 to 0. The item "-" in row 2 refuses the
    // tick, and a space sets the colour column back to 0.
    const struct {
        int32_t c, r;
        const char* start;
        char key;
        const char* after;
    } cases[] = {
        {1, 1, "2", ' ', "0"}, {1, 1, "2", 'x', "1"}, {1, 1, "0", 'x', "2"}, {2, 1, "0", ' ', "1"},
        {2, 2, "0", ' ', "0"}, {3, 1, "0", 'k', "20"}, {3, 1, "20", ' ', "0"},
    };
    for (const auto& c : cases) {
        g.SetCells(c.c, c.r, c.start);
        g.SetCurrent(c.c, c.r);
        g.KeyPress(c.key);
        EXPECT_EQ(g.Cells(c.c, c.r), c.after) << c.c << "/" << c.r << " " << c.key;
    }
    // A click in the lower half of the rocker steps back and reports the change.
    g.SetCells(1, 2, "2");
    // The click makes the cell current, and the corner cell then shows its column and row.
    g.ClickCell(1, 2);
    EXPECT_EQ(g.Cells(0, 0), "1;2");
    g.ClickActive(1, 2, false, false);
    EXPECT_EQ(g.Cells(1, 2), "1");
    ASSERT_FALSE(g.Changes.empty());
    EXPECT_EQ(g.Changes.back().t, "1");
}

TEST(ParaGridBase, EntriesAreNormalisedOrRefused)
{
    TMviGridColStyle inte = GridCol(ceInte);
    GridCase g({inte, GridCol(ceZeit), GridCol(ceHexa)}, 2);
    // An entry outside the range is cut to the limit and accepted: 12 becomes 10. One that cannot
    // be read is refused, and the cell gets back the value it was entered with, here "0".
    const struct {
        int32_t c;
        const char* entry;
        const char* kept;
        bool refused;
    } cases[] = {
        {1, "12", "10", false}, {1, "3", "3", false},    {1, "1x", "0", true},
        {2, "abc", "0", true},  {2, "7:5", "07:05", false}, {3, "1A", "0     1A    ", false},
        {3, "zz", "0", true},
    };
    for (const auto& c : cases) {
        // The click comes first because the value held on entering is what a refusal restores and
        // what a change is measured against.
        g.ClickCell(c.c, 1);
        g.SetCells(c.c, 1, c.entry);
        // Cleared just before leaving the cell, so that only the reports of this check are
        // counted.
        g.Errors.clear();
        g.Changes.clear();
        EXPECT_EQ(g.SelectCell(c.c, 2), !c.refused) << c.entry;
        EXPECT_EQ(g.Cells(c.c, 1), c.kept) << c.entry;
        EXPECT_EQ(g.Errors.size(), c.refused ? 1u : 0u) << c.entry;
        // The condition covers both the refusal and a kept "0": in either case the cell ends as it
        // began, and no change is reported.
        EXPECT_EQ(g.Changes.size(), c.refused || std::string(c.kept) == "0" ? 0u : 1u) << c.entry;
        g.SetCells(c.c, 1, "0");
        g.ClickOutside();
    }
    // The cell being left is checked also after a click on a header.
    g.ClickCell(1, 1);
    g.SetCells(1, 1, "99");
    g.ClickOutside();
    EXPECT_EQ(g.Cells(1, 1), "10");
    g.SelectCell(1, 2);
    g.SetCells(1, 2, "bad");
    g.SelectCell(1, 1);
    EXPECT_EQ(g.Cells(1, 2), "0");
}

TEST(ParaGridBase, ListExtensionKeepsTheItemFormat)
{
    mv::test::TMviParaFakeHost host;
    TMviGridColStyle s = GridCol(ceLstBtn, "W", "R", "eins;zwei;drei;");
    GridCase g({s}, 1);
    // One scripted answer per click. "abc" has three letters where the items have four, "zwei" is
    // already in the list, and only "vier" is added. A refused answer does not open the dialog
    // again, so three calls remain three.
    host.DialogAnswers.push_back({true, {"abc"}});
    host.DialogAnswers.push_back({true, {"zwei"}});
    host.DialogAnswers.push_back({true, {"vier"}});
    g.ClickEllipsis(1, 1);
    g.ClickEllipsis(1, 1);
    EXPECT_EQ(g.TabSpalte()[0].Basic.Itms, "eins;zwei;drei;");
    g.ClickEllipsis(1, 1);
    EXPECT_EQ(g.TabSpalte()[0].Basic.Itms, "eins;zwei;drei;vier;");
    // The cell takes the new item at once, number 3 counted from 0.
    EXPECT_EQ(g.Cells(1, 1), "3");
    EXPECT_EQ(GridItemCount(g.TabSpalte()[0].Basic.Itms), 4);
    EXPECT_EQ(host.DialogCalls, 3);
}

TEST(ParaGridBase, RowsAddDeleteAndMove)
{
    GridCase g({GridCol(ceInte)}, 3);
    g.FixColCap = "R";
    for (int r = 1; r <= 3; ++r) g.SetCells(1, r, std::to_string(r * 10));
    // Row 2 is doubled: 10, 20, 30 becomes 10, 20, 20, 30, and the headings are numbered anew.
    g.AddRow(2);
    ASSERT_EQ(g.RowCount(), 5);
    EXPECT_EQ(g.Cells(1, 2), "20");
    EXPECT_EQ(g.Cells(1, 3), "20");
    EXPECT_EQ(g.Cells(0, 4), "R4");
    EXPECT_EQ(g.InvalRow, 2);
    // The limit counts the heading row too. The grid already has 5 rows, so the next AddRow only
    // beeps.
    g.MaxRowCnt = 5;
    int beeps = 0;
    g.OnBeep = [&] { ++beeps; };
    g.AddRow(4);
    EXPECT_EQ(beeps, 1);
    // Row 1 cannot move up past the heading, so this beeps. The move down after it swaps rows 1
    // and 2.
    g.MoveRow(1, true);
    EXPECT_EQ(beeps, 2);
    g.MoveRow(1, false);
    EXPECT_EQ(g.Cells(1, 1), "20");
    std::string asked;
    g.OnConfirm = [&](const std::string& q) {
        asked = q;
        return true;
    };
    g.DelRow(1);
    EXPECT_EQ(g.RowCount(), 4);
    // rfind from position 0 matches at the beginning only: the question must not start by naming
    // the column's caption.
    EXPECT_EQ(asked.rfind("Soll die Zeile 'Spalte' wirklich entfernt werden?", 0), std::string::npos);
    EXPECT_NE(asked.find("wirklich entfernt werden?"), std::string::npos);
    GridCase one({GridCol(ceInte)}, 1);
    // The last data row is never removed; its cell is set to "-" instead. SetRowNum(0) likewise
    // leaves the heading and one row.
    one.DelRow(1);
    EXPECT_EQ(one.Cells(1, 1), "-");
    one.SetRowNum(0);
    EXPECT_EQ(one.RowCount(), 2);
    EXPECT_EQ(one.Cells(1, 1), "-");
}

TEST(ParaGridBase, PrintAndClipboardTexts)
{
    GridCase g({GridCol(ceInte), GridCol(ceLst, "W", "R", "aus;ein;")}, 2);
    g.SetCells(0, 1, "K1");
    g.SetCells(0, 2, "K2");
    g.SetCells(2, 2, "1");
    // One blank goes in front of the padded field, whose width has limits: a width of 3 comes out
    // as 1 + 5 characters, a width of 200 as 1 + 100.
    EXPECT_EQ(g.GetPrintStr("ab", 3, false), "    ab");
    EXPECT_EQ(g.GetPrintStr("ab", 200, false), " " + std::string(98, ' ') + "ab");
    g.FixColPrintLen = 5;
    const std::string pad6(6, ' '), pad7(7, ' '), pad12(12, ' ');
    // The heading column takes 1 + 5 characters, each data column 1 + 12. A list cell is printed
    // as its item number, whereas the clipboard text below gives the item's name.
    EXPECT_EQ(g.PrintTable(), pad6 + pad7 + "Spalte" + pad7 + "Spalte\r\n" + " K1   " + pad12 + "0" + pad12 +
                                  "0\r\n" + " K2   " + pad12 + "0" + pad12 + "1\r\n");
    g.Section = "";
    EXPECT_EQ(g.DataAsText(), "\tSpalte\tSpalte\r\nK1\t0\taus\r\nK2\t0\tein\r\n");
    g.ExcelSepa = true;
    EXPECT_EQ(g.GetPrintStr(" x ", 3, true), "x");
    // The first line and the first field of each line are headings and are skipped, so K2 keeps
    // its name. Line C lies beyond the two data rows.
    g.PasteText("h\th\th\r\nA\t1\t0\r\nB\t2\t1\r\nC\t3\t1\r\n");
    EXPECT_EQ(g.Cells(1, 2), "2");
    EXPECT_EQ(g.Cells(0, 2), "K2");
    TMviGridColStyle s12 = GridCol(ceChar);
    s12.Basic.Len = 12;
    GridCase t({s12}, 2);
    t.VglCell = {1, 1};
    // The lines go down the column from the cell in VglCell, each cut to the column's length of
    // 12.
    t.ColumnFromText("abcdefghijklmnopqrst\r\n12345678901234567890");
    EXPECT_EQ(t.Cells(1, 1), "abcdefghijkl");
    EXPECT_EQ(t.Cells(1, 2), "123456789012");
    t.ClickCell(1, 1);
    t.FillColumn();
    EXPECT_EQ(t.Cells(1, 2), "abcdefghijkl");
}

TEST(ParaChnList, SortedChannelsAndMemory)
{
    TChnList l;
    // The list takes nothing until a maximum count is set.
    EXPECT_EQ(l.NewTblItem(5, false, "U;V;Float32"), nullptr);
    l.SetMaxCount(3);
    int events = 0;
    l.OnListChange = [&](TChnList&) { ++events; };
    // The text holds name, unit and type. An empty name is shown as EMPTY.
    TMvChnCls* c = l.NewTblItem(7, false, ";kW;Float32");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(c->Disp, "[7]: EMPTY/kW [Float32]");
    l.NewTblItem(3, true, "a;b;Event");
    // A known ID gives back the existing channel and raises no event. The first item was added
    // with false, so the one event counted comes from ID 3.
    EXPECT_EQ(l.NewTblItem(7, true, "x;y;Float64"), c);
    EXPECT_EQ(events, 1);
    l.NewTblItem(9, true, "a;b;Float32");
    EXPECT_EQ(l.NewTblItem(10, true, "a;b;Float32"), nullptr);
    EXPECT_EQ(l[0].ID, 3);
    EXPECT_EQ(l.CalculateMemory(), 24);
    int32_t ind = 0;
    EXPECT_FALSE(l.FindID(8, ind));
    // For an ID not found the index is the place where it would be inserted: in 3, 7, 9 the 8
    // belongs at 2.
    EXPECT_EQ(ind, 2);
    EXPECT_EQ(l.GetTable(-1), nullptr);
    EXPECT_EQ(l.GetTable(0), nullptr);
    TMviGridStyle st;
    st.ConvertMinMax("0..100");
    EXPECT_EQ(st.Max, 100);
    st.ConvertMinMax("5");
    EXPECT_EQ(st.Min, 5);
    EXPECT_EQ(st.Max, 10);
    // The number before the ";" picks the cell type by its position in the enum; the rest is
    // ignored.
    st.ConvertCellType("15;x");
    EXPECT_EQ(st.GetCellTypStr(), "LstChk");
}

TEST(ParaGridOther, LeavingACellReportsOldAndNew)
{
    TMviGridOtherModel g("TMviGridOther");
    g.SetColCount(3);
    g.SetRowCount(10);
    g.Section = "Sel";
    EXPECT_EQ(g.GeneHint(0, 0), "TMviGridOther SECT=Sel ColCnt=3 RowCnt=10 ");
    std::string got;
    int32_t row = -1;
    g.OnChange = [&](TSender, int32_t, int32_t r, const std::string& t) {
        got = t;
        row = r;
    };
    g.SetCells(1, 1, "0");
    // Entering the cell stores its value, so "0" must be in place before this call and "1" set
    // after it. Leaving then reports "old/new".
    g.SelectCell(1, 1);
    g.SetCells(1, 1, "1");
    EXPECT_TRUE(g.SelectCell(1, 2));
    EXPECT_EQ(got, "0/1");
    // The row passed is 2, although the cell left is in row 1.
    EXPECT_EQ(row, 2);
    // Each grid keeps its own default style.
    TMviGridOtherModel h("TMviGridOther");
    g.SetDefaultTbl();
    EXPECT_TRUE(h.GetGridCellParam(0, 0)->Val.empty());
}
