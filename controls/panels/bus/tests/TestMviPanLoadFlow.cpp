// The load-flow control panel: its read lines, the relay limit, the value answers into the
// graph with a new interval, refused and short answers, polling with one query outstanding, the
// program set on "Senden" and the program list read back into the controls, and screenshots.
#include "MviPanLoadFlow.h"
#include "BusPanelTestHost.h"

#include "MviGraphLoadPredict.h"
#include "MviGrids.h"
#include "MviTabCtrl.h"
#include "MvFormatSettings.h"
#include "MvQtTestSupport.h"

#include <QButtonGroup>
#include <QComboBox>
#include <QGroupBox>
#include <QListWidget>
#include <QMenu>
#include <QPlainTextEdit>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// Holds one panel wired to a test host, with three stations and fixed captions. The host is
// declared before the panel, so the panel is destroyed first and never outlives the host it is
// attached to.
struct TLoadFlowFixture {
    test::TBusTestHost host;
    std::unique_ptr<TMviPanLoadFlow> p;
    TLoadFlowFixture()
    {
        // Qt widgets need an application object, so this must run before the panel is made.
        test::TestApp();
        test::BusPanelLightStyle();
        p = std::make_unique<TMviPanLoadFlow>();
        host.AddBus(*p);
        p->OnStrById = [](TSender, int32_t id) {
            switch (id) {
            case 5120: return std::string("Intervall");
            case 5130: return std::string("Messgröße");
            case 5140: return std::string("Grenzwerte");
            case 5150: return std::string("Lastgang");
            case 5164: return std::string("Sortieren");
            default: return std::string("?");
            }
        };
        // Designations are built from the ID: 8707 gives "P", any other ID "E" and its last two
        // digits without padding, so 8734 gives "E34".
        p->OnGetMessPtr = [](TSender, uint32_t id, TVirtuVer, TMessRec& mr) {
            mr.Design = id == 8707 ? "P" : "E" + std::to_string(id % 100);
            return true;
        };
        // The station list and the handlers above are in place before the style is applied, so
        // that setup finds them. The station check list later holds these three as items 1 to 3,
        // behind the virtual sums at item 0.
        p->AllUIStats = "A1: Halle 1;B: Halle 2;C3: Kessel";
        p->StatKenn = KennToNr("A");
        TMviPanLoadStyle st;
        st.Po = {0, 0, 1000, 600};
        p->SetMviDevInfoValue(st, 0, 0);
    }
    // Expected lines carry the panel's own handle and a kind. The same pair comes back as the last
    // two arguments of SetValueByHdl, which is how an answer finds its query: kind 2 for the P
    // list, 4 for the relay count, 5 for the values.
    std::string Line(int kind, std::string_view cmd) const { return DevCmdLine(p->Handle, kind, cmd); }
    std::vector<TDevCmdLine> Sent() const
    {
        std::vector<TDevCmdLine> out;
        for (const auto& r : host.StatRequests) {
            TDevCmdLine l;
            // A line that can't be parsed is reported but still added, so the indices stay in step
            // with the host's requests.
            EXPECT_TRUE(ParseDevCmdLine(r.Text, l)) << r.Text;
            out.push_back(l);
        }
        return out;
    }
};

// B0..B12, B20..B22 with B2 the index, then the relay states.
std::string ValueAnswer(int idx, double curr, const char* rel = "1;0")
{
    // The 16 values are packed without gaps: entries 0 to 12 are B0..B12 and entries 13 to 15 are
    // B20..B22, so B20 (1071990000) is read as BVari()[13]. Entries 3, 4 and 5 are start, current
    // and trend, entry 9 is the time, and entries 11 and 12 are the warning and alert limits.
    return fmt::format("0;0;{};100;{};400.5;0;900;0;1072000000;60;300;500;1071990000;800;12\r\n{}", idx, curr, rel);
}

} // namespace

