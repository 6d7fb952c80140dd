// Where an import resumes when a station's files share tables: the harmonic rows of all interval
// classes of a station in one table (a 10-minute and a 2-hour file whose records meet at every
// second hour), the table of all events that names a station by its first 20 letters, and the
// newest recording of an oscillogram table cut off. Rows lost or cut short are staged as a stopped
// import leaves them; each import again must leave every table equal to a clean import of the
// same files, on MariaDB (MyISAM tables) and PostgreSQL, through statements and the bulk loader.
#include "support/ImportRunSupport.h"
#include "support/MvSQLServers.h"
#include "support/RecFileWriter.h"

#include "FileReadOut.h"
#include "FileReadOutImport.h"
#include "MvGlobalInfo.h"
#include "MvMessClass.h"
#include "MvSQLConn.h"
#include "MvSQLLoad.h"
#include "MvSettingStr.h"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>

using namespace mv;
using namespace mv::test;
using namespace mv::rectest;

namespace {

constexpr uint32_t CT0 = 1700000000;
constexpr size_t CTenMin = 121;  // 20 hours; the last record meets the last 2-hour record
constexpr size_t CTwoHour = 11;

using importrun::Rows;

// Harmonic values that are the same for every class at a stamp, and the current fundamentals
// that decide a record's rows: 50, 20, 10 give five rows, 10, 10, 10 three.
struct TSameValues {
    float I1 = 50, I2 = 20;
};

// An interval file of class cls whose records exceed where `exceeds` says, at order 11 of the
// second voltage; the second current is above the limit of its harmonic row every other record
// (the 10-minute file's even records, the 2-hour file's odd ones).
// Base sets the harmonic values apart from another class's at the same stamp; with same, the
// values follow the stamp (in 10-minute steps) and not the record.
void WriteHarmonicFile(const std::string& fn, TDataClass cls, const std::string& tag, size_t n, uint32_t step,
                       const std::function<bool(size_t)>& exceeds, float base, const TSameValues* same = nullptr)
{
    TRecFileLayout s;
    s.UsrTag = tag;
    size_t first = 0;
    const std::vector<TDp> dps = NovaPointsWithHarmonics(cls, false, first);
    auto value = [&](size_t k, size_t rec) -> float {
        if (k < first) return DpValue(k, rec);
        const TDp& d = dps[k];
        const uint32_t vec = (d.ID >> 16) & 0xFF, ord = (d.ID >> 8) & 0xFF;
        const size_t j = same ? rec * step / 600 : rec;
        if (same && vec >= 37 && ord == 1) return vec == 37 ? same->I1 : vec == 39 ? same->I2 : 10.0f;
        if (same && ord == 11 && vec == 5 && exceeds(rec)) return 12.0f + float(j % 5);
        if (vec >= 37) {
            if (ord != 1) return base + float(ord) / 10 + float(j % 7);
            const bool high = (j % 2 == 0) != (base > 0);  // at the last stamp: 10 minutes 5 rows, 2 hours 4
            return vec == 37 ? 50.0f : vec == 39 ? (high ? 20.0f : 10.0f) : 10.0f;
        }
        if (exceeds(j) && ord == 11 && vec == 5) return 12.0f + float(j % 5) + base;
        return 0.25f + float(j % 4) / 100 + base / 10;
    };
    WriteFile(fn, WriteIntervalFile(s, dps, StampsEvery(CT0, n, step), value));
}

// The import stopped (raised) after the Nth statement that starts with Prefix, where a kill would
// leave the tables: the server rolls back what a transaction left open.
class TStoppingQuery : public TWatchedQuery {
public:
    TStoppingQuery(QSqlDatabase db, std::string prefix, int n)
        : TWatchedQuery(db, nullptr, [this](const std::string& sql) { After(sql); }), FPrefix(std::move(prefix)), FLeft(n)
    {
    }

private:
    void After(const std::string& sql)
    {
        if (StartsTextAZ(sql, FPrefix) && --FLeft == 0) throw ESQLError("stopped after " + sql.substr(0, 60));
    }
    std::string FPrefix;
    int FLeft;
};

struct TPathCase {
    const char* Name;
    size_t Kind;  // index into SQLKinds()
    bool Bulk;
};
const TPathCase CPathCases[] = {
    {"mariadb_statements", 0, false}, {"mariadb_bulk", 0, true}, {"postgres_statements", 1, false}, {"postgres_bulk", 1, true}};

class ImportResume : public ::testing::TestWithParam<TPathCase> {
protected:
    const TSQLKind& Kind() const { return SQLKinds()[GetParam().Kind]; }
    const TSQLServer& Server() const { return Kind().server(); }

