// Paging statements over values, events and records in the MySQL form, the time window, combo
// entries and the selections; the live test runs them on the servers.
#include "SysVisuEvents.h"

#include "MvFormatSettings.h"
#include "MvTimeProgs.h"
#include "SQLunit.h"

#include <gtest/gtest.h>

#include <regex>

namespace mv {
namespace {

// Runs of blanks shrink to one and trailing blanks go, so an expected text does not depend on how
// an absent optional clause was padded. Statements compared without it must match blank for blank.
std::string Squeeze(std::string s)
{
    s = std::regex_replace(s, std::regex(" +"), " ");
    while (!s.empty() && s.back() == ' ') s.pop_back();
    return s;
}

// T.pStat points at the St of the same object, so a copy would still refer to the first one's
// station. A query object works on &T, so the table has to outlive it.
struct TTable {
    TStationRec St;
    TTblRec T;
    // Both default times lie inside a day, 10:00 and 08:00, so the widening of the window to whole
    // days shows in the results.
    explicit TTable(const char* name, TDateTime start = EncodeDate(2024, 3, 1) + EncodeTime(10, 0, 0, 0),
                    TDateTime stop = EncodeDate(2024, 3, 20) + EncodeTime(8, 0, 0, 0))
    {
        // The dialect is shared by all query objects. Setting it here gives each test its MySQL
        // texts even if a test before it chose another one.
        CreateSQLSyntax("MySQL");
        St.FID = "stat7";
        T.SetTblName(name);
        T.pStat = &St;
        T.DTStart = start;
        T.DTStop = stop;
        // The three standard columns lead FAllSym and symbols added later follow them. A built
        // select list therefore starts with these three, and the first data field has index 3.
        T.FStdFldSet = {flID, flTime, flTSUTC};
        for (const char* s : {"ID", "Time", "TSUTC"}) {
            TSymRec r;
            r.SymSQL = s;
            T.FAllSym.push_back(r);
        }
    }
    // ms names the split part that holds the column, ms0 being the main table. Call it before
    // SetSelSymbs, which selects among the symbols already listed.
    void AddSym(const char* sym, TmsModul ms = ms0)
    {
        TSymRec r;
        r.SymSQL = sym;
        r.Syno = sym;
        r.Unt[0] = "V";
        r.msTbl = ms;
        T.FAllSym.push_back(r);
    }
    // The selection flag is set directly; events with sele true end up in the IN list of the event
    // statements.
    void AddEvt(const char* sym, bool sele)
    {
        TEvtRec e;
        e.Short = sym;
        e.Sele = sele;
        T.FAllEvt.push_back(e);
    }
};

// One query object goes through all pages and keeps its state between the steps: the last row 17
// set early on still stands in the later ID conditions, so the steps cannot be reordered freely.
TEST(SysVisuPaging, ValuePagesByIDAndDate)
{
    TTable t("vnstat7_c10m_00102");
    TSQLVisuValue v;
    v.SetTablePtr(&t.T);
    // A new table opens its whole days.
    EXPECT_EQ(v.DTFirst(), EncodeDate(2024, 3, 1));
    // A time of day is a fraction of a day, so the end of 20 March is compared in whole
    // milliseconds and a difference in the last bits does not count.
    EXPECT_EQ(DateTimeToUnixMSec(v.Posi().LDT), DateTimeToUnixMSec(EncodeDate(2024, 3, 20) + EncodeTime(23, 59, 59, 999)));

    // Before any page is shown both row IDs are 0. Forward then asks for ID>0 and backward for
    // ID<0.
    v.SetBrowseDir(brPrv);
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT * FROM vnstat7_c10m_00102 WHERE ID<0 ORDER BY ID DESC LIMIT 1000000");
    v.SetBrowseDir(brNxt);
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT * FROM vnstat7_c10m_00102 WHERE ID>0 ORDER BY ID LIMIT 1000000");
    // The pairs are ID and Time of the first and last row shown. Forward continues behind the last
    // one, ID 17; the times may stay 0 because a single table pages by ID.
    v.SetPageRows({5, 0}, {17, 0});
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT * FROM vnstat7_c10m_00102 WHERE ID>17 ORDER BY ID LIMIT 1000000");
    // Both sides give the same text whichever call runs first, because building the statement
    // again from unchanged state changes nothing.
    EXPECT_EQ(v.LastQry(), v.SortQry());
    // For values the last page is built like the next one, without the nested SELECT that the
    // event queries use.
    v.SetBrowseDir(brLast);
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT * FROM vnstat7_c10m_00102 WHERE ID>17 ORDER BY ID LIMIT 1000000");

    // The start is exclusive and the end inclusive: a row stamped exactly 06:00:00 on 2 March is
    // left out, one at 00:00:00 on 3 March is in. Windows that adjoin so neither repeat nor lose a
    // row.
    v.SetFirstDT(EncodeDate(2024, 3, 2) + EncodeTime(6, 0, 0, 0));
    v.SetLastDT(EncodeDate(2024, 3, 3));
    v.SetBrowseDir(brByDate);
    EXPECT_TRUE(v.ExtTimeEna());
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT * FROM vnstat7_c10m_00102 WHERE Time>'2024-03-02 06:00:00' && "
                                    "Time<='2024-03-03 00:00:00' ORDER BY ID LIMIT 1000000");

