// Event files as SQL text for the station's event table and the table of all events: where the
// export resumes, which events reach the table of all events with which times and values, and the
// statement forms of the dialects.
#include <gtest/gtest.h>

#include <fmt/format.h>

#include <cerrno>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>

#include "FileReadOutEvtSQL.h"
#include "MvGlobalInfo.h"
#include "MvSmallDisk.h"
#include "MvMessClass.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"
#include "support/RecFileWriter.h"

using namespace mv;
using namespace mv::rectest;

namespace {

// 1700000000 is 2023-11-14 22:13:20 UTC. With the zero time zone of Layout() the local times in
// the expected rows are this plus the seconds of the event, so CT0EvtSQL + 1 reads '2023-11-14
// 22:13:21'.
constexpr uint32_t CT0EvtSQL = 1700000000;
// Signed 64-bit factor from seconds to nanoseconds. It widens the 32-bit sum in expressions such
// as (CT0EvtSQL + 5) * CNsEvtSQL before the product is formed, which 32 bits could not hold.
constexpr int64_t CNsEvtSQL = CNanoPerSec;

// Splits at the newline and reads in binary mode, so a carriage return before it stays the last
// character of the line; the SQL Server and Oracle expectations check for it. A file that does not
// exist gives an empty list, which the tests take as the sign that nothing was written.
std::vector<std::string> EvtFileLines(const std::string& fn)
{
    std::vector<std::string> r;
    std::ifstream in(fn, std::ios::binary);
    for (std::string l; std::getline(in, l);) r.push_back(l);
    return r;
}

// Settings shared by the event file and its context frame. The thresholds of the tests follow from
// them: 110 % of 230 V is 253 V and of 398.37 V about 438.2 V. The zero time zone makes local time
// equal UTC, so one number serves for both in After().
TRecFileLayout Layout()
{
    TRecFileLayout s;
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110;  // 230 V phase to earth, 398.37 V line to line
    return s;
}

// A dip on L1, a harmonic threshold on L2, a frequency event, a voltage threshold on L12 and a
// residual-current state change, one second apart, behind the context frame.
std::vector<TEvtFrameDesc> Frames(uint8_t fcAll = 0)
{
    // The order matters to the resume tests: the reason text counts events from 0 without the
    // context frame, so the dip is 0 and the residual-current event 4. The sub-second field counts
    // in 100 ns, 5000000 being half a second. The IDs come back in decimal in the rows, 0x01040023
    // as 17039395.
    return {
        {CEvtCtxFrame, ContextBytes(Layout())},
        {0x01040023, EvtStop(0x01040023, {CT0EvtSQL + 1, 5000000}, 7, 150.25f, 1, 0.0125f, 1)},
        {0x01040013, EvtUn(0x01040013, {CT0EvtSQL + 2, 0}, 2, 4.5f, 5, 2, 2)},
        {0x0104001D, EvtF(0x0104001D, {CT0EvtSQL + 3, 0}, 0, 50.25f)},
        {0x01040011, EvtU(0x01040011, {CT0EvtSQL + 4, 0}, 3, 450.0f, 5, 5)},
        {0x01040037, EvtTmp(0x01040037, {CT0EvtSQL + 5, 0}, 1, 0)},
    };
}

// The exporter depends on two globals, the SQL dialect and the bulk-loader switch, so each test
// starts from MySQL with the loader off and leaves them as found. The dictionary that turns IDs
// into symbols is loaded once and shared by the tests of the suite; the work folder belongs to the
// single test.
class RecFileEvtSQL : public ::testing::Test {
protected:
    // release() hands the ownership of the dictionary to the raw static pointer, which outlives
    // the fixture objects made for the single tests. TearDownTestSuite therefore has to delete it,
    // once the last test of the suite is through.
    static void SetUpTestSuite() { FNova = TMessClass::Create<TMessClassNova>(MV_MAPPINGDB_FILE, mviS1, laDE).release(); }
    static void TearDownTestSuite() { delete FNova; }
    void SetUp() override
    {
        FSaved = FGlobal.UniLoad;
        FGlobal.UniLoad = false;
        CreateSQLSyntax("MySQL");
    }
    // Googletest runs this after a failed ASSERT as well. Without it a test that stops in the
    // middle of the dialect checks would leave its dialect or the loader switch to the tests
    // behind it, in this suite or another.
    void TearDown() override
    {
        FGlobal.UniLoad = FSaved;
        CreateSQLSyntax("MySQL");
    }

