// Decoding of the older devices' answers and the shared value records: big-endian numbers,
// hexadecimal and escaped binary text, device stamps, the configuration record, identity lines,
// grid entries and the records' limit tables.
#include "support/MviAnswerBuilder.h"

#include "MviClassAnswer.h"
#include "MviClassConvert.h"
#include "MviClassRecords.h"

#include "MvDateTime.h"
#include "MvDevFlags.h"
#include "MvFormatSettings.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <random>

using namespace mv;
using namespace mv::test;

namespace {

// Takes int so that byte values can be written as plain numbers without a cast; only the low 8
// bits are kept.
TBytes Bytes(std::initializer_list<int> l)
{
    TBytes b;
    for (int v : l) b.push_back(uint8_t(v));
    return b;
}

// Appends character by character, so a 0 in the list becomes part of the string instead of ending
// it.
std::string Codes(std::initializer_list<int> l)
{
    std::string s;
    for (int v : l) s += char(v);
    return s;
}


// TM's zone is shared by the whole process. The destructor puts the old one back even when a
// failed ASSERT leaves the test early, so that later tests do not run in the wrong zone.
class ZoneGuard {
public:
    // FOld is initialised before the constructor body runs, so it holds the name from before the
    // change.
    explicit ZoneGuard(const char* zone) : FOld(TM.ZoneName()) { EXPECT_TRUE(TM.SetZoneName(zone)); }
    ~ZoneGuard() { TM.SetZoneName(FOld); }

private:
    std::string FOld;
};

} // namespace

TEST(MviDecode, BigEndianNumbers)
{
    // The high byte comes first: 18 * 256 + 52 = 4660.
    EXPECT_EQ(KonvertMviHandle(18, 52), 4660);
    EXPECT_EQ(KonvertMviUInt16(255, 254), 65534);
    // The same two bytes, 0xFFFE, read as 65534 without a sign and as -2 with one.
    EXPECT_EQ(KonvertMviInt16(255, 254), -2);
    EXPECT_EQ(KonvertMviDWord(Bytes({0, 0, 1, 0})), 256u);
    EXPECT_EQ(KonvertMviInt(Bytes({255, 255, 255, 254})), -2);
    EXPECT_EQ(KonvertMviFloat(Bytes({63, 128, 0, 0})), 1.0f);
    // A short array is filled up at its low end: {1, 2} gives 0x01020000 and not 258.
    EXPECT_EQ(KonvertMviDWord(Bytes({1, 2})), 0x01020000u) << "missing bytes read as 0";
}

TEST(MviDecode, HexAnswers)
{
    const TMviConvertHex hex;
    // 'A' is 65 and stands for 10, a distance of 55. The same distance takes 'a', which is 97, to
    // 42, the value expected for "0a".
    struct Case {
        std::string text;
        TBytes bytes;
    } cases[] = {
        {"0A1F", Bytes({10, 31})},
        {"0a", Bytes({42})},                      // lower case is no digit: a wrong byte, no notice
        {"0A1", Bytes({10})},                     // odd length: the last character is dropped
        {std::string("0A\0" "1F", 5), Bytes({10})},  // NUL ends the text
        {"", {}},
    };
    for (const auto& c : cases) EXPECT_EQ(hex.Convert(c.text), c.bytes) << c.text;
    TBytes small(1);
    // The text holds two bytes, but the target has room for one, so the return value is the number
    // written, not the number available.
    EXPECT_EQ(hex.ConvertData("0A1F", small), 1) << "never past the caller's array";
    EXPECT_EQ(hex.GetFread(), "FREAD");
}

