// The memory panel: answers routed to the graph by kind and index, the counts of inputs and
// relays, the bus-bar buttons after the first memory answer, one outstanding poll, and a
// screenshot.
#include "MviPanMem.h"
#include "PanelTestHost.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QCheckBox>
#include <QIcon>
#include <QImage>
#include <QPixmap>
#include <QMenu>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <filesystem>

using namespace mv;

namespace {

struct TPanMemFixture {
    TMviPanMem p;
    mv::test::TPanelTestHost host;
    explicit TPanMemFixture(TVirtuVer vv)
    {
        // the light style a host sets before it creates its panels
        FGlobal.StyleBackCol = FGlobal.StyleEndCol = clWhite;
        FGlobal.StylePenCol = clBlack;
        FGlobal.StyleFontCol = clBlack;
        FGlobal.StyleBtnCol = 0xE8E8E8;
        host.Add(p);
        p.OnBeep = [] {};
        p.SetVirtuVer(vv);
        p.SetMviPanMemoryValue({0, {0, 0, 700, 360}, "", {}});
    }
};

} // namespace

TEST(MviPanMem, AnswersByKindAndIndex)
{
    mv::test::TestApp();
    TPanMemFixture f(mviU3);
    TMviPanMem& p = f.p;
    EXPECT_EQ(p.GetWriteCmd(true), "");
    EXPECT_EQ(p.GetWriteCmd(false), "");
    EXPECT_EQ(p.GetValueByID(0), "");
    EXPECT_FALSE(p.SetValueByHdl("1", p.Handle + 1, 11));
    // kind 4, index 3: the graph resets LED 3 through the panel's requests
    ASSERT_TRUE(p.SetValueByHdl("2", p.Handle, DevCmdKind(4, 3)));
    ASSERT_FALSE(f.host.Requests.empty());
    EXPECT_NE(f.host.Requests[0].find("mviled 3=0"), std::string::npos) << f.host.Requests[0];
    EXPECT_EQ(f.host.Requests[0].rfind(std::to_string(p.Handle) + ";1;", 0), 0u);
    struct TCase {
        const char* answer;
        int bin, rel;
    } cases[] = {{"2\r\n4", 2, 4}, {"\r\n", 1, 1}, {"3", 3, 1}, {"x\r\n16", 1, 16}};
    for (const auto& c : cases) {
        ASSERT_TRUE(p.SetValueByHdl(c.answer, p.Handle, 11));
        EXPECT_EQ(p.GraphMem()->BinCnt(), c.bin) << c.answer;
        EXPECT_EQ(p.GraphMem()->RelCnt(), c.rel) << c.answer;
    }
    // unknown kinds and a class index beyond the classes are taken and ignored
    EXPECT_TRUE(p.SetValueByHdl("9", p.Handle, 99));
    EXPECT_TRUE(p.SetValueByHdl("9", p.Handle, DevCmdKind(7, 200)));
}

TEST(MviPanMem, BusBarButtonsAfterTheFirstMemoryAnswer)
{
    mv::test::TestApp();
    struct TCase {
        TVirtuVer vv;
        bool trg1, trg2;
    } cases[] = {{mviI3, true, false}, {mviU3, true, true}, {mviCT, false, false}};
    for (const auto& c : cases) {
        TPanMemFixture f(c.vv);
        EXPECT_FALSE(f.p.ToolPanel()->isEnabled());
        ASSERT_TRUE(f.p.SetValueByHdl("", f.p.Handle, 6));
        EXPECT_TRUE(f.p.ToolPanel()->isEnabled());
        EXPECT_EQ(f.p.BtnTrgB1()->isVisibleTo(&f.p), c.trg1);
        EXPECT_EQ(f.p.BtnTrgB2()->isVisibleTo(&f.p), c.trg2);
        EXPECT_EQ(f.p.BtnStat2()->isVisibleTo(&f.p), c.trg2);
    }
}