    // State and result of one export in one object. Last, Sym, ValidCtx, Ctx and Tz go in as what
    // is known from earlier files and hold the new state afterwards, so a returned object can be
    // handed to Export() again to go on from there.
    struct TOut {
        bool Ok = false;
        TReadResult Res;
        std::vector<TEvtStrc> Evt;
        std::vector<std::string> Err, EvtLines, AllLines;
        mv_context_t Ctx{};
        time_tz_t Tz{};
        bool ValidCtx = false;
        TMvTimeStamp Last{0, 0};
        std::string Sym, Reas;
        int32_t EvtCnt = 0, AllCnt = 0;
    };
    TOut Export(const std::vector<TEvtFrameDesc>& frames) { return Export(frames, TOut(), {}); }
    // Writes the frames as an event file and runs the export on it. Both text files are removed
    // first, so lines found afterwards come from this call and a refused call shows as empty
    // lists. The station name has a capital and a quote in it to show both changes in the rows:
    // Stat'7 becomes 'stat''7'. recs holds the stamps of recordings in nanoseconds UTC.
    TOut Export(const std::vector<TEvtFrameDesc>& frames, TOut o, std::vector<int64_t> recs = {})
    {
        WriteFile(Dir.Path("evt.bin"), WriteEventFile(Layout(), frames));
        std::remove(Dir.Path("e.sql").c_str());
        std::remove(Dir.Path("a.sql").c_str());
        const TGetNovaPtr cb = [](void*, uint32_t id, TMessRec& r) { return FNova->GetMessRec(id, r); };
        // The two lists of column names at the end are for the table of all events and the event
        // table, in this order. They show in the CSV text, as its header lines; the SQL rows carry
        // values without names.
        o.Ok = ReadEventToFile("Stat'7", Dir.Path("evt.bin"), Dir.Path("e.sql"), Dir.Path("a.sql"), cb, {}, o.Evt, recs,
                               o.Err, "vnstat7_cevent_00001", o.ValidCtx, o.Ctx, o.Tz, o.Last, o.Sym, o.EvtCnt,
                               o.AllCnt, o.Reas, {"a1", "a2"}, {"e1", "e2"}, &o.Res);
        o.EvtLines = EvtFileLines(Dir.Path("e.sql"));
        o.AllLines = EvtFileLines(Dir.Path("a.sql"));
        return o;
    }
    // The state after an import whose last event had this stamp and symbol. Local time and UTC are
    // the same number here because the layout's time zone is zero.
    static TOut After(int64_t utc, const std::string& sym)
    {
        TOut o;
        o.Last = {utc, utc};
        o.Sym = sym;
        return o;
    }

    static inline TMessClass* FNova = nullptr;
    bool FSaved = false;
    TTempDir Dir;
};

}  // namespace