TEST(MviDecode, BinaryAnswersAndEscapes)
{
    const TMviConvertBin bin;
    // Byte 1 lowers the one byte after it by 32, so 45 becomes 13. Byte 2 starts a run in which
    // each byte is lowered, and byte 3 ends it: 32, 33 give 0, 1 and the 67 behind stays. Bare 10
    // and 13 are dropped, and a bare 0 ends the text.
    struct Case {
        std::string text;
        TBytes bytes;
    } cases[] = {
        {Codes({65, 1, 32, 66}), Bytes({65, 0, 66})},
        {Codes({2, 32, 33, 3, 67}), Bytes({0, 1, 67})},
        {Codes({65, 10, 13, 66}), Bytes({65, 66})},
        {Codes({1, 45, 200}), Bytes({13, 200})},  // one-shot: only the next byte moves
        {Codes({65, 0, 66}), Bytes({65})},
    };
    for (const auto& c : cases) EXPECT_EQ(bin.Convert(c.text), c.bytes);
    EXPECT_EQ(bin.GetFread(), "FREAD.");

    // Every byte value, alone and in runs, comes back through the builder's escapes.
    std::mt19937 rng(7);
    // All 256 values come first, so none depends on chance.
    TBytes all;
    for (int v = 0; v < 256; ++v) all.push_back(uint8_t(v));
    // About one byte in six is drawn from the values with a meaning of their own in the text,
    // which makes neighbouring escapes likely. The fixed seed repeats the same sequence on each
    // run.
    for (int i = 0; i < 4000; ++i) all.push_back(uint8_t(rng() % 6 == 0 ? "\0\1\2\3\n\r"[rng() % 6] : rng()));
    EXPECT_EQ(bin.Convert(MviBinText(all)), all);
    EXPECT_EQ(TMviConvertHex().Convert(MviHexText(all)), all);

    std::vector<int32_t> ints(2);
    // Two bytes make one unsigned number: 1 * 256 + 2 = 258, and 255, 255 gives 65535, not -1.
    // Although 3 is passed, only the two elements of the target are filled.
    TMviConvert::KonvertByteToInt(Bytes({1, 2, 255, 255}), 3, ints);
    EXPECT_EQ(ints, (std::vector<int32_t>{258, 65535}));
}

TEST(MviDecode, UTCStampsAndTheSecond59Rule)
{
    const int64_t t = 1700000039;  // 2023-11-14 22:13:59 UTC, second 59 of its minute
    for (bool interval : {true, false}) {
        TConvertTimeStampUTCLocal cv;
        // The fraction counts tenths of a millisecond, so 9999 is 999.9 ms. Only this highest
        // value in second 59 moves on to 1700000040, which is divisible by 60; 9998 below stays
        // where it is.
        const TMvTimeStamp a = cv.ConvertTimeStamp(MviStampUTC(t, 9999, 0, 0), interval);
        EXPECT_EQ(a.TSUTC, (t + 1) * CNanoPerSec) << "next full minute, interval=" << interval;
        const TMvTimeStamp b = cv.ConvertTimeStamp(MviStampUTC(t, 9998, 0, 0), interval);
        EXPECT_EQ(b.TSUTC, t * CNanoPerSec + 9998LL * 100000);
    }
    // The zone counts quarter hours east of UTC and daylight saving adds an hour; the bias has the
    // opposite sign. Zone 4 with dst 1 gives -(4 * 900 + 3600) = -7200, and zone -4 with dst 1
    // cancels out to 0.
    struct Zone {
        int8_t zone;
        uint8_t dst;
        int32_t bias;
    } zones[] = {{-4, 1, 0}, {4, 0, -3600}, {4, 1, -7200}, {-20, 0, 18000}, {0, 0, 0}};
    for (const auto& z : zones) {
        // A new converter for each row, so that FBiasSec and FSoWi cannot be left over from the
        // row before.
        TConvertTimeStampUTCLocal cv;
        const TMvTimeStamp s = cv.ConvertTimeStamp(MviStampUTC(1700000000, 0, z.zone, z.dst), false);
        EXPECT_EQ(cv.FBiasSec, z.bias) << int(z.zone);
        EXPECT_EQ(s.TSUTC, 1700000000LL * CNanoPerSec);
        // The bias is what must be added to local time to reach UTC, so it is subtracted here.
        EXPECT_EQ(s.TSLoc, (1700000000LL - z.bias) * CNanoPerSec) << "local time of the device";
        EXPECT_EQ(cv.FSoWi, z.dst);
    }
    TConvertTimeStampUTC plain;
    EXPECT_EQ(plain.ConvertTimeStamp(Bytes({1, 2, 3}), false).TSLoc, 0) << "another length gives the zero stamp";
    EXPECT_EQ(plain.ConvertTimeStamp(MviStampUTC(1700000000, 0, 4, 0), false).TSLoc, 1700000000LL * CNanoPerSec)
        << "the plain form keeps UTC seconds";
}

