// An import stopped by its server: the server stopped and started again midway, killed beneath
// MyISAM tables, or a table that takes no more rows. Apart from the imports killed midway, since
// each case here waits for a server of its own to stop and start again.
#include "support/ImportRunSupport.h"
#include "support/MvSQLServers.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;
using namespace mv::test::importrun;

// Import stopped by the server: stopped and started again midway (servers of this program's own),
// or a table that takes no more rows; the import fails with the server's error. Or rows cut off
// inside a record. The next import completes the file, equal to a clean import.
class ImportStopped : public ::testing::Test {
protected:
    void Open(const TSQLKind& k, bool innoDB, bool bulk)
    {
        FBulk.reset();
        FQry.reset();
        FConn.reset();
        FGlobal.InnoDB = innoDB;
        FGlobal.UniLoad = bulk;
        FConn = std::make_unique<TSQLConn>(fmt::format("import_stopped{}", ++FConns));
        ASSERT_TRUE(FConn->Open(SQLParams(k.server(), k.provider))) << FConn->LastError();
        MakeSyntax(k, *FConn);
        FQry = std::make_unique<TQtQuery>(FConn->Db());
        FBulk = std::make_unique<TSQLBulkLoader>(*FConn);
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0) {
            std::string err;
            ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
        }
    }
    void TearDown() override
    {
        FBulk.reset();
        FQry.reset();
        FConn.reset();
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        SQLSyntax.reset();
    }
    // The import through q (and the loader when the bulk setting is on); the server's error text,
    // empty when it went through.
    std::string Import(TSQLQuery& q, TDALoader& loader, const std::string& stat)
    {
        TNovaImportResult r;
        try {
            EXPECT_TRUE(ImportNovaFile(q, FGlobal.UniLoad ? &loader : nullptr, FFile, NovaImportOf(stat, Dir.Dir()), r))
                << r.Res.Text;
        } catch (const ESQLError& e) {
            return e.what()[0] ? e.what() : "(no text)";
        }
        return {};
    }

    TGlobalInfo FSaved = FGlobal;
    int FConns = 0;
    std::unique_ptr<TSQLConn> FConn;
    std::unique_ptr<TQtQuery> FQry;
    std::unique_ptr<TSQLBulkLoader> FBulk;
    TTempDir Dir;
    std::string FFile = Dir.Path("10min-12345678-1700000000-0.rec");
};

TEST_F(ImportStopped, ServerRestartedMidwayThenTheNextImportCompletesTheFile)
{
    WriteHarmonicFile(FFile);
    for (const TSQLKind& k : PrivateSQLKinds())
        for (bool bulk : {false, true}) {
            SCOPED_TRACE(fmt::format("{} {}", k.name, bulk ? "bulk loader" : "statements"));
            MV_REQUIRE_SQL_SERVER(k.server());
            Open(k, true, bulk);
            const std::string ref = bulk ? "rrefb" : "rrefs", stat = bulk ? "rstopb" : "rstops";
            ASSERT_EQ(Import(*FQry, *FBulk, ref), "");
            // the server stops after the rows of the third batch, or after the load of the rows
            bool halted = false;
            auto halt = [&] { halted = HaltSQLServer(k.server()); };
            const std::string rows = NovaTblName(stat, mv_10m_1, 1);
            TActingQuery q(FConn->Db(), bulk ? "" : "INSERT INTO " + rows, 3, halt);
            TActingLoader loader(*FBulk, kaLoaded, rows, 0, halt);
            EXPECT_NE(Import(q, loader, stat), "");
            ASSERT_TRUE(halted);
            ASSERT_TRUE(ResumeSQLServer(k.server()));
            Open(k, true, bulk);
            ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
            ExpectSameStationTables(k.server(), ref, stat, false);
        }
}

