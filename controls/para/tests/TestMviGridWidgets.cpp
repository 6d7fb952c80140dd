// The parameter grids as widgets, offscreen: every cell type drawn, clicks on rockers and
// buttons reaching the model.
#include "MviGrids.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvUiMisc.h"

#include <QApplication>
#include <QLineEdit>
#include <QMenu>
#include <QPainter>
#include <QTimer>
#include <QTest>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Builds one column style per enum value, in enum order. Grid column 0 holds the row headings, so
// type t lands in column t + 1; the tests rely on this when they look up a cell by its type.
std::vector<TMviGridColStyle> EveryCellType()
{
    std::vector<TMviGridColStyle> cols;
    for (size_t t = 0; t < EnumCount<TMviCellType>; ++t) {
        TMviGridColStyle s;
        s.Basic.Typ = static_cast<TMviCellType>(t);
        s.Basic.Max = 100;
        if (CLstBtn.Contains(s.Basic.Typ) || s.Basic.Typ == ceLstChk) s.Basic.Itms = "aus;ein;auto;";
        // This type takes one item per row, not a choice list. The "-" marks a row without a tick
        // of its own, here row 2.
        if (s.Basic.Typ == ceHakTxt) s.Basic.Itms = "L1;-;L3;";
        s.CMD.CapHin.Cap = std::string(EnumWord(s.Basic.Typ, "ce"));
        s.CMD.Ident = s.CMD.CapHin.Cap;
        s.CMD.RC = "R";
        s.CMD.WC = "W %s=%s";
        cols.push_back(s);
    }
    return cols;
}

// The tests of this program share FGlobal, so it is created only while both colours are still 0.
// Later calls leave the existing palette alone.
void GridStyleColours()
{
    if (FGlobal.StyleBackCol == 0 && FGlobal.StylePenCol == 0) FGlobal.Create();
}

// Takes column before row, while the Qt index wants row before column. dx and dy count from the
// cell's top left corner. The cell must lie within the viewport, and the offsets match image
// pixels at a device pixel ratio of 1.
QColor CellPixel(TMviGrids& g, int c, int r, int dx, int dy)
{
    const QImage img = g.viewport()->grab().toImage();
    const QRect rc = g.visualRect(g.model()->index(r, c));
    return img.pixelColor(rc.left() + dx, rc.top() + dy);
}

} // namespace

TEST(ParaGridWidgets, EveryCellTypeIsDrawn)
{
    // Qt needs the application object before the first widget is built, so this comes ahead of the
    // grid.
    mv::test::TestApp();
    GridStyleColours();
    TMviGridCols grid;
    TMviGridColsModel& m = grid.Model();
    // Row 0 is the heading, so 4 rows leave rows 1 to 3 for the three lines of the table below.
    m.SetRowCount(4);
    m.Section = "Alle";
    m.SetSpaltenFormat(EveryCellType(), -1);
    // One entry per column 1..21, in the order of the cell types. The 21 here and in the loop
    // below are fixed numbers: a type added to the enum adds a column, but no entry in this table.
    const char* rows[3][21] = {
        {"Text", "12", "1,5", "1A", "08:30", "1", "0", "0", "1", "1", "4", "nur lesen", "", "3", "2", "1", "0", "7", "Wahl", "1", ""},
        {"abc", "-3", "0,25", "FF", "12:00", "2", "1", "1", "0", "0", "20", "fest", "Web", "0", "0", "0", "0", "1", "x", "2", ""},
        {"", "0", "0", "0", "00:00", "0", "0", "1", "1", "1", "0", "", "", "13", "1", "0", "0", "0", "", "0", ""},
    };
    for (int r = 0; r < 3; ++r)
        for (int c = 0; c < 21; ++c) m.SetCells(c + 1, r + 1, rows[r][c]);
    m.SetCells(0, 1, "Zeile 1");
    m.SetCells(0, 2, "Zeile 2");
    m.SetCells(0, 3, "Zeile 3");
    m.MultiColLst[0].Include(1);
    m.MultiColLst[0].Include(2);
    grid.resize(1900, 140);
    grid.Refresh();
    grid.ResizeAutomatic();
    // Narrow columns are widened so that every cell drawing can be seen. At the least width the 21
    // columns take 21 * 84 = 1764 of the 1900 pixels.
    for (int c = 1; c < m.ColCount(); ++c) grid.setColumnWidth(c, std::max(grid.columnWidth(c), 84));
    grid.show();
    EXPECT_TRUE(mv::test::SaveScreenshot(grid, "para_grid_cell_types"));

    // The lamp of "7" is held to green; a link without text shows "Link" in the palette's colour 0.
    const int lamp = static_cast<int>(ceActBtn) + 1;
    const QRect lr = grid.visualRect(grid.model()->index(1, lamp));
    // Probes the middle of the lamp, which is six "#" wide but no wider than its cell. With a "#"
    // of 8 pixels in a cell of 84 this gives min(84, 48) / 2 + 2 = 26 pixels from the left edge.
    EXPECT_EQ(CellPixel(grid, lamp, 1, std::min(lr.width(), 6 * grid.fontMetrics().horizontalAdvance("#")) / 2 + 2,
                        lr.height() / 2),
              QColor(0, 255, 0));
    // Each button-like cell has stored the width of its active area.
    EXPECT_GT(m.CellStyle(static_cast<int>(ceHake) + 1, 1)->Len, 0);
    EXPECT_GT(m.CellStyle(static_cast<int>(ceLst) + 1, 1)->Len, 0);
}