TEST_F(RecFileEvtSQL, EveryEventToItsTableAndTheEvaluatedOnesToAllEvents)
{
    const TOut o = Export(Frames());
    ASSERT_TRUE(o.Ok) << o.Res.Text;
    EXPECT_EQ(o.EvtCnt, 5);
    EXPECT_EQ(o.AllCnt, 4);  // not the residual-current event
    EXPECT_EQ(o.Reas.substr(0, 10), "ViaTime_0:");
    EXPECT_EQ(o.Sym, "rcm");
    // The resume point moves to the residual-current event although that one gets no row in the
    // table of all events: it follows the event table, not the smaller selection.
    EXPECT_EQ(int64_t(o.Last.TSUTC), (CT0EvtSQL + 5) * CNsEvtSQL);
    ASSERT_EQ(o.EvtLines.size(), 6u);
    EXPECT_EQ(o.EvtLines[0], "INSERT INTO vnstat7_cevent_00001 VALUES");
    // The duration 0.0125 is a 32-bit float written with 15 significant digits, hence
    // 0.0125000001862645. The stamp of the row is the dip's own, its end; the start is worked out
    // for the table of all events alone.
    EXPECT_EQ(o.EvtLines[1], "(0, '2023-11-14 22:13:21',1700000001500000000,17039395,'dip_l1',150.25,0,0,"
                             "0.0125000001862645,0,16844545,7),");
    EXPECT_EQ(o.EvtLines[2], "(0, '2023-11-14 22:13:22',1700000002000000000,17039379,'uhn_l2_h5',4.5,0,0,0,5,33687297,2),");
    EXPECT_EQ(o.EvtLines[5], "(0, '2023-11-14 22:13:25',1700000005000000000,17039415,'rcm',0,0,0,0,0,0,1);");
    ASSERT_EQ(o.AllLines.size(), 5u);
    EXPECT_EQ(o.AllLines[0], "INSERT INTO dazudez VALUES");
    // the dip ends at its stamp and starts 12 ms earlier (0.0125 s cut to whole milliseconds)
    EXPECT_EQ(o.AllLines[1], "(0, '2023-11-14 22:13:21',1700000001488000000,'2023-11-14 22:13:21',1700000001500000000,"
                             "'stat''7','S1',17039395,16844545,'dip_l1',230,150.25,0,0,'__','-','N',7),");
    // threshold events have a start only
    EXPECT_TRUE(o.AllLines[2].starts_with("(0, '2023-11-14 22:13:22',1700000002000000000,'2000-01-01 00:00:00',0,"
                                          "'stat''7','S1',17039379,33687297,'uhn_l2_h5',230,4.5,0,")) << o.AllLines[2];
    // frequency: the nominal frequency and the value
    EXPECT_NE(o.AllLines[3].find(",'fc',50,50.25,0,"), std::string::npos) << o.AllLines[3];
    // a voltage event between lines is judged against the line-to-line voltage: 450 V is 113 % of 398.37 V
    EXPECT_NE(o.AllLines[4].find(",'u_l12',398.37,450,0,"), std::string::npos) << o.AllLines[4];
}

// The resume point is a stamp and a symbol together. ViaEqual_n means event n is the stored one
// and the export goes on at n + 1; ViaTime_n means event n is the first to go in. Of five events
// ViaEqual_2 thus leaves 5 - 3 = 2 rows and ViaTime_1 leaves 5 - 1 = 4.
TEST_F(RecFileEvtSQL, ResumesBehindTheLastImportedEvent)
{
    struct TCase {
        const char* What;
        int64_t Utc;
        std::string Sym;
        const char* Reas;
        int32_t Rows;
    };
    // The dip stands at CT0EvtSQL + 1.5 s and the harmonic event at + 2 s. A resume point at + 1.7
    // s meets no event, so its symbol x plays no part and the first later stamp decides.
    const TCase cases[] = {
        {"equal to the dip", (CT0EvtSQL + 1) * CNsEvtSQL + 500000000, "dip_l1", "ViaEqual_0:", 4},
        // the dip of L1 is not stored, though its stamp is: it goes in, wherever it stands
        {"equal stamp, other symbol", (CT0EvtSQL + 1) * CNsEvtSQL + 500000000, "dip_l2", "ViaTime_0:", 5},
        {"between dip and harmonic", (CT0EvtSQL + 1) * CNsEvtSQL + 700000000, "x", "ViaTime_1:", 4},
        {"equal to the frequency event without phase", (CT0EvtSQL + 3) * CNsEvtSQL, "fc", "ViaEqual_2:", 2},
        {"equal to the last", (CT0EvtSQL + 5) * CNsEvtSQL, "rcm", "ViaEqual_4:", 0},
        {"behind the last", (CT0EvtSQL + 9) * CNsEvtSQL, "rcm", "EMPTY", 0},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TOut o = Export(Frames(), After(c.Utc, c.Sym));
        EXPECT_TRUE(o.Reas.starts_with(c.Reas)) << o.Reas;
        EXPECT_EQ(o.EvtCnt, c.Rows);
        EXPECT_EQ(o.Ok, c.Rows > 0);
        // Nothing new counts as not done: the result is false, neither text file is made, and the
        // resume point keeps its stamp, even where it lies behind the last event of the file. The
        // next file is then judged against the same point.
        if (c.Rows == 0) {
            EXPECT_TRUE(o.EvtLines.empty());
            EXPECT_TRUE(o.AllLines.empty());
            EXPECT_EQ(int64_t(o.Last.TSUTC), c.Utc);
        }
    }
    // The whole reason text once: on a match by equality both pairs carry the same stamp and
    // symbol, the stamp written down to the nanosecond in groups of three digits.
    const TOut o = Export(Frames(), After((CT0EvtSQL + 1) * CNsEvtSQL + 500000000, "dip_l1"));
    EXPECT_EQ(o.Reas, "ViaEqual_0: LFD=2023-11-14 22:13:21.500.000.000/dip_l1 VGL=2023-11-14 22:13:21.500.000.000/dip_l1");
}

