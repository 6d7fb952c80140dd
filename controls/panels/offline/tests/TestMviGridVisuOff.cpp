// The offline visualisation grid against a device ring of the older devices: the class
// availability, the walk from configuration and channel map to the data records, the rows it
// fills, the ends of a read and the export through the host's file dialog.
#include "MviGridVisuOff.h"

#include "MviAnswerBuilder.h"
#include "MviPanel.h"
#include "MviTabCtrl.h"

#include "MviClassReader.h"
#include "MvGlobalInfo.h"
#include "MvIniFile.h"
#include "MvQtText.h"
#include "MvQtTestSupport.h"
#include "MvTestSupport.h"
#include "MyItemList.h"
#include "SQLunit.h"

#include <QMenu>
#include <QPushButton>
#include <QTabBar>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>

namespace mv {
namespace {

// Index i is stamped this plus 600 * i seconds. Index 31 is 18,600 s later, 03:23:20 UTC on the
// next day; the grid shows 04:23:20, one hour ahead of UTC.
constexpr int64_t CStartVisu = 1700000000;  // 2023-11-14 22:13:20 UTC

// The host of the grid: it runs every line the grid hands it on one data class of a device
// (configuration, channel map, ring of records) and offers the answer back with the line's
// handle and kind.
struct TVisuOffHost {
    test::TMviDeviceClass Dev;
    std::string Avail;  // the class-availability answer
    // Lines already answered, in order; a line still in Pending is not among them.
    std::vector<TDevCmdLine> Lines;
    // Raw lines the grid has asked for and not yet got an answer to. Tests clear it to drop
    // requests and then hand the grid an answer of their own.
    std::vector<std::string> Pending;
    // Format and arguments joined by "|", with the placeholders left unfilled. Colours gets its
    // entry in the same call, so equal positions belong together.
    std::vector<std::string> Errors;
    std::vector<TColor> Colours;
    TMviGridVisuOff* Grid = nullptr;

    explicit TVisuOffHost(test::TMviDeviceClass dev) : Dev(std::move(dev)) {}

    // The callbacks keep a pointer to this host, so the grid may use them only while the host
    // lives. Attaching another host to the same grid replaces them.
    void Attach(TMviGridVisuOff& g)
    {
        Grid = &g;
        g.OnReqData = [this](TSender, TStatKenn, const std::string& t, uint64_t page) {
            EXPECT_EQ(page, 77u);
            Pending.push_back(t);
        };
        g.OnError = [this](TSender, const std::string&, const std::string& e, const std::vector<std::string>& a,
                           TColor c) {
            std::string s = e;
            for (const auto& x : a) s += "|" + x;
            Errors.push_back(s);
            Colours.push_back(c);
        };
        g.TabSheet = 77;
        // A constant clock: whatever the grid derives from TickMs sees no time pass.
        g.TickMs = [] { return uint64_t(5000); };
    }
    // Answers in place of the ring's, for kinds it does not serve.
    std::function<std::string(const TDevCmdLine&)> Other;

    std::string Answer(const TDevCmdLine& l) const
    {
        // Once set, Other gets every kind, the availability question included, so Avail and Dev
        // are then unused unless Other uses them.
        if (Other) return Other(l);
        switch (l.Kind) {
        case mviInfo: return Avail;
        case mviGetConf: return Dev.ConfAnswer();
        case mviGetChMap: return Dev.MapAnswer();
        case mviGetData: return Dev.ReadAnswer(l.Payload);
        default: return {};
        }
    }
    // Runs the pending lines and those they cause, at most `rounds` lines.
    int Run(int rounds = 1000)
    {
        int n = 0;
        while (!Pending.empty() && n < rounds) {
            // Copied and removed before the answer is delivered, because SetValueByHdl can call
            // OnReqData and so append to Pending, which may move its elements. The limit on rounds
            // ends the loop even if the grid keeps asking.
            const std::string t = Pending.front();
            Pending.erase(Pending.begin());
            TDevCmdLine l;
            EXPECT_TRUE(ParseDevCmdLine(t, l)) << t;
            Lines.push_back(l);
            EXPECT_TRUE(Grid->SetValueByHdl(Answer(l), l.Handle, l.Kind));
            ++n;
        }
        return n;
    }
    std::vector<TDevCmdLine> LinesOfKind(uint32_t k) const
    {
        std::vector<TDevCmdLine> r;
        for (const auto& l : Lines)
            if (l.Kind == k) r.push_back(l);
        return r;
    }
};

class MviGridVisuOff : public ::testing::Test {
protected:
    void SetUp() override
    {
        test::TestApp();
        // The style colours the program sets at start.
        FSavedEnd = FGlobal.StyleEndCol;
        // A global shared with other tests; TearDown puts the saved colour back.
        FGlobal.StyleEndCol = clWhite;
        CreateSQLSyntax("MySQL");
        // The same IDs and types as the channels of Ring(), so that the grid finds a symbol for
        // each channel of the map.
        Dict.Add(1001, "U1", vtFloat32);
        Dict.Add(1002, "U2", vtFloat32);
        Dict.Add(1003, "Umax", vtExtreme);
        Window = std::make_unique<QWidget>();
        Window->resize(900, 520);
        // The window is the Qt parent and deletes the grid, hence the raw pointer.
        Grid = new TMviGridVisuOff(Window.get());
    }
    void TearDown() override
    {
        // Takes the grid with it, before the global colour changes back.
        Window.reset();
        FGlobal.StyleEndCol = FSavedEnd;
    }