TEST(MviPanLoadFlow, ReadLinesAndRelayLimit)
{
    TLoadFlowFixture f;
    TMviPanLoadFlow& p = *f.p;
    EXPECT_EQ(p.GeneHint(), "H");
    p.FRelWar = 3;
    p.FRelAle = 4;
    // Set to true first, so that the change made by GetReadCmd can be seen: asking for the lists
    // makes the known programs invalid until a list is read back.
    p.FValidProgs = true;
    const std::string rd = p.GetReadCmd();
    EXPECT_FALSE(p.FValidProgs);
    EXPECT_EQ(rd, f.Line(2, "PList*") + "\r\n" + f.Line(1, "HList*") + "\r\n" + f.Line(4, "MviBANum#") + "\r\n" +
                      f.Line(5, "B##!0..12+20..22,mvirel## 3+4"));
    EXPECT_EQ(p.GetWriteCmd(true), rd);

    // An answer with another panel's handle is refused and leaves the limit at 16.
    EXPECT_FALSE(p.SetValueByHdl("8", p.Handle + 1, 4));
    EXPECT_EQ(p.UDRelWarn()->maximum(), 16);
    // The device's relay count is the up-downs' limit, whatever the old one was.
    struct {
        const char* answer;
        int min, max;
    } cases[] = {{"8", 2, 8}, {"12;x", 2, 12}, {"", 2, 10}, {"1", 1, 1}, {"20;3", 2, 20}, {"0", 2, 20}, {"x", 2, 10}};
    // The cases run in order on one panel, and the order matters: "0" keeps the limits left by
    // "20;3", so it expects 2 to 20. Empty or unreadable text falls back to 10, only the first
    // field counts ("12;x" gives 12), and a single relay pulls the minimum down to 1.
    for (const auto& c : cases) {
        EXPECT_TRUE(p.SetValueByHdl(c.answer, p.Handle, 4));
        for (QSpinBox* ud : {p.UDRelWarn(), p.UDRelAlert()}) {
            EXPECT_EQ(ud->maximum(), c.max) << c.answer;
            EXPECT_EQ(ud->minimum(), c.min) << c.answer;
        }
    }
    ASSERT_EQ(f.host.Errors.size(), 1u);  // "0": no relay to choose
    // A program line's answer goes to the host as information.
    EXPECT_TRUE(p.SetValueByHdl("OK", p.Handle, 0));
    ASSERT_EQ(f.host.Errors.size(), 2u);
    // The recorded text keeps its "%s" placeholder, and the answer stands behind the bar.
    EXPECT_EQ(f.host.Errors[1].Text, "INFO: %s|OK");
}

