// The texts of the dialect object's builders, in the MySQL form and, where it differs, the CSV form.
#include "SQLRecords.h"
#include "SQLunit.h"
#include "support/MvSQLCases.h"

#include "MvDateTime.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <charconv>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <set>
#include <sstream>
#include <typeinfo>

using namespace mv;
using mv::test::ExpectCases;

namespace {

// Global switches the builders read, restored after each test.
class SQLBuilders : public ::testing::Test {
protected:
    void SetUp() override
    {
        // The whole structure is copied, but TearDown puts back InnoDB, UniLoad and FS one by one;
        // a test that changes another switch has to add it there.
        FSaved = FGlobal;
        TM.SetZoneName("Europe/Berlin");
    }
    void TearDown() override
    {
        FGlobal.InnoDB = FSaved.InnoDB;
        FGlobal.UniLoad = FSaved.UniLoad;
        FGlobal.FS = FSaved.FS;
        TM.SetZoneName("");
        SetUserFormatSettings(TFormatSettings::Invariant());
    }
    // gtest makes a new fixture object for each test, so a version, database name or callback set
    // on these two does not reach the next test. Neither has a server version to begin with.
    TSQLMySQL my;
    TSQLCSV csv;

private:
    TGlobalInfo FSaved;
};

// With .999999999 of a second, rounding would show as 22:13:21, so the texts below prove that the
// fraction is cut.
constexpr int64_t CStamp = 1700000000999999999;  // 2023-11-14 22:13:20 and a fraction

} // namespace

// --- the object model ---

TEST_F(SQLBuilders, FactoryPicksTheDialectByProviderNameInAnyCase)
{
    // Names are compared whole and in any case: "Oracle " with a blank at its end, the empty name
    // and SQLite fit none of the others and get the MySQL dialect.
    const std::vector<std::pair<std::string, const std::type_info*>> cases = {
        {"ORACLE", &typeid(TSQLOracle)},        {"oRaClE", &typeid(TSQLOracle)},
        {"PostgreSQL", &typeid(TSQLPostgre)},   {"POSTGRESQL", &typeid(TSQLPostgre)},
        {"SQL Server", &typeid(TSQLMSSQL)},     {"sql server", &typeid(TSQLMSSQL)},
        {"MySQL", &typeid(TSQLMySQL)},          {"SQLite", &typeid(TSQLMySQL)},
        {"", &typeid(TSQLMySQL)},               {"Oracle ", &typeid(TSQLMySQL)},
    };
    for (const auto& [name, type] : cases) {
        CreateSQLSyntax(name);
        ASSERT_TRUE(SQLSyntax) << name;
        const TSQLMySQL& made = *SQLSyntax;
        EXPECT_EQ(typeid(made), *type) << name;
    }
    CreateSQLSyntax("oracle");
    EXPECT_TRUE(SQLSyntax->IsOracle());
    EXPECT_FALSE(SQLSyntax->IsPostgre() || SQLSyntax->IsMSSQL() || SQLSyntax->IsMySQL());
    CreateSQLSyntax("postgresql");
    EXPECT_TRUE(SQLSyntax->IsPostgre());
    CreateSQLSyntax("Sql Server");
    EXPECT_TRUE(SQLSyntax->IsMSSQL());
    // SQLSyntax is a global that TearDown does not touch, so the object is released here.
    SQLSyntax.reset();
}

// The same calls frame a row for SQL and for CSV: LineStart, values joined by FieldSepa, LineStop,
// LineSepa. Two values a and b come out as (a,b), in the one and as a;b in the other. Time texts
// keep their quotes in both.
TEST_F(SQLBuilders, CsvRowsUseSemicolonsAndNoBrackets)
{
    ExpectCases({
        {csv.FieldSepa(), ";"},
        {csv.LineStart(), ""},
        {csv.LineStop(false), ""},
        {csv.LineStop(true), ""},
        {csv.LineSepa(), "\n"},
        {my.FieldSepa(), ","},
        {my.LineStart(), "("},
        {my.LineStop(false), "),"},
        {my.LineStop(true), ");"},
        {my.LineSepa(), "\n"},
        {csv.MvTStoStrDump({CStamp, 5}), "'2023-11-14 22:13:20';5"},
        {csv.GetIdentityVal(42), "42;"},
        {csv.GetTblSequence("t"), "0;"},
        {GetMviKSQLInfoNam(sqlToDesktop), "ToDesktop"},
        {GetMviKSQLInfoNam(sqlViaUniDumpAbort), "ViaUniDumpAbort"},
    });
}

TEST_F(SQLBuilders, ServerVersionSetsTheFlags)
{
    // num packs the version into 32 bits, one byte each for major, minor and patch and a low byte
    // of 0: 10.6.12 gives 0x0A, 0x06, 0x0C, 0x00. v55 means 5.5 or later, so 8.0.32 has it and
    // 5.4.99 does not; 5.300.0 has it because 300 is 0x12C and keeps 0x2C, which is 44.
    struct V {
        std::string text;
        uint32_t num;
        bool maria, v55, v4;
    };
    const std::vector<V> cases = {
        {"8.0.32", 0x08002000, false, true, false},
        {"10.6.12-MariaDB-log", 0x0A060C00, true, true, false},
        {"5.1.73", 0x05014900, false, false, false},
        {"5.5.62", 0x05053E00, false, true, false},
        {"5.4.99", 0x05046300, false, false, false},
        {"4.1.22", 0x04011600, false, false, true},
        {"  10.11.19-MariaDB-0+deb12u1 ", 0x0A0B1300, true, true, false},
        {"unknown", 0, false, false, false},
        // a fourth field is ignored; a field keeps its low 8 bits
        {"5.7.44.1", 0x05072C00, false, true, false},
        {"5.300.0", 0x052C0000, false, true, false},
    };
    for (const auto& c : cases) {
        TSQLMySQL s;
        s.SetSQLVer(c.text);
        EXPECT_EQ(s.CurrMySQL().vaUInt32, c.num) << c.text;
        EXPECT_EQ(s.IsMaria(), c.maria) << c.text;
        EXPECT_EQ(s.IsMySQL_V5_5(), c.v55) << c.text;
        EXPECT_EQ(s.IsMySQL_V4(), c.v4) << c.text;
        EXPECT_TRUE(s.IsMySQL());
    }
    TSQLMySQL s;
    s.SetSQLVer(" 0.0.1 ");
    EXPECT_TRUE(s.IsCustomerDB());
    EXPECT_EQ(s.SQLVersion(), "0.0.1");
    s.SetSQLHost("  db.local ");
    EXPECT_EQ(s.SQLHost(), "db.local");
}

