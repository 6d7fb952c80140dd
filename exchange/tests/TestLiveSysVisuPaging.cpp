// The paging queries of the visualisation on live MariaDB and PostgreSQL servers: tables seeded
// through the dialect, then every family paged from the first page to the last and back with
// small pages (rows of equal Time across page boundaries, IDs out of time order, unions, split
// tables), each page compared with the rows expected, every row seen exactly once each way.
#include "support/MvSQLServers.h"

#include "SysVisuEvents.h"

#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <QDateTime>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <random>
#include <set>
#include <tuple>

using namespace mv;
using namespace mv::test;

namespace {

// Midnight of the first test day. The seeded rows start at AtSec(600) or later, so setting LastDT
// to CDay0 puts a walk by time just before its first row.
const TDateTime CDay0 = EncodeDate(2024, 3, 1);

// One seeded or fetched row: ID, Time (whole seconds), TSUTC and a tag unique in its test.
struct TRow {
    TRow() = default;
    TRow(int32_t id, TDateTime t, int64_t utc, int32_t tag) : ID(id), Time(t), UTC(utc), Tag(tag) {}
    int32_t ID = 0;
    TDateTime Time = 0;
    int64_t UTC = 0;
    int32_t Tag = 0;
    std::string Sym, Stat, Extra;
    int32_t Tagged = 0;
    // Times are compared as whole seconds rather than as doubles, so rows of the same second count
    // as equal and the ID decides in Key.
    int64_t Sec() const { return DateTimeToUnixMSec(Time) / 1000; }
    auto Key() const { return std::make_tuple(Sec(), ID); }
};

// A TDateTime counts in days, so seconds are divided by 86400: AtSec(3600) is CDay0 plus 1/24, one
// o'clock.
TDateTime AtSec(int64_t s) { return CDay0 + double(s) / 86400.0; }

std::vector<int32_t> Tags(const std::vector<TRow>& rows)
{
    std::vector<int32_t> t;
    for (const auto& r : rows) t.push_back(r.Tag);
    return t;
}

class LiveVisuPaging : public ::testing::Test {
protected:
    // Run replaces the global SQLSyntax. Without this reset, tests that run later in the same
    // process would inherit the PostgreSQL dialect; TearDown also runs after an ASSERT has ended
    // the test body early.
    void TearDown() override { CreateSQLSyntax("MySQL"); }

    // A failed ASSERT leaves only this function, and the caller goes on. When several failures are
    // reported, the first failing statement is the one to look at.
    void Exec(TSQLTestConn& c, const std::string& sql) { ASSERT_TRUE(c.Exec(sql)) << c.LastError << "\n" << sql; }

    // Inserts rows in blocks; Values gives the value list of one row.
    void Insert(TSQLTestConn& c, const std::string& tbl, const std::string& cols, const std::vector<TRow>& rows,
                const std::function<std::string(const TRow&)>& Values)
    {
        // Blocks of 250 keep each statement short: 300 rows go out as 250 and 50. An empty vector
        // sends no statement at all.
        for (size_t i = 0; i < rows.size(); i += 250) {
            std::string sql = "INSERT INTO " + tbl + " (" + cols + ") VALUES ";
            for (size_t k = i; k < std::min(rows.size(), i + 250); ++k)
                sql += (k == i ? "(" : ",(") + Values(rows[k]) + ")";
            Exec(c, sql);
        }
    }

    // Relies on the query returning ID, TIME and TSUTC as its first three columns; tagIdx is the
    // position of the tag, which differs per family. Sym, Stat, Extra and Tagged stay unset in the
    // result, so callers compare by Tag, ID or Time.
    std::vector<TRow> Fetch(TSQLTestConn& c, const std::string& sql, int tagIdx)
    {
        std::vector<TRow> out;
        EXPECT_FALSE(sql.empty());
        // Cleared first, so that an error left by an earlier statement is not taken for a failure
        // of this query.
        c.LastError.clear();
        const auto rows = c.Rows(sql);
        EXPECT_TRUE(c.LastError.empty()) << c.LastError << "\n" << sql;
        for (const auto& v : rows) {
            TRow r;
            r.ID = v[0].toInt();
            const QDateTime d = v[1].toDateTime();
            r.Time = EncodeDateTime(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                    d.time().minute(), d.time().second(), 0);
            r.UTC = v[2].toLongLong();
            r.Tag = v[size_t(tagIdx)].toInt();
            out.push_back(r);
        }
        return out;
    }

