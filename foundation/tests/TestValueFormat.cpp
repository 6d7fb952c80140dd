#include "MvValueFormat.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <locale.h>
#include <random>
#include <string>

using namespace mv;

namespace {

// Number texts follow the user's regional settings; pin them for the tables.
class ValueFormat : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = UserFormatSettings();
        SetUserFormatSettings(TFormatSettings::Invariant());
    }
    void TearDown() override { SetUserFormatSettings(saved); }
    TFormatSettings saved;
};

} // namespace

TEST_F(ValueFormat, AutoBaseUnit)
{
    struct Case { double v; TBaseUnit bu; };
    const Case cases[] = {
        {0.0005, baMilli}, {5, ba_}, {999, ba_}, {1000, baKilo}, {2.5e9, baGiga}, {1e15, baGiga},
        {0, ba_}, {-12345, baKilo}, {1e-7, ba_}, {1e-5, baMilli}, {INFINITY, baGiga},
    };
    for (const Case& c : cases) EXPECT_EQ(AutoBaseUnit(c.v), c.bu) << c.v;
    EXPECT_EQ(DecimalPower(0.0000009), 0);
    EXPECT_EQ(DecimalPower(-0.004), -2);
    EXPECT_EQ(DecimalPower(NAN), 0);
}

TEST_F(ValueFormat, MainAndShortForms)
{
    EXPECT_EQ(FltToStrShrt(230.44, ap1, ba_, "V"), "230.4 V");
    EXPECT_EQ(FltToStrShrt(1500, ap1, baKilo, "kW"), "1.5 MW");
    EXPECT_EQ(FltToStrShrt(2e12, ap2, ba_, "V"), "0");
    EXPECT_EQ(FltToStrShrt(-2e12, ap2, ba_, "V"), "0");
    EXPECT_EQ(FltToStrShrt(NAN, ap2, ba_, "V"), "NaN");
    EXPECT_EQ(FltToStrShrt(0.25, ap0, baMilli, "A"), "250 mA");
    EXPECT_EQ(FltToStrShrt(-0.25, ap1, ba_, "A"), "-0.3 A");  // halves away from zero
    EXPECT_EQ(FltToStrShrt(-0.04, ap1, ba_, "A"), "0 A");      // no negative zero
    EXPECT_EQ(FltToStrShrt(5, ap1, ba_, "k"), "5 k");          // a lone "k" is a unit, not a prefix

    EXPECT_EQ(FltToStrShrt(12345, "A"), "12.3 kA");
    EXPECT_EQ(FltToStrShrt(0.004, "A"), "4 mA");
    EXPECT_EQ(FltToStrShrt(12.345, "%"), "12.35%");
    EXPECT_EQ(FltToStrShrt(12.345, ap2, "%"), "12.35 %");
    EXPECT_EQ(FltToStrShrt(2500, "kvar"), "2.5 Mvar");
    EXPECT_EQ(FltToStrShrt(NAN, "A"), "NaN");

    EXPECT_EQ(FltToStrShrt(1234.5678, ap2), "1234.57");
    EXPECT_EQ(FltToStrShrt(1234.5678, ap2, baKilo), "1.23");
    EXPECT_EQ(FltToStrShrt(NAN, ap2, baKilo), "NaN");
    EXPECT_EQ(FltToStrShrt(12345.0, ap1, "V"), "12.3 kV");
    EXPECT_EQ(FltToStrShrt(1200, 3400, ap1, baKilo, "V", "-"), "1.2 - 3.4 kV");
}

TEST_F(ValueFormat, RegionalDecimalSeparator)
{
    SetUserFormatSettings(TFormatSettings::German());
    EXPECT_EQ(FltToStrShrt(230.44, ap1, ba_, "V"), "230,4 V");
    EXPECT_EQ(FltToStrShrt(12345678.9, ap1), "12345678,9");  // no thousands separator
    // printf's fixed and general texts as the user reads them
    EXPECT_EQ(FixedToStr(10.35, 4), "10,3500");
    EXPECT_EQ(FixedToStr(-0.05, 1), "-0,1");
    EXPECT_EQ(FixedToStr(1536.0 / 1024, 1), "1,5");
    EXPECT_EQ(UserDecimals("1.5e+06"), "1,5e+06");
    EXPECT_EQ(FixedToStr(10.35, 4, TFormatSettings::Invariant()), "10.3500");
}

TEST_F(ValueFormat, FloatTexts)
{
    const TFormatSettings inv = TFormatSettings::Invariant();
    EXPECT_EQ(FloatToStr(0.1 + 0.2, inv), "0.3");
    EXPECT_EQ(FloatToStr(1e20, inv), "1E20");
    EXPECT_EQ(FloatToStr(0.00001, inv), "1E-5");
    EXPECT_EQ(FloatToStr(0.0001, inv), "0.0001");
    EXPECT_EQ(FloatToStr(123456789012345.0, inv), "123456789012345");
    EXPECT_EQ(FloatToStr(-2.5, inv), "-2.5");
}

namespace {

// The general float text as printf writes it ("%.15G"), in the class library's exponent form:
// the reference for the number texts of every export.
std::string PrintfFloatText(double v)
{
    if (std::isnan(v)) return "NAN";
    if (std::isinf(v)) return v > 0 ? "INF" : "-INF";
    if (v == 0) return "0";
    // printf's own text of the value, with its point: in the C locale whatever the user's
    static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
    const locale_t user = uselocale(cLocale);
    char buf[64];
    std::snprintf(buf, sizeof(buf), "%.15G", v);
    uselocale(user);
    std::string s = buf;
    const size_t e = s.find('E');
    if (e == std::string::npos) return s;
    size_t d = e + 2;
    while (d + 1 < s.size() && s[d] == '0') ++d;
    return s.substr(0, e) + 'E' + (s[e + 1] == '-' ? "-" : "") + s.substr(d);
}

} // namespace