// --- literals, row framing, time expressions ---

TEST_F(SQLBuilders, TimeStampLiteralsCutTheFraction)
{
    // Off, the Vari builders give the same quoted literal as the Dump ones; on, they give the
    // TS(...) form of Load and no opening bracket. The switch is read at each call, so one object
    // serves both halves.
    FGlobal.UniLoad = false;
    const TMvTimeStamp ts{CStamp, 1699996400000000123};
    // 02:30 on 31 March 2024 does not exist in Berlin, where clocks went from 02:00 to 03:00; it
    // is written as given, so DTToSQLStr does no zone conversion. Its 999 milliseconds are
    // dropped, while the UTC half of ts keeps its nanoseconds.
    ExpectCases({
        {my.MvUnixToStrDump(CStamp), "'2023-11-14 22:13:20'"},
        {my.MvUnixToStrLoad(CStamp), "TS(20231114221320)"},
        {my.MvUnixToStrVari(CStamp), "'2023-11-14 22:13:20'"},
        {my.MvUnixToStrDump(0), "'1970-01-01 00:00:00'"},
        {my.MvUnixToStrDump(951782400LL * CNanoPerSec), "'2000-02-29 00:00:00'"},
        {my.MvTStoStrDump(ts), "'2023-11-14 22:13:20',1699996400000000123"},
        {my.MvTStoStrVari(ts), "'2023-11-14 22:13:20',1699996400000000123"},
        {my.DTToSQLStr(EncodeDateTime(2024, 3, 31, 2, 30, 0, 999)), "'2024-03-31 02:30:00'"},
        {my.GetUnixZero(), "'1970-01-01'"},
        {my.LineStartVari(), "("},
    });
    FGlobal.UniLoad = true;
    ExpectCases({
        {my.MvUnixToStrVari(CStamp), "TS(20231114221320)"},
        {my.MvTStoStrVari(ts), "TS(20231114221320),1699996400000000123"},
        {my.LineStartVari(), ""},
    });
}

TEST_F(SQLBuilders, TimeRangeConditions)
{
    // DTToSQLStr and UTCToSQLStr are open at the start and closed at the end, so adjoining ranges
    // meet without sharing a row; MvUnixToSQLRegion includes both ends. MvDataSQLStr tests
    // overlap: a data table counts when it starts before the range ends and stops after the range
    // begins.
    const TDateTime d1 = EncodeDateTime(2024, 1, 2, 3, 4, 5, 0);
    const TDateTime d2 = EncodeDateTime(2024, 1, 3, 0, 0, 0, 0);
    const std::string tomorrow = my.DTToSQLStr(DateOf(TM.Now()) + 1);
    ExpectCases({
        {my.MvUnixToSQLRegion(CStamp, CStamp + 60 * CNanoPerSec),
         "Time>='2023-11-14 22:13:20' && Time<='2023-11-14 22:14:20'"},
        {my.DTToSQLStr(d1, d2), "Time>'2024-01-02 03:04:05' && Time<='2024-01-03 00:00:00'"},
        {my.DTToSQLStr("a.", d1, d2), "a.Time>'2024-01-02 03:04:05' && a.Time<='2024-01-03 00:00:00'"},
        {my.UTCToSQLStr(-1, 1700000000000000000), "TSUTC>-1 && TSUTC<=1700000000000000000"},
        {my.MvDataSQLStr(d1, d2), "StartDT<'2024-01-03 00:00:00' && StopDT>'2024-01-02 03:04:05'"},
        {my.DTInvalidStr(), "Time<='2000-01-01 00:00:00' || Time>=" + tomorrow},
        {my.GetDeleteInvalidRows("p1"), "DELETE FROM p1 WHERE " + my.DTInvalidStr()},
    });
}

TEST_F(SQLBuilders, TimeArithmetic)
{
    // Bit 0 of the flag column takes an hour off; the other bits are added as nanoseconds. With
    // Flg=5 and offset 0, GetUTCUpdateCalc subtracts (5 & 1) * 3600 s, multiplies by 1e9 and adds
    // 5 & 4294967294 = 4. That mask is a 32-bit number without its lowest bit. The offset stands
    // in brackets so that a negative one, as in +(-3600), stays plain to read for the server.
    ExpectCases({
        {my.GetSoWiOffset("Flg", 3600), "+(3600)-(Flg & 1) * 3600"},
        {my.GetDiffInSecs("a", "b", "+1", "X"), "UNIX_TIMESTAMP(a)-UNIX_TIMESTAMP(b)+1 X"},
        {my.GetDiffInSecsUpdate("a", "b", "+1", "X"), "(UNIX_TIMESTAMP(a)+1) X"},
        {my.GetDiffSubSecsCmd("t", "Flg", "Time", "x", -3600),
         "SELECT Time,Flg,((UNIX_TIMESTAMP(Time)+(-3600)-(Flg & 1) * 3600) ) UTCSEC FROM t"},
        {my.GetUTCUpdateCalc("Flg", "Time", "", 0),
         "((UNIX_TIMESTAMP(Time)+(0)-(Flg & 1) * 3600) )*1000000000+(Flg & 4294967294)"},
        {my.AddOneSecond("t", "ns", "", 5), "UPDATE t SET Time=DATE_ADD(Time,INTERVAL 1 SECOND),ns=0  WHERE ns=5"},
        {my.AddOneSecond("t", "ns", ",x=1", 4294967295u),
         "UPDATE t SET Time=DATE_ADD(Time,INTERVAL 1 SECOND),ns=0 ,x=1 WHERE ns=4294967295"},
    });
}

TEST_F(SQLBuilders, NumbersAreWrittenWithAPointWhateverTheLocale)
{
    // Both settings get the decimal comma, which would break a list of values: 2,5 reads as two of
    // them. The builders have to write 2.5 regardless.
    SetUserFormatSettings(TFormatSettings::German());
    FGlobal.FS = TFormatSettings::German();
    // NaN and infinity, which have no number literal in SQL, become 0, and values beyond 1e12 in
    // size are held at that limit with their sign: -2.5e13 gives -1000000000000. Minus zero loses
    // its sign. A single is widened to double first, so 0.1f shows 15 digits, 0.100000001490116.
    const double inf = std::numeric_limits<double>::infinity();
    ExpectCases({
        {TSQLMySQL::DblToPasStr(std::nan("")), "0"},
        {TSQLMySQL::DblToPasStr(inf), "0"},
        {TSQLMySQL::DblToPasStr(-inf), "0"},
        {TSQLMySQL::DblToPasStr(2.5e13), "1000000000000"},
        {TSQLMySQL::DblToPasStr(-2.5e13), "-1000000000000"},
        {TSQLMySQL::DblToPasStr(-0.5), "-0.5"},
        {TSQLMySQL::DblToPasStr(1e-6), "1E-6"},
        {TSQLMySQL::DblToPasStr(0.0001), "0.0001"},
        {TSQLMySQL::DblToPasStr(1234567.125), "1234567.125"},
        {TSQLMySQL::DblToPasStr(-0.0), "0"},
        {TSQLMySQL::SglToPasStr(0.1f), "0.100000001490116"},
        {TSQLMySQL::SglToPasStr(std::nanf("")), "0"},
        {TSQLMySQL::SglToPasStr(3e13f), "1000000000000"},
        {TSQLMySQL::SglToPasStr(230.5f), "230.5"},
        {my.GetNatLoga(2.5), "LN(2.5)"},
    });
}

