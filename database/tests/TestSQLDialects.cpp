// The Oracle, SQL Server and PostgreSQL texts that differ from the MySQL forms, checked as texts.
#include "support/MvSQLCases.h"
#include "SQLunit.h"

#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <vector>

using namespace mv;
using namespace mv::test;

namespace {

// One catalogue row, by column index; Open leaves it as it is.
class TRowQuery : public TSQLQuery {
public:
    explicit TRowQuery(std::vector<std::string> row) : Row(std::move(row)) {}
    std::vector<std::string> Row;
    void ExecSQL(const std::string&) override {}
    void Open(const std::string&) override {}
    // Never reports the end, so this stub suits only code that reads the current row; a loop that
    // waits for Eof would not finish on it.
    bool Eof() const override { return false; }
    void Next() override {}
    // at() throws std::out_of_range for an index beyond the row, and a negative index becomes a
    // huge size_t and throws too. A test row must therefore hold every column the dialect reads,
    // with an empty string where the catalogue has no value.
    std::string FieldAsString(int32_t i) const override { return Row.at(static_cast<size_t>(i)); }
    bool HasField(const std::string&) const override { return false; }
    // Access by name throws here and in the two readers below, so a dialect that looked a column
    // up by name would fail its test. The position in the row is what counts.
    std::string FieldAsString(const std::string& n) const override { throw ESQLFieldNotFound(n); }
    double FieldAsFloat(const std::string& n) const override { throw ESQLFieldNotFound(n); }
    int64_t FieldAsInt64(const std::string& n) const override { throw ESQLFieldNotFound(n); }
};

// Answers the parameter query with one row, then the sequence names.
class TSeqQuery : public TRowQuery {
public:
    // The base row stays empty because the override of FieldAsString(int32_t) below never reads
    // it.
    TSeqQuery() : TRowQuery({}) {}
    std::vector<std::string> Seqs;
    // Each statement handed to Open, in call order. Its length also tells Open which result set to
    // play.
    std::vector<std::string> Opened;
    // Chooses the answer by the number of calls, not by the SQL text, so the code under test must
    // ask for the parameters first and the sequences second.
    void Open(const std::string& sql) override
    {
        Opened.push_back(sql);
        FPos = 0;
        // Has to follow the push_back: the first call sees size 1 and gives the parameter row, the
        // second sees size 2 and gives the sequence names. Every later call gives the sequence
        // names as well.
        FSeq = Opened.size() > 1;
    }
    // The end depends on the current result: the parameter answer is over after one Next, the
    // sequence answer after Seqs.size() of them, which is at once when Seqs is empty.
    bool Eof() const override { return FSeq ? FPos >= Seqs.size() : FPos > 0; }
    void Next() override { ++FPos; }
    std::string FieldAsString(int32_t i) const override
    {
        if (FSeq) return Seqs.at(FPos);
        // Column 1 is the parameter's value, with a leading blank put there on purpose so that the
        // test can see it trimmed; any other index gives the parameter's name.
        return i == 1 ? " .," : "NLS_NUMERIC_CHARACTERS";
    }

private:
    size_t FPos = 0;
    bool FSeq = false;
};

// Takes the dialect as its base class, so one helper serves all three and the dialect's own
// override answers. With exchange set it asks for the type name used for exchange between
// databases instead of the native one.
std::string ColType(const TSQLMySQL& d, std::vector<std::string> row, bool exchange = false)
{
    TRowQuery q(std::move(row));
    return exchange ? d.GetColTypeExchange(q) : d.GetColType(q);
}

// GoogleTest builds a new fixture for each test, so the dialect objects start fresh every time.
// FGlobal is shared by the whole program and has to be put back by hand.
class SQLDialects : public ::testing::Test {
protected:
    void SetUp() override { FSaved = FGlobal; }
    // Runs after a failed ASSERT as well, so a broken test does not pass its flags on. Only the
    // two flags that tests here change are restored; a test that sets another field of FGlobal
    // needs a line here too.
    void TearDown() override
    {
        FGlobal.UniLoad = FSaved.UniLoad;
        FGlobal.InnoDB = FSaved.InnoDB;
    }
    TSQLOracle ora;
    TSQLMSSQL ms;
    TSQLPostgre pg;

private:
    // A copy by value taken in SetUp, so later writes to FGlobal do not reach it.
    TGlobalInfo FSaved;
};

// 2023-03-05 14:07:09
constexpr int64_t CDialectStamp = 1678025229LL * 1000000000LL + 5;

} // namespace

