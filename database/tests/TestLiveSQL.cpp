// The builders' statements on live MariaDB and PostgreSQL servers (PostgreSQL where the MySQL
// form is valid there): they run, and what they wrote reads back unchanged.
#include "support/MvSQLServers.h"
#include "SQLRecords.h"
#include "SQLunit.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <charconv>
#include <QDateTime>

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <sstream>
#include <stdexcept>

using namespace mv;
using namespace mv::test;

namespace {

// The value is in nanoseconds and falls on a whole second, so each test adds its own sub-second
// part and the seconds of a row stay easy to work out.
constexpr int64_t CBase = 1700000000LL * CNanoPerSec;  // 2023-11-14 22:13:20

// Texts that break naive SQL: quotes, backslashes, wildcards, separators, line breaks, comments,
// umlauts and a 4-byte character. No two are equal under a case- and accent-blind collation.
const std::vector<std::string> CNastyTexts = {
    "it's",
    "back\\slash",
    "100% sure",
    "under_score",
    "semi;colon",
    "line\nbreak",
    "x -- comment",
    "Gr\xC3\xBC\xC3\x9F" "e \xC3\xA4",
    "emoji \xF0\x9F\x98\x80 four",
    "x'; DROP TABLE y; --",
    "\\'",
    "trailing\\",
    "\\\\ double",
    "tab\there",
};

// Splits with getline, so a separator at the very end adds no empty part, while a leading one
// does: ";a;b;" gives "", "a", "b". An empty text gives an empty list. Lists of index statements
// can therefore end in ';' without an empty statement going to the server.
std::vector<std::string> Split(const std::string& s, char sep)
{
    std::vector<std::string> r;
    std::stringstream in(s);
    for (std::string part; std::getline(in, part, sep);) r.push_back(part);
    return r;
}

// Column names of a column-definition list (",a INT,b FLOAT").
std::vector<std::string> ColNames(const std::string& defs)
{
    // ",a INT,b FLOAT" splits into "", "a INT" and "b FLOAT"; the empty part is skipped and the
    // rest is cut at its first blank, which leaves a and b. A type with a comma inside its
    // brackets would be torn apart, so the lists passed in must not hold one.
    std::vector<std::string> r;
    for (const auto& d : Split(defs, ','))
        if (!d.empty()) r.push_back(d.substr(0, d.find(' ')));
    return r;
}

// The condition goes in as the builders deliver it, without the word WHERE. When the query fails
// and the answer is empty, the server's error is reported and -1 returned, so the caller's
// comparison fails too and stoll never meets an empty text.
int64_t Count(TSQLTestConn& c, const std::string& where, const std::string& tbl = "mvlife")
{
    const std::string v = c.Value("SELECT COUNT(*) FROM " + tbl + " WHERE " + where);
    EXPECT_FALSE(v.empty()) << c.LastError;
    return v.empty() ? -1 : std::stoll(v);
}

// Keeps the global settings of one test from reaching the next. The whole record is saved, but
// TearDown puts back just InnoDB and UniLoad; a test that changes another setting needs it added
// there.
class LiveSQL : public ::testing::Test {
protected:
    void SetUp() override { FSaved = FGlobal; }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
    }

private:
    TGlobalInfo FSaved;
};

// Writes the texts through the dump builders, reads them back by ID and then searches for each
// one. `head` is an open CREATE TABLE for mvtext that already has its ID column and no closing
// bracket. A failed ASSERT leaves this helper only, so the callers do nothing after it.
void RoundTripTexts(const TSQLServer& srv, TSQLMySQL& d, const std::string& head)
{
    TSQLTestConn c(srv);
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvtext"))) << c.LastError;
    // y is the table that one of the texts tries to drop. It has to exist before that text is
    // sent, since the count at the end proves something only about a table that was there.
    ASSERT_TRUE(c.Exec(d.GetDropTable("y"))) << c.LastError;
    ASSERT_TRUE(c.Exec("CREATE TABLE y(ID INT)")) << c.LastError;
    // The column builder returns a printf pattern for name and length, and its text brings the
    // leading comma. That is why the head must not end in one.
    ASSERT_TRUE(c.Exec(head + fmt::sprintf(d.GetCreateSQLTyp(sqlVarChar), "Plant", 200) + ")")) << c.LastError;

    std::string ins = fmt::sprintf(std::string(CInsDumpHead), "mvtext") + d.LineSepa();
    // One INSERT carries every text as a row of its own, numbered from 1, so text i has ID i + 1.
    // LineStop must be told which row is the last, because that row ends the statement instead of
    // leading on to another.
    for (size_t i = 0; i < CNastyTexts.size(); ++i)
        ins += d.LineStart() + d.GetIdentityVal(static_cast<uint32_t>(i + 1)) + d.QuotedStr(CNastyTexts[i]) +
               d.LineStop(i + 1 == CNastyTexts.size()) + d.LineSepa();
    ASSERT_TRUE(c.Exec(ins)) << c.LastError;

    // The order by ID is what lets row i be compared with text i.
    const auto rows = c.Rows("SELECT ID,Plant FROM mvtext ORDER BY ID");
    ASSERT_EQ(rows.size(), CNastyTexts.size()) << c.LastError;
    for (size_t i = 0; i < rows.size(); ++i) {
        EXPECT_EQ(rows[i][0].toInt(), static_cast<int>(i + 1));
        EXPECT_EQ(rows[i][1].toString().toStdString(), CNastyTexts[i]) << srv.Kind << " text " << i;
    }
    // the comparison builders find each text as itself
    for (size_t i = 0; i < CNastyTexts.size(); ++i) {
        // Exactly one hit is required. This holds because no two texts are equal under the
        // collation, and it would fail if the % or _ in a text worked as a wildcard.
        const auto ids = c.Rows("SELECT ID FROM mvtext WHERE " + d.GetEqualStr(flPlant, CNastyTexts[i]));
        ASSERT_EQ(ids.size(), 1u) << srv.Kind << " text " << i << " " << c.LastError;
        EXPECT_EQ(ids[0][0].toInt(), static_cast<int>(i + 1)) << srv.Kind << " text " << i;
    }
    const auto like = c.Rows("SELECT ID FROM mvtext WHERE " + d.GetLikeStr(flPlant, "100"));
    // "100% sure" is the third text, so its ID is 3.
    ASSERT_EQ(like.size(), 1u) << c.LastError;
    EXPECT_EQ(like[0][0].toInt(), 3);

    // a name from outside builds no statement, so the table it names stays
    EXPECT_EQ(d.GetDropTable("x'; DROP TABLE y; --"), "");
    EXPECT_EQ(d.GetSelectCount("y; DROP TABLE y"), "");
    // The answer "0" needs the table to be there; had any statement before dropped y, the query
    // would fail and give no "0".
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM y"), "0") << c.LastError;
    EXPECT_TRUE(c.Exec(d.GetDropTable("y"))) << c.LastError;
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvtext"))) << c.LastError;
}

} // namespace