// The symbol is formed once for the row and once for the comparison on resuming. If the two
// differed for an odd phase index, the stored event would not be recognised and would go in a
// second time, as the case of an equal stamp with another symbol shows.
TEST_F(RecFileEvtSQL, PhaseIndexOfTheSymbolIsTheSameWhenWrittenAndWhenResumed)
{
    // the harmonic event with phase index 0 and the one with 8 carry no phase in their symbols
    for (uint8_t all : {uint8_t(0), uint8_t(8), uint8_t(200)}) {
        SCOPED_TRACE(int(all));
        std::vector<TEvtFrameDesc> f = {{CEvtCtxFrame, ContextBytes(Layout())},
                                        {0x01040013, EvtUn(0x01040013, {CT0EvtSQL + 2, 0}, 2, 4.5f, 5, 2, all)},
                                        {0x0104001D, EvtF(0x0104001D, {CT0EvtSQL + 3, 0}, 0, 50.25f)}};
        const TOut first = Export(f);
        ASSERT_EQ(first.EvtCnt, 2);
        // Without a phase the harmonic order is left out too: the frame names order 5, yet the
        // symbol is plain uhn and not uhn_h5.
        EXPECT_NE(first.EvtLines[1].find(",'uhn',"), std::string::npos) << first.EvtLines[1];
        const TOut again = Export(f, After((CT0EvtSQL + 2) * CNsEvtSQL, "uhn"));
        EXPECT_TRUE(again.Reas.starts_with("ViaEqual_0:")) << again.Reas;
        EXPECT_EQ(again.EvtCnt, 1);
    }
    // The arguments are symbol, phase index and harmonic order. The order is appended to the
    // harmonic symbol, whose own case is kept, and ignored for a dip. Index 2 gives l2, 6 gives
    // l23 and 7 gives l31; 8 is past the last phase and leaves the symbol bare.
    EXPECT_EQ(CompleteSym("uhn", 2, 5), "uhn_l2_h5");
    EXPECT_EQ(CompleteSym("UHN", 6, 11), "UHN_l23_h11");
    EXPECT_EQ(CompleteSym("dip", 7, 3), "dip_l31");
    EXPECT_EQ(CompleteSym("dip", 8, 3), "dip");
}

