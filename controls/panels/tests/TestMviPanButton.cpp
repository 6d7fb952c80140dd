// The button panel: the switch's write line and read-back, colours and words of the state,
// the watch after a click, the restart switch and the value button; a screenshot of both.
#include "MviPanButton.h"
#include "PanelTestHost.h"

#include "MvGlobalInfo.h"
#include "MvQtTestSupport.h"
#include "MvUiMisc.h"

#include <QHBoxLayout>
#include <QSignalSpy>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Builds the style the switch tests share: a read command ending in "#" and a write pattern whose
// single %d takes 0 or 1. With the default class a click sends its requests without starting a
// watch; the watch test passes mv_RecA_1 instead.
TMviPanButStyle PanBtnSwitch(TDataClass cls = mv_Dum)
{
    TMviPanButStyle s;
    s.Po = {0, 0, 160, 40};
    s.CMD.CapHin.Cap = "Auswertung";
    s.CMD.RC = "mviRunEvl1#";
    s.CMD.WC = "mviRunEvl1=%d";
    s.MemCls = cls;
    return s;
}

} // namespace

TEST(MviPanButton, SwitchWritesTheOppositeStateWithReadBack)
{
    mv::test::TestApp();
    TMviPanButton b;
    b.SetMviPanBtnValue(PanBtnSwitch());
    b.Handle = 918;
    EXPECT_EQ(b.GetReadCmd(), "918;0;mviRunEvl1#");
    // The second flag asks for the write plus its read-back. The state starts as 0, so the write
    // carries 1. The write line goes out with kind 1 and the read line with kind 0, the kind under
    // which the answer comes back to SetValueByHdl.
    EXPECT_EQ(b.GeneWriteCmd(false, true, false), "918;1;mviRunEvl1=1;\r\n918;0;mviRunEvl1#");
    EXPECT_TRUE(b.SetValueByHdl("1", 918, 0));
    EXPECT_EQ(b.GeneWriteCmd(false, true, false), "918;1;mviRunEvl1=0;\r\n918;0;mviRunEvl1#");
    // The state is 1 by now. With the third flag set the current state is written, not its
    // opposite, so this line carries 1 where the one before carried 0.
    EXPECT_EQ(b.GeneWriteCmd(false, true, true), "918;1;mviRunEvl1=1;\r\n918;0;mviRunEvl1#");
    // The first flag alone writes the opposite state and leaves out the read-back line; with no
    // flag set nothing is produced.
    EXPECT_EQ(b.GeneWriteCmd(true, false, false), "918;1;mviRunEvl1=0;");
    EXPECT_EQ(b.GeneWriteCmd(false, false, false), "");
    EXPECT_EQ(b.GetWriteCmd(false), "");
    EXPECT_EQ(b.GetWriteCmd(true), "");
    TMviPanButStyle s = PanBtnSwitch();
    // A write pattern without %d goes out as it stands: the text is the same before and after the
    // answer "1" has changed the state.
    s.CMD.WC = "mviClrEvl=1";
    TMviPanButton c;
    c.SetMviPanBtnValue(s);
    c.Handle = 919;
    EXPECT_EQ(c.GeneWriteCmd(false, true, false), "919;1;mviClrEvl=1;\r\n919;0;mviRunEvl1#");
    c.SetValueByHdl("1", 919, 0);
    EXPECT_EQ(c.GeneWriteCmd(false, true, false), "919;1;mviClrEvl=1;\r\n919;0;mviRunEvl1#");
}

