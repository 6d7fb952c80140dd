// System-table texts in the four dialects, selections and unions, the table list and the
// maintenance that creates missing system tables (against a scripted query).
#include "SQLunit.h"
#include "support/MvSQLCases.h"

#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>

using namespace mv;
using mv::test::ExpectCases;

namespace {

// Records what it runs; a statement containing FailOn raises. Open answers Rows (one column), or
// the rows Answer gives for the statement when it is set.
class TScriptQuery : public TSQLQuery {
public:
    // Statements from ExecSQL and Open land here in one list, in call order, so an empty list
    // proves that a step sent nothing at all.
    std::vector<std::string> Executed;
    // While this is empty no statement fails. The match is a plain substring search in ExecSQL;
    // Open does not look at it.
    std::string FailOn;
    // The quotes and the line break give the error clean-up something to replace:
    // MaintenanceStopsAtTheFirstFailure expects an underscore in the place of each of them.
    std::string FailText = "Table 'x' can't be \"made\"\nbecause";
    // Stays set after an Open, so later selections get the same answer until a test changes it or
    // sets Answer.
    std::vector<std::string> Rows;
    // Needed where one maintenance run asks several different questions, for which a single fixed
    // answer would not do.
    std::function<std::vector<std::vector<std::string>>(const std::string&)> Answer;

    void ExecSQL(const std::string& sql) override
    {
        // Recorded before the check, so a statement that fails is still the last entry of
        // Executed.
        Executed.push_back(sql);
        if (!FailOn.empty() && sql.find(FailOn) != std::string::npos) throw ESQLError(FailText);
    }
    void Open(const std::string& sql) override
    {
        Executed.push_back(sql);
        // Each Open starts over. Without these two resets a second Open on the same object would
        // append to the earlier rows, and reading would go on where it had stopped.
        FPos = 0;
        FTable.clear();
        // Once set, Answer replaces Rows altogether, even when it returns nothing; Eof is then
        // true at once.
        if (Answer) FTable = Answer(sql);
        else
            for (const auto& r : Rows) FTable.push_back({r});
    }
    bool Eof() const override { return FPos >= FTable.size(); }
    void Next() override { ++FPos; }
    // a row of Rows answers every column
    std::string FieldAsString(int32_t c) const override
    {
        // at() turns reading past the last row into std::out_of_range instead of undefined
        // behaviour. The same holds below for a column that a wider row does not have; a negative
        // number is caught too, as the cast makes it huge.
        const auto& row = FTable.at(FPos);
        // The width of the row decides, so one-column rows from Answer behave like those from
        // Rows: {"12"} gives "12" for column 0 and for column 1.
        return row.size() == 1 ? row[0] : row.at(static_cast<size_t>(c));
    }
    // Columns have no names here. Code that reads by name gets ESQLFieldNotFound, so what is
    // tested with this query has to read by column number.
    bool HasField(const std::string&) const override { return false; }
    std::string FieldAsString(const std::string& n) const override { throw ESQLFieldNotFound(n); }
    double FieldAsFloat(const std::string& n) const override { throw ESQLFieldNotFound(n); }
    int64_t FieldAsInt64(const std::string& n) const override { throw ESQLFieldNotFound(n); }

private:
    size_t FPos = 0;
    std::vector<std::vector<std::string>> FTable;
};

// GoogleTest builds a new fixture for each test, so a table list that one test fills in a dialect
// object does not reach the next. FGlobal is shared by the whole process and has to be put back by
// hand.
class SQLSysTables : public ::testing::Test {
protected:
    // The whole of FGlobal is copied, but TearDown writes back four fields. A test that changes
    // another field must add it there, or the change reaches later tests.
    void SetUp() override { FSaved = FGlobal; }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.TrendLn = FSaved.TrendLn;
        FGlobal.MessageFile = FSaved.MessageFile;
        FGlobal.HostNam = FSaved.HostNam;
    }
    TSQLMySQL my;
    TSQLOracle ora;
    TSQLMSSQL ms;
    TSQLPostgre pg;

private:
    TGlobalInfo FSaved;
};

// Steps one character on after each hit, so overlapping hits count too: "aa" is found twice in
// "aaa". An empty text also comes to an end, with the size plus one, because find gives npos once
// the start lies beyond the end.
size_t CountOf(const std::string& s, std::string_view what)
{
    size_t n = 0;
    for (size_t p = s.find(what); p != std::string::npos; p = s.find(what, p + 1)) ++n;
    return n;
}

} // namespace