TEST_F(LiveSQL, TextsRoundTripOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    TSQLMySQL d;
    RoundTripTexts(MariaDBServer(), d, d.GetCrtDefaultTable("mvtext"));
}

TEST_F(LiveSQL, TextsRoundTripOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    TSQLPostgre d;
    // The head is written out here with the same open end as the MariaDB one: an ID column, no
    // trailing comma and no closing bracket.
    RoundTripTexts(PostgreSQLServer(), d, "CREATE TABLE mvtext(ID INT PRIMARY KEY");
}

// Takes one table through its whole life: create, index, fill, filter, clean, widen, rename, drop.
// The steps build on each other, so the expected counts hold only in this order and a row added
// early changes the numbers further down.
TEST_F(LiveSQL, DataTableLifeCycleOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    const TSQLServer& srv = MariaDBServer();
    TSQLTestConn c(srv);
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLMySQL d;
    // The version text has to be set before the checks below, as the dialect object is asked about
    // the server it was told of.
    d.SetSQLVer(c.Value("SELECT VERSION()"));
    EXPECT_TRUE(d.IsMaria());
    EXPECT_TRUE(d.IsMySQL_V5_5());
    d.SetSQLDataBase(srv.DataBase);
    // Both settings are global, and the fixture puts them back after the test.
    FGlobal.InnoDB = true;
    FGlobal.UniLoad = false;

    ASSERT_TRUE(c.Exec(d.GetDropTable("mvlife"))) << c.LastError;
    // The columns stand in the order ID, Time, TSUTC, Status, EvSym, RecID. The rows below are
    // written by position, so a change of the order here has to be made there too.
    ASSERT_TRUE(c.Exec(d.GetCrtAutoIncTable("mvlife") + d.GetCreateTimeUTCStatus() +
                       fmt::sprintf(d.GetCreateSQLTyp(sqlVarChar), "EvSym", 10) + d.GetCreateRecC(2) + ")" +
                       d.MyISAMEngine(false)))
        << c.LastError;
    // the head carries IF NOT EXISTS now: a second create is no error
    ASSERT_TRUE(c.Exec(d.GetCrtAutoIncTable("mvlife") + ",x INT)")) << c.LastError;
    // The builder returns several statements in one text, and they are sent one at a time.
    for (const auto& s : Split(d.GetCrtIdxTimeUTC("mvlife"), ';')) ASSERT_TRUE(c.Exec(s)) << c.LastError;

    // The symbols are in lower case while many of the searches below use capitals, so the counts
    // also show that the comparisons ignore case.
    const std::vector<std::string> syms = {"dip_1", "dipx", "fc", "int_3"};
    std::string ins = fmt::sprintf(std::string(CInsDumpHead), "mvlife") + d.LineSepa();
    for (size_t i = 0; i < syms.size(); ++i) {
        // The rows lie 10 seconds apart, at 22:13:20, :30, :40 and :50, each with 123 ns on top.
        // The UTC stamp is one hour behind the local one.
        const int64_t loc = CBase + static_cast<int64_t>(i) * 10 * CNanoPerSec + 123;
        // The ID text already brings its separator, whereas the pair of time stamps does not end
        // in one, so FieldSepa is added from there on. Status is 0 in every row and RecID is the
        // loop index.
        ins += d.LineStart() + d.GetTblSequence("mvlife") + d.MvTStoStrDump({loc, loc - 3600 * CNanoPerSec}) +
               d.FieldSepa() + "0" + d.FieldSepa() + d.QuotedStr(syms[i]) + d.FieldSepa() + std::to_string(i) +
               d.LineStop(i + 1 == syms.size()) + d.LineSepa();
    }
    ASSERT_TRUE(c.Exec(ins)) << c.LastError;
    EXPECT_EQ(c.Value("SELECT GROUP_CONCAT(ID ORDER BY ID) FROM mvlife"), "1,2,3,4");
    EXPECT_EQ(c.Value("SELECT DATE_FORMAT(Time,'%Y-%m-%d %H:%i:%s') FROM mvlife WHERE ID=1"), "2023-11-14 22:13:20");
    // The UTC column keeps the 123 ns, which the formatted Time above does not show.
    EXPECT_EQ(c.Value("SELECT TSUTC FROM mvlife WHERE ID=1"), std::to_string(CBase + 123 - 3600 * CNanoPerSec));

    const auto idx = c.Rows(d.GetIndexNames("mvlife"));
    EXPECT_EQ(idx.size(), 3u) << c.LastError;  // primary key, Time, TSUTC

    // conditions
    const int64_t t10 = CBase + 10 * CNanoPerSec, t30 = CBase + 30 * CNanoPerSec;
    const TDateTime dt10 = UnixToDateTime(1700000010), dt30 = UnixToDateTime(1700000030);
    // The rows stand at +0, +10, +20 and +30 seconds. Both ends belong to this range, so rows 2, 3
    // and 4 count.
    EXPECT_EQ(Count(c, d.MvUnixToSQLRegion(t10, t30)), 3);
    // With the same bounds the count is 2, because one end is left out of this form of the range.
    // Swapping the two builders would gain or lose a row at the edge.
    EXPECT_EQ(Count(c, d.DTToSQLStr(dt10, dt30)), 2);
    EXPECT_EQ(Count(c, d.DTToSQLStr("a.", dt10, dt30), "mvlife a"), 2);
    // The bounds are moved back one hour to UTC and carry the 123 ns of the rows, so they hit
    // stored values exactly and the count shows how the ends are treated.
    EXPECT_EQ(Count(c, d.UTCToSQLStr(t10 - 3600 * CNanoPerSec + 123, t30 - 3600 * CNanoPerSec + 123)), 2);
    // Two symbols begin with dip but just one may match. LIKE reads a bare _ as any one character,
    // so dipx is the row that would slip in if the underscore were not taken literally.
    EXPECT_EQ(Count(c, d.GetSQLENSymStr(evVD)), 1);
    EXPECT_EQ(Count(c, d.GetSQLENSymStr(evFC)), 1);
    EXPECT_EQ(Count(c, d.GetSQLENSymStr(evLI)), 1);
    // The last argument is a condition on the position of the hit: "ip" starts at the second
    // character of dip_1 and of dipx.
    EXPECT_EQ(Count(c, d.GetSearchStr(flEvSym, "IP", "=2")), 2);
    // The builder's text starts with its own AND, so a condition has to stand before it. The third
    // entry matches no row; its quote has to be escaped or the statement would break.
    EXPECT_EQ(Count(c, "ID>0 " + d.GetAndInCmd(flEvSym, TStringList{"FC", "DIP_1", "no'pe"})), 2);
    EXPECT_EQ(Count(c, d.GetCompareStr(flEvSym, "DIPX")), 1);
    EXPECT_EQ(Count(c, d.GetSameText(flEvSym, "Int_3")), 1);
    // With false the comparison is turned round: of four rows, the three other than fc count.
    EXPECT_EQ(Count(c, d.GetEqualRela(flEvSym, "FC", false)), 3);
    EXPECT_EQ(Count(c, d.GetLikeStr(flEvSym, "dip")), 2);
    ASSERT_TRUE(c.Exec("UPDATE mvlife SET Status=8 WHERE ID=1")) << c.LastError;
    // The bit set in row 1 takes that row out of the count for ls4Ltr, 4 - 1 = 3. For ls3Ltr the
    // same bit has no effect and all four rows stay.
    EXPECT_EQ(Count(c, d.GetFlagMaskAnd(ls4Ltr, feIntErr)), 3);
    EXPECT_EQ(Count(c, d.GetFlagMaskAnd(ls3Ltr, feIntErr)), 4);
    EXPECT_EQ(c.Value(d.GetTblRowCntWhere("mvlife", "WHERE " + d.GetEqualStr(flEvSym, "FC"))), "1");

    // rows with impossible times go; the others stay
    ASSERT_TRUE(c.Exec("INSERT INTO mvlife(Time,EvSym) VALUES('1999-12-31 23:00:00','a'),('2000-01-01 00:00:00','b'),"
                       "('2100-01-01 00:00:00','c')"))
        << c.LastError;
    // Seven rows go in and four stay. The first moment of 2000 and the first moment of 2100 are
    // both deleted, so neither limit belongs to the valid span.
    ASSERT_TRUE(c.Exec(d.GetDeleteInvalidRows("mvlife"))) << c.LastError;
    EXPECT_EQ(c.Value(d.GetSelectCount("mvlife")), "4");
    EXPECT_EQ(c.Value(d.GetTblRowCount("mvlife")), "4");

    // widening and renaming
    ASSERT_TRUE(c.Exec(d.ExtendVarChar("mvlife", "EvSym", 40))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.ExtendNSInt64("mvlife", "RecID"))) << c.LastError;
    // Neither value fitted before the two changes: 40 characters exceed the VARCHAR(10), and
    // 5000000000 is beyond 32 bits, whose largest unsigned value is 4294967295.
    ASSERT_TRUE(c.Exec("UPDATE mvlife SET EvSym='" + std::string(40, 's') + "', RecID=5000000000 WHERE ID=4"))
        << c.LastError;
    // The new type is given along with the name here, while the PostgreSQL test passes an empty
    // one. It has to be the widened type, as the large value is read back under the new name
    // below.
    ASSERT_TRUE(c.Exec(d.GetRenameColumn("mvlife", "RecID", "RecNo", "BIGINT"))) << c.LastError;
    bool sawRecNo = false;
    for (const auto& row : c.Rows(d.GetFieldNames("mvlife"))) sawRecNo |= row[0].toString() == "RecNo";
    EXPECT_TRUE(sawRecNo);
    std::string evSymType;
    for (const auto& row : c.Rows(d.GetMetaData("mvlife")))
        if (row[0].toString() == "EvSym") evSymType = row[1].toString().toStdString();
    EXPECT_EQ(evSymType, "varchar(40)");
    EXPECT_EQ(c.Value("SELECT RecNo FROM mvlife WHERE ID=4"), "5000000000");
    // A table left behind under the new name would make the rename fail, so it is removed first.
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvlife2"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetRenameTable("mvlife", "mvlife2"))) << c.LastError;
    EXPECT_EQ(c.Value(d.GetSelectCount("mvlife2")), "4");
    EXPECT_FALSE(c.Rows(d.GetDBStatus()).empty()) << c.LastError;
    bool listed = false;
    for (const auto& row : c.Rows(d.GetTableNames())) listed |= row[0].toString() == "mvlife2";
    EXPECT_TRUE(listed);
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvlife2"))) << c.LastError;
    EXPECT_TRUE(c.Rows("SHOW TABLES LIKE 'mvlife2'").empty());

    EXPECT_FALSE(c.Value(d.GetSQLDataDir()).empty()) << c.LastError;
    // the server's numbers are machine text: the point, whatever the locale
    const auto number = [](const std::string& t) {
        // from_chars leaves the variable alone when the text holds no number. The -1 then fails
        // both checks below, so an empty answer cannot pass for a value.
        double v = -1;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    };
    EXPECT_NEAR(number(c.Value("SELECT " + d.GetNatLoga(2.5))), std::log(2.5), 1e-12);
    const double rnd = number(c.Value("SELECT " + d.GetRandom()));
    EXPECT_TRUE(rnd >= 0 && rnd < 1);
}