    // A select list built by the descriptor; the page size set by the caller.
    t.AddSym("u1");
    t.AddSym("u2");
    t.T.SetSelSymbs("u2", true);
    // This call switches from the star to the selected columns. The count becomes 3 standard
    // columns plus u2, so 4, and the data begin at index 3.
    v.ReSetSQLFormula();
    v.SetDelta(50);
    v.SetBrowseDir(brNxt);
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT ID,Time,TSUTC,u2 FROM vnstat7_c10m_00102 WHERE ID>17 ORDER BY ID LIMIT 50");
    EXPECT_EQ(v.AllFldCnt(), 4);
    EXPECT_EQ(v.FirstDataFld(), 3);

    // The rows 5 and 17 are in order here. The next pair arrives as 50 and 10, as a page read in
    // descending order would, and CheckIndex has to swap it to FID 10 and LID 50.
    v.CheckIndex();
    v.SetPageRows({50, 0}, {10, 0});
    v.CheckIndex();
    EXPECT_EQ(v.Posi().FID, 10);
    EXPECT_EQ(v.Posi().LID, 50);
}

TEST(SysVisuPaging, SeveralTablesPageByTimeAndUnionsByDate)
{
    // The semicolon makes this two tables. Each SELECT of the union carries its own WHERE, while
    // ORDER BY and LIMIT stand once at the end and apply to the merged rows.
    TTable t("vnstat7_c10m_00102;vnstat7_c10m_00103");
    TSQLVisuValue v;
    v.SetTablePtr(&t.T);
    // No page rows are set yet, so the forward page starts behind the end of the window, 5 March.
    v.SetBrowseDir(brNxt);
    v.SetLastDT(EncodeDate(2024, 3, 5));
    const std::string u = "SELECT * FROM vnstat7_c10m_00102 WHERE Time>'2024-03-05 00:00:00' UNION SELECT * FROM "
                          "vnstat7_c10m_00103 WHERE Time>'2024-03-05 00:00:00' ORDER BY Time,ID LIMIT 1000000";
    EXPECT_EQ(Squeeze(v.SortQry()), u);
    // Behind the last row shown: a later Time, or the same Time and a higher ID.
    v.SetPageRows({3, EncodeDate(2024, 3, 4)}, {9, EncodeDate(2024, 3, 6)});
    // With the last row at 6 March and ID 9, a row of the same time with ID 10 still comes, ID 9
    // does not. Without the ID part, rows that share a time would be lost or repeated at the page
    // border.
    EXPECT_NE(v.SortQry().find("WHERE Time>='2024-03-06 00:00:00' && (Time>'2024-03-06 00:00:00' || ID>9) "),
              std::string::npos);
    v.SetBrowseDir(brPrv);
    EXPECT_NE(v.SortQry().find("WHERE Time<='2024-03-04 00:00:00' && (Time<'2024-03-04 00:00:00' || ID<3) "),
              std::string::npos);
    // The backward page must sort descending, otherwise LIMIT would keep the oldest rows instead
    // of those next to the page shown.
    EXPECT_NE(v.SortQry().find("ORDER BY Time DESC,ID DESC LIMIT"), std::string::npos);

    // A union of physical tables always pages by date.
    t.T.FSQLUnion = true;
    // The flag was set on the table after SetTablePtr and still takes effect, because the query
    // object reads it through the pointer. The requested brNxt is replaced by brByDate.
    v.SetBrowseDir(brNxt);
    EXPECT_EQ(v.BrowseDir(), brByDate);
}

TEST(SysVisuPaging, SplitTableJoinsWithAliasedConditions)
{
    TTable t("v1stat7_c10m_00102");
    // f lies in ms0 and u1h5 in ms2, hence the aliases t0 and t2. No selected column needs ms1, so
    // t1 does not appear in the join.
    t.T.FSplitSet = {ms0, ms1, ms2};
    t.T.FSplitTbl[ms1] = "v1stat7_c10m_00102";
    t.T.FSplitTbl[ms2] = "v2stat7_c10m_00102";
    t.AddSym("f");
    t.AddSym("u1h5", ms2);
    t.T.SetSelSymbs("f,u1h5", true);
    TSQLVisuValue v;
    v.SetTablePtr(&t.T);
    v.ReSetSQLFormula();
    v.SetBrowseDir(brNxt);
    // ID exists in both joined tables, so a condition or sort on it without an alias would be
    // ambiguous to the server.
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT t0.ID,t0.Time,t0.TSUTC,t0.f,t2.u1h5 FROM v1stat7_c10m_00102 t0 INNER JOIN "
                                    "v2stat7_c10m_00102 t2 ON t0.ID=t2.ID WHERE t0.ID>0 ORDER BY t0.ID LIMIT 1000000");
    v.SetBrowseDir(brByDate);
    // The window of whole days ends at 23:59:59.999; the literal shows it without the
    // milliseconds.
    EXPECT_NE(v.SortQry().find("WHERE t0.Time>'2024-03-01 00:00:00' && t0.Time<='2024-03-20 23:59:59'"),
              std::string::npos);
    // The syntax is replaced while v exists and the next statement is built with the new one. A
    // page by ID has the same text in both dialects.
    CreateSQLSyntax("PostgreSQL");
    v.SetBrowseDir(brPrv);
    EXPECT_EQ(Squeeze(v.SortQry()), "SELECT t0.ID,t0.Time,t0.TSUTC,t0.f,t2.u1h5 FROM v1stat7_c10m_00102 t0 INNER JOIN "
                                    "v2stat7_c10m_00102 t2 ON t0.ID=t2.ID WHERE t0.ID<0 ORDER BY t0.ID DESC LIMIT 1000000");
    // Puts the shared dialect back for later tests. EXPECT checks do not leave the test, so this
    // line is reached after a mismatch too.
    CreateSQLSyntax("MySQL");
}

