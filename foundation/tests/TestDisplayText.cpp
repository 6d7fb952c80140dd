/*
 * Checks the texts and numbers prepared for display: durations, file sizes, axis limits, centred
 * positions, bit and address texts, station codes and help file names. Most tests run a table of
 * inputs and expected results and print the input on a mismatch. The fixture switches the
 * process-wide format settings to the invariant ones before a test and puts the old ones back
 * afterwards, so decimal separators do not depend on the machine.
 */
#include "MvDisplayText.h"

#include "MvGlobalInfo.h"

#include <gtest/gtest.h>

#include <cmath>

using namespace mv;

namespace {

// Tests that format numbers need this fixture, because the expected texts use a point as decimal
// separator. TearDown also runs after a failed check, so the changed settings do not leak into
// other tests.
class DisplayText : public ::testing::Test {
protected:
    void SetUp() override
    {
        saved = UserFormatSettings();
        SetUserFormatSettings(TFormatSettings::Invariant());
    }
    void TearDown() override { SetUserFormatSettings(saved); }
    TFormatSettings saved;
};

// Both ends are included: Bits(0, 7) selects eight bits. With lo above hi the set stays empty.
TUInt32BitSet Bits(size_t lo, size_t hi)
{
    TUInt32BitSet s;
    for (size_t i = lo; i <= hi; ++i) s.Set(i, true);
    return s;
}

} // namespace

TEST_F(DisplayText, Durations)
{
    struct Case { uint64_t ms; const char* text; };
    // Below 3000 ms the text stays in ms, below a minute it is in seconds with up to two decimals,
    // so 59999 rounds to 60 Sek. Minutes and hours are cut instead: 3599999 is still 59:59. From
    // one day on it is a decimal fraction, 129600000 / 86400000 = 1.5.
    const Case cases[] = {
        {0, "-"}, {1, "1 ms"}, {2999, "2999 ms"}, {3000, "3 Sek."}, {12345, "12.35 Sek."}, {59999, "60 Sek."},
        {60000, "01:00 Min."}, {307000, "05:07 Min."}, {3599999, "59:59 Min."}, {3600000, "01:00 Std."},
        {8100000, "02:15 Std."}, {86399999, "23:59 Std."}, {129600000, "1.5 Tage"}, {90000000, "1.04 Tage"},
        // one day, also where the two decimals round to it
        {86400000, "1 Tag"}, {86400004, "1 Tag"}, {86500000, "1 Tag"}, {87000000, "1.01 Tage"},
    };
    for (const Case& c : cases) EXPECT_EQ(MilliSecToDuration(c.ms), c.text) << c.ms;
}

TEST_F(DisplayText, FileSizesShowOnePrefix)
{
    struct Case { int64_t size; const char* text; };
    // The unit changes at 1000 of the smaller one, not at 1024, while the value is still divided
    // by powers of 1024. 1000 MB is therefore 0.977 GB and shows as 1 with one decimal. INT64_MAX
    // is nearly 2^63 bytes, and 2^63 / 2^40 = 8388608 TB.
    const Case cases[] = {
        {0, "0 kB"},
        {10, "9.8 B"},
        {512, "0.5 kB"},
        {10240, "10 kB"},
        {1048576, "1 MB"},          // the kB branch: 1024 kB
        {1048577, "1 MB"},
        {500 * 1048576LL, "500 MB"},
        {999 * 1048576LL, "999 MB"},
        {1000 * 1048576LL, "1 GB"},  // not "1 kMB"
        {1073741824, "1 GB"},        // the MB branch, shown in GB
        {1073741825, "1 GB"},
        {5 * 1073741824LL + 536870912, "5.5 GB"},
        {999 * 1073741824LL, "999 GB"},
        {1000 * 1073741824LL, "1 TB"},  // not "1 kGB"
        {2048 * 1073741824LL, "2 TB"},
        {INT64_MAX, "8388608 TB"},
    };
    for (const Case& c : cases) EXPECT_EQ(FileSizeAsStr(c.size), c.text) << c.size;
}