// Checks how a local time with a flag word becomes UTC nanoseconds, and how a full sub-second
// count moves on to the next second. The two rows share the same local time, so differences in the
// results come from the flag word and the sub-seconds alone.
TEST_F(LiveSQL, UTCFromLocalTimeAndCarriedSecondOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    TSQLTestConn c(MariaDBServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLMySQL d;
    // Fixes the time zone of the session, so the expected numbers do not depend on how the server
    // is set up.
    ASSERT_TRUE(c.Exec("SET time_zone='+00:00'")) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvutc"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetCrtDefaultTable("mvutc") + d.GetCreateTimeUTC() + ",Flg INT UNSIGNED,Sub INT UNSIGNED)"))
        << c.LastError;
    // row 1 in summer time with 1000 ns, row 2 in winter time with 2000 ns, in a zone one hour east
    ASSERT_TRUE(c.Exec("INSERT INTO mvutc VALUES(1,'2023-06-01 12:00:00',0,1001,0),"
                       "(2,'2023-06-01 12:00:00',0,2000,1000000000)"))
        << c.LastError;
    ASSERT_TRUE(c.Exec("UPDATE mvutc SET TSUTC=" + d.GetUTCUpdateCalc("Flg", "Time", "", -3600))) << c.LastError;
    // 12:00:00 read as UTC is 1685620800. One hour goes off for the zone and one for summer time,
    // which gives 1685613600. The flag word 1001 holds the summer mark in its lowest bit and 1000
    // ns in the rest.
    EXPECT_EQ(c.Value("SELECT TSUTC FROM mvutc WHERE ID=1"), "1685613600000001000");
    // The flag word 2000 is even, so just the zone hour goes off: 1685620800 - 3600 = 1685617200,
    // followed by the 2000 ns.
    EXPECT_EQ(c.Value("SELECT TSUTC FROM mvutc WHERE ID=2"), "1685617200000002000");
    // The builder's text can still take an ORDER BY, which is needed because the rows are compared
    // by index. The third column holds whole seconds, without the nanoseconds.
    const auto sub = c.Rows(d.GetDiffSubSecsCmd("mvutc", "Flg", "Time", "", -3600) + " ORDER BY ID");
    ASSERT_EQ(sub.size(), 2u) << c.LastError;
    EXPECT_EQ(sub[0][2].toLongLong(), 1685613600);
    EXPECT_EQ(sub[1][2].toLongLong(), 1685617200);
    // From 12:00:00 to 12:00:10 are 10 seconds, and the "+5" added to the expression makes 15.
    EXPECT_EQ(c.Value("SELECT " + d.GetDiffInSecs("'2023-06-01 12:00:10'", "Time", "+5", "AS d") +
                      " FROM mvutc WHERE ID=1"),
              "15");

    // The last argument is the limit. Row 2 has reached it, so its time moves on by one second and
    // its count goes back to 0; row 1 is below it and stays as it was.
    ASSERT_TRUE(c.Exec(d.AddOneSecond("mvutc", "Sub", "", 1000000000))) << c.LastError;
    EXPECT_EQ(c.Value("SELECT CONCAT(DATE_FORMAT(Time,'%H:%i:%s'),' ',Sub) FROM mvutc WHERE ID=2"), "12:00:01 0");
    EXPECT_EQ(c.Value("SELECT CONCAT(DATE_FORMAT(Time,'%H:%i:%s'),' ',Sub) FROM mvutc WHERE ID=1"), "12:00:00 0");

    // a Latin-1 table keeps umlauts
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvlatin"))) << c.LastError;
    // A second dialect object, because the one above was never told the server's version and the
    // table options are built from this one.
    TSQLMySQL maria;
    maria.SetSQLVer(c.Value("SELECT VERSION()"));
    ASSERT_TRUE(c.Exec(maria.GetCrtDefaultTable("mvlatin") + fmt::sprintf(maria.GetCreateSQLTyp(sqlVarChar), "Plant", 20) +
                       ")" + maria.MyISAMEngine(true)))
        << c.LastError;
    // Each character of this text exists in Latin-1, so nothing is lost in the table; the 4-byte
    // character from the list above could not be stored there.
    ASSERT_TRUE(c.Exec("INSERT INTO mvlatin VALUES(1," + maria.QuotedStr("Gr\xC3\xBC\xC3\x9F" "e's") + ")"))
        << c.LastError;
    EXPECT_EQ(c.Value("SELECT Plant FROM mvlatin"), "Gr\xC3\xBC\xC3\x9F" "e's");
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvlatin")));
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvutc")));
}