TEST(SysVisuPaging, FormulaMobileAndRecorderStatements)
{
    TTable t("vnstat7_c10m_00102");
    TSQLVisuFormula f;
    f.SetTablePtr(&t.T);
    // The first argument carries the expression together with its FROM clause, the second the
    // alias for the system columns. The statement puts a.ID, a.Time, a.TSUTC and a.Status in
    // front, which makes 4 + 1 = 5 fields.
    f.SetMultiFormula("a.u1+b.u1 FROM vnstat7_c10m_00102 a INNER JOIN vnstat7_c10m_00103 b ON a.Time=b.Time", "a.",
                      "usum", "V", valunknown);
    f.SetFirstDT(EncodeDate(2024, 3, 2));
    f.SetLastDT(EncodeDate(2024, 3, 3));
    EXPECT_EQ(f.SortQry(), "SELECT a.ID,a.Time,a.TSUTC,a.Status,a.u1+b.u1 FROM vnstat7_c10m_00102 a INNER JOIN "
                           "vnstat7_c10m_00103 b ON a.Time=b.Time WHERE a.Time>'2024-03-02 00:00:00' && "
                           "a.Time<='2024-03-03 00:00:00' ORDER BY a.Time");
    // Unlike the value pages, the formula query leaves LastQry empty after building a text.
    EXPECT_EQ(f.LastQry(), "");
    EXPECT_EQ(f.AllFldCnt(), 5);
    f.SetMultiFormula("1", "a.b;DROP TABLE x;--", "x", "", valunknown);
    EXPECT_EQ(f.SortQry(), "") << "a prefix that is no alias never reaches the text";

    TTable m("m0dev1_cyc10t");
    TSQLVisuMobile mob;
    mob.SetTablePtr(&m.T);
    // The mobile table is read without a time window, though its dates are set; only the row limit
    // bounds it.
    EXPECT_EQ(Squeeze(mob.SortQry()), "SELECT * FROM m0dev1_cyc10t ORDER BY Time,TSUTC LIMIT 1000000");

    TTable r("vnstat7_crecb_00102");
    TSQLVisuRecAB rec;
    rec.SetTablePtr(&r.T);
    // The recording number alone picks the rows: neither window nor LIMIT cuts a recording short.
    rec.SetRecID(42);
    EXPECT_EQ(rec.SortQry(), "SELECT * FROM vnstat7_crecb_00102 WHERE RecID=42 ORDER BY ID");
}