TEST(MviDecode, LocalStamps)
{
    // Local stamps carry no zone of their own; their bias comes from TM, so the result depends on
    // the zone set here.
    ZoneGuard zone("Europe/Berlin");
    TConvertTimeStamp cv;
    const TMvTimeStamp s = cv.ConvertTimeStamp(MviStampLocal(2023, 7, 1, 12, 0, 59, 9999), true);
    EXPECT_EQ(s.TSLoc, TM.DT_to_MvTimStamp_l(EncodeDateTime(2023, 7, 1, 12, 0, 59, 0)) + 9999LL * 100000)
        << "local stamps never move to the next minute";
    // July is summer time in Berlin, two hours ahead of UTC, hence -7200.
    EXPECT_EQ(cv.FBiasSec, -7200);
    EXPECT_EQ(s.TSUTC, s.TSLoc - 7200 * CNanoPerSec);
    // Each field is within its own range, but together they make no date. The whole stamp is then
    // replaced, and the hour 10 is lost with it.
    const TMvTimeStamp bad = cv.ConvertTimeStamp(MviStampLocal(2021, 2, 31, 10, 0, 0, 0), false);
    EXPECT_EQ(bad.TSLoc, 946684800LL * CNanoPerSec) << "31 February falls back to 2000-01-01";
    // Here each field is limited by itself: month 13 to 12, day 40 to 31, hour 30 to 23, minute
    // and second 70 to 59, and the fraction 65535 to 9999.
    const TMvTimeStamp clamped = cv.ConvertTimeStamp(Bytes({23, 13, 40, 30, 70, 70, 0xFF, 0xFF}), false);
    EXPECT_EQ(clamped.TSLoc, TM.DT_to_MvTimStamp_l(EncodeDateTime(2023, 12, 31, 23, 59, 59, 0)) + 9999LL * 100000);
}

TEST(MviDecode, ConfigurationRecordAndIndexErrors)
{
    TMviConfRecB r;
    r.StaHdl = 0x1234;
    r.ClsHdl = 17;
    r.AbsIdx = 250;
    r.IndexNumber = 100;
    // A full ring: the oldest entry follows the newest one, and 51 to 100 plus 1 to 50 make the
    // 100 entries of IndexNumber.
    r.FstIdx = 51;
    r.LastIdx = 50;
    r.FstTS = MviStampUTC(1700000000, 0, 4, 0);
    r.LastTS = MviStampUTC(1700000039, 9999, 4, 0);
    r.IndexSize = 40;
    r.ChanNumber = 3;
    // A negative value shows that the field is read with its sign.
    r.Mode = -1;
    r.State = 2;
    TConfVirtuVer cv(MviVersion("4.2.20"));
    ASSERT_TRUE(cv.AnalyseConfigRec(MviConfBytes(r)));
    EXPECT_EQ(cv.FMvStaHdl, 0x1234);
    EXPECT_EQ(cv.FMvClsHdl, 17);
    EXPECT_EQ(cv.FAbsIdx, 250u);
    EXPECT_EQ(cv.FIndexNumber, 100);
    EXPECT_EQ(cv.FFstIdx, 51);
    EXPECT_EQ(cv.FLastIdx, 50);
    EXPECT_EQ(cv.FIndexSize, 40);
    EXPECT_EQ(cv.FChanNumber, 3);
    EXPECT_EQ(cv.FMode, -1);
    EXPECT_EQ(cv.FState, 2);
    EXPECT_FALSE(cv.FIndexErr);
    EXPECT_EQ(cv.FLastTS.TSUTC, 1700000040LL * CNanoPerSec) << "configuration stamps follow the second-59 rule too";
    // The handle is printed in decimal (0x1234 = 4660), and BIAS=-3600 comes from zone 4 without
    // daylight saving.
    EXPECT_EQ(cv.InfoStr(), "FW=4.2.20 Hdl=4660 AI=250 BIAS=-3600 SoWi=0");

    // Now 51 to 100 plus 1 to 49 make only 99 entries against an IndexNumber of 100. The record is
    // still accepted, and the mismatch shows only in FIndexErr.
    r.LastIdx = 49;
    ASSERT_TRUE(cv.AnalyseConfigRec(MviConfBytes(r)));
    EXPECT_TRUE(cv.FIndexErr);

    TBytes shortRec = MviConfBytes(r);
    shortRec.pop_back();
    r.ClsHdl = 99;
    EXPECT_FALSE(cv.AnalyseConfigRec(shortRec));
    EXPECT_EQ(cv.FMvClsHdl, 17) << "a record of another length changes nothing";

    // The return value is the number of bytes used. A status of another length gives 0 and leaves
    // the flags of the last good one in place.
    EXPECT_EQ(cv.AnalyseMvStatus(Bytes({0x00, 0x02, 0x00, 0x01})), 4);
    EXPECT_EQ(cv.FMvFlags, 0x00020001u);
    EXPECT_EQ(cv.AnalyseMvStatus(Bytes({1, 2})), 0);
    EXPECT_EQ(cv.FMvFlags, 0x00020001u);
    // The low half of 0x00020001 is 1 and the high half 2; these are the values expected for ltg1
    // and ltg2.
    EXPECT_EQ(cv.GetFlagging(ltg1), uint32_t(ConvertMviKFlag(1, false).ToUInt64()));
    EXPECT_EQ(cv.GetFlagging(ltg2), uint32_t(ConvertMviKFlag(2, false).ToUInt64()));
}