TEST_F(SQLSysTables, MySQLTextsCarryTheEngineClause)
{
    // The engine clause depends on this flag, so it is fixed before the first text is built rather
    // than left at the value the process started with.
    FGlobal.InnoDB = false;
    EXPECT_EQ(my.GetCreateSysTbl(tyGPS),
              "CREATE TABLE IF NOT EXISTS mvgps(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,STAT VARCHAR(20),"
              "LONGI DOUBLE,LATI DOUBLE,ADDRESS VARCHAR(50),UNIQUE(STAT)) ENGINE=MYISAM");
    // For these two types there is no CREATE part, and what remains in MySQL is the engine clause
    // alone. The other dialects have no such clause and give an empty text, see
    // DialectSystemTables.
    EXPECT_EQ(my.GetCreateSysTbl(tyClsData), " ENGINE=MYISAM");
    EXPECT_EQ(my.GetCreateSysTbl(tySenviaData), " ENGINE=MYISAM");
    EXPECT_TRUE(my.GetCreateSysTbl(tyAllEvt).starts_with("CREATE TABLE IF NOT EXISTS dazudez(ID"));

    // A second object, because the version text changes the clauses: with MariaDB in it a
    // character set is added, latin1 for the message setup and utf8mb4 for the configuration,
    // while my keeps the short form.
    TSQLMySQL maria;
    maria.SetSQLVer("10.11.6-MariaDB");
    EXPECT_TRUE(maria.GetCreateSysTbl(tyMsgSetup).ends_with(
        "UNIQUE(STAT,BINNUM)) ENGINE=MYISAM CHARACTER SET 'latin1' COLLATE 'latin1_swedish_ci'"));
    EXPECT_TRUE(maria.GetCreateSysTbl(tyConfig).ends_with("UNIQUE(TIME,STAT,MvHWID)) ENGINE=MYISAM DEFAULT CHARSET=utf8mb4"));

    const std::string en = my.GetCreateSysTbl(tyENReport), cs = my.GetCreateSysTbl(tyCurrSpect);
    // Both tables share these leading columns. The last of them, grouping, is also the first in
    // the texts of RTTICompleteCreate and RTTICurrHarmCreate, so its 21 characters are cut off
    // there; otherwise the expected text would hold the column twice.
    const std::string head = "(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY,TIME DATETIME DEFAULT '2000-01-01',"
                             "STAT VARCHAR(20) NOT NULL,KW INT UNSIGNED,STATTYPE VARCHAR(10),grouping VARCHAR(30)";
    EXPECT_EQ(en, "CREATE TABLE IF NOT EXISTS mvenreport" + head.substr(0, head.size() - 0) +
                      my.RTTICompleteCreate().substr(std::string(",grouping VARCHAR(30)").size()) +
                      ",UNIQUE(STAT,KW)) ENGINE=MYISAM");
    EXPECT_EQ(cs, "CREATE TABLE IF NOT EXISTS mvcurrspect" + head +
                      my.RTTICurrHarmCreate().substr(std::string(",grouping VARCHAR(30)").size()) +
                      ",UNIQUE(STAT,KW)) ENGINE=MYISAM");
}

TEST_F(SQLSysTables, ConfigurationColumns)
{
    const std::string c = my.GetCreateConfig();
    // Each column brings its own leading comma, so the commas count the columns. The type counts
    // below add up to the same number: 15 texts, 7 integers and 114 floats make 136. A new column
    // has to change this number and one of those.
    EXPECT_EQ(std::count(c.begin(), c.end(), ','), 136);
    EXPECT_TRUE(c.starts_with(",sernum VARCHAR(40),station VARCHAR(40),groupname VARCHAR(40)"));
    EXPECT_TRUE(c.ends_with(",factoryIdent VARCHAR(40),factoryDesig VARCHAR(40)"));
    EXPECT_EQ(CountOf(c, "VARCHAR(40)"), 15u);
    EXPECT_EQ(CountOf(c, "INT UNSIGNED"), 7u);
    // The sum follows the groups of columns: thn_2 to thn_50 are 49, recorr and imcorr together 8,
    // and the remaining single floats 57.
    EXPECT_EQ(CountOf(c, " FLOAT"), 49u + 8u + 57u);
    EXPECT_NE(c.find(",thn_2 FLOAT,thn_3 FLOAT"), std::string::npos);
    EXPECT_NE(c.find(",thn_50 FLOAT"), std::string::npos);
    EXPECT_NE(c.find(",recorr_1 FLOAT,recorr_3 FLOAT,recorr_5 FLOAT,recorr_7 FLOAT,imcorr_1 FLOAT"), std::string::npos);
    EXPECT_NE(c.find(",sngHour INT UNSIGNED"), std::string::npos);
    // The configuration columns follow FILENAME directly. GetInsertConfig writes its INSERT
    // without column names, so its values depend on this order.
    EXPECT_NE(my.GetCreateSysTbl(tyConfig).find(",FILENAME VARCHAR(30),sernum VARCHAR(40)"), std::string::npos);
    // the dialects use their own types for the same columns
    EXPECT_TRUE(pg.GetCreateConfig().starts_with(",sernum VARCHAR(40)"));
    // PostgreSQL has no unsigned integers and its INTEGER ends at 2147483647, so a 32-bit unsigned
    // value needs BIGINT.
    EXPECT_NE(pg.GetCreateConfig().find(",sngHour BIGINT"), std::string::npos);
    EXPECT_NE(ora.GetCreateConfig().find(",sernum VARCHAR2(40)"), std::string::npos);
}

