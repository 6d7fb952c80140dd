// The recorder and event readers of the older devices on live MariaDB and PostgreSQL servers,
// driven by built device answers as their owner drives them: recorder A joins a re-trigger
// sequence into one catalogued record (and continues it after a restart), recorders B and S store
// their samples, recorder C one row per channel with h2..h40, and the event readers write the
// station's event rows, the common event rows (stop messages close their starts, one row per
// flagged harmonic, a duration completes its fast event once) and the binary-input rows.
#include "support/MviFixture.h"
#include "support/MvSQLServers.h"

#include "MviClassCatalog.h"
#include "MviClassRecEvt.h"

#include "MvTimeProgs.h"

#include <QDateTime>

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <sstream>

using namespace mv;
using namespace mv::test;

namespace {

// Feeds byte-built device answers through AnalyseValues and compares what a real SQL server then
// holds with the values that went in. Open prepares a reader against its table, and the handler
// set by OwnAB or OwnEvents runs the SQL that the reader offers for a finished record. Run shares
// one connection through C, clears the tables and calls Recorders before Events, so rows of the
// first part are still there in the second. A restart is played by building a fresh reader on the
// same tables, which then has nothing but the stored rows to resume from.
constexpr int64_t CStart = 1700000000;  // 2023-11-14 22:13:20 UTC, 23:13:20 at the devices
constexpr int64_t CNs = 1000000000;

// The helpers reach the server through C, which is null until Run has opened its connection.
class LiveMviRecEvt : public MviFixture {
protected:
    void SetUp() override
    {
        MviFixture::SetUp();
        FGlobal.InnoDB = true;
        FGlobal.MessageFile = true;
        Dict.Add(2001, "u1", vtFloat32);
        Dict.Add(2002, "u2", vtFloat32);
        Dict.Add(2003, "bin", vtBit32, valbin, "");
        Dict.Add(256, "evt", vtUInt32, valcnt, "");
        // Trigger symbols are looked up at an offset: the recorder A and B records below carry
        // trigger 5 and are expected as trgu1 (38917), recorder C carries 7 and is expected as
        // u1h5 (39943).
        Dict.Add(38912 + 5, "trgu1", vtFloat32);
        Dict.Add(38912 + 8, "trgs8", vtFloat32);
        Dict.Add(39936 + 7, "u1h5", vtFloat32);
        for (uint16_t i = 0; i < 8; ++i) Dict.Add(3000u + i, fmt::sprintf("h_u%d", i + 1), vtFloat32);
        Event(10, "dip", evtVD, false);
        Event(11, "dipe", evtVD, false);
        Event(12, "dipx", evtVD, true);
        Event(20, "uhn", evtHN, false, vtUInt32);
        Event(21, "pst", evtPST, false);
        Event(30, "bininput", evtBin, false, vtUInt32);
        Event(32, "dura", evtSys, false);
        Event(43, "dura", evtSys, false);
    }
    // Registers an event message at 32768 + Nr and then edits the stored record in place, so Add
    // has to come first. Temp holds the group name and FreeUse is 1 for a stop message: number 12,
    // dipx, lands at 32780 with FreeUse 1. Number 77 is left unregistered on purpose of the
    // unknown-message check in Events.
    void Event(uint16_t Nr, const std::string& Sym, TMvEvtGrp Grp, bool Stop, TMvValTyp Typ = vtFloat32)
    {
        Dict.Add(32768u + Nr, Sym, Typ, valcnt, "");
        TMessRec& r = Dict.Recs[32768u + Nr];
        r.Temp = GetMvEvtGrpNam(Grp);
        r.FreeUse = Stop ? 1 : 0;
        r.Phase = phL1;
        r.Design = "Design " + Sym + ";10 %";
    }