TEST(SysVisuPaging, WindowAndComboEntries)
{
    // Without a table the getters have to answer with fixed fallbacks instead of reaching through
    // the missing pointer.
    TSQLVisuValue none;
    EXPECT_EQ(none.DTLast(), EncodeDate(2000, 1, 1));
    EXPECT_EQ(none.StationInfo(), "EMPTY");
    EXPECT_EQ(none.GetTableStatus(), "EMPTY");
    EXPECT_EQ(none.TblNam(), "");
    EXPECT_EQ(none.DataClass(), mv_Dum);

    TTable t("vnstat7_c10m_00102");
    TSQLVisuValue v;
    v.SetTablePtr(&t.T);
    EXPECT_EQ(v.StatID(), "stat7");
    EXPECT_EQ(v.MvHardware(), hwNova);
    TObjStrList items;
    // The return value is the number of entries. Each entry's object holds its time region, so
    // index 3, "3 Monate", carries rg3Month.
    EXPECT_EQ(v.SetComboItms(items), 7);
    EXPECT_EQ(items.Items(), (std::vector<std::string>{"1 Tag", "1 Woche", "1 Monat", "3 Monate", "6 Monate", "1 Jahr",
                                                       "Alles"}));
    EXPECT_EQ(items.Objects(3), uintptr_t(rg3Month));
    EXPECT_EQ(v.SelIdx(), 3);
    // After the change of table and the refill the page size is back at its default, so a caller
    // has to set its own again.
    v.SetDelta(10);
    TTable d("vnstat7_cday_00102");
    v.SetTablePtr(&d.T);
    v.SetComboItms(items);
    EXPECT_EQ(v.SelIdx(), 3) << "the index found first stays";
    EXPECT_EQ(v.Delta(), 1000000);

    // A choice moves the end by one region from the clamped start.
    v.SetTablePtr(&t.T);
    // One month from 10 March would end on 10 April, behind the data, so the end is cut to 20
    // March. The later choice of one day from 2 March fits and ends on 3 March at midnight.
    v.SetFirstDT(EncodeDate(2024, 3, 10));
    v.SetDTFromCombo(2);  // 1 Monat
    EXPECT_EQ(v.SelRgn(), rg1Month);
    EXPECT_EQ(v.Posi().LDT, EncodeDate(2024, 3, 20) + EncodeTime(23, 59, 59, 999)) << "clamped to the last day";
    v.SetFirstDT(EncodeDate(2024, 3, 2));
    v.SetDTFromCombo(0);
    EXPECT_EQ(v.Posi().LDT, EncodeDate(2024, 3, 3));

    // The scroll bar keeps the window's length; a short-term table starts at its first row.
    v.SetDTFromScroll(0);
    EXPECT_EQ(v.DTFirst(), EncodeDate(2024, 3, 1));
    EXPECT_DOUBLE_EQ(v.DTCurrDiff(), 1.0);
    EXPECT_EQ(v.DTLast(), EncodeDate(2024, 3, 2));
    TTable s("vnstat7_c3s_00102");
    TSQLVisuValue sv;
    sv.SetTablePtr(&s.T);
    sv.SetDTFromScroll(0);
    EXPECT_EQ(sv.DTFirst(), s.T.DTStart);

    // A recorder table: the event entries, default "1 Monat"; a choice shows yesterday.
    TTable ra("vnstat7_creca_00102");
    TSQLVisuValue rv;
    rv.SetTablePtr(&ra.T);
    EXPECT_EQ(rv.SetComboItms(items), 5);
    EXPECT_EQ(items[size_t(rv.SelIdx())], "1 Monat");
    rv.SetDTFromCombo(4);
    EXPECT_EQ(rv.DTFirst(), DateOf(TM.Now()) - 1);
    EXPECT_EQ(rv.SelRgn(), rg1Day);

    // The window's ends only move outside the date page.
    v.SetBrowseDir(brByDate);
    // The start is 1 March from the scroll above, and 15 March lies inside the table, so only the
    // browse direction can hold the change back.
    const TDateTime before = v.DTFirst();
    v.SetCondFirstDT(EncodeDate(2024, 3, 15));
    EXPECT_EQ(v.DTFirst(), before);
    v.SetBrowseDir(brNxt);
    v.SetCondFirstDT(EncodeDate(2024, 3, 15));
    EXPECT_EQ(v.DTFirst(), EncodeDate(2024, 3, 15));
    EXPECT_EQ(v.StatusText(), " vnstat7_c10m_00102 - " + TMvTimeProgs::TwoDTAsString(v.Posi().FDT, v.Posi().LDT));
}