TEST(MviPanLoadFlow, ValueAnswersFeedTheGraph)
{
    TLoadFlowFixture f;
    TMviPanLoadFlow& p = *f.p;
    TMviGraphLoadPredict& g = *p.LoadPredict();
    // Without valid programs the value answer stops polling and leaves the graph alone.
    p.BtnStStClick();
    EXPECT_TRUE(p.Timer()->isActive());
    // Set by hand to show that an answer ends the outstanding query even when its values are not
    // used.
    p.FInTransfer = true;
    EXPECT_TRUE(p.SetValueByHdl(ValueAnswer(5, 250), p.Handle, 5));
    EXPECT_FALSE(p.Timer()->isActive());
    EXPECT_FALSE(p.FInTransfer);
    EXPECT_EQ(g.aktIndex(), -1);
    EXPECT_EQ(p.Memo()->toPlainText(), "");

    p.FValidProgs = true;
    EXPECT_TRUE(p.SetValueByHdl(ValueAnswer(5, 250), p.Handle, 5));
    // An accepted answer starts the timer again by itself, with no second click on the button.
    EXPECT_TRUE(p.Timer()->isActive());
    EXPECT_EQ(p.BVari()[2], 5);
    EXPECT_DOUBLE_EQ(p.BVari()[5], 400.5);
    EXPECT_EQ(p.BVari()[13], 1071990000);
    EXPECT_EQ(p.FLastIndex, 5);
    EXPECT_FALSE(p.FFirstTrans);
    EXPECT_DOUBLE_EQ(g.LimEngWarni(), 300);
    EXPECT_DOUBLE_EQ(g.LimEngAlert(), 500);
    // Formatted with the user's settings, as the panel's log line is, so the comparison holds in
    // any locale.
    const std::string dt = DateTimeToStr(MvSecondsToDateTime(int64_t(1072000000)), UserFormatSettings());
    EXPECT_EQ(p.Memo()->toPlainText().toStdString(),
              "DT=" + dt + " IDX=5 ENERGY: START=100 CURR=250 TREND=400.5");
    EXPECT_EQ(g.aktIndex(), 5);
    // Read now, because the next answer starts a new interval and this value can then only be
    // found in the comparison curve.
    const float stored = g.CurrInter().at(5);
    EXPECT_GT(stored, 0);
    // A lower index starts a new interval first: the finished one becomes the comparison curve.
    EXPECT_TRUE(p.SetValueByHdl(ValueAnswer(2, 40), p.Handle, 5));
    EXPECT_EQ(g.LastInter().at(5), stored);
    EXPECT_EQ(g.aktIndex(), 2);
    EXPECT_EQ(p.FLastIndex, 2);

    // Short and unreadable answers count as 0; more than 16 values are refused with a message.
    EXPECT_TRUE(p.SetValueByHdl("1;2;3,5;x", p.Handle, 5));
    EXPECT_EQ(p.BVari()[1], 2);
    EXPECT_EQ(p.BVari()[2], 0);
    EXPECT_EQ(p.BVari()[3], 0);
    EXPECT_EQ(p.BVari()[4], 0);
    EXPECT_TRUE(f.host.Errors.empty());
    // Seventeen values are one more than fit. That gives one message, but the programs stay valid.
    EXPECT_TRUE(p.SetValueByHdl("1;2;3;4;5;6;7;8;9;10;11;12;13;14;15;16;17", p.Handle, 5));
    ASSERT_EQ(f.host.Errors.size(), 1u);
    EXPECT_EQ(p.BVari()[0], 1);
    EXPECT_EQ(p.BVari()[1], 2);
    EXPECT_TRUE(p.FValidProgs);

    // More than 300 lines: the first half of the text goes, then the line is added.
    QString many;
    for (int i = 0; i < 301; ++i) many += QStringLiteral("line %1\n").arg(i, 3, 10, QLatin1Char('0'));
    p.Memo()->setPlainText(many);
    p.SetValueByHdl(ValueAnswer(3, 50), p.Handle, 5);
    const QString after = p.Memo()->toPlainText();
    EXPECT_FALSE(after.contains(QStringLiteral("line 149")));
    EXPECT_TRUE(after.contains(QStringLiteral("line 151")));
    EXPECT_TRUE(after.endsWith(QStringLiteral("CURR=50 TREND=400.5")));
}

TEST(MviPanLoadFlow, PollingKeepsOneQueryOutstanding)
{
    TLoadFlowFixture f;
    TMviPanLoadFlow& p = *f.p;
    p.FRelWar = 2;
    p.FRelAle = 7;
    // The handler is called directly, so no real time has to pass. The first tick sends a query;
    // the second finds it unanswered and sends nothing.
    p.TimerTimer();
    p.TimerTimer();
    ASSERT_EQ(f.host.StatRequests.size(), 1u);
    EXPECT_EQ(f.host.StatRequests[0].Text, f.Line(5, "B##!0..12+20..22,mvirel## 2+7"));
    EXPECT_EQ(f.host.StatRequests[0].Stat, KennToNr("A"));
    // Needed for the answer below to be accepted; without valid programs it would stop the
    // polling.
    p.FValidProgs = true;
    p.SetValueByHdl(ValueAnswer(1, 10), p.Handle, 5);
    p.TimerTimer();
    EXPECT_EQ(f.host.StatRequests.size(), 2u);
    // Without a request sink the query counts as outstanding.
    p.OnReqData = nullptr;
    // This answer clears the mark first, so the mark checked below can only come from the next
    // tick.
    p.SetValueByHdl(ValueAnswer(1, 10), p.Handle, 5);
    p.TimerTimer();
    EXPECT_TRUE(p.FInTransfer);
}