TEST_F(SQLSysTables, EventColumnsAndIndexes)
{
    // The number picks one column, up to 7 for GetCreateEvent and up to 10 for GetCreateNovaEvt; a
    // number outside gives an empty text, not an error. GetCrtIdxSysTbl returns both indexes in
    // one text joined by a semicolon. GeneSysTbls sends them one at a time, as the last executed
    // statement in MaintenanceStopsAtTheFirstFailure shows.
    ExpectCases({
        {my.GetCreateEvent(0), ",HDL INT UNSIGNED"},
        {my.GetCreateEvent(4), ",EvID SMALLINT unsigned"},
        {my.GetCreateEvent(7), ",EvPAT INT UNSIGNED"},
        {my.GetCreateEvent(8), ""},
        {my.GetCreateEvent(-1), ""},
        {my.GetCreateNovaEvt(6), ",EvVal2 FLOAT"},
        {my.GetCreateNovaEvt(10), ",Status INT UNSIGNED"},
        {my.GetCreateNovaEvt(11), ""},
        {ora.GetCreateNovaEvt(6), ",EvVAL2 BINARY_FLOAT"},
        {ms.GetCreateEvent(4), ",EvID INT"},
        {pg.GetCreateEvent(4), ",EvID INTEGER"},
        {pg.GetCreateNovaEvt(10), ",Status BIGINT"},
        {my.GetCrtIdxSysTbl(tyRecord),
         "CREATE INDEX Idx_mvirecord_Time ON mvirecord(Time);CREATE INDEX Idx_mvirecord_TSUTC ON mvirecord(TSUTC)"},
        {my.GetCrtIdxSysTbl(tyAllEvt), "CREATE INDEX Idx_dazudez_Time ON dazudez(Time);CREATE INDEX Idx_dazudez_TSUTC ON dazudez(TSUTC)"},
        {my.GetCrtIdxSysTbl(tyGPS), ""},
    });
}

TEST_F(SQLSysTables, DialectColumnTypes)
{
    // These texts are templates: %s takes the column name and %d the length. vtExtreme makes two
    // columns, ts_%s and %s, and so needs the name twice. A value type that is unknown leaves just
    // the comma, while koDummy leaves nothing.
    ExpectCases({
        {ora.GetCreateValTyp(vtUInt16), ",%s NUMBER(5)"},
        {ms.GetCreateValTyp(vtUInt16), ",%s INT"},
        {pg.GetCreateValTyp(vtUInt16), ",%s INTEGER"},
        {pg.GetCreateValTyp(vtUnknown), ","},
        {pg.GetCreateValTyp(vtExtreme), ",ts_%s TIMESTAMP DEFAULT '2000-01-01',%s REAL"},
        {ora.GetCreateValTyp(vtRecC), ",h%d BINARY_FLOAT"},
        {ms.GetCreateValTyp(vtEvent), ",EVENT"},
        {ora.GetCreateSQLTyp(sqlBlob), ",%s blob"},
        {ms.GetCreateSQLTyp(sqlBlob), ",%s varbinary(max)"},
        {pg.GetCreateSQLTyp(sqlBlob), ",%s BYTEA"},
        {ora.GetCreateSQLTyp(sqlVarChar), ",%s VARCHAR2(%d)"},
        {ora.GetCreateSQLTyp(sqlBigInt), ",%s NUMBER(19,0)"},
        {ms.GetCreateConfTyp(koDateTime), "DATE default '2000-01-01'"},
        {ora.GetCreateConfTyp(koDateTime), "TIMESTAMP default TO_TIMESTAMP('20000101','YYYYMMDD')"},
        {pg.GetCreateConfTyp(koDWord), "BIGINT"},
        {pg.GetCreateConfTyp(koDummy), ""},
    });
}