TEST_F(RecFileEvtSQL, WhichEventsReachTheTableOfAllEvents)
{
    struct TCase {
        const char* What;
        TEvtFrameDesc Frame;
        std::vector<int64_t> Recs;
        const char* All;  // a piece of the row, or nullptr for none
    };
    const tmStamp_t t{CT0EvtSQL + 10, 0};
    // Traced by their numbers: 218.5 V is 95 % of 230 V and 255.5 V is 111 %, above the threshold
    // of 110. The swell ends at 22:13:30 and lasted 2.5 s, so it starts at 27.5 s. The
    // interruption ends at + 10 s after 1 s; the distance to a recording runs from its start at +
    // 9 s, so + 15 is 6 s away and gives N, + 4 is 5 s away and gives Y.
    const TCase cases[] = {
        {"voltage 95 % below tint 110", {0x01040011, EvtU(0x01040011, t, 0, 218.5f, 1, 1)}, {}, nullptr},
        {"voltage 111 %", {0x01040011, EvtU(0x01040011, t, 0, 255.5f, 1, 1)}, {}, ",'u_l1',230,255.5,0,"},
        {"temperature", {0x01040039, EvtTmp(0x01040039, t, 1, 0)}, {}, nullptr},
        {"dip start", {0x01040021, EvtStart(0x01040021, t, 0, 200.0f, 1, 1)}, {}, nullptr},
        {"swell of 2.5 s",
         {0x01040027, EvtStop(0x01040027, t, 0, 260.0f, 1, 2.5f, 3)},
         {},
         "'2023-11-14 22:13:27',1700000007500000000,'2023-11-14 22:13:30',1700000010000000000,'stat''7','S1',"
         "17039399,"},
        {"interruption 6 s from a record",
         {0x0104002B, EvtStop(0x0104002B, t, 0, 1.0f, 1, 1.0f, 1)},
         {(CT0EvtSQL + 15) * CNsEvtSQL},
         ",'N',0"},
        {"interruption 5 s from a record",
         {0x0104002B, EvtStop(0x0104002B, t, 0, 1.0f, 1, 1.0f, 1)},
         {(CT0EvtSQL + 4) * CNsEvtSQL},
         ",'Y',0"},
        {"rapid voltage change",
         {0x0104002F, EvtRvc(0x0104002F, t, 0, 10.0f, 2.0f, 3.0f, 0.5f, 1, 1)},
         {},
         ",'rvc_l1',230,11.5,34.5,"},
        {"rapid voltage change stop",
         {0x01040033, EvtRvc(0x01040033, t, 0, 10.0f, 2.0f, 3.0f, 0.5f, 1, 1)},
         {},
         ",'rvc_l1',230,10,2,"},
    };
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.What);
        const TOut o = Export({{CEvtCtxFrame, ContextBytes(Layout())}, c.Frame}, TOut(), c.Recs);
        // The station's own table takes the event in each case; the selection concerns the table
        // of all events. Where that one gets no row, its file is not made at all, not even with a
        // header line.
        EXPECT_EQ(o.EvtCnt, 1);
        if (!c.All) {
            EXPECT_EQ(o.AllCnt, 0);
            EXPECT_TRUE(o.AllLines.empty());
            continue;
        }
        ASSERT_EQ(o.AllLines.size(), 2u);
        EXPECT_NE(o.AllLines[1].find(c.All), std::string::npos) << o.AllLines[1];
    }
}