TEST(ParaGridWidgets, TickTurnsRedAfterARowWasAdded)
{
    mv::test::TestApp();
    GridStyleColours();
    TMviGridCols grid;
    TMviGridColStyle s;
    s.Basic.Typ = ceHake;
    s.Basic.Val = "1";
    grid.Model().SetRowCount(3);
    grid.Model().SetSpaltenFormat({s}, -1);
    grid.resize(200, 100);
    grid.show();
    // The cell is painted straight into images, so neither window nor scrolling plays a part.
    // RGB32 has no alpha, so the pixels read back are opaque and can equal the palette's red
    // exactly.
    QImage before(80, 24, QImage::Format_RGB32), after(80, 24, QImage::Format_RGB32);
    for (QImage* img : {&before, &after}) {
        // Both passes paint the same cell; only the second adds a row first. AddRow(1) copies row
        // 1 below itself and leaves its value, so the colour follows from the added row and not
        // from another entry.
        if (img == &after) grid.Model().AddRow(1);
        img->fill(Qt::white);
        // The painter lives for one pass only, so painting has ended before the image is searched.
        QPainter p(img);
        p.setFont(grid.font());
        PaintGridCell(p, QRect(0, 0, 80, 24), grid.Model(), 1, 1);
    }
    // Looks for an exact match, so blended edge pixels do not count. One fully covered pixel is
    // enough.
    auto hasRed = [](const QImage& img) {
        for (int y = 0; y < img.height(); ++y)
            for (int x = 0; x < img.width(); ++x)
                if (img.pixelColor(x, y) == ToQColor(FGlobal.GetColorRed())) return true;
        return false;
    };
    EXPECT_FALSE(hasRed(before));
    EXPECT_TRUE(hasRed(after));
}

TEST(ParaGridWidgets, ClicksOnRockersTogglesAndEditButtons)
{
    mv::test::TestApp();
    GridStyleColours();
    TMviGridCols grid;
    TMviGridColStyle lst, hake, edit;
    lst.Basic.Typ = ceLst;
    lst.Basic.Itms = "a;b;c;";
    hake.Basic.Typ = ceHake;
    edit.Basic.Typ = ceEdit;
    grid.Model().SetRowCount(3);
    grid.Model().SetSpaltenFormat({lst, hake, edit}, -1);
    grid.Model().SetCells(1, 1, "2");
    grid.resize(400, 120);
    for (int c = 1; c < 4; ++c) grid.setColumnWidth(c, 100);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    // repaint() draws at once instead of on a later turn of the event loop, so the clicks meet
    // cells that have already been drawn.
    grid.viewport()->repaint();
    std::vector<std::string> changes;
    // Attached only now, so that the SetCells above cannot put an entry into the list.
    grid.Model().OnChange = [&](TSender, int32_t, int32_t, const std::string& t) { changes.push_back(t); };
    const QRect r = grid.visualRect(grid.model()->index(1, 1));
    // Three pixels from the left and two above the bottom is the lower half of the rocker, which
    // steps back: item 2 becomes 1.
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(r.left() + 3, r.bottom() - 2));
    EXPECT_EQ(grid.Model().Cells(1, 1), "1");
    const QRect h = grid.visualRect(grid.model()->index(1, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(h.left() + 6, h.center().y()));
    EXPECT_EQ(grid.Model().Cells(2, 1), "1");
    const QRect e = grid.visualRect(grid.model()->index(1, 3));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(e.left() + 5, e.center().y()));
    // The press near the left edge of the edit cell adds a row, so 3 rows become 4.
    EXPECT_EQ(grid.Model().RowCount(), 4);
    EXPECT_FALSE(changes.empty());
    EXPECT_TRUE(mv::test::SaveScreenshot(grid, "para_grid_clicks"));
}