    void SetUp() override
    {
        MV_REQUIRE_SQL_SERVER(Server());
        FSaved = FGlobal;
        FGlobal.InnoDB = false;  // MariaDB: tables that keep what they got
        FGlobal.UniLoad = GetParam().Bulk;
        ASSERT_TRUE(FConn.Open(SQLParams(Server(), Kind().provider))) << FConn.LastError();
        CreateSQLSyntax(Kind().provider);
        SQLSyntax->SetSQLVer(FConn.ServerVersion());
        FQry = std::make_unique<TQtQuery>(FConn.Db());
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf("dazudez") < 0) {
            std::string err;
            ASSERT_TRUE(SQLSyntax->GeneSysTbls(*FQry, err)) << err;
        }
        WriteHarmonicFile(FTenMin, mv_10m_1, "10min", CTenMin, 600, [](size_t j) { return j % 3 == 0; }, 0);
        WriteHarmonicFile(FTwoHour, mv_2h_1, "2h", CTwoHour, 7200, [](size_t) { return true; }, 3);
    }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        FQry.reset();
        SQLSyntax.reset();
    }
    // A station name of this case.
    std::string Stat(const std::string& what) const { return fmt::format("{}{}", what, GetParam().Name); }

    void Import(const std::string& file, const std::string& stat, bool ok = true)
    {
        TSQLBulkLoader bulk(FConn);
        TNovaImportResult r;
        try {
            EXPECT_EQ(ImportNovaFile(*FQry, GetParam().Bulk ? &bulk : nullptr, file, NovaImportOf(stat, Dir.Dir()), r), ok)
                << r.Res.Text;
        } catch (const std::exception& e) {
            ADD_FAILURE() << stat << ": " << e.what();
        }
        FLast = r;
    }
    std::string Value(const std::string& sql) { return TSQLTestConn(Server()).Value(sql); }

    // Two oscillogram files of 400 samples each, the second recorded 100 s after the first.
    std::vector<std::string> WriteRecordings(TDataClass cls, const std::string& tag)
    {
        std::vector<TDp> dps = NovaDataPoints(cls, 1);
        if (cls == mv_RecB_1) dps.insert(dps.begin(), TDp{CIdSubSec, 4, "SUBSEC"});
        std::vector<std::string> files;
        for (uint32_t k = 0; k < 2; ++k) {
            TRecFileLayout o;
            o.UsrTag = tag;
            o.Typ = cls == mv_RecA_1 ? 3 : 4;
            o.SampleRate = 1000;
            o.CtxStart = {CT0 + 100 * k, 0};
            std::vector<tmStamp_t> stamps;
            for (uint32_t j = 0; j < 400; ++j) stamps.push_back({CT0 + j, 0});
            files.push_back(Dir.Path(fmt::format("{}{}.rec", tag, k)));
            WriteFile(files.back(), WriteIntervalFile(o, dps, stamps));
        }
        return files;
    }

    // The station's tables against the reference's: the data rows whole, the harmonic rows
    // without their numbers (the two files came in another order), and each record's rows
    // under one number of their own.
    void ExpectSameTables(const std::string& ref, const std::string& stat)
    {
        for (TDataClass c : {mv_10m_1, mv_2h_1}) {
            const std::string sql = "SELECT * FROM {} ORDER BY ID";
            EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(sql), NovaTblName(stat, c, 1))),
                      Rows(Server(), fmt::format(fmt::runtime(sql), NovaTblName(ref, c, 1))))
                << EnumName(c);
        }
        const std::string recC = "SELECT * FROM {} ORDER BY TSUTC,MGID,h2,h11";
        const auto want = Rows(Server(), fmt::format(fmt::runtime(recC), NovaTblName(ref, mv_RecC_1, 1)), 1 | 1 << 3);
        EXPECT_GT(want.size(), CTenMin / 3 * 3 + CTwoHour * 3);
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(recC), NovaTblName(stat, mv_RecC_1, 1)), 1 | 1 << 3), want)
            << "harmonic rows";
        const std::string recs = "SELECT TSUTC,COUNT(*),MIN(h2) FROM {} GROUP BY TSUTC,RecID ORDER BY TSUTC,3,2";
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(recs), NovaTblName(stat, mv_RecC_1, 1))),
                  Rows(Server(), fmt::format(fmt::runtime(recs), NovaTblName(ref, mv_RecC_1, 1))))
            << "rows of a record under one number";
    }
    // The clean import of both files, once for every test of the case.
    std::string Reference()
    {
        const std::string ref = Stat("ref");
        SQLSyntax->GetTblNames(*FQry);
        if (SQLSyntax->GetTblIdxOf(NovaTblName(ref, mv_2h_1, 1)) < 0) {
            Import(FTenMin, ref);
            Import(FTwoHour, ref);
        }
        return ref;
    }

    TGlobalInfo FSaved;
    TSQLConn FConn{"import_resume"};
    std::unique_ptr<TQtQuery> FQry;
    TTempDir Dir;
    std::string FTenMin = Dir.Path("10min-12345678-1700000000-0.rec");
    std::string FTwoHour = Dir.Path("2h-12345678-1700000000-0.rec");
    TNovaImportResult FLast;
};

}  // namespace