TEST_F(SQLSysTables, DialectSystemTables)
{
    // The Oracle and SQL Server texts have no IF NOT EXISTS, so the server raises an error when
    // the table is already there; the caller has to know the existing tables first. The key
    // differs as well: IDENTITY forms for SQL Server and PostgreSQL, and a plain number without a
    // generator for Oracle.
    ExpectCases({
        {ora.GetCreateSysTbl(tyGPS),
         "CREATE TABLE mvgps(ID NUMBER(10) NOT NULL PRIMARY KEY,STAT VARCHAR2(20),LONGI BINARY_DOUBLE,LATI "
         "BINARY_DOUBLE,ADDRESS VARCHAR2(50),UNIQUE(STAT))"},
        {ms.GetCreateSysTbl(tyGPS),
         "CREATE TABLE mvgps(ID INT NOT NULL PRIMARY KEY IDENTITY(0,1),STAT VARCHAR(20),LONGI FLOAT,LATI FLOAT,"
         "ADDRESS VARCHAR(50),UNIQUE(STAT))"},
        {pg.GetCreateSysTbl(tyGPS),
         "CREATE TABLE IF NOT EXISTS mvgps(ID INT PRIMARY KEY GENERATED BY DEFAULT AS IDENTITY,STAT VARCHAR(20),"
         "LONGI DOUBLE PRECISION,LATI DOUBLE PRECISION,ADDRESS VARCHAR(50),UNIQUE(STAT))"},
        {pg.GetCreateSysTbl(tyOperSetup),
         "CREATE TABLE IF NOT EXISTS mvopersetup(ID INT PRIMARY KEY GENERATED BY DEFAULT AS IDENTITY,TIME TIMESTAMP "
         "DEFAULT '2000-01-01',PROGUSER VARCHAR(30),STAT VARCHAR(20),MSGID INT DEFAULT 0,UNIQUE(PROGUSER,STAT,MSGID))"},
        {ora.GetCreateSysTbl(tyClsData), ""},
        {ms.GetCreateSysTbl(tyClsData), ""},
        {pg.GetCreateSysTbl(tySenviaData), ""},
    });
    // Blanks count in this comparison, the two after STOPDT included. TO_TIMESTAMP names its
    // format, since Oracle reads a bare text by the date format of the session.
    EXPECT_NE(ora.GetCreateSysTbl(tyData).find(",STOPDT  TIMESTAMP DEFAULT TO_TIMESTAMP('20000101','YYYYMMDD'),"),
              std::string::npos);
    // Oracle treats an empty text as NULL, so NOT NULL on this column would refuse a row with an
    // empty station. The MySQL and PostgreSQL texts do carry it.
    EXPECT_NE(ora.GetCreateSysTbl(tyENReport).find(",STAT VARCHAR2(20),KW"), std::string::npos);
    EXPECT_NE(ms.GetCreateSysTbl(tyMsgSetup).find("(0,1),STAT VARCHAR(12),BINNUM"), std::string::npos);
    EXPECT_NE(pg.GetCreateSysTbl(tyENReport).find(",STAT VARCHAR(20) NOT NULL,KW BIGINT,STATTYPE VARCHAR(10),grouping"),
              std::string::npos);
    EXPECT_NE(pg.GetCreateSysTbl(tyENReport).find(",uc REAL,"), std::string::npos);
    EXPECT_TRUE(pg.GetCreateSysTbl(tyConfig).ends_with(",factoryDesig VARCHAR(40),UNIQUE(TIME,STAT,MvHWID))"));
    // an event number up to 65535 fits the SQL Server column
    EXPECT_NE(ms.GetCreateSysTbl(tyRecord).find(",EvID INT,"), std::string::npos);
    // A percent sign left over would be a template that nobody filled in. The loop runs over the
    // numeric values from 0 to tyConfig, so a type added after tyConfig would not be reached; the
    // number is printed on failure.
    for (const TSQLMySQL* d : std::initializer_list<const TSQLMySQL*>{&my, &ora, &ms, &pg})
        for (size_t t = 0; t <= size_t(tyConfig); ++t)
            EXPECT_EQ(CountOf(d->GetCreateSysTbl(TTblTypeInfo(t)), "%"), 0u) << t;
}