// PostgreSQL's REAL columns read a row's text in single precision: its short text of a value must
// read back as the very number the 15 digits of the widened value give, bit for bit.
TEST_F(SQLBuilders, PostgreSQLSinglesReadBackAsTheFifteenDigitTextDoes)
{
    TSQLPostgre pg;
    auto pgText = [&pg](float v) {
        std::string s;
        pg.AppendSgl(s, v);
        return s;
    };
    const float inf = std::numeric_limits<float>::infinity();
    ExpectCases({
        {pgText(0.1f), "0.1"},
        {pgText(230.5f), "230.5"},
        {pgText(-1e-6f), "-1E-6"},
        {pgText(3.4e-20f), "3.4E-20"},
        {pgText(1e11f), "1E11"},
        {pgText(3e13f), "1000000000000"},
        {pgText(-3e13f), "-1000000000000"},
        {pgText(-0.0f), "0"},
        {pgText(std::nanf("")), "0"},
        {pgText(inf), "0"},
    });
    // MariaDB keeps the 15 digits
    std::string my15;
    my.AppendSgl(my15, 0.1f);
    EXPECT_EQ(my15, "0.100000001490116");
    // every exponent, mantissas spread over their range, both signs; denormals included
    uint32_t bits = 1, checked = 0;
    // Unsigned arithmetic wraps modulo 2^32, so this generator gives the same bit patterns in each
    // run; with this multiplier and an odd increment no pattern repeats within 2^32 steps.
    for (int i = 0; i < 400000; ++i) {
        bits = bits * 1664525u + 1013904223u;
        float v;
        std::memcpy(&v, &bits, sizeof v);
        if (!std::isfinite(v) || std::fabs(v) > 1e12f) continue;
        const std::string shortText = pgText(v);
        const std::string longText = TSQLMySQL::SglToPasStr(v);
        float a = 0, b = 0;
        // Reading straight into a float imitates a REAL column, which rounds the decimal text once
        // to single precision; from_chars ignores the locale.
        std::from_chars(shortText.data(), shortText.data() + shortText.size(), a);
        std::from_chars(longText.data(), longText.data() + longText.size(), b);
        uint32_t ab, bb;
        std::memcpy(&ab, &a, sizeof ab);
        std::memcpy(&bb, &b, sizeof bb);
        ASSERT_EQ(ab, bb) << shortText << " against " << longText;
        ++checked;
    }
    // About 65 percent of the patterns pass the filter, some 260000; the floor shows that the loop
    // did compare and did not skip nearly everything.
    EXPECT_GT(checked, 100000u);
}

TEST_F(SQLBuilders, TextsAreEscapedByTheDialectsLiteral)
{
    TSQLPostgre pg;
    TSQLOracle ora;
    TSQLMSSQL ms;
    // MySQL takes a backslash inside a literal as an escape, so my doubles it along with the
    // quote; otherwise the backslash of "end\" would swallow the closing quote. The PostgreSQL,
    // Oracle and SQL Server dialects double the quote alone. The text stops at a zero byte, and a
    // given length counts characters: 3 of "äöüx" are six bytes. CleanUpCSVSymb drops the unit in
    // brackets, blanks and signs.
    ExpectCases({
        {my.QuotedStr("it's"), "'it''s'"},
        {my.QuotedStr("a\\b"), "'a\\\\b'"},
        {my.QuotedStr("x'; DROP TABLE y; --"), "'x''; DROP TABLE y; --'"},
        {my.QuotedStr("end\\"), "'end\\\\'"},
        {my.QuotedStr(std::string("ab\0cd", 5)), "'ab'"},
        {my.QuotedStr("äöüx", 3), "'äöü'"},
        {my.QuotedStr("\xF0\x9F\x98\x80z", 1), "'\xF0\x9F\x98\x80'"},
        {my.QuotedStr(""), "''"},
        {csv.QuotedStr("a'b"), "'a''b'"},
        {pg.QuotedStr("a\\'b"), "'a\\''b'"},
        {ora.QuotedStr("a\\'b"), "'a\\''b'"},
        {ms.QuotedStr("a\\'b"), "'a\\''b'"},
        {my.OpBackSlash("a\\b\\\\"), "a\\\\b\\\\\\\\"},
        {TSQLMySQL::CleanUpCSVSymb("U L1 [V]"), "UL1"},
        {TSQLMySQL::CleanUpCSVSymb("abc_"), "abc"},
        {TSQLMySQL::CleanUpCSVSymb("a_b_"), "a_b_"},
        {TSQLMySQL::CleanUpCSVSymb("Ä-x;'y"), "xy"},
        {TSQLMySQL::CleanUpCSVSymb("[V]"), ""},
    });
}

// --- conditions and column lists ---