// Sends one filled record through the builders that work from its field descriptions, then reads
// it back into an empty record. Column names and values are produced by separate calls, so the
// test also shows that both keep the same order.
TEST_F(LiveSQL, CompleteValueRecordRoundTripOnMariaDB)
{
    MV_REQUIRE_SQL_SERVER(MariaDBServer());
    TSQLTestConn c(MariaDBServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLMySQL d;
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvenrep"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetCrtAutoIncTable("mvenrep") + d.RTTICompleteCreate() + ")")) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvcurrspect"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetCrtAutoIncTable("mvcurrspect") + d.RTTICurrHarmCreate() + ")")) << c.LastError;
    // The ID column plus the 399 that the builder adds.
    EXPECT_EQ(c.Rows(d.GetFieldNames("mvcurrspect")).size(), 1u + 399u);

    TCompleteRec r;
    r.Grouping = "G'1\\x";
    r.Plant = "Umspannwerk S\xC3\xBC" "d";
    r.Field = std::string(35, 'f');  // cut to the column's 30
    r.BusBar = "BB;--";
    r.LtrSys = 1;
    r.Flagging = 2;
    r.UC = 20000;
    // 0.1 has no exact binary form, and the comparison below is for exact equality. The statement
    // therefore has to carry enough digits to give back the same single, and the next value needs
    // an exponent as well.
    r.INom = 0.1f;
    r.I_95p = -1.5e-7f;
    r.Num10s = 1008;
    r.Valid2h = -3;
    // Each element gets another value, a multiple of 0.5 that a single holds exactly, so a shift
    // by one column would show.
    for (size_t i = 0; i < r.U2HMax.size(); ++i) r.U2HMax[i] = 0.5f * static_cast<float>(i);
    // The names must follow the order in which RTTIRecToIns writes the values: the plain fields
    // first, then the arrays in this order. Every name is added with a leading comma because the
    // list continues after ID.
    std::string cols;
    for (const auto& n : ColNames(d.RTTIRecToCreate(RTTIInfo<TCompleteRec>(), "", true))) cols += "," + n;
    for (const char* s : {"UHTUpp_%d", "U1H95p_%d", "U1HMax_%d", "U2H95p_%d", "U2HMax_%d", "U3H95p_%d", "U3HMax_%d"})
        for (const auto& n : ColNames(d.RTTIArrToCreate(s, vtFloat32, 2, 50, true))) cols += "," + n;
    int32_t num = 0;
    const std::string vals = d.RTTIRecToIns(RTTIInfo<TCompleteRec>(), &r, true, true, num);
    EXPECT_EQ(num, 27);
    // The value list starts with a comma as well. An ID of 0 makes an AUTO_INCREMENT column take
    // the next number under the server's default mode.
    ASSERT_TRUE(c.Exec("INSERT INTO mvenrep(ID" + cols + ") VALUES(0" + vals + ")")) << c.LastError;

    TQtQuery q(c.Db());
    q.Open("SELECT * FROM mvenrep");
    ASSERT_FALSE(q.Eof());
    TCompleteRec back;
    d.RTTISQLtoStruct(RTTIInfo<TCompleteRec>(), &back, q, TMvConfCtxSet{scfnom});
    EXPECT_EQ(back.Grouping, r.Grouping);
    EXPECT_EQ(back.Plant, r.Plant);
    // The last five of the 35 characters are gone, while Grouping, Plant and BusBar have to come
    // back whole, with quote, backslash, umlaut and dashes.
    EXPECT_EQ(back.Field, std::string(30, 'f'));
    EXPECT_EQ(back.BusBar, r.BusBar);
    EXPECT_EQ(back.UC, r.UC);
    EXPECT_EQ(back.INom, r.INom);
    EXPECT_EQ(back.I_95p, r.I_95p);
    EXPECT_EQ(back.Num10s, r.Num10s);
    EXPECT_EQ(back.Valid2h, r.Valid2h);
    EXPECT_EQ(back.U2HMax, r.U2HMax);
    EXPECT_EQ(c.Value("SELECT ltrsys FROM mvenrep"), "1");
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvenrep")));
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvcurrspect")));
}