// The server stopped cleanly while the bulk loader puts the rows: the import ends at once with the
// server's error, without converting and putting the rest of the file (PostgreSQL's client library
// takes rows after a failed send and tells only at the end); the next import completes the file.
TEST_F(ImportStopped, ServerStoppedDuringABulkLoadEndsTheImportAtOnce)
{
    WriteHarmonicFile(FFile);
    for (const TSQLKind& k : PrivateSQLKinds()) {
        SCOPED_TRACE(k.name);
        MV_REQUIRE_SQL_SERVER(k.server());
        Open(k, true, true);
        ASSERT_EQ(Import(*FQry, *FBulk, "brefb"), "");
        const std::string stat = "bstopb";
        bool halted = false;
        int after = 0;
        auto halt = [&] {
            if (halted) {
                ++after;
                return;
            }
            halted = HaltSQLServer(k.server());
            // time enough to notice the closed connection
            std::this_thread::sleep_for(std::chrono::milliseconds(300));
        };
        TActingLoader loader(*FBulk, kaLoading, NovaTblName(stat, mv_10m_1, 1), 100, halt);
        EXPECT_NE(Import(*FQry, loader, stat), "");
        ASSERT_TRUE(halted);
        EXPECT_LE(after, 1) << "rows put after the server had stopped";
        ASSERT_TRUE(ResumeSQLServer(k.server()));
        Open(k, true, true);
        ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
        ExpectSameStationTables(k.server(), "brefb", stat, false);
    }
}

// The MariaDB server killed (SIGKILL, not a clean stop) in the middle of an import into MyISAM
// tables that hold rows already (an earlier, shorter file): rows it had taken are in the tables'
// data files, their index and the tables' own counts may not be. After the server is started
// again, the next import finds and mends such tables before it reads where it left off, and
// completes the file; one more import adds nothing. So too when another connection opened the
// tables first (the server's own quick look at them then passes a table whose count is wrong).
// (each case a CTest test of its own: together they took minutes)
namespace {
class ImportStoppedMyISAM : public ImportStopped, public ::testing::WithParamInterface<int> {};
}  // namespace

TEST_P(ImportStoppedMyISAM, ServerKilledDuringAMyISAMImportThenTheNextImportsCompleteTheFile)
{
    const TSQLKind& k = PrivateSQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    struct {
        const char* Name;
        bool Bulk;
        TKillAt At;
        const char* Prefix;
        int N;
        bool OpenedFirst;
    } cases[] = {
        {"AmongTheRowsOfABatch", false, kaStatement, "INSERT INTO {rows}", 300, false},
        {"AmongTheHarmonicRowsOfABatch", false, kaStatement, "INSERT INTO {recc}", 300, false},
        {"BulkWhileLoadingRows", true, kaLoading, "{rows}", 7000, false},
        {"BulkWhileLoadingHarmonicRows", true, kaLoading, "{recc}", 10000, false},
        {"BulkWhileLoadingRowsOpenedFirst", true, kaLoading, "{rows}", 7000, true},
        {"BulkWhileLoadingHarmonicRowsOpenedFirst", true, kaLoading, "{recc}", 10000, true},
    };
    // The statements' cases take a quarter of the bulk loader's file, the bulk loader's a half: a
    // load of 2,250 rows killed midway left the tables sound (with the mending taken out the next
    // imports still matched), one of 4,500 did not; statements are each whole on their own. (The
    // whole file of 12,000 records took minutes a case with the sanitizers on a busy machine.)
    const bool bulk = cases[size_t(GetParam())].Bulk;
    const size_t scale = bulk ? 2 : 4;
    const size_t CFirst = 3000 / scale, CWhole = 12000 / scale;
    std::string first = Dir.Path("first/10min-12345678-1700000000-0.rec");
    std::filesystem::create_directories(Dir.Path("first"));
    WriteHarmonicFile(first, CFirst);
    WriteHarmonicFile(FFile, CWhole);
    for (size_t c = 0; c < std::size(cases); ++c) {
        if (int(c) != GetParam()) continue;
        const auto& kc = cases[c];
        SCOPED_TRACE(kc.Name);
        Open(k, false, kc.Bulk);
        const std::string ref = "cref", stat = fmt::format("ckill{}", c);
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf(NovaTblName(ref, mv_10m_1, 1)) < 0) {
            ASSERT_EQ(Import(*FQry, *FBulk, ref), "");
        }
        std::swap(first, FFile);
        ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
        std::swap(first, FFile);
        bool crashed = false;
        auto crash = [&] {
            if (!crashed) crashed = CrashSQLServer(k.server());
        };
        const int n = kc.N / int(scale);
        TActingQuery q(FConn->Db(), kc.At == kaStatement ? Filled(kc.Prefix, stat) : "", n, crash);
        TActingLoader loader(*FBulk, kc.At, Filled(kc.Prefix, stat), n, crash);
        EXPECT_NE(Import(q, loader, stat), "");
        ASSERT_TRUE(crashed);
        ASSERT_TRUE(ResumeSQLServer(k.server()));
        if (kc.OpenedFirst) {
            TSQLTestConn other(k.server());
            for (TDataClass cls : {mv_10m_1, mv_RecC_1})
                EXPECT_NE(other.Value("SELECT COUNT(*) FROM " + NovaTblName(stat, cls, 1)), "");
        }
        for (int again = 0; again < 2; ++again) {
            Open(k, false, kc.Bulk);
            EXPECT_EQ(Import(*FQry, *FBulk, stat), "");
            const std::string data = "SELECT * FROM {} ORDER BY ID";
            const std::string recC = "SELECT * FROM {} ORDER BY TSUTC,MGID";
            for (const auto& [sql, cls, skip] : {std::tuple{data, mv_10m_1, size_t(0)}, std::tuple{recC, mv_RecC_1, size_t(1)}}) {
                const auto want = Rows(k.server(), fmt::format(fmt::runtime(sql), NovaTblName(ref, cls, 1)), skip);
                const auto got = Rows(k.server(), fmt::format(fmt::runtime(sql), NovaTblName(stat, cls, 1)), skip);
                EXPECT_EQ(got.size(), want.size()) << EnumName(cls) << " import " << again + 1;
                EXPECT_TRUE(got == want) << EnumName(cls) << " import " << again + 1 << ": rows differ";
            }
        }
    }
}