TEST(MviPanLoadFlow, PagesPopupAndLineCount)
{
    TLoadFlowFixture f;
    TMviPanLoadFlow& p = *f.p;
    EXPECT_FALSE(p.BtnSend()->isEnabled());
    EXPECT_TRUE(p.BtnStSt()->isEnabled());
    // Sending belongs to page 1 and start/stop to page 0, so changing the page swaps which button
    // is enabled.
    p.TabCtrl()->SetTabIndex(1);
    EXPECT_TRUE(p.BtnSend()->isEnabled());
    EXPECT_FALSE(p.BtnStSt()->isEnabled());
    // The panel is never shown here, so isVisible would be false in any case. isVisibleTo tells
    // whether the group would appear if the panel did.
    EXPECT_FALSE(p.GrpDreieck()->isVisibleTo(&p));
    p.TabCtrl()->SetTabIndex(0);
    EXPECT_FALSE(p.BtnSend()->isEnabled());

    // The entry is checked while the graph shows power and unchecked while it shows energy.
    QAction* pe = p.PopLoadFlow()->actions()[2];
    EXPECT_TRUE(pe->isChecked());
    p.MenuItmClick(2);
    EXPECT_EQ(p.LoadPredict()->DispPwrEng(), diEnergy);
    EXPECT_FALSE(pe->isChecked());
    p.MenuItmClick(2);
    EXPECT_TRUE(pe->isChecked());
    const TTrendCalc t0 = p.LoadPredict()->FTrendCalc;
    // Four clicks lead back to the first trend calculation. The fifth must differ from it, which
    // rules out an entry that does nothing.
    for (int i = 0; i < 4; ++i) p.MenuItmClick(3);
    EXPECT_EQ(p.LoadPredict()->FTrendCalc, t0);
    p.MenuItmClick(3);
    EXPECT_NE(p.LoadPredict()->FTrendCalc, t0);

    EXPECT_FALSE(p.UpDPwrTagetChgEx(21));
    EXPECT_TRUE(p.UpDPwrTagetChgEx(3));
    // Three classes make four rows: the header, the "DEFAULT" row and two time classes.
    EXPECT_EQ(p.GridPwrTarget()->Model().RowCount(), 4);
    EXPECT_EQ(p.GridPwrTarget()->Model().Cells(0, 1), "DEFAULT");
    // The sort button orders the time classes by weekday preset and start, and counts them.
    TMviGridStrColsModel& g = p.GridPwrTarget()->Model();
    g.SetCells(4, 1, "12");
    g.SetCells(5, 1, "x");
    const char* rows[2][5] = {{"4", "08:00", "12:00", "30", "40"}, {"2", "06:00", "18:00", "15", "25"}};
    // The classes go in out of order, preset 4 in row 2 and preset 2 in row 3. Sorting swaps them
    // with their thresholds, while the default row stays first and is left out of "CNT=2".
    for (int r = 0; r < 2; ++r)
        for (int c = 0; c < 5; ++c) g.SetCells(c + 1, r + 2, rows[r][c]);
    p.BitBtnClick();
    EXPECT_EQ(p.PwrDestCaption(), "CNT=2");
    EXPECT_EQ(g.Cells(1, 2), "2");
    EXPECT_EQ(g.Cells(4, 2), "15");
    EXPECT_EQ(g.Cells(1, 3), "4");
    EXPECT_EQ(g.Cells(4, 1), "12");
    EXPECT_EQ(g.Cells(5, 1), "20");  // no number: the default threshold

    // The quantity items carry their designations and IDs; the station list its header.
    EXPECT_EQ(p.RadMGID()->button(0)->text().toStdString(), "P [ID=8707]");
    ASSERT_EQ(p.ChkStation()->count(), 4);
    EXPECT_EQ(p.ChkStation()->item(0)->text(), "Virtuelle Summen");
    EXPECT_EQ(p.CBInterval()->currentIndex(), 1);
}