    // A grid of station A on a device of variant mviU3 (firmware 4), configured for `cls`.
    void Configure(TVisuOffHost& host, TDataClass cls = mv_10m_1)
    {
        // Callbacks, version and dictionary are in place before SetVisuValues configures the grid
        // with them.
        host.Attach(*Grid);
        Grid->StatKenn = 1;
        Grid->MvVerNum = test::MviVersion("4.2.20");
        Grid->OnGetMessPtr = Dict.Callback();
        TMviVisuOfflineStyle st = CMviVisuOfflineStyle;
        st.DefCls = cls;
        Grid->SetVisuValues(st, 0, 0);
    }
    // The availability answer of a device whose classes with device numbers `nums` have 3
    // channels and 20 records.
    static std::string Avail(const std::vector<int>& nums)
    {
        // Field n - 1 belongs to device number n, so numbers must lie in 1 to 20. Avail({3}) has
        // "3" as third field of the channel line and "20" as third field of the block size line,
        // with "0" elsewhere.
        std::vector<std::string> ch(20, "0"), bs(20, "0");
        for (int n : nums) {
            ch[size_t(n - 1)] = "3";
            bs[size_t(n - 1)] = "20";
        }
        std::string a, b;
        for (size_t i = 0; i < ch.size(); ++i) {
            a += (i ? ";" : "") + ch[i];
            b += (i ? ";" : "") + bs[i];
        }
        return a + "\r\n" + b;
    }
    static test::TMviDeviceClass Ring(uint32_t upto = 50)
    {
        // A ring of 20 records of 40 bytes with class handle 17. It holds the 20 indexes up to
        // `upto`: 31 to 50 by default, with index i at slot i % 20.
        test::TMviDeviceClass d(true, 20, 40, 17, {1001, 1002, 1003}, {vtFloat32, vtFloat32, vtExtreme});
        d.WriteUpto(upto, CStartVisu, 600);
        return d;
    }
    // Starts a read of the selected tab's class.
    void Start(TVisuOffHost& host)
    {
        // The availability has to be answered first, since the tabs are locked until then and take
        // their classes from it. On return the lines for configuration and channel map are pending
        // but not run, so the test decides how far the read goes.
        host.Avail = Avail({3});
        Grid->GetReadCmd();
        host.Run();
        Grid->BtnStartClick();
    }