    // Blank text counts as success because a reader may have nothing to say for a record. A
    // failing statement adds a non-fatal failure and returns false, so callers can go on or stop
    // with ASSERT_TRUE; the message is cut to 400 characters as insert statements can be very
    // long.
    bool Exec(const std::string& sql)
    {
        if (Trim(sql).empty()) return true;
        if (!C->Exec(sql)) {
            ADD_FAILURE() << C->LastError << "\n" << sql.substr(0, 400);
            return false;
        }
        return true;
    }
    // Statements joined by line breaks or ";" at line ends, as the readers hand them out.
    void ExecLines(const std::string& text)
    {
        std::istringstream in(text);
        for (std::string l; std::getline(in, l);) {
            while (!l.empty() && (l.back() == '\r' || l.back() == ';')) l.pop_back();
            Exec(l);
        }
    }
    void ExecFile(const std::string& fn)
    {
        // A missing file ends this helper but not its caller, so the handler's later statements
        // still run.
        ASSERT_TRUE(std::filesystem::exists(fn)) << fn;
        for (const auto& s : MviDumpStatements(MviReadFile(fn))) Exec(s);
        // Reached even when a statement failed, since Exec merely records the failure; no dump is
        // left behind for a later record.
        std::filesystem::remove(fn);
    }
    // The first row of a query as the owner hands it to a reader: fields joined by ";".
    std::string Row(const std::string& sql)
    {
        if (sql.empty()) return {};
        const auto rows = C->Rows(sql);
        if (rows.empty()) return {};
        std::string r;
        for (const QVariant& q : rows[0]) {
            if (!r.empty()) r += ';';
            // Timestamps are written with whole seconds and the invariant settings, so the text
            // does not change with the locale of the machine.
            if (q.typeId() == QMetaType::QDateTime) {
                const QDateTime d = q.toDateTime();
                r += DateTimeToStr(EncodeDateTime(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                                  d.time().minute(), d.time().second(), 0),
                                   TFormatSettings::Invariant());
            } else {
                r += q.toString().toStdString();
            }
        }
        return r;
    }
    // Configuration, channel map, table, the last stored record and the resume point.
    void Open(TMviVal& R, const TMviRecDevice& Dev, const std::string& VarLines)
    {
        R.OnGetMessPtr = Dict.Callback();
        R.SetDataDir(DataDir());
        // COUNT(*) gives one row even for an empty table, so a result without rows is taken to
        // mean that the table is missing.
        R.OnSQLTblExist = [this](TMviVal*, const std::string& tbl) {
            return !C->Rows("SELECT COUNT(*) FROM " + tbl).empty();
        };
        ASSERT_TRUE(R.AnalyseConfig(Dev.Conf(VarLines), false)) << R.LastErr();
        ASSERT_TRUE(R.AnalyseChMap(Dev.Map())) << R.LastErr();
        ASSERT_TRUE(R.AllocSymByID()) << R.LastErr();
        if (!R.SQLTblExist()) {
            ASSERT_TRUE(Exec(R.SQLCreateTable()));
            ASSERT_TRUE(Exec(R.SQLCreateSequence()));
            // The index statements come as one text and are run one by one, split at the
            // semicolons.
            std::stringstream idx(R.SQLCreateTblIdx());
            for (std::string s; std::getline(idx, s, ';');) ASSERT_TRUE(Exec(s));
        }
        // The stored record state lets a fresh reader continue a re-trigger sequence; a reader
        // without such a query returns empty text and is skipped.
        if (const std::string q = R.SQLLastRecCnt(); !q.empty()) R.SetSQLLastRecCnt(Row(q));
        R.SQLMinMaxVals(Row(R.SQLMinMaxTime()));
    }
    // The owner of a recorder A, B or S reader.
    void OwnAB(TMviValRecAB& R)
    {
        R.OnMviOneRecord = [this](TMviVal* v) {
            auto* a = static_cast<TMviValRecAB*>(v);
            // Decides the catalogue step: a continuing record changes the existing catalogue row
            // through GetSQLReTrgRecord, any other one inserts a new row. The samples are stored
            // in both cases.
            const bool seq = a->GetReTrgSequence();
            ExecFile(a->SQLInsTbl());
            Exec(seq ? a->GetSQLReTrgRecord() : a->SQLInsRecABCD());
            Exec(a->SQLUpdateEvt());
        };
    }
    void OwnEvents(TMviValEvt& R)
    {
        // The reader's own row is a single statement, while the common events and binary inputs
        // can be several lines or none, hence the two ways of running them.
        R.OnMviOneRecord = [this](TMviVal* v) {
            Exec(v->SQLInsTbl());
            ExecLines(v->SQLInsDaZudez());
            ExecLines(v->SQLInsMsgFile());
        };
    }

    void Run(const TSQLServer& srv, const std::string& provider, const std::string& versionSql);
    void Recorders();
    void Events();