// The 10-minute file's last harmonic rows are lost (from inside a record on), then the 2-hour file
// comes, whose rows reach as far and meet the lost ones at their stamps: the 10-minute file
// imported again gets its own rows back, and the 2-hour rows stay.
TEST_P(ImportResume, HarmonicRowsOfOneClassLostBeforeAnotherClassCameAreMadeAgain)
{
    const std::string ref = Reference(), stat = Stat("lost");
    Import(FTenMin, stat);
    const std::string recC = NovaTblName(stat, mv_RecC_1, 1);
    // the second row of the 20th record on: 19 records and one in part
    const std::string cut = Value(fmt::format("SELECT MIN(ID)+1 FROM {} WHERE RecID=20", recC));
    ASSERT_FALSE(cut.empty());
    ASSERT_TRUE(TSQLTestConn(Server()).Exec(fmt::format("DELETE FROM {} WHERE ID>{}", recC, cut)));
    Import(FTwoHour, stat);
    // the 2-hour record at the last stamp, where the 10-minute record's rows are lost
    const std::string twoHourLast = fmt::format("SELECT * FROM {} WHERE TSUTC=(SELECT MAX(TSUTC) FROM {}) ORDER BY ID",
                                                recC, NovaTblName(stat, mv_2h_1, 1));
    const auto before = Rows(Server(), twoHourLast);
    ASSERT_EQ(before.size(), 4u);
    Import(FTenMin, stat);
    EXPECT_EQ(Rows(Server(), fmt::format("SELECT * FROM {} WHERE RecID={} ORDER BY ID", recC, before[0][3])), before)
        << "the 2-hour record's rows at the last stamp";
    ExpectSameTables(ref, stat);
    // and again, both: nothing twice
    Import(FTwoHour, stat);
    Import(FTenMin, stat);
    EXPECT_EQ(FLast.Rows, 0);
    EXPECT_EQ(FLast.HrmRecords, 0);
    ExpectSameTables(ref, stat);
}