    // Pages forward from the object's present state until an empty page, then back from the last
    // page until an empty page. Both walks must give the expected rows, each exactly once; the
    // forward walk in the expected order.
    void Walk(TSQLTestConn& c, TSQLVisuData& v, int tagIdx, const std::vector<TRow>& want, const char* what)
    {
        SCOPED_TRACE(what);
        ASSERT_FALSE(want.empty());
        std::vector<TRow> fwd, last;
        v.SetBrowseDir(brNxt);
        // The guard ends the loop if the paging stops advancing and repeats a page for ever; the
        // comparison below then fails instead of the test hanging.
        for (int guard = 0; guard < 2000; ++guard) {
            const auto page = Fetch(c, v.SortQry(), tagIdx);
            if (page.empty()) break;
            ASSERT_LE(int32_t(page.size()), v.Delta());
            fwd.insert(fwd.end(), page.begin(), page.end());
            // The object gets the first and last row in display order. An empty page breaks out
            // before this call, so the bounds of the last filled page remain and the way back
            // starts from there.
            v.SetPageRows({page.front().ID, page.front().Time}, {page.back().ID, page.back().Time});
            last = page;
        }
        EXPECT_EQ(Tags(fwd), Tags(want)) << "forward";
        ASSERT_FALSE(last.empty());
        // The backward queries return only what lies before the last page, so its rows are put in
        // first; otherwise they would be missing from the total.
        std::vector<int32_t> back = Tags(last);
        v.SetBrowseDir(brPrv);
        for (int guard = 0; guard < 2000; ++guard) {
            auto page = Fetch(c, v.SortQry(), tagIdx);
            if (page.empty()) break;
            // Backward pages arrive in descending order. Reversing them makes front the earliest
            // row again, which SetPageRows needs as the point to continue from.
            std::reverse(page.begin(), page.end());
            for (const auto& r : page) back.push_back(r.Tag);
            v.SetPageRows({page.front().ID, page.front().Time}, {page.back().ID, page.back().Time});
        }
        // Both lists are sorted because the backward walk collects its pages last to first.
        // Duplicates are kept, so a row seen twice fails as surely as a row left out.
        std::vector<int32_t> a = back, b = Tags(want);
        std::sort(a.begin(), a.end());
        std::sort(b.begin(), b.end());
        EXPECT_EQ(a, b) << "backward";
    }

    static std::vector<TRow> Sorted(std::vector<TRow> rows, bool byTime)
    {
        // The key must be unique, since std::sort does not keep the order of equal elements. In
        // the union of two tables IDs repeat, but never within one Time: the second table's row j
        // shares its Time with row 2j of the first and sorts before it.
        std::sort(rows.begin(), rows.end(), [&](const TRow& x, const TRow& y) {
            return byTime ? x.Key() < y.Key() : x.ID < y.ID;
        });
        return rows;
    }
    template <class P>
    static std::vector<TRow> Filter(const std::vector<TRow>& rows, P pred)
    {
        std::vector<TRow> r;
        std::copy_if(rows.begin(), rows.end(), std::back_inserter(r), pred);
        return r;
    }

    // A descriptor with the three standard columns first.
    struct TTable {
        TStationRec St;
        TTblRec T;
        TTable(const std::string& name, const std::vector<TRow>& rows)
        {
            St.FID = "stat7";
            T.SetTblName(name);
            // T points into this same object, so a TTable must not be copied or moved. The query
            // objects keep a pointer to T as well, so the TTable has to outlive them.
            T.pStat = &St;
            T.FStdFldSet = {flID, flTime, flTSUTC};
            for (const char* s : {"ID", "Time", "TSUTC"}) {
                TSymRec r;
                r.SymSQL = s;
                T.FAllSym.push_back(r);
            }
            // Start values beyond any real date, so the first row replaces both. With no rows the
            // range stays inverted, start after stop.
            T.DTStart = 1e9;
            T.DTStop = 0;
            for (const auto& r : rows) {
                T.DTStart = std::min(T.DTStart, r.Time);
                T.DTStop = std::max(T.DTStop, r.Time);
            }
        }
        // The second argument says which part of a split table holds the column; ms0 is the
        // default for tables that are not split.
        void AddSym(const char* sym, TmsModul ms = ms0)
        {
            TSymRec r;
            r.SymSQL = sym;
            r.msTbl = ms;
            T.FAllSym.push_back(r);
        }
    };

