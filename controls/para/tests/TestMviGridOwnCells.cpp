// The grids that draw their own cells, offscreen: check buttons, relay conditions and selection
// items drawn and clicked; the grid popups built from the models' entries.
#include "MviGridWidgets.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "MvUiMisc.h"

#include <QHeaderView>
#include <QMenu>
#include <QTest>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Returns true for every ID, so no entry of the INI lists fails its lookup. ID 12 gets the synonym
// "Q12" and a text of its own; IDs from 2000 up share one harmonic text, whatever their base.
bool OwnCellsDictionary(void*, uint32_t ID, TVirtuVer, TMessRec& rec)
{
    rec.Syno = fmt::format("Q{}", ID);
    rec.Short = "uh0";
    rec.Design = ID >= 2000 ? "Spannung 0. Harmonische" : fmt::format("Größe {}", ID);
    rec.Unt = "V";
    rec.ValTyp = vtFloat32;
    return true;
}

// FGlobal is shared by the tests of the process, so the colours are created only while both still
// stand at 0. The paint checks read colours from it, so this has to run before a grid is drawn.
void OwnCellsColours()
{
    if (FGlobal.StyleBackCol == 0 && FGlobal.StylePenCol == 0) FGlobal.Create();
}

// Compares exact pixel values, so a blended edge pixel does not count as a hit. Both bounds are
// inclusive, as QRect's right() and bottom() name the last pixel inside; an empty rectangle gives
// false. The rectangle must lie within the image.
bool OwnCellsHasColour(const QImage& img, const QRect& r, const QColor& c)
{
    for (int y = r.top(); y <= r.bottom(); ++y)
        for (int x = r.left(); x <= r.right(); ++x)
            if (img.pixelColor(x, y) == c) return true;
    return false;
}

} // namespace

TEST(ParaGridOwnCells, CheckButtonsToggleAndShowChanges)
{
    mv::test::TestApp();
    OwnCellsColours();
    mv::test::TempDir dir("owncells");
    mv::test::WriteFile(dir / "m.ini", "[MGID]\n12=\n13=\n14=\n[HARM]\n2000=\n2100=\n");
    TChnList list;
    list.SetMaxCount(50);
    TMviGridMGID grid;
    TMviGridMGIDModel& m = grid.Model();
    m.IniNam = dir / "m.ini";
    m.ChnList = &list;
    m.OnGetMessPtr = OwnCellsDictionary;
    m.SetCaption("Auswahl");
    m.SetSection("MGID");
    grid.resize(420, 140);
    grid.show();
    // The cell rectangles used for the clicks come from the laid-out view, so the window must be
    // exposed and the table resized first.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    grid.ResizeTable();
    EXPECT_GE(grid.columnWidth(0), static_cast<int>(0.2 * (grid.viewport()->width() - 1)));

    // index() takes the row first, Cells() the column first. The second rectangle below, index(2,
    // 1), therefore belongs to Cells(1, 2).
    const QRect r1 = grid.visualRect(grid.model()->index(1, 1));
    // Four pixels from the left edge lies on the check button, so this click toggles the cell and
    // also enters the quantity in the shared list.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r1.left() + 4, r1.center().y()));
    EXPECT_EQ(m.Cells(1, 1), "1");
    EXPECT_EQ(list.Count(), 1);
    // Right of the button the click only selects the cell.
    const QRect r2 = grid.visualRect(grid.model()->index(2, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r2.right() - 4, r2.center().y()));
    EXPECT_EQ(m.Cells(1, 2), "0");
    EXPECT_EQ(m.Current().Y, 2);
    // Space toggles the current cell, which is row 2 only because the click before has selected
    // it. That click left "0", so the "1" afterwards comes from the key alone.
    QTest::keyClick(grid.viewport(), Qt::Key_Space);
    EXPECT_EQ(m.Cells(1, 2), "1");
    EXPECT_EQ(list.Count(), 2);
    grid.viewport()->repaint();
    // The rectangle searched in this image keeps r1's left edge and is cut to the button: width -
    // (width - BtnWidth) = BtnWidth. The change colour elsewhere in the cell would not satisfy the
    // check.
    const QImage img = grid.viewport()->grab().toImage();
    // Changed cells draw their tick in the change colour.
    EXPECT_TRUE(OwnCellsHasColour(img, r1.adjusted(0, 0, -(r1.width() - grid.BtnWidth()), 0),
                                  ToQColor(FGlobal.GetColorChange(true))));
    EXPECT_TRUE(mv::test::SaveScreenshot(grid, "para_grid_mgid"));

    // The popup lists the grid's entries, without those the host hides.
    EXPECT_EQ(grid.CreatePopUpMenu()->actions().size(), 7);
    // The set names the entries to keep, not those to hide: {0, 2} leaves two actions of the
    // seven.
    m.PopUpItems = {0, 2};
    EXPECT_EQ(grid.CreatePopUpMenu()->actions().size(), 2);
    std::string copied;
    m.OnCopyText = [&](const std::string& t) { copied = t; };
    // Entry 3 is not in PopUpItems, yet its action runs: PopupClick goes by the entry's number and
    // not by what the menu shows. The text holds the states of rows 1 to 3: clicked, toggled by
    // key, untouched.
    m.PopupClick(3);
    EXPECT_EQ(copied, "1;1;0");

    TMviGridSpec harm;
    harm.Model().IniNam = dir / "m.ini";
    harm.Model().ChnList = &list;
    harm.Model().OnGetMessPtr = OwnCellsDictionary;
    harm.Model().SetSpMax(50);
    harm.Model().SetSection("HARM");
    harm.resize(900, 110);
    harm.show();
    harm.ResizeTable();
    harm.Model().ClickButton(4, 1);
    // ID 2105 is order 5 above the base 2100. That base is the second line of [HARM], hence row 2,
    // and order 0 stands in column 1, hence column 5 + 1 = 6.
    harm.Model().GetIDText(2105);
    EXPECT_EQ(harm.Model().Cells(6, 2), "1");
    EXPECT_TRUE(mv::test::SaveScreenshot(harm, "para_grid_harmonic_orders"));
}