TEST(MviDecode, ConverterChoice)
{
    EXPECT_TRUE(TConfVirtuVer(MviVersion("2.0.5")).OldTimeBehavior());
    EXPECT_FALSE(TConfVirtuVer(MviVersion("2.1.0")).OldTimeBehavior());
    EXPECT_FALSE(TConfVirtuVer(MviVersion("5.0.3")).OldTimeBehavior());
    // The temporary object owns the converter and lives until the end of this statement, so the
    // pointer may be tested here but not kept.
    EXPECT_NE(dynamic_cast<TConvertTimeStampUTCLocal*>(TConfVirtuVer(MviVersion("7.1.2")).FConvertTime.get()), nullptr);
}

TEST(MviDecode, VersionLines)
{
    // Valid and VV are separate results: lines with an unknown or unreadable version still count
    // as valid, with VV at mviErr. The first field gives SK: A is 1, A1 is 2 and B is 11. The type
    // is compared without regard to case.
    struct Case {
        std::string line;
        TVirtuVer vv;
        bool valid, notUTC;
        std::string fw;
        TStatKenn sk;
    } cases[] = {
        {"A;MVI-K;2.1.0;12.03.2004", mviU2, true, true, "2.1.0", 1},
        {"A1;MVI-K;2.1.12;x", mviErr, true, false, "2.1.12", 2},
        {"B;mvi-k;3.11.20;x", mviI2, true, false, "3.11.20", 11},
        {"A;MVI-K;3.0.4;x", mviI2, true, true, "3.0.4", 1},
        {"A;MVI-KA;4.2.1;x", mviU3, true, false, "4.2.1", 1},
        {"A;MVI-K;5.1.1;x", mviI3, true, false, "5.1.1", 1},
        {"A;MVI-K;7.3.9;x", mviI4, true, false, "7.3.9", 1},
        {"A;MVI-K;6.3.9;x", mviErr, true, false, "6.3.9", 1},
        {"A;MVI-K;x.y.z;x", mviErr, true, false, "0.0.0", 1},
    };
    for (const auto& c : cases) {
        TMvVerNum vn;
        vn.CalcVersion(c.line);
        EXPECT_EQ(vn.VV, c.vv) << c.line;
        EXPECT_EQ(vn.Valid, c.valid) << c.line;
        EXPECT_EQ(vn.HasNotUTC(), c.notUTC) << c.line;
        EXPECT_EQ(vn.FWAsStr(), c.fw) << c.line;
        EXPECT_EQ(vn.SK, c.sk) << c.line;
        // Looked up by VV, so the table needs an entry for mviErr as well.
        EXPECT_EQ(vn.HW, CMvHardware[c.vv]) << c.line;
    }
    TMvVerNum other;
    // Leaves an old value in the version first, to show that a line of another device type clears
    // it. The type name is stored all the same.
    other.FW.vaByte[0] = 9;
    other.CalcVersion("A;ZFA-1;2.1.0;x");
    EXPECT_EQ(other.FW.vaUInt32, 0u);
    EXPECT_FALSE(other.Valid);
    EXPECT_EQ(other.DevTyp, "ZFA-1");
}