TEST_F(RecFileEvtSQL, StatementsOfTwoHundredFiftyRowsAndTheOtherForms)
{
    std::vector<TEvtFrameDesc> f = {{CEvtCtxFrame, ContextBytes(Layout())}};
    for (uint32_t k = 0; k < 251; ++k) f.push_back({0x0104001D, EvtF(0x0104001D, {CT0EvtSQL + k, 0}, 0, 50.0f)});
    TOut o = Export(f);
    ASSERT_EQ(o.EvtLines.size(), 253u);
    EXPECT_TRUE(o.EvtLines[250].ends_with(");"));
    EXPECT_EQ(o.EvtLines[251], "INSERT INTO vnstat7_cevent_00001 VALUES");
    EXPECT_EQ(o.AllLines.size(), 253u);
    // a row of all events already stored (its start, station and symbol) is passed over, and only
    // that: the statement's end says so
    const std::string dupNothing = ") ON DUPLICATE KEY UPDATE ID=ID;";
    EXPECT_EQ(o.AllLines[0], "INSERT INTO dazudez VALUES");
    EXPECT_TRUE(o.AllLines[249].ends_with("),")) << o.AllLines[249];
    EXPECT_TRUE(o.AllLines[250].ends_with(dupNothing)) << o.AllLines[250];
    EXPECT_TRUE(o.AllLines[252].ends_with(dupNothing)) << o.AllLines[252];

    // one statement a row while the bulk loader is on: every line complete
    FGlobal.UniLoad = true;
    o = Export(Frames());
    for (const auto& l : o.EvtLines) EXPECT_TRUE(l.starts_with("INSERT INTO vnstat7_cevent_00001 VALUES(0, '") && l.ends_with(");")) << l;
    for (const auto& l : o.AllLines) EXPECT_TRUE(l.starts_with("INSERT INTO dazudez VALUES(0, '") && l.ends_with(dupNothing)) << l;
    FGlobal.UniLoad = false;

    CreateSQLSyntax("PostgreSQL");
    SQLSyntax->SetSQLVer("PostgreSQL 15");
    o = Export(Frames());
    EXPECT_TRUE(o.EvtLines[1].starts_with("(DEFAULT, '2023-11-14 22:13:21',")) << o.EvtLines[1];
    EXPECT_TRUE(o.AllLines.at(4).ends_with(") ON CONFLICT (TSUTC,STAT,EVSYM) DO NOTHING;")) << o.AllLines[4];

    // without a server: the rows of SQL Server take their ID from the table, Oracle's from sequences
    CreateSQLSyntax("SQL Server");
    o = Export(Frames());
    EXPECT_EQ(o.EvtLines.at(0), "INSERT INTO vnstat7_cevent_00001 VALUES\r");
    EXPECT_TRUE(o.EvtLines[1].starts_with("( '20231114 22:13:21',1700000001500000000,17039395,'dip_l1',")) << o.EvtLines[1];
    EXPECT_EQ(o.AllLines.at(0), "INSERT INTO dazudez SELECT * FROM (VALUES\r");
    EXPECT_TRUE(o.AllLines.at(1).starts_with("( '20231114 22:13:21',1700000001488000000,")) << o.AllLines[1];
    EXPECT_TRUE(o.AllLines.at(4).ends_with(
        ")) AS v(TIME,TSUTC,STOPDT,STOPTSUTC,STAT,VERS,EVID,STOPEvID,EVSYM,UC,EvVAL,EvVAL1,TAGGED,CAUSE,CMT,RECAB,STATUS) "
        "WHERE NOT EXISTS (SELECT 1 FROM dazudez d WHERE d.TSUTC=v.TSUTC AND d.STAT=v.STAT AND d.EVSYM=v.EVSYM);\r"))
        << o.AllLines[4];
    // One statement a row, without a header line, each ID drawn from the sequence named after the
    // table. MERGE looks for the key of stamp, station and symbol and has no branch for a match,
    // so a stored row stays as it is.
    CreateSQLSyntax("ORACLE");
    o = Export(Frames());
    for (const auto& l : o.EvtLines)
        EXPECT_TRUE(l.starts_with("INSERT INTO vnstat7_cevent_00001 VALUES(s_vnstat7_cevent_00001.NEXTVAL, TO_TIMESTAMP('") &&
                    l.ends_with(");\r"))
            << l;
    for (const auto& l : o.AllLines)
        EXPECT_TRUE(l.starts_with("MERGE INTO dazudez d USING (SELECT 17000000") &&
                    l.find(" TSUTC,'stat''7' STAT,'") != std::string::npos &&
                    l.find("' EVSYM FROM dual) k ON (d.TSUTC=k.TSUTC AND d.STAT=k.STAT AND d.EVSYM=k.EVSYM) WHEN NOT "
                           "MATCHED THEN INSERT VALUES(s_dazudez.NEXTVAL, TO_TIMESTAMP('") != std::string::npos &&
                    l.ends_with(");\r"))
            << l;
    EXPECT_TRUE(o.AllLines.at(0).starts_with("MERGE INTO dazudez d USING (SELECT 1700000001488000000 TSUTC,'stat''7' "
                                             "STAT,'dip_l1' EVSYM FROM dual)"))
        << o.AllLines[0];

    SQLSyntax = std::make_unique<TSQLCSV>();
    o = Export(Frames());
    EXPECT_EQ(o.EvtLines.at(0), "e1,e2");
    EXPECT_EQ(o.AllLines.at(0), "a1,a2");
    EXPECT_EQ(o.EvtLines.size(), 6u);
    EXPECT_TRUE(o.EvtLines[1].starts_with("0; '2023-11-14 22:13:21';1700000001500000000;17039395;'dip_l1';")) << o.EvtLines[1];
}