// Runs the builders that both dialects share against PostgreSQL, with numbers and times picked to
// sit at the edges of their text forms.
TEST_F(LiveSQL, SharedFormsOnPostgreSQL)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    TSQLTestConn c(PostgreSQLServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLPostgre d;
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvpg"))) << c.LastError;
    ASSERT_TRUE(c.Exec("CREATE TABLE mvpg(ID INT PRIMARY KEY,Time TIMESTAMP" +
                       fmt::sprintf(d.GetCreateSQLTyp(sqlBigInt), "TSUTC") +
                       fmt::sprintf(d.GetCreateSQLTyp(sqlSingle), "Val") +
                       fmt::sprintf(d.GetCreateSQLTyp(sqlSmallInt), "RecID") +
                       fmt::sprintf(d.GetCreateSQLTyp(sqlVarChar), "Plant", 20) + ")"))
        << c.LastError;
    for (const auto& s : Split(d.GetCrtIdxRecIDTimeUTC("mvpg"), ';')) ASSERT_TRUE(c.Exec(s)) << c.LastError;
    const std::vector<double> vals = {-0.5, 1e-6, 2.5e13, 1234567.125};
    std::string ins = "INSERT INTO mvpg VALUES";
    for (size_t i = 0; i < vals.size(); ++i) {
        // The sub-second part is one nanosecond short of a full second. If the local time were
        // rounded instead of cut, the first row would read 22:13:21 and not the 22:13:20 expected
        // below.
        const int64_t loc = CBase + static_cast<int64_t>(i) * CNanoPerSec + 999999999;
        ins += d.LineStart() + d.GetIdentityVal(static_cast<uint32_t>(i + 1)) +
               d.MvTStoStrDump({loc, loc - 3600 * CNanoPerSec}) + d.FieldSepa() + TSQLMySQL::DblToPasStr(vals[i]) +
               d.FieldSepa() + std::to_string(i) + d.FieldSepa() + d.QuotedStr("a\\b'c") +
               d.LineStop(i + 1 == vals.size());
    }
    ASSERT_TRUE(c.Exec(ins)) << c.LastError;
    EXPECT_EQ(c.Value(d.GetSelectCount("mvpg")), "4");
    // the server's estimate, brought up to date by ANALYZE
    ASSERT_TRUE(c.Exec("ANALYZE mvpg")) << c.LastError;
    EXPECT_EQ(c.Value(d.GetTblRowCount("mvpg")), "4");
    EXPECT_EQ(c.Value(d.GetTblRowCntWhere("mvpg", "WHERE " + d.GetEqualStr(flPlant, "a\\b'c"))), "4");
    const auto rows = c.Rows("SELECT to_char(Time,'YYYY-MM-DD HH24:MI:SS'),TSUTC,Val FROM mvpg ORDER BY ID");
    ASSERT_EQ(rows.size(), 4u) << c.LastError;
    EXPECT_EQ(rows[0][0].toString().toStdString(), "2023-11-14 22:13:20");
    EXPECT_EQ(rows[3][0].toString().toStdString(), "2023-11-14 22:13:23");
    EXPECT_EQ(rows[0][1].toLongLong(), CBase + 999999999 - 3600 * CNanoPerSec);
    // the dialect's single type is REAL, so the values come back as singles
    EXPECT_EQ(static_cast<float>(rows[0][2].toDouble()), -0.5f);
    EXPECT_EQ(static_cast<float>(rows[1][2].toDouble()), 1e-6f);
    // 2.5e13 went in and 1e12 comes back: the number text stops at that size, so larger values are
    // not kept as they are.
    EXPECT_EQ(static_cast<float>(rows[2][2].toDouble()), 1e12f);
    // This number needs exactly the 24 bits a single has, so it comes back without rounding.
    EXPECT_EQ(static_cast<float>(rows[3][2].toDouble()), 1234567.125f);
    // The primary key and the three indexes created above. PostgreSQL folds unquoted names to
    // lower case, so its catalogue is asked for them in that form.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM pg_indexes WHERE tablename='mvpg'"), "4");
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvpg"))) << c.LastError;
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM pg_tables WHERE tablename='mvpg'"), "0");
}

