/*
 * Checks how an online panel chooses its station, starts a data class, polls it and recovers from
 * bad answers, using the value panel as the concrete type. The rig joins the panel to a simulated
 * device and host: the panel puts lines of the form handle;kind;payload into Sent, and RunRequests
 * lets the device answer them. Time passes only when a test moves Host.Clock, and it calls
 * TimerTick itself. The class and the station list have to be set before GetReadCmd, and data are
 * read only after the channel map has been taken.
 */
#include "MviPanOnlPanel.h"
#include "OnlineTestRig.h"

#include "MviTabCtrl.h"
#include "MvIniFile.h"
#include "MvSmallDisk.h"

#include <QComboBox>
#include <QTabBar>
#include <QTimer>
#include <QToolButton>

namespace mv::test {

namespace {

using TDataRig = TOnlineRig<TMviPanOnlPanel>;

std::vector<std::string> TabCaptions(const TMviPanOnlData& p)
{
    std::vector<std::string> r;
    for (int i = 0; i < p.TabCtrl()->TabCount(); ++i) r.push_back(p.TabCtrl()->TabCaption(i));
    return r;
}

} // namespace

TEST(MviPanOnlData, StationItemsAndStyleIdZero)
{
    TDataRig rig(mviU3);
    // An entry reads identifier:name/variant. Choosing an entry switches the variant as well, and
    // NewQtyVal follows it: false for U2, true for U3. The identifier A stands for station 1 and
    // A1 for station 2.
    rig.Panel->SetStatList("A:Plant/U2;A1:Substation/U3;B:Other/I3");
    EXPECT_EQ(rig.Panel->ComboStat()->count(), 3);
    EXPECT_EQ(rig.Panel->ComboStat()->currentText().toStdString(), "A:Plant/U2") << "the panel's own station";
    EXPECT_EQ(rig.Panel->CurrVer(), mviU2);
    EXPECT_FALSE(rig.Panel->NewQtyVal());
    rig.Panel->ComboStat()->setCurrentIndex(1);
    rig.Panel->ComboStatChange();
    EXPECT_EQ(rig.Panel->CurrStat(), 2);
    EXPECT_EQ(rig.Panel->CurrName(), "Substation");
    EXPECT_EQ(rig.Panel->CurrVer(), mviU3);
    EXPECT_TRUE(rig.Panel->NewQtyVal());

    TDataRig zero(mviI2, 0);
    // The name is still taken from the entry, but station and variant are not: the station stays 1
    // despite A1, and the variant stays the panel's mviI2 despite U3.
    zero.Panel->SetStatList("A1:Substation/U3");
    EXPECT_EQ(zero.Panel->ComboStat()->count(), 0) << "style ID 0 keeps no station list";
    EXPECT_EQ(zero.Panel->CurrStat(), 1);
    EXPECT_EQ(zero.Panel->CurrName(), "Substation");
    EXPECT_EQ(zero.Panel->CurrVer(), mviI2);
}

TEST(MviPanOnlData, StartSendsBasicLinesThenPollsAtTheClassStep)
{
    TDataRig rig(mviU3);
    rig.AddFastClass();
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    ASSERT_GE(rig.Sent.size(), 5u);
    // The five start lines are sent together, before the first answer is in. Kinds 13, 15, 16, 22
    // and 23 are information, reference values, limits, configuration and channel map.
    EXPECT_EQ(rig.Sent[0], "918;13;mviChNum## *,mviBSIZE## *");
    EXPECT_EQ(rig.Sent[1], "918;15;mviUC1##,mviUC2##,");
    EXPECT_EQ(rig.Sent[2], "918;16;mvituh1## 2..25,mvituh2## 2..25,");
    EXPECT_EQ(rig.Sent[3], "918;22;A: fsp# mvi.1,A: FREAD. mvic.1 0 *");
    EXPECT_EQ(rig.Sent[4], "918;23;A: FREAD. mvim.1 0 *");
    EXPECT_EQ(rig.Host.Errors.back().Text, "START: %s|C200ms1") << "class name reported";
    EXPECT_TRUE(rig.Panel->AutoData());
    EXPECT_EQ(rig.Panel->Timer()->interval(), 1000) << "200 ms class, offline step 1 s";
    EXPECT_EQ(rig.Panel->StartButton()->text().toStdString(), "Stopp");

    // One answer for each of the five start lines. The last of them, the channel map, also makes
    // the panel send the first data read, which the sixth request below answers.
    rig.Host.RunRequests(5);
    EXPECT_TRUE(rig.Panel->Timer()->isActive()) << "the channel map starts the poll";
    ASSERT_FALSE(rig.Kinds().empty());
    ASSERT_EQ(rig.Kinds().back(), uint32_t(mviGetData)) << "first data read after the map";
    rig.Host.RunRequests(1);
    EXPECT_GT(rig.Panel->Reader()->ReadRecs(), 0u);
    EXPECT_FALSE(rig.Panel->InTransfer()) << "a data answer lets the next step read";
    EXPECT_EQ(rig.Panel->LampColour(), CColYellowLime[1]);

    // Within the step nothing goes out; after it one read.
    const size_t n = rig.Sent.size();
    // Half a second is inside the step of 1 s, so the tick does nothing. Another 0.6 s makes 1.1 s
    // since the last read, and the next tick sends.
    rig.Host.Clock += 0.5;
    rig.Panel->TimerTick();
    EXPECT_EQ(rig.Sent.size(), n);
    rig.Host.Clock += 0.6;
    rig.Panel->TimerTick();
    ASSERT_EQ(rig.Sent.size(), n + 1);
    EXPECT_EQ(rig.Kinds(n), std::vector<uint32_t>{mviGetData});
    EXPECT_EQ(rig.Panel->LampColour(), CColYellowLime[0]);

    // Unanswered: six waiting ticks, the seventh sends again.
    for (int t = 1; t <= 6; ++t) {
        // RunRequests is left out on purpose, so the read stays open. Each tick lies past the
        // step, so it is the open transfer and not the clock that holds the next read back.
        rig.Host.Clock += 1.1;
        rig.Panel->TimerTick();
        EXPECT_EQ(rig.Sent.size(), n + 1) << "tick " << t;
    }
    rig.Host.Clock += 1.1;
    rig.Panel->TimerTick();
    EXPECT_EQ(rig.Sent.size(), n + 2);

    // Stop.
    rig.Panel->BtnStartClick();
    EXPECT_FALSE(rig.Panel->Timer()->isActive());
    EXPECT_EQ(rig.Panel->PanelInfo(), "CLOSED ");
    EXPECT_EQ(rig.Panel->StartButton()->text().toStdString(), "Start");
}

TEST(MviPanOnlData, SpecialDisplayReadsAtOnceAndAgainAfterSixTicks)
{
    TDataRig rig(mviU3);
    rig.AddFastClass();
    // The prepared answer has the form of a device reply: a time line, a line break, then values
    // separated by semicolons. Its key is the exact command that mviU3 uses for this display.
    rig.Sim.Fixed["date//#,mviQV## 1..8 16,mviQV## 15..22 16"] = "01.02.20 10:00:00\r\n230;231;229";
    rig.Panel->SetStatList("A:Substation/U3");
    const size_t n = rig.Sent.size();
    rig.Panel->NewTabClsIdx(8, "Vektor-Diagramm");  // the first special display
    ASSERT_EQ(rig.Sent.size(), n + 1) << "read at once";
    EXPECT_EQ(rig.Sent[n], "918;17;date//#,mviQV## 1..8 16,mviQV## 15..22 16");
    EXPECT_EQ(rig.Panel->ShowKind(), shVecUI);
    rig.Host.RunRequests(1);
    EXPECT_EQ(rig.Panel->LampColour(), CColYellowLime[1]);
    // The transfer stays marked as open although the answer has arrived. The next read therefore
    // goes out by the rule for unanswered reads: six ticks wait, the seventh sends.
    EXPECT_TRUE(rig.Panel->InTransfer()) << "special answers do not end the transfer";
    for (int t = 0; t < 6; ++t) {
        rig.Host.Clock += 1.1;
        rig.Panel->TimerTick();
    }
    EXPECT_EQ(rig.Sent.size(), n + 1);
    rig.Host.Clock += 1.1;
    rig.Panel->TimerTick();
    EXPECT_EQ(rig.Sent.size(), n + 2);
    EXPECT_EQ(rig.Kinds(n + 1), std::vector<uint32_t>{mviVectDiag});
}

TEST(MviPanOnlData, InfoAnswerChoosesTabsAndEmptySetShowsAll)
{
    TDataRig rig(mviU3);
    rig.Panel->SetStatList("A:Substation/U3");
    // Class numbers 1 (200 ms) and 2 (3 s): the 3 s class has no channels.
    ASSERT_TRUE(rig.Panel->SetValueByHdl("5;0;4\r\n10;10;10", 918, mviInfo));
    // The first line of the answer holds the channel counts by class number: 5 for class 1, 0 for
    // class 2 and 4 for class 3.
    auto caps = TabCaptions(*rig.Panel);
    EXPECT_NE(std::find(caps.begin(), caps.end(), "200ms-Mittel"), caps.end());
    EXPECT_EQ(std::find(caps.begin(), caps.end(), "3-Sekunden-Mittel"), caps.end()) << "channel count 0 hides it";
    EXPECT_NE(std::find(caps.begin(), caps.end(), "Vektor (Ltg.2)"), caps.end()) << "special displays stay";

    // This variant offers no special display, and the answer below leaves no class either. Without
    // the fallback the tab bar would have nothing to choose from.
    TDataRig none(mviB1);  // no class, no special display
    none.Panel->SetStatList("");
    ASSERT_TRUE(none.Panel->SetValueByHdl("0;0\r\n0;0", 918, mviInfo));
    EXPECT_EQ(TabCaptions(*none.Panel).size(), 21u) << "the empty set shows every tab";
}

TEST(MviPanOnlData, AnswersRouteByHandleOnly)
{
    TDataRig rig(mviU3);
    rig.Panel->FromStat = false;
    // The panel's handle is 918. An answer for 919 is refused with false and must leave the panel
    // as it was, which FromStat shows because it is set only when an answer is accepted.
    EXPECT_FALSE(rig.Panel->SetValueByHdl("7", 919, mviSoftTrg));
    EXPECT_FALSE(rig.Panel->FromStat);
    EXPECT_TRUE(rig.Panel->SetValueByHdl("Kanal1;Kanal2", 918, mviBinChn));
    EXPECT_TRUE(rig.Panel->FromStat);
    EXPECT_EQ(rig.Panel->BinChn(), "Kanal1;Kanal2");
}

TEST(MviPanOnlData, RefusedMapStopsWithMessage)
{
    TDataRig rig(mviU3);
    rig.AddFastClass();
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(4);  // up to the configuration
    ASSERT_TRUE(rig.Panel->AutoData());
    // The four requests before left the map's own line unanswered, and the unreadable text takes
    // its place. AutoData was checked first, so its fall must come from this answer.
    rig.Panel->SetValueByHdl("zz", 918, mviGetChMap);
    EXPECT_FALSE(rig.Panel->AutoData());
    EXPECT_FALSE(rig.Panel->Timer()->isActive());
    EXPECT_EQ(rig.Panel->PanelInfo(), "Die Datenklasse 'C200ms1' ist nicht bereit! ");
}

TEST(MviPanOnlData, AnswersWithoutRecordsEndInErrorAndANewStart)
{
    TDataRig rig(mviU3);
    rig.AddFastClass();
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(5);
    TDevCmdLine read;
    // The waiting read is taken apart so that the simulator can build a proper answer to its
    // payload, which is then altered in one place.
    ASSERT_TRUE(ParseDevCmdLine(rig.Sent.back(), read));
    ASSERT_EQ(read.Kind, uint32_t(mviGetData));
    // Records the device claims to hold far behind the reader's position: none is taken.
    std::string answer;
    ASSERT_TRUE(rig.Sim.Answer(read.Payload, answer));
    // Replaces the first line, the position the device claims, by 1. The records from the first
    // line break on stay as the simulator made them, so the position alone is what makes them
    // unusable.
    answer = "1" + answer.substr(answer.find("\r\n"));
    // Four such answers bring ErrCount to 4 and the panel into its error state. The next tick then
    // sends the start lines again instead of another data read.
    for (int i = 0; i < 4; ++i) EXPECT_TRUE(rig.Panel->SetValueByHdl(answer, 918, mviGetData));
    ASSERT_EQ(rig.Panel->Reader()->ErrCount(), 4u);
    EXPECT_EQ(rig.Panel->PanelInfo(), "ERROR ");
    const size_t n = rig.Sent.size();
    rig.Host.Clock += 1.1;
    rig.Panel->TimerTick();
    EXPECT_EQ(rig.Kinds(n), (std::vector<uint32_t>{mviInfo, mviRefValue, mviHrmLimit, mviGetConf, mviGetChMap}))
        << "the basic lines again";
}

TEST(MviPanOnlData, CaptionIniHintAndPrintText)
{
    TDataRig rig(mviU3);
    rig.Panel->SetCaption("Online");
    TMvIniFile ini;
    rig.Panel->WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("S", "I", ""), "Online");
    ini.WriteString("S", "I", "ONLINE");
    rig.Panel->ReadFromIni(ini);
    EXPECT_EQ(rig.Panel->Caption(), "ONLINE") << "the same caption apart from case";
    // A stored caption is accepted if it equals the current one apart from case. "Other" differs
    // in more than that, so the panel keeps ONLINE.
    ini.WriteString("S", "I", "Other");
    rig.Panel->ReadFromIni(ini);
    EXPECT_EQ(rig.Panel->Caption(), "ONLINE");
    EXPECT_EQ(rig.Panel->GetValueByID(2), "ONLINE");
    EXPECT_EQ(rig.Panel->GetValueByID(3), "");
    EXPECT_EQ(rig.Panel->GeneHint(), "TMviPanOnlPanel;918");
    rig.Panel->SetDevelop(true);
    EXPECT_EQ(rig.Panel->GeneHint(), "TMviPanOnlPanel;918;S;I");
    // Nothing has been started in this test, so the three numbers are still 0.
    EXPECT_EQ(rig.Panel->GetPrintStr(), "[200ms-Mittel] Hdl:0 ChNum:0 BSize:0");
}

