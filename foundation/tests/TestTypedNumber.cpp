#include "MvTypedNumber.h"

#include <gtest/gtest.h>

#include <string>

using namespace mv;

namespace {

constexpr TTypedNumberKind TypedWhole = TTypedNumberKind::Whole;
constexpr TTypedNumberKind TypedDecimal = TTypedNumberKind::Decimal;

struct TypedCase {
    const char* Text;
    char Sep;  // the window's decimal mark
    TTypedNumberKind Kind;
    TTypedNumber::TState State;
    double Value;
    double Other;       // the second reading
    const char* Plain;  // for a number
};

} // namespace

// Every verdict of the reader, in both windows and both kinds of field: a lead "0" never starts a
// group, three digits after the window's group mark are a group in a whole-number field, after
// any other lone mark two readings, two groups or both marks in the window's order group, any other single mark is
// the decimal mark.
TEST(TypedNumber, ReadsEveryFormAsTheRulesSay)
{
    using S = TTypedNumber;
    // Five thousand decimals before a digit: smaller than any double, though no exponent says so.
    const std::string tinyDe = "0," + std::string(5000, '0') + "1", tinyC = "-0." + std::string(400, '0') + "1";
    const TypedCase cases[] = {
        // a lead of "0" before a mark: a decimal in every window and field
        {"0.500", ',', TypedDecimal, S::Number, 0.5, 0, "0.500"},
        {"0,500", '.', TypedDecimal, S::Number, 0.5, 0, "0.500"},
        {"0.125", ',', TypedWhole, S::Number, 0.125, 0, "0.125"},
        {"-0,001", '.', TypedDecimal, S::Number, -0.001, 0, "-0.001"},
        {"+0.500", ',', TypedDecimal, S::Number, 0.5, 0, "+0.500"},
        {",500", ',', TypedDecimal, S::Number, 0.5, 0, "0.500"},
        {"00.500", ',', TypedDecimal, S::Number, 0.5, 0, "00.500"},
        // three digits after one mark
        {"1.000", ',', TypedWhole, S::Number, 1000, 0, "1000"},
        {"1,000", '.', TypedWhole, S::Number, 1000, 0, "1000"},
        {"1.000", '.', TypedWhole, S::TwoReadings, 1000, 1, ""},
        {"1,000", ',', TypedWhole, S::TwoReadings, 1000, 1, ""},
        {"-20.480", ',', TypedWhole, S::Number, -20480, 0, "-20480"},
        {"2.500", ',', TypedDecimal, S::TwoReadings, 2500, 2.5, ""},
        {"2.500", '.', TypedDecimal, S::TwoReadings, 2500, 2.5, ""},
        {"12,125", ',', TypedDecimal, S::TwoReadings, 12125, 12.125, ""},
        {"-123,456", '.', TypedDecimal, S::TwoReadings, -123456, -123.456, ""},
        {"1234.500", ',', TypedDecimal, S::Number, 1234.5, 0, "1234.500"},  // a lead of four groups nothing
        // any other single mark is the decimal mark, whichever
        {"2.50", ',', TypedDecimal, S::Number, 2.5, 0, "2.50"},
        {"2,5", '.', TypedDecimal, S::Number, 2.5, 0, "2.5"},
        {"2.5", ',', TypedWhole, S::Number, 2.5, 0, "2.5"},
        {"2.5000", ',', TypedDecimal, S::Number, 2.5, 0, "2.5000"},
        {"5.", ',', TypedDecimal, S::Number, 5, 0, "5.0"},
        {"1,5E3", ',', TypedDecimal, S::Number, 1500, 0, "1.5E3"},
        // two groups, both marks in the window's order
        {"1.000.000", ',', TypedDecimal, S::Number, 1e6, 0, "1000000"},
        {"1,000,000", '.', TypedWhole, S::Number, 1e6, 0, "1000000"},
        {"1.000,5", ',', TypedDecimal, S::Number, 1000.5, 0, "1000.5"},
        {"-1,234.5", '.', TypedDecimal, S::Number, -1234.5, 0, "-1234.5"},
        {" 1.000.000\r\n", ',', TypedWhole, S::Number, 1e6, 0, "1000000"},
        // no number
        {"1,000.5", ',', TypedDecimal, S::NoNumber, 0, 0, ""},   // the marks out of the window's order
        {"1.000.000", '.', TypedDecimal, S::NoNumber, 0, 0, ""}, // two decimal marks
        {"1.00.000", ',', TypedDecimal, S::NoNumber, 0, 0, ""},
        {"0.000.000", ',', TypedWhole, S::NoNumber, 0, 0, ""},
        {"1\t2", ',', TypedWhole, S::NoNumber, 0, 0, ""},
        {"", ',', TypedWhole, S::NoNumber, 0, 0, ""},
        {"-", ',', TypedWhole, S::NoNumber, 0, 0, ""},
        {".", ',', TypedDecimal, S::NoNumber, 0, 0, ""},
        {"inf", '.', TypedDecimal, S::NoNumber, 0, 0, ""},
        {"1e", '.', TypedDecimal, S::NoNumber, 0, 0, ""},
        {"1e-999", '.', TypedDecimal, S::NoNumber, 0, 0, ""},
        // too small to hold however written: no number, never the largest one
        {tinyDe.c_str(), ',', TypedDecimal, S::NoNumber, 0, 0, ""},
        {tinyC.c_str(), '.', TypedWhole, S::NoNumber, 0, 0, ""},
        {"5e-999", ',', TypedDecimal, S::NoNumber, 0, 0, ""},
        {"0.001e400", '.', TypedDecimal, S::Number, 1.7976931348623157e308, 0, "1.7976931348623157e+308"},
        // too large for a double: beyond every limit, with its sign
        {"1e999", '.', TypedDecimal, S::Number, 1.7976931348623157e308, 0, "1.7976931348623157e+308"},
        {"-1e999", ',', TypedWhole, S::Number, -1.7976931348623157e308, 0, "-1.7976931348623157e+308"},
        {"12 V", '.', TypedDecimal, S::NoNumber, 0, 0, ""},
    };
    for (const TypedCase& c : cases) {
        SCOPED_TRACE(std::string(c.Text) + " sep " + c.Sep + (c.Kind == TypedWhole ? " whole" : " decimal"));
        const TTypedNumber r = ReadTypedNumber(c.Text, c.Sep, c.Kind);
        EXPECT_EQ(r.State, c.State);
        if (c.State == S::NoNumber) continue;
        EXPECT_DOUBLE_EQ(r.Value, c.Value);
        if (c.State == S::TwoReadings) {
            EXPECT_DOUBLE_EQ(r.Other, c.Other);
        } else {
            EXPECT_EQ(r.Plain, c.Plain);
        }
    }
}

TEST(TypedNumber, ShortensALongTextForAMessage)
{
    const TTypedNumber digits = ReadTypedNumber(std::string(10000, '9'), ',', TypedDecimal);
    EXPECT_EQ(digits.State, TTypedNumber::Number);
    EXPECT_EQ(digits.Value, 1.7976931348623157e308);
    EXPECT_EQ(ShortTypedText("12345"), "12345");
    EXPECT_EQ(ShortTypedText(std::string(10000, '9')), std::string(20, '9') + "… (10000 Zeichen)");
    // cut between characters, counted as characters
    std::string umlauts;
    for (int i = 0; i < 50; ++i) umlauts += "ä";
    EXPECT_EQ(ShortTypedText(umlauts), umlauts.substr(0, 40) + "… (50 Zeichen)");
}