// Entering values: a click opens the editor of a text cell and Enter reports the change at once;
// a double click toggles a tick; the multi-selection list ticks the row's choices and a choice
// changes only its own tick.
TEST(ParaGridWidgets, EditorOpensAtAClickAndEnterReports)
{
    mv::test::TestApp();
    GridStyleColours();
    TMviGridCols grid;
    TMviGridColStyle chk, txt, hake;
    chk.Basic.Typ = ceLstChk;
    // The item at position n belongs to number n of the row's set. Item 0, "keine", is the entry
    // that cannot be ticked.
    chk.Basic.Itms = "keine;L1;L2;L3;";
    txt.Basic.Typ = ceChar;
    txt.Basic.Len = 12;
    hake.Basic.Typ = ceHake;
    grid.Model().SetRowCount(3);
    grid.Model().SetSpaltenFormat({chk, txt, hake}, -1);
    grid.Model().MultiColIdx = 0;
    // The next lines index entry 0, so the test must stop here if the list is empty.
    ASSERT_GE(grid.Model().MultiColLst.size(), 1u);
    grid.Model().MultiColLst[0] = TByteSet{};
    grid.Model().MultiColLst[0].Include(2);
    grid.Model().SetCells(1, 1, "2");
    grid.resize(420, 120);
    for (int c = 1; c < 4; ++c) grid.setColumnWidth(c, 120);
    grid.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&grid));
    const QRect tc = grid.visualRect(grid.model()->index(1, 2));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, tc.center());
    std::vector<std::string> changes;
    // Attached after the click that opens the editor, so the list compared below holds reports of
    // the entry alone. A second report of the same text would fail the comparison.
    grid.Model().OnChange = [&](TSender, int32_t, int32_t, const std::string& t) { changes.push_back(t); };
    // Item views create their editors as children of the viewport, not of the grid itself, so that
    // is where to search.
    auto* ed = grid.viewport()->findChild<QLineEdit*>();
    ASSERT_NE(ed, nullptr) << "one click opens the editor";
    ASSERT_TRUE(ed->isVisible());
    QTest::keyClicks(ed, QStringLiteral("Feld7"));
    QTest::keyClick(ed, Qt::Key_Return);
    QApplication::processEvents();  // the editor commits on the next turn of the loop
    EXPECT_EQ(grid.Model().Cells(2, 1), "Feld7");
    EXPECT_EQ(changes, std::vector<std::string>{"Feld7"}) << "reported at Enter, the cell not yet left";

    const QRect hc = grid.visualRect(grid.model()->index(1, 3));
    const std::string before = grid.Model().Cells(3, 1);
    // Hits the cell near its right edge, away from the left part where a single click already
    // toggles. This way the double click itself is tested.
    QTest::mouseDClick(grid.viewport(), Qt::LeftButton, {}, QPoint(hc.right() - 5, hc.center().y()));
    EXPECT_NE(grid.Model().Cells(3, 1), before) << "a double click toggles the tick";

    // The list of the multi-selection column: items 1..n tickable, ticked from the row's set.
    std::vector<std::pair<bool, bool>> shown;  // checkable, checked of each item
    // The timer must be armed before the click: the list is open only while mouseClick runs, and
    // the timer fires inside it to read the items and choose one.
    QTimer::singleShot(0, [&] {
        auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
        // Without a popup the vector stays empty, and the size check after the click ends the
        // test.
        if (!menu) return;
        for (QAction* a : menu->actions()) shown.emplace_back(a->isCheckable(), a->isChecked());
        menu->setActiveAction(menu->actions().at(1));  // L1
        // Return triggers the active item and closes the menu, which lets the pending mouseClick
        // come back.
        QTest::keyClick(menu, Qt::Key_Return);
    });
    const QRect lc = grid.visualRect(grid.model()->index(1, 1));
    QTest::mouseClick(grid.viewport(), Qt::LeftButton, {}, QPoint(lc.right() - 10, lc.center().y()));
    // Guards the four index accesses below: "keine", L1, L2, L3.
    ASSERT_EQ(shown.size(), 4u);
    EXPECT_FALSE(shown[0].first);
    EXPECT_TRUE(shown[1].first && !shown[1].second);
    EXPECT_TRUE(shown[2].first && shown[2].second) << "L2 from the row's set";
    EXPECT_TRUE(shown[3].first && !shown[3].second);
    const TByteSet& set = grid.Model().MultiColLst[0];
    EXPECT_TRUE(set.Test(1)) << "L1 ticked by the choice";
    EXPECT_TRUE(set.Test(2)) << "L2 kept";
    EXPECT_FALSE(set.Test(3));
    // The set went from {2} to {1, 2}. The names are joined by commas in the order of the items,
    // not in the order of ticking.
    EXPECT_EQ(grid.Model().GetMultiStr(0, chk.Basic.Itms), "L1,L2");
}