TEST(SysVisuPaging, EventFamilies)
{
    TTable t("vnstat7_cevent_00102");
    t.AddEvt("dip", true);
    t.AddEvt("swell", false);
    t.AddEvt("o'brien", true);
    TSQLVisuEvent e;
    e.SetTablePtr(&t.T);
    e.SetFirstDT(EncodeDate(2024, 3, 2));
    e.SetLastDT(EncodeDate(2024, 3, 3));
    const std::string cols = "SELECT ID,Time,TSUTC,EvID,EvSym,EvVal,EvPat FROM vnstat7_cevent_00102 ";
    // swell is not selected and is missing here. The quote in o'brien is doubled, which keeps it
    // inside its SQL literal.
    const std::string ev = "&& (LCase(TRIM(EvSym)) IN('dip','o''brien'))";
    struct Case {
        TTblSort sort;
        TBrowseDir dir;
        std::string want;
    };
    // For the last page the inner SELECT takes the 200 highest IDs and the outer one puts them
    // back into rising time. By time, with no rows shown, paging starts from the window's ends;
    // selEvent replaces the IN list by one comparison.
    const Case cases[] = {
        {sorByID, brPrv, cols + "WHERE ID<0 " + ev + " ORDER BY ID DESC LIMIT 1000000"},
        {sorByID, brNxt, cols + "WHERE ID>0 " + ev + " ORDER BY ID LIMIT 1000000"},
        {sorByID, brByDate, cols + "WHERE Time>'2024-03-02 00:00:00' && Time<='2024-03-03 00:00:00' " + ev +
                                " ORDER BY Time,TSUTC LIMIT 1000000"},
        {sorByID, brLast, "SELECT * FROM (" + cols + "WHERE ID>0 " + ev +
                              " ORDER BY ID DESC LIMIT 200) as MyData ORDER BY Time asc"},
        {sorByTime, brPrv, cols + "WHERE Time<='2024-03-02 00:00:00' " + ev +
                               " ORDER BY Time DESC,ID DESC LIMIT 1000000"},
        {sorByTime, brNxt, cols + "WHERE Time>'2024-03-03 00:00:00' " + ev + " ORDER BY Time,ID LIMIT 1000000"},
        {selEvent, brPrv, cols + "WHERE ID<0 && EvSym='dip' ORDER BY ID DESC LIMIT 1000000"},
        {selEvent, brByDate, cols + "WHERE Time>'2024-03-02 00:00:00' && Time<='2024-03-03 00:00:00' && EvSym='dip' "
                                    "ORDER BY Time,EvSym LIMIT 1000000"},
        {selEvent, brLast, "SELECT * FROM (" + cols + "WHERE EvSym='dip' ORDER BY ID DESC LIMIT 200) as MyData ORDER "
                                                      "BY Time asc"},
    };
    // The event is set for every sort, so the table also shows that the sorts by ID and time
    // ignore it. DIP reaches the statement in lower case.
    for (const auto& c : cases) {
        e.SetTabSort(c.sort);
        e.SetSeleEvent("DIP");
        e.SetBrowseDir(c.dir);
        EXPECT_EQ(Squeeze(e.SortQry()), c.want) << GetTabSortNam(c.sort) << " " << GetBrowseDirNam(c.dir);
    }
    // The state is that of the last case. This text keeps the event as the caller wrote it, and
    // the unused station shows as one blank.
    EXPECT_EQ(e.GetTabSortStr(), "selEvent; ;DIP");
    EXPECT_EQ(e.WereRelation(), "WHERE EvSym='dip'");

    // A station kind is no kind of a station's own events; both selections go blank.
    e.SetSeleStat("ST1");
    e.SetTabSort(selStat);
    EXPECT_EQ(e.TabSort(), sorByID);
    EXPECT_EQ(e.SelStat(), " ");
    EXPECT_EQ(e.SelEvent(), " ");
    EXPECT_EQ(e.StatusText(), "SORTBYID" + TMvTimeProgs::TwoDTAsString(e.Posi().FDT, e.Posi().LDT));

    // The field counts once a select list is asked for.
    e.ReSetSQLFormula();
    EXPECT_EQ(e.SelFldStr(), "*");
    EXPECT_EQ(e.SysFldCnt(), 0);
    EXPECT_EQ(e.AllFldCnt(), 1);
    EXPECT_EQ(e.FirstDataFld(), 3);

    // Nova events: by time without the symbols, by ID with them; one event is no query.
    TSQLNovaEvent n;
    // n gets its own window from the table, not the one set on e, so the next page begins at the
    // end of 20 March.
    n.SetTablePtr(&t.T);
    n.SetTabSort(sorByTime);
    n.SetBrowseDir(brNxt);
    EXPECT_EQ(Squeeze(n.SortQry()), "SELECT ID,Time,TSUTC,EvID,EvSym,EvVal,EvVal1,EvVal2,EvDura,EvPar FROM "
                                    "vnstat7_cevent_00102 WHERE Time>'2024-03-20 23:59:59' ORDER BY Time,ID "
                                    "LIMIT 1000000");
    n.SetTabSort(sorByID);
    EXPECT_NE(n.SortQry().find(ev), std::string::npos);
    n.SetTabSort(selEvent);
    EXPECT_EQ(n.SortQry(), "");
}