TEST(ParaGridOwnCells, RelayCellsStepByTheirAreas)
{
    mv::test::TestApp();
    OwnCellsColours();
    mv::test::TempDir dir("owncells");
    // The keys have gaps on purpose: the places 0, 1, 2, 3 hold the condition IDs 0, 2, 3, 12, so
    // a mix-up of place and ID shows at once.
    mv::test::WriteFile(dir / "s.ini", "[SIG]\n0=Aus\n2=Netz\n3=Last\n12=Alarm\n");
    for (bool extended : {false, true}) {
        // A new grid for each form, so neither cells nor references of the simple run reach the
        // extended one.
        TMviGridRelay grid;
        TMviGridRelayModel& m = grid.Model();
        m.OnGetMessPtr = OwnCellsDictionary;
        m.SetIniNam(dir / "s.ini");
        m.SetSection("SIG");
        m.SetRowCount(3);
        m.SetColCount(3);
        TMviRelayStyle st;
        st.Extended = extended;
        st.CMD.CapHin.Cap = "Relais";
        st.CMD.RC = "REL##%d";
        st.CMD.WC = "mvirel %s_%d=%s";
        m.SetSpaltenFormat(st);
        // The three lines answer condition, inversion and AND group in that order, one part per
        // column. Column 1 becomes condition 12, inverted, group 3; column 2 becomes 0 in all
        // three and is the starting point of the clicks below.
        if (extended) m.SetValueByHdl("12;0\r\n1;0\r\n3;0", m.Handle, 0);
        grid.resize(420, 110);
        grid.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
        grid.ResizeTable();
        EXPECT_EQ(grid.columnWidth(1), 150);
        const QRect c = grid.visualRect(grid.model()->index(1, 2));
        if (!extended) {
            // Rocker: upper half the next condition, lower half the previous.
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(c.left() + 3, c.top() + 3));
            // The cell starts at place 2 (3=Last). The upper half takes it to place 3 (12=Alarm),
            // the lower half back to 2.
            EXPECT_EQ(m.Cells(2, 1), "3");
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(c.left() + 3, c.bottom() - 2));
            EXPECT_EQ(m.Cells(2, 1), "2");
        } else {
            // The click points are fractions of the cell's width: W / 8 hits the inversion, just
            // past W / 4 the group, just past W / 2 the condition. Moving an area's border in the
            // widget means moving these points too.
            const int W = c.width();
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(c.left() + W / 8, c.center().y()));
            // The cell keeps its three parts packed in one number, written as decimal text, so it
            // must be unpacked before a part can be compared.
            EXPECT_EQ(TRelayCell::Unpack(static_cast<uint32_t>(std::stoi(m.Cells(2, 1)))).Invert, 1);
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {},
                              QPoint(c.left() + W / 4 + 3, c.bottom() - 2));
            // The lower half steps the group down; from 0 it wraps to 31.
            EXPECT_EQ(TRelayCell::Unpack(static_cast<uint32_t>(std::stoi(m.Cells(2, 1)))).AndGrp, 31);
            QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(c.left() + W / 2 + 3, c.top() + 3));
            // The upper half steps along the list, not by number: from ID 0 the next line is ID 2.
            EXPECT_EQ(m.CellConditionID(2, 1), 2);
            EXPECT_TRUE(m.CellChangedFromRef(2, 1));
            EXPECT_FALSE(m.CellChangedFromRef(1, 1));
        }
        grid.viewport()->repaint();
        EXPECT_TRUE(mv::test::SaveScreenshot(grid, extended ? "para_grid_relay_extended" : "para_grid_relay"));
    }
}