namespace {
std::string MyISAMCaseName(const ::testing::TestParamInfo<int>& i)
{
    static const char* const names[] = {"AmongTheRowsOfABatch",         "AmongTheHarmonicRowsOfABatch",
                                        "BulkWhileLoadingRows",         "BulkWhileLoadingHarmonicRows",
                                        "BulkWhileLoadingRowsOpenedFirst", "BulkWhileLoadingHarmonicRowsOpenedFirst"};
    return names[i.param];
}
}  // namespace

INSTANTIATE_TEST_SUITE_P(Cases, ImportStoppedMyISAM, ::testing::Range(0, 6), MyISAMCaseName);

// The MariaDB server killed while the bulk loader puts the rows of the station's 2-hour records
// into their MyISAM table: which class wrote which harmonic rows the next import of a 10-minute
// file tells by the stamps of every interval table of the station, so it mends that table too
// before it reads anything; the table is whole after it (its index holds every row it has).
TEST_F(ImportStopped, ServerKilledDuringAnotherClassLoadThenItsTableIsMendedBeforeItIsRead)
{
    const TSQLKind& k = PrivateSQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    std::filesystem::create_directories(Dir.Path("first"));
    const std::string twoHourFirst = Dir.Path("first/2h-12345678-1700000000-0.rec");
    const std::string twoHour = Dir.Path("2h-12345678-1700000000-0.rec"), tenMin = FFile;
    // as the bulk cases of the rows: 1,500 stored, a load of 4,500 more killed at 3,500
    WriteHarmonicFile(twoHourFirst, 1500, mv_2h_1, 7200);
    WriteHarmonicFile(twoHour, 6000, mv_2h_1, 7200);
    WriteHarmonicFile(tenMin, 1500);
    const std::string stat = "ckillother", twoHourTbl = NovaTblName(stat, mv_2h_1, 1);
    Open(k, false, true);
    FFile = twoHourFirst;
    ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
    bool crashed = false;
    TActingLoader loader(*FBulk, kaLoading, twoHourTbl, 3500, [&] {
        if (!crashed) crashed = CrashSQLServer(k.server());
    });
    FFile = twoHour;
    EXPECT_NE(Import(*FQry, loader, stat), "");
    ASSERT_TRUE(crashed);
    ASSERT_TRUE(ResumeSQLServer(k.server()));
    Open(k, false, true);
    FFile = tenMin;
    EXPECT_EQ(Import(*FQry, *FBulk, stat), "");
    const std::vector<std::vector<std::string>> sound = {{"status", "OK"}};
    EXPECT_EQ(Rows(k.server(), "CHECK TABLE " + twoHourTbl + " MEDIUM", 3), sound);
}