TEST(MviConvert, GridEntries)
{
    // With limits 0 and 10, numbers outside are moved to the nearer limit: 12.5 gives 10 and -3
    // gives 0. Text without a number comes back unchanged, while the malformed 1.2.3 becomes 0.
    struct Num {
        std::string in, out;
    } nums[] = {{"  12.5 ", "10"}, {"-3", "0"}, {"abc", "abc"}, {"1.2.3", "0"}, {"7", "7"}, {" 2.5", "2.5"}};
    for (const auto& n : nums) EXPECT_EQ(KonvertNumeri(n.in, 0, 10), n.out) << n.in;
    // The result is two columns of six characters each, filled up with blanks. A short entry goes
    // into the second column and the first shows 0; twelve digits fill both.
    EXPECT_EQ(KonvertHexa("1A"), "0     1A    ");
    EXPECT_EQ(KonvertHexa("12345678ABCD"), "12345678ABCD");
    EXPECT_EQ(KonvertHexa("XYZ"), "NC");
    EXPECT_EQ(KonvertTime("7:5"), "07:05");
    EXPECT_EQ(KonvertTime("no time"), "00:00");
}

TEST(MviConvert, SpansDatesAndNames)
{
    // Taken from the user's settings, so the expected text holds under any locale.
    const char dec = UserFormatSettings().DecimalSeparator;
    EXPECT_EQ(MviDateTimeLenStr(0), "NEG");
    EXPECT_EQ(MviDateTimeLenStr(30.0 / 86400), std::string("30") + dec + "000 Sec.");
    // Whole days are split off and the rest is shown as a time: 2.5 is two days and half a day.
    EXPECT_EQ(MviDateTimeLenStr(2.5), "2d " + TimeToStr(0.5, UserFormatSettings()));
    EXPECT_EQ(GetMviTimeStr(0.25), TimeToStr(0.25, UserFormatSettings()));
    // The day comes before the month, so 03.04 is 3 April.
    EXPECT_EQ(KRINGDateTimeToDateTim("03.04.21 13:45:10"), EncodeDateTime(2021, 4, 3, 13, 45, 10, 0));
    // Unlike a device stamp with an impossible date, this one raises an error instead of falling
    // back to a fixed day.
    EXPECT_THROW(KRINGDateTimeToDateTim("31.02.21 10:00:00"), EConvertError);
    EXPECT_EQ(AdjustToMvBusBar1(mv_Day_2), mv_Day_1);
    EXPECT_EQ(AdjustToMvBusBar1(mv_10m_2), mv_10m_1);
    EXPECT_EQ(AdjustToMvBusBar1(mv_ns_2), mv_ns_1);
    EXPECT_EQ(AdjustToMvBusBar1(mv_Evt_2), mv_Evt_1);
    EXPECT_EQ(AdjustToMvBusBar1(mv_3s_1), mv_3s_1);
    // A class that belongs to neither bus bar still has to give a usable one, here the 10-minute
    // class.
    EXPECT_EQ(AdjustToMvBusBar1(usrWago), mv_10m_1);
    EXPECT_EQ(StatKennToBusBar("AB_2"), ltg2);
    // The ending _2 alone is not enough: with only one character in front of it, the name counts
    // as the first bus bar.
    EXPECT_EQ(StatKennToBusBar("A_2"), ltg1);
    EXPECT_EQ(StrToMvBusBar("7"), ltg2);
    EXPECT_EQ(StrToMvBusBar("x"), ltg1);
    EXPECT_EQ(MvBusBarAsString(hwMvUU, ltg2), "2");
    EXPECT_EQ(TornetFileExt(mviI3, 655360), "S");
    // The limit itself still belongs to S; one more gives L. The mviU3 version below gets no
    // extension at all.
    EXPECT_EQ(TornetFileExt(mviI3, 655361), "L");
    EXPECT_EQ(TornetFileExt(mviU3, 1), "");
    EXPECT_EQ(SetEmptyStrSepa('-', 3), "-;-;-;");
    EXPECT_EQ(SetEmptyStrSepa('-', 0), "");
    EXPECT_EQ(CompleteCmd("A: mviHandle#", 12, 3), "12;3;A: mviHandle#");
    EXPECT_EQ(GetStatIDName("b3 Feld"), "B3Feld");
    // Blanks are removed and the first letter is raised, but the underscore stays.
    EXPECT_EQ(GetStatIDName("a_ Werk "), "A_Werk");
    EXPECT_EQ(MvClassToID(mv_RecS_1, mviU3), 19);
    EXPECT_EQ(MvClassToID(mv_1s_1, mviU2), 65535);
    EXPECT_EQ(MvClassToID(mv_10m_1, mviS1), 65535);
}