    test::TMviTestDict Dict;
    std::unique_ptr<QWidget> Window;
    TMviGridVisuOff* Grid = nullptr;
    TColor FSavedEnd = 0;
};

TEST_F(MviGridVisuOff, ClassAvailabilityShowsTheMarkedClasses)
{
    TVisuOffHost host(Ring());
    Configure(host);
    EXPECT_EQ(Grid->TabCap().size(), 21u);
    EXPECT_EQ(Grid->TabCap()[5], "10-Minuten-Mittel/Extrem");
    EXPECT_EQ(Grid->TabCap().back(), "EN 50160-Ereignisse Ltg.2");
    // Locked until the availability answer has come.
    EXPECT_FALSE(Grid->TabSelect()->isEnabled());

    // The command is not returned but goes out through OnReqData, as a line of handle, kind and
    // payload separated by ";".
    EXPECT_EQ(Grid->GetReadCmd(), "");
    ASSERT_EQ(host.Pending.size(), 1u);
    EXPECT_EQ(host.Pending[0], std::to_string(Grid->ToolHandle()) + ";13;A: mviChNum## *,mviBSIZE## *");

    struct Case {
        const char* name;
        std::string answer;
        std::vector<std::string> tabs;
        std::vector<TDataClass> objs;
    };
    const std::vector<Case> cases = {
        {"only the 10-minute class", Avail({3}), {"10-Minuten-Mittel/Extrem"}, {mv_10m_1}},
        {"10 minutes and events of both bus bars", Avail({3, 9, 18}),
         {"10-Minuten-Mittel/Extrem", "EN 50160-Ereignisse", "EN 50160-Ereignisse Ltg.2"},
         {mv_10m_1, mv_Evt_1, mv_Evt_2}},
        // A recorder A has channels but is no class of the grid.
        {"recorder A only", Avail({6}), {}, {}},
        // Non-numbers and missing block sizes mark nothing (never a field -1).
        {"a non-number", "x;x;3\r\nx;x;abc", {}, {}},
        {"no block sizes", "3;3;3", {}, {}},
        {"empty", "", {}, {}},
    };
    // All cases run on the same grid, so each also checks that the marks of the case before are
    // gone: after three tabs the answer for number 6 alone must bring back all 21 titles.
    for (const Case& c : cases) {
        host.Avail = c.answer;
        Grid->GetReadCmd();
        host.Run();
        EXPECT_TRUE(Grid->TabSelect()->isEnabled()) << c.name;
        EXPECT_EQ(Grid->TabClasses(), c.objs) << c.name;
        const int shown = Grid->TabSelect()->TabCount();
        if (c.tabs.empty()) {
            EXPECT_EQ(shown, 21) << c.name << ": every title when none is marked";
        } else {
            ASSERT_EQ(shown, int(c.tabs.size())) << c.name;
            for (int i = 0; i < shown; ++i) EXPECT_EQ(Grid->TabSelect()->TabCaption(i), c.tabs[size_t(i)]) << c.name;
        }
        EXPECT_FALSE(Grid->InTransfer()) << c.name << ": choosing the tabs starts no read";
    }
    // The grid's own class is selected among the shown tabs.
    host.Avail = Avail({1, 3});
    Grid->GetReadCmd();
    host.Run();
    // Numbers 1 and 3 give tabs 0 and 1. The style's class mv_10m_1 has device number 3, hence
    // index 1.
    EXPECT_EQ(Grid->TabSelect()->TabIndex(), 1);
    EXPECT_FALSE(Grid->InTransfer());
    Grid->TabSelect()->resize(600, 25);
    EXPECT_TRUE(test::SaveScreenshot(*Grid->TabSelect(), "panels_offline_tabs"));
    // Answers for another handle are not taken.
    EXPECT_FALSE(Grid->SetValueByHdl(Avail({}), Grid->ToolHandle() + 1, mviInfo));
    // Had the grid taken the foreign answer, which marks no class, it would show 21 titles instead
    // of the two.
    EXPECT_EQ(Grid->TabSelect()->TabCount(), 2);
}

// A field of the availability answer finds its class only through the variant in MvVerNum. Seven
// marked fields therefore leave the class list empty, and the tabs fall back to all titles. The
// grid is set up by hand here because Configure would set version 4.2.20.
TEST_F(MviGridVisuOff, VariantWithoutClassNumbersMarksNothing)
{
    TVisuOffHost host(Ring());
    host.Attach(*Grid);
    Grid->MvVerNum = test::MviVersion("9.1.20");  // no variant: no class has a number
    Grid->SetVisuValues(CMviVisuOfflineStyle, 0, 0);
    host.Avail = Avail({1, 2, 3, 4, 5, 8, 9});
    Grid->GetReadCmd();
    host.Run();
    EXPECT_TRUE(Grid->TabClasses().empty());
    EXPECT_EQ(Grid->TabSelect()->TabCount(), 21);
}

TEST_F(MviGridVisuOff, TenMinuteClassIsReadRecordByRecord)
{
    TVisuOffHost host(Ring());
    Configure(host);
    Start(host);
    EXPECT_TRUE(Grid->InTransfer());
    EXPECT_EQ(Grid->StartButton()->text(), "Stopp");
    EXPECT_FALSE(Grid->TabSelect()->isEnabled());
    // A provisional count; the channel map later sets the real one, here 21.
    EXPECT_EQ(Grid->Table().RowCount(), 33) << "rows before the channel map";
    EXPECT_EQ(Grid->LampColor(), clYellow);
    // Configuration and map are asked for together; data requests follow only after both answers.
    ASSERT_EQ(host.Pending.size(), 2u);
    const std::string h = std::to_string(Grid->ToolHandle());
    EXPECT_EQ(host.Pending[0], h + ";22;A: fsp# mvi.3,A: FREAD. mvic.3 0 *");
    EXPECT_EQ(host.Pending[1], h + ";23;A: FREAD. mvim.3 0 *");

    host.Run();
    EXPECT_FALSE(Grid->InTransfer());
    EXPECT_EQ(Grid->StartButton()->text(), "Start");
    EXPECT_TRUE(Grid->TabSelect()->isEnabled());
    const auto data = host.LinesOfKind(mviGetData);
    // Index 50 lies at slot 50 % 20 = 10, so the next slot, 11, holds the oldest record, 31. The
    // request names the slot times 32768: 11 * 32768 = 360448.
    ASSERT_EQ(data.size(), 20u) << "records 31 .. 50 of a ring of 20, one request each";
    // The first request starts at the first index: slot 11 (index 31).
    EXPECT_EQ(data[0].Payload, "A: mviAbsIndex# 3,FREAD. mvi.3 360448 3");
    EXPECT_EQ(Grid->RecNum(), 20);

    const TVisuOffTable& t = Grid->Table();
    // 20 records and the header row; the columns are one for label and time and one for each of
    // the three channels.
    ASSERT_EQ(t.RowCount(), 21) << "the object's row count + 1";
    ASSERT_EQ(t.ColCount(), 4);
    EXPECT_EQ(t.Cell(0, 0), "ITEMS=21");
    EXPECT_EQ(t.Cell(1, 0), "U1");
    EXPECT_EQ(t.Cell(3, 0), "TS;Umax");
    // Index 31 carries a status flag, index 32 none.
    EXPECT_EQ(t.Cell(0, 1), "No=1 2023-11-15 04:23:20.000 [Status=0000000000000010]");
    EXPECT_EQ(t.Cell(0, 2), "No=2/32 2023-11-15 04:33:20.000");
    // The ring's values are ten times the index plus the channel's position: index 32 gives 320,
    // 321 and 322, and index 50 in the last row gives 500. The extreme value also carries its own
    // time, half a second before the record's.
    EXPECT_EQ(t.Cell(1, 2), "320");
    EXPECT_EQ(t.Cell(2, 2), "321");
    EXPECT_EQ(t.Cell(3, 2), "2023-11-15 04:33:19.500;322");
    EXPECT_EQ(t.Cell(1, 20), "500") << "the last row holds the newest record";
    EXPECT_EQ(Grid->PanelInfo().substr(0, 6), "READY:");
    // The newest record, index 50, is 30,000 s after the start: 06:33:20 UTC, shown as 07:33:20.
    EXPECT_EQ(host.Errors.back(), "%s: %s %s/%s|READY||2023-11-15 07:33:20.000|2023-11-15 07:33:20.000");
    EXPECT_EQ(host.Colours.back(), clGreen);
    EXPECT_EQ(Grid->GetPrintStr(), "[10-Minuten-Mittel/Extrem] Hdl:17 ChNum:3 BSize:20");
    EXPECT_TRUE(test::SaveScreenshot(*Window, "panels_offline_grid"));
}

// The ring is the one of the ten-minute test, but this class begins at 31 + 5 = 36, leaving out
// the five oldest records. Slot 36 % 20 = 16 gives 16 * 32768 = 524288 in the request.
TEST_F(MviGridVisuOff, ShortTermClassStartsFiveBehindTheFirstIndex)
{
    TVisuOffHost host(Ring());
    Configure(host, mv_3s_1);
    host.Avail = Avail({2});
    Grid->GetReadCmd();
    host.Run();
    ASSERT_EQ(Grid->TabClasses(), std::vector<TDataClass>{mv_3s_1});
    Grid->BtnStartClick();
    // Configuration, map and one record.
    host.Run(3);
    const auto data = host.LinesOfKind(mviGetData);
    ASSERT_EQ(data.size(), 1u);
    // First index 11 + 5 = slot 16 (index 36).
    EXPECT_EQ(data[0].Payload, "A: mviAbsIndex# 2,FREAD. mvi.2 524288 3");
    EXPECT_EQ(Grid->Table().Cell(0, 1).substr(0, 8), "No=1/36 ");
}

TEST_F(MviGridVisuOff, RecordWithoutFlagsShowsRowAndNextIndex)
{
    // A ring of 20 up to index 3053: the oldest record held is 3034, the twelfth 3045.
    TVisuOffHost host(Ring(3053));
    Configure(host);
    Start(host);
    host.Run(2);
    ASSERT_EQ(host.Pending.size(), 1u);
    EXPECT_EQ(Grid->MviVal()->NI(), 3034);
    // Drops the grid's own request, so that the answer built below takes its place.
    host.Pending.clear();
    // One answer of twelve records, none with status flags.
    TBytes recs;
    // Twelve records of 40 bytes in a row make one answer of 480 bytes, where the host would send
    // one record per request. The grid has to split them by the record size and give each its own
    // row.
    for (uint32_t i = 3034; i <= 3045; ++i) {
        std::vector<test::TMviChanVal> vals(3);
        vals[0].Flt = float(i);
        vals[1].Flt = 1.5f;
        vals[2].Typ = vtExtreme;
        vals[2].Flt = 2.0f;
        vals[2].Stamp = test::MviStampUTC(CStartVisu + 600 * int64_t(i) - 1, 0, 4, 0);
        const TBytes r = test::MviRecordBytes(17, 0, test::MviStampUTC(CStartVisu + 600 * int64_t(i), 0, 4, 0), vals, 40);
        recs.insert(recs.end(), r.begin(), r.end());
    }
    ASSERT_TRUE(Grid->SetValueByHdl(test::MviDataText(3053, recs, true), Grid->ToolHandle(), mviGetData));
    EXPECT_EQ(Grid->RecNum(), 12);
    EXPECT_EQ(Grid->CurrentLn(), 13);
    EXPECT_EQ(Grid->Table().Cell(0, 12), "No=12/3045 2023-12-06 02:43:20.000");
    EXPECT_EQ(Grid->Table().Cell(1, 12), "3045");
    EXPECT_EQ(Grid->Table().Cell(2, 12), "1.5");
    EXPECT_EQ(Grid->PanelInfo().substr(0, 6), "READ: ") << "the next request follows";
}

TEST_F(MviGridVisuOff, ReadEndsAtStoppAndAtTheLastRow)
{
    {
        TVisuOffHost host(Ring());
        Configure(host);
        Start(host);
        host.Run(4);  // configuration, map, two records
        // The press comes while the third data request is under way. The button changes at once,
        // but the request is still answered, which makes three data lines in all and no fourth.
        Grid->BtnStartClick();
        EXPECT_EQ(Grid->StartButton()->text(), "Start");
        EXPECT_EQ(host.Pending.size(), 1u) << "the outstanding request is answered";
        host.Run();
        EXPECT_FALSE(Grid->InTransfer());
        EXPECT_EQ(host.LinesOfKind(mviGetData).size(), 3u);
        EXPECT_EQ(Grid->PanelInfo().substr(0, 6), "READY:");
    }
    // The callback points to the host that has just been destroyed; the next Attach sets a new
    // one.
    Grid->OnError = nullptr;
    {
        // The device writes on while the table fills: the read stops at the last row and says
        // that the table is full.
        TVisuOffHost host(Ring());
        // Attaching is enough: the grid keeps its style and classes from the first read, so no
        // availability answer is needed again.
        host.Attach(*Grid);
        Grid->BtnStartClick();
        // Configuration, map and 19 records, indexes 31 to 49. When the device then writes up to
        // 53, the ring holds 34 to 53. Index 50 is still there and takes row 20, the last one, and
        // 51 to 53 find no room.
        host.Run(2 + 19);
        host.Dev.WriteUpto(53, CStartVisu, 600);
        host.Run();
        EXPECT_FALSE(Grid->InTransfer());
        EXPECT_EQ(host.LinesOfKind(mviGetData).size(), 20u);
        EXPECT_EQ(Grid->Table().Cell(1, 20), "500");
        EXPECT_EQ(Grid->PanelInfo().substr(0, 13), "TRUNCATED: 20") << Grid->PanelInfo();
        EXPECT_EQ(Grid->StartButton()->text(), "Start");
    }
}

TEST_F(MviGridVisuOff, BrokenAnswersAreReportedAndKeepTheTable)
{
    TVisuOffHost host(Ring());
    Configure(host);
    Start(host);
    host.Run(2);
    host.Run(1);  // the first record
    const std::string first = Grid->Table().Cell(1, 1);
    ASSERT_EQ(first, "310");

    // A record of another class handle, a short record and a non-numeric value.
    const uint64_t h = Grid->ToolHandle();
    std::vector<test::TMviChanVal> vals(3);
    // A value that is not a number in an otherwise complete record: the cell stays empty, the
    // second channel is shown and the read goes on with the next request.
    vals[0].Flt = std::nanf("");
    vals[1].Flt = 7.5f;
    vals[2].Typ = vtExtreme;
    vals[2].Flt = 1.0f;
    vals[2].Stamp = test::MviStampUTC(CStartVisu, 0, 4, 0);
    const TBytes rec = test::MviRecordBytes(17, 0, test::MviStampUTC(CStartVisu + 600 * 32, 0, 4, 0), vals, 40);
    // Removes the request under way; the test answers it by hand.
    host.Pending.clear();
    ASSERT_TRUE(Grid->SetValueByHdl(test::MviDataText(50, rec, true), h, mviGetData));
    EXPECT_EQ(Grid->Table().Cell(1, 2), "") << "no number is shown as missing, not as 0 or -1";
    EXPECT_EQ(Grid->Table().Cell(2, 2), "7.5");
    EXPECT_EQ(Grid->Table().Cell(1, 1), first);
    ASSERT_EQ(host.Pending.size(), 1u);
    host.Pending.clear();

    // Half of the 40 bytes a record needs. Unlike a missing value this ends the transfer, and the
    // error names both lengths, while the rows read before stay in the table.
    const TBytes shortRec(rec.begin(), rec.begin() + 20);
    ASSERT_TRUE(Grid->SetValueByHdl(test::MviDataText(50, shortRec, true), h, mviGetData));
    EXPECT_FALSE(Grid->InTransfer());
    EXPECT_NE(std::find_if(host.Errors.begin(), host.Errors.end(),
                           [](const std::string& e) { return e.find("IST=20 < SOLL=40") != std::string::npos; }),
              host.Errors.end());
    EXPECT_EQ(Grid->Table().Cell(1, 1), first) << "nothing shown is lost";
    EXPECT_EQ(Grid->Table().Cell(2, 2), "7.5");
}

TEST_F(MviGridVisuOff, FailedConfigurationWaitsForStopp)
{
    TVisuOffHost host(Ring());
    Configure(host);
    host.Avail = Avail({3});
    Grid->GetReadCmd();
    host.Run();
    Grid->BtnStartClick();
    // Both requests are dropped and answered by hand, first with a configuration that cannot be
    // analysed and then with a good map. The map is reported as failed too, because the
    // configuration before it failed.
    host.Pending.clear();
    const uint64_t h = Grid->ToolHandle();
    Grid->SetValueByHdl("80\r\n0102", h, mviGetConf);
    Grid->SetValueByHdl(host.Dev.MapAnswer(), h, mviGetChMap);
    EXPECT_EQ(host.Errors.at(0), "%s_AnalyseConfig|C10m1");
    EXPECT_EQ(host.Colours.at(0), FGlobal.GetColorRed());
    EXPECT_EQ(host.Errors.at(1), "%s_AnalyseChMap|C10m1");
    EXPECT_TRUE(Grid->InTransfer()) << "no further request; the user ends it";
    EXPECT_TRUE(host.Pending.empty());
    // Still the provisional count, as no map was accepted.
    EXPECT_EQ(Grid->Table().RowCount(), 33);
    // No answer is outstanding, so the press alone has to end the transfer; the next one asks for
    // configuration and map again.
    Grid->BtnStartClick();
    EXPECT_FALSE(Grid->InTransfer());
    Grid->BtnStartClick();
    EXPECT_TRUE(Grid->InTransfer()) << "the next press starts again";
    EXPECT_EQ(host.Pending.size(), 2u);
}

// Until the channel map tells the real size, the number of rows depends on the kind of class: 65
// for events, 11 for recorder C and 33 for the two-hour class.
TEST_F(MviGridVisuOff, RowsBeforeTheMapByObject)
{
    struct Case {
        TDataClass cls;
        int devNum;
        int rows;
    };
    for (const Case& c : std::vector<Case>{{mv_Evt_1, 9, 65}, {mv_RecC_1, 8, 11}, {mv_2h_1, 4, 33}}) {
        TVisuOffHost host(Ring());
        // The grid is configured once, in the first round; later rounds only attach their new host
        // and select their class through the availability answer.
        if (!Grid->TabSelect()) Configure(host);
        host.Attach(*Grid);
        // The round before left its read waiting for two answers that its host can no longer give.
        // It has to be ended first, or the press below would stop that read instead of starting a
        // new one.
        if (Grid->InTransfer()) Grid->BtnStartClick();
        host.Avail = Avail({c.devNum});
        Grid->GetReadCmd();
        host.Run();
        Grid->BtnStartClick();
        EXPECT_EQ(Grid->Table().RowCount(), c.rows) << int(c.cls);
        EXPECT_EQ(Grid->MviVal()->MvCls(), c.cls);
        EXPECT_EQ(host.Pending.size(), 2u);
    }
}

TEST_F(MviGridVisuOff, RecorderCFillsOneRowPerChannel)
{
    Dict.Add(2001, "h_u1", vtFloat32);
    Dict.Add(2002, "h_u2", vtFloat32);
    Dict.Add(39936 + 1, "u1h3", vtFloat32);
    // The record size is 28 bytes plus 4 bytes for each of five orders of two channels, 68 in all.
    // The ring of four holds indexes 38 to 41.
    test::TMviRecDevice dev{.IndexSize = 28 + 4 * 2 * 5, .Ring = 4, .AbsIdx = 41, .IDs = {2001, 2002}};
    TVisuOffHost host(Ring());
    host.Other = [&](const TDevCmdLine& l) -> std::string {
        switch (l.Kind) {
        case mviInfo: return Avail({8});
        case mviGetConf: return dev.Conf("2\r\n5\r\n");
        case mviGetChMap: return dev.Map();
        default: {
            // The record at the slot asked for: ring of 4 up to index 41.
            std::istringstream in(l.Payload);
            std::vector<std::string> tok;
            for (std::string x; in >> x;) tok.push_back(x);
            // The last but one word of the request is the slot times 32768, so 65536 means slot 2.
            const uint32_t slot = uint32_t(std::stoul(tok.at(tok.size() - 2))) / 32768;
            // Index 41 lies at slot 41 % 4 = 1, and the bracket counts how many records the asked
            // slot is older. Slot 2 gives (1 + 4 - 2) % 4 = 3 and so index 38, slot 1 gives 0 and
            // index 41. The added 4 keeps the unsigned difference from going below zero.
            const uint32_t idx = 41 - (41 % 4 + 4 - slot) % 4;
            return dev.Data({test::MviRecCBytes(21, idx, 5, 2, 1, test::MviStampUTC(CStartVisu + idx, 0, 4, 0), 2,
                                                dev.IndexSize)});
        }
        }
    };
    Grid->Binary = false;
    Configure(host, mv_RecC_1);
    Grid->GetReadCmd();
    host.Run();
    ASSERT_EQ(Grid->TabClasses(), std::vector<TDataClass>{mv_RecC_1});
    Grid->BtnStartClick();
    EXPECT_EQ(Grid->Table().RowCount(), 11);
    // Six lines are enough: configuration, map and four records. The limit only ends a read that
    // would not stop.
    host.Run(50);
    EXPECT_FALSE(Grid->InTransfer()) << Grid->PanelInfo();
    const TVisuOffTable& t = Grid->Table();
    EXPECT_EQ(t.RowCount(), 4 * 2 + 1) << "records x channels + 1";
    ASSERT_EQ(t.ColCount(), 11) << "six head fields and five orders";
    EXPECT_EQ(t.Cell(6, 0), "H2");
    EXPECT_EQ(t.Cell(10, 0), "H6");
    EXPECT_EQ(t.Cell(0, 1).substr(0, 3), "1. ");
    EXPECT_EQ(t.Cell(0, 2).substr(0, 3), "2. ");
    EXPECT_EQ(t.Cell(3, 1), "h_u1");
    EXPECT_EQ(t.Cell(3, 2), "h_u2");
    // Column 6 holds the first of the five orders and column 10 the last. Row 2 is the second
    // channel of the first record, row 8 the second channel of the fourth.
    EXPECT_EQ(t.Cell(6, 2), TSQLMySQL::SglToPasStr(test::MviRecCValue(1, 0)));
    EXPECT_EQ(t.Cell(10, 8), TSQLMySQL::SglToPasStr(test::MviRecCValue(1, 4)));
    // Counts records, not rows: the four fill eight rows.
    EXPECT_EQ(Grid->RecNum(), 4) << "every record of the ring, from the oldest";
    EXPECT_EQ(host.LinesOfKind(mviGetData).front().Payload, "A: mviAbsIndex# 8,FREAD mvi.8 65536 1");
    EXPECT_TRUE(test::SaveScreenshot(*Window, "panels_offline_grid_recc"));
}

TEST_F(MviGridVisuOff, EventClassTableIsClampedAndShowsMessages)
{
    Dict.Add(256, "evt", vtUInt32, valcnt, "");
    // The message below carries the number 5, and the grid looks its text up under 32768 + 5.
    Dict.Add(32768 + 5, "five", vtFloat32, valcnt, "");
    Dict.Recs[32768 + 5].Temp = GetMvEvtGrpNam(evtSys);
    Dict.Recs[32768 + 5].Design = "Design five;> 10 %";
    // A ring of 30,000 messages: more rows than the grid holds.
    test::TMviRecDevice dev{.IndexSize = 16, .Ring = 30000, .AbsIdx = 40000, .IDs = {1234, 0}};
    TVisuOffHost host(Ring());
    host.Other = [&](const TDevCmdLine& l) -> std::string {
        switch (l.Kind) {
        case mviInfo: return Avail({9});
        case mviGetConf: return dev.Conf("");
        case mviGetChMap: return dev.Map();
        // The slot asked for is ignored: every data request gets the same message.
        default: return dev.Data({test::MviEvtBytes(21, 5, test::MviStampUTC(CStartVisu, 0, 4, 0), 0, 16)});
        }
    };
    Grid->Binary = false;
    Configure(host, mv_Evt_1);
    Grid->GetReadCmd();
    host.Run();
    Grid->BtnStartClick();
    EXPECT_EQ(Grid->Table().RowCount(), 65);
    // Configuration and map only, so the table has its final shape before a record arrives. 30,000
    // messages and the header would need 30,001 rows, and the header counts the rows that are
    // really there.
    host.Run(2);
    const TVisuOffTable& t = Grid->Table();
    EXPECT_EQ(t.RowCount(), 20000) << "the object's 30,001 rows, clamped";
    EXPECT_EQ(t.ColCount(), 6);
    EXPECT_EQ(t.Cell(0, 0), "ITEMS=20000");
    EXPECT_EQ(t.Cell(2, 0), "Symbol");
    host.Run(1);
    EXPECT_EQ(Grid->RecNum(), 1) << Grid->PanelInfo();
    EXPECT_EQ(t.Cell(0, 1).substr(0, 5), "No=1/");
    EXPECT_EQ(t.Cell(2, 1), "five");
    // Stops a read that would go on through the large ring; the one request still under way is
    // answered and ends it.
    Grid->BtnStartClick();
    host.Run(1);
    EXPECT_FALSE(Grid->InTransfer());
}

TEST_F(MviGridVisuOff, GarbageAnswersAreTakenWithoutHarm)
{
    // The explicit length keeps the zero byte inside the text, which would otherwise end there.
    // The twenty nines exceed the range of a 64-bit integer.
    const std::vector<std::string> garbage = {"", "\r\n", "abc", std::string("\x01\x02\x03\x00\r", 5),
                                              "99999999999999999999\r\nFFFF", ";;;;\r\n;;;;", std::string(5000, '7')};
    // Before configuration: only the availability answer means something; nothing breaks.
    for (const auto& g : garbage)
        for (uint64_t k : {0, 13, 22, 23, 24, 99}) EXPECT_TRUE(Grid->SetValueByHdl(g, Grid->ToolHandle(), k));
    // From here the same texts meet a configured grid in the middle of a read.
    TVisuOffHost host(Ring());
    Configure(host);
    // Each round begins with a good availability answer and a started read. Its requests are then
    // dropped, and the garbage arrives under all four kinds, as configuration, map, data and
    // availability.
    for (const auto& g : garbage) {
        host.Avail = Avail({3});
        Grid->GetReadCmd();
        host.Run();
        if (!Grid->InTransfer()) Grid->BtnStartClick();
        host.Pending.clear();
        for (uint64_t k : {22, 23, 24, 13}) Grid->SetValueByHdl(g, Grid->ToolHandle(), k);
        // Whatever number the garbage seems to contain, the table stays within 2 to 20,000 rows.
        EXPECT_GE(Grid->Table().RowCount(), 2);
        EXPECT_LE(Grid->Table().RowCount(), 20000);
        // Ends a read the garbage left open, so that the next round starts from rest.
        if (Grid->InTransfer()) Grid->BtnStartClick();
    }
    // A good read still works afterwards.
    host.Avail = Avail({3});
    Grid->GetReadCmd();
    host.Run();
    Grid->BtnStartClick();
    host.Run();
    // A full read of the 20 records shows that no round left a state behind that disturbs the
    // next.
    EXPECT_EQ(Grid->RecNum(), 20);
}

TEST_F(MviGridVisuOff, TabChangeStartsTheReadOfItsClass)
{
    TVisuOffHost host(Ring());
    Configure(host);
    host.Avail = Avail({1, 3});
    Grid->GetReadCmd();
    host.Run();
    // The availability answer has selected tab 1, the grid's own class, so going to tab 0 is a
    // real change; the tab bar would signal nothing for the current tab. The change alone starts
    // the read, without a press of the button.
    Grid->TabSelect()->TabBar()->setCurrentIndex(0);
    EXPECT_TRUE(Grid->InTransfer());
    EXPECT_EQ(Grid->MviVal()->MvCls(), mv_s02_1);
    EXPECT_EQ(host.Pending.size(), 2u);
}

TEST_F(MviGridVisuOff, PopupAndIniAndHint)
{
    TVisuOffHost host(Ring());
    Configure(host);
    ASSERT_EQ(Grid->PopUpTbl()->actions().size(), 4);
    EXPECT_EQ(Grid->PopUpTbl()->actions()[0]->text(), "Daten kopieren");
    EXPECT_EQ(Grid->PopUpTbl()->actions()[3]->text(), "Start/Stopp");
    EXPECT_EQ(Grid->FileButton()->text(), "Daten speichern");
    EXPECT_EQ(Grid->GeneHint(), "S;I");
    Grid->SetDevelop(true);
    EXPECT_EQ(Grid->toolTip(), "TMviGridVisuOff;S;I");
    EXPECT_EQ(Grid->GetValueByID(0), "C");
    EXPECT_EQ(Grid->GetValueByID(1), "");
    std::string clip;
    // The hook writes into the local string and is therefore removed right after the click.
    SetClipboardHook([&](const std::string& t) { clip = t; });
    Grid->MenuTblClick(0);
    SetClipboardHook(nullptr);
    EXPECT_EQ(clip, VisuOffClipText(Grid->Table()));
    // Five tabs, CR and LF make the seven characters of an empty row.
    EXPECT_EQ(clip.substr(0, 7), "\t\t\t\t\t\r\n") << "16 empty rows of 5 columns";
    TMvIniFile ini;
    Grid->WriteToIni(ini);
    EXPECT_EQ(ini.ReadString("S", "I", ""), "C");
    Grid->ReadFromIni(ini);
    // Entry 3 is "Start/Stopp" and does the same as the button.
    Grid->MenuTblClick(3);
    EXPECT_TRUE(Grid->InTransfer());
}

TEST_F(MviGridVisuOff, ExportThroughTheFileDialog)
{
    test::TempDir dir("visuoff");
    TVisuOffHost host(Ring());
    Configure(host);
    Start(host);
    host.Run();
    // A fixed time, 10 o'clock on that day: the date is a day number and the hour a fraction of a
    // day.
    Grid->NowDT = [] { return EncodeDate(2023, 11, 16) + 10.0 / 24; };
    std::vector<std::string> asked;
    std::string answer = dir / "Messung.csv";
    // Stands in for the host's dialog: it notes the proposed name and returns the chosen one,
    // where an empty name means cancelled.
    Grid->OnFileSaveDlg = [&](TSender, const TFileExtSet& fil, TFileExt ind, const std::string& fn) {
        EXPECT_TRUE(fil.Contains(fiCSV) && fil.Contains(fiTXT) && fil.Contains(fiSQL));
        EXPECT_EQ(ind, fiCSV);
        asked.push_back(fn);
        return answer;
    };
    Grid->BtnToFileClick();
    const std::string text = test::Slurp(dir / "Messung.csv");
    std::istringstream in(text);
    std::vector<std::string> lines;
    // Splits at LF only, so each line keeps its CR, which the expected texts below therefore
    // contain.
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 24u) << "three header lines and 21 rows";
    EXPECT_EQ(lines[0].substr(0, 5), "DATE=");
    EXPECT_EQ(lines[1], "HANDLE=1\r");
    EXPECT_EQ(lines[2], "ID=A: \r");
    // The export changes the header's first cell to " TIME.SS". The leading blank matters, because
    // the text lines keep only what follows the first blank; "ITEMS=21" would leave the field
    // empty.
    EXPECT_EQ(lines[3], "TIME.SS;U1;U2;TS;Umax\r");
    EXPECT_EQ(lines[4], "2023-11-15 04:23:20.000 [Status=0000000000000010];310;311;2023-11-15 04:23:19.500;312\r");
    EXPECT_EQ(Grid->Table().Cell(0, 0), " TIME.SS");

