// The bulk loader on the test servers: dump text through COPY (PostgreSQL) and LOAD DATA LOCAL
// (MariaDB), texts with commas, quotes and backslashes intact, a failing line leaving no row.
#include "support/MvSQLServers.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "SQLLoader.h"

#include "MvTestSupport.h"

#include <QDateTime>
#include <QSqlError>
#include <QSqlQuery>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <chrono>
#include <fstream>
#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

// DumpLine writes this name into its INSERT text and most tests take the loader's table name back
// out of that text, so the created table and the dump must use the same one.
constexpr const char* CTbl = "pa_u2c10m1_0001f";

// Starts from an empty table on either server. The result of the DROP is ignored; a failed CREATE
// is a fatal failure, which ends only this function, but GoogleTest then skips the test body when
// the call came from SetUp.
void CreateTable(TSQLTestConn& t, bool maria)
{
    t.Exec(std::string("DROP TABLE IF EXISTS ") + CTbl);
    // PostgreSQL has no DATETIME, while MariaDB's TIMESTAMP is converted through the session time
    // zone, so each server gets the type that keeps the written date and time as it is.
    ASSERT_TRUE(t.Exec(fmt::format("CREATE TABLE {} (ID BIGINT, TimeStamp {}, I INT, U BIGINT, V1 DOUBLE PRECISION, "
                                   "S VARCHAR(60), V2 DOUBLE PRECISION)",
                                   CTbl, maria ? "DATETIME" : "TIMESTAMP")))
        << t.LastError;
}

// The texts that shifted columns when a text ended at the next comma.
const std::vector<std::string> CTexts = {"plain", "a,b", "it's", "),", "x','y", "back\\slash", "tab\there",
                                         "\xc3\xa4\xc3\xb6\xc3\xbc", ""};

// Every value follows from i, so a test can work out what row i must hold without keeping the
// rows. DumpLine(1, true, false) gives the INSERT head and then
// (1,TS(20230202010107),-1,3,0.5,'a,b',0.125), with a closing comma. Days stop at 28, so each date
// exists in every month. SQLSyntax must have been created before the call, since it quotes the
// text.
std::string DumpLine(int i, bool first, bool last)
{
    const std::string text = SQLSyntax->QuotedStr(CTexts[size_t(i) % CTexts.size()]);
    return fmt::format("{}({},TS(2023{:02}{:02}{:02}{:02}{:02}),{},{},{},{},{}){}", first ? fmt::format("INSERT INTO {} VALUES", CTbl) : "",
                       i, i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60, -i, i * 3, i * 0.5, text,
                       i % 1000 / 8.0, last ? ";" : ",");
}

// Rows go in through FConn and are checked through FTest, a second connection, so the checks see
// what other sessions see. SetUp creates the global SQLSyntax for the provider under test and
// TearDown drops it, so the next parameter starts with its own.
class LiveSQLLoader : public ::testing::TestWithParam<TSQLKind> {
protected:
    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(GetParam().server());
        CreateSQLSyntax(GetParam().provider);
        ASSERT_TRUE(FConn.Open(SQLParams(GetParam().server(), GetParam().provider))) << FConn.LastError();
        FTest = std::make_unique<TSQLTestConn>(GetParam().server());
        CreateTable(*FTest, Maria());
    }
    void TearDown() override { SQLSyntax.reset(); }
    bool Maria() const { return std::string(GetParam().name) == "mariadb"; }

    TSQLConn FConn{"loader"};
    std::unique_ptr<TSQLTestConn> FTest;
};

} // namespace

