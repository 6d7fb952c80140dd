// The legend tables: series texts written and read back, numbers by base unit and decimals,
// stepping of the typed cells, the refused "NC" entry, fills, the local clipboard, the binary
// states, and pictures of the three tables.
#include "MviGraphTable.h"

#include "MvGermanUser.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MyItemList.h"

#include <gtest/gtest.h>

#include <QLineEdit>
#include <QMenu>
#include <QTest>

#include <memory>

using namespace mv;

namespace {

// Drives the curve, harmonic and binary tables through their cell texts and compares them with the
// records read back. Cells are addressed by column, then row; row 0 holds the captions, so series
// s stands in row s + 1. Records enter through setters, while user changes come by key, mouse,
// editor or menu and are reported through callbacks that name the series. An edited cell is
// checked when the current cell moves away from it, so a test has to make a cell current before it
// can leave it.
class LegendTables : public ::testing::Test {
protected:
    void SetUp() override
    {
        mv::test::TestApp();
        FGlobal.StyleBackCol = clWhite;
        FGlobal.StyleEndCol = 0xE0E0E0;
        FGlobal.StylePenCol = clBlack;
        // This global is the upper limit for the series count, which is why a request for 500
        // later ends at 200.
        FGlobal.MaxCurve = 200;
    }
    static TNormRec LegNorm(const std::string& stat, const std::string& sym, TMvValGrp grp, const std::string& unt)
    {
        // Fields not set here keep the defaults of TNormRec.
        TNormRec n;
        n.Stat = stat;
        n.SymSyno = sym;
        n.Scale.ValGrp = grp;
        n.Scale.Unt = unt;
        return n;
    }
};

TEST_F(LegendTables, SeriesTextRoundTripsInCurveAndHarmonicTables)
{
    TNormRec n = LegNorm("ST1", "U1", valule, "V");
    // The number shown is the series index plus one, and an empty station takes its colon with it.
    EXPECT_EQ(LegSeriesText(0, n), "1) ST1:U1/ule [V]");
    EXPECT_EQ(LegSeriesText(0, LegNorm("", "U1", valule, "V")), "1) U1/ule [V]");

    // the text as the host may give it, with a group name the system does not know
    const TLegSeriesText t = LegSeriesParse("1) ST1:U1/Spannung [V]");
    EXPECT_EQ(t.Stat, "ST1");
    EXPECT_EQ(t.SymSyno, "U1");
    EXPECT_EQ(t.GrpNam, "Spannung");
    EXPECT_EQ(t.Unt, "V");
    const TLegSeriesText e = LegSeriesParse("1) U1/Spannung [V]");
    EXPECT_EQ(e.Stat, "");
    EXPECT_EQ(e.SymSyno, "U1");
    EXPECT_EQ(e.Unt, "V");

    TMviCurveTable curve;
    TMviHarmTable harm;
    // The list needs one element type, hence the casts to the common base; both tables must pass
    // the same round trip.
    for (TMviGraphTable* tbl : {static_cast<TMviGraphTable*>(&curve), static_cast<TMviGraphTable*>(&harm)}) {
        for (const auto& stat : {std::string("ST1"), std::string()}) {
            TNormRec in = LegNorm(stat, "U1", valule, "V");
            tbl->SetNormRec(1, in);
            const std::string written = tbl->Cells(0, 2);
            const TNormRec back = tbl->GetNormRec(1);
            EXPECT_EQ(back.Stat, stat) << tbl->metaObject()->className();
            EXPECT_EQ(back.SymSyno, "U1") << tbl->metaObject()->className();
            EXPECT_EQ(back.Scale.ValGrp, valule) << tbl->metaObject()->className();
            EXPECT_EQ(back.Scale.Unt, "V") << tbl->metaObject()->className();
            // Writing back the record just read must leave the text as it was, or repeated saving
            // would change it step by step.
            tbl->SetNormRec(1, back);
            EXPECT_EQ(tbl->Cells(0, 2), written);
        }
    }
    // The last pass used the empty station, and series 1 is shown as number 2.
    EXPECT_EQ(curve.Cells(0, 2), "2) U1/ule [V]");
    EXPECT_EQ(harm.Cells(1, 2), "-");
    // a series the table does not have: nothing written, the default record read
    curve.SetNormRec(5, LegNorm("X", "Y", valil, "A"));
    EXPECT_EQ(curve.GetNormRec(5).SymSyno, CNormDef.SymSyno);
}

TEST_F(LegendTables, CurveNumbersByBaseUnitAndDecimals)
{
    TMviCurveTable t;
    TScaleRec s;
    s.MinMax = {0, 0.8F, ba_};
    s.Unt = "V";
    t.SetScaleRec(0, s);
    EXPECT_EQ(t.Cells(5, 1), test::Shown("0.8"));
    s.MinMax = {0.123456F, 0.8F, ba_};
    t.SetScaleRec(0, s);
    EXPECT_EQ(t.Cells(4, 1), test::Shown("0.12346"));  // five decimals below 1
    s.MinMax = {0.123456F, 230, ba_};
    t.SetScaleRec(0, s);
    // The decimals follow the range, not the single number: with a maximum of 230 the minimum
    // 0.123456 is shown with two.
    EXPECT_EQ(t.Cells(4, 1), test::Shown("0.12"));

    // The unit already holds the kilo, so the caption is taken from it and the numbers are not
    // divided: a rated value of 20 shows as 20.
    s.Unt = "kV";
    s.MinMax = {0, 100, ba_};
    s.Rated = 20;
    s.LevMax = 30;
    t.SetScaleRec(0, s);
    EXPECT_EQ(t.Cells(6, 1), "20");
    EXPECT_EQ(t.CellCaption(11, 1), "Kilo");
    EXPECT_FLOAT_EQ(t.GetScaleRec(0).Rated, 20);

    s.Unt = "V";
    // With the base unit kilo the record keeps plain volts and the cell shows 20000 / 1000 = 20.
    // Reading multiplies again and returns 20000.
    s.MinMax = {0, 20000, baKilo};
    t.SetScaleRec(0, s);
    EXPECT_EQ(t.Cells(5, 1), "20");
    EXPECT_EQ(t.CellCaption(11, 1), "Kilo");
    EXPECT_FLOAT_EQ(t.GetMinMaxRec(0).MaxVV, 20000);
    EXPECT_EQ(t.GetMinMaxRec(0).BasUnt, baKilo);

    TNormRec n;
    // Colour 25 is held to 20 and line style 12 to 8, while the special colour comes back
    // unchanged.
    n.ColNum = 25;
    n.ColSpc = 0x123456;
    n.LinSty = TLineStyle(12);
    t.SetNormRec(0, n);
    EXPECT_EQ(t.Cells(7, 1), "20");
    EXPECT_EQ(t.Cells(8, 1), "8");
    EXPECT_EQ(t.GetNormRec(0).ColSpc, TColor(0x123456));

    TMviBinaryTable b;
    b.SetNormRec(0, n);
    EXPECT_EQ(b.Cells(4, 1), "4");
}

TEST_F(LegendTables, SteppedCellsAndKeys)
{
    TMviCurveTable t;
    std::vector<std::pair<int, bool>> changes;
    t.OnChange = [&changes](QObject*, int32_t ser, bool isNew) { changes.emplace_back(ser, isNew); };
    // Space steps forwards and another key backwards, both wrapping at the ends: column 8 goes
    // from 8 to 0 and from 0 to 8. Column 1 is a flag with the values 0 and -1. Column 2 goes from
    // 0 straight to 3, as FFT is not on offer here.
    const struct {
        int col;
        const char* start;
        char key;
        const char* out;
    } cases[] = {{7, "20", ' ', "0"}, {7, "0", 'x', "20"}, {8, "0", '1', "8"}, {8, "8", ' ', "0"},
                 {9, "3", ' ', "0"},  {10, "0", '1', "5"}, {11, "4", ' ', "0"}, {1, "0", ' ', "-1"},
                 {1, "-1", ' ', "0"}, {2, "0", ' ', "3"},  {2, "3", ' ', "0"}};
    for (const auto& c : cases) {
        ASSERT_TRUE(t.SetCurrent(c.col, 1));
        t.SetCells(c.col, 1, c.start);
        // Reports made while the cell was entered and filled are dropped, so that the single one
        // expected below comes from the key.
        changes.clear();
        char key = c.key;
        t.KeyPress(key);
        EXPECT_EQ(t.Cells(c.col, 1), c.out) << c.col << " " << c.start;
        // The key is passed by reference and set to 0 to mark it as used.
        EXPECT_EQ(key, 0);
        EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{0, true}}));
    }
    // the automatic-scaling button asks for scaling and changes nothing
    int scaled = -1;
    t.OnScaling = [&scaled](QObject*, int32_t ser, bool) { scaled = ser; };
    ASSERT_TRUE(t.SetCurrent(3, 2));
    changes.clear();
    char key = ' ';
    t.KeyPress(key);
    // The current row is 2, so series 1 asks for scaling.
    EXPECT_EQ(scaled, 1);
    EXPECT_TRUE(changes.empty());
    // a scale set with FFT steps LIN -> FFT
    TNormRec n;
    // With scFFT in the set, the step from 0 now stops at 1 instead of going on to 3.
    n.Scale.YSclSet = {scLin, scFFT};
    t.SetNormRec(0, n);
    EXPECT_EQ(t.FFTExt(), "/FFT");
    ASSERT_TRUE(t.SetCurrent(2, 1));
    key = ' ';
    t.KeyPress(key);
    EXPECT_EQ(t.Cells(2, 1), "1");
    EXPECT_EQ(t.CellCaption(2, 1), "FFT");
    // captions of decimals
    t.SetCells(10, 1, "0");
    EXPECT_EQ(t.CellCaption(10, 1), "1.");
    t.SetCells(10, 1, "9");
    // The highest number of decimals is 5, so a stored 9 is shown like 5.
    EXPECT_EQ(t.CellCaption(10, 1), "1.12345");
}