TEST(MviPanLoadFlow, SendWritesTheProgramSetAndTheListReadsBack)
{
    TLoadFlowFixture f;
    TMviPanLoadFlow& p = *f.p;
    p.ChkStation()->item(1)->setCheckState(Qt::Checked);
    p.ChkStation()->item(3)->setCheckState(Qt::Checked);
    p.RadMGID()->button(3)->setChecked(true);  // 8734, energy
    // Four different numbers, so that a mix-up of warning and alert or of relay and LED shows up.
    p.UDRelWarn()->setValue(3);
    p.UDRelAlert()->setValue(4);
    p.UDLedWarn()->setValue(5);
    p.UDLedAlert()->setValue(6);
    p.UDLockTime()->setValue(110);
    p.BtnSendClick();
    const auto sent = f.Sent();
    // Guards the accesses below, which count back from the end by up to six lines.
    ASSERT_GE(sent.size(), 15u);
    // All but the last four lines are program lines. Adding 4 on the left avoids an unsigned
    // wrap-around.
    for (size_t i = 0; i + 4 < sent.size(); ++i) EXPECT_EQ(sent[i].Kind, 0u) << sent[i].Payload;
    // Programs 0 to 5 are set to empty text before the new ones are written.
    EXPECT_EQ(sent[0].Payload, "P 0..5=''");
    EXPECT_NE(sent[6].Payload.find("als A1C3,"), std::string::npos) << sent[6].Payload;
    EXPECT_EQ(sent[sent.size() - 5].Payload, "P0");
    EXPECT_EQ(sent[sent.size() - 6].Payload.rfind("P5='B11=", 0), 0u);
    const std::vector<std::pair<uint32_t, std::string>> tail = {
        {2, "PList*"}, {1, "HList*"}, {4, "MviBANum#"}, {5, "B##!0..12+20..22,mvirel## 3+4"}};
    for (size_t i = 0; i < 4; ++i) {
        EXPECT_EQ(sent[sent.size() - 4 + i].Kind, tail[i].first);
        EXPECT_EQ(sent[sent.size() - 4 + i].Payload, tail[i].second);
    }
    // Asking for the lists clears this flag, yet after sending the panel holds its own programs as
    // valid without waiting for the list.
    EXPECT_TRUE(p.FValidProgs);
    EXPECT_EQ(p.FSelStats, "A1C3");
    EXPECT_EQ(p.FQtyID, 8734);
    EXPECT_EQ(p.FQtyTyp, loEng);

    // The device's list of those programs, read back into a fresh panel.
    std::string plist;
    // Keeps assignments such as "P5='...'" only. "P 0..5=''" has no "=" at index 2, and the bare
    // "P0" is too short; the length check also protects that index.
    for (const auto& l : sent)
        if (l.Kind == 0 && l.Payload.size() > 3 && l.Payload[0] == 'P' && l.Payload[2] == '=') plist += l.Payload + "\r\n";
    // A fresh panel has none of the settings made above, so what it shows next must come from the
    // list.
    TLoadFlowFixture g;
    TMviPanLoadFlow& q = *g.p;
    EXPECT_TRUE(q.SetValueByHdl(plist, q.Handle, 2));
    EXPECT_TRUE(q.FValidProgs);
    EXPECT_EQ(q.RadMGID()->checkedId(), 3);
    EXPECT_EQ(q.FQtyTyp, loEng);
    EXPECT_EQ(q.ChkStation()->item(1)->checkState(), Qt::Checked);
    EXPECT_EQ(q.ChkStation()->item(2)->checkState(), Qt::Unchecked);
    EXPECT_EQ(q.ChkStation()->item(3)->checkState(), Qt::Checked);
    EXPECT_EQ(q.UDLedWarn()->value(), 5);
    EXPECT_EQ(q.UDRelAlert()->value(), 4);
    EXPECT_EQ(q.FRelWar, 3);
    EXPECT_EQ(q.FRelAle, 4);
    // Compared with the lock time held by the sending panel's graph, not with the 110 typed in.
    EXPECT_EQ(q.UDLockTime()->value(), p.LoadPredict()->LockTime());
    ASSERT_EQ(q.PListList().size(), 6u);
    // rfind from position 0 is a "starts with" test. The 5+6 are the two LED numbers set above.
    EXPECT_EQ(q.PListList()[0].rfind("p3='b21,b4,<,if,tm,b20=.,b4,b21=.,eif,mviledm 5+6=0", 0), 0u) << "lower-cased";
    // A list without program 2: not valid, so a value answer stops polling.
    EXPECT_TRUE(q.SetValueByHdl("P0='x'", q.Handle, 2));
    EXPECT_FALSE(q.FValidProgs);
    q.SetValueByHdl(ValueAnswer(1, 1), q.Handle, 5);
    EXPECT_FALSE(q.Timer()->isActive());
}