TEST_P(LiveSQLLoader, HundredThousandRowsFromFileWithEveryValueIntact)
{
    TempDir tmp;
    const std::string fn = tmp / "dump.sql";
    constexpr int n = 100000;
    {
        // Binary mode keeps the written line ends as they are on every platform, and the enclosing
        // block closes the file, flushing it, before the loader reads it.
        std::ofstream f(fn, std::ios::binary);
        for (int i = 1; i <= n; ++i) f << DumpLine(i, i == 1, i == n) << "\r\n";
    }
    TMyUniLoader l;
    TSQLBulkLoader bulk(FConn);
    ASSERT_TRUE(bulk.Supported());
    int32_t lastPerc = 0, calls = 0;
    // Progress must rise strictly from above 0: a repeated or falling value fails the test, and
    // the count below shows that the steps were fine ones.
    l.FOnRestoreProgress = [&](void*, int32_t p) {
        EXPECT_GT(p, lastPerc);
        lastPerc = p;
        ++calls;
    };
    l.FUniLoadFN = fn;
    bulk.TableName = l.GetUniTblNam();
    bulk.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromFile(s); };
    bulk.Load();
    // An error in the dump text does not come out of Load() as an exception; it is kept in the
    // TMyUniLoader, so it has to be asked for after the load.
    ASSERT_FALSE(l.FIsErr) << l.GetErrMsg();
    EXPECT_EQ(bulk.RowsLoaded(), n);
    EXPECT_GE(calls, 95);
    EXPECT_EQ(FTest->Value(std::string("SELECT COUNT(*) FROM ") + CTbl), std::to_string(n));
    // With S = n(n+1)/2 the columns sum to S, -S and 3S, together 3S = 15000150000 for n = 100000,
    // which needs the 64-bit product.
    EXPECT_EQ(FTest->Value(fmt::format("SELECT SUM(ID) + SUM(I) + SUM(U) FROM {}", CTbl)),
              std::to_string(int64_t(n) * (n + 1) / 2 * 3));
    // every text as written, in its column, the columns after it unshifted
    for (int i = 1; i <= int(CTexts.size()) * 2; ++i) {
        SCOPED_TRACE(i);
        const auto rows = FTest->Rows(fmt::format("SELECT S, V2, TimeStamp FROM {} WHERE ID={}", CTbl, i));
        ASSERT_EQ(rows.size(), 1u);
        EXPECT_EQ(rows[0][0].toString().toStdString(), CTexts[size_t(i) % CTexts.size()]);
        // Eighths are exact in binary, so the value survives the way through text. V2 stands right
        // after S, so a text split at its comma would show here.
        EXPECT_DOUBLE_EQ(rows[0][1].toDouble(), i % 1000 / 8.0);
        EXPECT_EQ(rows[0][2].toDateTime().toString("yyyyMMddhhmmss").toStdString(),
                  fmt::format("2023{:02}{:02}{:02}{:02}{:02}", i % 12 + 1, i % 28 + 1, i % 24, i % 60, (i * 7) % 60));
    }
}

// The third line fails at its last value, after six good ones. The message counts rows from 0 and
// columns from 1, hence R:2 and C:7. Load() returns normally, the two rows before the failure stay
// in the table, and the good fourth line is not loaded.
TEST_P(LiveSQLLoader, FailingLineLeavesNoPartialRow)
{
    TMyUniLoader l;
    TSQLBulkLoader bulk(FConn);
    for (const auto& s : {DumpLine(1, true, false), DumpLine(2, false, false),
                          std::string("(3,TS(20230101000000),-3,9,1.5,'x,y',TS(2023)),"), DumpLine(4, false, true)})
        l.FRAMLst.Add(s);
    bulk.TableName = l.ExtractTblNam(l.FRAMLst[0]);
    bulk.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromList(s); };
    bulk.Load();
    EXPECT_TRUE(l.FIsErr);
    EXPECT_EQ(l.GetErrMsg(), "ERROR:ConvertFlt: TS(2023) [R:2;C:7]");
    EXPECT_EQ(FTest->Value(fmt::format("SELECT COUNT(*) FROM {}", CTbl)), "2");
    EXPECT_EQ(FTest->Value(fmt::format("SELECT COUNT(*) FROM {} WHERE ID=3 OR ID=4", CTbl)), "0");
}

// What stands between INSERT INTO and VALUES holds a semicolon and a second word. Unlike a bad
// value, this makes Load() throw; the count of 0 also shows that the table still exists.
TEST_P(LiveSQLLoader, TableNamesThatAreNoIdentifiersAreRefused)
{
    TMyUniLoader l;
    TSQLBulkLoader bulk(FConn);
    l.FRAMLst.Add(fmt::format("INSERT INTO {};DROP VALUES(1,TS(20230101000000),1,1,1,'a',1);", CTbl));
    bulk.TableName = l.ExtractTblNam(l.FRAMLst[0]);
    bulk.OnPutData = [&l](TDALoader& s) { l.UniLoadPutFromList(s); };
    EXPECT_THROW(bulk.Load(), ESQLError);
    EXPECT_EQ(FTest->Value(fmt::format("SELECT COUNT(*) FROM {}", CTbl)), "0");
}

