// The tab controls with station marks, offscreen.
#include "MviTabCtrl.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"

#include <QApplication>
#include <QLabel>
#include <QTabBar>

#include <gtest/gtest.h>

using namespace mv;

// Showing tabs 0 and 2 of three makes position and number differ: position 1 carries number 2.
// OnNewTabIdx and ObjIndex must give the number, OnTabIdxChanged the position.
TEST(ParaTabCtrl, SubsetKeepsTheNumbersOfTheFullList)
{
    mv::test::TestApp();
    // Runs only while both colours are zero, so a style that is already set stays as it is.
    if (FGlobal.StyleEndCol == 0 && FGlobal.StylePenCol == 0) FGlobal.Create();
    TMviTabControl tabs;
    tabs.resize(300, 120);
    TMviTabCtrlStyle st;
    st.TabCount = 3;
    st.TabTitle = "A;B;C";
    tabs.SetTabCtrlValues(st);
    EXPECT_EQ(tabs.TabCount(), 3);
    TByteSet bs;
    bs.Include(0);
    bs.Include(2);
    tabs.SetVisibleTabs(bs, 0);
    ASSERT_EQ(tabs.TabCount(), 2);
    EXPECT_EQ(tabs.TabCaption(1), "C");
    auto* pageA = new QLabel(QStringLiteral("Seite A"));
    auto* pageC = new QLabel(QStringLiteral("Seite C"));
    tabs.AddPage(pageA);
    // Pages go by position among the visible tabs: this second one belongs to position 1, caption
    // C.
    tabs.AddPage(pageC);
    int32_t reported = -1, newIdx = -1, oldIdx = -1;
    std::string caption;
    tabs.OnNewTabIdx = [&](TSender, int32_t n, const std::string& cap) {
        reported = n;
        caption = cap;
    };
    tabs.OnTabIdxChanged = [&](TSender, int32_t n, int32_t o) {
        newIdx = n;
        oldIdx = o;
    };
    tabs.SetTabIndex(1);
    EXPECT_EQ(reported, 2);
    EXPECT_EQ(caption, "C");
    EXPECT_EQ(tabs.ObjIndex(), 2);
    EXPECT_EQ(newIdx, 1);
    EXPECT_EQ(oldIdx, 0);
    // isVisibleTo tells whether the page would show together with the tabs, so it works before
    // show().
    EXPECT_TRUE(pageC->isVisibleTo(&tabs));
    EXPECT_FALSE(pageA->isVisibleTo(&tabs));
    // Def outside 1..count-1 leaves the current tab.
    tabs.show();
    EXPECT_TRUE(mv::test::SaveScreenshot(tabs, "para_tab_control"));
    tabs.SetVisibleTabs(TByteSet(), 3);
    st.TabCount = 4;
    tabs.SetTabCtrlValues(st);
    // Three titles for four tabs: the last caption is empty text.
    EXPECT_EQ(tabs.TabCount(), 4);
    EXPECT_EQ(tabs.TabCaption(3), "");
}

TEST(ParaTabCtrl, MarksAndSearches)
{
    mv::test::TestApp();
    TMviTabControl tabs;
    TMviTabCtrlStyle st;
    st.TabCount = 4;
    st.TabTitle = "Nord 1;Sued 2;West;Ost";
    tabs.SetTabCtrlValues(st);
    // Case is ignored, yet the full caption with its number finds nothing.
    EXPECT_EQ(tabs.IndexOfItem("sued"), 1);
    EXPECT_EQ(tabs.IndexOfItem("Sued 2"), -1);
    // The search runs forward from the given index and does not wrap: from 1 it misses tab 0. A
    // hit becomes the current tab.
    EXPECT_TRUE(tabs.SearchKey("we", 0));
    EXPECT_EQ(tabs.TabIndex(), 2);
    EXPECT_FALSE(tabs.SearchKey("Nord", 1));
    EXPECT_FALSE(tabs.SearchKey("Nord", 9));
    tabs.MarkStation("ost");
    EXPECT_EQ(tabs.TabIndex(), 3);
    tabs.SetTabPressed(0, true);
    const TByteSet sel = tabs.GetSelectedTabs();
    EXPECT_TRUE(sel.Test(0));
    tabs.ResetIcons();
    // Tab 0 was pressed and tab 3 is current, so both carry image 53; tab 1 is neither.
    EXPECT_EQ(tabs.ShowImage(0), 53);
    EXPECT_EQ(tabs.ShowImage(3), 53);
    EXPECT_EQ(tabs.ShowImage(1), 0);
}

// Before the program sets its style colours the tab control paints the palette's window colour,
// not black.
TEST(ParaTabCtrl, ReadableBeforeTheStyleIsSet)
{
    mv::test::TestApp();
    // Put back at the end. EXPECT checks carry on after a failure, so the restore is reached; an
    // ASSERT would return early and leave later tests with zeroed colours.
    const TGlobalInfo keep = FGlobal;
    FGlobal.StyleName.clear();
    FGlobal.StyleBackCol = FGlobal.StyleEndCol = FGlobal.StyleBtnCol = FGlobal.StyleBtnDisabled = 0;
    FGlobal.StylePenCol = FGlobal.StyleFontCol = 0;
    {
        TMviTabControl tabs;
        tabs.resize(300, 120);
        const QImage img = tabs.grab().toImage();
        EXPECT_EQ(img.pixel(150, 100), QApplication::palette().color(QPalette::Window).rgb());
        EXPECT_NE(img.pixel(150, 100), qRgb(0, 0, 0));
        EXPECT_TRUE(mv::test::SaveScreenshot(tabs, "para_tabctrl_without_style"));
    }
    FGlobal = keep;
}