TEST_F(LegendTables, NcEntryIsRefusedAndReported)
{
    TMviCurveTable t;
    std::vector<std::string> errors;
    t.OnError = [&errors](QObject*, const std::string& e) { errors.push_back(e); };
    // The value is in the cell before the cell becomes current, and it is what a refused entry
    // falls back to.
    t.SetCells(4, 1, "12.5");
    ASSERT_TRUE(t.SetCurrent(4, 1));
    EXPECT_TRUE(t.EditorOn());
    t.SetCells(4, 1, " NC ");  // as the in-place editor leaves it
    // The move checks the cell being left first. It returns false, reports the text with its
    // blanks, restores 12.5 and stays on column 4.
    EXPECT_FALSE(t.SetCurrent(5, 1));
    EXPECT_EQ(errors, std::vector<std::string>{" NC "});
    EXPECT_EQ(t.Cells(4, 1), "12.5");  // as it was typed
    EXPECT_EQ(t.Col(), 4);
    // the cell is still the one left next time: a trimmed number is kept and reported as changed
    int changed = -1;
    t.OnChange = [&changed](QObject*, int32_t ser, bool) { changed = ser; };
    t.SetCells(4, 1, " 13 ");
    EXPECT_TRUE(t.SetCurrent(5, 1));
    EXPECT_EQ(t.Cells(4, 1), "13");
    EXPECT_EQ(changed, 0);
    EXPECT_EQ(t.Col(), 5);
    EXPECT_EQ(errors.size(), 1U);

    // typed into the in-place editor and left with the tab key
    t.resize(900, 120);
    t.show();
    t.SetSpaltenFormat();
    ASSERT_TRUE(t.SetCurrent(6, 1));
    t.SetCells(6, 1, "230");
    // Leaving the cell and coming back makes 230 the value to restore after the next refusal.
    ASSERT_TRUE(t.SetCurrent(5, 1));
    ASSERT_TRUE(t.SetCurrent(6, 1));
    // The model index takes the row first, the reverse of SetCurrent, so this is column 6 of row
    // 1.
    t.edit(t.model()->index(1, 6));
    auto* ed = t.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr);
    // Selecting the old text lets the typed NC replace 230 instead of being added to it.
    QTest::keyClick(ed, Qt::Key_A, Qt::ControlModifier);
    QTest::keyClicks(ed, "NC");
    QTest::keyClick(ed, Qt::Key_Tab);
    EXPECT_EQ(errors.size(), 2U);
    EXPECT_EQ(t.Cells(6, 1), "230");
    EXPECT_EQ(t.Col(), 6);
    // Tab would normally move on, so the view's own index is checked as well as the table's
    // column; the two must not drift apart.
    EXPECT_EQ(t.currentIndex().column(), 6);
}

