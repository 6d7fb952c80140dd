// What a file gives twice and what is stored already, on live MariaDB and PostgreSQL servers: an
// event given twice in a file (its stamp and symbol) is stored once and told, whichever tables its
// rows go to; a file's configuration already stored at its start needs no row and never fails the
// file; a failed import counts what it left out the same on both servers, and its result always
// carries the cause.
#include "support/ImportRunSupport.h"
#include "support/LiveImportFixture.h"

#include <gtest/gtest-spi.h>

#include <filesystem>
#include <set>

using namespace mv::test::importrun;

namespace {

TRecFileLayout EventLayout()
{
    TRecFileLayout s;
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    return s;
}

// Event i of a file: voltage events (rows of all events that start with them), dips (rows of all
// events that start before them) and temperature messages (no row of all events), in turn.
TEvtFrameDesc Event(uint32_t i)
{
    const tmStamp_t t{CT0 + 10 * i, 0};
    switch (i % 3) {
    case 0: return {0x01040011, EvtU(0x01040011, t, i, 255.5f + float(i % 9), 1, 1)};
    case 1: return {0x01040023, EvtStop(0x01040023, t, i, 150.25f, 1, 0.5f + float(i % 3), 1)};
    default: return {0x01040037, EvtTmp(0x01040037, t, i % 2, 1 - i % 2)};
    }
}

void WriteEvents(const std::string& fn, const std::vector<uint32_t>& order)
{
    const TRecFileLayout s = EventLayout();
    std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
    for (uint32_t i : order) frames.push_back(Event(i));
    WriteFile(fn, WriteEventFile(s, frames));
}

// Events 0 .. n-1, those named in Again each twice in a row.
std::vector<uint32_t> Upto(uint32_t n, const std::set<uint32_t>& Again = {})
{
    std::vector<uint32_t> r;
    for (uint32_t i = 0; i < n; ++i) {
        r.push_back(i);
        if (Again.count(i)) r.push_back(i);
    }
    return r;
}

// An interval file of n records every step seconds from CT0, of the given layout.
void WriteInterval(const std::string& fn, TDataClass cls, size_t n, uint32_t step, TRecFileLayout s)
{
    WriteFile(fn, WriteIntervalFile(s, NovaDataPoints(cls, 2), StampsEvery(CT0, n, step)));
}

TRecFileLayout Layout(const char* tag)
{
    TRecFileLayout s;
    s.UsrTag = tag;
    return s;
}

// A query that raises a server's refusal right before the first statement that begins with Prefix
// once one that begins with After has run.
class TRefusingQuery : public TWatchedQuery {
public:
    TRefusingQuery(QSqlDatabase db, std::string prefix, std::string after)
        : TWatchedQuery(db, [this](const std::string& sql) { Check(sql); }, nullptr), FPrefix(std::move(prefix)),
          FAfter(std::move(after))
    {
    }

private:
    void Check(const std::string& sql)
    {
        if (!FDone && FSeen && StartsTextAZ(sql, FPrefix)) {
            FDone = true;
            throw ESQLError("Duplicate entry 'planted' for key");
        }
        FSeen = FSeen || FAfter.empty() || StartsTextAZ(sql, FAfter);
    }
    std::string FPrefix, FAfter;
    bool FSeen = false, FDone = false;
};

class LiveImportRepeats : public TLiveImportTest {
protected:
    using TLiveImportTest::Import;
    // The import's answer; an error of the server fails the test.
    TNovaImportResult Import(const std::string& fn, const std::string& stat, bool* ok = nullptr)
    {
        TNovaImportResult r;
        const bool done = Import(*FQry, fn, Imp(stat), r);
        if (ok) *ok = done;
        else EXPECT_TRUE(done) << fn << ": " << r.Res.Text;
        return r;
    }
    // A file's path in a folder of its own below the test's folder.
    std::string In(const std::string& folder, const std::string& name) const
    {
        std::filesystem::create_directories(Dir.Path(folder));
        return Dir.Path(folder + "/" + name);
    }
    // Rows of the table whose key columns repeat another row's.
    std::string Twice(const std::string& tbl, const std::string& key, const std::string& where = "")
    {
        return FConn->Value(fmt::format("SELECT COUNT(*) FROM (SELECT {} FROM {}{} GROUP BY {} HAVING COUNT(*)>1) t", key,
                                        tbl, where.empty() ? "" : " WHERE " + where, key));
    }
};

bool Has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Events given twice right after themselves (a voltage event, a dip and a message), in a first
// import and behind stored events; one given again behind newer ones is set back, as every event
// earlier than one before it.
TEST_P(LiveImportRepeats, AnEventGivenTwiceInAFileIsStoredOnceAndTold)
{
    const std::string evt = NovaTblName("evtwice", mv_Evt_1, 1);
    const std::string all = "STAT='" + AllEvtStation("evtwice") + "'";
    // 400 events (two batches of rows); events 3, 4, 5 again right after themselves, event 6 again
    // behind all
    std::vector<uint32_t> order = Upto(400, {3, 4, 5});
    order.push_back(6);
    const std::string fn = Dir.Path("first.evt");
    WriteEvents(fn, order);
    const TNovaImportResult r = Import(fn, "evtwice");
    EXPECT_EQ(r.Rows, 400);
    EXPECT_EQ(r.Skipped, 4);
    EXPECT_EQ(Count(evt), "400");
    EXPECT_EQ(Twice(evt, "TSUTC,EvSym"), "0");
    // voltage events and dips: two of every three events, each row once
    const std::string allRows = Count("dazudez", all);
    EXPECT_EQ(allRows, std::to_string(r.AllRows));
    EXPECT_EQ(r.AllRows, 267);
    EXPECT_TRUE(Has(r.Res.Text, "3 event(s) not imported (from 2023-11-14 22:13:50.000 to 2023-11-14 22:14:10.000 UTC): "
                                "given twice in the file"))
        << r.Res.Text;
    EXPECT_TRUE(Has(r.Res.Text, "1 event(s) not imported (from 2023-11-14 22:14:20.000 to 2023-11-14 22:14:20.000 UTC): "
                                "earlier than an event before them"))
        << r.Res.Text;

    // behind the stored events: a file that gives them again, then newer events, one of them twice
    // and one of the stored ones twice
    const std::string more = Dir.Path("more.evt");
    WriteEvents(more, Upto(410, {100, 405}));
    const TNovaImportResult m = Import(more, "evtwice");
    EXPECT_EQ(m.Rows, 10);
    EXPECT_EQ(m.Skipped, 402);
    EXPECT_EQ(Count(evt), "410");
    EXPECT_EQ(Twice(evt, "TSUTC,EvSym"), "0");
    EXPECT_EQ(Count("dazudez", all), std::to_string(r.AllRows + m.AllRows));
    EXPECT_TRUE(Has(m.Res.Text, "2 event(s) not imported (from 2023-11-14 22:30:00.000 to 2023-11-14 23:20:50.000 UTC): "
                                "given twice in the file"))
        << m.Res.Text;
    EXPECT_TRUE(Has(m.Res.Text, "400 event(s) already stored")) << m.Res.Text;

    // the first file again: every event already stored, its repeats told as before
    const TNovaImportResult again = Import(fn, "evtwice");
    EXPECT_EQ(again.Rows, 0);
    EXPECT_EQ(again.Skipped, 404);
    EXPECT_TRUE(Has(again.Res.Text, "400 event(s) already stored")) << again.Res.Text;
    EXPECT_TRUE(Has(again.Res.Text, "3 event(s) not imported")) << again.Res.Text;
    EXPECT_TRUE(Has(again.Res.Text, "1 event(s) not imported")) << again.Res.Text;
    EXPECT_EQ(Count(evt), "410");

    // the station's event table made again (dropped): its events go in again, their rows of all
    // events are there already
    const std::string allBefore = Count("dazudez", all);
    ASSERT_TRUE(FConn->Exec("DROP TABLE " + evt)) << FConn->LastError;
    const TNovaImportResult remade = Import(more, "evtwice");
    EXPECT_EQ(remade.Rows, 410);
    EXPECT_EQ(remade.AllRows, 0);
    EXPECT_EQ(Count(evt), "410");
    EXPECT_EQ(Count("dazudez", all), allBefore);
    EXPECT_TRUE(Has(remade.Res.Text, allBefore + " row(s) of the table of all events already stored")) << remade.Res.Text;
}

// A dip at the stamp of event `at` + 3 s that lasted until then from where event `of`'s dip started
// (1.5 s before event `of`): its row of all events has the start and symbol of event `of`'s.
TEvtFrameDesc DipStartingWith(uint32_t of, uint32_t at)
{
    const tmStamp_t t{CT0 + 10 * at + 3, 0};
    const float dur = float(10 * (at - of) + 3) + 1.5f;
    return {0x01040023, EvtStop(0x01040023, t, 9000 + at, 140.5f, 1, dur, 1)};
}

// Events 0 .. n-1, with after event k the dip DipStartingWith(of, k) for every (k, of) of Dips.
void WriteEventsWithDips(const std::string& fn, uint32_t n, const std::vector<std::pair<uint32_t, uint32_t>>& Dips)
{
    const TRecFileLayout s = EventLayout();
    std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
    for (uint32_t i = 0; i < n; ++i) {
        frames.push_back(Event(i));
        for (const auto& [k, of] : Dips)
            if (k == i) frames.push_back(DipStartingWith(of, k));
    }
    WriteFile(fn, WriteEventFile(s, frames));
}

// A new event whose row of all events has the start and symbol of a stored one (a longer dip that
// started where an older one started; in the first group of rows and in the second): the file is
// imported, the event stored, its row of all events is the stored one, told as already stored;
// nothing is stored twice. The same when the station's newest event rows were deleted while their
// rows of all events stayed. On MariaDB with InnoDB and with MyISAM tables and on PostgreSQL,
// through statements and with the bulk loader on.
TEST_P(LiveImportRepeats, AStoredRowOfAllEventsNeverFailsANewEventsFile)
{
    struct TWay {
        const char* Name;
        bool InnoDB;
        bool Bulk;
    };
    std::vector<TWay> ways = {{"InnoDB statements", true, false}, {"InnoDB bulk loader", true, true}};
    if (Maria()) ways.insert(ways.end(), {{"MyISAM statements", false, false}, {"MyISAM bulk loader", false, true}});
    const std::string stat = "evtmeet";
    const std::string evt = NovaTblName(stat, mv_Evt_1, 1);
    const std::string all = "STAT='" + AllEvtStation(stat) + "'";
    const std::string first = Dir.Path("meetfirst.evt"), second = Dir.Path("meetsecond.evt");
    // 300 events stored (200 rows of all events); then 300 newer ones and two dips whose rows start
    // where the stored dips of events 10 and 4 started, one among the first 250 new events (the first
    // group of rows), one behind them
    WriteEventsWithDips(first, 300, {});
    WriteEventsWithDips(second, 600, {{305, 10}, {560, 4}});
    for (const TWay& w : ways) {
        SCOPED_TRACE(w.Name);
        FGlobal.InnoDB = w.InnoDB;
        FGlobal.UniLoad = w.Bulk;
        Fresh(*FConn, *FQry);
        TSQLConn conn("evtmeet");
        ASSERT_TRUE(conn.Open(SQLParams(GetParam().server(), GetParam().provider))) << conn.LastError();
        TSQLBulkLoader bulk(conn);
        TQtQuery q(conn.Db());
        TNovaImport imp = Imp(stat);
        imp.GroupBatches = 1;  // a group of rows is a batch: 250 events
        auto import = [&](const std::string& fn) {
            TNovaImportResult r;
            EXPECT_TRUE(Import(q, fn, imp, r, w.Bulk ? &bulk : nullptr)) << r.Res.Text;
            EXPECT_TRUE(r.Res.Ok()) << r.Res.Text;
            return r;
        };
        auto stopOf = [&](uint32_t i) {
            return FConn->Value(fmt::format("SELECT STOPTSUTC FROM dazudez WHERE {} AND TSUTC={}", all,
                                            (int64_t(CT0) + 10 * i) * 1000000000LL - 1500000000LL));
        };
        auto nothingTwice = [&] {
            EXPECT_EQ(Twice(evt, "TSUTC,EvSym"), "0");
            EXPECT_EQ(Twice("dazudez", "TSUTC,STAT,EVSYM"), "0");
        };

        EXPECT_EQ(import(first).Rows, 300);
        const std::string stop4 = stopOf(4), stop10 = stopOf(10);
        ASSERT_EQ(stop4, std::to_string((int64_t(CT0) + 40) * 1000000000LL));
        const TNovaImportResult r = import(second);
        EXPECT_EQ(r.Rows, 302);
        EXPECT_EQ(r.AllRows, 200);
        EXPECT_EQ(r.Skipped, 300);
        EXPECT_TRUE(Has(r.Res.Text, "2 row(s) of the table of all events already stored (events from 2023-11-14 "
                                    "23:04:13.000 to 2023-11-14 23:46:43.000 UTC)"))
            << r.Res.Text;
        EXPECT_EQ(Count(evt), "602");
        EXPECT_EQ(Count("dazudez", all), "400");
        // the stored rows stay as they were
        EXPECT_EQ(stopOf(4), stop4);
        EXPECT_EQ(stopOf(10), stop10);
        nothingTwice();

        // the station's newest event rows deleted (events 451 on, the later long dip among them),
        // their rows of all events kept: the file again stores them, and no row of all events
        ASSERT_TRUE(FConn->Exec(fmt::format("DELETE FROM {} WHERE TSUTC>{}", evt, (int64_t(CT0) + 4505) * 1000000000LL)))
            << FConn->LastError;
        const std::string kept = Count(evt);
        const TNovaImportResult again = import(second);
        EXPECT_EQ(again.Rows, 602 - std::stoi(kept));
        EXPECT_EQ(again.AllRows, 0);
        // 99 of the events' own rows and the long dip's
        EXPECT_TRUE(Has(again.Res.Text, "100 row(s) of the table of all events already stored")) << again.Res.Text;
        EXPECT_EQ(Count(evt), "602");
        EXPECT_EQ(Count("dazudez", all), "400");
        nothingTwice();

        // both files again: everything stored
        for (const std::string& fn : {first, second}) {
            const TNovaImportResult a = import(fn);
            EXPECT_EQ(a.Rows, 0);
            EXPECT_EQ(a.AllRows, 0);
            EXPECT_TRUE(Has(a.Res.Text, "event(s) already stored")) << a.Res.Text;
        }
        EXPECT_EQ(Count(evt), "602");
        EXPECT_EQ(Count("dazudez", all), "400");
        nothingTwice();
    }
}

// The files of a station of one configuration and start: a 10-minute file, an event file, an
// oscillogram and a 2-hour file; each stores its rows and answers true, again and again, and the
// configuration has one row. A configuration of another content stored at the same start is
// named, and the file's rows are stored all the same; a later start under the configuration in
// force needs no row, under another one it gets its row.
TEST_P(LiveImportRepeats, AConfigurationStoredAtTheFilesStartNeverFailsTheFile)
{
    const std::string stat = "cfgsame";
    const std::string cfg = "mvconfig";
    const std::string where = "STAT='cfgsame'";
    const std::string tenMin = Dir.Path("10min-12345678-1700000000-0.rec");
    const std::string twoHour = Dir.Path("2h-12345678-1700000000-0.rec");
    const std::string events = Dir.Path("Evt-12345678-1700000000-0.evt");
    const std::string osc = Dir.Path("osc-12345678-1700000000-0.rec");
    WriteInterval(tenMin, mv_10m_1, 36, 600, Layout("10min"));
    WriteInterval(twoHour, mv_2h_1, 6, 7200, Layout("2h"));
    WriteEvents(events, Upto(20));
    TRecFileLayout o = Layout("osc");
    o.Typ = 3;
    o.SampleRate = 1000;
    WriteFile(osc, WriteIntervalFile(o, NovaDataPoints(mv_RecA_1, 1), StampsEvery(CT0, 100, 1)));

    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        const TNovaImportResult a = Import(tenMin, stat);
        EXPECT_EQ(a.Rows, round == 0 ? 36 : 0);
        Import(events, stat);
        const TNovaImportResult c = Import(osc, stat);
        EXPECT_EQ(c.Rows, round == 0 ? 100 : 0);
        bool ok = false;
        const TNovaImportResult b = Import(twoHour, stat, &ok);
        EXPECT_TRUE(ok) << b.Res.Text;
        EXPECT_EQ(b.Rows, round == 0 ? 6 : 0);
        EXPECT_FALSE(Has(b.Res.Text, "configuration")) << b.Res.Text;
        EXPECT_EQ(Count(NovaTblName(stat, mv_2h_1, 1)), "6");
    }
    const std::string rows = Count(cfg, where);
    EXPECT_EQ(Twice(cfg, "TIME", where), "0");