TEST_F(SQLBuilders, ColumnListsAndComparisons)
{
    // An empty list or text gives no condition at all instead of IN(), which the servers refuse,
    // so the caller's statement stays valid and unfiltered.
    const TStringList empty;
    const TStringList two{"AB", "c'd"};
    // GetStdFldStr writes columns in the set's own order, not in the order they are listed. For
    // Stat and TabName the value alone is lowered; for Plant, GetEqualStr compares exactly and
    // GetCompareStr puts LCase around the column. Lowering the value touches A to Z only: "ÄbC"
    // becomes "Äbc".
    ExpectCases({
        {TSQLMySQL::GetStdFldStr({flTSUTC, flID, flTime}), "ID,Time,TSUTC"},
        {TSQLMySQL::GetStdFldStr("a.", {flTSUTC, flID, flTime}), "a.ID,a.Time,a.TSUTC"},
        {TSQLMySQL::GetStdFldStr(TStdFldSet{}), ""},
        {my.GetEqualStr(flStat, "AbC"), "Stat='abc'"},
        {my.GetEqualStr(flFileName, "A.CSV"), "FileName='a.csv'"},
        {my.GetEqualStr(flPlant, "AbC"), "Plant='AbC'"},
        {my.GetEqualStr(flPlant, "x'; DROP TABLE y; --"), "Plant='x''; DROP TABLE y; --'"},
        {my.GetCompareStr(flPlant, "AbC"), "LCase(Plant)='abc'"},
        {my.GetCompareStr(flTabName, "AbC"), "TabName='abc'"},
        {my.GetCompareStr(flFileName, "AbC"), "LCase(FileName)='abc'"},
        {my.GetSameText(flField, "ÄbC"), "LCase(Field)='Äbc'"},
        {my.GetEqualRela(flStat, "X", false), "Stat<>'x'"},
        {my.GetEqualRela(flPlant, "X", true), "Plant='x'"},
        {my.GetLikeStr(flTabName, "p1_"), "TabName LIKE 'p1_%'"},
        {my.GetLikeStr(flTabName, "o'"), "TabName LIKE 'o''%'"},
        {my.GetSearchStr(flEvSym, "DIP", "=1"), "LOCATE('dip',LCASE(EvSym)) =1"},
        {my.GetDelimitedText(two), "'AB','c''d'"},
        {my.GetDelimitedText(empty), ""},
        {my.GetAndInCmd(flStat, empty), ""},
        {my.GetAndInCmd(flStat, std::string()), ""},
        {my.GetAndInCmd(flStat, two), "&& (LCase(TRIM(Stat)) IN('ab','c''d'))"},
        {TSQLMySQL::ChkProgNam("12345678901234567890"), "123456789012"},
        {TSQLMySQL::ChkLength("äbc", 2), "äb"},
        {TSQLMySQL::ChkLength("abc", 0), ""},
        {TSQLMySQL::GetItmVal(std::string(2500, 'x')), std::string(2000, 'x')},
        {my.OpAnd(), "&&"},
        {my.OpOr(), "||"},
        {my.LikeUnderscore(), "\\_%"},
        {my.GetLCaseCmd(), "LCase"},
    });
}

TEST_F(SQLBuilders, EventGroupsAndFlagMasks)
{
    // In LIKE a bare underscore matches any character, so it is escaped: 'dip\_%' finds dip_l1 but
    // not dipx1. Groups such as evFC are a single symbol and use =. The 64-bit mask is written
    // unsigned, not as -1. GetFlagMaskAnd gives ls4L3x1p the mask of ls4Ltr, and ls3Ltr one of its
    // own.
    ExpectCases({
        {my.GetSQLENSymStr(evFC), "EvSym='fc'"},
        {my.GetSQLENSymStr(evUU), "EvSym='uu'"},
        {my.GetSQLENSymStr(evVD), "(EvSym LIKE 'dip\\_%')"},
        {my.GetSQLENSymStr(evINT), my.GetSQLENSymStr(evLI)},
        {my.GetSQLENSymStr(evINT), "(EvSym LIKE 'int\\_%')"},
        {my.GetAndStopDT(evVD), "&& StopDT>=Time"},
        {my.GetAndStopDT(evOther), "&& StopDT>=Time"},
        {my.GetAndStopDT(evFC), ""},
        {my.GetAndStopDT(evPLT), ""},
        {my.GetAndStopDT(evSVC), ""},
        {my.GetBitx32AndCmd("F", 3), "(F & 3)"},
        {my.GetBitx64AndCmd("F", 4294967294u), "(F & 4294967294)"},
        {my.GetBitx64AndCmd("F", 0xFFFFFFFFFFFFFFFFull), "(F & 18446744073709551615)"},
        {my.GetBitx32OrCmd("F", 3), "(F | 3)"},
        {my.GetFlagMaskAnd(ls4Ltr, feIntErr), "(Status & 1073767192)=0"},
        {my.GetFlagMaskAnd(ls4L3x1p, feIntErr), my.GetFlagMaskAnd(ls4Ltr, feIntErr)},
        {my.GetFlagMaskAnd(ls3Ltr, feIntErr), "(Status & 1905000448)=0"},
        {my.GetFlagMaskAnd(ls3Ltr, feDipSwell), my.GetFlagMaskAnd(ls3Ltr, feWithoutRVC)},
    });
}

// --- column types, table heads, indexes, maintenance ---

TEST_F(SQLBuilders, ColumnTypes)
{
    // The position in the list is the enumerator's number, cast back in the loop; a new enumerator
    // in the middle of the type moves the entries after it. The %s and %d are filled in later by
    // sprintf, as sqlVarChar with NAME and 40 shows below; an entry with two %s needs the name
    // twice.
    const std::vector<std::string> valTyp = {
        ",", ",%s DATETIME DEFAULT '2000-01-01'", ",%s FLOAT", ",%s DOUBLE", ",%s TINYINT unsigned",
        ",%s SMALLINT unsigned", ",%s INT", ",%s INT UNSIGNED", ",%s BIGINT", ",%s INT UNSIGNED", ",%s INT UNSIGNED",
        ",ts_%s DATETIME DEFAULT '2000-01-01',%s FLOAT", ",h%d FLOAT", ",EVENT"};
    for (size_t i = 0; i < valTyp.size(); ++i) EXPECT_EQ(my.GetCreateValTyp(TMvValTyp(i)), valTyp[i]) << i;
    const std::vector<std::string> sqlTyp = {
        ",", ",%s DATETIME DEFAULT '2000-01-01'", ",%s INT", ",%s TINYINT", ",%s SMALLINT", ",%s INT UNSIGNED",
        ",%s BIGINT", ",%s FLOAT", ",%s DOUBLE", ",%s VARCHAR(%d)", ",%s CHAR(%d)", ",%s MEDIUMBLOB"};
    for (size_t i = 0; i < sqlTyp.size(); ++i) EXPECT_EQ(my.GetCreateSQLTyp(TSQLVari(i)), sqlTyp[i]) << i;
    const std::vector<std::string> confTyp = {"", "INT", "INT UNSIGNED", "FLOAT", "DATETIME DEFAULT '2000-01-01'",
                                              "CHAR"};
    for (size_t i = 0; i < confTyp.size(); ++i) EXPECT_EQ(my.GetCreateConfTyp(TMvConfTyp(i)), confTyp[i]) << i;
    // ChkDefault goes by the column's name in any case: time and TS_U1 get a date, tsutc, RECID
    // and ID a 0, others such as UC or timex nothing. GetCreateRecC answers an index outside its
    // columns, 5 or -1, with an empty text.
    ExpectCases({
        {fmt::sprintf(my.GetCreateSQLTyp(sqlVarChar), "NAME", 40), ",NAME VARCHAR(40)"},
        {my.GetTimeType(), "DATETIME DEFAULT '2000-01-01'"},
        {my.GetFloatType(), "FLOAT"},
        {my.GetUInt32Type(), "INT UNSIGNED"},
        {my.GetInt64Type(), "BIGINT"},
        {my.GetVarCharType(12), "VARCHAR(12)"},
        {my.GetCreateTimeUTC(), ",TIME DATETIME DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0"},
        {my.GetCreateTimeUTCStatus(),
         ",TIME DATETIME DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0,STATUS INT UNSIGNED DEFAULT 0"},
        {my.GetCreateTimeUTCRecID(),
         ",TIME DATETIME DEFAULT '2000-01-01',TSUTC BIGINT DEFAULT 0,RecID INT UNSIGNED DEFAULT 0"},
        {my.CreateTimeUTC(), my.GetCreateTimeUTC()},
        {my.ChkDefault("tsutc"), "DEFAULT 0"},
        {my.ChkDefault("TS_U1"), "DEFAULT '2000-01-01'"},
        {my.ChkDefault("time"), "DEFAULT '2000-01-01'"},
        {my.ChkDefault("RECID"), "DEFAULT 0"},
        {my.ChkDefault("ID"), "DEFAULT 0"},
        {my.ChkDefault("UC"), ""},
        {my.ChkDefault("timex"), ""},
        {std::to_string(TSQLMySQL::GetRecCHeaderFlds()), "6"},
        {my.GetCreateRecC(0), ",Time DATETIME DEFAULT '2000-01-01'"},
        {my.GetCreateRecC(1), ",TSUTC BIGINT"},
        {my.GetCreateRecC(2), ",RecID INT UNSIGNED"},
        {my.GetCreateRecC(3), ",MGID VARCHAR(10)"},
        {my.GetCreateRecC(4), ",EvID VARCHAR(10)"},
        {my.GetCreateRecC(5), ""},
        {my.GetCreateRecC(-1), ""},
    });
}