TEST_F(LegendTables, SeriesCountFillsClipboardAndLastValues)
{
    TMviCurveTable t;
    // The count is held between 1 and FGlobal.MaxCurve.
    t.SetSerCount(0);
    EXPECT_EQ(t.GetSerCount(), 1);
    t.SetSerCount(500);
    EXPECT_EQ(t.GetSerCount(), 200);
    t.SetSerCount(4);
    EXPECT_EQ(t.Cells(0, 4), "CHN4");

    std::vector<std::pair<int, bool>> changes;
    t.OnChange = [&changes](QObject*, int32_t ser, bool isNew) { changes.emplace_back(ser, isNew); };
    t.SetCells(7, 1, "18");
    ASSERT_TRUE(t.SetCurrent(7, 1));
    // The fill counts on from 18 and wraps after 19: 19, 0, 1. The flag is true only in the last
    // report, so a listener can wait for it before it redraws.
    t.FillColFromPos();
    EXPECT_EQ(t.Cells(7, 2), "19");
    EXPECT_EQ(t.Cells(7, 3), "0");
    EXPECT_EQ(t.Cells(7, 4), "1");
    EXPECT_EQ(changes, (std::vector<std::pair<int, bool>>{{1, false}, {2, false}, {3, true}}));

    t.SetCells(3, 2, "zz");
    ASSERT_TRUE(t.SetCurrent(4, 2));
    t.CopyToClip();
    EXPECT_EQ(t.LocalClip(), "zz;0;0;0;0;0;0");
    ASSERT_TRUE(t.SetCurrent(4, 3));
    // The two fields go to the columns 3 and 4; the columns without a field read 100 or 0.
    t.StrToRow(3, test::Shown("7;2.5"));  // a row as the user pastes it
    EXPECT_EQ(t.Cells(3, 3), "7");
    EXPECT_EQ(t.Cells(4, 3), test::Shown("2.5"));
    EXPECT_EQ(t.Cells(5, 3), "100");
    EXPECT_EQ(t.Cells(6, 3), "0");
    EXPECT_EQ(t.Cells(10, 3), "0");

    // Values go down column 1 in series order, with five decimals below 1 and two from there on.
    // Only four of the six have a series to go to.
    t.SetLastValue(EncodeDate(2026, 1, 1) + 0.5, {0.5F, 230.456F, 1, 2, 3, 4});
    EXPECT_EQ(t.Cells(1, 1), test::Shown("0.50000"));
    EXPECT_EQ(t.Cells(1, 2), test::Shown("230.46"));
    EXPECT_EQ(t.Cells(1, 4), test::Shown("2.00"));

    std::string clip;
    SetClipboardHook([&clip](const std::string& s) { clip = s; });
    ASSERT_TRUE(t.SetCurrent(8, 1));
    t.FillColWithVal(8, "3");
    // The copy takes the current column, its caption first and then a line for each of the four
    // series.
    t.ColumnToClip();
    EXPECT_EQ(clip, "Linie\r\n3\r\n3\r\n3\r\n3\r\n");
    // The hook refers to the local clip and is removed before that goes out of scope.
    SetClipboardHook(nullptr);

    // AdaptScaling copies the scale to the series of the same group and unit
    for (int s = 0; s < 4; ++s) t.SetNormRec(s, LegNorm("", "U" + std::to_string(s), s == 2 ? valil : valule, "V"));
    TScaleRec sc = t.GetScaleRec(0);
    sc.MinMax.MaxVV = 400;
    t.SetScaleRec(0, sc);
    // The current row makes series 0 the source. All four have the unit V, so it is the group of
    // series 2 that keeps its maximum at 100.
    ASSERT_TRUE(t.SetCurrent(4, 1));
    t.AdaptScaling();
    EXPECT_FLOAT_EQ(t.GetScaleRec(3).MinMax.MaxVV, 400);
    EXPECT_FLOAT_EQ(t.GetScaleRec(2).MinMax.MaxVV, 100);
}