// Every PostgreSQL text of the dialect runs on the server and does what its name says.
TEST_F(LiveSQL, PostgreSQLDialectOnTheServer)
{
    MV_REQUIRE_SQL_SERVER(PostgreSQLServer());
    TSQLTestConn c(PostgreSQLServer());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    TSQLPostgre d;
    d.SetSQLVer(c.Value("SHOW server_version"));
    EXPECT_FALSE(d.SQLVersion().empty());
    // The test renames its table half-way, so a run that broke off may have left either name
    // behind.
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvdia"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetDropTable("mvdia2"))) << c.LastError;
    const std::string create = d.GetCrtAutoIncTable("mvdia") + d.GetCreateTimeUTCStatus() +
                               fmt::sprintf(d.GetCreateSQLTyp(sqlVarChar), "EvSym", 8) + ",NS " + d.GetUInt32Type() +
                               ",Val " + d.GetFloatType() + ")";
    ASSERT_TRUE(c.Exec(create)) << c.LastError;
    ASSERT_TRUE(c.Exec(create)) << "IF NOT EXISTS: " << c.LastError;

    // the identity column numbers rows written with DEFAULT; after rows with their own IDs the
    // sequence is moved past them
    const auto ins = [&](const std::string& id, const std::string& sym, int64_t loc, uint32_t status, uint32_t ns) {
        // The ID text brings its own separator. TSUTC is 0 in each of these rows and Val is 1.5;
        // Time, Status, EvSym and NS are what the later checks differ in.
        return c.Exec("INSERT INTO mvdia VALUES(" + id + d.MvUnixToStrDump(loc) + ",0," + std::to_string(status) + "," +
                      d.QuotedStr(sym) + "," + std::to_string(ns) + ",1.5)");
    };
    ASSERT_TRUE(ins(d.GetInsSequence(tyData), "dip_1", CBase, 0, 0)) << c.LastError;
    ASSERT_TRUE(ins(d.GetTblSequence("mvdia"), "swell", CBase + CNanoPerSec, 1, 999999999)) << c.LastError;
    ASSERT_TRUE(ins(d.GetIdentityVal(10), "DIP", CBase + 2 * CNanoPerSec, 3, 0)) << c.LastError;
    // Writing ID 10 by hand does not move the sequence, which would go on with 3 and later run
    // into the 10. After this step the next row gets 11.
    ASSERT_TRUE(c.Exec(d.GetSequenceUpgrade("mvdia", "ID"))) << c.LastError;
    ASSERT_TRUE(ins(d.GetInsSequence(tyData), "a\\b", CBase + 3 * CNanoPerSec, 0, 0)) << c.LastError;
    EXPECT_EQ(c.Value("SELECT string_agg(CAST(ID AS TEXT),',' ORDER BY ID) FROM mvdia"), "1,2,10,11");
    // backslashes are stored as they stand
    EXPECT_EQ(c.Value("SELECT EvSym FROM mvdia WHERE ID=11"), "a\\b");
    // Only EvSym is given, so the other columns take their defaults: ID becomes 12, Time the first
    // day of 2000, and NS stays null. The checks further down count on this row.
    ASSERT_TRUE(c.Exec("INSERT INTO mvdia(EvSym) VALUES(" + d.QuotedStr(d.OpBackSlash("c\\d")) + ")")) << c.LastError;
    EXPECT_EQ(c.Value("SELECT EvSym FROM mvdia WHERE ID=12"), "c\\d");
    EXPECT_EQ(c.Value("SELECT to_char(Time,'YYYY-MM-DD') FROM mvdia WHERE ID=12"), "2000-01-01");

    // searching, lists, bit masks, the LIKE escape
    EXPECT_EQ(Count(c, d.GetSearchStr(flEvSym, "DIP", "=1"), "mvdia"), 2);
    // "ip" at the second place fits dip_1 and DIP, but only DIP equals "dip" when case is ignored,
    // so one row is left.
    EXPECT_EQ(Count(c, d.GetSearchStr(flEvSym, "ip", "=2") + " " + d.OpAnd() + " " + d.GetSameText(flEvSym, "dip"),
                    "mvdia"), 1);
    EXPECT_EQ(Count(c, "1=1 " + d.GetAndInCmd(flEvSym, TStringList{"SWELL", "dip"}), "mvdia"), 2);
    // The Status values are 0, 1, 3, 0 and, for row 12, the default 0. 3 AND 2 is 2, so row 10
    // counts; 0 OR 4 is 4, so rows 1, 11 and 12 count. Row 2 fails both, as 1 AND 2 is 0 and 1 OR
    // 4 is 5.
    EXPECT_EQ(Count(c, d.GetBitx32AndCmd("Status", 2) + "=2 " + d.OpOr() + " " + d.GetBitx32OrCmd("Status", 4) + "=4",
                    "mvdia"), 4);
    EXPECT_EQ(Count(c, d.GetSQLENSymStr(evVD), "mvdia"), 1);

    // date arithmetic: seconds since 1970 of the local stamp, one second added where NS overflowed
    EXPECT_EQ(c.Value("SELECT " + d.GetDiffInSecs("Time", d.GetUnixZero(), "+0", "") + " FROM mvdia WHERE ID=1"),
              std::to_string(CBase / CNanoPerSec));
    // Row 10 lies 2 seconds after the base and has Status 3. The zone offset passed is 0, so the
    // whole hour taken off comes from the summer mark in Status.
    EXPECT_EQ(c.Value("SELECT " + d.GetDiffInSecsUpdate("Time", d.GetUnixZero(), d.GetSoWiOffset("Status", 0), "") +
                      " FROM mvdia WHERE ID=10"),
              std::to_string(CBase / CNanoPerSec + 2 - 3600));
    ASSERT_TRUE(c.Exec(d.AddOneSecond("mvdia", "NS", "", 999999999))) << c.LastError;
    // Row 2 stood at 22:13:21 with NS at the limit, so it moves to 22:13:22 and NS starts again at
    // 0.
    EXPECT_EQ(c.Value("SELECT to_char(Time,'HH24:MI:SS')||'/'||NS FROM mvdia WHERE ID=2"), "22:13:22/0");

    // the catalogue
    bool listed = false;
    for (const auto& row : c.Rows(d.GetTableNames())) listed |= row[0].toString() == "mvdia";
    EXPECT_TRUE(listed) << c.LastError;
    // No index statement ran in this test, so the primary key is the only one.
    EXPECT_EQ(c.Rows(d.GetIndexNames("mvdia")).size(), 1u) << c.LastError;
    std::vector<std::string> cols;
    for (const auto& row : c.Rows(d.GetFieldNames("mvdia"))) cols.push_back(row[0].toString().toStdString());
    EXPECT_EQ(cols, (std::vector<std::string>{"id", "time", "tsutc", "status", "evsym", "ns", "val"}));
    TQtQuery q(c.Db());
    q.Open(d.GetMetaData("mvdia"));
    std::vector<std::string> types, exch;
    // Both calls read the row the query stands on, so they have to come before Next.
    for (; !q.Eof(); q.Next()) {
        types.push_back(d.GetColType(q));
        exch.push_back(d.GetColTypeExchange(q));
    }
    // PostgreSQL has no unsigned 32-bit type, so Status and NS are bigint. The second list holds
    // the exchange names: the time stamp, the text and the single type are renamed, bigint stays.
    EXPECT_EQ(types, (std::vector<std::string>{"INT", "timestamp without time zone", "bigint", "bigint",
                                               "character varying(8)", "bigint", "real"}));
    EXPECT_EQ(exch, (std::vector<std::string>{"INT", "TIMESTAMP", "bigint", "bigint", "VARCHAR(8)", "bigint",
                                              "SINGLE"}));

    // changes of the table
    ASSERT_TRUE(c.Exec(d.ExtendVarChar("mvdia", "EvSym", 40))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.ExtendNSInt64("mvdia", "Val"))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetRenameColumn("mvdia", "NS", "NS2", ""))) << c.LastError;
    ASSERT_TRUE(c.Exec(d.GetRenameTable("mvdia", "mvdia2"))) << c.LastError;
    // The table has already moved to its new name, so this rename finds nothing and still must not
    // fail.
    ASSERT_TRUE(c.Exec(d.GetRenameTable("mvdia", "mvdia3"))) << "IF EXISTS: " << c.LastError;
    EXPECT_EQ(c.Value("SELECT data_type||character_maximum_length FROM information_schema.columns WHERE "
                      "table_name='mvdia2' AND column_name='evsym'"),
              "character varying40");
    EXPECT_EQ(c.Value("SELECT data_type FROM information_schema.columns WHERE table_name='mvdia2' AND "
                      "column_name='val'"),
              "bigint");
    // COUNT of a column leaves out nulls. Row 12 was written without NS, so 4 of the 5 rows count
    // here.
    EXPECT_EQ(c.Value("SELECT COUNT(NS2) FROM mvdia2"), "4");
    ASSERT_TRUE(c.Exec("ANALYZE mvdia2")) << c.LastError;
    EXPECT_EQ(c.Value(d.GetTblRowCount("mvdia2")), "5");
    EXPECT_EQ(c.Rows("SELECT ID FROM mvdia2 ORDER BY " + d.GetRandom()).size(), 5u);
    bool status = false;
    for (const auto& row : c.Rows(d.GetDBStatus())) status |= row[0].toString() == "mvdia2";
    EXPECT_TRUE(status) << c.LastError;
    EXPECT_TRUE(c.Exec(d.GetDropTable("mvdia2"))) << c.LastError;
}

