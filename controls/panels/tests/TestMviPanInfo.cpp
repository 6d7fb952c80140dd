// The info panel and the radio group: write lines and their read-back, change detection,
// answers that select items by text, index or number, the list answer, INI and print lines.
#include "MviPanInfo.h"
#include "PanelTestHost.h"

#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvQtTestSupport.h"
#include "MvUiMisc.h"

#include <QVBoxLayout>

#include <gtest/gtest.h>

using namespace mv;

namespace {

TMviRadioStyle InfoRadioStyle(int32_t selTyp, std::string items, std::string lstCmd = "")
{
    TMviRadioStyle s;
    s.Col = 2;
    s.Po = {0, 0, 260, 90};
    s.CMD = {{0, "Anschluss", "h"}, "Netz", "mviNet#", "mviNet="};
    s.SelTyp = selTyp;
    s.TxtItm = std::move(items);
    s.LstCmd = std::move(lstCmd);
    s.Val = 0;
    return s;
}

} // namespace

TEST(MviPanInfo, WriteLinesAndChangeDetection)
{
    mv::test::TestApp();
    TMviPanInfo p;
    p.Handle = 918;
    TMviPanelStyle s;
    s.CMD = {{0, "Version: ", "h"}, "", "mviVer#", "mviVer="};
    s.Val = "3.2";
    p.SetMviPanInfoValue(s);
    EXPECT_EQ(p.Caption(), "Version: 3.2");
    EXPECT_EQ(p.GetReadCmd(), "918;0;mviVer#");
    ASSERT_TRUE(p.SetValueByHdl(" 4=alt ", 918, 5));
    EXPECT_EQ(p.Caption(), "Version: 4=alt");
    // a label makes the caption never equal its value: always a write, up to the first "="
    EXPECT_EQ(p.GetWriteCmd(false), "918;1;mviVer=Version: 4\r\n918;0;mviVer#");
    TMviPanInfo q;
    q.Handle = 919;
    s.CMD.CapHin.Cap = "";
    q.SetMviPanInfoValue(s);
    EXPECT_EQ(q.GetWriteCmd(false), "919;1;mviVer=3.2\r\n919;0;mviVer#");  // not from the device yet
    q.SetValueByHdl("5", 919, 0);
    EXPECT_EQ(q.GetWriteCmd(false), "");
    EXPECT_EQ(q.GetWriteCmd(true), "919;1;mviVer=5");
    s.CMD.WC = "";
    q.SetMviPanInfoValue(s);
    EXPECT_EQ(q.GetWriteCmd(true), "");
    EXPECT_FALSE(q.SetValueByHdl("9", 918, 0));
    // INI under [DEFAULT] DEFAULT, read filtered, print line padded
    TMvIniFile ini;
    q.SetValueByHdl("7", 919, 0);
    q.WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("DEFAULT", "DEFAULT", ""), "7");
    ini.WriteString("DEFAULT", "DEFAULT", "8\x02");
    q.ReadFromIni(ini);
    EXPECT_EQ(q.Caption(), "8");
    EXPECT_EQ(q.GetPrintStr(), "DEFAULT              = 8");
    EXPECT_EQ(q.GetValueByID(0), "8");
}

TEST(MviRadioGroup, ListBeforeValueAndSelection)
{
    mv::test::TestApp();
    TMviRadioGroup g;
    g.Handle = 918;
    g.SetRadioValues(InfoRadioStyle(0, "", "mviNetLst#"));
    EXPECT_EQ(g.GetReadCmd(), "918;1;mviNetLst#\r\n918;0;mviNet#");
    ASSERT_TRUE(g.SetValueByHdl("1:3-Leiter;2:4-Leiter;3:Aron", 918, 1));
    EXPECT_EQ(g.Items(), (std::vector<std::string>{"1:3-Leiter", "2:4-Leiter", "3:Aron"}));
    EXPECT_FALSE(g.FromStat);
    struct TCase {
        int32_t selTyp;
        const char* answer;
        int32_t index;
    } cases[] = {
        {0, "7:2:4-leiter", 1},  // by text after the first ":", case ignored
        {0, "2:4", -1},          // no item matches
        {0, "Aron", -1},         // no ":" leaves nothing to match
        {1, "2", 2},
        {1, "zwei", 0},          // not a number: first item
        {1, "9", -1},
        {2, "3:whatever", 2},
        {2, " 2 ", 1},
        {2, "4:x", -1},
        {7, "1", 1},             // other selection types change nothing
    };
    for (const auto& c : cases) {
        TMviRadioGroup r;
        r.SetRadioValues(InfoRadioStyle(c.selTyp, "1:3-Leiter;2:4-Leiter;3:Aron"));
        r.SetItemIndex(1);
        ASSERT_TRUE(r.SetValueByHdl(c.answer, r.Handle, 0));
        EXPECT_EQ(r.ItemIndex(), c.index) << c.selTyp << " " << c.answer;
        EXPECT_EQ(r.Style().Val, c.index) << c.answer;
        EXPECT_TRUE(r.FromStat);
    }
}

TEST(MviRadioGroup, WritesIniPrintAndScreenshot)
{
    mv::test::TestApp();
    FGlobal.StyleFontCol = clBlack;
    QWidget w;
    auto* lay = new QVBoxLayout(&w);
    auto* g = new TMviRadioGroup(&w);
    auto* info = new TMviPanInfo(&w);
    lay->addWidget(info);
    lay->addWidget(g);
    g->Handle = 918;
    g->SetRadioValues(InfoRadioStyle(1, "3-Leiter;4-Leiter;Aron"));
    EXPECT_EQ(g->GetWriteCmd(false), "918;1;mviNet=0\r\n918;0;mviNet#");
    g->SetValueByHdl("0", 918, 0);
    EXPECT_EQ(g->GetWriteCmd(false), "");
    g->SetItemIndex(2);
    g->ShowChanged();
    EXPECT_EQ(g->palette().color(QPalette::WindowText), ToQColor(FGlobal.GetColorChange(true)));
    EXPECT_EQ(g->GetWriteCmd(true), "918;1;mviNet=2");
    TMviRadioGroup t;
    t.Handle = 5;
    t.SetRadioValues(InfoRadioStyle(0, "a;b"));
    EXPECT_EQ(t.GetWriteCmd(true), "5;1;mviNet=Anschluss");  // the group's caption as its text
    EXPECT_EQ(t.GetValueByID(0), "Anschluss");
    t.SetRadioValues(InfoRadioStyle(0, "a;b"));
    EXPECT_EQ(t.Items().size(), 4u);  // configured twice: the fixed items twice
    TMvIniFile ini;
    g->WriteToIni(ini);
    EXPECT_EQ(ini.ReadInteger("DEFAULT", "Netz", -5), 2);
    ini.WriteInteger("DEFAULT", "Netz", 1);
    g->ReadFromIni(ini);
    EXPECT_EQ(g->ItemIndex(), 1);
    EXPECT_EQ(g->GetPrintStr(), "Netz                 = 4-Leiter");
    g->SetValueByHdl("9", 918, 0);
    EXPECT_EQ(g->GetPrintStr(), "Netz                 = ");
    g->SetItemIndex(1);
    TMviPanelStyle s;
    s.Po = {0, 0, 260, 30};
    s.CMD = {{0, "Seriennummer: ", "h"}, "SN", "mviSN#", ""};
    info->SetMviPanInfoValue(s);
    info->SetValueByHdl("K-2231", info->Handle, 0);
    w.resize(280, 150);
    w.show();
    ASSERT_TRUE(mv::test::SaveScreenshot(w, "panels_info_radio"));
}