TEST_F(SQLDialects, OracleTexts)
{
    // Set before the table below, since the dialect calls run while that list is being built. A
    // fixed value keeps the texts independent of what an earlier test left in the flag.
    FGlobal.InnoDB = false;
    // Each pair is the text produced and the text expected; where the expected side calls the
    // dialect again, the row proves only that the two agree. The OR form is arithmetic:
    // F+5-BITAND(F,5) turns F=4 into 4+5-4=5, so bits already set are not added twice. The
    // sequence reset takes the last used number, 41, and restarts at 42. The stamp's 5 nanoseconds
    // do not appear in the text.
    ExpectCases({
        {ora.GetCreateTimeUTC(), ",TIME TIMESTAMP DEFAULT TO_TIMESTAMP('20000101','YYYYMMDD'),TSUTC NUMBER(19,0) DEFAULT 0"},
        {ora.GetCreateTimeUTCStatus(), ora.GetCreateTimeUTC() + ",STATUS NUMBER(10,0) DEFAULT 0"},
        {ora.GetCreateTimeUTCRecID(), ora.GetCreateTimeUTC() + ",RecID NUMBER(9,0) DEFAULT 0"},
        {std::to_string(ora.GetMaxSQLColNum()), "1000"},
        {ora.GetTableNames(),
         "SELECT TABLE_NAME FROM USER_TABLES WHERE not(TABLE_NAME like '%$%' OR TABLE_NAME like '%LOG%')"},
        {ora.GetDriverID(), "ORACLE"},
        {ora.MyISAMEngine(true) + ora.MyISAMEngine(false), ""},
        {ora.GetCrtDefaultTable("t"), "CREATE TABLE t (ID NUMBER(10,0) NOT NULL PRIMARY KEY"},
        {ora.GetCrtAutoIncTable("t"), ora.GetCrtDefaultTable("t")},
        {ora.GetIndexNames("t"), "SELECT * FROM USER_INDEXES WHERE TABLE_NAME=UPPER('t')"},
        {ora.GetBitx64AndCmd("F", 0xFFFFFFFFFFULL), "BITAND(F,CAST(1099511627775 as NUMBER(19,0)))"},
        {ora.GetBitx32AndCmd("Status", 8), "BITAND(Status,8)"},
        {ora.GetBitx32OrCmd("Status", 8), "Status+8-BITAND(Status,8)"},
        {ora.GetBitx32OrCmd("F", 5), "F+5-BITAND(F,5)"},
        {ora.GetInsSequence(tyData), "s_mvidata.NEXTVAL,"},
        {ora.GetInsSequence(tyMsgSetup), "s_" + std::string(CMvSysTblName[tyMsgSetup]) + ".NEXTVAL,"},
        {ora.GetInsSequence(tyConfig), ""},
        {ora.GetTblSequence("p1"), "s_p1.NEXTVAL,"},
        {ora.GetSequenceNam("x"), "s_x"},
        {ora.GetSequenceReset("x", 41), "alter sequence s_x restart start with 42"},
        {ora.GetSequenceCmd(), "SELECT object_name FROM user_objects WHERE object_type='SEQUENCE'"},
        {ora.ChkDefault("ts_Umin"), "DEFAULT TO_TIMESTAMP('20000101','YYYYMMDD')"},
        {ora.ChkDefault("time"), "DEFAULT TO_TIMESTAMP('20000101','YYYYMMDD')"},
        {ora.ChkDefault("RecID") + "|" + ora.ChkDefault("tsutc") + "|" + ora.ChkDefault("Umin"), "DEFAULT 0|DEFAULT 0|"},
        {ora.GetDropTable("t"), "DROP TABLE t"},
        {ora.GetRenameTable("a", "b"), "RENAME a TO b"},
        {ora.GetRenameColumn("t", "a", "b", "INT"), "ALTER TABLE t RENAME COLUMN a TO b"},
        {ora.GetMetaData("t"), "SELECT COLUMN_NAME,DATA_TYPE,DATA_LENGTH,DATA_PRECISION,DATA_SCALE FROM USER_TAB_COLS "
                               "WHERE TABLE_NAME=UPPER('t') ORDER BY COLUMN_ID"},
        {ora.GetFieldNames("t"), "SELECT COLUMN_NAME FROM USER_TAB_COLS WHERE TABLE_NAME=UPPER('t') ORDER BY COLUMN_ID"},
        {ora.GetLCaseCmd() + ora.GetFloatType() + ora.GetVarCharType(8) + ora.GetUInt32Type() + ora.GetInt64Type(),
         "LOWERBINARY_FLOATVARCHAR2(8)NUMBER(10,0)NUMBER(19,0)"},
        {ora.ExtendNSInt64("t", "f"), "ALTER TABLE t MODIFY(f NUMBER(19,0))"},
        {ora.ExtendVarChar("t", "f", 40), "ALTER TABLE t MODIFY(f VARCHAR2(40))"},
        {ora.GetSearchStr(flEvSym, "DIP", "=1"), "InStrB(LOWER(EvSym),'dip') =1"},
        {ora.GetSearchStr(flEvSym, "o'k", ">0"), "InStrB(LOWER(EvSym),'o''k') >0"},
        {ora.OpBackSlash("a\\b"), "a\\b"},
        {ora.LineSepa(), "\r\n"},
        {ora.LineStart() + ora.GetDBStatus(), ""},
        {ora.MvUnixToStrDump(CDialectStamp), "TO_TIMESTAMP('20230305140709','YYYYMMDDHH24MISS')"},
        {ora.GetUnixZero(), "DATE '1970-01-01'"},
        {ora.AddOneSecond("t", "ns", ",x=1", 7), "UPDATE t SET Time=Time+1/86400,ns=0 ,x=1 WHERE ns=7"},
        {ora.GetDiffInSecs("TIME", "DATE '1970-01-01'", "+5", "AS SEC"),
         "CAST((CAST(TIME AT TIME ZONE 'UTC' as DATE)-DATE '1970-01-01')*86400 as NUMBER(19,0))+5 AS SEC"},
        {ora.GetDiffInSecsUpdate("TIME", "DATE '1970-01-01'", "", ""),
         "CAST((CAST(TIME as DATE)-DATE '1970-01-01')*86400 as NUMBER(19,0)) "},
        // the correction stays in seconds, as in the MySQL form
        {ora.GetSoWiOffset("F", 3600), "+(3600)-BITAND(F,1) * 3600"},
        {ora.GetFlagMaskAnd(ls4Ltr, feIntErr), "BITAND(Status,1073767192)=0"},
        // inherited forms
        {ora.GetIdentityVal(3) + ora.LikeUnderscore() + ora.GetRandom(), "3,\\_%RAND()"},
        {ora.GetCreateSysTbl(static_cast<TTblTypeInfo>(tyConfig + 1)), ""},
    });
}

