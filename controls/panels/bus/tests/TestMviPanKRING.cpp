// The bus status panel: one status line per station of the host's list, the answers collected
// into the topology view, the station click, the log, loading and saving, and a screenshot.
#include "MviPanKRING.h"
#include "BusPanelTestHost.h"

#include "MviGraphLan.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"

#include <QLabel>
#include <QMenu>
#include <QPlainTextEdit>
#include <QToolButton>

#include <gtest/gtest.h>

using namespace mv;

namespace {

// The host is declared before the panel and so outlives it, as the panel's handler points into the
// host. The station list is read at call time, so a test can change it after construction.
struct TKRingFixture {
    test::TBusTestHost host;
    std::unique_ptr<TMviPanKRING> p;
    std::string stations = "A;B;C";
    explicit TKRingFixture(bool offline = false, bool events = true)
    {
        test::TestApp();
        test::BusPanelLightStyle();
        p = std::make_unique<TMviPanKRING>();
        // Offline and the handlers are in place before SetMviPanInfoValue, so the panel is set up
        // with them.
        p->Offline = offline;
        if (events) {
            host.AddBus(*p);
            p->OnGetAllStats = [this](TSender) { return stations; };
        }
        p->StatKenn = KennToNr("A");
        TMviPanBasicStyle st;
        st.Po = {0, 0, 700, 500};
        st.CMD.CapHin.Cap = "K-RING";
        st.CMD.CapHin.Hin = "Busstatus";
        p->SetMviPanInfoValue(st, 0, 0);
    }
    std::string Line(int tag, std::string_view cmd) const { return DevCmdLine(p->Handle, tag, cmd); }
};

// Given in the order A, C, B, so that finding SB at index 1 later proves the view sorted them.
const char* const CKRingAnswers[] = {"SA|A;MviK;1.50|2W+/62K5|2W+/62K5|B:L+;C:R+",
                                     "SC|C;MviK;1.50|2W-/62K5|2W+/62K5|A:L+",
                                     "SB|B;MviK;1.65|2W-/62K5|2W+/62K5|A:R+"};

} // namespace

TEST(MviPanKRING, ReadsEveryStationAndCollectsTheAnswers)
{
    TKRingFixture f;
    TMviPanKRING& p = *f.p;
    // Both host texts are empty: this panel asks through OnReqData, one request per station,
    // instead of handing the host one text.
    EXPECT_EQ(p.GetReadCmd(), "");
    EXPECT_EQ(p.GetWriteCmd(true), "");
    EXPECT_EQ(p.Style().CMD.Ident, "DEFAULT");
    EXPECT_EQ(p.GeneHint(), "Busstatus");
    p.SetDevelop(true);
    EXPECT_EQ(p.GeneHint(), "TMviPanKRING;DEFAULT");

    p.BtnRead()->click();
    EXPECT_EQ(p.Memo()->toPlainText().toStdString(), "Local: A: ");
    ASSERT_EQ(f.host.StatRequests.size(), 3u);
    // The same text goes to each station; only the station number passed beside it differs. Tag 1
    // marks the answers meant for the topology view.
    const std::string golden = std::to_string(p.Handle) +
                               ";1;station#, !+\"|\", ver&.+, !+\"|\",setlanl#+,!+\"|\", setlanr#+,,!+\"|\", dirs##+";
    const char* codes[] = {"A", "B", "C"};
    for (int i = 0; i < 3; ++i) {
        EXPECT_EQ(f.host.StatRequests[i].Text, golden);
        EXPECT_EQ(f.host.StatRequests[i].Stat, KennToNr(codes[i]));
    }
    EXPECT_EQ(p.Count(), 3);
    EXPECT_EQ(p.KRing()->FStatKenn, KennToNr("A"));

    // The answers come in any order; the third makes the view sort and draw.
    EXPECT_TRUE(p.SetValueByHdl(CKRingAnswers[0], p.Handle, 1));
    EXPECT_TRUE(p.SetValueByHdl(CKRingAnswers[1], p.Handle, 1));
    // Checked after two of three answers and again after the third, to show that the caption
    // appears only when the last station has replied.
    EXPECT_NE(p.KRing()->Text(), "K-RING");
    EXPECT_TRUE(p.SetValueByHdl(CKRingAnswers[2], p.Handle, 1));
    EXPECT_EQ(p.KRing()->Text(), "K-RING");
    ASSERT_EQ(p.KRing()->LanLst().Count(), 3);
    EXPECT_EQ(p.KRing()->LanLst()[1]->StNam, "SB");
    EXPECT_EQ(p.Number(), 3);

    // A second read starts the list again.
    p.ReadBus();
    // The counter is back at 0, and the one answer below gives a list of one, so nothing of the
    // first read is left.
    EXPECT_EQ(p.Number(), 0);
    EXPECT_TRUE(p.SetValueByHdl(CKRingAnswers[2], p.Handle, 1));
    EXPECT_EQ(p.KRing()->LanLst().Count(), 1);
}