// Statements sent ahead of their answers in a transaction: a run far beyond the sockets' buffers
// goes whole; a statement the server refuses midway is the failure told (not one of those after
// it), the statement that would have waited for it runs nothing, and a rollback leaves no row of
// the run; outside a transaction each statement is answered before the next goes; a query after a
// run reads what the run wrote; a connection closed under a run loses the run, and says so.
namespace {
// The parameter is the kind of server, so each test below runs once per kind.
class LiveSQLAhead : public ::testing::TestWithParam<TSQLKind> {};
} // namespace

TEST_P(LiveSQLAhead, RunsGoWholeOrTellTheFirstRefusal)
{
    MV_REQUIRE_SQL_SERVER(GetParam().server());
    TSQLTestConn c(GetParam().server());
    ASSERT_TRUE(c.IsOpen()) << c.LastError;
    const bool maria = std::string(GetParam().name) == "mariadb";
    ASSERT_TRUE(c.Exec("DROP TABLE IF EXISTS mvahead")) << c.LastError;
    ASSERT_TRUE(c.Exec("CREATE TABLE mvahead(ID INT PRIMARY KEY, Txt VARCHAR(4000))")) << c.LastError;
    // q and c work on the same connection, so counting through c happens in the same session, and
    // inside an open transaction it would see that transaction's rows.
    TQtSQLQuery q(c.Db());
    const std::string pad(3000, 'x');
    auto insert = [&](int id) { return fmt::format("INSERT INTO mvahead(ID,Txt) VALUES ({},'{}')", id, pad); };
    auto count = [&] { return c.Value("SELECT COUNT(*) FROM mvahead"); };
    // The wording tells which failure was reported. PostgreSQL answers the statements after a
    // refused one with a different message about the aborted transaction, so finding this text
    // means the first refusal was kept.
    const std::string refused = maria ? "Duplicate entry '7'" : "duplicate key value";

    // 4,000 statements of 3 KB: 12 MB sent while the answers come back, every one ahead of its
    // answer, many of them waiting for their answers at once
    q.ExecSQL("BEGIN");
    for (int id = 1; id <= 4000; ++id) q.ExecSQLAhead(insert(id));
    q.ExecSQL("COMMIT");
    EXPECT_EQ(count(), "4000");
    // Each of the 4000 inserts has to have gone ahead; BEGIN and COMMIT go through ExecSQL and are
    // not counted.
    EXPECT_EQ(q.SentAhead(), 4000u);
    EXPECT_GE(q.MostUnanswered(), 10u);

    struct TCase {
        const char* Name;
        int RefusedAt;   // the statement that repeats ID 7
        bool ThenWait;   // WaitAhead, else the next ExecSQL
    };
    const TCase cases[] = {{"refused first, told by the wait", 1, true},
                           {"refused midway, told by the statement after", 2500, false},
                           {"refused last, told by the wait", 3000, true}};
    for (const TCase& k : cases) {
        SCOPED_TRACE(k.Name);
        q.ExecSQL("BEGIN");
        std::string told;
        try {
            // The IDs run from 10001 to 13000, apart from the one place that repeats 7, which the
            // first run has committed. The loop stands inside the try as well, so a refusal that
            // already shows while later statements are being sent is caught too.
            for (int n = 1; n <= 3000; ++n) q.ExecSQLAhead(insert(n == k.RefusedAt ? 7 : 10000 + n));
            if (k.ThenWait) q.WaitAhead();
            else q.ExecSQL("INSERT INTO mvahead(ID,Txt) VALUES (99999,'after')");
        } catch (const ESQLError& e) {
            told = e.what();
        }
        // If nothing was thrown, the text is empty and this fails.
        EXPECT_NE(told.find(refused), std::string::npos) << told;
        // MariaDB undoes just the refused statement, so the other rows of the run go away only
        // through this rollback. PostgreSQL accepts nothing else on the connection until the
        // transaction has ended.
        q.ExecSQL("ROLLBACK");
        EXPECT_EQ(count(), "4000");
        EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvahead WHERE ID=99999"), "0");
    }

    // outside a transaction: answered one by one, the refusal at once, the rows before it kept
    const size_t ahead = q.SentAhead();
    q.ExecSQLAhead(insert(5001));
    EXPECT_THROW(q.ExecSQLAhead(insert(7)), ESQLError);
    // 5001 was kept on its own, without a commit, and the refused statement added nothing: 4000 +
    // 1.
    EXPECT_EQ(count(), "4001");
    EXPECT_EQ(q.SentAhead(), ahead) << "sent ahead outside a transaction";

    // a query after a run reads what the run wrote
    q.ExecSQL("BEGIN");
    for (int id = 6001; id <= 6100; ++id) q.ExecSQLAhead(insert(id));
    q.Open("SELECT COUNT(*) FROM mvahead");
    // 4001 rows from before plus the 100 of this run, read before the commit.
    EXPECT_EQ(q.FieldAsString(0), "4101");
    q.ExecSQL("COMMIT");

    // a connection closed while a run waits for its answers: the run is told lost, nothing is
    // touched of the handle that went with it
    {
        // A connection of its own, as it is closed on purpose and c is still needed for the check
        // and the clean-up.
        TSQLTestConn closed(GetParam().server());
        ASSERT_TRUE(closed.IsOpen()) << closed.LastError;
        TQtSQLQuery cq(closed.Db());
        cq.ExecSQL("BEGIN");
        cq.ExecSQLAhead(insert(7001));
        closed.Db().close();
        EXPECT_THROW(cq.WaitAhead(), ESQLError);
    }
    // The transaction was never committed, so its row is not visible to another connection.
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvahead WHERE ID=7001"), "0");
    EXPECT_TRUE(c.Exec("DROP TABLE mvahead")) << c.LastError;
}