TEST(MviPanLoadFlow, ThresholdsGoOutWithPointDecimalsInAnyLocale)
{
    const TFormatSettings old = UserFormatSettings();
    TFormatSettings de = old;
    de.DecimalSeparator = ',';
    de.ThousandSeparator = '.';
    // The settings are global, so they change before the panel is built, and the old ones return
    // after the inner block has destroyed it.
    SetUserFormatSettings(de);
    {
        TLoadFlowFixture f;
        TMviPanLoadFlow& p = *f.p;
        // Typed as a user with a decimal comma would. Sent unconverted, "10,5" and "20,25" would
        // put three commas into the program, where a comma separates two settings.
        p.GridPwrTarget()->Model().SetCells(4, 1, "10,5");
        p.GridPwrTarget()->Model().SetCells(5, 1, "20,25");
        p.BtnSendClick();
        const auto sent = f.Sent();
        ASSERT_GE(sent.size(), 6u);
        // P5 is sixth from the end: after it come "P0" and the four read lines.
        const std::string p5 = sent[sent.size() - 6].Payload;
        ASSERT_EQ(p5.rfind("P5='B11=", 0), 0u) << p5;
        // Exactly one "," (between the two settings); both values with "." decimals.
        EXPECT_EQ(std::count(p5.begin(), p5.end(), ','), 1) << p5;
        EXPECT_NE(p5.find('.'), std::string::npos) << p5;
    }
    SetUserFormatSettings(old);
}

TEST(MviPanLoadFlow, Screenshots)
{
    TLoadFlowFixture f;
    TMviPanLoadFlow& p = *f.p;
    p.resize(1000, 600);
    p.show();
    p.FValidProgs = true;
    p.LoadPredict()->SetInterPoints(900);
    // the run passes the warning (300): its allowance is shown as missing
    for (int i = 2; i <= 140; i += 3) p.SetValueByHdl(ValueAnswer(i, i * 2.5), p.Handle, 5);
    EXPECT_TRUE(test::SaveScreenshot(p, "panels_bus_loadflow_graph"));
    p.UpDPwrTagetChgEx(3);
    // The list contains a program 2, without which it would not count as valid.
    p.SetValueByHdl("p0='x'\r\np2='0,als a1b,mviqtyval-4 136,+'", p.Handle, 2);
    p.BitBtnClick();
    p.TabCtrl()->SetTabIndex(1);
    EXPECT_TRUE(test::SaveScreenshot(p, "panels_bus_loadflow_para"));
}