// The create and drop calls do more than return text: they also update the list of known
// sequences. The order of the lines below therefore matters.
TEST_F(SQLDialects, OracleSequenceListFollowsItsStatements)
{
    EXPECT_FALSE(ora.ChkSequenceExists("x1"));
    EXPECT_EQ(ora.GetSequenceCreate("x1"), "CREATE SEQUENCE s_x1");
    // The lookup takes the table name without the s_ prefix and ignores case, so X1 finds what was
    // created for x1.
    EXPECT_TRUE(ora.ChkSequenceExists("X1"));
    EXPECT_EQ(ora.GetSequenceDrop("x1"), "DROP SEQUENCE s_x1");
    // The first drop took the name off the list, so the second has nothing to drop and returns an
    // empty text instead of a statement.
    EXPECT_EQ(ora.GetSequenceDrop("x1"), "");
    EXPECT_FALSE(ora.ChkSequenceExists("x1"));

    TSeqQuery q;
    // One name for each rule: blanks around a name are trimmed, a name without the s_ prefix is
    // skipped, a prefix in upper case counts, and a repeat that differs only in case is dropped.
    q.Seqs = {" s_MVIDATA ", "OTHER_SEQ", "S_p1", "s_mvidata"};
    ora.GetSequenceLst(q);
    // Fatal on purpose, because the next line indexes Opened[1] and would read past the end if
    // only one statement had been opened.
    ASSERT_EQ(q.Opened.size(), 2u);
    EXPECT_EQ(q.Opened[1], ora.GetSequenceCmd());
    // Comes from column 1 of the first answer: " .," without its leading blank.
    EXPECT_EQ(ora.SQLNLS(), ".,");
    // Of the two spellings of s_mvidata the first one read stays, with its case unchanged.
    EXPECT_EQ(ora.FSQLSequeLst.Items(), (std::vector<std::string>{"s_MVIDATA", "S_p1"}));
    // Found although the list holds "s_MVIDATA": the prefix is supplied and case is ignored. This
    // also shows that names read from the database and names recorded by a create call are looked
    // up alike.
    EXPECT_TRUE(ora.ChkSequenceExists("mvidata"));
    EXPECT_FALSE(ora.ChkSequenceExists("OTHER"));
}