    // The extension of the chosen name alone selects the format.
    answer = dir / "Messung.sql";
    Grid->BtnToFileClick();
    EXPECT_EQ(asked.back(), dir / "Messung.csv") << "the last name is proposed";
    const std::string sql = test::Slurp(dir / "Messung.sql");
    // The first data line comes from row 1, since the symbols are not exported. The label's digit
    // stands before the first tab, and the extreme value's cell is split into time and number.
    EXPECT_EQ(sql.substr(0, sql.find('\n') + 1),
              "1\t2023-11-15 04:23:20000 0000000000000010\t0\t0\t310\t311\t2023-11-15 04:23:19.500\t312\n");
    TMvIniFile cfg(dir / "Messung.CFG");
    EXPECT_EQ(cfg.ReadString("MAIN", "INSERT", ""), dir / "Messung.sql");
    EXPECT_EQ(cfg.ReadString("MAIN", "ID", ""), "A:") << "the INI keeps no trailing blank";
    EXPECT_EQ(cfg.ReadString("MAIN", "Create", "").substr(0, 12), "CREATE TABLE");

    // A file that cannot be written is reported, not passed over.
    answer = dir / "no/such/folder.csv";
    // Emptied so that the last entry can only come from this attempt.
    host.Errors.clear();
    Grid->BtnToFileClick();
    ASSERT_FALSE(host.Errors.empty());
    EXPECT_EQ(host.Errors.back().substr(0, 13), "%s: %s %s|SAV");
    EXPECT_EQ(host.Colours.back(), FGlobal.GetColorRed());