    // another configuration at the same start (another plant): the rows go in, the
    // configuration is named, the stored one stays
    TRecFileLayout other = Layout("2h");
    other.Plant = "Umspannwerk Nord";
    const std::string otherFn = In("other", "2h-12345678-1700000000-0.rec");
    WriteInterval(otherFn, mv_2h_1, 6, 7200, other);
    FConn->Exec("DROP TABLE " + NovaTblName(stat, mv_2h_1, 1));
    SQLSyntax->GetTblNames(*FQry);
    const TNovaImportResult d = Import(otherFn, stat);
    EXPECT_EQ(d.Rows, 6);
    EXPECT_TRUE(Has(d.Res.Text, "configuration not stored: the station has another configuration stored at the "
                                "file's start"))
        << d.Res.Text;
    EXPECT_EQ(Count(cfg, where), rows);

    // a later start: under the configuration in force no row, under another one its row
    TRecFileLayout later = Layout("10min");
    later.CtxStart = {CT0 + 86400, 0};
    const std::string laterFn = Dir.Path("10min-12345678-1700086400-0.rec");
    WriteFile(laterFn, WriteIntervalFile(later, NovaDataPoints(mv_10m_1, 2), StampsEvery(CT0 + 86400, 6, 600)));
    EXPECT_EQ(Import(laterFn, stat).Rows, 6);
    EXPECT_EQ(Count(cfg, where), rows);
    later.Plant = "Umspannwerk Nord";
    later.CtxStart = {CT0 + 2 * 86400, 0};
    const std::string newer = Dir.Path("10min-12345678-1700172800-0.rec");
    WriteFile(newer, WriteIntervalFile(later, NovaDataPoints(mv_10m_1, 2), StampsEvery(CT0 + 2 * 86400, 6, 600)));
    const TNovaImportResult n = Import(newer, stat);
    EXPECT_EQ(n.Rows, 6);
    EXPECT_FALSE(Has(n.Res.Text, "configuration")) << n.Res.Text;
    EXPECT_EQ(Count(cfg, where), std::to_string(std::stoi(rows) + 1));
}

