// The field lists of the table descriptor run on live MariaDB and PostgreSQL servers: a plain
// read, a union, a split table joined on ID with harmonics converted through fundamentals that lie
// in other parts, the nominal current under a German locale, and a harmonic power column.
#include "support/MvSQLServers.h"

#include "SysVisuTable.h"
#include "support/SysVisuSym.h"

#include "MvFormatSettings.h"
#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

namespace {

// Builds the SELECT of the descriptor as a paging caller does (one table, or the union of several).
std::string Select(TTblRec& t, const std::string& order = " ORDER BY ID")
{
    const std::string flds = t.SQLFldStr(false);
    if (flds.empty()) return {};
    std::string q;
    for (const auto& from : t.FTblLst) q += (q.empty() ? "" : " UNION ALL ") + ("SELECT " + flds + " FROM " + from);
    return q + order;
}

void RunOn(const TSQLServer& srv, const char* provider)
{
    TSQLTestConn c(srv);
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    CreateSQLSyntax(provider);
    for (const char* t : {"vnst_c10m_00001", "v1st_c10m_00001", "v2st_c10m_00001", "vnst_c10m_00002"})
        ASSERT_TRUE(c.Exec(std::string("DROP TABLE IF EXISTS ") + t)) << c.LastError;
    for (const char* t : {"vnst_c10m_00001", "vnst_c10m_00002"}) {
        ASSERT_TRUE(c.Exec(std::string("CREATE TABLE ") + t +
                           " (ID INT, Time TIMESTAMP, f DOUBLE PRECISION, u1h1 DOUBLE PRECISION)"))
            << c.LastError;
    }
    ASSERT_TRUE(c.Exec("CREATE TABLE v1st_c10m_00001 (ID INT, i1h1 DOUBLE PRECISION, u1hp5 DOUBLE PRECISION, "
                       "i1hp5 DOUBLE PRECISION)"));
    ASSERT_TRUE(c.Exec("CREATE TABLE v2st_c10m_00001 (ID INT, u1h5 DOUBLE PRECISION, i1h5 DOUBLE PRECISION, "
                       "u1fb3 DOUBLE PRECISION)"));
    ASSERT_TRUE(c.Exec("INSERT INTO vnst_c10m_00001 VALUES (1,'2024-03-01 00:10:00',50,230),"
                       "(2,'2024-03-01 00:20:00',49.9,220)"));
    ASSERT_TRUE(c.Exec("INSERT INTO vnst_c10m_00002 VALUES (3,'2024-03-01 00:30:00',50.1,225)"));
    ASSERT_TRUE(c.Exec("INSERT INTO v1st_c10m_00001 VALUES (1,10,30,90),(2,20,0,0)"));
    ASSERT_TRUE(c.Exec("INSERT INTO v2st_c10m_00001 VALUES (1,2,1,4.6),(2,3,4,11)"));

    TStationRec st;
    st.FID = "st";
    st.FDS.THrmUsr.ILoad = 12.5f;
    TTblRec t;
    t.SetTblName("vnst_c10m_00001");
    t.pStat = &st;
    t.FStdFldSet = {flID, flTime};
    t.FAllSym = {Sym("ID", valunknown, phNone, 0, ms0), Sym("Time", valunknown, phNone, 0, ms0)};
    for (const TSymRec& s : {Sym("f", valfrq, phNone, 0, ms0), Sym("u1h1", valhrmuo, phL1, 1, ms0),
                             Sym("i1h1", valhrmio, phL1, 1, ms1), Sym("u1hp5", valphrmu, phL1, 5, ms1),
                             Sym("i1hp5", valphrmi, phL1, 5, ms1), Sym("u1h5", valhrmuo, phL1, 5, ms2),
                             Sym("i1h5", valhrmio, phL1, 5, ms2), Sym("u1fb3", valfbandu, phL1, 0, ms2)}) {
        t.FAllSym.push_back(s);
        t.CheckBO(s.ValGrp, s.HrmNum, s.Phase);
    }
    TSymRec pwr = Sym("l1_p_h5", valhrmp, phL1, 5, ms7);
    std::string syms;
    t.FSplitSet = {ms0, ms1, ms2};
    t.FSplitTbl[ms1] = "v1st_c10m_00001";
    t.FSplitTbl[ms2] = "v2st_c10m_00001";
    pwr.Formula = t.GetPwrFormula(false, {ms2, "u1h5"}, {ms0, "u1h1"}, {ms2, "i1h5"}, {ms1, "u1hp5"}, {ms1, "i1hp5"},
                                  "l1_p_h5", syms);
    pwr.FormulaSyms = syms;
    t.FAllSym.push_back(pwr);

    // a plain read of the main table
    t.SetSelSymbs("f,u1h1", true);
    auto rows = c.Rows(Select(t));
    ASSERT_EQ(rows.size(), 2u) << c.LastError;
    EXPECT_DOUBLE_EQ(rows[1][2].toDouble(), 49.9);

    // parts joined on ID; the fundamentals come from the part that holds them
    st.FDS.THrmUsr.DispVolt = hvVolt;
    st.FDS.THrmUsr.DispCurr = hcPercBasic;
    t.SetSelSymbs("u1h5,i1h5,l1_p_h5", true);
    rows = c.Rows(Select(t, " ORDER BY t0.ID"));
    ASSERT_EQ(rows.size(), 2u) << c.LastError << "\n" << Select(t);
    ASSERT_EQ(rows[0].size(), 5u);
    EXPECT_NEAR(rows[0][2].toDouble(), 2.0 / 100 * 230, 1e-9);   // volts
    EXPECT_NEAR(rows[1][3].toDouble(), 4.0 / 20 * 100, 1e-9);    // percent of the fundamental
    EXPECT_NEAR(rows[0][4].toDouble(), 2.0 / 100 * 230 * 1 * std::cos((30.0 - 90.0) * M_PI / 180), 1e-9);

    // the band in percent of the fundamental
    st.FDS.THrmUsr.DispVolt = hvPercBaseOszi;
    t.SetSelSymbs("u1fb3", true);
    rows = c.Rows(Select(t, " ORDER BY t0.ID"));
    ASSERT_EQ(rows.size(), 2u) << c.LastError << "\n" << Select(t);
    EXPECT_NEAR(rows[1][2].toDouble(), 11.0 / 220 * 100, 1e-9);

    // the nominal current under a German locale
    SetUserFormatSettings(TFormatSettings::German());
    const TFormatSettings oldFS = FGlobal.FS;
    FGlobal.FS = TFormatSettings::German();
    st.FDS.THrmUsr.DispCurr = hcPercNomi;
    t.SetSelSymbs("i1h5", true);
    rows = c.Rows(Select(t, " ORDER BY t0.ID"));
    FGlobal.FS = oldFS;
    SetUserFormatSettings(TFormatSettings::Invariant());
    ASSERT_EQ(rows.size(), 2u) << c.LastError << "\n" << Select(t);
    EXPECT_NEAR(rows[1][2].toDouble(), 4.0 / 12.5 * 100, 1e-9);

    // a union of two tables of the station
    TTblRec u;
    u.SetTblName("vnst_c10m_00001;vnst_c10m_00002");
    u.pStat = &st;
    u.FStdFldSet = {flID};
    u.FAllSym = {Sym("ID", valunknown, phNone, 0, ms0), Sym("u1h1", valhrmuo, phL1, 1, ms0)};
    u.SetSelSymbs("u1h1", true);
    rows = c.Rows(Select(u));
    ASSERT_EQ(rows.size(), 3u) << c.LastError;
    EXPECT_DOUBLE_EQ(rows[2][1].toDouble(), 225);

    CreateSQLSyntax("MySQL");
}

} // namespace

TEST(LiveSysVisuTable, MariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    RunOn(MariaDBServer(), "MySQL");
}

TEST(LiveSysVisuTable, PostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    RunOn(PostgreSQLServer(), "PostgreSQL");
}