TEST_P(LiveSQLLoader, RowTextStraightToTheBulkPath)
{
    // Columns are parted by real tabs and rows end with a newline. The doubled backslash in the
    // source puts a backslash and a t into the text, the escape for a tab inside a value, which
    // must arrive as one real tab.
    TSQLBulkLoader::LoadRowText(FConn, CTbl, "1\t2023-01-01 00:00:00\t-1\t3\t0.5\ta\\tb\t1\n2\t2023-01-02 00:00:00\t-2\t6\t1\tc\t2\n");
    EXPECT_EQ(FTest->Value(fmt::format("SELECT S FROM {} WHERE ID=1", CTbl)), "a\tb");
    EXPECT_EQ(FTest->Value(fmt::format("SELECT COUNT(*) FROM {}", CTbl)), "2");
}

// A maker that stands still midway (a loaded computer converting) for longer than the server waits
// for the next rows of a load (MariaDB's net_read_timeout, here 1 s for the session, 30 s by
// default): every row arrives, as from a fast maker.
TEST_P(LiveSQLLoader, AMakerSlowerThanTheServersReadLimitLoadsEveryRow)
{
    if (Maria()) {
        // The setting holds for one session only, so it must be made on FConn, the connection that
        // the load uses.
        QSqlQuery q(FConn.Db());
        ASSERT_TRUE(q.exec("SET SESSION net_read_timeout=1")) << q.lastError().text().toStdString();
    }
    constexpr int n = 50000, pauseAt = 40000;  // the first rows fill more than a chunk: the load runs
    TMyUniLoader l;
    TSQLBulkLoader bulk(FConn);
    bulk.TableName = l.ExtractTblNam(DumpLine(1, true, false));
    int i = 1;
    bulk.OnPutData = [&](TDALoader& s) {
        // The first line is handed over separately, so i starts at 1 and the callback supplies
        // rows 2 to n; it returns false at n + 1 to end the input. The 2.5 s pause before row
        // 40000 exceeds the 1 s limit.
        l.UniLoadPutFromLines(s, DumpLine(1, true, false), [&](std::string& line) {
            if (++i > n) return false;
            if (i == pauseAt) std::this_thread::sleep_for(std::chrono::milliseconds(2500));
            line = DumpLine(i, false, i == n);
            return true;
        });
    };
    ASSERT_NO_THROW(bulk.Load());
    ASSERT_FALSE(l.FIsErr) << l.GetErrMsg();
    EXPECT_EQ(FTest->Value(std::string("SELECT COUNT(*) FROM ") + CTbl), std::to_string(n));
    // The cast is needed for the product: 50000 * 50001 = 2500050000 does not fit a 32-bit int,
    // though the halved sum would.
    EXPECT_EQ(FTest->Value(fmt::format("SELECT SUM(ID) FROM {}", CTbl)), std::to_string(int64_t(n) * (n + 1) / 2));
}

// Runs without the fixture, as it concerns MariaDB alone, and so creates and drops SQLSyntax
// itself. The same statement is tried before a loader exists, while one exists without loading,
// and after it is gone.
TEST(LiveSQLLoaderMaria, ServerCannotReadLocalFilesThroughTheProgramsConnection)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    CreateSQLSyntax("MySQL");
    TSQLConn c("refuse");
    ASSERT_TRUE(c.Open(SQLParams(MariaDBServer(), "MySQL"))) << c.LastError();
    TSQLTestConn t(MariaDBServer());
    CreateTable(t, true);
    // a statement asking for a local file outside a load gets nothing, with or without a loader
    QSqlQuery q(c.Db());
    EXPECT_FALSE(q.exec(QString("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE ") + CTbl));
    EXPECT_TRUE(q.lastError().text().contains("not served")) << q.lastError().text().toStdString();
    {
        TSQLBulkLoader bulk(c);
        EXPECT_FALSE(q.exec(QString("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE ") + CTbl));
    }
    EXPECT_FALSE(q.exec(QString("LOAD DATA LOCAL INFILE '/etc/hostname' INTO TABLE ") + CTbl));
    EXPECT_EQ(t.Value(fmt::format("SELECT COUNT(*) FROM {}", CTbl)), "0");
    SQLSyntax.reset();
}

// The kind's name becomes the test name's suffix, so it may hold only letters, digits and
// underscores; Maria() compares the same name.
INSTANTIATE_TEST_SUITE_P(Servers, LiveSQLLoader, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& info) { return std::string(info.param.name); });