    // Cancelled: nothing written.
    answer.clear();
    // With an empty name, and then without a dialog at all, the call just has to return.
    Grid->BtnToFileClick();
    Grid->OnFileSaveDlg = nullptr;
    Grid->BtnToFileClick();
}

TEST_F(MviGridVisuOff, ColumnWidthsMatchTheFontsMeasure)
{
    TVisuOffTable t;
    t.SetSize(3, 4);
    t.SetCell(0, 0, "ITEMS=4");
    t.SetCell(1, 0, "U1");
    // This column has only a header, so its expected width has no margin; the two others are set
    // by their longest data cell plus two "#".
    t.SetCell(2, 0, "Wide header of a column");
    t.SetCell(0, 1, "No=1 2023-11-15 04:23:20.000 [Status=0000000000000010]");
    t.SetCell(1, 2, "230.125");
    // The "Ä" and the "f" send this text to the whole measurement, so both ways of measuring take
    // part in the result.
    t.SetCell(1, 3, "Ä fine; 1,5");
    const QFont f = VisuOffGridFont(Grid->font());
    const QFontMetrics fm(f);
    const auto w = VisuOffColumnWidths(t, Grid->font());
    ASSERT_EQ(w.size(), 3u);
    const int hash2 = 2 * fm.horizontalAdvance("#");
    EXPECT_NEAR(w[0], hash2 + fm.horizontalAdvance(ToQ(t.Cell(0, 1))), 1);
    EXPECT_NEAR(w[1], hash2 + fm.horizontalAdvance(ToQ(t.Cell(1, 3))), 1);
    EXPECT_NEAR(w[2], fm.horizontalAdvance(ToQ(t.Cell(2, 0))), 1);
    const TVisuOffWidths m(Grid->font());
    // Plain ASCII without "f", so each is summed from single advances; pairs such as "Tx" and "AV"
    // would differ if kerning were on. One pixel of tolerance covers the rounding.
    for (const char* s : {"2023-11-15 02:23:19.005;312", "No=12/3045", "-0.000125", "TS;Umax", "Tx.Y,AV"})
        EXPECT_NEAR(m.Width(s), fm.horizontalAdvance(QString::fromUtf8(s)), 1) << s;
}

} // namespace
} // namespace mv