// Three 10-minute files of an hour each, recorded under configurations A, B, A (another plant),
// imported in four orders, through statements and with the bulk loader on: the configuration in
// force at the start of every file whose records are stored is the one the device recorded then,
// and a file that stores no records (older than the stored ones) writes no configuration row.
// Once in one table (only the newest file of an order stores records), once each file of its own
// handle (every file stores its records, an older one among newer rows).
TEST_P(LiveImportRepeats, TheConfigurationInForceAtAFilesStartIsItsOwnInEveryOrder)
{
    const uint32_t starts[] = {CT0, CT0 + 3600, CT0 + 7200};
    const char* plants[] = {"Umspannwerk Süd", "Umspannwerk Nord", "Umspannwerk Süd"};
    std::vector<std::string> files;
    for (size_t k = 0; k < 3; ++k) {
        TRecFileLayout s = Layout("10min");
        s.Plant = plants[k];
        s.CtxStart = {starts[k], 0};
        s.Start = {starts[k], 0};
        s.End = {starts[k] + 3600, 0};
        files.push_back(In("cfgorder", fmt::format("10min-12345678-{}-0.rec", starts[k])));
        WriteFile(files.back(), WriteIntervalFile(s, NovaDataPoints(mv_10m_1, 2), StampsEvery(starts[k], 6, 600)));
    }
    const std::vector<std::vector<size_t>> orders = {{0, 1, 2}, {0, 2, 1}, {1, 0, 2}, {2, 1, 0}};
    TSQLConn conn("cfgorder");
    ASSERT_TRUE(conn.Open(SQLParams(GetParam().server(), GetParam().provider))) << conn.LastError();
    TSQLBulkLoader bulk(conn);
    TQtQuery q(conn.Db());
    int n = 0;
    for (const bool bulkOn : {false, true})
        for (const bool ownHandles : {false, true})
            for (const auto& order : orders) {
                SCOPED_TRACE(fmt::format("{}, {}, order {}{}{}", bulkOn ? "bulk loader" : "statements",
                                         ownHandles ? "a handle each" : "one table", order[0] + 1, order[1] + 1,
                                         order[2] + 1));
                FGlobal.UniLoad = bulkOn;
                const std::string stat = fmt::format("cfgorder{}", n++);
                const std::string where = "STAT='" + stat + "'";
                std::vector<bool> stored(3, false);
                for (const size_t k : order) {
                    TNovaImport imp = Imp(stat);
                    imp.Hdl = ownHandles ? uint32_t(k + 1) : 1;
                    const std::string rowsBefore = Count("mvconfig", where);
                    TNovaImportResult r;
                    EXPECT_TRUE(Import(q, files[k], imp, r, bulkOn ? &bulk : nullptr)) << r.Res.Text;
                    stored[k] = r.Rows > 0;
                    EXPECT_EQ(r.Rows, stored[k] ? 6 : 0);
                    if (!stored[k]) {
                        EXPECT_EQ(Count("mvconfig", where), rowsBefore) << "file " << k + 1 << " stored nothing";
                        EXPECT_TRUE(r.ConfigSQL.empty()) << r.ConfigSQL;
                    }
                }
                // every file stores its records in time order or with a handle of its own
                if (ownHandles || order == orders[0]) {
                    EXPECT_EQ(stored, std::vector<bool>(3, true));
                }
                for (size_t k = 0; k < 3; ++k) {
                    if (!stored[k]) continue;
                    const std::string inForce = FConn->Value(fmt::format(
                        "SELECT plant FROM mvconfig WHERE {} AND TSUTC<={} ORDER BY TSUTC DESC LIMIT 1", where,
                        int64_t(starts[k]) * 1000000000LL));
                    EXPECT_EQ(inForce, plants[k]) << "at the start of file " << k + 1;
                }
            }
}