// The two classes' records hold the same harmonic values at their shared stamps: the 2-hour record
// with as many rows there as the 10-minute one, or fewer. The 10-minute file's last harmonic rows
// are lost, the 2-hour file comes, the 10-minute file again: its own rows are made again beside
// the 2-hour rows, which stay as they were (the rows' values cannot tell whose they are).
TEST_P(ImportResume, HarmonicRowsOfTheSameValuesAreToldApartByTheirWriter)
{
    struct {
        const char* Name;
        TSameValues TwoHour;
    } cases[] = {{"as_many", {50, 20}}, {"fewer", {10, 10}}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string tenMin = Dir.Path(fmt::format("{}/10min-12345678-1700000000-0.rec", c.Name));
        const std::string twoHour = Dir.Path(fmt::format("{}/2h-12345678-1700000000-0.rec", c.Name));
        std::filesystem::create_directories(Dir.Path(c.Name));
        const TSameValues tenMinValues;
        WriteHarmonicFile(tenMin, mv_10m_1, "10min", CTenMin, 600, [](size_t j) { return j % 3 == 0; }, 0, &tenMinValues);
        WriteHarmonicFile(twoHour, mv_2h_1, "2h", CTwoHour, 7200, [](size_t) { return true; }, 0, &c.TwoHour);
        const std::string ref = Stat(std::string("sr") + c.Name), stat = Stat(std::string("ss") + c.Name);
        Import(tenMin, ref);
        Import(twoHour, ref);
        Import(tenMin, stat);
        const std::string recC = NovaTblName(stat, mv_RecC_1, 1);
        // the 10-minute rows from the 12th record on are lost: 11 shared stamps among them
        const std::string cut = Value(fmt::format("SELECT MIN(ID) FROM {} WHERE RecID=12", recC));
        ASSERT_FALSE(cut.empty());
        ASSERT_TRUE(TSQLTestConn(Server()).Exec(fmt::format("DELETE FROM {} WHERE ID>={}", recC, cut)));
        Import(twoHour, stat);
        const std::string twoHourRows = fmt::format("SELECT * FROM {} WHERE RecID>=12 ORDER BY ID", recC);
        const auto before = Rows(Server(), twoHourRows);
        ASSERT_EQ(before.size(), CTwoHour * (c.TwoHour.I1 > 10 ? 5 : 3));
        Import(twoHour, stat);
        Import(tenMin, stat);
        EXPECT_EQ(Rows(Server(), fmt::format("SELECT * FROM {} WHERE RecID>=12 AND RecID<{} ORDER BY ID", recC, 12 + CTwoHour)),
                  before)
            << "the 2-hour rows";
        // every 10-minute record that exceeds has its five rows once, beside the 2-hour rows
        EXPECT_EQ(Value("SELECT COUNT(*) FROM " + recC), Value("SELECT COUNT(*) FROM " + NovaTblName(ref, mv_RecC_1, 1)));
        const std::string recs = "SELECT TSUTC,COUNT(*),MIN(h2) FROM {} GROUP BY TSUTC,RecID ORDER BY 1,2,3";
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(recs), recC)),
                  Rows(Server(), fmt::format(fmt::runtime(recs), NovaTblName(ref, mv_RecC_1, 1))));
        // nothing more the next time
        Import(twoHour, stat);
        Import(tenMin, stat);
        EXPECT_EQ(FLast.HrmRecords, 0);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM " + recC), Value("SELECT COUNT(*) FROM " + NovaTblName(ref, mv_RecC_1, 1)));
    }
}

// The marks of who wrote the harmonic rows are missing (rows of an earlier version), emptied, or
// point elsewhere (RecIDs renumbered) when a class's lost rows are to be made again beside another
// class's rows of the same values at their stamps: the station's tables tell the writers, and the
// rows end as a clean import leaves them, with nothing more the next time.
TEST_P(ImportResume, HarmonicRowsWithoutSoundMarksAreToldApartByTheStationsTables)
{
    const char* damages[] = {"dropped", "emptied", "renumbered"};
    const std::string tenMin = Dir.Path("marks/10min-12345678-1700000000-0.rec");
    const std::string twoHour = Dir.Path("marks/2h-12345678-1700000000-0.rec");
    std::filesystem::create_directories(Dir.Path("marks"));
    const TSameValues same;
    WriteHarmonicFile(tenMin, mv_10m_1, "10min", CTenMin, 600, [](size_t j) { return j % 3 == 0; }, 0, &same);
    WriteHarmonicFile(twoHour, mv_2h_1, "2h", CTwoHour, 7200, [](size_t) { return true; }, 0, &same);
    const std::string ref = Stat("mr");
    Import(tenMin, ref);
    Import(twoHour, ref);
    const std::string refRecC = NovaTblName(ref, mv_RecC_1, 1);
    for (const char* damage : damages) {
        SCOPED_TRACE(damage);
        const std::string stat = Stat(std::string("m") + damage[0]);
        const std::string recC = NovaTblName(stat, mv_RecC_1, 1), own = NovaRecCOwnerTbl(stat, 1);
        Import(tenMin, stat);
        // the 10-minute rows from the 12th record on are lost, then the 2-hour file comes
        const std::string cut = Value(fmt::format("SELECT MIN(ID) FROM {} WHERE RecID=12", recC));
        ASSERT_FALSE(cut.empty());
        TSQLTestConn c(Server());
        ASSERT_TRUE(c.Exec(fmt::format("DELETE FROM {} WHERE ID>={}", recC, cut)));
        Import(twoHour, stat);
        const std::string damaged = damage[0] == 'd'   ? "DROP TABLE " + own
                                    : damage[0] == 'e' ? "DELETE FROM " + own
                                                       : fmt::format("UPDATE {} SET RecID=RecID+1000", recC);
        ASSERT_TRUE(c.Exec(damaged)) << c.LastError;
        Import(twoHour, stat);
        EXPECT_EQ(FLast.HrmRecords, 0) << "2-hour records written again";
        Import(tenMin, stat);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM " + recC), Value("SELECT COUNT(*) FROM " + refRecC));
        const std::string recs = "SELECT TSUTC,COUNT(*),MIN(h2) FROM {} GROUP BY TSUTC,RecID ORDER BY 1,2,3";
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(recs), recC)), Rows(Server(), fmt::format(fmt::runtime(recs), refRecC)));
        Import(twoHour, stat);
        Import(tenMin, stat);
        EXPECT_EQ(FLast.HrmRecords, 0);
        EXPECT_EQ(Value("SELECT COUNT(*) FROM " + recC), Value("SELECT COUNT(*) FROM " + refRecC));
    }
}

