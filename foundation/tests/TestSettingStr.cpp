/*
 * Checks the functions that read settings lines made of separated fields, and their helpers for
 * dates, decimals, defaults and character filters. The cutting readers take the string by
 * reference, remove one field with its separator and leave the rest, so successive calls walk
 * along a line and must come in field order. Where a reader takes a default, a missing or
 * unreadable field gives that default, which lets a short line be read to its end.
 */
#include "MvSettingStr.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fmt/format.h>

using namespace mv;

namespace {

// The fixed format and invariant settings keep the expected texts independent of the system's
// locale.
std::string ShowSetting(TDateTime dt)
{
    return FormatDateTime("yyyy-mm-dd hh:nn:ss.zzz", dt, TFormatSettings::Invariant());
}

} // namespace

TEST(SettingStr, ExtractToChar)
{
    struct Case { const char* in; const char* field; const char* rest; };
    // Without a separator the whole text is the field and the rest is empty; blanks are part of
    // the field.
    const Case cases[] = {
        {"a;b;c", "a", "b;c"}, {";b", "", "b"}, {"abc", "abc", ""}, {"", "", ""},
        {" a ;b", " a ", "b"}, {"a;", "a", ""}, {";", "", ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(ExtractToChar(s, CSepa), c.field) << c.in;
        EXPECT_EQ(s, c.rest) << c.in;
    }
    // Trimming also removes the control character before the separator, while the inner blank and
    // the blanks of the rest stay.
    std::string s = " \t a b \x01;  rest ";
    EXPECT_EQ(ExtractToCharTrim(s, ';'), "a b");
    EXPECT_EQ(s, "  rest ");
}

TEST(SettingStr, LineBreaksPointsAndFirstChar)
{
    std::string s = "one\r\ntwo\nthree\r\n";
    EXPECT_EQ(ExtractToCrLf(s), "one");
    EXPECT_EQ(ExtractToCrLf(s), "two\nthree");
    EXPECT_EQ(s, "");
    s = "lone\nfeed";
    EXPECT_EQ(ExtractToCrLf(s), "lone\nfeed");  // a lone line feed is no separator
    EXPECT_EQ(CopyToCrLf("a\r\nb"), "a");
    EXPECT_EQ(DeleteCrLf("a\r\nb\rc\nd\r\n"), "ab\rc\nd");

    s = " 3 ..7";
    EXPECT_EQ(ExtractToDblPoint(s), "3");
    EXPECT_EQ(s, "7");
    s = " 12 ";
    EXPECT_EQ(ExtractToDblPoint(s), "12");
    EXPECT_EQ(s, "");

    // The two UTF-8 bytes are taken off as one character, and an empty text gives 0.
    s = "\xC3\xA4x";  // "äx"
    EXPECT_EQ(ExtractFirstChar(s), U'\u00E4');
    EXPECT_EQ(s, "x");
    s.clear();
    EXPECT_EQ(ExtractFirstChar(s), 0u);
}

TEST(SettingStr, IntegerFields)
{
    struct Case { const char* in; int32_t expected; const char* rest; };
    // The default is 7. Hexadecimal digits may fill 32 bits, so $FFFFFFFF wraps to -1, while the
    // decimal 2147483648 is one above the largest int32_t and falls back. An unreadable field is
    // still removed from the string.
    const Case cases[] = {
        {" 12 ;rest", 12, "rest"}, {"x", 7, ""}, {"", 7, ""}, {"$1F", 31, ""}, {"0x1f", 31, ""},
        {"1.5", 7, ""}, {"-45", -45, ""}, {"+3", 3, ""}, {"12x", 7, ""}, {"2147483648", 7, ""},
        {"-2147483648", INT32_MIN, ""}, {"$FFFFFFFF", -1, ""}, {"$1FFFFFFFF", 7, ""}, {";5", 7, "5"}, {"$", 7, ""},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(IntFromStr(s, 7), c.expected) << c.in;
        EXPECT_EQ(s, c.rest) << c.in;
    }
    std::string s = "-45ab;9";
    // A char as second argument is the separator and not a default. Only the digits of the field
    // count then, so -45ab gives 45 and an empty field 0.
    EXPECT_EQ(IntFromStr(s, ';'), 45);
    EXPECT_EQ(s, "9");
    s = ";";
    EXPECT_EQ(IntFromStr(s, ';'), 0);
    s = "5/6";
    EXPECT_EQ(IntFromStrChar(s, '/', 0), 5);
    EXPECT_EQ(s, "6");
    s = "50;x;-9";
    // 50 is limited to 20, the unreadable x ends at the lower bound 6, and -9 lies inside its
    // range.
    EXPECT_EQ(IntFromStrRange(s, 6, 20), 20);
    EXPECT_EQ(IntFromStrRange(s, 6, 20), 6);
    EXPECT_EQ(IntFromStrRange(s, -20, 20), -9);

    s = "4294967295;-1;18446744073709551615;-9223372036854775808;x";
    EXPECT_EQ(UInt32FromStr(s, 1), 4294967295u);
    EXPECT_EQ(UInt32FromStr(s, 1), 1u);  // no sign for unsigned numbers
    EXPECT_EQ(UInt64FromStr(s, 1), UINT64_MAX);
    EXPECT_EQ(Int64FromStr(s, 1), INT64_MIN);
    EXPECT_EQ(Int64FromStr(s, 1), 1);
}

TEST(SettingStr, BoolAndTextFields)
{
    struct Case { const char* in; bool def; bool expected; };
    // An empty or unreadable field gives the default, but -1 is a readable number that counts as
    // false even when the default is true.
    const Case cases[] = {
        {"", true, true}, {"0", true, false}, {"2", true, true}, {"yes", true, true},
        {"yes", false, false}, {"1", false, true}, {"-1", true, false}, {" 1 ", false, true},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(BoolFromStr(s, c.def), c.expected) << c.in << " " << c.def;
    }
    std::string s = "   ;  Arial  ;";
    EXPECT_EQ(TxtFromStr(s, "Segoe UI"), "Segoe UI");
    EXPECT_EQ(TxtFromStr(s, "Segoe UI"), "Arial");
    EXPECT_EQ(TxtFromStr(s, "Segoe UI"), "Segoe UI");

    // A line of an older version with fewer fields reads the new ones with their defaults.
    s = fmt::format("{};{};{}", 3, "Name", CBoolChar[true]);
    EXPECT_EQ(IntFromStr(s, 0), 3);
    EXPECT_EQ(TxtFromStr(s, ""), "Name");
    EXPECT_TRUE(BoolFromStr(s, false));
    EXPECT_EQ(IntFromStr(s, 99), 99);
    EXPECT_EQ(TxtFromStr(s, "new"), "new");
}

TEST(SettingStr, DecimalFields)
{
    const TFormatSettings de = TFormatSettings::German();
    const TFormatSettings inv = TFormatSettings::Invariant();
    struct Case { const char* in; double winDe; double pas; };
    const double d = -99;
    // The two readers differ in the decimal sign, comma against point; 1.000,5 fails in both
    // because a thousands separator is not accepted. The value -99 occurs in no input and so marks
    // the default.
    const Case cases[] = {
        {"1,5", 1.5, d}, {"1.5", d, 1.5}, {" 2,25 ", 2.25, d}, {"1.5E3", d, 1500},
        {"1,5E3", 1500, d}, {"-0,5", -0.5, d}, {"1.000,5", d, d}, {"abc", d, d}, {"", d, d}, {"7", 7, 7},
    };
    for (const Case& c : cases) {
        std::string s = c.in;
        EXPECT_EQ(WinFltFromStr(s, d, de), c.winDe) << c.in;
        s = c.in;
        EXPECT_EQ(PasFltFromStr(s, d), c.pas) << c.in;
    }
    std::string s = " 2.5 ;x";
    EXPECT_EQ(PasFltFromStr(s, 0), 2.5);  // blanks around a number are accepted
    EXPECT_EQ(s, "x");
    s = "2.5";
    EXPECT_EQ(WinFltFromStr(s, 0, inv), 2.5);
    EXPECT_EQ(PasStrToFlt("  -1.25e-2 ", 0), -0.0125);
    EXPECT_EQ(PasStrToFlt("1,5", 3), 3);

    EXPECT_EQ(WinFltToPasFlt(" 1,5 ", de), "1.5");
    // A difference of 0.000004 counts as equal, one of 0.0001 does not. The second value may use a
    // point although the settings ask for a comma.
    EXPECT_TRUE(EqualNumValues("1,000001", "1.000005", de));
    EXPECT_FALSE(EqualNumValues("1,0001", "1", de));
}

TEST(SettingStr, DateFields)
{
    const TFormatSettings de = TFormatSettings::German();
    // Each call takes the next of five fields: a date alone means midnight, a time alone falls on
    // day 0, which is 1899-12-30, and 42 marks the default.
    std::string s = "04.05.2023 10:11:12;04.05.2023;10:11;31.02.2023;x";
    EXPECT_EQ(ShowSetting(DateTimeFromStr(s, 0, de)), "2023-05-04 10:11:12.000");
    EXPECT_EQ(ShowSetting(DateTimeFromStr(s, 0, de)), "2023-05-04 00:00:00.000");
    EXPECT_EQ(ShowSetting(DateTimeFromStr(s, 0, de)), "1899-12-30 10:11:00.000");
    EXPECT_EQ(DateTimeFromStr(s, 42, de), 42);  // no 31 February
    EXPECT_EQ(DateTimeFromStr(s, 42, de), 42);

    EXPECT_EQ(ShowSetting(MvDateTimeToDateTime("04.05.23 10:11:12")), "2023-05-04 10:11:12.000");
    EXPECT_EQ(ShowSetting(MvDateTimeToDateTime("xx.05.23 10:11:1")), "2023-05-01 10:11:01.000");
    EXPECT_EQ(ShowSetting(MvDateTimeToDateTime(" 4.05.23  9:07:05")), "2023-05-04 09:07:05.000");  // blank-padded pairs
    EXPECT_EQ(ShowSetting(MvDateTimeToDateTime("04.05.23 10:11:5")), "2023-05-04 10:11:05.000");   // last pair cut short
    EXPECT_EQ(ShowSetting(MvDateTimeToDateTime("04.05.23")), "2023-05-04 01:01:01.000");           // missing pairs count 1
    // A readable pair outside its range is an error here, not a case for a default.
    EXPECT_THROW(MvDateTimeToDateTime("04.13.23 10:11:12"), EConvertError);
    EXPECT_THROW(MvDateTimeToDateTime("32.01.23 10:11:12"), EConvertError);
    EXPECT_THROW(MvDateTimeToDateTime("01.01.23 24:00:00"), EConvertError);

    // The seconds count from 1990-01-01, so 86400.25 is one day and 250 ms later, and an
    // unreadable text counts as 0 seconds.
    EXPECT_EQ(ShowSetting(MvSecondsToDateTime(int64_t{0})), "1990-01-01 00:00:00.000");
    EXPECT_EQ(ShowSetting(MvSecondsToDateTime("86400.25")), "1990-01-02 00:00:00.250");
    EXPECT_EQ(ShowSetting(MvSecondsToDateTime("nonsense")), "1990-01-01 00:00:00.000");
}

TEST(SettingStr, WholeTextReaders)
{
    EXPECT_EQ(RectFromStr("1;2;3;4"), (TRect{1, 2, 3, 4}));
    EXPECT_EQ(RectFromStr("1;x;3"), (TRect{1, -1, 3, -1}));
    EXPECT_EQ(RectFromStr(""), (TRect{-1, -1, -1, -1}));

    struct Rgn { const char* in; int32_t from, to; };
    // A single number is both ends, a missing start is 0 and a missing end repeats the start.
    const Rgn rgns[] = {{"5", 5, 5}, {"..9", 0, 9}, {"3..7", 3, 7}, {"3..", 3, 3}, {"x..y", 0, 0}, {"", 0, 0}};
    for (const Rgn& r : rgns) EXPECT_EQ(GetRegionFromTo(r.in), (TFromToRec{r.from, r.to})) << r.in;

    // The type of the default decides the check: an integer default refuses 7.5, a double default
    // takes it and is itself written with three decimals. An accepted text comes back unchanged,
    // blank included.
    EXPECT_EQ(CheckNumPasValue(" 7", 3), " 7");
    EXPECT_EQ(CheckNumPasValue("$10", 3), "$10");
    EXPECT_EQ(CheckNumPasValue("7.5", 3), "3");
    EXPECT_EQ(CheckNumPasValue("7x", 2.5), "2.500");
    EXPECT_EQ(CheckNumPasValue("7.5", 2.5), "7.5");
    EXPECT_EQ(CheckNumPasValue("7,5", -1.0), "-1.000");
}

TEST(SettingStr, DefaultPickers)
{
    EXPECT_EQ(CheckItem(" ", "x"), "x");
    EXPECT_EQ(CheckItem(" y ", "x"), " y ");
    EXPECT_EQ(CheckItem("\t\r\n", "x"), "x");
    EXPECT_EQ(CheckItem(0, 5), 5);
    EXPECT_EQ(CheckItem(-1, 5), -1);
    EXPECT_EQ(CheckItem(uint64_t{0}, uint64_t{9}), 9u);
    EXPECT_EQ(CheckItem(0.0, 2.5), 2.5);
    // NaN does not equal 0, so it is kept and not replaced by the default.
    EXPECT_TRUE(std::isnan(CheckItem(std::nan(""), 2.5)));
    int a = 1, b = 2;
    EXPECT_EQ(CheckItem(static_cast<int*>(nullptr), &b), &b);
    EXPECT_EQ(CheckItem(&a, &b), &a);
    EXPECT_EQ(CheckReadCmd("CMD", true), "");
    EXPECT_EQ(CheckReadCmd("CMD", false), "CMD");
}

TEST(SettingStr, NonCuttingRelatives)
{
    EXPECT_EQ(ExtractFromChar("key=value=x", '='), "value=x");
    EXPECT_EQ(ExtractFromChar("novalue", '='), "novalue");
    EXPECT_EQ(ExtractToLastChar("a/b/c", '/'), "a/b");
    EXPECT_EQ(ExtractToLastChar("abc", '/'), "abc");
    EXPECT_EQ(TextBetween("x(abc)y", '(', ')'), "abc");
    // The closing character must follow the opening one; otherwise the result is empty.
    EXPECT_EQ(TextBetween("x)abc(y", '(', ')'), "");
    EXPECT_EQ(TextBetween("x(abc", '(', ')'), "");
    EXPECT_EQ(DeleteLastChar("ab\xC3\xA4"), "ab");
    EXPECT_EQ(DeleteLastChar(""), "");
    EXPECT_EQ(GetComment("Key=1 // the key "), "the key");
    // Without // the part before the equals sign is returned, or the whole text when there is
    // none.
    EXPECT_EQ(GetComment("Key=1"), "Key");
    EXPECT_EQ(GetComment("Key"), "Key");
    EXPECT_EQ(RemoveComment(" Key=1 // c"), "Key=1");
    EXPECT_EQ(RemoveComment(" Key=1 "), "Key=1");
}

TEST(SettingStr, CharacterFilters)
{
    EXPECT_EQ(KeepCharSet("a1b2.3", CDefZiffSet), "123");
    EXPECT_EQ(KeepCharSet("a1b2.3", CDefZiffDot), "12.3");
    EXPECT_EQ(DeleteCharSet("a1b2", CDefZiffSet), "ab");
    EXPECT_EQ(ReplaceCharSet("12:30/x", CDefDTSepaSet, ' '), "12 30 x");
    EXPECT_TRUE(TestCharSet("", CDefZiffSet));
    EXPECT_TRUE(TestCharSet("0815", CDefZiffSet));
    EXPECT_FALSE(TestCharSet("08a15", CDefZiffSet));
    // Characters of Latin-1 are members by their code; anything above 255 never is.
    EXPECT_EQ(KeepCharSet("5\xC2\xB0" "C \xE2\x82\xAC \xC3\x9F", CDefTxtFilter), "5\xC2\xB0" "C  \xC3\x9F");
    // Keeping drops the blank too, while replacing leaves it and puts a single underscore for the
    // two-byte character.
    EXPECT_EQ(KeepASCIISet("a_b-1 \xC3\xA4"), "ab1");
    EXPECT_EQ(ReplaceASCIISet("a_b-1 \xC3\xA4"), "a_b_1 _");
    EXPECT_EQ(DeleteChar("a;b;c", ';'), "abc");
    EXPECT_EQ(ReplaceChar("a;b;c", ';', ','), "a,b,c");
    EXPECT_EQ(CountChar("a;b;c", ';'), 2);
    // Matches may overlap: aaaa holds aa at offsets 0, 1 and 2. An empty search text counts 0.
    EXPECT_EQ(CountSubStr("aaaa", "aa"), 3);
    EXPECT_EQ(CountSubStr("aaa", "aa"), 2);
    EXPECT_EQ(CountSubStr("abc", ""), 0);
    EXPECT_TRUE(CDefInvalidSet.Test('\'') && CDefInvalidSet.Test(0) && !CDefInvalidSet.Test(' '));
}