TEST_F(SQLBuilders, TableHeadsEnginesAndIndexes)
{
    // The texts for InnoDB off are taken first, since the switch is read when a builder is called
    // and not when the object is made; the list below runs with it on.
    FGlobal.InnoDB = false;
    TSQLMySQL maria;
    maria.SetSQLVer("10.11.19-MariaDB");
    const std::string mariaMyISAM = maria.MyISAMEngine(true);
    const std::string mariaAscii = maria.MyISAMEngine(false);
    const std::string myMyISAM = my.MyISAMEngine(true);
    const int32_t colsMyISAM = my.GetMaxSQLColNum();
    FGlobal.InnoDB = true;
    ExpectCases({
        {mariaMyISAM, " ENGINE=MYISAM CHARACTER SET 'latin1' COLLATE 'latin1_swedish_ci'"},
        {mariaAscii, " ENGINE=MYISAM DEFAULT CHARSET=ascii"},
        {myMyISAM, " ENGINE=MYISAM"},
        {my.MyISAMEngine(false), " ENGINE=InnoDB"},
        {maria.MyISAMEngine(false), " ENGINE=InnoDB DEFAULT CHARSET=ascii"},
        {std::to_string(colsMyISAM), "1800"},
        {std::to_string(my.GetMaxSQLColNum()), "1000"},
        {std::to_string(my.MaxSQLColNum()), "1000"},
        {my.GetCrtDefaultTable("t"), "CREATE TABLE  t(ID INT UNSIGNED NOT NULL PRIMARY KEY"},
        {maria.GetCrtDefaultTable("t"), "CREATE TABLE IF NOT EXISTS t(ID INT UNSIGNED NOT NULL PRIMARY KEY"},
        {maria.GetCrtAutoIncTable("t"),
         "CREATE TABLE IF NOT EXISTS t(ID INT UNSIGNED NOT NULL auto_increment PRIMARY KEY"},
        {my.GetCrtIdxFldSet("t", {}), ""},
        {my.GetCrtIdxFldSet("t", {flTime}), "CREATE INDEX Idx_t_Time ON t(Time)"},
        {my.GetCrtIdxTimeUTC("t"), "CREATE INDEX Idx_t_Time ON t(Time);CREATE INDEX Idx_t_TSUTC ON t(TSUTC)"},
        {my.GetCrtIdxRecIDTimeUTC("t"), my.GetCrtIdxTimeUTC("t") + ";CREATE INDEX Idx_t_RecID ON t(RecID)"},
        {my.GetCrtIdxTmRecC("t"), my.GetCrtIdxRecIDTimeUTC("t")},
        {my.GetCrtIdxHdlTimeEvID("t"), my.GetCrtIdxTimeUTC("t") +
                                           ";CREATE INDEX Idx_t_EvID ON t(EvID);CREATE INDEX Idx_t_Hdl ON t(Hdl)"
                                           ";CREATE INDEX Idx_t_HdlID ON t(HdlID)"},
    });
}

// MariaDB refuses names beyond 64 characters; PostgreSQL cuts them at 63, so that the indexes of a
// long table's columns got one name (index names are the schema's there, not the table's).
TEST_F(SQLBuilders, IndexNamesOfLongTablesFitTheServerAndStayApart)
{
    TSQLPostgre pg;
    TSQLOracle ora;
    TSQLMSSQL ms;
    // Pairs a dialect with the longest index name it may write. PostgreSQL would cut a longer one
    // by itself, so the builder has to stay within the limit.
    const std::pair<const TSQLMySQL*, size_t> dialects[] = {{&my, 64}, {&pg, 63}, {&ora, 128}, {&ms, 128}};
    for (const auto& [d, most] : dialects) {
        SCOPED_TRACE(most);
        // up to the limit the name is "Idx_<table>_<column>"
        const std::string fits(most - 10, 't');
        // Idx_ and _TSUTC take ten characters, so a table name of most - 10 fills the limit
        // exactly, 54 + 10 = 64 for MariaDB; such a name has to stay unshortened.
        EXPECT_EQ(d->GetCrtIdxFldSet(fits, {flTSUTC}), "CREATE INDEX Idx_" + fits + "_TSUTC ON " + fits + "(TSUTC)");
        std::set<std::string> names;
        size_t made = 0;
        // Two tables that differ in their last character alone, each most - 3 long. Idx_ and the
        // table already make most + 1 characters, so plain cutting would lose the x or y as well
        // as the column and give one name ten times.
        for (const char last : {'x', 'y'}) {
            const std::string tbl = std::string(most - 4, 'v') + last;
            std::istringstream all(d->GetCrtIdxHdlTimeEvID(tbl));
            for (std::string stmt; std::getline(all, stmt, ';');) {
                const size_t at = stmt.find(" ON ");
                ASSERT_EQ(stmt.rfind("CREATE INDEX Idx_vvvv", 0), 0u) << stmt;
                ASSERT_NE(at, std::string::npos) << stmt;
                EXPECT_EQ(stmt.substr(at), " ON " + tbl + stmt.substr(stmt.find('('))) << stmt;
                const std::string name = stmt.substr(13, at - 13);
                EXPECT_LE(name.size(), most) << name;
                // PostgreSQL folds unquoted names to lower case, so two names have to differ in
                // more than case.
                names.insert(LowerCaseAZ(name));
                ++made;
            }
        }
        // Two tables with five indexes each; without this count an empty text would pass, as 0
        // names equal 0 made.
        EXPECT_EQ(made, 10u);
        EXPECT_EQ(names.size(), made);
    }
    // CSV text has no server to refuse a name
    EXPECT_EQ(csv.GetCrtIdxFldSet(std::string(80, 't'), {flTime}),
              "CREATE INDEX Idx_" + std::string(80, 't') + "_Time ON " + std::string(80, 't') + "(Time)");
}