TEST_F(LegendTables, BinaryStatesAndRecords)
{
    TMviBinaryTable b;
    EXPECT_EQ(b.GetSerCount(), 4);
    EXPECT_EQ(b.Cells(0, 3), "BIN_");
    for (int i = 0; i < 4; ++i) b.SetBinaryRec(i, TBinShort{"B" + std::to_string(i), "Kanal", 0, i, i == 0 || i == 2});
    // Series 0 shows the 1 and series 2 the 0, with a blank in front. The series not in use show a
    // dash whatever the text holds.
    b.SetBinValue("10");
    EXPECT_EQ(b.Cells(5, 1), " 1");
    EXPECT_EQ(b.Cells(5, 2), " -");
    EXPECT_EQ(b.Cells(5, 3), " 0");
    EXPECT_EQ(b.Cells(5, 4), " -");
    const TBinShort r = b.GetBinaryRec(2);
    EXPECT_EQ(r.Symb, "B2");
    EXPECT_EQ(r.BitNum, 2);
    EXPECT_TRUE(r.InUse);
    EXPECT_EQ(r.ColNum, 2);
    // An index beyond the four series gives an empty record that is not in use.
    const TBinShort none = b.GetBinaryRec(9);
    EXPECT_EQ(none.Symb, "");
    EXPECT_EQ(none.BitNum, 0);
    EXPECT_FALSE(none.InUse);
}