TEST(ParaGridOwnCells, SelectionItemsAndRowGridAreDrawn)
{
    mv::test::TestApp();
    OwnCellsColours();
    TMviGridSele sele;
    TMviGridSeleModel& s = sele.Model();
    s.SetColCount(4);
    s.SetCaption("A;B;C");
    TMviGridSelStyle one, two;
    one.ColCount = 3;
    // The leading "-" takes place 0, so that the item names count from column 1.
    one.Itm = "-;Netz;Last;Alarm";
    one.Val = "1;0;1";
    // This row uses one of the three value columns; the row above uses all three.
    two.ColCount = 1;
    two.Itm = "-;Ein";
    two.Val = "0";
    s.SetZeilenFormat({one, two});
    sele.resize(420, 110);
    sele.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sele));
    sele.ResizeTable();
    const QRect r = sele.visualRect(sele.model()->index(1, 1));
    QTest::mouseClick(sele.viewport(), Qt::LeftButton, {}, r.center());
    QTest::keyClick(sele.viewport(), Qt::Key_Space);
    // The start value is "1" and Space turns it to "0". Had the click on the cell's centre toggled
    // as well, the cell would be back at "1".
    EXPECT_EQ(s.Cells(1, 1), "0");
    sele.viewport()->repaint();
    EXPECT_TRUE(mv::test::SaveScreenshot(sele, "para_grid_sele"));

    TMviGridRows rows;
    TMviGridRowsModel& m = rows.Model();
    m.SetColCount(4);
    m.SetCaption("L1;L2;L3");
    TMviGridRowStyle u, l;
    u.Basic.Typ = ceInte;
    u.Basic.Fact = 0.1f;
    u.CMD.CapHin.Cap = "Spannung";
    u.CMD.RC = "RU";
    l.Basic.Typ = ceLst;
    l.Basic.Itms = "aus;ein;auto;";
    l.CMD.CapHin.Cap = "Modus";
    l.CMD.RC = "RM";
    m.SetZeilenFormat({u, l});
    // Answers carry a row tag counted from 0, cells count rows from 1: tag 0 fills grid row 1, tag
    // 1 the list row below it.
    m.SetValueByHdl("230;231;229", m.Handle, 0);
    m.SetValueByHdl("1", m.Handle, 1);
    // Differs from the answer just taken, so the picture includes an edited cell.
    m.SetCells(2, 1, "2400");
    rows.resize(520, 110);
    rows.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&rows));
    rows.ResizeTable();
    rows.viewport()->repaint();
    EXPECT_TRUE(mv::test::SaveScreenshot(rows, "para_grid_rows"));
    EXPECT_EQ(rows.CreatePopUpMenu()->actions().size(), 10);
}

