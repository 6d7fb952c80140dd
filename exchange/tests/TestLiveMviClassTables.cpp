// The per-station tables of the data-class readers on live MariaDB and PostgreSQL servers: a
// reader driven by built device answers creates its table, stores an interval class record by
// record and a short-term class in bulk blocks, and a restarted reader resumes behind the last
// stored row; every row reads back with the device's values.
#include "support/MviFixture.h"
#include "support/MvSQLServers.h"

#include "MviClassReader.h"

#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <QDateTime>

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

using namespace mv;
using namespace mv::test;

namespace {

// Plays a measuring device in memory, lets readers fetch from it into a real database and compares
// the stored rows with the device's own values. Wire connects a TMviTestOwner and its reader to
// the connection, Configure prepares the table and the resume index, and the rows then arrive
// through Step or direct AnalyseValues calls. Run does this for an interval class, again with a
// second reader on the same table, and last for a short-term class stored in blocks. The stored
// table is the one thing that the two interval readers share.
constexpr int64_t CStart = 1700000000;


class LiveMviTables : public MviFixture {
protected:
    void SetUp() override
    {
        MviFixture::SetUp();
        FGlobal.InnoDB = true;
    }

    // Wires an owner to the connection: statements run there, the min/max row comes back as text.
    void Wire(TMviTestOwner& o, TMviVal& r, TSQLTestConn& c)
    {
        o.Exec = [&c](const std::string& sql) {
            std::stringstream in(sql);
            // Statements are split at each semicolon, so none may contain one inside a literal.
            // The first failure stops the rest and is reported to the owner as false.
            for (std::string s; std::getline(in, s, ';');)
                if (!c.Exec(s)) {
                    ADD_FAILURE() << c.LastError << "\n" << s;
                    return false;
                }
            return true;
        };
        o.MinMax = [&c](const std::string& sql) {
            const auto rows = c.Rows(sql);
            if (rows.empty()) return std::string();
            const auto& v = rows[0];
            auto dt = [](const QVariant& q) {
                const QDateTime d = q.toDateTime();
                return DateTimeToStr(EncodeDateTime(d.date().year(), d.date().month(), d.date().day(), d.time().hour(),
                                                    d.time().minute(), d.time().second(), 0),
                                     UserFormatSettings());
            };
            // Six fields in the order of the query, with the second and fifth turned into date
            // text in the user's format.
            return fmt::sprintf("%s;%s;%s;%s;%s;%s", v[0].toString().toStdString(), dt(v[1]),
                                v[2].toString().toStdString(), v[3].toString().toStdString(), dt(v[4]),
                                v[5].toString().toStdString());
        };
        r.OnSQLTblExist = [&c](TMviVal*, const std::string& tbl) {
            // An existing table answers COUNT(*) with one row even when empty; no row at all means
            // that it is missing.
            return !c.Rows("SELECT COUNT(*) FROM " + tbl).empty();
        };
        r.OnGetMessPtr = Dict.Callback();
    }