// The marks of who wrote the harmonic rows no longer tell the writers, though their first records
// lie at stamps of their classes: the RecIDs renumbered by time (a clean-up or a restore on the
// server) after the 2-hour file's last two records lost their rows, the newest mark deleted, or a
// rebuild of the marks stopped after its first statement into them (the marks emptied). The import
// finds it out and the station ends as a clean import of both files leaves it: the lost 2-hour
// rows come back, no record gets its rows a second time, none passes to the other class.
TEST_P(ImportResume, MarksThatTheRowsContradictAreMadeAgainWhole)
{
    const std::string ref = Reference();
    const char* damages[] = {"renumbered", "newest_deleted", "rebuild_stopped"};
    for (size_t d = 0; d < std::size(damages); ++d) {
        const std::string damage = damages[d];
        SCOPED_TRACE(damage);
        const std::string stat = Stat(fmt::format("marks{}", d));
        Import(FTenMin, stat);
        Import(FTwoHour, stat);
        const std::string recC = NovaTblName(stat, mv_RecC_1, 1), own = NovaRecCOwnerTbl(stat, 1);
        TSQLTestConn c(Server());
        if (damage == "renumbered") {
            const std::string top = Value("SELECT MAX(RecID) FROM " + recC);
            ASSERT_TRUE(c.Exec(fmt::format("DELETE FROM {} WHERE RecID>{}-2", recC, top))) << c.LastError;
            const auto recs = Rows(Server(), fmt::format("SELECT RecID,MIN(TSUTC) FROM {} GROUP BY RecID ORDER BY 2,1", recC));
            ASSERT_TRUE(c.Exec(fmt::format("UPDATE {} SET RecID=RecID+100000", recC))) << c.LastError;
            for (size_t k = 0; k < recs.size(); ++k)
                ASSERT_TRUE(c.Exec(fmt::format("UPDATE {} SET RecID={} WHERE RecID={}+100000", recC, k + 1, recs[k][0])))
                    << c.LastError;
            Import(FTwoHour, stat);
            EXPECT_EQ(FLast.HrmRecords, 2) << "the 2-hour records whose rows were lost";
        } else if (damage == "newest_deleted") {
            ASSERT_TRUE(c.Exec(fmt::format("DELETE FROM {} WHERE ID={}", own, Value("SELECT MAX(ID) FROM " + own)))) << c.LastError;
            Import(FTwoHour, stat);
            EXPECT_EQ(FLast.HrmRecords, 0) << "2-hour records written again";
        } else {
            ASSERT_TRUE(c.Exec("DELETE FROM " + own)) << c.LastError;
            TStoppingQuery q(FConn.Db(), "INSERT INTO " + own, 1);
            TSQLBulkLoader bulk(FConn);
            TNovaImportResult r;
            EXPECT_THROW(ImportNovaFile(q, GetParam().Bulk ? &bulk : nullptr, FTwoHour, NovaImportOf(stat, Dir.Dir()), r), ESQLError);
            Import(FTwoHour, stat);
            EXPECT_EQ(FLast.HrmRecords, 0) << "2-hour records written again";
        }
        Import(FTenMin, stat);
        EXPECT_EQ(FLast.HrmRecords, 0) << "10-minute records written again";
        ExpectSameTables(ref, stat);
        // the marks made again hold: the next imports keep them
        FQry->Executed.clear();
        Import(FTwoHour, stat);
        Import(FTenMin, stat);
        EXPECT_EQ(FLast.HrmRecords, 0);
        ExpectSameTables(ref, stat);
        EXPECT_EQ(std::count(FQry->Executed.begin(), FQry->Executed.end(), "DELETE FROM " + own), 0) << "marks made again";
    }
}