// A refusal of the server in the first group of rows of an import behind stored rows, told at the
// refused statement (a server that answers at once) or only at the group's commit (one that
// answers later): the result counts the same left-out records or events, and always names the
// cause.
TEST_P(LiveImportRepeats, AFailedImportCountsWhatItLeftOutAlikeAndTellsItsCause)
{
    struct TCase {
        const char* Name;
        bool Events;
        std::string Prefix;  // the refused statement
        std::string After;   // behind this one
    };
    const std::string evt = NovaTblName("failcount", mv_Evt_1, 1), rows = NovaTblName("failcount", mv_10m_1, 1);
    const std::vector<TCase> cases = {
        {"event row", true, "INSERT INTO " + evt, ""},
        {"row of all events", true, "INSERT INTO dazudez", ""},
        {"events' commit", true, "COMMIT", "INSERT INTO " + evt},
        {"record row", false, "INSERT INTO " + rows, ""},
        {"records' commit", false, "COMMIT", "INSERT INTO " + rows},
    };
    const std::string evtBefore = Dir.Path("before.evt"), evtAll = Dir.Path("all.evt");
    WriteEvents(evtBefore, Upto(300));
    WriteEvents(evtAll, Upto(330));
    const std::string recBefore = In("before", "10min-12345678-1700000000-0.rec");
    const std::string recAll = In("all", "10min-12345678-1700000000-0.rec");
    WriteInterval(recBefore, mv_10m_1, 300, 600, Layout("10min"));
    WriteInterval(recAll, mv_10m_1, 330, 600, Layout("10min"));
    for (const TCase& c : cases) {
        SCOPED_TRACE(c.Name);
        for (const auto& t : {evt, rows, NovaTblName("failcount", mv_RecC_1, 1), NovaRecCOwnerTbl("failcount", 1)})
            FConn->Exec("DROP TABLE IF EXISTS " + t);
        FConn->Exec("DELETE FROM dazudez");
        FConn->Exec("DELETE FROM mvconfig");
        ASSERT_EQ(Import(c.Events ? evtBefore : recBefore, "failcount").Rows, 300);
        TRefusingQuery q(FConn->Db(), c.Prefix, c.After);
        TNovaImportResult r;
        const std::string fn = c.Events ? evtAll : recAll;
        EXPECT_THROW(ImportNovaFile(q, nullptr, fn, Imp("failcount"), r), std::exception);
        EXPECT_EQ(r.Skipped, 300) << r.Res.Text;
        EXPECT_EQ(r.Rows, 0);
        EXPECT_FALSE(r.Res.Ok());
        EXPECT_TRUE(Has(r.Res.Text, fn + ": import failed: Duplicate entry 'planted' for key")) << r.Res.Text;
        EXPECT_EQ(Count(c.Events ? evt : rows), "300");
    }

    // a connection the server ends before the import's first step: the result names the cause
    TNovaImportResult r;
    {
        TSQLTestConn gone(GetParam().server());
        TQtQuery q(gone.Db());
        const std::string id = gone.Value(Maria() ? "SELECT CONNECTION_ID()" : "SELECT pg_backend_pid()");
        ASSERT_FALSE(id.empty());
        FConn->Exec(Maria() ? "KILL " + id : "SELECT pg_terminate_backend(" + id + ")");
        EXPECT_THROW(ImportNovaFile(q, nullptr, recAll, Imp("failcount"), r), std::exception);
    }
    EXPECT_FALSE(r.Res.Ok());
    EXPECT_TRUE(Has(r.Res.Text, recAll + ": import failed: ")) << r.Res.Text;
    EXPECT_TRUE(Has(r.Res.Text, "nothing of the file stored")) << r.Res.Text;
    EXPECT_EQ(r.Rows, 0);
}