TEST_F(SQLBuilders, MaintenanceCountingAndSequences)
{
    my.SetSQLDataBase("mvdb");
    // MySQL numbers rows by auto_increment, where a 0 in the ID column asks for the next value by
    // default, so GetInsSequence gives "0," and the sequence builders give nothing. Six of those
    // are joined into one case: it is empty when each of them is.
    ExpectCases({
        {my.GetDropTable("t"), "DROP TABLE IF EXISTS t"},
        {my.GetRenameTable("a", "b"), "RENAME TABLE a TO b"},
        {my.GetRenameColumn("t", "a", "b", "INT"), "ALTER TABLE t CHANGE a b INT"},
        {my.ExtendNSInt64("t", "f"), "ALTER TABLE t CHANGE f f BIGINT"},
        {my.ExtendVarChar("t", "f", 20), "ALTER TABLE t CHANGE f f VARCHAR(20)"},
        {my.GetSelectCount("t"), "SELECT COUNT(*) FROM t"},
        {my.GetTblRowCount("t"), "SELECT COUNT(*) FROM t"},
        {my.GetTblRowCntWhere("t", "WHERE ID>1"), "SELECT COUNT(*) FROM t WHERE ID>1"},
        {my.GetDBStatus(), "SHOW TABLE STATUS FROM mvdb"},
        {my.GetRandom(), "RAND()"},
        {my.GetTableNames(), "SHOW TABLES"},
        {my.GetTblNameCmd(), "SHOW TABLES"},
        {my.GetIndexNames("t"), "SHOW INDEXES FROM t"},
        {my.GetMetaData("t"), "DESCRIBE t"},
        {my.GetFieldNames("t"), "SHOW COLUMNS FROM t"},
        {my.GetDriverID(), "MySQL"},
        {my.GetInsSequence(tyData), "0,"},
        {my.GetTblSequence("t"), "0,"},
        {my.GetIdentityVal(4294967295u), "4294967295,"},
        {my.GetSequenceCreate("t") + my.GetSequenceDrop("t") + my.GetSequenceUpgrade("t", "a") +
             my.GetSequenceNam("t") + my.GetSequenceReset("t", 5) + my.GetSequenceCmd(),
         ""},
    });
    EXPECT_TRUE(my.ChkSequenceExists("t"));
    my.SetSQLDataDir("/var/lib");
    EXPECT_EQ(my.SQLDataDirCMD(), "SELECT @@DataDir");
    EXPECT_EQ(my.SQLDataDir(), "");

    // A name counts when it begins with s_ in any case. A hit also goes into FSQLSequeLst, which
    // is sorted and takes names that differ only in case once: S_mvgps and s_MVGPS leave one
    // entry, in its first spelling.
    EXPECT_TRUE(my.ChkMorvaneSequence("S_mvgps"));
    EXPECT_TRUE(my.ChkMorvaneSequence("s_MVGPS"));
    EXPECT_TRUE(my.ChkMorvaneSequence("s_a"));
    EXPECT_FALSE(my.ChkMorvaneSequence("mvgps"));
    EXPECT_FALSE(my.ChkMorvaneSequence("s"));
    ASSERT_EQ(my.FSQLSequeLst.Count(), 2);
    EXPECT_EQ(my.FSQLSequeLst[0], "s_a");
    EXPECT_EQ(my.FSQLSequeLst[1], "S_mvgps");
}

TEST_F(SQLBuilders, NamesFromOutsideBuildNoStatement)
{
    const std::string bad = "x'; DROP TABLE y; --";
    my.SetSQLDataBase("a b");
    // Table and column names go into a statement bare, not as quoted values, so a name that is not
    // plain yields no statement at all: the empty one and those with a blank, an umlaut or a dot
    // are refused like the one with a quote and a semicolon.
    for (const std::string& name : {bad, std::string(), std::string("p1 "), std::string("ä"), std::string("a.b")}) {
        const std::vector<std::string> texts = {
            my.GetDropTable(name), my.GetCrtDefaultTable(name), my.GetCrtAutoIncTable(name),
            my.GetRenameTable("a", name), my.GetRenameTable(name, "a"), my.GetRenameColumn("t", name, "b", "INT"),
            my.ExtendNSInt64(name, "f"), my.ExtendVarChar("t", name, 10), my.GetSelectCount(name),
            my.GetTblRowCount(name), my.GetTblRowCntWhere(name, ""), my.GetCrtIdxTimeUTC(name),
            my.GetDeleteInvalidRows(name), my.AddOneSecond(name, "ns", "", 1), my.AddOneSecond("t", name, "", 1),
            my.GetDiffSubSecsCmd(name, "f", "Time", "", 0), my.GetIndexNames(name), my.GetMetaData(name),
            my.GetFieldNames(name), my.GetDBStatus()};
        for (size_t i = 0; i < texts.size(); ++i) EXPECT_EQ(texts[i], "") << "builder " << i << " with " << name;
    }
}

// --- record types to tables ---