TEST_F(SQLSysTables, SelectionsAndUnions)
{
    // Not const like the other two lists, because a fourth name is added further down.
    TStringList three{"p1", "p2", "p3"};
    const TStringList one{"p1"};
    const TStringList none;
    // A blank column list stands for *, and an empty condition leaves its separating blanks, which
    // the comparison counts. GetLastRecCmd has its own field order: {flTime, flID} still gives
    // ID,Time, and a reader must take the columns that way. For the newest rows in rising order,
    // the inner selection takes them by descending ID with the limit and the outer one turns them
    // round. Quotes inside a text are doubled, so x'y becomes 'x''y'.
    ExpectCases({
        {my.GetLimitCmd(" ", "t", "WHERE ID>1", "ORDER BY ID", 5), "SELECT * FROM t WHERE ID>1 ORDER BY ID LIMIT 5"},
        {my.GetLimitCmd("ID,Time", "t", "", "", 1), "SELECT ID,Time FROM t   LIMIT 1"},
        {my.GetLastRecCmd({flTime, flID}, "t"), "SELECT ID,Time FROM t ORDER BY ID DESC LIMIT 1"},
        {my.GetLastIDCmd("*", "t", "WHERE ID>1", 10, flTime),
         "SELECT * FROM (SELECT * FROM t WHERE ID>1 ORDER BY ID DESC LIMIT 10) as MyData ORDER BY Time asc"},
        {my.GetFirstIDCmd("*", "t", 100, 10),
         "SELECT * FROM (SELECT * FROM t WHERE ID<100 ORDER BY ID DESC LIMIT 10) AS MyData ORDER BY ID asc"},
        {my.GetMaxValCmd("*", "t", "TSUTC", ""), "SELECT * FROM t  ORDER BY TSUTC DESC LIMIT 1"},
        {my.GetMinMaxIDTimeUTC("t"),
         "SELECT a.ID,a.Time,a.TSUTC, b.ID,b.Time,b.TSUTC FROM t a,t b WHERE a.id=(SELECT min(id) FROM t) && "
         "b.id=(SELECT max(id) FROM t)"},
        {my.GetMinMaxIDTimeUTCRecID("t"),
         "SELECT a.ID,a.Time,a.TSUTC, b.ID,b.Time,b.TSUTC,b.RecID FROM t a,t b WHERE a.ID=(SELECT MIN(ID) FROM t) && "
         "b.ID=(SELECT MAX(ID) FROM t)"},
        {my.GetUnionCmd(three, "", "WHERE ID>1"),
         "SELECT * FROM p1 WHERE ID>1 UNION SELECT * FROM p2 WHERE ID>1 UNION SELECT * FROM p3 WHERE ID>1 "},
        {my.GetUnionCmd(one, "ID", ""), "SELECT ID FROM p1  "},
        {my.GetUnionCmd(none, "ID", ""), ""},
        {my.GetUnionCmdLimit(none, "ID", "", "ORDER BY ID", 3), " ORDER BY ID LIMIT 3"},
        {my.GetUnionCmdOrder(one, "ID", "", "ORDER BY ID"), "SELECT ID FROM p1   ORDER BY ID"},
        {my.MviDataTblCnt("P1"), "SELECT COUNT(*) FROM mvidata WHERE TabName='p1'"},
        {my.MviDataTblRec("p1"), "SELECT * FROM mvidata WHERE TabName='p1'"},
        {my.MviDataTables(), "SELECT TabName FROM mvidata ORDER BY TabName"},
        {my.GetDeleteViaTblNam(tyRecord, "x'y"), "DELETE FROM mvirecord WHERE TabName='x''y'"},
        {my.GetDeleteViaTime("t", 0), "DELETE FROM t WHERE Time<" + my.DTToSQLStr(DateOf(TM.Now()))},
        {my.GetLoadCurrent("AB", EncodeDate(2024, 1, 1)),
         "SELECT I_95p FROM mvenreport WHERE Stat='ab' && Time<'2024-01-01 00:00:00' ORDER BY Time DESC LIMIT 1"},
        {my.GetSearchStat("ab_1", stMvDef), "LOCATE('pab',LCASE(TabName)) =1"},
        {my.GetSearchStat("ab", stMvDef), "LOCATE('pab',LCASE(TabName)) =1"},
        {my.GetSearchStat("abcde", stMvDef), "LOCATE('qabcde_',LCASE(TabName)) =1"},
        {my.GetSearchStat("abcd_e", stMvDef), "LOCATE('qabcd_',LCASE(TabName)) =1"},
        {my.GetSearchStat("a_b", stMvDef), "LOCATE('qa_b_',LCASE(TabName)) =1"},
        {my.GetSearchStat("123", stNova), "LOCATE('v0123_',LCASE(TabName)) =1"},
        {my.GetSearchStat("9", stMobile), "LOCATE('m09_',LCASE(TabName)) =1"},
        {my.GetStatTables("x", stModBus, mv_10m_1, 0, 1), ""},
    });
    // One name with a quote empties the whole text. A union of the three good names would silently
    // lack the rows of the fourth table.
    three.Add("p'4");
    EXPECT_EQ(my.GetUnionCmd(three, "", ""), "");  // a name from outside refuses the union
    // LOCATE(...) =1 asks for a match at the first character. With LIKE, the underscore in a
    // prefix such as qabcde_ would stand for any character.
    const std::string cls = my.GetStatTables("ab_1", stMvDef, mv_10m_1, EncodeDate(2024, 1, 1), EncodeDate(2024, 2, 1));
    EXPECT_TRUE(cls.starts_with("SELECT TabName FROM mvidata WHERE RowNums>0 && LOCATE('pab',LCASE(TabName)) =1 && "
                                "LOCATE("));
    // The two strict comparisons pick tables that overlap the interval. One from 2023-12-20 to
    // 2024-01-05 passes, as it starts before 2024-02-01 and stops after 2024-01-01; one that stops
    // exactly at 2024-01-01 00:00:00 does not.
    EXPECT_TRUE(cls.ends_with("&& StartDT<'2024-02-01 00:00:00' && StopDT>'2024-01-01 00:00:00' ORDER BY StartDT ASC"));
    // For stComtrade the position is compared with the length of the name, so the match is tied to
    // the end of the name, and the stop time plays no part.
    const std::string ct = my.GetStatTables("5", stComtrade, mv_10m_1, 0, 1);
    EXPECT_NE(ct.find("=LENGTH(TabName)-"), std::string::npos);
    EXPECT_EQ(ct.find("StopDT"), std::string::npos);
}