TEST(MviPanOnlData, RecordLogFileGetsHeadAndRecordLines)
{
    TDataRig rig(mviU3);
    rig.AddFastClass();
    const std::string fn = rig.Tmp.dir.string() + "/log.txt";
    rig.Panel->OnFileSaveDlg = [&](TSender, TFileExtSet kinds, TFileExt pre, const std::string&) {
        EXPECT_TRUE(kinds.Contains(fiTXT));
        EXPECT_EQ(pre, fiCSV);
        return fn;
    };
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(5);
    // Logging is switched on once the channel map is in, as the head names the channels, and
    // before the first data answer, so that the next request already brings record lines.
    rig.Panel->SetFileFlag(true);
    rig.Host.RunRequests(1);
    const std::string text = Slurp(fn);
    EXPECT_EQ(text.rfind("DATE=", 0), 0u);
    EXPECT_NE(text.find("\r\nHANDLE=1\r\nTIME;TSUTC;STATUS;U1;U2;TS;Umax;Cnt;Flg\r\n"), std::string::npos) << text;
    // The date, handle and column lines alone account for three line ends, so the count has to go
    // beyond 3.
    EXPECT_GT(std::count(text.begin(), text.end(), '\n'), 3);
}

// The record log on a full disk: the program goes on (a failure thrown from the panel ended it),
// the user is told once with the cause and the file keeps whole lines only.
TEST(MviPanOnlData, RecordLogOnAFullDiskKeepsWholeLinesAndSaysWhy)
{
    TDataRig rig(mviU3);
    rig.AddFastClass();
    const std::string fn = rig.Tmp.dir.string() + "/log.txt";
    rig.Panel->OnFileSaveDlg = [&](TSender, TFileExtSet, TFileExt, const std::string&) { return fn; };
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(5);
    rig.Panel->SetFileFlag(true);
    // SetFileFlag writes the head at once. This text is the state the file must return to when no
    // complete record line fits behind it.
    const std::string head = Slurp(fn);
    rig.Host.Errors.clear();
    {
        // room for part of a line only, then none
        TDoorRoom full(7);
        // The shortage lasts as long as the object lives, so the scope ends it before the file is
        // read back. Several requests run meanwhile, which gives the message a chance to repeat.
        rig.Host.RunRequests(3);
    }
    EXPECT_EQ(Slurp(fn), head) << "a cut line is left";
    // (the panel's status lines come the same way)
    std::vector<std::string> told;
    for (const auto& e : rig.Host.Errors)
        if (e.Text.find(fn) != std::string::npos) told.push_back(e.Text);
    ASSERT_EQ(told.size(), 1u) << "told once, not once per line";
    EXPECT_NE(told[0].find("kein Platz mehr auf dem Datenträger"), std::string::npos) << told[0];
}

} // namespace mv::test