// The newest record of the 10-minute file is cut short at a stamp where the 2-hour file has rows
// too: its rows, and only its, are made again.
TEST_P(ImportResume, RecordCutShortBesideAnotherClassAtItsStampIsRedoneAlone)
{
    const std::string ref = Reference(), stat = Stat("cut");
    Import(FTwoHour, stat);
    Import(FTenMin, stat);
    const std::string recC = NovaTblName(stat, mv_RecC_1, 1);
    const std::string last = Value(fmt::format("SELECT MAX(TSUTC) FROM {}", recC));
    ASSERT_EQ(Value(fmt::format("SELECT COUNT(DISTINCT RecID) FROM {} WHERE TSUTC={}", recC, last)), "2");
    const std::string twoHourRows = fmt::format("SELECT * FROM {} WHERE RecID=(SELECT MIN(RecID) FROM {} WHERE TSUTC={}) ORDER BY ID",
                                                recC, recC, last);
    const auto before = Rows(Server(), twoHourRows);
    const std::string top = Value("SELECT MAX(ID) FROM " + recC);
    ASSERT_TRUE(TSQLTestConn(Server()).Exec(fmt::format("DELETE FROM {} WHERE ID={}", recC, top)));
    Import(FTenMin, stat);
    EXPECT_EQ(Rows(Server(), twoHourRows), before) << "the 2-hour record's rows at the stamp";
    ExpectSameTables(ref, stat);
    Import(FTenMin, stat);
    Import(FTwoHour, stat);
    ExpectSameTables(ref, stat);
}

// The resume of the harmonic rows looks each thing up in an index of the harmonic table (the
// numbering's end, the class's newest record, its rows), never through the whole table or another
// class's: the station's tables hold many analysed rows, as in the field (beside a few rows a
// server rightly reads a table whole), among them 20,000 harmonic rows of the other class. A
// harmonic table of an earlier version, without its index on RecID, gets it.
TEST_P(ImportResume, ResumeLooksRecordsUpThroughTheRecIDIndex)
{
    const std::string stat = Stat("explain");
    const std::string tenMin = NovaTblName(stat, mv_10m_1, 1), recC = NovaTblName(stat, mv_RecC_1, 1);
    const bool maria = Kind().name == std::string("mariadb");
    TSQLTestConn c(Server());
    for (TDataClass cls : {mv_10m_1, mv_2h_1, mv_RecC_1}) c.Exec("DROP TABLE IF EXISTS " + NovaTblName(stat, cls, 1));
    c.Exec("DROP TABLE IF EXISTS " + NovaRecCOwnerTbl(stat, 1));
    Import(FTenMin, stat);
    Import(FTwoHour, stat);
    // 20,000 newer 10-minute rows from the next day on, each with a harmonic row of its own,
    // marked as the class's
    constexpr int64_t CRows = 20000;
    const int64_t t0 = int64_t(CT0 + 86400) * 1000000000LL, step = 600 * 1000000000LL;  // nanoseconds
    const std::string gen = maria ? fmt::format("seq_1_to_{}", CRows) : fmt::format("generate_series(1,{}) g", CRows);
    const std::string n = maria ? "seq" : "g";
    ASSERT_TRUE(c.Exec(fmt::format("INSERT INTO {} (ID,TSUTC) SELECT 1000000+{},{}+{}*{} FROM {}", tenMin, n, t0, n, step, gen)))
        << c.LastError;
    ASSERT_TRUE(c.Exec(fmt::format("INSERT INTO {} (ID,TSUTC,RecID,MGID,EvID,h2) SELECT 1000000+{},{}+{}*{},100000+{},'U2H','UHN_l2_H11',1 FROM {}",
                                   recC, n, t0, n, step, n, gen)))
        << c.LastError;
    ASSERT_TRUE(c.Exec(fmt::format("INSERT INTO {} (ID,Cls) VALUES (100001,{})", NovaRecCOwnerTbl(stat, 1), int(mv_10m_1))));
    // as an earlier version made the harmonic table
    const std::string idx = fmt::format("Idx_{}_RecID", recC);
    ASSERT_TRUE(c.Exec(maria ? fmt::format("DROP INDEX {} ON {}", idx, recC) : "DROP INDEX " + idx)) << c.LastError;
    for (const std::string& t : {tenMin, recC}) ASSERT_TRUE(c.Exec((maria ? "ANALYZE TABLE " : "ANALYZE ") + t)) << c.LastError;
    Import(FTwoHour, stat);
    EXPECT_EQ(FLast.Rows, 0);
    EXPECT_EQ(Value(maria ? fmt::format("SELECT COUNT(*) FROM information_schema.STATISTICS WHERE TABLE_SCHEMA=DATABASE() AND "
                                        "TABLE_NAME='{}' AND COLUMN_NAME='RecID'", recC)
                          : fmt::format("SELECT COUNT(*) FROM pg_indexes WHERE tablename='{}' AND indexname='{}'", recC,
                                        LowerCaseAZ(idx))),
              "1");
    ASSERT_TRUE(c.Exec((maria ? "ANALYZE TABLE " : "ANALYZE ") + recC)) << c.LastError;
    for (const std::string& file : {FTwoHour, FTenMin}) {
        SCOPED_TRACE(file);
        FQry->Executed.clear();
        Import(file, stat);
        EXPECT_EQ(FLast.Rows, 0);
        EXPECT_EQ(FLast.HrmRecords, 0);
        size_t looked = 0;
        for (const std::string& sql : FQry->Executed) {
            if (sql.find("FROM " + recC) == std::string::npos || !StartsTextAZ(sql, "SELECT")) continue;
            ++looked;
            std::string plan;
            for (const auto& row : c.Rows("EXPLAIN " + sql)) {
                for (const QVariant& v : row) plan += (v.isNull() ? std::string("NULL") : v.toString().toStdString()) + " ";
                plan += "\n";
            }
            if (maria) EXPECT_EQ(plan.find(recC + " ALL"), std::string::npos) << sql << "\n" << plan;
            else EXPECT_EQ(plan.find("Seq Scan on " + recC), std::string::npos) << sql << "\n" << plan;
        }
        EXPECT_GE(looked, 3u);
    }
}