TEST_F(ValueFormat, FloatTextsAsPrintfWritesThem)
{
    const double cases[] = {
        0.0, -0.0, 5e-324, -2.2250738585072009e-308, 2.2250738585072014e-308, 1e-7, 1.5e-5, 0.0001,
        0.00009999999999999999, 0.000099999999999999995, 1e15, 999999999999999.0, 999999999999999.5,
        999999999999999.4, 1e15 - 0.125, 123456789012345.0, 1234567890123456.0, 1e16, 1e20, 1.7976931348623157e308,
        // exact ties at the 15th digit round half to even, as printf does
        100000000000000.5, 100000000000001.5, 0.5, 2.5, 1.0000000000000025, 0.1 + 0.2, 1.0 / 3, 2.0 / 3, 230.5,
        -1.25, 123456.789, 389.99999999999994, 9.9999999999999995, 0.099999999999999992, NAN, -NAN, INFINITY,
        -INFINITY,
    };
    for (double v : cases) EXPECT_EQ(FloatToStr(v, TFormatSettings::Invariant()), PrintfFloatText(v)) << v;

    // Every decimal exponent, and random bit patterns, both signs.
    std::mt19937_64 rnd(20261215);
    for (int i = 0; i < 20000; ++i) {
        double v = 0;
        if (i % 2) {
            const uint64_t bits = rnd();
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = std::ldexp(double(rnd() >> 11), int(rnd() % 140) - 110);  // 1E-17 .. 1E26
        }
        ASSERT_EQ(FloatToStr(v, TFormatSettings::Invariant()), PrintfFloatText(v)) << std::hexfloat << v;
    }
    EXPECT_EQ(FloatToStr(-1234.5, TFormatSettings::German()), "-1234,5");
    char buf[CFloatCharsMax];
    EXPECT_EQ(std::string(buf, FloatToChars(buf, -2.2250738585072014e-308, ',')), "-2,2250738585072E-308");
}

TEST_F(ValueFormat, LineToLineVoltage)
{
    EXPECT_NEAR(CalcNovaULL(230, 1, 100, 1), 398.37f, 0.01f);
    EXPECT_FLOAT_EQ(CalcNovaULL(230, 1, 100, 0), 230.0f);
    EXPECT_FLOAT_EQ(CalcNovaULL(100, 2, 50, 0), 100.0f);
}

TEST(Regression, RefusesShortSeries)
{
    TRegression r;
    r.aa2 = 42;
    for (int x = 0; x < 10; ++x) r.RegressionAdd(x, 2 * x + 1);
    r.RegressionCalc();
    EXPECT_EQ(r.Avg, 0);
    EXPECT_EQ(r.StdDev, 0);
    EXPECT_EQ(r.bb, 0);
    EXPECT_EQ(r.aa1, 0);
    EXPECT_EQ(r.Coef, 0);
    EXPECT_EQ(r.aa2, 42);
}

TEST(Regression, LineThroughCollinearPoints)
{
    TRegression r;
    for (int x = 0; x < 11; ++x) r.RegressionAdd(x, 2 * x + 1);
    r.RegressionCalc();
    EXPECT_NEAR(r.bb, 2, 1e-12);
    EXPECT_NEAR(r.aa1, 1, 1e-12);
    EXPECT_NEAR(r.Avg, 11, 1e-12);
    EXPECT_NEAR(r.StdDev, std::sqrt(40.0), 1e-9);
    r.Intersection(20);
    EXPECT_NEAR(r.aa2, 41, 1e-12);

    // A constant series has no spread (not a NaN from rounding).
    for (double y : {0.1, 0.3, 0.7, 1.1, 3.3, 229.9}) {
        for (int n : {11, 13, 17, 30, 97}) {
            TRegression c;
            for (int x = 0; x < n; ++x) c.RegressionAdd(x, y);
            c.RegressionCalc();
            EXPECT_FALSE(std::isnan(c.StdDev)) << y << " " << n;
            EXPECT_LT(c.StdDev, 1e-4 * y) << y << " " << n;
        }
    }
}

// The coefficient is Pearson's r: a perfect line gives +-1, unrelated positive data near 0 (the
// uncentred ratio gave about 0.75 for the latter), no spread 0; slope and offset stay as they were.
TEST(Regression, CoefficientIsPearsonsR)
{
    struct Case {
        const char* name;
        double (*y)(int x);
        double r, tol;
    };
    const Case cases[] = {
        {"rising line", [](int x) { return 230.0 + 0.5 * x; }, 1, 1e-9},
        {"falling line", [](int x) { return 500.0 - 3.0 * x; }, -1, 1e-9},
        {"unrelated", [](int x) { return 100.0 + double((x * 7919) % 101); }, 0, 0.1},
        {"constant", [](int) { return 5.0; }, 0, 0},
    };
    for (const Case& c : cases) {
        TRegression r;
        for (int x = 1; x <= 400; ++x) r.RegressionAdd(50.0 + double((x * 37) % 400), c.y((x * 37) % 400));
        r.RegressionCalc();
        EXPECT_NEAR(r.Coef, c.r, c.tol) << c.name;
    }
    TRegression l;
    for (int x = 0; x < 11; ++x) l.RegressionAdd(x, 2 * x + 1);
    l.RegressionCalc();
    EXPECT_NEAR(l.Coef, 1, 1e-12);
    EXPECT_NEAR(l.bb, 2, 1e-12);
}