// A run that nobody waits for, its query dropped with the run on: what the server said reaches
// nobody, so the destructor says it (a refusal among the answers named), and a test build stops
// there.
TEST_P(LiveSQLAhead, ARunNobodyWaitsForIsLoud)
{
    MV_REQUIRE_SQL_SERVER(GetParam().server());
    const std::string refused = std::string(GetParam().name) == "mariadb" ? "Duplicate entry '7'" : "duplicate key value";
    {
        // The block closes this connection before the child processes are forked, so they do not
        // inherit an open one. The row with ID 7 stays and causes the refusal later.
        TSQLTestConn c(GetParam().server());
        ASSERT_TRUE(c.IsOpen()) << c.LastError;
        ASSERT_TRUE(c.Exec("DROP TABLE IF EXISTS mvaheadlost")) << c.LastError;
        ASSERT_TRUE(c.Exec("CREATE TABLE mvaheadlost(ID INT PRIMARY KEY)")) << c.LastError;
        ASSERT_TRUE(c.Exec("INSERT INTO mvaheadlost(ID) VALUES (7)")) << c.LastError;
    }
    // (forked where it stands: the child opens a connection of its own)
    const std::string style = GTEST_FLAG_GET(death_test_style);
    // In the "fast" style the child is forked on the spot and goes on from there. The setting is
    // global to the test program, so the former one is put back after the loop.
    GTEST_FLAG_SET(death_test_style, "fast");
    for (const bool refusal : {true, false}) {
        SCOPED_TRACE(refusal ? "a refusal among the answers" : "every statement went");
        // The child ends its block without WaitAhead, so lq is destroyed before its connection
        // with two statements still unanswered. Nothing is committed there, and each round
        // therefore finds just ID 7 in the table. The expected text is a regular expression
        // matched against the child's error output, hence the escaped brackets.
        EXPECT_DEATH(
            {
                TSQLTestConn lost(GetParam().server());
                TQtSQLQuery lq(lost.Db());
                lq.ExecSQL("BEGIN");
                lq.ExecSQLAhead(refusal ? "INSERT INTO mvaheadlost(ID) VALUES (7)" : "INSERT INTO mvaheadlost(ID) VALUES (8)");
                lq.ExecSQLAhead("INSERT INTO mvaheadlost(ID) VALUES (9)");
            },
            "a run of 2 statement\\(s\\) sent ahead was never waited for: " + (refusal ? "the server refused: .*" + refused : std::string("all went")));
    }
    GTEST_FLAG_SET(death_test_style, style);
    // a run ended by an exception on its way is left to it: nothing stops there
    TSQLTestConn c(GetParam().server());
    // Here eq is destroyed while the exception passes through, with a refused statement still
    // unreported. The test process itself has to survive this, as no child is forked.
    try {
        TQtSQLQuery eq(c.Db());
        eq.ExecSQL("BEGIN");
        eq.ExecSQLAhead("INSERT INTO mvaheadlost(ID) VALUES (7)");
        throw std::runtime_error("the caller's own failure");
    } catch (const std::runtime_error&) {
    }
    // The transaction that eq began is still open on this connection, and after the refusal
    // PostgreSQL would turn down the count that follows.
    EXPECT_TRUE(c.Exec("ROLLBACK")) << c.LastError;
    EXPECT_EQ(c.Value("SELECT COUNT(*) FROM mvaheadlost"), "1");
    EXPECT_TRUE(c.Exec("DROP TABLE mvaheadlost")) << c.LastError;
}

// The kind's name becomes the end of the test name, so it must be unique and made of letters,
// digits or underscores.
INSTANTIATE_TEST_SUITE_P(Servers, LiveSQLAhead, ::testing::ValuesIn(SQLKinds()),
                         [](const auto& i) { return std::string(i.param.name); });