INSTANTIATE_TEST_SUITE_P(Paths, ImportResume, ::testing::ValuesIn(CPathCases),
                         [](const auto& i) { return std::string(i.param.Name); });

// The newest recording of an oscillogram table cut off after some of its samples (a table that
// cannot roll back keeps what a stopped import got): the file imported again puts the whole
// recording in place of its stored samples, numbered as a clean import numbers it; an older
// recording's file adds nothing.
TEST_P(ImportResume, OscillogramCutOffMidRecordingIsCompleted)
{
    struct {
        TDataClass Cls;
        const char* Tag;
    } classes[] = {{mv_RecA_1, "osc"}, {mv_RecB_1, "hp"}};
    for (const auto& c : classes) {
        SCOPED_TRACE(c.Tag);
        const std::vector<std::string> files = WriteRecordings(c.Cls, c.Tag);
        const std::string ref = Stat(std::string("o") + c.Tag), stat = Stat(std::string("c") + c.Tag);
        for (const std::string& s : {ref, stat})
            for (const std::string& f : files) Import(f, s);
        const std::string tbl = NovaTblName(stat, c.Cls, 1);
        ASSERT_TRUE(TSQLTestConn(Server()).Exec(fmt::format("DELETE FROM {} WHERE RecID=2 {} ID>550", tbl, "AND")));
        Import(files[0], stat);
        EXPECT_EQ(FLast.Rows, 0);
        Import(files[1], stat);
        EXPECT_EQ(FLast.Rows, 400);
        const std::string all = "SELECT * FROM {} ORDER BY ID";
        const auto want = Rows(Server(), fmt::format(fmt::runtime(all), NovaTblName(ref, c.Cls, 1)));
        EXPECT_EQ(want.size(), 800u);
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(all), tbl)), want);
        // whole now: nothing more
        Import(files[1], stat);
        EXPECT_EQ(FLast.Rows, 0);
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(all), tbl)), want);
    }
}