// A MyISAM table that is full answers every further row with an error, as a full disk does: the
// harmonic rows' table is limited to its smallest size and nearly filled with rows of long ago, so
// that rows of a batch land and their harmonic rows do not. With room again (the old rows gone,
// the limit raised), the next import completes the file.
TEST_F(ImportStopped, FullTableThenTheNextImportCompletesTheFile)
{
    const TSQLKind& k = SQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    WriteHarmonicFile(FFile);
    for (bool bulk : {false, true}) {
        SCOPED_TRACE(bulk ? "bulk loader" : "statements");
        Open(k, false, bulk);
        const std::string ref = bulk ? "frefb" : "frefs", stat = bulk ? "ffullb" : "ffulls";
        ASSERT_EQ(Import(*FQry, *FBulk, ref), "");
        const std::string recC = NovaTblName(stat, mv_RecC_1, 1);
        RunStatements(*FQry, NovaRecCCreate(recC));
        FQry->ExecSQL("ALTER TABLE " + recC + " MAX_ROWS=2 AVG_ROW_LENGTH=2000");  // 64 KiB
        for (int i = 1; i <= 250; ++i) {
            std::string row = fmt::format("INSERT INTO {} VALUES({},'2000-01-01 00:00:00',{},0,'U1H','OLD'", recC, i, i);
            for (int h = 2; h <= 50; ++h) row += fmt::format(",{}.{}", h, i);
            FQry->ExecSQL(row + ")");
        }
        const std::string err = Import(*FQry, *FBulk, stat);
        EXPECT_NE(err.find("is full"), std::string::npos) << err;
        FQry->ExecSQL("DELETE FROM " + recC + " WHERE TSUTC<=250");
        FQry->ExecSQL("ALTER TABLE " + recC + " MAX_ROWS=1000000 AVG_ROW_LENGTH=400");
        ASSERT_EQ(Import(*FQry, *FBulk, stat), "");
        ExpectSameStationTables(k.server(), ref, stat, false);
    }
}

// A load of harmonic rows cut off inside a record (MyISAM keeps what it got): the newest stored
// record has fewer harmonic rows than it should. The next import puts its whole set in their
// place, numbered as a clean import numbers them.
TEST_F(ImportStopped, HalfWrittenHarmonicRowsOfARecordAreReplaced)
{
    const TSQLKind& k = SQLKinds()[0];
    MV_REQUIRE_SQL_SERVER(k.server());
    WriteHarmonicFile(FFile);
    Open(k, false, false);
    ASSERT_EQ(Import(*FQry, *FBulk, "hrefs"), "");
    ASSERT_EQ(Import(*FQry, *FBulk, "hcuts"), "");
    const std::string recC = NovaTblName("hcuts", mv_RecC_1, 1);
    const std::string top = Rows(k.server(), "SELECT MAX(ID) FROM " + recC, 0)[0][0];
    FQry->ExecSQL(fmt::format("DELETE FROM {} WHERE ID>{}-2", recC, top));
    ASSERT_EQ(Import(*FQry, *FBulk, "hcuts"), "");
    ExpectSameStationTables(k.server(), "hrefs", "hcuts", false);
    const std::string all = "SELECT * FROM {} ORDER BY ID";
    EXPECT_EQ(Rows(k.server(), fmt::format(fmt::runtime(all), recC), 0),
              Rows(k.server(), fmt::format(fmt::runtime(all), NovaTblName("hrefs", mv_RecC_1, 1)), 0));
}