TEST_F(DisplayText, AxisLimits)
{
    // The second argument is the range of the axis. The results fit a margin of 5 percent of it:
    // 87 + 3.7 = 90.7 goes up to 91, and 13 - 3.7 = 9.3 goes down to 9.
    EXPECT_EQ(RoundMaxValue(87, 74), 91);
    EXPECT_EQ(RoundMinValue(13, 74), 9);
    // The margin would push the minimum below 0, but a limit that starts on the positive side
    // stops at 0.
    EXPECT_EQ(RoundMinValue(0.2f, 99.8f), 0);
    EXPECT_EQ(RoundMaxValue(100, 99.8f), 105);
    EXPECT_EQ(RoundMaxValue(-50, 100), -40);   // a negative maximum far from 0
    EXPECT_EQ(RoundMinValue(-50, 100), -60);
    EXPECT_EQ(RoundMaxValue(-2, 100), 10);     // within the margin of 0
    // Without a digit two significant digits are kept, so 251 moves in steps of 10. A given digit
    // is the power of ten of the step: 0 means whole numbers, -2 hundredths.
    EXPECT_EQ(RoundUp(251), 260);
    EXPECT_EQ(RoundUp(0.0234, 0), 1);
    // A negative value is rounded down in magnitude, towards 0, so -2.5 gives -2 and not -3.
    EXPECT_EQ(RoundDown(-2.5, 0), -2);
    EXPECT_EQ(RoundDown(257), 250);
    EXPECT_NEAR(RoundUp(0.0234, -2), 0.03, 1e-9);
}

// Decimal steps are exact: a value that lies on a step stays there, whatever its binary form.
TEST_F(DisplayText, RoundingStaysOnExactDecimalSteps)
{
    struct Case {
        double value;
        int8_t digit;
        double up, down;
    } cases[] = {
        {0.03, -2, 0.03, 0.03},    // a 30 mA threshold keeps a 30 mA scale
        {0.5, -2, 0.5, 0.5},
        {1.1 * 400, 1, 440, 440},  // 440.00000000000006 in binary
        {0.29, -2, 0.29, 0.29},    // 28.999999999999996 steps in binary
        {0.07, -2, 0.07, 0.07},    // 7.000000000000001 steps in binary
        {0.031, -2, 0.04, 0.03},   // off a step: up and down as before
        {-0.031, -2, -0.03, -0.03},
        {251, 1, 260, 250},
        {123456, 3, 124000, 123000},
    };
    // The comparison is exact on purpose. A bare ceil or floor on the binary value would move 0.07
    // up to 0.08 and 0.29 down to 0.28.
    for (const Case& c : cases) {
        EXPECT_EQ(RoundUp(c.value, c.digit), c.up) << c.value << " " << int(c.digit);
        EXPECT_EQ(RoundDown(c.value, c.digit), c.down) << c.value << " " << int(c.digit);
    }
    // With the digit of the value itself (two significant digits).
    EXPECT_EQ(RoundUp(0.03), 0.03);
    EXPECT_EQ(RoundUp(1.1 * 400), 440);
    EXPECT_EQ(RoundUp(0.5), 0.5);
}

TEST_F(DisplayText, Centring)
{
    EXPECT_EQ(CenterOf(0, 100), 50);
    EXPECT_EQ(CenterOf(10, 5), 8);
    // The distance between these two does not fit into an int32_t, so it has to be computed in a
    // wider or unsigned type.
    EXPECT_EQ(CenterOf(INT32_MIN, INT32_MAX), -1);  // no overflow
    EXPECT_EQ(CenterOf(uint64_t{10}, uint64_t{20}), 15u);
    EXPECT_EQ(CenterOfTwo(0, 100, 20), 40);
    EXPECT_EQ(CenterOfTwo(0, 100, 20, 0, 60), 40);
    // An object of width 20 centred in 0..100 starts at 40. The last two arguments bound the whole
    // object, so here it moves right to 50, and with 0..50 it moves left to 50 - 20 = 30.
    EXPECT_EQ(CenterOfTwo(0, 100, 20, 50, 200), 50);
    EXPECT_EQ(CenterOfTwo(0, 100, 20, 0, 50), 30);
    EXPECT_EQ(CenterOfTwo(0, 100, 20, 10, 20), 0);  // too narrow: the upper bound is applied last
    EXPECT_EQ(CenterOfOne(5, 20), -5);
    EXPECT_EQ(CenterOfOne(5, 20, 0, 100), 0);
    EXPECT_EQ(CenterOfOne(95, 20, 0, 100), 80);
    EXPECT_TRUE(LeftFromCenter(0, 5, 2));
    EXPECT_FALSE(LeftFromCenter(0, 5, 3));
}