// An oscillogram file cut short in its bytes (a copy that broke off) is imported as far as it goes,
// with a warning that names it; a newer recording follows; the whole file then completes the first
// recording, however far the cut file went, and the newer one stays as it is.
TEST_P(ImportResume, RecordingCutShortBeforeANewerOneIsCompletedByTheWholeFile)
{
    const std::vector<std::string> files = WriteRecordings(mv_RecA_1, "osc");
    std::ifstream in(files[0], std::ios::binary);
    const std::string whole((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string ref = Stat("pref");
    for (const std::string& f : files) Import(f, ref);
    const std::string all = "SELECT * FROM {} ORDER BY RecID,TSUTC";
    const auto want = Rows(Server(), fmt::format(fmt::runtime(all), NovaTblName(ref, mv_RecA_1, 1)), 1);
    ASSERT_EQ(want.size(), 800u);
    for (int tenth : {1, 5, 9}) {
        SCOPED_TRACE(tenth);
        const std::string stat = Stat(fmt::format("part{}", tenth));
        std::filesystem::create_directories(Dir.Path(fmt::format("cut{}", tenth)));
        const std::string cut = Dir.Path(fmt::format("cut{}/{}", tenth, std::filesystem::path(files[0]).filename().string()));
        // the file up to the middle of a sample after the first tenth(s) of its samples
        size_t rec = 0;
        for (const TDp& d : NovaDataPoints(mv_RecA_1, 1)) rec += d.Size;
        WriteFile(cut, whole.substr(0, whole.size() - (400 - 40 * size_t(tenth)) * rec + rec / 2));
        Import(cut, stat);
        EXPECT_GT(FLast.Rows, 0);
        EXPECT_LT(FLast.Rows, 400);
        EXPECT_NE(FLast.Res.Text.find(cut), std::string::npos) << FLast.Res.Text;
        Import(files[1], stat);
        EXPECT_EQ(FLast.Rows, 400);
        Import(files[0], stat);
        EXPECT_EQ(FLast.Rows, 400);
        EXPECT_EQ(FLast.Skipped, 0);
        const std::string tbl = NovaTblName(stat, mv_RecA_1, 1);
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(all), tbl), 1), want);
        EXPECT_EQ(Value("SELECT COUNT(DISTINCT ID) FROM " + tbl), "800");
        // whole now: nothing more, from either file
        for (const std::string& f : files) {
            Import(f, stat);
            EXPECT_EQ(FLast.Rows, 0);
        }
        EXPECT_EQ(Rows(Server(), fmt::format(fmt::runtime(all), tbl), 1), want);
    }
}

// Two stations whose names share their first 20 letters would share their rows of all events and
// where those end: the second is refused with a message, and nothing of it is stored; stations
// told apart within 20 letters, and the first station itself, import as before.
TEST_P(ImportResume, StationsTheTableOfAllEventsCannotTellApartAreRefused)
{
    TRecFileLayout s;
    s.UsrTag = "Evt";
    s.Tz = {0, 0};
    s.Knu = 1, s.Ucn = 100, s.Tint = 110, s.Fs = 10;
    std::vector<TEvtFrameDesc> frames = {{CEvtCtxFrame, ContextBytes(s)}};
    for (uint32_t i = 0; i < 20; ++i)
        frames.push_back({0x01040023, EvtStop(0x01040023, {CT0 + i * 60, 0}, i, 150.25f, 1, 0.5f, 1)});
    const std::string fn = Dir.Path("events.evt");
    WriteFile(fn, WriteEventFile(s, frames));
    // 20 letters of this case's own ("uwmariadb_bulk______"), then the station's number
    const std::string key = (std::string("uw") + GetParam().Name + std::string(20, '_')).substr(0, 20);
    const std::string first = key + "1", second = key + "2", other = key.substr(0, 19) + "9";
    auto allRows = [&](const std::string& stat) {
        return Value(fmt::format("SELECT COUNT(*) FROM dazudez WHERE STAT='{}'", AllEvtStation(stat)));
    };
    Import(fn, first);
    EXPECT_EQ(FLast.Rows, 20);
    EXPECT_EQ(allRows(first), "20");
    Import(fn, second, false);
    EXPECT_NE(FLast.Res.Text.find(">" + second + "<"), std::string::npos) << FLast.Res.Text;
    EXPECT_NE(FLast.Res.Text.find(LowerCaseAZ(first)), std::string::npos) << FLast.Res.Text;
    EXPECT_EQ(allRows(first), "20") << "rows of all events under the shared name";
    SQLSyntax->GetTblNames(*FQry);
    EXPECT_LT(SQLSyntax->GetTblIdxOf(NovaTblName(second, mv_Evt_1, 1)), 0);
    // the first station goes on; a name told apart within 20 letters imports
    Import(fn, first);
    EXPECT_EQ(FLast.Rows, 0);
    Import(fn, other);
    EXPECT_EQ(FLast.Rows, 20);
    EXPECT_EQ(allRows(other), "20");
}