TEST_F(SQLSysTables, SelectionsWithoutLimitOnOracleAndSQLServer)
{
    const TStringList two{"p1", "p2"};
    // Oracle assigns RowNum before it sorts, so the ORDER BY has to sit in an inner selection and
    // the limit outside; side by side they would sort an arbitrary set of rows. SQL Server takes
    // TOP instead, and refuses an ORDER BY in a derived table without TOP, so the order of a union
    // stands behind MyData. A table name with a blank in it gives an empty text, as no statement
    // may be built from it.
    ExpectCases({
        {ora.GetLimitCmd("", "t", "WHERE a=1", "ORDER BY ID", 10),
         "SELECT * FROM (SELECT * FROM t WHERE a=1 ORDER BY ID) WHERE RowNum<=10"},
        {ora.GetUnionCmdOrder(two, "ID", "", "ORDER BY ID"), "SELECT * FROM (SELECT ID FROM p1  UNION SELECT ID FROM p2   ORDER BY ID)"},
        {ora.GetUnionCmdLimit(two, "ID", "", "ORDER BY ID", 5),
         "SELECT * FROM (SELECT ID FROM p1  UNION SELECT ID FROM p2   ORDER BY ID) WHERE RowNum<=5"},
        {ora.GetLastRecCmd({flID, flTime}, "t"), "SELECT * FROM (SELECT ID,Time FROM t ORDER BY ID DESC) WHERE RowNum<=1"},
        {ora.GetLastIDCmd("*", "t", "WHERE a=1", 20, flTime),
         "SELECT * FROM (SELECT * FROM t WHERE a=1 ORDER BY ID DESC) WHERE RowNum<=20 ORDER BY Time asc"},
        {ora.GetMaxValCmd("*", "t", "TSUTC", "WHERE a=1"), "SELECT * FROM t WHERE TSUTC=(SELECT max(TSUTC)FROM t WHERE a=1)"},
        {ora.GetFirstIDCmd("*", "t", 500, 20),
         "SELECT * FROM (SELECT * FROM t WHERE ID<500 ORDER BY ID DESC) WHERE RowNum<=20 ORDER BY ID asc"},
        {ms.GetLimitCmd(" ", "t", "", "ORDER BY ID DESC", 5), "SELECT TOP 5 * FROM t  ORDER BY ID DESC"},
        {ms.GetUnionCmdOrder(two, "ID", "", "ORDER BY ID"),
         "SELECT * FROM (SELECT ID FROM p1  UNION SELECT ID FROM p2  ) as MyData ORDER BY ID"},
        {ms.GetUnionCmdLimit(two, "ID", "", "ORDER BY ID", 100),
         "SELECT TOP 100 * FROM (SELECT ID FROM p1  UNION SELECT ID FROM p2  ) as MyData ORDER BY ID"},
        {ms.GetLastRecCmd({flID}, "t"), "SELECT TOP 1 ID FROM t ORDER BY ID DESC"},
        {ms.GetLastIDCmd("*", "t", "WHERE a=1", 20, flID),
         "SELECT * FROM t WHERE ID IN (SELECT TOP 20 ID FROM t WHERE a=1 ORDER BY ID DESC) ORDER BY ID asc"},
        {ms.GetMaxValCmd("*", "t", "TSUTC", ""), "SELECT * FROM t WHERE TSUTC=(SELECT max(TSUTC)FROM t )"},
        {ms.GetFirstIDCmd("*", "t", 500, 20),
         "SELECT * FROM t WHERE ID IN (SELECT TOP 20 ID FROM t WHERE ID<500 ORDER BY ID DESC) ORDER BY ID asc"},
        {ora.GetMinMaxIDTimeUTC("t"),
         "SELECT a.ID,a.Time,a.TSUTC, b.ID,b.Time,b.TSUTC FROM t a,t b WHERE a.id=(SELECT min(id) FROM t) AND "
         "b.id=(SELECT max(id) FROM t)"},
        {ms.GetLimitCmd("*", "x y", "", "", 1), ""},
        {ora.OpAnd() + ms.OpAnd() + pg.OpAnd(), "ANDANDAND"},
        {ora.OpOr() + ms.OpOr() + pg.OpOr(), "OROROR"},
    });
}