TEST_F(SQLDialects, CatalogueRowsToColumnTypes)
{
    // The rows follow the column order of each GetMetaData query: name, type, length, precision
    // and scale for Oracle; name, type, length and numeric precision for the other two. For an
    // Oracle NUMBER the length 22 is ignored: 12 and 3 give NUMBER(12,3), while scale 0 leaves
    // NUMBER(10). In exchange form the fraction makes it SINGLE, but 19 and 0 stay NUMBER(19).
    // Types with no exchange name, such as nvarchar or bigint, come back as the catalogue spells
    // them, without a length.
    ExpectCases({
        {ColType(ora, {"c", "VARCHAR2", "30", "", ""}), "VARCHAR2(30)"},
        {ColType(ora, {"c", "NUMBER", "22", "10", "0"}), "NUMBER(10)"},
        {ColType(ora, {"c", "NUMBER", "22", "12", "3"}), "NUMBER(12,3)"},
        {ColType(ora, {"c", "BLOB", "4000", "", ""}), "BLOB"},
        {ColType(ora, {"c", "NUMBER", "22", "12", "3"}, true), "SINGLE"},
        {ColType(ora, {"c", "NUMBER", "22", "19", "0"}, true), "NUMBER(19)"},
        {ColType(ora, {"c", "VARCHAR2", "30", "", ""}, true), "VARCHAR(30)"},
        {ColType(ora, {"c", "CHAR", "1", "", ""}, true), "CHAR(1)"},
        {ColType(ora, {"c", "TIMESTAMP(6)", "11", "", "6"}, true), "TIMESTAMP"},
        {ColType(ora, {"c", "BINARY_FLOAT", "4", "", ""}, true), "SINGLE"},
        {ColType(ora, {"c", "BINARY_DOUBLE", "8", "", ""}, true), "DOUBLE"},
        {ColType(ora, {"c", "BLOB", "4000", "", ""}, true), "BLOB"},
        {ColType(ms, {"c", "varchar", "40", ""}), "varchar(40)"},
        {ColType(ms, {"c", "bigint", "", "19"}), "bigint"},
        {ColType(ms, {"c", "datetime", "", ""}, true), "TIMESTAMP"},
        {ColType(ms, {"c", "float", "", "53"}, true), "DOUBLE"},
        {ColType(ms, {"c", "real", "", "24"}, true), "SINGLE"},
        {ColType(ms, {"c", "varbinary", "-1", ""}, true), "BLOB"},
        {ColType(ms, {"c", "nvarchar", "10", ""}, true), "nvarchar"},
        {ColType(pg, {"c", "integer", "", "32"}), "INT"},
        {ColType(pg, {"c", "character varying", "40", ""}), "character varying(40)"},
        {ColType(pg, {"c", "character varying", "40", ""}, true), "VARCHAR(40)"},
        {ColType(pg, {"c", "character", "1", ""}, true), "CHAR(1)"},
        {ColType(pg, {"c", "timestamp without time zone", "", ""}, true), "TIMESTAMP"},
        {ColType(pg, {"c", "double precision", "", "53"}, true), "DOUBLE"},
        {ColType(pg, {"c", "bytea", "", ""}, true), "BLOB"},
        {ColType(pg, {"c", "bigint", "", "64"}, true), "bigint"},
    });
}