// The cases' fixture itself: a table the server will not drop (two tables holding each other by
// foreign keys) stops the set-up, named, rather than the case starting on the last case's rows;
// every global a case set is put back after it, not only the two the fixture sets.
TEST_P(LiveImportRepeats, TheFixtureStopsOnATableLeftAndPutsBackEveryGlobal)
{
    ASSERT_TRUE(FConn->Exec("CREATE TABLE mvfix_a (id INTEGER PRIMARY KEY, b INTEGER)")) << FConn->LastError;
    ASSERT_TRUE(FConn->Exec("CREATE TABLE mvfix_b (id INTEGER PRIMARY KEY, a INTEGER, "
                            "CONSTRAINT mvfix_ba FOREIGN KEY (a) REFERENCES mvfix_a (id))"))
        << FConn->LastError;
    ASSERT_TRUE(FConn->Exec("ALTER TABLE mvfix_a ADD CONSTRAINT mvfix_ab FOREIGN KEY (b) REFERENCES mvfix_b (id)"))
        << FConn->LastError;
    ::testing::TestPartResultArray said;
    {
        ::testing::ScopedFakeTestPartResultReporter catcher(
            ::testing::ScopedFakeTestPartResultReporter::INTERCEPT_ONLY_CURRENT_THREAD, &said);
        Fresh(*FConn, *FQry);
    }
    ASSERT_EQ(said.size(), 1) << "the set-up went on over tables it could not drop";
    EXPECT_TRUE(said.GetTestPartResult(0).fatally_failed());
    EXPECT_NE(std::string(said.GetTestPartResult(0).message()).find("mvfix_"), std::string::npos)
        << said.GetTestPartResult(0).message();
    // (the tables go in the order of their names: the one that holds the first goes first)
    ASSERT_TRUE(FConn->Exec(Maria() ? "ALTER TABLE mvfix_b DROP FOREIGN KEY mvfix_ba"
                                    : "ALTER TABLE mvfix_b DROP CONSTRAINT mvfix_ba"))
        << FConn->LastError;
    Fresh(*FConn, *FQry);

    const std::string app = FSaved.AppNam;
    const bool uniLoad = FSaved.UniLoad, innoDB = FSaved.InnoDB;
    FGlobal.AppNam = "Fremdprogramm";
    TearDown();
    EXPECT_EQ(FGlobal.AppNam, app);
    EXPECT_EQ(FGlobal.UniLoad, uniLoad);
    EXPECT_EQ(FGlobal.InnoDB, innoDB);
    SetUp();
}

INSTANTIATE_TEST_SUITE_P(Servers, LiveImportRepeats, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& i) { return std::string(i.param.name); });