TEST_F(LegendTables, MouseClicksAndColourMenu)
{
    TMviCurveTable t;
    t.resize(900, 120);
    t.show();
    t.SetSpaltenFormat();
    t.grab();  // the stepper's width comes from the first painting
    QWidget* vp = t.viewport();
    // Takes column and row like the table does and swaps them for the model.
    const auto cellRect = [&t](int c, int r) { return t.visualRect(t.model()->index(r, c)); };
    // a stepper: the upper half of its button steps backwards, anywhere else forwards
    t.SetCells(8, 1, "0");
    QRect cell = cellRect(8, 1);
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell.topLeft() + QPoint(4, 4));
    EXPECT_EQ(t.Cells(8, 1), "8");
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell.center() + QPoint(cell.width() / 4, 0));
    EXPECT_EQ(t.Cells(8, 1), "0");
    // a flag toggles, the curve style steps forwards wherever it is clicked
    cell = cellRect(1, 1);
    t.SetCells(1, 1, "0");
    QTest::mouseClick(vp, Qt::LeftButton, {}, cell.center());
    EXPECT_EQ(t.Cells(1, 1), "-1");
    t.SetCells(9, 2, "3");
    // This spot near the top left would step a column such as 8 backwards; here 3 wraps forwards
    // to 0.
    QTest::mouseClick(vp, Qt::LeftButton, {}, cellRect(9, 2).topLeft() + QPoint(3, 3));
    EXPECT_EQ(t.Cells(9, 2), "0");
    EXPECT_EQ(t.Row(), 2);
    // a click on the caption row changes nothing
    t.SetCells(8, 0, "Linie");
    QTest::mouseClick(vp, Qt::LeftButton, {}, cellRect(8, 0).center());
    EXPECT_EQ(t.Cells(8, 0), "Linie");

    // the colour menu writes the colour number of the current series
    ASSERT_TRUE(t.SetCurrent(7, 1));
    // The menu offers the colours 0 to 19, and the position of an entry is the number it writes.
    // Colour 20 can be reached by stepping but not from here.
    ASSERT_EQ(t.ColourMenu()->actions().size(), 20);
    t.ColourMenu()->actions()[5]->trigger();
    EXPECT_EQ(t.Cells(7, 1), "5");
    EXPECT_EQ(t.GetNormRec(0).ColNum, 5);
}

TEST_F(LegendTables, PicturesOfTheThreeTables)
{
    TMviCurveTable c;
    c.resize(900, 140);
    c.SetSerCount(3);
    for (int s = 0; s < 3; ++s) {
        // The first series has kV and the others V, so the picture shows both unit forms.
        TNormRec n = LegNorm("ST1", "U" + std::to_string(s + 1), valule, s ? "V" : "kV");
        n.ColNum = s;
        n.LinSty = TLineStyle(s * 3);
        n.CrvSty = TCrvStyle(s + 1);
        n.Scale.MinMax = {0, 250, ba_};
        n.Scale.Rated = 230;
        c.SetNormRec(s, n);
    }
    c.show();
    c.SetSpaltenFormat();
    EXPECT_TRUE(mv::test::SaveScreenshot(c, "legend_curve_table"));

    TMviHarmTable h;
    h.resize(900, 120);
    TNormRec n = LegNorm("", "H5", valhrmuo, "%");
    n.Scale.LevMax = 6;
    n.Scale.Rated = 3;
    h.SetNormRec(0, n);
    h.show();
    h.SetSpaltenFormat();
    EXPECT_TRUE(mv::test::SaveScreenshot(h, "legend_harm_table"));

    TMviBinaryTable b;
    b.resize(600, 140);
    // Every second input is in use, so the picture shows states as well as dashes.
    for (int i = 0; i < 4; ++i) b.SetBinaryRec(i, TBinShort{"B" + std::to_string(i), "Eingang", 0, i + 3, i % 2 == 0});
    b.SetBinValue("10");
    b.show();
    b.SetSpaltenFormat();
    EXPECT_TRUE(mv::test::SaveScreenshot(b, "legend_binary_table"));
}

} // namespace