namespace {

// Holds one field of each kind the record builders tell apart, with Other as a kind they pass
// over. A change here moves the expected texts of both tests: the create list has no column for
// FirstTime, Big, Hrm and Corr, and the insert passes over W.
struct TTestRec {
    TTornet100Time FirstTime{};
    TTornet100Time StopTime{};
    float Val = 0;
    uint16_t W = 0;
    int64_t Big = 0;
    std::string Name;
    pol_t Pol{};
    THrmArr_2_50 Hrm{};
    TCorrArr_0_3 Corr{};
    uint32_t Card = 0;
    uint8_t B = 0;
    int32_t I = 0;
    double Other = 0;
};

// The builders see a field through its name, its type as text and its offset, so the text decides
// how the bytes at that offset are read. It has to match the member, such as Single for float and
// Word for uint16_t.
#define F(f, t) TRTTIField{#f, t, offsetof(TTestRec, f)}
constexpr TRTTIField CTestFlds[] = {
    F(FirstTime, "TTornet100Time"), F(StopTime, "TTornet100Time"), F(Val, "Single"), F(W, "Word"),
    F(Big, "Int64"), F(Name, "string"), F(Pol, "pol_t"), F(Hrm, "THrmArr_2_50"), F(Corr, "TCorrArr_0_3"),
    F(Card, "Cardinal"), F(B, "Byte"), F(I, "Integer"), F(Other, "Double"),
};
#undef F
const TRTTIRecInfo CTestInfo{"TTestRec", CTestFlds};

// Several values sit near the edges of their types: Big needs 64 bits, Card is above the signed
// 32-bit range, B is the largest byte. Name has 7 + 40 characters against a column of 30, so 23 x
// are left. Hrm[i] = i lets a shifted element show.
TTestRec SampleRec()
{
    TTestRec r;
    r.StopTime = {1000, 0, 4, 0};  // 1990-01-01 00:16:40 UTC, one hour east
    r.Val = 1.5f;
    r.W = 7;
    r.Big = -5000000000;
    r.Name = "O'Neil\\" + std::string(40, 'x');
    r.Pol = {2.0f, -0.25f};
    for (size_t i = 0; i < r.Hrm.size(); ++i) r.Hrm[i] = static_cast<float>(i);
    r.Corr = {1, 2, 3, 4};
    r.Card = 4000000000u;
    r.B = 255;
    r.I = -7;
    return r;
}

// A query row held in a map.
class TMapRow : public TSQLQuery {
public:
    std::map<std::string, std::string> Cols;
    void ExecSQL(const std::string&) override {}
    void Open(const std::string&) override {}
    bool Eof() const override { return false; }
    void Next() override {}
    std::string FieldAsString(int32_t) const override { return {}; }
    bool HasField(const std::string& n) const override { return Cols.count(n) != 0; }
    std::string FieldAsString(const std::string& n) const override
    {
        const auto it = Cols.find(n);
        // A missing column throws instead of giving an empty text, which lets the test that erases
        // num2h see it.
        if (it == Cols.end()) throw ESQLFieldNotFound("Field '" + n + "' not found");
        return it->second;
    }
    // a server's row: numbers with the point, whatever the user's locale
    double FieldAsFloat(const std::string& n) const override
    {
        const std::string t = FieldAsString(n);
        double v = 0;
        std::from_chars(t.data(), t.data() + t.size(), v);
        return v;
    }
    int64_t FieldAsInt64(const std::string& n) const override { return std::stoll(FieldAsString(n)); }
};

} // namespace

TEST_F(SQLBuilders, RecordToCreateMakesColumnsByFieldKind)
{
    // FirstTime has no column, StopTime becomes ts_stop and Pol the pair pol_m and pol_p. A suffix
    // goes onto the number columns, after the _m and _p, but not onto ts_stop or name. With false
    // the list is empty.
    EXPECT_EQ(my.RTTIRecToCreate(CTestInfo, "", true),
              ",ts_stop DATETIME DEFAULT '2000-01-01',val FLOAT,w SMALLINT unsigned,name VARCHAR(30)"
              ",pol_m FLOAT,pol_p FLOAT,card INT UNSIGNED,b TINYINT unsigned,i INT");
    EXPECT_EQ(my.RTTIRecToCreate(CTestInfo, "_x", true),
              ",ts_stop DATETIME DEFAULT '2000-01-01',val_x FLOAT,w_x SMALLINT unsigned,name VARCHAR(30)"
              ",pol_m_x FLOAT,pol_p_x FLOAT,card_x INT UNSIGNED,b_x TINYINT unsigned,i_x INT");
    EXPECT_EQ(my.RTTIRecToCreate(CTestInfo, "", false), "");

    std::vector<std::pair<std::string, std::string>> asked;
    // The callback gets the record's name without its T and the symbol in lower case. Its answer
    // takes the symbol's place, with ts_ put in front or _m and _p behind: stop becomes ts_c_stop,
    // pol becomes c_pol_m.
    my.SetOnGetMessPtr([&](const std::string& s, const std::string& sym) {
        asked.emplace_back(s, sym);
        return "c_" + sym;
    });
    EXPECT_EQ(my.RTTIRecToCreate(CTestInfo, "", true),
              ",ts_c_stop DATETIME DEFAULT '2000-01-01',c_val FLOAT,c_w SMALLINT unsigned,c_name VARCHAR(30)"
              ",c_pol_m FLOAT,c_pol_p FLOAT,c_card INT UNSIGNED,c_b TINYINT unsigned,c_i INT");
    ASSERT_FALSE(asked.empty());
    EXPECT_EQ(asked.front(), std::make_pair(std::string("TestRec"), std::string("stop")));
    // a dictionary answer that is no plain name refuses the list
    my.SetOnGetMessPtr([](const std::string&, const std::string& sym) { return sym == "b" ? "b) ; DROP" : sym; });
    EXPECT_EQ(my.RTTIRecToCreate(CTestInfo, "", true), "");

    ExpectCases({
        {my.RTTIArrToCreate("EvtNum_%d", vtInt32, 0, 1, true), ",EvtNum_0 INT,EvtNum_1 INT"},
        {my.RTTIArrToCreate("EvtNum_%d", vtInt32, 2, 1, true), ""},
        {my.RTTIArrToCreate("EvtNum_%d", vtInt32, 0, 1, false), ""},
        {my.RTTIArrToCreate("X_%d", vtExtreme, 3, 3, true), ",ts_X_3 DATETIME DEFAULT '2000-01-01',X_3 FLOAT"},
    });
}