TEST(SysVisuPaging, StationSelectionsAreLiterals)
{
    TTable t("dazudez");
    TSQLVisuAllEvent a;
    a.SetTablePtr(&t.T);
    a.SetTabSort(selStat);
    EXPECT_EQ(a.DTLast(), t.T.DTStart) << "the window end moves to the table's first day";
    // The list is split at the commas only, so the blank stays in front of st2. Doubling the quote
    // keeps the rest of the third entry inside its literal.
    a.SetSeleStat("St1, st2,x'); DELETE FROM dazudez; --");
    EXPECT_EQ(a.SelStat(), "st1, st2,x'); delete from dazudez; --");
    a.SetBrowseDir(brByDate);
    const std::string q = a.SortQry();
    EXPECT_NE(q.find("&& (LCase(TRIM(Stat)) IN('st1',' st2','x''); delete from dazudez; --'))"), std::string::npos)
        << q;
    EXPECT_NE(q.find("ORDER BY Time,Stat"), std::string::npos);
    a.SetBrowseDir(brLast);
    // The station condition begins with &&, so a condition has to stand before it; ID>0 fills that
    // place.
    EXPECT_NE(a.SortQry().find("WHERE ID>0 && (LCase"), std::string::npos);
    EXPECT_EQ(a.StatusText(), "Gerät=st1, st2,x'); delete from dazudez; -- - " +
                                  TMvTimeProgs::TwoDTAsString(a.Posi().FDT, a.Posi().LDT));

    // The mobile prefix: a version condition on the events table.
    a.SetSeleStat("MM");
    // LOCATE gives 1 when the text begins with the pattern, so this matches versions starting with
    // b1.
    a.SetBrowseDir(brNxt);
    EXPECT_NE(a.SortQry().find("&& LOCATE('b1',LCASE(Vers)) =1"), std::string::npos);
    a.SetTabSort(selStatEvt);
    a.SetSeleStat("st1");
    a.SetSeleEvent("Dip");
    a.SetBrowseDir(brLast);
    EXPECT_EQ(Squeeze(a.SortQry()), "SELECT * FROM (SELECT * FROM dazudez WHERE Stat='st1' && EvSym='dip' ORDER BY ID "
                                    "DESC LIMIT 200) as MyData ORDER BY Time asc");
    EXPECT_EQ(a.WereRelation(), "WHERE Stat='st1' && EvSym='dip'");
    // The status text keeps Dip as given, while the statement compares with dip.
    EXPECT_EQ(a.StatusText(), "Gerät=st1 && EVENT=Dip - " + TMvTimeProgs::TwoDTAsString(a.Posi().FDT, a.Posi().LDT));
    // A sort number the query does not know falls back to sorByID.
    a.SetTabSort(TTblSort(17));
    EXPECT_EQ(a.TabSort(), sorByID);
}