TEST_F(RecFileEvtSQL, NothingWithoutContextOrEvents)
{
    // Without context the values cannot be judged against a nominal voltage: the call fails before
    // it leaves a text file.
    TOut o = Export({{0x0104001D, EvtF(0x0104001D, {CT0EvtSQL, 0}, 0, 50.0f)}});
    EXPECT_FALSE(o.Ok);
    EXPECT_FALSE(std::ifstream(Dir.Path("e.sql")).good());
    // a context known from an earlier file will do
    o = TOut();
    // The context of the earlier file arrives through Ctx while ValidCtx stays false; these four
    // fields are enough for the export to go ahead.
    o.Ctx.ucal = 1, o.Ctx.knu = 1, o.Ctx.ucn = 100, o.Ctx.u_nm = 230;
    o = Export({{0x0104001D, EvtF(0x0104001D, {CT0EvtSQL, 0}, 0, 50.0f)}}, o);
    EXPECT_TRUE(o.Ok);
    o = Export({{CEvtCtxFrame, ContextBytes(Layout())}});
    EXPECT_FALSE(o.Ok);

    // The event file of the last export is still there, so the refusal has to come from the blank
    // in the table name and is reported as that.
    TOut bad;
    const TGetNovaPtr cb = [](void*, uint32_t id, TMessRec& r) { return FNova->GetMessRec(id, r); };
    EXPECT_FALSE(ReadEventToFile("s", Dir.Path("evt.bin"), Dir.Path("e.sql"), Dir.Path("a.sql"), cb, {}, bad.Evt, {},
                                 bad.Err, "vn x", bad.ValidCtx, bad.Ctx, bad.Tz, bad.Last, bad.Sym, bad.EvtCnt,
                                 bad.AllCnt, bad.Reas, {}, {}, &bad.Res));
    EXPECT_TRUE(bad.Res.Text.starts_with("refused table name")) << bad.Res.Text;
}

// The two text files of a read-out go into place together: on a full disk (the room of the write
// doors ending in the first file, between them, in the second) neither replaces the one of the
// read-out before, no hidden new file stays, and the result names the cause.
TEST_F(RecFileEvtSQL, OnAFullDiskNeitherTextFileIsReplaced)
{
    // A full export first: it leaves the event file for the loop and gives the size of both texts,
    // from which the rooms are taken.
    const TOut whole = Export(Frames());
    ASSERT_TRUE(whole.Ok && whole.Res.Ok()) << whole.Res.Text;
    const std::string evtFn = Dir.Path("e.sql"), allFn = Dir.Path("a.sql");
    const auto text = [](const std::string& fn) {
        std::ifstream in(fn, std::ios::binary);
        return std::string((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    };
    const size_t evtSize = std::filesystem::file_size(evtFn), allSize = std::filesystem::file_size(allFn);
    // The four rooms in bytes: nothing fits, the first text ends half way, the first fits and the
    // second ends half way, and one byte is lacking at the very end. The last two show that a
    // finished first file must not go into place before the second is complete.
    for (const size_t room : {size_t(0), evtSize / 2, evtSize + allSize / 2, evtSize + allSize - 1}) {
        SCOPED_TRACE("room " + std::to_string(room));
        WriteFile(evtFn, "old e\n");
        WriteFile(allFn, "old a\n");
        TOut o;
        {
            // The limit lasts as long as this object, so it is set after the old files are written
            // and gone before the checks read them. Export() cannot serve here, because it would
            // delete the old files whose survival is the point.
            test::TDoorRoom full(static_cast<long long>(room));
            const TGetNovaPtr cb = [](void*, uint32_t id, TMessRec& r) { return FNova->GetMessRec(id, r); };
            ReadEventToFile("Stat'7", Dir.Path("evt.bin"), evtFn, allFn, cb, {}, o.Evt, {}, o.Err,
                            "vnstat7_cevent_00001", o.ValidCtx, o.Ctx, o.Tz, o.Last, o.Sym, o.EvtCnt, o.AllCnt,
                            o.Reas, {"a1", "a2"}, {"e1", "e2"}, &o.Res);
        }
        EXPECT_FALSE(o.Res.Ok());
        EXPECT_NE(o.Res.Text.find(WriteFailureCause(ENOSPC)), std::string::npos) << o.Res.Text;
        EXPECT_EQ(o.Res.Text.find(std::strerror(ENOSPC)), std::string::npos) << "the system's English text: " << o.Res.Text;
        EXPECT_EQ(text(evtFn), "old e\n");
        EXPECT_EQ(text(allFn), "old a\n");
        // The new text is built under a name with .mvtmp- in it beside its target. A failed
        // read-out has to remove these files, or each try would take more room on a disk that has
        // none.
        for (const auto& e : std::filesystem::directory_iterator(Dir.Dir()))
            EXPECT_EQ(e.path().filename().string().find(".mvtmp-"), std::string::npos) << e.path();
    }
}