TEST_F(SQLDialects, SQLServerTexts)
{
    FGlobal.UniLoad = false;
    // Kept in a string because GetIdentityVal reads the flag when it is called, and the table
    // below can be built under only one setting. Off gives an empty text, on gives "7,".
    const std::string idOff = ms.GetIdentityVal(7);
    // Stays on for all the rows below; TearDown puts the old value back.
    FGlobal.UniLoad = true;
    const std::string idOn = ms.GetIdentityVal(7);
    // For GetFirstIDCmd with 500 and 20, the inner query sorts downwards to pick the 20 highest
    // IDs below 500, and the outer one puts them back in rising order. The row limit is a TOP
    // after SELECT, not a LIMIT at the end. Catalogue queries lower the table name, so MvLife is
    // looked up as mvlife, while GetSearchStr leaves the case of 'ABC' alone.
    ExpectCases({
        {idOn + "|" + idOff, "7,|"},
        {ms.GetInsSequence(tyData) + ms.GetInsSequence(tyConfig) + ms.GetTblSequence("t"), ""},
        {ms.GetCreateTimeUTC(), ",TIME DATETIME DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0"},
        {ms.GetCreateTimeUTCStatus(), ms.GetCreateTimeUTC() + ",STATUS BIGINT DEFAULT 0"},
        {ms.GetCreateTimeUTCRecID(), ms.GetCreateTimeUTC() + ",RecID INT DEFAULT 0"},
        {std::to_string(ms.GetMaxSQLColNum()), "1024"},
        {ms.GetTableNames(), "SELECT table_name FROM information_schema.tables"},
        {ms.GetDriverID(), "SQL Server"},
        {ms.MyISAMEngine(false), ""},
        {ms.GetCrtDefaultTable("t"), "CREATE TABLE t (ID BIGINT NOT NULL PRIMARY KEY"},
        {ms.GetCrtAutoIncTable("t"), "CREATE TABLE t (ID BIGINT NOT NULL PRIMARY KEY IDENTITY(0,1)"},
        {ms.GetIndexNames("t"),
         "SELECT * FROM sys.indexes WHERE object_id = (SELECT object_id FROM sys.objects WHERE name = 't')"},
        {ms.GetBitx32AndCmd("Status", 8), "(Status & CAST(8 as BIGINT))"},
        {ms.GetBitx64AndCmd("F", 4294967294ULL), "(F & CAST(4294967294 as BIGINT))"},
        {ms.GetBitx32OrCmd("F", 2), "(F | CAST(2 as BIGINT))"},
        {ms.GetSoWiOffset("F", 0), "+(0)-(F & CAST(1 as BIGINT)) * 3600"},
        {ms.GetDropTable("t"), "DROP TABLE IF EXISTS t"},
        {ms.GetRenameTable("a", "b"), "EXEC sp_rename 'a', 'b'"},
        {ms.GetRenameColumn("t", "a", "b", "INT"), "EXEC sp_rename 't.a','b','COLUMN'"},
        {ms.GetMetaData("MvLife"), "SELECT column_name,data_type,character_maximum_length,numeric_precision FROM "
                                   "information_schema.columns WHERE table_name='mvlife' ORDER BY ordinal_position"},
        {ms.GetFieldNames("MvLife"),
         "SELECT column_name FROM information_schema.columns WHERE table_name='mvlife' ORDER BY ordinal_position"},
        {ms.GetLCaseCmd() + ms.GetFloatType() + ms.GetUInt32Type() + ms.GetInt64Type() + ms.GetVarCharType(5),
         "LOWERREALBIGINTBIGINTVARCHAR(5)"},
        {ms.ExtendNSInt64("t", "f"), "ALTER TABLE t ALTER COLUMN f BIGINT"},
        {ms.ExtendVarChar("t", "f", 40), "ALTER TABLE t ALTER COLUMN f VARCHAR(40)"},
        {ms.GetSearchStr(flEvSym, "ABC", "=1"), "CHARINDEX('ABC', EvSym) =1"},
        {ms.OpBackSlash("a\\b"), "a\\b"},
        {ms.LikeUnderscore(), "[_]%"},
        {ms.LineSepa(), "\r\n"},
        {ms.LineStart(), "("},
        {ms.GetDBStatus(), ""},
        {ms.GetNatLoga(0.5), "LOG(0.5,2)"},
        {ms.GetAndInCmd(flEvSym, "'DIP','Swell'"), "AND (LOWER(LTRIM(RTRIM(EvSym))) IN('dip','swell'))"},
        {ms.GetAndInCmd(flEvSym, std::string()), ""},
        {ms.MvUnixToStrDump(CDialectStamp), "'20230305 14:07:09'"},
        {ms.GetUnixZero(), "'19700101'"},
        {ms.AddOneSecond("t", "ns", "", 9), "UPDATE t SET Time=DATEADD(ss, 1, Time),ns=0  WHERE ns=9"},
        {ms.GetDiffInSecs("TIME", "'19700101'", "", "AS SEC"), "CAST(DATEDIFF(ss,'19700101',TIME)  AS BIGINT) AS SEC"},
        {ms.GetDiffInSecsUpdate("TIME", "'19700101'", "", "AS SEC"), ms.GetDiffInSecs("TIME", "'19700101'", "", "AS SEC")},
        {ms.GetLimitCmd(" ", "t", "", "ORDER BY ID DESC", 5), "SELECT TOP 5 * FROM t  ORDER BY ID DESC"},
        {ms.GetFirstIDCmd("*", "t", 500, 20),
         "SELECT * FROM t WHERE ID IN (SELECT TOP 20 ID FROM t WHERE ID<500 ORDER BY ID DESC) ORDER BY ID asc"},
    });
}