TEST(MviPanKRING, BadStationListsAndForeignAnswers)
{
    TKRingFixture f;
    TMviPanKRING& p = *f.p;
    f.stations = "";
    p.ReadBus();
    EXPECT_TRUE(f.host.StatRequests.empty());
    EXPECT_EQ(p.Count(), 0);

    // Blanks around codes are dropped; a code that names no station is reported and skipped.
    f.stations = " B ; ?x ;;C1;";
    p.ReadBus();
    // " B ; ?x ;;C1;" splits into five pieces: two valid codes, one bad one and two empty ones.
    // That makes two requests and one error; the empty pieces are not reported.
    ASSERT_EQ(f.host.StatRequests.size(), 2u);
    EXPECT_EQ(f.host.StatRequests[0].Stat, KennToNr("B"));
    EXPECT_EQ(f.host.StatRequests[1].Stat, KennToNr("C1"));
    EXPECT_EQ(p.Count(), 2);
    ASSERT_EQ(f.host.Errors.size(), 1u);
    EXPECT_NE(f.host.Errors[0].Text.find("?x"), std::string::npos);

    const QString before = p.Memo()->toPlainText();
    // Tag 2 would write to the log, so the unchanged text shows that the foreign handle was turned
    // away before the tag mattered.
    EXPECT_FALSE(p.SetValueByHdl("x\r\ny", p.Handle + 1, 2));
    EXPECT_EQ(p.Memo()->toPlainText(), before);
    // Tag 2: the lines go to the log.
    EXPECT_TRUE(p.SetValueByHdl("STAT=OK\r\nDIRS=A:L+", p.Handle, 2));
    // One line from the read plus the two answer lines make three blocks.
    EXPECT_EQ(p.Memo()->document()->blockCount(), 3);
    EXPECT_TRUE(p.Memo()->toPlainText().endsWith("STAT=OK\nDIRS=A:L+"));
}

TEST(MviPanKRING, OfflineAndWithoutEvents)
{
    {
        TKRingFixture f(true);
        EXPECT_FALSE(f.p->BtnRead()->isEnabled());
        // The read button is disabled offline, but the menu action called directly still asks all
        // three stations.
        f.p->MenuClick(0);
        EXPECT_EQ(f.host.StatRequests.size(), 3u);
    }
    TKRingFixture f(false, false);
    TMviPanKRING& p = *f.p;
    p.ReadBus();  // only the log
    EXPECT_EQ(p.Memo()->toPlainText().toStdString(), "Local: A: ");
    p.MenuClick(4);
    // Menu entry 4 fills the view with twelve stations without any host; later tests use it as
    // their topology.
    EXPECT_EQ(p.KRing()->LanLst().Count(), 12);
    // Without a request sink a click and a hint do nothing.
    p.StationStatus(KennToNr("B"));
    // The same call shape with a host attached does fill the info line, as the next test checks
    // through OnShowInfo.
    p.StationInfo("UW2");
    EXPECT_EQ(p.InfoLine()->text(), "");
}

TEST(MviPanKRING, StationClickAsksStatusAndResponse)
{
    TKRingFixture f;
    TMviPanKRING& p = *f.p;
    p.MenuClick(4);
    p.KRing()->OnGetStatus(p.KRing(), KennToNr("C"));
    ASSERT_EQ(f.host.StatRequests.size(), 1u);
    EXPECT_EQ(f.host.StatRequests[0].Stat, KennToNr("C"));
    // Both command lines carry tag 2, so their answers go to the log and not into the topology.
    EXPECT_EQ(f.host.StatRequests[0].Text, f.Line(2, "status,dirs##") + "\r\n" + f.Line(2, "dddd#"));
    EXPECT_EQ(p.Memo()->toPlainText().toStdString(), "\nC: STATUS");
    p.KRing()->OnShowInfo(p.KRing(), "UW3 C");
    EXPECT_EQ(p.InfoLine()->text(), "UW3 C");
}

TEST(MviPanKRING, LoadAndSaveTheTopology)
{
    test::TempDir dir("kring");
    TKRingFixture f;
    TMviPanKRING& p = *f.p;
    std::vector<std::string> names;
    std::string answer;
    // The dialog returns whatever answer holds at that moment, so each step below sets the result
    // of the next dialog. Open and save share the handler and must pass the same file kinds.
    p.OnFileSaveDlg = p.OnFileOpenDlg = [&](TSender, const TFileExtSet& kinds, TFileExt def, const std::string& nm) {
        EXPECT_TRUE(kinds.Contains(fiLAN) && kinds.Contains(fiTXT));
        EXPECT_EQ(def, fiLAN);
        EXPECT_EQ(nm, "");
        names.push_back(answer);
        return answer;
    };
    p.MenuClick(4);
    answer = dir / "bus.lan";
    p.SaveClick();
    // Emptied before loading; otherwise the count of 12 could come from the stations already
    // there.
    p.KRing()->LanLst().FreeItems();
    p.LoadClick();
    EXPECT_EQ(p.KRing()->LanLst().Count(), 12);
    // Cancelled: nothing loaded.
    answer = "";
    p.KRing()->LanLst().FreeItems();
    p.LoadClick();
    EXPECT_EQ(p.KRing()->LanLst().Count(), 0);
    // A file that cannot be read is reported, the panel goes on.
    answer = dir / "missing.lan";
    p.LoadClick();
    ASSERT_EQ(f.host.Errors.size(), 1u);
    EXPECT_NE(f.host.Errors[0].Text.find("missing.lan"), std::string::npos);
    // Four dialogs: one save and three loads, the cancelled one and the missing file included.
    EXPECT_EQ(names.size(), 4u);
}

TEST(MviPanKRING, Screenshot)
{
    TKRingFixture f;
    TMviPanKRING& p = *f.p;
    p.resize(760, 560);
    p.show();
    p.ReadBus();
    // All three answers are needed before the picture, since the view draws its caption only with
    // the last one.
    for (int i = 0; i < 3; ++i) p.SetValueByHdl(CKRingAnswers[i], p.Handle, 1);
    p.KRing()->OnGetStatus(p.KRing(), KennToNr("B"));
    p.SetValueByHdl("STATUS B=OK\r\nDIRS A:R+", p.Handle, 2);
    p.KRing()->OnShowInfo(p.KRing(), "SB B MviK 1.65");
    p.ResizePanel();
    EXPECT_TRUE(test::SaveScreenshot(p, "panels_bus_status"));
}