TEST_F(SQLBuilders, RecordToInsertWritesValuesAndCountsFields)
{
    FGlobal.UniLoad = false;
    const TTestRec r = SampleRec();
    int32_t n = -1;
    const std::string stop = my.MvUnixToStrVari(TM.Tornet_To_MvTimeStamp(r.StopTime).TSLoc);
    const std::string tail = ",1.5,-5000000000,'O''Neil\\\\" + std::string(23, 'x') +
                             "',2,-0.25,1,2,3,4,4000000000,255,-7";
    EXPECT_EQ(my.RTTIRecToIns(CTestInfo, &r, true, false, n), "," + stop + tail);
    EXPECT_EQ(n, 11);  // the Word and the unknown kind are not counted; the first time field is
    std::string hrm;
    for (int i = 0; i < 49; ++i) hrm += "," + std::to_string(i);
    const std::string withArr = my.RTTIRecToIns(CTestInfo, &r, true, true, n);
    EXPECT_EQ(withArr, "," + stop + ",1.5,-5000000000,'O''Neil\\\\" + std::string(23, 'x') + "',2,-0.25" + hrm +
                           ",1,2,3,4,4000000000,255,-7");
    // n counts fields and not values: Pol is one field with two values, and Hrm counts whether or
    // not its 49 values are written, so n is 11 in both calls.
    EXPECT_EQ(n, 11);
    EXPECT_EQ(my.RTTIRecToIns(CTestInfo, &r, false, true, n), "");
    EXPECT_EQ(n, 0);
    EXPECT_EQ(csv.RTTIRecToIns(CTestInfo, &r, true, false, n).substr(0, 1), ";");
}

TEST_F(SQLBuilders, RecordFromQueryRowHonoursTheFilter)
{
    TMapRow row;
    row.Cols = {{"grouping", "G"}, {"plant", "P'1"}, {"field", "F"}, {"busbar", "B"}, {"ltrsys", "1"},
                {"flagging", "2"}, {"uc", "20000"}, {"inom", "5"}, {"fnom", "50"}, {"fus", "1.5"},
                {"u1_50", "1"}, {"u2_50", "2"}, {"u3_50", "3"}, {"i_95p", "4.25"}, {"num10s", "10"},
                {"valid10s", "9"}, {"num10m", "8"}, {"valid10m", "7"}, {"num2h", "6"}, {"valid2h", "-5"}};
    // The value is the number in the column's name, so a shift between column and element would
    // show: element 0 belongs to _2 and element 48 to _50.
    for (int h = 2; h <= 50; ++h)
        for (const char* a : {"uhtupp", "u1h95p", "u1hmax", "u2h95p", "u2hmax", "u3h95p", "u3hmax"})
            row.Cols[std::string(a) + "_" + std::to_string(h)] = std::to_string(h);
    TCompleteRec rec;
    // A mark that the row does not hold. It survives the first read, because scuc in the set names
    // a field to leave alone, and the second read, with an empty set, replaces it by 20000.
    rec.UC = -1;
    my.RTTISQLtoStruct(RTTIInfo<TCompleteRec>(), &rec, row, TMvConfCtxSet{scuc});
    EXPECT_EQ(rec.UC, -1);  // filtered
    EXPECT_EQ(rec.Plant, "P'1");
    EXPECT_EQ(rec.INom, 5);
    EXPECT_EQ(rec.FUS, 1.5f);
    EXPECT_EQ(rec.I_95p, 4.25f);
    EXPECT_EQ(rec.Valid2h, -5);
    EXPECT_EQ(rec.LtrSys, 0);  // bytes are not read
    EXPECT_EQ(rec.U2HMax[0], 2);
    EXPECT_EQ(rec.U2HMax[48], 50);
    my.RTTISQLtoStruct(RTTIInfo<TCompleteRec>(), &rec, row, TMvConfCtxSet{});
    EXPECT_EQ(rec.UC, 20000);

    row.Cols.erase("num2h");
    EXPECT_THROW(my.RTTISQLtoStruct(RTTIInfo<TCompleteRec>(), &rec, row, TMvConfCtxSet{}), ESQLFieldNotFound);
}

TEST_F(SQLBuilders, CompleteAndCurrentHarmonicColumns)
{
    const std::string c = my.RTTICompleteCreate();
    // The comparison covers the beginning, up to the v of valid10s; the finds below check seams
    // where one group of columns ends and the next begins, and the comma count covers what lies
    // between.
    EXPECT_PRED2([](const std::string& a, const std::string& b) { return a.starts_with(b); }, c, ",grouping VARCHAR(30),plant VARCHAR(30),field VARCHAR(30),busbar VARCHAR(30)"
                                ",ltrsys TINYINT unsigned,flagging TINYINT unsigned,uc FLOAT,inom FLOAT,fnom FLOAT"
                                ",fus FLOAT,u1_50 FLOAT,u2_50 FLOAT,u3_50 FLOAT,i_95p FLOAT,num10s INT,v");
    EXPECT_NE(c.find(",valid2h INT,Evt10ms_1 INT,Evt10ms_2 INT,Evt10ms_3 INT,EvtNum_0 INT"), std::string::npos);
    EXPECT_NE(c.find(",Dip_05p_4 INT,FrqStatTT_0 FLOAT"), std::string::npos);
    EXPECT_NE(c.find(",PLT3StatVV_4 FLOAT,UHTUpp_2 FLOAT"), std::string::npos);
    EXPECT_NE(c.find(",U3HMax_50 FLOAT,UFBTUpp_1 FLOAT"), std::string::npos);
    EXPECT_TRUE(c.ends_with(",U3FBMax_35 FLOAT"));
    // Each column text starts with a comma and contains no other, so commas are columns: 20 single
    // fields, 3 of Evt10ms, then the arrays, where 343 is 7 arrays of 49 (2 to 50) and 245 is 7 of
    // 35. The sum of 734 stays below the 1000 columns that GetMaxSQLColNum gives for InnoDB.
    EXPECT_EQ(std::count(c.begin(), c.end(), ','), 20 + 3 + 13 + 30 + 80 + 343 + 245);

    const std::string h = my.RTTICurrHarmCreate();
    EXPECT_PRED2([](const std::string& a, const std::string& b) { return a.starts_with(b); }, h, ",grouping VARCHAR(30),plant VARCHAR(30),field VARCHAR(30),busbar VARCHAR(30)"
                                ",tabname VARCHAR(30),ltrsys TINYINT unsigned,flagging TINYINT unsigned,tabset");
    EXPECT_NE(h.find(",tabset INT UNSIGNED,num10m INT"), std::string::npos);
    EXPECT_NE(h.find(",i_95p FLOAT,IH95p_2 FLOAT"), std::string::npos);
    EXPECT_NE(h.find(",IHMax_50 FLOAT,IIH95p_0 FLOAT"), std::string::npos);
    EXPECT_TRUE(h.ends_with(",UIHMax_49 FLOAT"));
    // 399 columns, counted the same way: 98 is two arrays of 49, IH95p and IHMax from 2 to 50, and
    // a hundred is two arrays of 50, numbered from 0 to 49.
    EXPECT_EQ(std::count(h.begin(), h.end(), ','), 31 + 98 + 100 + 70 + 100);
}