TEST_F(SQLDialects, SetSQLVerParsesNothingOnTheServerDialects)
{
    // The blanks around each version text are there to show that they are trimmed; everything
    // inside is kept word for word.
    ora.SetSQLVer("  Oracle Database 19c 19.3.0.0.0 ");
    ms.SetSQLVer(" 16.00.1000 ");
    pg.SetSQLVer(" 16.4 (Debian 16.4-1) ");
    EXPECT_EQ(ora.SQLVersion(), "Oracle Database 19c 19.3.0.0.0");
    EXPECT_EQ(ms.SQLVersion(), "16.00.1000");
    EXPECT_EQ(pg.SQLVersion(), "16.4 (Debian 16.4-1)");
    // The casts give the list one element type; with three different pointer types the loop's
    // braced list would not compile. Calls then go through the base class.
    for (const TSQLMySQL* d : {static_cast<TSQLMySQL*>(&ora), static_cast<TSQLMySQL*>(&ms),
                               static_cast<TSQLMySQL*>(&pg)}) {
        // Stays zero although the texts hold numbers such as 19.3 and 16.4, so the MySQL version
        // tests in the next line cannot answer true by accident.
        EXPECT_EQ(d->CurrMySQL().vaUInt32, 0u);
        EXPECT_FALSE(d->IsMySQL() || d->IsMaria() || d->IsMySQL_V5_5() || d->IsMySQL_V4());
    }
    EXPECT_TRUE(ora.IsOracle() && ms.IsMSSQL() && pg.IsPostgre());
    // IF NOT EXISTS only on PostgreSQL
    EXPECT_EQ(ora.GetCrtDefaultTable("t"), "CREATE TABLE t (ID NUMBER(10,0) NOT NULL PRIMARY KEY");
    EXPECT_EQ(ms.GetCrtDefaultTable("t"), "CREATE TABLE t (ID BIGINT NOT NULL PRIMARY KEY");
    // Depends on the version set above: PostgreSQLTexts makes the same call on an object without a
    // version and gets no IF NOT EXISTS, only two blanks.
    EXPECT_EQ(pg.GetCrtDefaultTable("t"), "CREATE TABLE IF NOT EXISTS t(ID INT PRIMARY KEY GENERATED BY DEFAULT AS IDENTITY");
}