TEST_F(SQLSysTables, ColumnTypesOfTheCatalogue)
{
    TScriptQuery q;
    q.Rows = {"enum('0','1')"};
    q.Open("x");
    // GetColType reads the second column; the script answers the same text for every column
    EXPECT_EQ(my.GetColTypeExchange(q), "CHAR(1)");
    // The type is matched in small and capital letters alike, and one without a counterpart, such
    // as int(11), comes back unchanged.
    for (const auto& [in, out] : std::vector<std::pair<std::string, std::string>>{
             {"float", "SINGLE"}, {"DATETIME", "TIMESTAMP"}, {"mediumblob", "BLOB"}, {"int(11)", "int(11)"}}) {
        // Open copies Rows into the cursor, so a new value takes effect with the next Open and not
        // before.
        q.Rows = {in};
        q.Open("x");
        EXPECT_EQ(my.GetColTypeExchange(q), out);
    }
    // The length in parentheses does not matter, nor do capitals, but the type name must match as
    // a whole: Blob is recognised and mediumblob is not. What is not recognised gives sqlDummy.
    EXPECT_EQ(TSQLMySQL::GetSQLVari("VARCHAR(40)"), sqlVarChar);
    EXPECT_EQ(TSQLMySQL::GetSQLVari("BIGINT"), sqlBigInt);
    EXPECT_EQ(TSQLMySQL::GetSQLVari("INT UNSIGNED"), sqlDummy);
    EXPECT_EQ(TSQLMySQL::GetSQLVari("mediumblob"), sqlDummy);
    EXPECT_EQ(TSQLMySQL::GetSQLVari("Blob"), sqlBlob);
}

TEST_F(SQLSysTables, TableListDropsOldTablesAndSortsByType)
{
    TScriptQuery q;
    q.Rows = {"MVCONF_U3", "pa_u2c10m1_0001f", "mvconf_s1", "gy0001_x", "mvconfig", "mvidata", "mvistatistic"};
    // The names are put in lower case and sorted. Of the seven, four stay in the list and
    // mvconf_u3 goes to FSQLOldConf, while mvconf_s1 and mvistatistic end up in neither.
    my.GetTblNames(q);
    EXPECT_EQ(q.Executed, std::vector<std::string>{"SHOW TABLES"});
    EXPECT_EQ(my.FSQLTblLst.Items(),
              (std::vector<std::string>{"gy0001_x", "mvconfig", "mvidata", "pa_u2c10m1_0001f"}));
    EXPECT_EQ(my.FSQLOldConf.Items(), std::vector<std::string>{"mvconf_u3"});
    // An index holds until the list is reordered: mvidata is at 2 in the alphabetical list and at
    // 0 after SortTblLst, so an index must not be kept across that call.
    EXPECT_EQ(my.GetTblIdxOf("MVIDATA"), 2);
    EXPECT_EQ(my.GetTblIdxOf("nope"), -1);
    my.SortTblLst();
    EXPECT_EQ(my.FSQLTblLst.Items(),
              (std::vector<std::string>{"mvidata", "mvconfig", "gy0001_x", "pa_u2c10m1_0001f"}));
    // Runs parallel to FSQLTblLst, entry for entry, and sets the new order.
    EXPECT_EQ(my.FSQLTblTypes, (std::vector<TTblTypeInfo>{tyData, tyConfig, tySenviaData, tyClsData}));
}

TEST_F(SQLSysTables, MaintenanceCreatesWhatIsMissing)
{
    // With both flags off, the trend-line and message tables stay out of the list of created
    // tables; MaintenanceStopsAtTheFirstFailure turns them on.
    FGlobal.TrendLn = false;
    FGlobal.MessageFile = false;
    // The quote must arrive doubled in the revision row that is searched for below.
    FGlobal.HostNam = "host'1";
    TScriptQuery q;
    // Filled beforehand, so the check after the call proves that success clears the text.
    std::string err = "x";
    ASSERT_TRUE(my.GeneSysTbls(q, err)) << err;
    EXPECT_EQ(err, "");
    std::vector<std::string> created;
    // "CREATE TABLE IF NOT EXISTS " has 27 characters, so the table name runs from there to the
    // first parenthesis.
    for (const auto& s : q.Executed)
        if (s.starts_with("CREATE TABLE")) created.push_back(s.substr(27, s.find('(') - 27));
    // Comparing the vectors fixes the order as well; the failure test relies on mvirecord coming
    // before dazudez.
    EXPECT_EQ(created, (std::vector<std::string>{"mvidata", "mvdesktop", "mvacknowledge", "mvirecord", "dazudez",
                                                  "mvenreport", "mvcurrspect", "mvgps", "mvoperdiary", "mvopersetup",
                                                  "mvconfig"}));
    size_t revisions = 0, indexes = 0;
    for (const auto& s : q.Executed) {
        revisions += s.starts_with("INSERT INTO mvacknowledge VALUES(0,") &&
                     s.find(",'host''1','RuZezir','Morvane','SQLRevision','") != std::string::npos;
        indexes += s.starts_with("CREATE INDEX");
    }
    EXPECT_EQ(revisions, 1u);
    EXPECT_EQ(indexes, 6u);  // time and UTC on mvirecord, dazudez and mvoperdiary
    // The tables just created have been added to the object's own list, without a new SHOW TABLES
    // from the test. The second run depends on that.
    EXPECT_EQ(my.FSQLTblLst.Count(), 11);

    // everything there: nothing runs
    q.Executed.clear();
    ASSERT_TRUE(my.GeneSysTbls(q, err));
    EXPECT_TRUE(q.Executed.empty());
}