    void Values(TSQLTestConn& c);
    void Events(TSQLTestConn& c);
    void AllEventsAndRecords(TSQLTestConn& c);
    void FormulaReadOnly(TSQLTestConn& c, const TSQLServer& srv, bool pg);

    // The order matters: the dialect must be set before any SQL is built, and FormulaReadOnly
    // reads the two tables that Values creates and fills.
    void Run(const TSQLServer& srv, const char* provider)
    {
        TSQLTestConn c(srv);
        ASSERT_TRUE(c.IsOpen()) << c.LastError;
        CreateSQLSyntax(provider);
        Values(c);
        Events(c);
        AllEventsAndRecords(c);
        FormulaReadOnly(c, srv, std::string(provider) == "PostgreSQL");
    }
};

// The result goes into the VALUES lists as it is, so the dialect must supply any quoting the
// literal needs.
std::string Lit(const TRow& r) { return SQLSyntax->DTToSQLStr(r.Time); }

// Two value tables (the second's rows share Time and TSUTC with every second row of the first), a
// split pair joined on ID.
void LiveVisuPaging::Values(TSQLTestConn& c)
{
    std::vector<TRow> a, b;
    // Ten minutes between rows: ID 1 lies at second 1200, ID 2 at 1800.
    for (int i = 1; i <= 230; ++i) a.push_back({i, AtSec(600 + 600 * i), 1000LL * i, 100000 + i});
    // Row j copies the times of ID 2j: j = 1 takes those of ID 2, j = 115 those of ID 230. IDs 1
    // to 115 occur in both tables, so the tags start at 200000 here to tell the rows apart.
    for (int j = 1; j <= 115; ++j) b.push_back({j, a[size_t(2 * j - 1)].Time, a[size_t(2 * j - 1)].UTC, 200000 + j});
    const std::string ta = "vnstat7_c10m_00102", tb = "vnstat7_c10m_00103";
    for (const auto& t : {ta, tb}) {
        Exec(c, SQLSyntax->GetDropTable(t));
        // GetCrtDefaultTable leaves the column list open; the parts after it add columns, and the
        // last string must close the bracket.
        Exec(c, SQLSyntax->GetCrtDefaultTable(t) + SQLSyntax->GetCreateTimeUTCStatus() + ",src INT,u1 FLOAT)");
    }
    auto vals = [](const TRow& r) { return fmt::format("{},{},{},0,{},{}", r.ID, Lit(r), r.UTC, r.Tag, r.Tag % 7); };
    Insert(c, ta, "ID,TIME,TSUTC,STATUS,src,u1", a, vals);
    Insert(c, tb, "ID,TIME,TSUTC,STATUS,src,u1", b, vals);

    {   // one table by ID: the first page from ID 0, pages of 37
        TTable t(ta, a);
        TSQLVisuValue v;
        v.SetTablePtr(&t.T);
        v.SetDelta(37);
        Walk(c, v, 4, Sorted(a, false), "values by ID");
        // "last" pages on from the last ID shown
        v.SetPageRows({0, 0}, {200, 0});
        v.SetBrowseDir(brLast);
        EXPECT_EQ(Fetch(c, v.SortQry(), 4).size(), 30u);
        // by date: after the start, up to and including the end
        v.SetDelta(1000000);
        v.SetFirstDT(a[9].Time);
        v.SetLastDT(a[19].Time);
        v.SetBrowseDir(brByDate);
        // a[9] is ID 10 and a[19] is ID 20. The start is excluded and the end included, which
        // leaves the ten IDs 11 to 20.
        EXPECT_EQ(Tags(Fetch(c, v.SortQry(), 4)), Tags(std::vector<TRow>(a.begin() + 10, a.begin() + 20)));
    }
    {   // two tables: pages by time, ties broken by ID
        std::vector<TRow> both = a;
        both.insert(both.end(), b.begin(), b.end());
        TTable t(ta + ";" + tb, both);
        TSQLVisuValue v;
        v.SetTablePtr(&t.T);
        v.SetDelta(13);
        // Without an ID to start from, the walk by time goes on from LastDT, which therefore has
        // to lie before the first row.
        v.SetLastDT(CDay0);
        Walk(c, v, 4, Sorted(both, true), "union by time");
        v.SetDelta(1000000);
        v.SetFirstDT(a[9].Time);
        v.SetLastDT(a[19].Time);
        v.SetBrowseDir(brByDate);
        const auto got = Fetch(c, v.SortQry(), 4);
        // Ten rows of the first table, IDs 11 to 20, and the five of the second that share their
        // times, IDs 6 to 10, make 15.
        EXPECT_EQ(Tags(got), Tags(Filter(Sorted(both, true), [&](const TRow& r) {
                      return r.Time > a[9].Time && r.Time <= a[19].Time;
                  })));
        // a union of physical tables always pages by date
        t.T.FSQLUnion = true;
        v.SetBrowseDir(brNxt);
        EXPECT_EQ(v.BrowseDir(), brByDate);
    }
    {   // a split table: the columns of the second table joined on ID
        const std::string t1 = "v1stat7_c10m_00102", t2 = "v2stat7_c10m_00102";
        for (const auto& t : {t1, t2}) Exec(c, SQLSyntax->GetDropTable(t));
        Exec(c, SQLSyntax->GetCrtDefaultTable(t1) + SQLSyntax->GetCreateTimeUTC() + ",f INT)");
        Exec(c, SQLSyntax->GetCrtDefaultTable(t2) + SQLSyntax->GetCreateTimeUTC() + ",u1h5 INT)");
        Insert(c, t1, "ID,TIME,TSUTC,f", a, [](const TRow& r) { return fmt::format("{},{},{},{}", r.ID, Lit(r), r.UTC, r.Tag); });
        // The negated ID lets the check at the end prove the join: a row paired with the wrong
        // partner would not hold minus its own ID.
        Insert(c, t2, "ID,TIME,TSUTC,u1h5", a, [](const TRow& r) { return fmt::format("{},{},{},{}", r.ID, Lit(r), r.UTC, -r.ID); });
        TTable t(t1, a);
        t.T.FSplitSet = {ms0, ms1, ms2};
        t.T.FSplitTbl[ms1] = t1;
        t.T.FSplitTbl[ms2] = t2;
        t.AddSym("f");
        t.AddSym("u1h5", ms2);
        t.T.SetSelSymbs("f,u1h5", true);
        TSQLVisuValue v;
        v.SetTablePtr(&t.T);
        v.ReSetSQLFormula();
        // The prefix t2 shows that the second table really takes part; without it the walk could
        // pass on the first table alone, because the tag is in f.
        ASSERT_NE(v.SelFldStr().find("t2.u1h5"), std::string::npos);
        v.SetDelta(41);
        Walk(c, v, 3, Sorted(a, false), "split table by ID");
        v.SetDelta(5);
        v.SetBrowseDir(brByDate);
        const auto joined = c.Rows(v.SortQry());
        ASSERT_EQ(joined.size(), 5u) << c.LastError;
        for (const auto& r : joined) EXPECT_EQ(r[4].toInt(), -r[0].toInt());
    }
}

// A station's event table: IDs out of time order, 40 rows of one Time and TSUTC, 40 of one Time.
void LiveVisuPaging::Events(TSQLTestConn& c)
{
    const char* syms[] = {"dip", "swell", "int"};
    std::vector<TRow> ev;
    for (int i = 1; i <= 300; ++i) {
        // 7 and 300 share no factor, so each slot occurs once. ID 12 gets slot 84, ID 55 slot 85
        // and ID 13 slot 91: the order by time jumps between distant IDs.
        const int slot = (i * 7) % 300;  // a permutation of 0..299
        TRow r{i, AtSec(3600 + 60 * slot), 5000LL * slot, i};
        // Slots 0 to 39 tie on Time and TSUTC, slots 40 to 79 on Time only. 27 of the first group
        // are not swell, so with pages of 7 the tie spans several pages and only the ID can tell
        // where to continue.
        if (slot < 40) r = {i, AtSec(3600), 77, i};
        else if (slot < 80) r = {i, AtSec(7200), 100LL + slot, i};
        r.Sym = syms[i % 3];
        ev.push_back(r);
    }
    const std::string te = "vnstat7_cevent_00102";
    Exec(c, SQLSyntax->GetDropTable(te));
    std::string ddl = SQLSyntax->GetCrtDefaultTable(te);
    for (int k = 0; k < 8; ++k) ddl += SQLSyntax->GetCreateEvent(k);
    Exec(c, ddl + ")");
    Insert(c, te, "ID,HDL,HDLID,TIME,TSUTC,EvID,EvSym,EvVAL,EvPAT", ev, [](const TRow& r) {
        return fmt::format("{},0,0,{},{},{},{},1.5,{}", r.ID, Lit(r), r.UTC, r.ID % 5, SQLSyntax->QuotedStr(r.Sym), r.Tag);
    });
    TTable t(te, ev);
    for (const char* s : syms) {
        TEvtRec e;
        e.Short = s;
        // swell is switched off, so the lists of selected events must leave it out. The walk over
        // one event below still finds it, because there the named event counts.
        e.Sele = std::string(s) != "swell";
        t.T.FAllEvt.push_back(e);
    }
    auto noSwell = [](const TRow& r) { return r.Sym != "swell"; };

    TSQLVisuEvent e;
    e.SetTablePtr(&t.T);
    e.SetDelta(23);
    Walk(c, e, 6, Filter(Sorted(ev, false), noSwell), "events by ID");

    TSQLVisuEvent et;
    et.SetTablePtr(&t.T);
    et.SetTabSort(sorByTime);
    et.SetLastDT(CDay0);
    et.SetDelta(7);
    Walk(c, et, 6, Filter(Sorted(ev, true), noSwell), "events by time");

    TSQLVisuEvent es;
    es.SetTablePtr(&t.T);
    es.SetTabSort(selEvent);
    // Upper case on purpose: the stored symbol is swell, and the selection has to match regardless
    // of case.
    es.SetSeleEvent("SWELL");
    es.SetDelta(11);
    Walk(c, es, 6, Filter(Sorted(ev, false), [](const TRow& r) { return r.Sym == "swell"; }), "one event");

    // The last rows: the 200 highest IDs of the selected events, by ascending Time.
    et.SetBrowseDir(brLast);
    const auto lastRows = Fetch(c, et.SortQry(), 6);
    auto want = Filter(Sorted(ev, false), noSwell);
    // Needs at least 200 selected rows, or the iterator would fall before the beginning. Every
    // third of the 300 events is swell, so exactly 200 are left and nothing is cut at present.
    want.erase(want.begin(), want.end() - 200);
    std::set<int32_t> wantIDs, gotIDs;
    for (const auto& r : want) wantIDs.insert(r.ID);
    for (const auto& r : lastRows) gotIDs.insert(r.ID);
    EXPECT_EQ(gotIDs, wantIDs);
    EXPECT_TRUE(std::is_sorted(lastRows.begin(), lastRows.end(),
                               [](const TRow& x, const TRow& y) { return x.Time < y.Time; }));

    // A window whose ends are row times: before, the date page and after hold every row once;
    // the 40 rows stamped at its start are on the page before.
    TSQLVisuEvent w;
    w.SetTablePtr(&t.T);
    w.SetTabSort(sorByTime);
    w.SetFirstDT(AtSec(3600));
    w.SetLastDT(AtSec(3600 + 60 * 150));
    std::vector<int32_t> seen;
    size_t onDate = 0;
    for (TBrowseDir d : {brPrv, brByDate, brNxt}) {
        w.SetBrowseDir(d);
        const auto page = Fetch(c, w.SortQry(), 6);
        if (d == brPrv) {
            // 1709251200 is CDay0 in Unix seconds, so the sum is the Unix time of AtSec(3600).
            EXPECT_EQ(page.size(),
                      Filter(ev, [&](const TRow& r) { return r.Sec() == 3600 + 1709251200 && noSwell(r); }).size())
                << "the rows stamped at the window's start";
        }
        if (d == brByDate) onDate = page.size();
        for (const auto& r : page) seen.push_back(r.Tag);
    }
    std::sort(seen.begin(), seen.end());
    EXPECT_EQ(seen, Tags(Filter(Sorted(ev, false), noSwell)));
    EXPECT_GT(onDate, 0u);

    // Nova events: by time, all symbols.
    const std::string tn = "vnstat7_cevent_00103";
    Exec(c, SQLSyntax->GetDropTable(tn));
    std::string nddl = SQLSyntax->GetCrtDefaultTable(tn);
    for (int k = 0; k < 11; ++k) nddl += SQLSyntax->GetCreateNovaEvt(k);
    Exec(c, nddl + ")");
    std::vector<TRow> nv(ev.begin(), ev.begin() + 90);
    Insert(c, tn, "ID,TIME,TSUTC,EvID,EvSym,EvVAL,EvVAL1,EvVal2,EvDura,EvPar,Phases,Status", nv, [](const TRow& r) {
        return fmt::format("{},{},{},1,{},1,2,3,0.5,{},7,0", r.ID, Lit(r), r.UTC, SQLSyntax->QuotedStr(r.Sym), r.Tag);
    });
    TTable tnova(tn, nv);
    // The same list, with swell switched off, is handed over; the walk still expects every row,
    // since Nova events ignore that selection.
    tnova.T.FAllEvt = t.T.FAllEvt;
    TSQLNovaEvent n;
    n.SetTablePtr(&tnova.T);
    n.SetTabSort(sorByTime);
    n.SetLastDT(CDay0);
    n.SetDelta(8);
    Walk(c, n, 9, Sorted(nv, true), "Nova events by time");
}

// The table of all events and the record catalogue: stations, priorities, versions, types.
void LiveVisuPaging::AllEventsAndRecords(TSQLTestConn& c)
{
    const char* stats[] = {"st1", "st2", "St3", "dev'4"};
    const char* syms[] = {"dip", "swell"};
    std::vector<TRow> ev;
    for (int i = 1; i <= 150; ++i) {
        const int slot = (i * 11) % 150;
        // Integer division puts slots 9, 10 and 11 into one minute: IDs 69, 110 and 1 all lie at
        // second 780, so pages of 9, 10 or 4 meet ties.
        TRow r{i, AtSec(600 + 60 * (slot / 3)), 10LL * slot, i};  // three rows a minute
        r.Stat = stats[i % 4];
        r.Sym = syms[i % 2];
        r.Tagged = i % 4;
        r.Extra = i % 5 == 0 ? "B1" : "S1";
        ev.push_back(r);
    }
    const std::string ta = std::string(CMvSysTblName[tyAllEvt]);
    Exec(c, SQLSyntax->GetDropTable(ta));
    Exec(c, SQLSyntax->GetCreateSysTbl(tyAllEvt));
    Insert(c, ta, "ID,TIME,TSUTC,STAT,VERS,EvID,EvSYM,TAGGED", ev, [](const TRow& r) {
        return fmt::format("{},{},{},{},{},{},{},{}", r.ID, Lit(r), r.UTC, SQLSyntax->QuotedStr(r.Stat),
                           SQLSyntax->QuotedStr(r.Extra), r.Tag, SQLSyntax->QuotedStr(r.Sym), r.Tagged);
    });
    TTable t(ta, ev);
    const int tag = 7;  // ID,TIME,TSUTC,STOPDT,STOPTSUTC,STAT,VERS,EvID

    TSQLVisuAllEvent s;
    s.SetTablePtr(&t.T);
    s.SetTabSort(selStat);
    // A list separated by commas; ST3 must find the station stored as St3.
    s.SetSeleStat("st1,ST3");
    s.SetDelta(9);
    Walk(c, s, tag, Filter(Sorted(ev, true), [](const TRow& r) { return r.Stat == "st1" || r.Stat == "St3"; }),
         "stations by time");

    TSQLVisuAllEvent p;
    p.SetTablePtr(&t.T);
    p.SetTabSort(selTagged);
    p.SetDelta(10);
    Walk(c, p, tag, Filter(Sorted(ev, true), [](const TRow& r) { return r.Tagged > 0; }), "priority by time");

    TSQLVisuAllEvent se;
    se.SetTablePtr(&t.T);
    se.SetTabSort(selStatEvt);
    se.SetSeleStat("st2");
    se.SetSeleEvent("Swell");
    se.SetDelta(4);
    // Despite its name it accepts the symbol swell, matching the SetSeleEvent call above.
    auto st2dip = [](const TRow& r) { return r.Stat == "st2" && r.Sym == "swell"; };
    Walk(c, se, tag, Filter(Sorted(ev, false), st2dip), "station and event by ID");
    // Delta is 4, but all 38 rows of the station are expected at once.
    se.SetBrowseDir(brLast);
    EXPECT_EQ(Fetch(c, se.SortQry(), tag).size(), Filter(ev, st2dip).size()) << "the station's event only";

    TSQLVisuAllEvent mob;
    mob.SetTablePtr(&t.T);
    mob.SetTabSort(selStat);
    // MM is no station in the data: it selects the rows whose VERS is B1, whatever their station.
    mob.SetSeleStat("MM");
    mob.SetDelta(6);
    Walk(c, mob, tag, Filter(Sorted(ev, true), [](const TRow& r) { return r.Extra == "B1"; }), "mobile version");

    // A quote in the selection is a literal: the station with the quote, nothing else.
    TSQLVisuAllEvent q;
    q.SetTablePtr(&t.T);
    q.SetTabSort(selStat);
    q.SetSeleStat("dev'4");
    q.SetDelta(1000);
    Walk(c, q, tag, Filter(Sorted(ev, true), [](const TRow& r) { return r.Stat == "dev'4"; }), "quoted station");
    // If this text were pasted in unescaped, the condition would hold for every row. As a literal
    // it names a station that does not exist, so no row may come back, and Fetch also checks that
    // the SQL stays valid.
    q.SetSeleStat("x') OR 1=1 OR ('");
    q.SetBrowseDir(brLast);
    EXPECT_EQ(Fetch(c, q.SortQry(), tag).size(), 0u);

    // The record catalogue: types, and the mobile family through the table name.
    std::vector<TRow> rec;
    const char* typ[] = {"RECA", "RECB", "RECC"};
    for (int i = 1; i <= 80; ++i) {
        // 13 and 80 share no factor, so every record has its own time, out of ID order: ID 80 gets
        // slot 0 and is the earliest.
        TRow r{i, AtSec(900 + 300 * ((i * 13) % 80)), 0, i};
        r.Sym = typ[i % 3];
        r.Stat = i % 2 ? "dev1" : "dev2";
        // Every fourth record gets a name starting with mm, such as mmdev2_recb; the selection of
        // mobile records goes by this prefix.
        r.Extra = (i % 4 == 0 ? "mm" : "vn") + r.Stat + "_recb";
        rec.push_back(r);
    }
    const std::string tr = std::string(CMvSysTblName[tyRecord]);
    Exec(c, SQLSyntax->GetDropTable(tr));
    Exec(c, SQLSyntax->GetCreateSysTbl(tyRecord));
    Insert(c, tr, "ID,TIME,TSUTC,RECTYP,STAT,EvID,EvSYM,TABNAME,RecID,TAGGED", rec, [](const TRow& r) {
        return fmt::format("{},{},{},{},{},1,'dip',{},{},0", r.ID, Lit(r), r.UTC, SQLSyntax->QuotedStr(r.Sym),
                           SQLSyntax->QuotedStr(r.Stat), SQLSyntax->QuotedStr(r.Extra), r.Tag);
    });
    TTable trec(tr, rec);
    const int rtag = 8;  // ID,TIME,TSUTC,RECTYP,STAT,EvID,EvSYM,TABNAME,RecID
    TSQLVisuRecord r;
    r.SetTablePtr(&trec.T);
    r.SetMvRecTypSet({reRECA, reRECC});
    r.SetDelta(6);
    Walk(c, r, rtag, Filter(Sorted(rec, false), [](const TRow& x) { return x.Sym != "RECB"; }), "records by type");

    TSQLVisuRecord rm;
    rm.SetTablePtr(&trec.T);
    // All the seeded types are included, so that only the mobile prefix and the station list
    // narrow the result.
    rm.SetMvRecTypSet({reRECA, reRECB, reRECC, reRECS, reRECT});
    rm.SetTabSort(selStat);
    rm.SetSeleStat("mm");
    rm.SetMvRecTbl(true);
    rm.SetStatList(TStringList{"DEV2"});
    rm.SetDelta(3);
    Walk(c, rm, rtag, Filter(Sorted(rec, true), [](const TRow& x) { return x.Extra.starts_with("mm") && x.Stat == "dev2"; }),
         "mobile records of one station");
}

// The formula is pasted into the SELECT: it runs on a connection that may only read.
void LiveVisuPaging::FormulaReadOnly(TSQLTestConn& c, const TSQLServer& srv, bool pg)
{
    std::random_device rd;
    const std::string pass = fmt::format("ro{:x}{:x}", rd(), rd());
    // users are the server's, not the database's: the name is the program's own
    const std::string user = srv.DataBase + "_ro";
    TSQLServer ro = srv;
    ro.User = user;
    ro.Pass = pass;
    if (pg) {
        // PostgreSQL refuses to drop a role that still holds privileges, so these are removed
        // first. Neither clean-up result is checked, because on a first run the role does not
        // exist and the first statement fails.
        c.Exec("DROP OWNED BY " + user);
        c.Exec("DROP ROLE IF EXISTS " + user);
        Exec(c, "CREATE ROLE " + user + " LOGIN PASSWORD " + SQLSyntax->QuotedStr(pass));
        // This grant covers only the tables that exist at this moment, so the tables must have
        // been created before.
        Exec(c, "GRANT SELECT ON ALL TABLES IN SCHEMA public TO " + user);
        // A role setting applies to sessions opened afterwards, which is why the second connection
        // is opened only below.
        Exec(c, "ALTER ROLE " + user + " SET default_transaction_read_only = on");
    } else {
        // An account here is a pair of user and host, and the server may see a local client under
        // either name, so both are created.
        for (const char* h : {"127.0.0.1", "localhost"}) {
            c.Exec(fmt::format("DROP USER IF EXISTS '{}'@'{}'", user, h));
            Exec(c, fmt::format("CREATE USER '{}'@'{}' IDENTIFIED BY {}", user, h, SQLSyntax->QuotedStr(pass)));
            Exec(c, fmt::format("GRANT SELECT ON {}.* TO '{}'@'{}'", srv.DataBase, user, h));
        }
    }
    TSQLTestConn rc(ro);
    ASSERT_TRUE(rc.IsOpen()) << rc.LastError;

    std::vector<TRow> a;
    // Must repeat the seeding of the first table in Values, since the descriptor and the window
    // are taken from these rows while the query reads the table itself.
    for (int i = 1; i <= 230; ++i) a.push_back({i, AtSec(600 + 600 * i), 1000LL * i, 100000 + i});
    TTable t("vnstat7_c10m_00102", a);
    TSQLVisuFormula f;
    f.SetTablePtr(&t.T);
    f.SetMultiFormula("a.u1+b.u1 AS usum FROM vnstat7_c10m_00102 a INNER JOIN vnstat7_c10m_00103 b ON "
                      "a.TSUTC=b.TSUTC",
                      "a.", "usum", "V", valunknown);
    // The window runs from ID 1 to ID 20. Only even IDs have a partner with the same TSUTC, so 2,
    // 4 and so on up to 20 give ten rows; ID 1 has none and does not affect the count.
    f.SetFirstDT(a[0].Time);
    f.SetLastDT(a[19].Time);
    const auto rows = rc.Rows(f.SortQry());
    EXPECT_TRUE(rc.LastError.empty()) << rc.LastError << "\n" << f.SortQry();
    EXPECT_EQ(rows.size(), 10u);  // the rows of the second table inside the window
    for (const auto& r : rows) EXPECT_EQ(r.size(), 5u);

    // The same connection can change nothing.
    EXPECT_FALSE(rc.Exec("DELETE FROM vnstat7_c10m_00102"));
    EXPECT_FALSE(rc.Exec("DROP TABLE vnstat7_c10m_00103"));
    // Counted over the first connection, so the proof does not depend on what the restricted one
    // reports.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM vnstat7_c10m_00102"), "230");
}

} // namespace

TEST_F(LiveVisuPaging, MariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    // The MariaDB server is driven through the MySQL dialect.
    Run(MariaDBServer(), "MySQL");
}

TEST_F(LiveVisuPaging, PostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    Run(PostgreSQLServer(), "PostgreSQL");
}