TEST_F(SQLDialects, PostgreSQLTexts)
{
    // No version is set on pg here, which is why CREATE TABLE lacks IF NOT EXISTS. Unlike Oracle,
    // tyConfig also gets a sequence text, DEFAULT. GetFieldNames keeps the case of 'T', where SQL
    // Server lowers it. The correction "+1" goes inside the CAST, while Oracle adds it after.
    ExpectCases({
        {pg.GetCrtDefaultTable("t"), "CREATE TABLE  t(ID INT PRIMARY KEY GENERATED BY DEFAULT AS IDENTITY"},
        {pg.GetCrtAutoIncTable("t"), pg.GetCrtDefaultTable("t")},
        {pg.GetInsSequence(tyData) + pg.GetInsSequence(tyConfig) + pg.GetTblSequence("t"), "DEFAULT,DEFAULT,DEFAULT,"},
        {pg.GetTableNames(),
         "SELECT tablename FROM pg_catalog.pg_tables WHERE schemaname = 'public' AND schemaname !='information_schema'"},
        {pg.GetCreateTimeUTC(), ",TIME TIMESTAMP DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0"},
        {pg.GetCreateTimeUTCStatus(), pg.GetCreateTimeUTC() + ",STATUS BIGINT DEFAULT 0"},
        {pg.GetCreateTimeUTCRecID(), pg.GetCreateTimeUTC() + ",RecID INT DEFAULT 0"},
        {std::to_string(pg.GetMaxSQLColNum()), "1600"},
        {pg.GetDriverID() + pg.MyISAMEngine(true), "PostgreSQL"},
        {pg.GetIndexNames("t"), "SELECT * FROM pg_indexes WHERE schemaname = 'public' AND tablename='t'"},
        {pg.GetSequenceUpgrade("t", "ID"), "SELECT setval('t_ID_seq',(SELECT MAX(ID) from \"t\"))"},
        {pg.GetRenameTable("a", "b"), "ALTER TABLE IF EXISTS a RENAME TO b"},
        {pg.GetRenameColumn("t", "a", "b", "INT"), "ALTER TABLE t RENAME COLUMN a TO b"},
        {pg.GetMetaData("t"), "SELECT column_name,data_type,character_maximum_length,numeric_precision FROM "
                              "information_schema.columns  WHERE table_name='t' ORDER BY ordinal_position"},
        {pg.GetFieldNames("T"),
         "SELECT column_name FROM information_schema.columns  WHERE table_name='T' ORDER BY ordinal_position"},
        {pg.GetLCaseCmd() + pg.GetFloatType() + pg.GetUInt32Type() + pg.GetInt64Type(), "LOWERREALBIGINTBIGINT"},
        {pg.ExtendNSInt64("t", "f"), "ALTER TABLE t ALTER COLUMN f TYPE BIGINT"},
        {pg.ExtendVarChar("t", "f", 40), "ALTER TABLE t ALTER COLUMN f TYPE VARCHAR(40)"},
        {pg.GetSearchStr(flEvSym, "DIP", "=1"), "POSITION('dip' in LOWER(EvSym)) =1"},
        {pg.GetTblRowCount("t"), "SELECT reltuples AS estimate FROM pg_class WHERE relname='t'"},
        {pg.GetRandom(), "RANDOM()"},
        {pg.AddOneSecond("t", "ns", "", 3), "UPDATE t SET Time=Time+INTERVAL '1 second',ns=0  WHERE ns=3"},
        {pg.GetDiffInSecs("TIME", "'1970-01-01'", "+1", "AS S"),
         "CAST(EXTRACT(EPOCH FROM (TIME-'1970-01-01'))+1 as BIGINT) AS S"},
        {pg.GetDiffInSecsUpdate("TIME", "'1970-01-01'", "+1", "AS S"), pg.GetDiffInSecs("TIME", "'1970-01-01'", "+1", "AS S")},
        // backslashes are stored as they stand under standard strings
        {pg.OpBackSlash("a\\b"), "a\\b"},
        // the MySQL forms it keeps
        {pg.GetBitx32AndCmd("S", 8) + pg.LineSepa() + pg.LineStart() + pg.GetLimitCmd("", "t", "", "", 2),
         "(S & 8)\n(SELECT * FROM t   LIMIT 2"},
    });
    // The data directory is ignored on this dialect: after setting "x", both the command and the
    // stored value are still empty.
    pg.SetSQLDataDir("x");
    EXPECT_EQ(pg.SQLDataDirCMD(), "");
    EXPECT_EQ(pg.SQLDataDir(), "");
}

// A name with a character that does not belong in an identifier yields an empty text rather than
// an exception, so callers have to read empty as no statement to run.
TEST_F(SQLDialects, RefusedNamesGiveNoStatement)
{
    for (const TSQLMySQL* d : {static_cast<TSQLMySQL*>(&ora), static_cast<TSQLMySQL*>(&ms),
                               static_cast<TSQLMySQL*>(&pg)}) {
        EXPECT_EQ(d->GetMetaData("t' OR '1'='1"), "");
        // Only the old column name is bad here; one refused name is enough to drop the whole
        // statement.
        EXPECT_EQ(d->GetRenameColumn("t", "a;", "b", ""), "");
        EXPECT_EQ(d->GetIndexNames("x y"), "");
    }
    // Tried with a double quote because this statement puts the table name between double quotes
    // as well as single ones.
    EXPECT_EQ(pg.GetSequenceUpgrade("t\"", "ID"), "");
}