// A configuration table of an older MariaDB schema keeps ASCII texts: the step converts it once.
TEST_F(SQLSysTables, OlderConfigurationTableConvertedToUtf8mb4)
{
    FGlobal.TrendLn = false;
    FGlobal.MessageFile = false;
    // The first round has columns to convert, the second has none.
    for (const bool older : {true, false}) {
        SCOPED_TRACE(older);
        // A new object for each round, as the object remembers the tables it has created.
        TSQLMySQL maria;
        maria.SetSQLVer("10.11.6-MariaDB");
        TScriptQuery q;
        q.Rows = {"1"};  // the server grants the set-up's lock
        std::string err;
        ASSERT_TRUE(maria.GeneSysTbls(q, err)) << err;  // a fresh database
        q.Executed.clear();
        // a complete set-up (its indexes and revision row), columns in another character set
        q.Answer = [&](const std::string& sql) -> std::vector<std::vector<std::string>> {
            if (sql.find("information_schema.STATISTICS") != std::string::npos)
                return {{"Idx_mvirecord_Time"}, {"Idx_mvirecord_TSUTC"}, {"TSUTC"},  {"Idx_dazudez_Time"},
                        {"IDX_DAZUDEZ_TSUTC"},  {"Idx_mvoperdiary_Time"}, {"idx_mvoperdiary_tsutc"}};
            if (sql.find("'SQLRevision'") != std::string::npos) return {{"1"}};
            return {{older ? "12" : "0"}};
        };
        ASSERT_TRUE(maria.GeneSysTbls(q, err)) << err;
        // Three statements when nothing is to be converted, with the column count as the third; a
        // count of 12 adds the ALTER as the fourth. ASSERT stops the test here, so the indexes
        // used below exist.
        ASSERT_EQ(q.Executed.size(), older ? 4u : 3u);
        EXPECT_TRUE(q.Executed[2].starts_with("SELECT COUNT(*) FROM information_schema.COLUMNS WHERE "
                                              "TABLE_SCHEMA=DATABASE() AND TABLE_NAME='mvconfig'"))
            << q.Executed[2];
        if (older) {
            EXPECT_EQ(q.Executed[3], "ALTER TABLE mvconfig CONVERT TO CHARACTER SET utf8mb4");
        }
    }
    // other servers keep their tables as they are
    TScriptQuery q;
    std::string err;
    // The first run creates the tables and the second would show a character set query. For my,
    // which was given no MariaDB version, none is sent.
    ASSERT_TRUE(my.GeneSysTbls(q, err));
    q.Executed.clear();
    ASSERT_TRUE(my.GeneSysTbls(q, err));
    EXPECT_TRUE(q.Executed.empty());
}

TEST_F(SQLSysTables, MaintenanceStopsAtTheFirstFailure)
{
    FGlobal.TrendLn = true;
    FGlobal.MessageFile = true;
    TScriptQuery q;
    // Hits the first of the two indexes on mvirecord, so the table itself has already been created
    // when the run breaks off.
    q.FailOn = "CREATE INDEX Idx_mvirecord_Time";
    std::string err;
    // The exception does not leave GeneSysTbls; it comes back as false and a text.
    EXPECT_FALSE(my.GeneSysTbls(q, err));
    EXPECT_EQ(q.Executed.back(), "CREATE INDEX Idx_mvirecord_Time ON mvirecord(Time)");
    // Quotes, line break and parentheses have become underscores. The text also names the second
    // index, which was never run.
    EXPECT_EQ(err, "EXCEPT:SysSetup -> Table _x_ can_t be _made__because_CREATE INDEX Idx_mvirecord_TSUTC ON mvirecord_TSUTC_");
    EXPECT_GE(my.GetTblIdxOf("mvirecord"), 0);  // created before the failure
    EXPECT_LT(my.GetTblIdxOf("dazudez"), 0);

    // A fresh object, since my still lists the tables from the run that broke off and would skip
    // them.
    TSQLMySQL fresh;
    TScriptQuery all;
    ASSERT_TRUE(fresh.GeneSysTbls(all, err));
    EXPECT_GE(fresh.GetTblIdxOf("mvtrendline"), 0);
    EXPECT_GE(fresh.GetTblIdxOf("mvmsgfile"), 0);
    EXPECT_GE(fresh.GetTblIdxOf("mvmsgsetup"), 0);
    // These two are not created even with both flags on.
    EXPECT_LT(fresh.GetTblIdxOf("mvcomtrade"), 0);
    EXPECT_LT(fresh.GetTblIdxOf("mvcsv"), 0);
}