TEST(MviRecords, SetupLimitsAndWords)
{
    TDevSetup ds;
    ds.Basic.FFNom = 50;
    EXPECT_EQ(ds.GetHrmFrqAsStr(5, false), "250 Hz");
    // The flag selects the middle between two orders: 5.5 * 50 = 275. At 16.7 Hz the same order
    // gives 91.85, shown rounded as 92.
    EXPECT_EQ(ds.GetHrmFrqAsStr(5, true), "275 Hz");
    ds.Basic.FFNom = 16.7f;
    EXPECT_EQ(ds.GetHrmFrqAsStr(5, true), "92 Hz");
    ds.CalcFBLimits();
    ds.CalcIEC61000Limits();
    for (int fb = 1; fb <= 35; ++fb) {
        // Bands from 3000 Hz upwards are left out, since the flat limit of 1.4 is expected only
        // below that.
        if (CalcFBFrequency(fb) < 3000) {
            EXPECT_FLOAT_EQ(ds.TFB[size_t(fb)], 1.4f) << fb;
        }
    }
    // Checks only the arithmetic of the curve at its starting point, 3 kHz, where it has to meet
    // the flat 1.4 without a step.
    EXPECT_NEAR(3.01538462 * std::pow(3.0, -0.69838574), 1.40, 0.01);
    EXPECT_FLOAT_EQ(ds.THrmIEC[17], 2.0f);
    EXPECT_NEAR(ds.THrmIEC[23], 1.41, 0.01);
    EXPECT_FLOAT_EQ(ds.THrmIEC[10], 0.5f);
    EXPECT_FLOAT_EQ(ds.THrmIEC[2], 2.0f);
    EXPECT_FLOAT_EQ(ds.THrmIEC[27], 0.2f);
    ds.Basic.TmShiftMin = 90;
    // The shift is held in minutes: 90 / 60 = 1.5. A whole number of hours is shown without
    // decimals.
    EXPECT_EQ(ds.TmZoneToStr(), "UTC+1.5");
    ds.Basic.TmShiftMin = -300;
    EXPECT_EQ(ds.TmZoneToStr(), "UTC-5");
    ds.Basic.FLtrSys = ls4Ltr;
    ds.Basic.FUCLL = 400;
    // In a four-wire system the voltage is divided by the square root of 3: 400 / 1.732 = 230.94.
    // With three wires it stays as entered.
    EXPECT_NEAR(ds.GetUC(), 230.94, 0.01);
    ds.Basic.FLtrSys = ls3Ltr;
    EXPECT_EQ(ds.GetUC(), 400);

    // STUP has to be tried before the shorter STU, or "stup" would end up in trgSTU. Case is
    // ignored.
    EXPECT_EQ(StrToTriggerGrp("stup"), trgSTUP);
    EXPECT_EQ(StrToTriggerGrp("stu1"), trgSTU);
    EXPECT_EQ(StrToTriggerGrp("XTI"), trgCURR);
    EXPECT_EQ(StrToTriggerGrp("XXS"), trgBALANCE);
    EXPECT_EQ(StrToTriggerGrp("zzz"), trgOTHER);
    // Each name is quoted by itself, so the text fits an SQL list. The empty set gives an empty
    // text, which a caller has to treat separately.
    EXPECT_EQ(ENGrpSetToStr({evFC, evUS}), "'FC','US'");
    EXPECT_EQ(ENGrpSetToStr({}), "");
    EXPECT_EQ(GetExportFormatNam(expComtrade), "Comtrade");
    EXPECT_EQ(GetNextActionNam(nxIdle), "Idle");
    EXPECT_EQ(GetTriggerGrpNam(trgBALANCE), "BALANCE");
    EXPECT_EQ(GetEN50160TimeNam(enWeek), "Week");
    EXPECT_EQ(GetCoefEvtStr(evRVC), "RVC");
    EXPECT_EQ(GetAlignNam(alClient), "Client");
    EXPECT_EQ(GetAlignTyp("cli"), alClient);
    EXPECT_EQ(GetAlignTyp("xyz"), alNone);
    // The name and type functions have to undo each other; an unknown name falls back to stMvDef.
    EXPECT_EQ(GetStatTypeTyp(GetStatTypeNam(stZFA)), stZFA);
    EXPECT_EQ(GetStatTypeTyp("nonsense"), stMvDef);
    EXPECT_EQ(GetMviInfoNam(mviGetData), "GetData");
}