TEST(MviPanMem, OnePollOutstanding)
{
    mv::test::TestApp();
    TPanMemFixture f(mviU3);
    TMviPanMem& p = f.p;
    p.PollBox()->click();  // the tool bar waits for the first memory answer
    EXPECT_FALSE(p.Timer()->isActive());
    p.SetValueByHdl("", p.Handle, 6);
    p.PollBox()->click();
    EXPECT_TRUE(p.Timer()->isActive());
    EXPECT_EQ(p.Timer()->interval(), 1500);
    p.FTimerTimer();
    p.FTimerTimer();
    p.FTimerTimer();
    EXPECT_EQ(f.host.Requests.size(), 1u);
    p.SetValueByHdl("", p.Handle, 3);
    EXPECT_FALSE(p.PollOutstanding());
    p.FTimerTimer();
    EXPECT_EQ(f.host.Requests.size(), 2u);
    p.PollBox()->click();
    EXPECT_FALSE(p.Timer()->isActive());
    // clearing asks first
    f.host.DialogAnswers = {false, true};
    int newReads = 0;
    p.OnNewRead = [&](TSender) { ++newReads; };
    f.host.Requests.clear();
    p.BtnClearMemory();
    EXPECT_TRUE(f.host.Requests.empty());
    p.BtnClearMemory();
    EXPECT_EQ(f.host.Requests.size(), 1u);
    EXPECT_EQ(newReads, 1);
    EXPECT_EQ(f.host.Questions[0].rfind("Löscht den Speicher aller Mv-Klassen!", 0), 0u);
    EXPECT_EQ(p.Menu()->actions().size(), 11);
    p.resize(700, 360);
    p.SetValueByHdl("", p.Handle, 6);
    p.GraphMem()->SetMemSize(64 * 1024);
    p.GraphMem()->SetMemory(mviU3, 1, mv_10m_1, 0, 25 * 1024);
    p.GraphMem()->SetMemory(mviU3, 2, mv_RecA_1, 25 * 1024, 11 * 1024);
    p.GraphMem()->SetMemory(mviU3, 3, mv_Evt_1, 36 * 1024, 7 * 1024);
    p.GraphMem()->CalculateMemFree();
    p.show();
    QApplication::processEvents();
    p.ResizePanel();
    QApplication::processEvents();
    // the graph is larger than its minimum, so it draws: not all of it is background
    EXPECT_GT(p.GraphMem()->height(), p.GraphMem()->GetMinHeight());
    const QImage img = p.GraphMem()->grab().toImage();
    int drawn = 0;
    for (int y = 0; y < img.height(); y += 2)
        for (int x = 0; x < img.width(); x += 2)
            if (img.pixelColor(x, y) != QColor(Qt::white)) ++drawn;
    EXPECT_GT(drawn, 200);
    ASSERT_TRUE(mv::test::SaveScreenshot(p, "panels_memory"));
}

TEST(MviPanMem, MenuClipboardImageFilesColourAndFont)
{
    mv::test::TestApp();
    TPanMemFixture f(mviU3);
    TMviPanMem& p = f.p;
    mv::test::TempDir dir("panmem");
    p.GraphMem()->SetMemSize(64 * 1024);
    p.GraphMem()->SetMemory(mviU3, 1, mv_10m_1, 0, 25 * 1024);
    QImage copied;
    p.OnCopyImage = [&](const QImage& img) { copied = img; };
    p.MenuItmClick(2);
    EXPECT_FALSE(copied.isNull());
    // image files: the kind offered is .MEM; a cancelled dialog changes nothing
    const std::string file = dir / "abbild.mem";
    std::vector<std::string> asked;
    std::string answer;
    const auto dialog = [&](TSender, const TFileExtSet& kinds, TFileExt def, const std::string& name) {
        EXPECT_TRUE(kinds.Test(fiMEM));
        EXPECT_EQ(def, fiMEM);
        asked.push_back(name);
        return answer;
    };
    p.OnFileSave = dialog;
    p.OnFileOpen = dialog;
    p.MenuItmClick(7);
    EXPECT_FALSE(std::filesystem::exists(file));
    answer = file;
    p.MenuItmClick(7);
    ASSERT_TRUE(std::filesystem::exists(file));
    EXPECT_EQ(asked[0], "*" + GetFileExt(fiMEM));
    TPanMemFixture g(mviU3);
    g.p.OnFileOpen = dialog;
    EXPECT_EQ(g.p.GraphMem()->GetMemCount(), 0);
    g.p.MenuItmClick(6);
    EXPECT_EQ(g.p.GraphMem()->GetMemCount(), 1);
    // class, address and length come back (an empty time stamp does not: the graph's own matter)
    const auto head = [](const std::string& t) { return t.substr(0, t.find(" FI:")); };
    const auto tail = [](const std::string& t) { return t.substr(t.find("Addr:")); };
    EXPECT_EQ(head(g.p.GraphMem()->GetPrintStr()), head(p.GraphMem()->GetPrintStr()));
    EXPECT_EQ(tail(g.p.GraphMem()->GetPrintStr()), tail(p.GraphMem()->GetPrintStr()));
    // an image that cannot be written is reported
    answer = dir / "missing/abbild.mem";
    p.MenuItmClick(7);
    ASSERT_FALSE(f.host.Errors.empty());
    EXPECT_NE(f.host.Errors.back().Text.find("kann nicht gespeichert werden"), std::string::npos);
    // colour and font from the host's dialogs, each given the current one
    TColor offered = 0;
    p.OnGetColor = [&](TSender, TColor c) {
        offered = c;
        return TColor(0x00FFFF);
    };
    const TColor before = p.GraphMem()->ColBG();
    p.MenuItmClick(9);
    EXPECT_EQ(offered, before);
    EXPECT_EQ(p.GraphMem()->ColBG(), TColor(0x00FFFF));
    p.OnGetFont = [](TSender, const QFont& f) {
        QFont n = f;
        n.setPointSize(17);
        return n;
    };
    p.MenuItmClick(10);
    EXPECT_EQ(p.GraphMem()->font().pointSize(), 17);
    // images by index to the buttons and the menu
    std::vector<QIcon> icons(80);
    QPixmap pm(8, 8);
    pm.fill(Qt::red);
    icons[13] = QIcon(pm);
    icons[76] = QIcon(pm);
    p.SetImage(&icons);
    EXPECT_FALSE(p.Menu()->actions().at(0)->icon().isNull());
    EXPECT_TRUE(p.Menu()->actions().at(1)->icon().isNull());
    EXPECT_FALSE(p.BtnTrgB1()->icon().isNull());
    p.SetImage(nullptr);
    EXPECT_TRUE(p.BtnTrgB1()->icon().isNull());
}