TEST_F(DisplayText, BitAndHexTexts)
{
    EXPECT_EQ(StrToHex("AB"), "41 42 ");
    // The two UTF-8 bytes of one umlaut become a single byte before the hex text is made.
    EXPECT_EQ(StrToHex("\xC3\xA4"), "E4 ");
    EXPECT_EQ(InsertSepa("abcdefgh", '-', 4), "abcd-efgh");
    EXPECT_EQ(InsertSepa("abcdefghi", '-', 4), "abcd-efgh-i");
    EXPECT_EQ(InsertSepa("abc", '-', 1), "a-b-c");
    EXPECT_EQ(InsertSepa("", '-', 1), "");
    // 5 is binary 101. L2H writes bit 0 first, H2L writes it last, and a separator stands between
    // groups of four.
    EXPECT_EQ(UInt32ToBinL2H(5, Bits(0, 7), {'0', '1'}, '_'), "1010_0000");
    EXPECT_EQ(UInt32ToBinH2L(5, Bits(0, 7), {'0', '1'}, '_'), "0000_0101");
    EXPECT_EQ(UInt32ToBinH2L(5, Bits(0, 2), {'-', 'X'}, '\0'), "X-X");
    EXPECT_EQ(UInt32ToBinH2L(0x80000000u, Bits(0, 31), {'0', '1'}, ' '),
              "1000 0000 0000 0000 0000 0000 0000 0000");
}

TEST_F(DisplayText, IPv4AsInteger)
{
    const uint32_t ip = IPasInteger("192.168.1.20");
    // The first part of the address sits in the lowest byte, so integers made here do not sort in
    // address order.
    EXPECT_EQ(ip & 0xFF, 192u);
    EXPECT_EQ(ip >> 24, 20u);
    EXPECT_EQ(IPasString(ip), "192.168.1.20");
    // Parts above 255 are capped, while unreadable, negative or absent parts become 0. Parts after
    // the fourth are dropped.
    TVar4Byte v(IPasInteger("10.300.x"));
    EXPECT_EQ(v.vaByte, (std::array<uint8_t, 4>{10, 255, 0, 0}));
    EXPECT_EQ(IPasString(IPasInteger(" 1 . 2 .3.4.5.6")), "1.2.3.4");
    EXPECT_EQ(IPasString(IPasInteger("-5.99999999999")), "0.255.0.0");
    EXPECT_EQ(IPasString(IPasInteger("")), "0.0.0.0");
}