TEST(SysVisuPaging, RecordTypesAndPriority)
{
    TTable t("mvirecord");
    TSQLVisuRecord r;
    r.SetTablePtr(&t.T);
    r.SetTabSort(selTagged);
    r.SetSeleImpo(3);
    EXPECT_EQ(r.TabSort(), selTagged);
    r.SetBrowseDir(brNxt);
    // No type was chosen, so the default applies: RecB only. The forward page of records starts at
    // the window's start, where the event queries start at its end.
    EXPECT_EQ(Squeeze(r.SortQry()), "SELECT * FROM mvirecord WHERE Time>'2024-03-01 00:00:00' && Tagged>0 && "
                                    "(LCase(TRIM(RecTyp)) IN('recb')) ORDER BY Time,ID LIMIT 1000000");
    EXPECT_EQ(r.WereRelation(), "WHERE Tagged>3 && (LCase(TRIM(RecTyp)) IN('recb'))");
    EXPECT_EQ(r.StatusText(), "Priorität>2 - " + TMvTimeProgs::TwoDTAsString(r.Posi().FDT, r.Posi().LDT));

    // With all five types the page drops the type condition, while WereRelation still lists them.
    // An empty set gives no WHERE at all, so it means no filter and not no rows.
    r.SetMvRecTypSet({reRECA, reRECB, reRECC, reRECS, reRECT});
    EXPECT_EQ(r.SortQry().find("RecTyp"), std::string::npos);
    r.SetTabSort(sorByID);
    EXPECT_EQ(r.WereRelation(), "WHERE (LCase(TRIM(RecTyp)) IN('reca','recb','recc','recs','rect'))");
    r.SetMvRecTypSet({});
    EXPECT_EQ(r.WereRelation(), "");

    // The mobile family through the table name, limited to the stations given.
    r.SetMvRecTypSet({reRECA});
    r.SetTabSort(selStat);
    // For records the mobile prefix is looked up at the start of TabName, not in Vers as for
    // events. The station list then narrows the result, each name as its own literal.
    r.SetSeleStat("mm");
    r.SetMvRecTbl(true);
    r.SetStatList(TStringList{"dev1", "dev'2"});
    r.SetBrowseDir(brByDate);
    EXPECT_NE(r.SortQry().find("&& LOCATE('mm',LCASE(TabName)) =1 && (LCase(TRIM(Stat)) IN('dev1','dev''2')) && "
                               "(LCase(TRIM(RecTyp)) IN('reca'))"),
              std::string::npos)
        << r.LastQry();
}

TEST(SysVisuPaging, LiteralTimesAreWallClock)
{
    // No fixture is built here, so the test creates the syntax itself. The hour stays 03, without
    // a shift to UTC.
    CreateSQLSyntax("MySQL");
    EXPECT_EQ(SQLSyntax->DTToSQLStr(EncodeDateTime(2024, 1, 2, 3, 4, 5, 0)), "'2024-01-02 03:04:05'");
}

} // namespace
} // namespace mv