TEST(ParaGridOwnCells, ManagementGridModesAndDipMatrix)
{
    mv::test::TestApp();
    OwnCellsColours();
    TGridMana grid;
    TGridManaModel& m = grid.Model();
    m.SetColRowNum("Verwaltung", 4, 4, mmColorBtn);
    m.SetHeader({{"", 0, ctDum}, {"Station", 10, ctTxt}, {"Trend", 8, ctDum}, {"Link", 8, ctDum}});
    m.EdgeLst = {1, 3};
    m.LinkCol = 3;
    m.RowFromString(1, 1, "1\tA1\t\tweb");
    m.RowFromString(2, 2, "2\tB2\t3,5\t");
    m.RowFromString(3, 3, "3\tC3\t\tweb");
    // The low 24 bits hold the colour with red in the lowest byte, so 0x0000FF is QColor(255, 0,
    // 0); the byte above holds the trend.
    m.SetObject(2, 1, (2u << 24) | 0x0000FF);  // red, rising
    m.SetObject(2, 3, (1u << 24) | 0x00FF00);
    std::vector<int32_t> calls;
    // Records the column of each call; the row is left out.
    m.OnGridCallback = [&](TSender, int32_t c, int32_t, const std::string&, bool) {
        calls.push_back(c);
        return true;
    };
    grid.resize(420, 170);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // A taller header row moves the rows below it down, so the rectangles are read after this
    // line.
    grid.verticalHeader()->resizeSection(0, 60);
    grid.viewport()->repaint();
    const QRect tr = grid.visualRect(grid.model()->index(1, 2));
    const QImage img = grid.viewport()->grab().toImage();
    EXPECT_TRUE(OwnCellsHasColour(img, tr.adjusted(3, 3, -3, -3), QColor(255, 0, 0)));
    EXPECT_TRUE(mv::test::SaveScreenshot(grid, "para_grid_mana_buttons"));
    // A held button looks pressed (shadow along its top), a released one raised again.
    const QRect bq = tr.adjusted(2, 2, -2, -2);
    // A point on the button's top edge line, three pixels in from its corner. The bevel draws this
    // line light when raised and dark when sunken.
    const QPoint topEdge(bq.left() + 3, bq.top());
    const QRgb light = QApplication::palette().color(QPalette::Light).rgb(), dark = QApplication::palette().color(QPalette::Dark).rgb();
    // With equal palette colours the pixel checks below could not tell a raised button from a
    // sunken one.
    ASSERT_NE(light, dark);
    EXPECT_EQ(img.pixel(topEdge), light) << "raised before the press";
    QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, tr.center());
    grid.viewport()->repaint();
    // Grabbed between press and release, as the sunken look lasts only while the button is held.
    EXPECT_EQ(grid.viewport()->grab().toImage().pixel(topEdge), dark) << "sunken while held";
    EXPECT_TRUE(mv::test::SaveScreenshot(grid, "para_grid_mana_button_pressed"));
    QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, tr.center());
    grid.viewport()->repaint();
    EXPECT_EQ(grid.viewport()->grab().toImage().pixel(topEdge), light) << "raised after the release";
    // Press and release together give one call, for column 2.
    EXPECT_EQ(calls, std::vector<int32_t>{2});
    // Button mode: no column sizing.
    auto dragBorder = [&](int col, int dx) {
        const QRect hc = grid.visualRect(grid.model()->index(0, col));
        // QRect::right() is the last pixel inside the cell, so one further is the border to grab.
        // The rectangle is read anew on every drag, since an earlier drag has moved the border.
        const QPoint from(hc.right() + 1, hc.center().y());
        QTest::mousePress(grid.viewport(), Qt::LeftButton, {}, from);
        QTest::mouseMove(grid.viewport(), from + QPoint(dx, 0));
        QTest::mouseRelease(grid.viewport(), Qt::LeftButton, {}, from + QPoint(dx, 0));
    };
    const int w1 = grid.columnWidth(1);
    dragBorder(1, 30);
    EXPECT_EQ(grid.columnWidth(1), w1);

    // Header clicks sort while sorting is on; the user widens a column by its border in the header row.
    m.SetManaMode(mmDefault);
    dragBorder(1, 30);
    EXPECT_EQ(grid.columnWidth(1), w1 + 30);
    m.SetManaMode(mmColor);
    // Widths add up over the modes: w1 + 30 - 20 = w1 + 10.
    dragBorder(1, -20);
    EXPECT_EQ(grid.columnWidth(1), w1 + 10);
    m.SetManaMode(mmDefault);
    m.SortByCol = true;
    // The rows A1, B2, C3 are in order already and would prove nothing. With "Z" in the first row,
    // the sort must bring "B2" to the top.
    m.RowFromString(1, 1, "1\tZ\t\t");
    const QRect hr = grid.visualRect(grid.model()->index(0, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, hr.center());
    EXPECT_EQ(m.Cells(1, 1), "B2");

    TGridMana dip;
    dip.Model().SetManaMode(dmDepthDura);
    dip.Model().SetDefUniPede();
    dip.resize(760, 260);
    dip.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&dip));
    // The plus buttons are placed by the column and row sizes, so the sizing comes before
    // DepDurBtn.
    dip.ResizeAutomatic();
    dip.viewport()->repaint();
    EXPECT_TRUE(mv::test::SaveScreenshot(dip, "para_grid_dip_matrix"));
    const QRect plus = dip.DepDurBtn(ddDepth, 1);
    // An empty rectangle has no button to hit, so the test stops here instead of clicking at
    // random.
    ASSERT_FALSE(plus.isEmpty());
    QTest::mouseClick(dip.viewport(), Qt::LeftButton, {}, plus.center());
    // The added depth row makes the count 8 with the header, and the changed matrix no longer
    // passes as the default one.
    EXPECT_EQ(dip.Model().RowCount(), 8);
    EXPECT_FALSE(dip.Model().ITICOk);
    dip.viewport()->repaint();
    EXPECT_TRUE(mv::test::SaveScreenshot(dip, "para_grid_dip_matrix_added"));
}