    void Run(const TSQLServer& srv, const std::string& provider, const std::string& versionSql)
    {
        TSQLTestConn c(srv);
        ASSERT_TRUE(c.IsOpen()) << c.LastError;
        CreateSQLSyntax(provider);
        SQLSyntax->SetSQLVer(c.Value(versionSql));

        // An interval class, record by record.
        TMviDeviceClass dev(false, 100, 48, 17, {1001, 1002, 1003, 1004, 1005},
                            {vtFloat32, vtFloat32, vtExtreme, vtUInt16, vtBit32});
        dev.WriteUpto(250, CStart, 600);
        ASSERT_TRUE(c.Exec(SQLSyntax->GetDropTable("pa_u3c10m1_00017"))) << c.LastError;
        {
            TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
            TMviTestOwner o(r, dev);
            Wire(o, r, c);
            ASSERT_TRUE(o.Configure());
            EXPECT_EQ(r.NI(), 151);
            int32_t got = 0;
            while (r.NxtAction() == nxGetData && got < 500) got += o.Step();
            EXPECT_EQ(got, 100);
        }
        const auto rows = c.Rows("SELECT ID,U1,U2,Umax,Cnt,Flg,TSUTC FROM pa_u3c10m1_00017 ORDER BY ID");
        ASSERT_EQ(rows.size(), 100u);
        for (const auto& row : rows) {
            const uint32_t id = row[0].toUInt();
            EXPECT_FLOAT_EQ(row[1].toFloat(), dev.ValueOf(id, 0)) << id;
            EXPECT_FLOAT_EQ(row[2].toFloat(), dev.ValueOf(id, 1)) << id;
            EXPECT_FLOAT_EQ(row[3].toFloat(), dev.ValueOf(id, 2)) << id;
            EXPECT_EQ(row[4].toUInt(), uint32_t(dev.ValueOf(id, 3))) << id;
            EXPECT_EQ(row[5].toUInt(), uint32_t(dev.ValueOf(id, 4))) << id;
            EXPECT_EQ(row[6].toLongLong(), dev.StampOf(id) * CNanoPerSec) << id;
        }
        // Row 151 is 151 * 600 s = 25 h 10 min after CStart, 2023-11-15 23:23:20 UTC, and TIME
        // holds the device's time one hour ahead.
        EXPECT_EQ(c.Value("SELECT ID FROM pa_u3c10m1_00017 WHERE TIME='2023-11-16 00:23:20'"), "151");

        // The device writes on; a restarted reader continues behind the last stored row.
        dev.WriteUpto(270, CStart, 600);
        {
            TMviVal r(false, mv_10m_1, MviVersion("4.2.20"));
            TMviTestOwner o(r, dev);
            Wire(o, r, c);
            ASSERT_TRUE(o.Configure());
            EXPECT_TRUE(r.SQLTblExist());
            EXPECT_EQ(r.NI(), 251) << "behind the last stored row";
            int32_t got = 0;
            while (r.NxtAction() == nxGetData && got < 500) got += o.Step();
            EXPECT_EQ(got, 20);
        }
        EXPECT_EQ(c.Value("SELECT COUNT(*) FROM pa_u3c10m1_00017"), "120");
        // Rows 151 to 170 have left the device but stay in the table: 100 + 20 = 120.
        EXPECT_EQ(c.Value("SELECT MIN(ID) FROM pa_u3c10m1_00017"), "151");
        EXPECT_EQ(c.Value("SELECT MAX(ID) FROM pa_u3c10m1_00017"), "270");

        // A short-term class in bulk blocks of 40 rows, saved as text and run as the owner does.
        TMviDeviceClass fast(true, 400, 40, 5, {1001, 1002}, {vtFloat32, vtFloat32});
        fast.WriteUpto(799, CStart, 3);
        ASSERT_TRUE(c.Exec(SQLSyntax->GetDropTable("pa_u3c3s1_00005"))) << c.LastError;
        TMviVal r(true, mv_3s_1, MviVersion("4.2.20"));
        // With blocks of 40 the handler below runs once per block, and SQLInsTbl returns the name
        // of a file in the data directory instead of a statement. Both settings are made before
        // Configure.
        r.SetBulkLoader(40);
        r.SetDataDir(DataDir());
        TMviTestOwner o(r, fast);
        Wire(o, r, c);
        std::vector<std::string> files;
        r.OnMviOneRecord = [&](TMviVal* v) {
            const std::string fn = v->SQLInsTbl();
            files.push_back(fn);
            std::ifstream in(fn);
            std::stringstream text;
            text << in.rdbuf();
            for (const auto& s : MviDumpStatements(text.str())) EXPECT_TRUE(c.Exec(s)) << c.LastError << "\n" << s;
            std::remove(fn.c_str());
        };
        ASSERT_TRUE(o.Configure());
        // The short-term reader starts at 599, inside the device's range of 400 to 799 and not at
        // its oldest row.
        EXPECT_EQ(r.NI(), 599);
        for (int i = 0; i < 3; ++i) {
            std::vector<uint32_t> idx;
            // NI has to move on by 40 after each block, giving 599 to 638, 639 to 678 and 679 to
            // 718.
            for (uint32_t k = 0; k < 40; ++k) idx.push_back(uint32_t(r.NI()) + k);
            EXPECT_EQ(r.AnalyseValues(fast.DataAnswer(idx)), 40);
        }
        EXPECT_EQ(files.size(), 3u);
        EXPECT_EQ(c.Value("SELECT COUNT(*) FROM pa_u3c3s1_00005"), "120");
        // Row 677 comes from the second block, so this also checks a row away from the first file.
        EXPECT_EQ(c.Value("SELECT U2 FROM pa_u3c3s1_00005 WHERE ID=677"), "6771");
    }

};

} // namespace

TEST_F(LiveMviTables, MariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    Run(MariaDBServer(), "MySQL", "SELECT VERSION()");
}

TEST_F(LiveMviTables, PostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    Run(PostgreSQLServer(), "PostgreSQL", "SHOW server_version");
}
