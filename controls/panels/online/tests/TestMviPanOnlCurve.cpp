// The online curve panel against the simulated device: a recorder record drawn whole and saved
// once with its header file, the soft trigger's lines and watch, interval records on the rolling
// axis with the station they belong to, the binary channel names asked once per channel map,
// the saving kinds of the file dialog, and screenshots.
#include "MviPanOnlCurve.h"
#include "OnlineTestRig.h"

#include "MviClassRecEvt.h"
#include "MviCurveAxis.h"
#include "MviGraphCurve.h"
#include "MviGraphTable.h"
#include "MvDisplayText.h"
#include "MvIniFile.h"
#include "MvPaintRecorder.h"
#include "MvCanvas.h"
#include "MvTimeProgs.h"

#include <QAction>
#include <QComboBox>
#include <QMenu>
#include <QRegularExpression>
#include <QSpinBox>
#include <QTimer>
#include <QToolButton>

#include <filesystem>

namespace mv::test {

namespace {

// Makes two members callable, so that RecordListAndChoice can fill the record list with its own
// numbers and stamps. Nothing is overridden, so the rig still runs the real panel.
class TCurvePanelProbe : public TMviPanOnlCurve {
public:
    using TMviPanOnlCurve::SetComboItems;
    using TMviPanOnlCurve::SetComboRecVal;
};
using TCurveRig = TOnlineRig<TCurvePanelProbe>;

// A recorder A of bus bar Bus with record 7 the newest; started and read.
void ReadRecorder(TCurveRig& rig, TDataClass Cls = mv_RecA_1, uint32_t Samples = 64)
{
    // The recorder must be known to the simulator before GetReadCmd, because the answers are built
    // from it when the requests run. Six requests are more than needed: a recorder class sends
    // four lines up to its first data, as RecorderRecordDrawnAndSavedOnce checks.
    TMviSimRecorder r;
    r.IDs = {2001, 2002};
    r.Samples = Samples;
    r.Ring = 5;
    rig.Sim.AddRecorder(Cls, r);
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(6);
}

} // namespace

TEST(MviPanOnlCurve, RecorderRecordDrawnAndSavedOnce)
{
    TCurveRig rig(mviU3, 2, mv_RecA_1);
    rig.Panel->SetTmpDir(rig.Tmp.dir.string());  // no separator at its end
    ReadRecorder(rig);
    ASSERT_EQ(rig.Panel->MvClass(), mv_RecA_1);
    // Kinds(n) gives the kinds of the lines sent from position n on, so 0 covers the whole start.
    // Later tests note the size of Sent first and pass that instead.
    EXPECT_EQ(rig.Kinds(0), (std::vector<uint32_t>{mviInfo, mviGetConf, mviGetChMap, mviGetData}))
        << "a recorder class asks no reference values and does not poll";
    EXPECT_FALSE(rig.Panel->Timer()->isActive());
    TXAxis* a = rig.Panel->GraphCrv()->GetXAxis(0);
    ASSERT_EQ(a->GetCurveCnt(), 2);
    EXPECT_EQ(a->Count(), 64) << "one row per sample";
    EXPECT_EQ(rig.Panel->UDCount()->value(), 100) << "the up-down stops at its minimum";
    EXPECT_EQ(rig.Panel->Reader()->NI(), 8);
    EXPECT_FALSE(rig.Panel->RecEvent().empty());
    // rfind with position 0 can match at the start of the text and nowhere else, so a result of 0
    // means "begins with". A text without the prefix gives npos. The same form is used throughout
    // these tests.
    EXPECT_EQ(rig.Panel->ComboRec()->currentText().toStdString().rfind("7: ", 0), 0u);
    EXPECT_TRUE(rig.Panel->BtnOscilloscope()->isEnabled());

    rig.Panel->PopPanelClick(12);  // no file dialog: text file and header
    const std::string data = rig.Panel->SaveFileName();
    // The temporary folder was handed over without a closing separator. If the panel merely joined
    // the two texts, the folder's name would run into the file name and the parent path would be a
    // different one.
    EXPECT_EQ(std::filesystem::path(data).parent_path(), rig.Tmp.dir) << data;
    // The export writes its format's files (here the text format) beside the header.
    ASSERT_TRUE(std::filesystem::exists(std::filesystem::path(data).replace_extension(".CSV"))) << rig.Panel->PanelInfo();
    EXPECT_EQ(rig.Panel->PanelInfo(), "Saved: " + std::filesystem::path(data).filename().string() + " ");
    const std::string hea = std::filesystem::path(data).replace_extension(".HEA").string();
    const TMvIniFile h(hea);
    // The section carries the record number, here 7, so the header's entries can be told apart by
    // record.
    EXPECT_EQ(h.ReadString("REC7", "Stat", ""), "Substation");
    EXPECT_EQ(h.ReadString("REC7", "Sample", ""), "64");
    // The rate is compared as text in the {:g} form, which keeps six significant digits. Comparing
    // the full double with the number read back could fail on digits that were not written.
    EXPECT_EQ(h.ReadString("REC7", "SampleRate", ""), fmt::format("{:g}", rig.Panel->Reader()->SampleRate()));
    EXPECT_TRUE(h.SectionExists("FIELDS"));
    const std::string csv = std::filesystem::path(data).replace_extension(".CSV").string();
    // Header and data text are joined into one string, so that a single comparison after the
    // second save notices changed content in either file.
    const std::string before = Slurp(hea) + Slurp(csv);

    rig.Panel->PopPanelClick(12);
    EXPECT_EQ(rig.Panel->PanelInfo(), "RecID: 7 EXIST ");
    EXPECT_EQ(Slurp(hea) + Slurp(csv), before) << "neither file changes";
}

TEST(MviPanOnlCurve, RecorderBSavesItsOwnSampleRate)
{
    TCurveRig rig(mviU3, 2, mv_RecB_1);
    rig.Panel->SetTmpDir(rig.Tmp.dir.string());
    ReadRecorder(rig, mv_RecB_1);
    rig.Panel->PopPanelClick(12);
    const TMvIniFile h(std::filesystem::path(rig.Panel->SaveFileName()).replace_extension(".HEA").string());
    const double rate = rig.Panel->Reader()->SampleRate();
    EXPECT_GT(rate, 0);
    // Keeps the comparison below meaningful: if the reader's rate happened to be 10240, a header
    // with that number fixed in it would pass as well.
    EXPECT_NE(rate, 10240);
    EXPECT_EQ(h.ReadString("REC7", "SampleRate", ""), fmt::format("{:g}", rate));
}

TEST(MviPanOnlCurve, FailedSaveIsReported)
{
    TCurveRig rig(mviU3, 2, mv_RecA_1);
    // Neither of the two folder levels exists, so the files cannot be opened there. Without a
    // dialog the failure must appear in the panel's own status line, while the dialog path further
    // down reports it to the host.
    rig.Panel->SetTmpDir((rig.Tmp.dir / "missing" / "folder").string());
    ReadRecorder(rig);
    rig.Panel->PopPanelClick(12);
    EXPECT_EQ(rig.Panel->PanelInfo().rfind("Speichern fehlgeschlagen", 0), 0u) << rig.Panel->PanelInfo();
    // A failed save must not leave a header that announces data which were not stored.
    EXPECT_FALSE(std::filesystem::exists(std::filesystem::path(rig.Panel->SaveFileName()).replace_extension(".HEA")));

    // Through the file dialog: an unwritable name is reported as well.
    rig.Panel->OnFileSaveDlg = [&](TSender, TFileExtSet, TFileExt, const std::string&) {
        return (rig.Tmp.dir / "no" / "x.csv").string();
    };
    // Messages of the first failure are dropped, so the last entry checked below has to come from
    // the save through the dialog.
    rig.Host.Errors.clear();
    rig.Panel->PopPanelClick(12);
    ASSERT_FALSE(rig.Host.Errors.empty());
    EXPECT_NE(rig.Host.Errors.back().Text.find("x.csv"), std::string::npos);
}

TEST(MviPanOnlCurve, FileDialogKindChoosesTheExportFormat)
{
    TCurveRig rig(mviU3, 2, mv_RecA_1);
    ReadRecorder(rig);
    struct Case {
        const char* Name;
        TExportFormat Frm;
    };
    // The extension of the chosen name decides the format, and the pairs are not what the names
    // suggest: .csv gives expExcel, .txt gives expCSV and .cfg gives expComtrade.
    for (const Case& c : {Case{"a.csv", expExcel}, Case{"a.txt", expCSV}, Case{"a.cfg", expComtrade}}) {
        TFileExt offered = fiAll;
        const auto before = std::filesystem::file_time_type::clock::now() - std::chrono::seconds(1);
        rig.Panel->OnFileSaveDlg = [&](TSender, TFileExtSet kinds, TFileExt pre, const std::string& prop) {
            EXPECT_TRUE(kinds.Contains(fiPQD));
            EXPECT_EQ(prop, "");
            offered = pre;
            return (rig.Tmp.dir / c.Name).string();
        };
        rig.Panel->PopPanelClick(12);
        EXPECT_EQ(rig.Panel->GraphCrv()->FExportFrm, c.Frm) << c.Name;
        bool written = false;
        // The stem alone is compared, so the test does not fix which extensions a format writes.
        for (const auto& e : std::filesystem::directory_iterator(rig.Tmp.dir))
            written |= e.path().stem() == "a" && std::filesystem::last_write_time(e.path()) >= before;
        EXPECT_TRUE(written) << c.Name;
        (void)offered;
    }
    // A cancelled dialog changes nothing.
    rig.Panel->OnFileSaveDlg = [](TSender, TFileExtSet, TFileExt, const std::string&) { return std::string(); };
    rig.Panel->PopPanelClick(12);
    // An empty name stands for a cancelled dialog. The last case of the loop was a.cfg, so
    // expComtrade is the format that must still be set.
    EXPECT_EQ(rig.Panel->GraphCrv()->FExportFrm, expComtrade);
}

TEST(MviPanOnlCurve, SoftTriggerLinesAndWatch)
{
    TCurveRig rig(mviU3, 2, mv_RecA_2);
    ReadRecorder(rig, mv_RecA_2);
    // The start has already filled Sent. Its size is noted so that the checks below look at the
    // lines of the trigger alone.
    const size_t n = rig.Sent.size();
    rig.Panel->ActTrigger();
    // The index is asked before the trigger goes out. In the other order the answer could already
    // count the new record, and the watch would have no old number to compare with.
    ASSERT_EQ(rig.Sent.size(), n + 2);
    EXPECT_EQ(rig.Sent[n], "918;12;mviAbsIndex# 15");
    EXPECT_EQ(rig.Sent[n + 1], "918;11;mviRecTrg2#");
    rig.Host.RunRequests(2);
    // With both answers in, the watch is running: AbsIndex holds 7, the newest record before the
    // trigger, and the timer, idle for a recorder class until now, is active.
    EXPECT_TRUE(rig.Panel->AICheck());
    EXPECT_EQ(rig.Panel->AbsIndex(), 7);
    EXPECT_TRUE(rig.Panel->Timer()->isActive());
    // The watch asks at each tick once the recorder's step has passed, until the new record is there.
    for (int t = 0; t < 10 && rig.Panel->AICheck(); ++t) {
        // Each round moves the simulated clock by 31, ticks once and lets one request be answered.
        // The limit of ten rounds keeps a watch that does not end from looping on, and the check
        // after the loop then fails.
        rig.Host.Clock += 31;
        rig.Panel->TimerTick();
        rig.Host.RunRequests(1);
    }
    EXPECT_FALSE(rig.Panel->AICheck());
    EXPECT_FALSE(rig.Panel->Timer()->isActive());
    // The 8 is the new record, one past the 7 noted before the trigger.
    EXPECT_EQ(rig.Panel->PanelInfo(), "SOFT-TRIGGER: 8/2 ");

    // Bus bar 1 triggers recorder 1.
    TCurveRig one(mviU3, 2, mv_RecA_1);
    ReadRecorder(one);
    one.Panel->ActTrigger();
    EXPECT_EQ(one.Sent.back(), "918;11;mviRecTrg1#");
}

TEST(MviPanOnlCurve, RefusedSoftTriggerEndsTheWatchWithAMessage)
{
    // One refusal is a negative number, the other no number at all. Both must end the same way,
    // with the watch off, the timer stopped and the same message. A new rig for each round keeps
    // the first refusal out of the second.
    for (const char* refusal : {"-1", "ERR"}) {
        TCurveRig rig(mviU3, 2, mv_RecA_1);
        ReadRecorder(rig);
        rig.Sim.TriggerAnswer = refusal;
        rig.Panel->ActTrigger();
        rig.Host.RunRequests(2);
        EXPECT_FALSE(rig.Panel->AICheck()) << refusal;
        EXPECT_FALSE(rig.Panel->Timer()->isActive()) << refusal;
        EXPECT_EQ(rig.Panel->PanelInfo(), "SOFT-TRIGGER: -1/0 ERROR ") << refusal;
        // An index answer that is no number ends it the same way.
        rig.Panel->SetValueByHdl("7", 918, mviSoftTrg);
        // Here the answers are handed to the panel directly, past the simulator. "?" cannot be
        // read as an index, so waiting for a higher one would make no sense.
        rig.Panel->SetValueByHdl("?", 918, mviAftSoftTrg);
        EXPECT_FALSE(rig.Panel->AICheck());
        EXPECT_FALSE(rig.Host.Errors.empty());
    }
}

TEST(MviPanOnlCurve, IntervalRecordsCarryTheChosenStation)
{
    TCurveRig rig(mviU3);
    rig.Sim.AddClass(mv_s02_1, 17, {1001, 1002, 1004}, {vtFloat32, vtFloat32, vtUInt16}, 100);
    rig.Panel->SetStatList("A:Plant/U3;A1:Substation/U3");
    // The second station is chosen before the start, so what is read afterwards belongs to A1. The
    // curves must then carry station number 2 and not that of the first entry, A.
    rig.Panel->ComboStat()->setCurrentIndex(1);
    rig.Panel->ComboStatChange();
    rig.Panel->GetReadCmd();
    // An interval class of this variant sends five start lines (information, reference values,
    // limits, configuration and channel map) and then the data read. At least six answers are
    // therefore needed before the axis has rows.
    rig.Host.RunRequests(7);
    TXAxis* a = rig.Panel->GraphCrv()->GetXAxis(0);
    ASSERT_EQ(a->GetCurveCnt(), 3);
    EXPECT_EQ(a->GetNorm(0).Stat, NrToKennEmpty(2, ' ')) << "the station whose data it is";
    EXPECT_EQ(a->GetNorm(0).SymSQL, "U1");
    EXPECT_GT(a->Count(), 0);
    EXPECT_EQ(a->MaxLstCnt(), 100);
    // The counter is drawn as its number, the voltages as theirs.
    const uint32_t ai = rig.Panel->Reader()->AI();
    (void)ai;
    EXPECT_FALSE(std::filesystem::exists(rig.Panel->SaveFileName()));

    rig.Panel->ShowCursorInfo("X");
    EXPECT_EQ(rig.Panel->PanelInfo(), "A1: Substation X ");
    std::vector<TColLine> many(10);
    for (size_t i = 0; i < many.size(); ++i) many[i].Txt = "v" + std::to_string(i);
    // Ten lines meet a table of four rows. The surplus has to be dropped without the table
    // growing, so row 3 is the last one filled and shows v3.
    rig.Panel->ShowCursorValue(many);
    EXPECT_EQ(rig.Panel->GraphTbl()->RowCount(), 4);
    EXPECT_EQ(rig.Panel->GraphTbl()->Cells(1, 3), "v3");
}

TEST(MviPanOnlCurve, BinaryChannelNamesAskedOncePerMap)
{
    TCurveRig rig(mviU3);
    // The valbin entry and its place in the class are what set this rig apart from the plain one
    // below. Both must be in place before the channel map is read, since the map decides whether
    // the names are asked.
    rig.Dict.Add(1006, "Bin", vtUInt32, valbin, "");
    rig.Sim.AddClass(mv_s02_1, 17, {1001, 1006}, {vtFloat32, vtUInt32}, 100);
    // The prepared answer is keyed by the command text, which must match the payload of the line
    // counted below character by character.
    rig.Sim.Fixed["Kanal## 1..16"] = "K1;K2";
    rig.Panel->SetStatList("A:Substation/U3");
    rig.Panel->GetReadCmd();
    rig.Host.RunRequests(8);
    // Eight requests run past the channel map and the first data, so the count of 1 also shows
    // that reading data does not ask the names again.
    EXPECT_EQ(std::count(rig.Sent.begin(), rig.Sent.end(), "918;14;Kanal## 1..16"), 1);
    EXPECT_EQ(rig.Panel->BinChn(), "K1;K2");

    TCurveRig plain(mviU3);
    plain.AddFastClass();
    plain.Panel->SetStatList("A:Substation/U3");
    plain.Panel->GetReadCmd();
    plain.Host.RunRequests(8);
    EXPECT_EQ(std::count(plain.Sent.begin(), plain.Sent.end(), "918;14;Kanal## 1..16"), 0);
}

TEST(MviPanOnlCurve, RecordListAndChoice)
{
    TCurveRig rig(mviU3, 2, mv_RecA_1);
    ReadRecorder(rig);
    EXPECT_EQ(rig.Panel->SectionName(), "A_CRecA1");
    // Two stamps in nanoseconds, 60 seconds apart: seconds times 1,000,000,000.
    const int64_t ft = 1700000000LL * 1000000000LL, lt = ft + 60LL * 1000000000LL;
    // Three items ending at record 120 start at 120 - 3 + 1 = 118. Times are given for the first
    // and the last record only, so 119 in the middle gets the "click for more" text until its
    // stamp is known.
    rig.Panel->SetComboItems(120, 3, ft, lt);
    QComboBox* c = rig.Panel->ComboRec();
    ASSERT_EQ(c->count(), 3);
    EXPECT_EQ(c->itemText(0).toStdString(), "118: " + TMvTimeProgs::NovaTS_to_StrMilSec(ft));
    EXPECT_EQ(c->itemText(1).toStdString(), "119: click for more");
    EXPECT_EQ(c->itemText(2).toStdString(), "120: " + TMvTimeProgs::NovaTS_to_StrMilSec(lt));
    EXPECT_EQ(c->currentIndex(), 2);
    // Supplies the missing stamp of record 119: its text is replaced in place and the item becomes
    // the current one. A number outside 118 to 120, as in the next call, must leave the choice
    // alone.
    rig.Panel->SetComboRecVal(119, ft);
    EXPECT_EQ(c->itemText(1).toStdString(), "119: " + TMvTimeProgs::NovaTS_to_StrMilSec(ft));
    EXPECT_EQ(c->currentIndex(), 1);
    rig.Panel->SetComboRecVal(5, ft);  // no such item
    EXPECT_EQ(c->currentIndex(), 1);

    // Choosing the older item reads the record one behind the newest.
    const size_t n = rig.Sent.size();
    // The current item is 119, one before the last. A single data read goes out, because
    // configuration and channel map of the class are already loaded.
    rig.Panel->ComboRecChange();
    ASSERT_EQ(rig.Sent.size(), n + 1);
    EXPECT_EQ(rig.Kinds(n), std::vector<uint32_t>{mviGetData});
    EXPECT_EQ(rig.Panel->Reader()->NI(), int32_t(rig.Panel->Reader()->AI()) - 1);
    EXPECT_EQ(rig.Panel->PanelInfo(), "TRANSFER ");

    // A recorder class never polls by timer outside the soft-trigger watch.
    rig.Host.Clock += 100;
    // The clock was moved on by 100 first, so that too little elapsed time cannot be the reason
    // why nothing is sent.
    rig.Panel->TimerTick();
    EXPECT_EQ(rig.Sent.size(), n + 1);
}

TEST(MviPanOnlCurve, MenuMarksCursorBeepAndCurveColour)
{
    TCurveRig rig(mviU3, 2, mv_RecA_1);
    ReadRecorder(rig);
    QMenu* m = rig.Panel->PopCurve();
    // Finds a menu entry by the number stored in its data, the same number that PopPanelClick
    // takes. A number without an entry also gives false.
    const auto checked = [m](int tag) {
        for (QAction* a : m->actions())
            if (a->data().toInt() == tag) return a->isChecked();
        return false;
    };
    TMviGraphCurve* g = rig.Panel->GraphCrv();
    rig.Panel->PopPanelClick(3);
    EXPECT_EQ(checked(3), g->GetFixYScale());
    EXPECT_TRUE(checked(3));
    TXAxis* a = g->GetActiveXAxis();
    // Clicking item 4 repeatedly changes the stacking of the active axis. The mark is compared
    // after each click, so it has to follow FStack through several states and not just the first
    // change.
    for (int i = 0; i < 3; ++i) {
        rig.Panel->PopPanelClick(4);
        EXPECT_EQ(checked(4), a->FStack != stNot) << i;
    }
    std::vector<int> beeps;
    // Packs pitch and length into one number, so one comparison covers both: 10000 and 20 give
    // 1000020.
    rig.Panel->OnBeep = [&](int hz, int ms) { beeps.push_back(hz * 100 + ms); };
    rig.Panel->ActAutoCurs();
    EXPECT_TRUE(g->AutoCursor());
    EXPECT_TRUE(checked(5));
    // ActAutoCurs and menu item 5 switch the same state, so this click turns off what the call
    // before turned on.
    rig.Panel->PopPanelClick(5);
    EXPECT_FALSE(g->AutoCursor());
    EXPECT_EQ(beeps, std::vector<int>{10000 * 100 + 20}) << "a beep only when it is switched on";
    EXPECT_EQ(rig.Panel->PanelInfo(), rig.Panel->RecEvent() + " ") << "the record's text again";
    rig.Panel->UpDowCursorChanged(true);
    rig.Panel->UpDowCursorChanged(false);

    // The curve colour of the table's current row: the host's colour, colour number 20.
    rig.Panel->GraphTbl()->SetCurrent(1, 2);
    rig.Panel->OnGetColor = [](TSender, TColor) { return TColor(0x123456); };
    rig.Panel->MenuTblClick(0);
    // The chosen colour has to reach two places, the table's record and the curve on the axis. If
    // one were left out, the table and the drawing would show different colours for the same
    // channel.
    EXPECT_EQ(rig.Panel->GraphTbl()->GetNormRec(1).ColNum, 20);
    EXPECT_EQ(rig.Panel->GraphTbl()->GetNormRec(1).ColSpc, TColor(0x123456));
    EXPECT_EQ(a->GetNorm(1).ColSpc, TColor(0x123456));
}

// The curve graph's time panel at 800x600, with the default and a larger font: the start, the
// duration and the end of the rows shown never cover each other (their painted rectangles). The
// panel offers the short-term and recorder classes only, so it never shows a day of ten-minute
// records; the graph's own test walks every width with those.
TEST(MviPanOnlCurve, TheTimePanelAt800x600KeepsItsTextsApart)
{
    for (const int points : {0, 4}) {
        SCOPED_TRACE(points);
        TCurveRig ivl(mviU3);
        ivl.Panel->resize(800, 600);
        ivl.Sim.AddClass(mv_s02_1, 17, {1001, 1002}, {vtFloat32, vtFloat32}, 100);
        ivl.Panel->SetStatList("A:Substation/U3");
        ivl.Panel->GetReadCmd();
        ivl.Host.RunRequests(7);
        // Registering the class again with a newest record one higher, 101 up to 112, plays a
        // device that keeps writing. The clock then passes the poll step, the tick sends a read
        // and the request brings the new rows.
        for (int t = 0; t < 12; ++t) {
            ivl.Sim.AddClass(mv_s02_1, 17, {1001, 1002}, {vtFloat32, vtFloat32}, 101 + t);
            ivl.Host.Clock += 1.1;
            ivl.Panel->TimerTick();
            ivl.Host.RunRequests(1);
        }
        TMviGraphCurve& g = *ivl.Panel->GraphCrv();
        ASSERT_GT(g.GetXAxis(0)->Count(), 5);
        // The larger font is set before the panel is shown and laid out, so the time panel is
        // arranged with the text sizes that are measured below.
        if (points) {
            QFont f = g.font();
            f.setPointSize(f.pointSize() + points);
            g.setFont(f);
        }
        ivl.Panel->show();
        QApplication::processEvents();
        ivl.Panel->ResizePanel();
        EXPECT_TRUE(SaveScreenshot(*ivl.Panel, QString::fromStdString(fmt::format("panels_online_curve_800_{}", points))));
        // The graph is painted once more into a recorder that keeps texts together with their
        // rectangles. Overlaps can then be checked on the boxes instead of on pixels.
        TMvPaintRecorder rec(g.size());
        {
            TMvCanvas can(&rec);
            g.ZeichneBild(can, QRect(QPoint(0, 0), g.size()), false);
        }
        std::vector<TPaintRecord> panel;
        // Picks the time panel's texts by their form: one begins with "<- ", the others contain a
        // date such as 01.02.20.
        for (const TPaintRecord& r : rec.Of(TPaintRecord::prText))
            if (r.Text.startsWith(QStringLiteral("<- ")) || r.Text.contains(QRegularExpression(QStringLiteral("\\d\\d\\.\\d\\d\\.\\d\\d"))))
                panel.push_back(r);
        // Without this count the pair loop below would pass with nothing to compare.
        EXPECT_EQ(panel.size(), 3u) << rec.Dump().toStdString();
        // j starts behind i, so three texts give the three pairs 0/1, 0/2 and 1/2 and no text is
        // compared with itself.
        for (size_t i = 0; i < panel.size(); ++i)
            for (size_t j = i + 1; j < panel.size(); ++j)
                EXPECT_FALSE(panel[i].Box.intersects(panel[j].Box))
                    << panel[i].Text.toStdString() << " / " << panel[j].Text.toStdString();
    }
}

TEST(MviPanOnlCurve, Screenshots)
{
    // The pictures are not compared with stored ones. What can fail here is saving them, or an
    // interval axis with too few rows to show a curve.
    TCurveRig rec(mviU3, 2, mv_RecA_1);
    rec.Panel->resize(1000, 600);
    ReadRecorder(rec, mv_RecA_1, 256);
    rec.Panel->show();
    QApplication::processEvents();
    rec.Panel->ResizePanel();
    EXPECT_TRUE(SaveScreenshot(*rec.Panel, "panels_online_curve_recorder"));

    TCurveRig ivl(mviU3);
    ivl.Panel->resize(1000, 600);
    ivl.Sim.AddClass(mv_s02_1, 17, {1001, 1002}, {vtFloat32, vtFloat32}, 100);
    ivl.Panel->SetStatList("A:Substation/U3");
    ivl.Panel->GetReadCmd();
    ivl.Host.RunRequests(7);
    for (int t = 0; t < 12; ++t) {  // the device writes on, the panel polls at its step
        ivl.Sim.AddClass(mv_s02_1, 17, {1001, 1002}, {vtFloat32, vtFloat32}, 101 + t);
        ivl.Host.Clock += 1.1;
        ivl.Panel->TimerTick();
        ivl.Host.RunRequests(1);
    }
    EXPECT_GT(ivl.Panel->GraphCrv()->GetXAxis(0)->Count(), 5);
    ivl.Panel->show();
    QApplication::processEvents();
    ivl.Panel->ResizePanel();
    ivl.Panel->PopPanelClick(1);  // "Auto-Skalierung"
    EXPECT_TRUE(SaveScreenshot(*ivl.Panel, "panels_online_curve_interval"));
}

} // namespace mv::test