TEST_F(DisplayText, StationCodeLetters)
{
    struct Case { const char* kenn; uint8_t nr; };
    // A letter counts 10 numbers and a digit adds to it: B3 is 1 + 1 * 10 + 3 = 14, and Z4 is 1 +
    // 25 * 10 + 4 = 255, the largest uint8_t. 0 means no valid code.
    const Case cases[] = {
        {"a", 1}, {"A1", 2}, {"A9", 10}, {"B", 11}, {"b:", 11}, {"B_", 11}, {"B ", 11}, {"Z4", 255},
        {"AB", 0}, {"1A", 0}, {"", 0}, {"\xC3\x84", 0},
    };
    for (const Case& c : cases) EXPECT_EQ(KennToNr(c.kenn), c.nr) << c.kenn;
    EXPECT_EQ(KennFromFull("B3 Trafo"), 14);
    // The counter is an int because a uint8_t would wrap from 255 to 0 and the loop would not end.
    for (int nr = 1; nr <= 255; ++nr) {
        const std::string k = NrToKennEmpty(static_cast<uint8_t>(nr), '\0');
        EXPECT_EQ(KennToNr(k), nr) << k;
        EXPECT_EQ(NrToKenn(static_cast<uint8_t>(nr)), k + ": ");
    }
    EXPECT_EQ(NrToKenn(1), "A: ");
    EXPECT_EQ(NrToKenn(12), "B1: ");
    EXPECT_EQ(NrToKenn(0), "");
    EXPECT_EQ(NrToKennEmpty(11, ' '), "B ");
    EXPECT_EQ(NrToKennEmpty(11, '\0'), "B");
    EXPECT_EQ(NrToKennEmpty(12, ' '), "B1");
    EXPECT_EQ(NrToKennEmpty(0, ' '), "");
}

TEST_F(DisplayText, Numbers)
{
    EXPECT_TRUE(std::isnan(DblDivision(1, 0)));
    EXPECT_EQ(DblDivision(1, 4), 0.25);
    struct Case { float in, out; };
    // Angles are brought into the range above -180 up to and including 180, which is why -180
    // comes back as 180.
    const Case cases[] = {{190, -170}, {-190, 170}, {180, 180}, {540, 180}, {0, 0}, {-180, 180}, {360, 0}, {-90, -90}};
    for (const Case& c : cases) EXPECT_FLOAT_EQ(Correct180(c.in), c.out) << c.in;
    // 0 passes through although it lies below the range, unlike -3, which is raised to 5.
    EXPECT_EQ(IntInRange(0, 5, 10), 0);
    EXPECT_EQ(IntInRange(3, 5, 10), 5);
    EXPECT_EQ(IntInRange(30, 5, 10), 10);
    EXPECT_EQ(IntInRange(-3, 5, 10), 5);
    EXPECT_EQ(PosInIntArray(7, {1, 7, 7}), 1);
    EXPECT_EQ(PosInIntArray(8, {1, 7, 7}), -1);
    EXPECT_EQ(PosInIntArray(8, {}), -1);
}

TEST_F(DisplayText, FormatAndHelpTexts)
{
    EXPECT_EQ(MyFormat("%d;%d;%d;%d", 1, 2, 3, 4), "1;2;3;4");
    EXPECT_EQ(MyFormat("%s=%.2f", "U", 1.5), "U=1.50");
    // A format that does not match its arguments gives a text with the format in it, not an
    // exception to the caller.
    EXPECT_EQ(MyFormat("%d;%d", 1), "EXCEPT MyFormat -> %d;%d");
    EXPECT_EQ(MyFormat("%q", 1), "EXCEPT MyFormat -> %q");
    EXPECT_EQ(AreYouSureText(), "\r\n\r\n\r\nSind Sie sicher?");

    // Language and document folder are global, so they are saved here and restored at the end. A
    // failed EXPECT does not leave the test early, so the restore still runs.
    const TLangu saved = FGlobal.FLangu;
    const std::string savedDoc = FSubDir[sdDoc];
    FSubDir[sdDoc] = "/opt/doc/";
    struct Case { TLangu l; const char* file; TLangu eod; };
    const Case cases[] = {
        {laGE, "/opt/doc/Morvane_DE.CHM", laDE}, {laDE, "/opt/doc/Morvane_DE.CHM", laDE},
        {laPL, "/opt/doc/Morvane_PL.CHM", laEN}, {laFR, "/opt/doc/Morvane_EN.CHM", laEN},
        {laEN, "/opt/doc/Morvane_EN.CHM", laEN},
    };
    for (const Case& c : cases) {
        FGlobal.FLangu = c.l;
        EXPECT_EQ(GetHelpFileName(), c.file);
        EXPECT_EQ(EnglishOrDeutsch(), c.eod);
    }
    FGlobal.FLangu = saved;
    FSubDir[sdDoc] = savedDoc;
}