TEST(MviPanButton, AnswersColourAndNameTheNextAction)
{
    mv::test::TestApp();
    FGlobal.StyleFontCol = clBlack;
    TMviPanButton b;
    b.SetMviPanBtnValue(PanBtnSwitch());
    // State and caption are checked apart because they can differ. " true " switches the state on
    // and still offers Start, while "2;7" leaves the state off and offers Stopp. The colour
    // follows the state.
    struct TCase {
        const char* answer;
        bool state;
        const char* caption;
    } cases[] = {{"1", true, "Auswertung:Stopp"}, {"0", false, "Auswertung:Start"}, {" true ", true, "Auswertung:Start"},
                 {"2;7", false, "Auswertung:Stopp"}, {"xyz", false, "Auswertung:Start"}, {"false", false, "Auswertung:Start"}};
    for (const auto& c : cases) {
        EXPECT_TRUE(b.SetValueByHdl(c.answer, b.Handle, 0));
        EXPECT_EQ(b.State(), c.state) << c.answer;
        EXPECT_EQ(b.Caption(), c.caption) << c.answer;
        EXPECT_EQ(b.palette().color(QPalette::Window), ToQColor(FGlobal.GetColorRedGreen(c.state))) << c.answer;
    }
    // empty answer, foreign handle: nothing changes
    b.SetValueByHdl("1", b.Handle, 0);
    // An empty answer under the right handle is still reported as taken, and a foreign handle as
    // not taken; the host counts its takers by this result.
    EXPECT_TRUE(b.SetValueByHdl("", b.Handle, 0));
    EXPECT_EQ(b.Caption(), "Auswertung:Stopp");
    EXPECT_FALSE(b.SetValueByHdl("0", b.Handle + 1, 0));
    EXPECT_TRUE(b.State());
}

TEST(MviPanButton, ClickWatchesUntilTheStateFlipsOrTimeRunsOut)
{
    mv::test::TestApp();
    TMviPanButton b;
    mv::test::TPanelTestHost host;
    host.Add(b);
    b.MainHdl = 1;
    b.SetMviPanBtnValue(PanBtnSwitch(mv_RecA_1));
    QSignalSpy spy(&b, &TMviPanel::MainMessage);
    host.Answers["mviRunEvl1#"] = "0";
    // ReadAll runs the read command directly and bypasses the request queue, so the state is known
    // to be 0 and the two requests counted below come from the click alone.
    host.ReadAll();
    b.ButtonClick();
    ASSERT_EQ(host.Requests.size(), 2u);
    EXPECT_TRUE(b.Watching());
    // the device still reports 0: one poll after both first answers, never two at once
    host.Run(host.Requests[0]);
    host.Run(host.Requests[1]);
    // Run does not remove anything from the queue, so the two click requests are erased by hand.
    // What remains was caused by their answers.
    host.Requests.erase(host.Requests.begin(), host.Requests.begin() + 2);
    ASSERT_EQ(host.Requests.size(), 1u);
    EXPECT_EQ(host.Requests[0], b.GetReadCmd());
    host.Clock += 10;
    // One round takes the old poll off the queue and runs it. The single entry left afterwards is
    // therefore a new poll, asked 10 s into the watch because the answer was still 0.
    host.RunRequests(1);
    EXPECT_EQ(host.Requests.size(), 1u);
    // the device flips: the watch ends
    host.Answers["mviRunEvl1#"] = "1";
    host.RunRequests(1);
    EXPECT_TRUE(host.Requests.empty());
    EXPECT_TRUE(b.State());
    // after 25 s the watch stops polling
    host.Answers["mviRunEvl1#"] = "1";
    // The state is 1, so this click wants 0 while the device goes on answering 1. With 26 s gone
    // the limit is passed, and the click's two requests cause no third.
    b.ButtonClick();
    host.Clock += 26;
    host.RunRequests(5);
    EXPECT_TRUE(host.Requests.empty());
    mv::test::SettleWindows(1);
    EXPECT_GE(spy.count(), 2);
    EXPECT_EQ(spy[0][3].toLongLong(), static_cast<qint64>(mv_RecA_1));
}