    TSQLTestConn* C = nullptr;
};

void LiveMviRecEvt::Run(const TSQLServer& srv, const std::string& provider, const std::string& versionSql)
{
    TSQLTestConn c(srv);
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    // C points at a local connection, so it is set before the parts that use it and cleared before
    // the connection goes away.
    C = &c;
    CreateSQLSyntax(provider);
    // The syntax object is told the server's real version before it builds any table statement.
    SQLSyntax->SetSQLVer(c.Value(versionSql));
    // The system tables are dropped and made anew, because later checks count whole tables, such
    // as exactly 2 rows in mvirecord.
    for (TTblTypeInfo t : {tyRecord, tyAllEvt, tyMsgFile}) {
        ASSERT_TRUE(c.Exec(SQLSyntax->GetDropTable(std::string(CMvSysTblName[t])))) << c.LastError;
        ASSERT_TRUE(c.Exec(SQLSyntax->GetCreateSysTbl(t))) << c.LastError;
    }
    // The readers' own tables are dropped but not recreated here: Open must find them missing and
    // create them from the reader's own statements.
    for (const char* t : {"pa_u3creca1_00021", "pa_u3crecb1_00021", "pa_u3crecs1_00021", "pa_u3crecc1_00021",
                          "pa_u3cevent1_0", "pb_i3cevent1_0"})
        ASSERT_TRUE(c.Exec(SQLSyntax->GetDropTable(t))) << c.LastError;
    Recorders();
    Events();
    C = nullptr;
}

void LiveMviRecEvt::Recorders()
{
    // An event at the trigger time that the record marks.
    ASSERT_TRUE(Exec(MviDialect().GetInsAllEvt({(CStart + 3600) * CNs + 1, CStart * CNs + 1}, {}, "a__1", "ov",
                                               mviU3, 7, 230, 1, 0, rea__)));

    // Recorder A: a first record, two re-trigger records that continue it, and a record of its own.
    TMviRecDevice a{.IndexSize = 28 + 4 * 2 * 2048, .IDs = {2001, 2003}};
    {
        TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
        OwnAB(r);
        Open(r, a, "2048\r\n");
        EXPECT_EQ(r.NI(), 31) << "an empty table: from the oldest record in the ring";
        r.SetNextIndex(10);
        // 4294967295, the largest 32-bit value, stands in the place of the pre-trigger count and
        // marks a re-trigger record; the next argument is then its number in the sequence, 1 and
        // 2, instead of a trigger. Records 41 and 42 therefore belong to 40, while 43 with a real
        // count of 100 starts afresh.
        const std::vector<TBytes> recs = {
            MviRecABBytes(21, 40, 2048, 512, 5, MviStampUTC(CStart, 0, 4, 0), 2, 1, a.IndexSize),
            MviRecABBytes(21, 41, 2048, 4294967295u, 1, MviStampUTC(CStart + 1, 0, 4, 0), 2, 1, a.IndexSize),
            MviRecABBytes(21, 42, 2048, 4294967295u, 2, MviStampUTC(CStart + 2, 0, 4, 0), 2, 1, a.IndexSize),
            MviRecABBytes(21, 43, 2048, 100, 5, MviStampUTC(CStart + 60, 0, 4, 0), 2, 1, a.IndexSize)};
        EXPECT_EQ(r.AnalyseValues(a.Data(recs)), 4) << r.LastErr();
    }
    const auto cat = C->Rows("SELECT RecID,Sample,RecTyp,EvSym,SampleRate FROM mvirecord WHERE TabName='pa_u3creca1_00021' "
                             "ORDER BY RecID");
    ASSERT_EQ(cat.size(), 2u) << "the re-trigger sequence is one record";
    EXPECT_EQ(cat[0][0].toInt(), 40);
    // Three records of 2048 samples, filed under the number of the first one.
    EXPECT_EQ(cat[0][1].toInt(), 6144);
    EXPECT_EQ(Trim(cat[0][2].toString().toStdString()), "RECA");
    EXPECT_EQ(cat[0][3].toString().toStdString(), "trgu1");
    EXPECT_EQ(cat[1][0].toInt(), 43);
    EXPECT_EQ(cat[1][1].toInt(), 2048);
    EXPECT_EQ(C->Value("SELECT COUNT(*) FROM pa_u3creca1_00021 WHERE RecID=40"), "6144");
    // The first record's rows from 511 samples before the trigger, the re-trigger records' rows
    // behind the first record's 2048 - 512 samples, 97656.25 ns apart.
    const auto rows = C->Rows("SELECT TSUTC,u1,bin FROM pa_u3creca1_00021 WHERE RecID=40 ORDER BY ID");
    ASSERT_EQ(rows.size(), 6144u);
    // These are the edges: both ends of the first record, the start of the second and the end of
    // the third. For j = 6143, j / 2048 is 2 and j % 2048 is 2047, the last sample of record 42.
    for (size_t j : {size_t(0), size_t(2047), size_t(2048), size_t(6143)}) {
        // Rows 2047 and 2048 both give position 1536, exactly 150 ms after the trigger, so the
        // query sorts by ID and not by time. Times follow the position and not the re-trigger
        // records' own stamps, which are 1 s and 2 s later.
        const double pos = double(j) - (j < 2048 ? 511 : 512);
        // The fraction is cut towards zero: row 0 is at -511 * 97656.25 = -49902343.75, which
        // becomes -49902343 ns.
        const int64_t want = CStart * CNs + int64_t(std::trunc(pos * 97656.25));
        EXPECT_EQ(rows[j][0].toLongLong(), want) << j;
        EXPECT_FLOAT_EQ(rows[j][1].toFloat(), MviRecSample(40 + uint32_t(j / 2048), uint32_t(j % 2048), 0)) << j;
        EXPECT_EQ(rows[j][2].toLongLong(), int64_t(MviRecWord(40 + uint32_t(j / 2048), uint32_t(j % 2048)))) << j;
    }
    EXPECT_EQ(Trim(C->Value("SELECT RecAB FROM dazudez WHERE EvSym='ov'")), "Y") << "the event at the trigger is marked";

    // After a restart the reader resumes behind the stored sequence and continues it.
    a.AbsIdx = 52;
    {
        TMviValRecAB r(false, mv_RecA_1, MviVersion("4.2.20"));
        OwnAB(r);
        Open(r, a, "2048\r\n");
        EXPECT_EQ(r.NI(), 44);
        EXPECT_EQ(r.AnalyseValues(a.Data({MviRecABBytes(21, 44, 2048, 4294967295u, 1, MviStampUTC(CStart + 61, 0, 4, 0),
                                                         2, 1, a.IndexSize)})),
                  1);
    }
    // Record 44 is joined to 43 across the restart: 2 * 2048 samples, and the catalogue still has
    // two rows.
    EXPECT_EQ(C->Value("SELECT Sample FROM mvirecord WHERE TabName='pa_u3creca1_00021' AND RecID=43"), "4096");
    EXPECT_EQ(C->Value("SELECT COUNT(*) FROM pa_u3creca1_00021 WHERE RecID=43"), "4096");
    EXPECT_EQ(C->Value("SELECT COUNT(*) FROM mvirecord"), "2");

    // Recorders B and S: one record each.
    struct Case {
        TDataClass cls;
        const char* tbl;
        uint16_t trg;
        const char* sym;
        int64_t ns;
    } cases[] = {{mv_RecB_1, "pa_u3crecb1_00021", 5, "trgu1", 10000000}, {mv_RecS_1, "pa_u3crecs1_00021", 1, "trgs8", 200000000}};
    for (const auto& c : cases) {
        TMviRecDevice d{.IndexSize = 28 + 4 * 2 * 300, .IDs = {2001, 2002}};
        TMviValRecAB r(false, c.cls, MviVersion("4.2.20"));
        OwnAB(r);
        Open(r, d, "300\r\n");
        r.SetNextIndex(10);
        EXPECT_EQ(r.AnalyseValues(d.Data({MviRecABBytes(21, 40, 300, 50, c.trg, MviStampUTC(CStart + 120, 0, 4, 0), 2,
                                                         -1, d.IndexSize, 50.5f)})),
                  1);
        EXPECT_EQ(C->Value(fmt::sprintf("SELECT COUNT(*) FROM %s WHERE RecID=40", c.tbl)), "300");
        // With 50 pre-trigger samples the first row is 49 steps before the trigger: 490 ms for B
        // and 9.8 s for S.
        EXPECT_EQ(C->Value(fmt::sprintf("SELECT MIN(TSUTC) FROM %s", c.tbl)),
                  std::to_string((CStart + 120) * CNs - 49 * c.ns));
        EXPECT_EQ(C->Value(fmt::sprintf("SELECT EvSym FROM mvirecord WHERE TabName='%s'", c.tbl)), c.sym);
    }

    // Recorder C: one row per channel with h2 .. h40.
    std::vector<uint16_t> ids;
    for (uint16_t i = 0; i < 8; ++i) ids.push_back(uint16_t(3000 + i));
    TMviRecDevice d{.IndexSize = 28 + 4 * 8 * 39, .IDs = ids};
    TMviValRecC r(false, mv_RecC_1, MviVersion("4.2.20"));
    // Recorder C has no re-trigger sequence to join and marks no event here, so two steps are
    // enough.
    r.OnMviOneRecord = [this](TMviVal* v) {
        ExecFile(v->SQLInsTbl());
        Exec(v->SQLInsRecABCD());
    };
    Open(r, d, "2\r\n39\r\n");
    r.SetNextIndex(10);
    EXPECT_EQ(r.AnalyseValues(d.Data({MviRecCBytes(21, 40, 39, 2, 7, MviStampUTC(CStart + 200, 0, 4, 0), 8, d.IndexSize)})),
              1);
    const auto hrm = C->Rows("SELECT MGID,EvID,h2,h3,h40 FROM pa_u3crecc1_00021 WHERE RecID=40 ORDER BY ID");
    ASSERT_EQ(hrm.size(), 8u);
    // Value index 0 is h2, so index 38 is h40. MGID names the channel and EvID holds the trigger
    // symbol as text.
    for (size_t c = 0; c < 8; ++c) {
        EXPECT_EQ(hrm[c][0].toString().toStdString(), fmt::sprintf("h_u%d", c + 1));
        EXPECT_EQ(hrm[c][1].toString().toStdString(), "u1h5");
        EXPECT_FLOAT_EQ(hrm[c][2].toFloat(), MviRecCValue(c, 0));
        EXPECT_FLOAT_EQ(hrm[c][3].toFloat(), MviRecCValue(c, 1));
        EXPECT_FLOAT_EQ(hrm[c][4].toFloat(), MviRecCValue(c, 38));
    }
    EXPECT_EQ(C->Value("SELECT Sample FROM mvirecord WHERE TabName='pa_u3crecc1_00021' AND RecID=40"), "1");
}

void LiveMviRecEvt::Events()
{
    // Places the messages from 1000 s after CStart on, clear of the recorder stamps, the last of
    // which is at 200 s.
    const auto at = [](int64_t s) { return MviStampUTC(CStart + 1000 + s, 0, 4, 0); };
    TMviRecDevice e{.IndexSize = 16, .Ring = 100, .AbsIdx = 60, .IDs = {256, 256}};
    {
        TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
        OwnEvents(r);
        Open(r, e, "");
        // Hands over the last stored binary pattern; the message table is still empty at this
        // point.
        r.SetSQLLastPatt(Row(r.GetSQLLastPatt()));
        r.SetNextIndex(40);
        ASSERT_EQ(r.NI(), 40);
        const std::vector<TBytes> msgs = {
            MviEvtBytes(21, 11, at(0), std::bit_cast<uint32_t>(0.8f), 16),  // start
            MviEvtBytes(21, 12, at(2), std::bit_cast<uint32_t>(0.5f), 16),  // its stop
            MviEvtBytes(21, 20, at(3), 10, 16),                             // harmonics 1 and 3
            MviEvtBytes(21, 21, at(4), std::bit_cast<uint32_t>(1.2f), 16),
            MviEvtBytes(21, 30, at(5), 0x00030001, 16),  // binary inputs 3 -> 1
            MviEvtBytes(21, 30, at(5), 0x00010005, 16),  // and in the same instant -> 5
            MviEvtBytes(21, 77, at(6), 0, 16),           // unknown
        };
        EXPECT_EQ(r.AnalyseValues(e.Data(msgs)), 7) << r.LastErr();
        EXPECT_EQ(r.NI(), 47);
    }
    const auto own = C->Rows("SELECT HDL,HDLID,EvID,EvSym FROM pa_u3cevent1_0 ORDER BY ID");
    // The reader's own table keeps all seven messages, even the unknown one, which gets the symbol
    // Err_77.
    ASSERT_EQ(own.size(), 7u);
    EXPECT_EQ(own[0][1].toInt(), 40);
    EXPECT_EQ(own[6][3].toString().toStdString(), "Err_77");
    // The ov row from Recorders is left out. The two harmonic rows have the same time, so EvSym
    // settles their order.
    const auto ev = C->Rows("SELECT EvSym,EvID,StopEvID,StopTSUTC,EvVal FROM dazudez WHERE Stat='a__1' AND EvSym<>'ov' "
                            "ORDER BY TSUTC,EvSym");
    ASSERT_EQ(ev.size(), 4u);
    EXPECT_EQ(ev[0][0].toString().toStdString(), "dipe");
    EXPECT_EQ(ev[0][2].toInt(), 12) << "the stop message closed its start";
    EXPECT_EQ(ev[0][3].toLongLong(), (CStart + 1002) * CNs);
    // The closed row carries the stop message's 0.5, not the 0.8 of the start.
    EXPECT_FLOAT_EQ(ev[0][4].toFloat(), 0.5f);
    EXPECT_EQ(ev[1][0].toString().toStdString(), "uhn_h1");
    EXPECT_EQ(ev[2][0].toString().toStdString(), "uhn_h3");
    EXPECT_EQ(ev[3][0].toString().toStdString(), "pst");
    const auto bin = C->Rows("SELECT BinOld,BinNew,TSUTC FROM mvmsgfile WHERE Stat='a_'");
    ASSERT_EQ(bin.size(), 1u);
    EXPECT_EQ(bin[0][0].toInt(), 3);
    EXPECT_EQ(bin[0][1].toInt(), 5);

    // A restarted reader goes on behind the last stored message; the binary inputs behind the last row.
    {
        TMviValEvt r(false, mv_Evt_1, MviVersion("4.2.20"));
        OwnEvents(r);
        Open(r, e, "");
        EXPECT_EQ(r.NI(), 47);
        r.SetSQLLastPatt(Row(r.GetSQLLastPatt()));
        EXPECT_EQ(r.LastPatt(), 5u);
        // Same instant as the stored row, so its new pattern goes from 5 to 7.
        EXPECT_EQ(r.AnalyseValues(e.Data({MviEvtBytes(21, 30, at(5), 0x00050007, 16)})), 1);
        EXPECT_EQ(C->Value("SELECT BinNew FROM mvmsgfile WHERE Stat='a_'"), "7") << "the same instant once more";
    }

    // A duration message completes its fast event once.
    TMviValEvtDura r(false, mv_Evt_1, MviVersion("5.1.20", "B"));
    OwnEvents(r);
    std::vector<std::string> log;
    r.OnInfoString = [&](const std::string& s) { log.push_back(s); };
    Open(r, e, "");
    r.SetNextIndex(40);
    const std::vector<TBytes> msgs = {
        MviEvtBytes(21, 11, at(10), std::bit_cast<uint32_t>(0.7f), 16),
        MviEvtBytes(21, 32, at(11), std::bit_cast<uint32_t>(2.5f), 16),
        MviEvtBytes(21, 32, at(12), std::bit_cast<uint32_t>(1.0f), 16),
    };
    // The unmatched duration still counts as analysed.
    EXPECT_EQ(r.AnalyseValues(e.Data(msgs)), 3);
    const auto dura = C->Rows("SELECT EvSym,EvID,TSUTC,StopTSUTC,EvVal FROM dazudez WHERE Stat='b_'");
    ASSERT_EQ(dura.size(), 1u) << "one row: the second duration finds no pending event";
    EXPECT_EQ(dura[0][0].toString().toStdString(), "dip");
    EXPECT_EQ(dura[0][1].toInt(), 10);
    // The start is worked back from message 11: 1010 s less the duration of 2.5 s is 1007.5 s
    // after CStart. The stop is the stamp of the duration message, and the row is filed as event
    // 10, dip, though 11 was sent.
    EXPECT_EQ(dura[0][2].toLongLong(), (CStart + 1010) * CNs - 2500000000LL);
    EXPECT_EQ(dura[0][3].toLongLong(), (CStart + 1011) * CNs);
    EXPECT_FLOAT_EQ(dura[0][4].toFloat(), 0.7f);
}

} // namespace

TEST_F(LiveMviRecEvt, MariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    // MariaDB is driven with the MySQL syntax; the version query differs between the two servers.
    Run(MariaDBServer(), "MySQL", "SELECT VERSION()");
}

TEST_F(LiveMviRecEvt, PostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    Run(PostgreSQLServer(), "PostgreSQL", "SHOW server_version");
}