TEST(MviRecords, UserHarmonicLimits)
{
    THarmRec h;
    // The fields are the voltage display, the current display, ILoad, ISC and the names of the two
    // limit tables. A decimal comma is read like a point, and BasicToStr writes the point.
    h.StrToBasic("1;0;55,5;20000;MyVoltTable;DEFAULT");
    EXPECT_EQ(h.DispVolt, hvVolt);
    EXPECT_FLOAT_EQ(h.ILoad, 55.5f);
    // A table name other than DEFAULT marks that quantity as having its own limits, and ChkThres
    // below answers from this.
    EXPECT_TRUE(h.FThreshVari.Contains(vcVolt));
    EXPECT_FALSE(h.FThreshVari.Contains(vcCurr));
    EXPECT_EQ(h.BasicToStr(), "1;0;55.5;20000;MyVoltTable;DEFAULT");
    EXPECT_TRUE(h.ChkThres(vcVolt));
    EXPECT_FALSE(h.ChkThres(vcCurr));
    // The list has no field for index 1: the first value goes to index 0 and the next ones to 2, 3
    // and so on. So 3.0 lands at index 3, and the empty field is index 2.
    h.StrToThresh(vcVolt, "MyVoltTable", "7.5;;3.0");
    EXPECT_FLOAT_EQ(h.FThreshVC[vcVolt][0], 7.5f);
    EXPECT_FLOAT_EQ(h.FThreshVC[vcVolt][2], CDefHrms[2]) << "an empty field keeps the default";
    EXPECT_FLOAT_EQ(h.FThreshVC[vcVolt][3], 3.0f);
    TDevSetup ds;
    ds.THrmUsr = h;
    // The total distortion limit is element 0 of the user's voltage table, set to 7.5 above.
    EXPECT_FLOAT_EQ(float(ds.GetTHDU()), 7.5f);
    EXPECT_EQ(ds.GetHrmNum(vcCurr, 5), 0);
    std::string design;
    // Compares addresses: without a table of its own, the current gets a reference to the FHrmEN
    // member of this setup, not a copy.
    EXPECT_EQ(&ds.GetHrmVari(vcCurr, design), &ds.FHrmEN);
    EXPECT_EQ(design, "DEFAULT");
    THarmRec defaults;
    // Empty fields give the default values instead of 0, and empty table names count like DEFAULT,
    // so no quantity is marked.
    defaults.StrToBasic(";;;;;");
    EXPECT_FLOAT_EQ(defaults.ILoad, 100);
    EXPECT_FLOAT_EQ(defaults.ISC, 10000);
    EXPECT_TRUE(defaults.FThreshVari.Empty());
}