TEST(MviPanButton, ConfirmationAndRestart)
{
    mv::test::TestApp();
    // The style's own caption serves as the question. When empty, a plain switch sends without
    // asking, but a restart still asks. A confirmed restart makes one request and one reset, where
    // a plain switch makes two requests.
    struct TCase {
        bool sysReset;
        const char* question;
        bool answer;
        size_t requests;
        int resets;
        size_t asked;
    } cases[] = {{false, "", false, 2, 0, 0},         {false, "Sicher?", false, 0, 0, 1},
                 {false, "Sicher?", true, 2, 0, 1},   {true, "", false, 0, 0, 1},
                 {true, "Neustart?", true, 1, 1, 1}};
    for (const auto& c : cases) {
        TMviPanButton b;
        mv::test::TPanelTestHost host;
        host.Add(b);
        TMviPanButStyle s = PanBtnSwitch();
        s.SysReset = c.sysReset;
        s.CapHin.Cap = c.question;
        if (c.sysReset) s.CMD.WC = "sysreset=0";
        b.SetMviPanBtnValue(s);
        host.DialogAnswers.push_back(c.answer);
        b.ButtonClick();
        EXPECT_EQ(host.Requests.size(), c.requests) << c.question;
        EXPECT_EQ(host.SysResets, c.resets) << c.question;
        EXPECT_EQ(host.Questions.size(), c.asked) << c.question;
        EXPECT_FALSE(b.Watching());
    }
    TMviPanButton lone;  // no request sink: a click does nothing
    lone.SetMviPanBtnValue(PanBtnSwitch(mv_RecA_1));
    lone.ButtonClick();
    EXPECT_FALSE(lone.Watching());
}

TEST(MviPanButton, ValueButtonIniPrintAndScreenshot)
{
    mv::test::TestApp();
    FGlobal.StyleFontCol = clBlack;
    QWidget w;
    w.resize(360, 60);
    auto* lay = new QHBoxLayout(&w);
    auto* sw = new TMviPanButton(&w);
    auto* val = new TMviPanButton(&w);
    lay->addWidget(sw);
    lay->addWidget(val);
    sw->SetMviPanBtnValue(PanBtnSwitch());
    TMviPanButStyle s;
    s.ID = 7;
    s.Asso = 3;
    s.Sect = "Mess";
    s.CMD = {{0, "Nennspannung", "h"}, "UNenn", "mviUN#", "mviUN="};
    s.Val = "230";
    val->SetMviPanBtnValue(s);
    EXPECT_EQ(val->Caption(), " Nennspannung=230");
    val->SetValueByHdl("400", val->Handle, 0);
    EXPECT_EQ(val->Caption(), " Nennspannung=400");
    EXPECT_EQ(val->GetValueByID(7), " Nennspannung=400");
    EXPECT_EQ(val->GetValueByID(0), "");
    EXPECT_EQ(val->GetPrintStr(), "UNenn                =  Nennspannung=400");
    // Asso is 3, so the click fetches the value with that ID, and the text returned replaces the
    // whole caption, including the "Nennspannung=" part.
    val->OnGetValueByID = [](TSender, int32_t id) { return id == 3 ? std::string("690") : std::string(); };
    val->ButtonClick();
    EXPECT_EQ(val->Caption(), "690");
    TMvIniFile ini;
    val->WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("Mess", "UNenn", ""), "690");
    // Reading drops the control character 0x05 and keeps 0x7f, so four stored characters become a
    // caption of three.
    ini.WriteString("Mess", "UNenn", "7\x7f\x05x");
    val->ReadFromIni(ini);
    EXPECT_EQ(val->Caption(), "7\x7fx");
    s.CMD.CapHin.Cap = "U=%s %s";  // a pattern that does not fit
    val->SetMviPanBtnValue(s);
    val->SetValueByHdl("1", val->Handle, 0);
    // The pattern wants two values and gets one. The formatter's error text then becomes the
    // caption, and no exception reaches the caller.
    EXPECT_EQ(val->Caption().rfind("EXCEPT MyFormat -> ", 0), 0u);
    sw->SetValueByHdl("1", sw->Handle, 0);
    w.show();
    ASSERT_TRUE(mv::test::SaveScreenshot(w, "panels_button"));
}
