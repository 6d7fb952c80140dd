/*
 * Runs the COMTRADE configuration reader on sample files and on texts built in memory, and checks
 * the channel lists, the log and the info record it fills. ReadFile and ReadText give each call a
 * fresh TRead, because the reader appends to the lists it is handed. Make assembles a valid text
 * whose header, rate, date and channel lines a test can vary one at a time. Time stamps are
 * compared as integers computed by Stamp. The tests on real files need the shared test data
 * folder; the others bring their own text.
 */
#include "MvComtradeCfg.h"

#include "MvDateTime.h"
#include "MvTestSupport.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

using namespace mv;

namespace {

const std::string kDir = mv::test::SharedTestData() + "/comtrade/";

// Linear local stamp of a wall-clock time.
int64_t Stamp(int y, int mo, int d, int h, int mi, int s, uint32_t us)
{
    // EncodeDateTime gets 0 milliseconds; the whole fraction is added as microseconds, so us runs
    // up to 999999.
    return TMvTimeProgs::AddMicSecToDT(EncodeDateTime(y, mo, d, h, mi, s, 0), us);
}

struct TRead {
    bool ok = false;
    TCTAnalogList ana;
    TCTDigitalList dig;
    TLogLines log;
    TCTInfo info;
};

TRead ReadFile(const std::string& name)
{
    TRead r;
    r.ok = AnalyseComtradeCFG(kDir + name, r.ana, r.dig, r.log, r.info);
    return r;
}

TRead ReadText(const std::string& text)
{
    TRead r;
    // "hand.cfg" is just a name handed along; the content comes from text.
    r.ok = AnalyseComtradeCFGText("hand.cfg", text, r.ana, r.dig, r.log, r.info);
    return r;
}

// A 1999-style file; `first` and `rates` (the lines from nrates on to the trigger) vary.
std::string Make(const std::string& first, const std::string& rates,
                 const std::string& channels = "4,3A,1D\n"
                                               "1,IA,,,A,0.1,0,0,-32768,32767,1,1,S\n"
                                               "2,IB,,,A,0.1,0,0,-32768,32767,1,1,S\n"
                                               "3,IC,,,A,0.1,0,0,-32768,32767,1,1,S\n"
                                               "1,Trip,,,1\n")
{
    // The order of the lines is fixed: header, channels, line frequency 50, rates and the two
    // times, file type, time factor. The counts at the start of channels must match the channel
    // lines that follow.
    return first + "\n" + channels + "50\n" + rates + "ASCII\n1\n";
}

} // namespace

TEST(ComtradeCfg, RealFilesOfThe2013And1999Revisions)
{
    MV_REQUIRE_SHARED_TESTDATA();
    // The UTC stamps below depend on the zone of TM, so it is set before the first file is read.
    TM.SetZoneName("Europe/Berlin");
    struct Case {
        const char* file;
        const char* station;
        const char* device;
        // ch is the sum of the analog and digital counts, as in 20 = 4 + 16. rev is the year
        // expected from the content: p2013_sample_bin.cfg reports 1999 despite its name.
        int rev, ch, cha, chd;
        double lf, samp;
        int endsamp;
        int64_t start, trig;
        bool ascii;
    } cases[] = {
        {"p2013_sample_ascii.cfg", "SMARTSTATION", "IED123", 2013, 8, 4, 4, 60, 1200, 40,
         Stamp(2011, 1, 12, 5, 55, 30, 75011), Stamp(2011, 1, 12, 5, 55, 30, 78261), true},
        {"p2013_sample_sub_char.cfg", "SMARTSTATION", "IED123", 2013, 8, 4, 4, 60, 1200, 40,
         Stamp(2011, 1, 12, 5, 55, 30, 75011), Stamp(2011, 1, 12, 5, 55, 30, 78261), true},
        {"p2013_sample_iso8859-1.cfg", "Estação de Medição", "Oscilgrafo", 2013, 8, 4, 4, 60, 1200, 40,
         Stamp(2011, 1, 12, 5, 55, 30, 75011), Stamp(2011, 1, 12, 5, 55, 30, 78261), true},
        {"sample_1999_bin.cfg", "station", "equipment", 1999, 20, 4, 16, 60, 15360, 5,
         Stamp(2017, 1, 7, 15, 35, 41, 958268), Stamp(2017, 1, 7, 15, 35, 41, 958333), false},
        {"p2013_sample_bin.cfg", "station", "equipment", 1999, 20, 4, 16, 60, 15360, 5,
         Stamp(2017, 1, 7, 15, 35, 41, 958268), Stamp(2017, 1, 7, 15, 35, 41, 958333), false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        TRead r = ReadFile(c.file);
        // Stops here on failure, since the lists and info of a failed read say nothing useful.
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info.station_name, c.station);
        EXPECT_EQ(r.info.rec_dev_id, c.device);
        EXPECT_EQ(r.info.rev_year, c.rev);
        EXPECT_EQ(r.info.ch, c.ch);
        EXPECT_EQ(r.info.cha, c.cha);
        EXPECT_EQ(r.info.chd, c.chd);
        EXPECT_EQ(r.ana.size(), size_t(c.cha));
        EXPECT_EQ(r.dig.size(), size_t(c.chd));
        EXPECT_DOUBLE_EQ(r.info.lf, c.lf);
        EXPECT_EQ(r.info.nrates, 1);
        EXPECT_DOUBLE_EQ(r.info.samp, c.samp);
        EXPECT_EQ(r.info.endsamp, c.endsamp);
        EXPECT_EQ(r.info.Cls, mv_RecA_1);
        EXPECT_EQ(r.info.RecTyp, reRECA);
        EXPECT_EQ(int64_t(r.info.TS_start.TSLoc), c.start);
        EXPECT_EQ(int64_t(r.info.TS_Trig.TSLoc), c.trig);
        // Berlin is one hour ahead of UTC in January, so the UTC stamp is 3600 seconds smaller
        // than the local one.
        EXPECT_EQ(int64_t(r.info.TS_start.TSUTC), c.start - 3600 * CNanoPerSec) << "winter time in Berlin";
        EXPECT_EQ(r.info.ft, c.ascii);
        EXPECT_DOUBLE_EQ(r.info.timemult, 1);
        EXPECT_EQ(r.info.FN, kDir + c.file);
    }
    TM.SetZoneName("");
}

TEST(ComtradeCfg, ChannelsOfTheRealFiles)
{
    MV_REQUIRE_SHARED_TESTDATA();
    TRead r = ReadFile("p2013_sample_ascii.cfg");
    ASSERT_EQ(r.ana.size(), 4u);
    const auto& ia = r.ana[0];
    EXPECT_EQ(ia.An, 1);
    EXPECT_EQ(ia.Ch_ID, "IA");
    EXPECT_EQ(ia.ph, "1") << "blank phase takes the channel number";
    EXPECT_EQ(ia.ccbm, "Line123");
    EXPECT_EQ(ia.UU, "A");
    EXPECT_EQ(ia.My_Grp, valil) << "the unit is found despite the blank before it";
    EXPECT_DOUBLE_EQ(ia.a, 0.1138916015625);
    EXPECT_DOUBLE_EQ(ia.B, 0.05694580078125);
    EXPECT_EQ(ia.min, -32768);
    EXPECT_EQ(ia.Max, 32767);
    EXPECT_DOUBLE_EQ(ia.My_Fac, 933);
    EXPECT_FALSE(ia.PS);
    // The key is channel name, phase and ccbm joined: "IA" + "1" + "Line123". It also decides
    // whether a channel counts as a duplicate.
    EXPECT_EQ(ia.Key, "IA1Line123");
    EXPECT_EQ(r.ana[3].My_Phase, phN) << "3I0";
    EXPECT_EQ(r.info.AnaChain, "IA1Line123;IB2Line123;IC3Line123;3I04Line123");
    // Digital channels are numbered from 0, while An of the analog ones starts at 1.
    EXPECT_EQ(r.dig[0].DN, 0);
    EXPECT_EQ(r.dig[0].Ch_ID, "51A");
    EXPECT_EQ(r.info.BinChain, "51A;51B;51C;51N");
    EXPECT_TRUE(r.info.VGSet.Contains(valil));
    ASSERT_GE(r.log.size(), 2u);
    EXPECT_EQ(r.log[0], "SN=SMARTSTATION ID=IED123 Rev=2013");
    EXPECT_EQ(r.log[1], "CH=8 A=4 D=4");
    // The log shows three significant digits, 0.1138916 as 0.114; the record keeps the full value.
    EXPECT_EQ(r.log[2], "ANA=1 ID=IA Phase=1 a=0.114 b=0.0569");
    EXPECT_EQ(r.log[6], "BIN_0 ID=51A");
    // Two header lines and one line for each of the 4 analog and 4 digital channels come first,
    // hence index 2 + 4 + 4 = 10.
    EXPECT_EQ(r.log[10], "OTHER: lf=60 nrates=1 samp=1.2e+03 endsamp=40");
    EXPECT_EQ(r.log[11], "OTHER: 2011-01-12 05:55:30.075.011 - 2011-01-12 05:55:30.078.261 FT=True");

    TRead b = ReadFile("sample_1999_bin.cfg");
    EXPECT_EQ(b.ana[0].UU, "kV");
    // The unit text is kept although "kV" is not assigned to a group here, unlike "A" above.
    EXPECT_EQ(b.ana[0].My_Grp, valunknown);
    EXPECT_TRUE(b.ana[0].PS);
    EXPECT_EQ(b.ana[0].Key, "VAAobj");
    EXPECT_EQ(b.dig[15].Ch_ID, "ST16");
    EXPECT_EQ(b.dig[15].DN, 15);

    TRead u = ReadFile("p2013_sample_ascii_utf-8.cfg");
    ASSERT_TRUE(u.ok);
    EXPECT_EQ(u.info.rec_dev_id, "IED123");
    // rfind with start position 0 can match at the very beginning alone, which makes this a test
    // for the prefix.
    EXPECT_EQ(u.info.station_name.rfind("SMARTSTATION testing text encoding: ", 0), 0u);
    EXPECT_EQ(u.info.cha, 4);
}

TEST(ComtradeCfg, Revision1991AndRateCounts)
{
    // 1991: no revision year, dates month first with two-digit years
    TRead r = ReadText(Make("Substation,Recorder7", "0\n0,16000\n02/01/91,10:11:12.5\n02/01/91,10:11:13.000000\n"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info.rec_dev_id, "Recorder7");
    // Stands in for the year that a 1991 header does not carry.
    EXPECT_EQ(r.info.rev_year, 2000);
    EXPECT_EQ(r.info.nrates, 0);
    EXPECT_DOUBLE_EQ(r.info.samp, 0);
    // With a rate count of 0 there is still one rate line, and its end sample is read.
    EXPECT_EQ(r.info.endsamp, 16000);
    EXPECT_EQ(r.info.Cls, mv_Dum);
    // Month first: 02/01/91 is 1 February 1991, and ".5" is half a second, 500000 microseconds.
    EXPECT_EQ(int64_t(r.info.TS_start.TSLoc), Stamp(1991, 2, 1, 10, 11, 12, 500000));
    EXPECT_EQ(int64_t(r.info.TS_Trig.TSLoc), Stamp(1991, 2, 1, 10, 11, 13, 0));
    EXPECT_TRUE(r.info.ft);

    // 1999 with two rate lines: the times follow the second one
    r = ReadText(Make("Substation,Recorder7,1999",
                      "2\n1600,16000\n800,24000\n01/02/2023,10:11:12.123456\n01/02/2023,10:11:12.223456\n"));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info.rev_year, 1999);
    EXPECT_EQ(r.info.nrates, 2);
    // Rate and end sample come from the first of the two lines; the second one just has to be
    // skipped to reach the times.
    EXPECT_DOUBLE_EQ(r.info.samp, 1600);
    EXPECT_EQ(r.info.endsamp, 16000);
    EXPECT_EQ(r.info.Cls, mv_RecA_1);
    // Day first in this revision: 01/02/2023 is 1 February.
    EXPECT_EQ(int64_t(r.info.TS_start.TSLoc), Stamp(2023, 2, 1, 10, 11, 12, 123456));
    EXPECT_EQ(int64_t(r.info.TS_Trig.TSLoc), Stamp(2023, 2, 1, 10, 11, 12, 223456));
    EXPECT_TRUE(r.info.ft);
    EXPECT_EQ(r.ana.size(), 3u);
    for (const auto& a : r.ana) EXPECT_EQ(a.My_Grp, valil);
    EXPECT_EQ(r.dig.size(), 1u);

    // a time factor other than 1 after the file type
    std::string withFactor = Make("S,R,1999", "1\n1600,16000\n01/02/2023,10:11:12\n01/02/2023,10:11:12\n");
    // The last "1\n" in the text is the time factor line, so rfind leaves the earlier ones alone.
    withFactor.replace(withFactor.rfind("1\n"), 2, "0.001\n");
    r = ReadText(withFactor);
    EXPECT_DOUBLE_EQ(r.info.timemult, 0.001);
}

TEST(ComtradeCfg, RatesClassesPhasesAndDates)
{
    // Rates are samples per second, so slow ones stand for long intervals: 0.0016666667 is 1/600,
    // ten minutes, and 0.000138889 is 1/7200, two hours. 90 still counts as the class of 100, but
    // 899 matches no class. An unreadable rate ends up as mv_RecA_1.
    struct Case {
        const char* rate;
        TDataClass cls;
        TMvRecTyp typ;
    } rates[] = {{"100,10", mv_RecB_1, reRECB},   {"90,10", mv_RecB_1, reRECB}, {"899,10", mv_Dum, reRECA},
                 {"0.0016666667,10", mv_10m_1, reRECA}, {"0.000138889,10", mv_2h_1, reRECA}, {"x,y", mv_RecA_1, reRECA}};
    for (const auto& c : rates) {
        SCOPED_TRACE(c.rate);
        TRead r = ReadText(Make("S,R,1999", std::string("1\n") + c.rate + "\n01/02/2023,10:11:12\n01/02/2023,10:11:12\n"));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(r.info.Cls, c.cls);
        EXPECT_EQ(r.info.RecTyp, c.typ);
    }

    const std::string chans = "3,3A,0D\n"
                              "1,UL1,,,V,1,0,0,0,0,1,1,P\n"
                              "2,L12,,,v,1,0,0,0,0,1,1,P\n"
                              "3,P,,,W,1,0,0,0,0,2,4,P\n";
    TRead r = ReadText(Make("S,R,1999", "1\n100,1\n01/02/2023,1:2:3\n01/02/2023,1:2:3\n", chans));
    ASSERT_EQ(r.ana.size(), 3u);
    EXPECT_EQ(r.ana[0].My_Phase, phL1);
    // "L12" names two conductors and must give ph12, not a single phase. Its unit is a small "v",
    // which is grouped like "V".
    EXPECT_EQ(r.ana[1].My_Phase, ph12);
    EXPECT_EQ(r.ana[0].My_Grp, valule);
    EXPECT_EQ(r.ana[1].My_Grp, valule);
    EXPECT_EQ(r.ana[2].My_Grp, valpwrp);
    // Primary 2 divided by secondary 4, the two numbers before the closing P.
    EXPECT_DOUBLE_EQ(r.ana[2].My_Fac, 0.5);
    EXPECT_TRUE(r.info.VoltSet[0].Contains(0));
    EXPECT_TRUE(r.info.VoltSet[0].Contains(1));
    EXPECT_FALSE(r.info.VoltSet[0].Contains(2));

    // Bad dates and times are repaired part by part instead of failing the file. 31 February turns
    // into 1 January 2000 but keeps its time, 24:61:61 is limited to 23:59:59, and parts without
    // digits give 1 January 2020, 01:01:01. Years before 1970 also fall back to 1 January 2000.
    // Ten fraction digits are cut to six, not rounded.
    struct DateCase {
        const char* text;
        int64_t stamp;
    } dates[] = {
        {"31/02/2023,10:11:12.000001", Stamp(2000, 1, 1, 10, 11, 12, 1)},
        {"05/06/23,23:59:59.999999", Stamp(2023, 6, 5, 23, 59, 59, 999999)},
        {"05/06/2023,24:61:61", Stamp(2023, 6, 5, 23, 59, 59, 0)},
        {"x/y/z,a:b:c.d", Stamp(2020, 1, 1, 1, 1, 1, 0)},
        {"", Stamp(2020, 1, 1, 1, 1, 1, 0)},
        {"05/06/2023,10:11:12.1234567890", Stamp(2023, 6, 5, 10, 11, 12, 123456)},
        {"01/01/0001,1:2:3", Stamp(2000, 1, 1, 1, 2, 3, 0)}, // found by fuzzing: overflow of the stamp
        {"31/12/1969,1:2:3", Stamp(2000, 1, 1, 1, 2, 3, 0)},
        {"01/01/99,1:2:3", Stamp(1999, 1, 1, 1, 2, 3, 0)}, // two-digit years from 70 on: last century
        {"01/01/69,1:2:3", Stamp(2069, 1, 1, 1, 2, 3, 0)},
    };
    for (const auto& d : dates) {
        SCOPED_TRACE(d.text);
        TRead x = ReadText(Make("S,R,1999", std::string("1\n100,1\n") + d.text + "\n01/01/2023,0:0:0\n"));
        EXPECT_EQ(int64_t(x.info.TS_start.TSLoc), d.stamp);
    }
}

// The digits after the point are a fraction of a second, not a count of microseconds.
TEST(ComtradeCfg, SecondFractions)
{
    // "12.75011" has five digits and means 750110 microseconds; read as a count it would be 75011.
    // Digits beyond the sixth are dropped, a letter voids the whole fraction, and blanks within it
    // are ignored.
    struct Case {
        const char* time;
        uint32_t us;
    } cases[] = {
        {"12.5", 500000},        {"12.75011", 750110}, {"12.123456", 123456}, {"12.123456789", 123456},
        {"12", 0},               {"12.", 0},           {"12.000001", 1},      {"12.123", 123000},
        {"12.12a", 0},           {"12. 25 ", 250000},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.time);
        // Just the start time varies; the trigger line stays valid, so a wrong stamp can come from
        // the fraction alone.
        TRead r = ReadText(Make("S,R,2013", std::string("1\n100,1\n01/02/2023,10:11:") + c.time + "\n01/02/2023,10:11:12\n"));
        ASSERT_TRUE(r.ok);
        EXPECT_EQ(int64_t(r.info.TS_start.TSLoc), Stamp(2023, 2, 1, 10, 11, 12, c.us));
    }
}

// Real recorders pad their text fields with blanks.
TEST(ComtradeCfg, PaddedTextFieldsAreTrimmed)
{
    const std::string chans = "3,2A,1D\n"
                              "1,  Relay 1                    , B ,  Feeder 7  ,V,1,0,0,0,0,1,1,P\n"
                              "2,UL2 ,,Line ,V,1,0,0,0,0,1,1,P\n"
                              "1,  Trip 1   , C ,  Breaker  ,1\n";
    TRead r = ReadText(Make("  Station West   ,  Recorder 7  ,1999", "1\n100,1\n01/02/2023,1:2:3\n01/02/2023,1:2:3\n",
                            chans));
    ASSERT_TRUE(r.ok);
    EXPECT_EQ(r.info.station_name, "Station West");
    // Identifiers lose their inner blanks too, while the station name and ccbm are trimmed at the
    // ends and keep theirs.
    EXPECT_EQ(r.info.rec_dev_id, "Recorder7");
    ASSERT_EQ(r.ana.size(), 2u);
    EXPECT_EQ(r.ana[0].Ch_ID, "Relay1");
    EXPECT_EQ(r.ana[0].ph, "B");
    EXPECT_EQ(r.ana[0].ccbm, "Feeder 7");
    // The key drops the inner blanks of ccbm as well: "Feeder 7" goes in as "Feeder7".
    EXPECT_EQ(r.ana[0].Key, "Relay1BFeeder7");
    EXPECT_EQ(r.ana[1].ph, "2") << "a blank phase still takes the channel number";
    EXPECT_EQ(r.ana[1].ccbm, "Line");
    ASSERT_EQ(r.dig.size(), 1u);
    EXPECT_EQ(r.dig[0].Ch_ID, "Trip1");
    EXPECT_EQ(r.dig[0].ph, "C");
    EXPECT_EQ(r.dig[0].ccbm, "Breaker");
    EXPECT_EQ(r.info.AnaChain, "Relay1BFeeder7;UL22Line");
    EXPECT_EQ(r.log[0], "SN=Station West ID=Recorder7 Rev=1999");
    EXPECT_EQ(r.log[2], "ANA=1 ID=Relay1 Phase=B a=1 b=0");
}

TEST(ComtradeCfg, ShortFilesDuplicatesAndAppending)
{
    // Three lines are too few for a configuration, which is reported by the return value and not
    // by an exception.
    EXPECT_FALSE(ReadText("a\nb\nc\n").ok);
    // 12 lines, but the counts need more: header only
    std::string twelve = "S,R,1999\n20,10A,10D\n";
    for (int i = 0; i < 10; ++i) twelve += "1,X,,,V,1,0,0,0,0,1,1,P\n";
    TRead r = ReadText(twelve);
    EXPECT_TRUE(r.ok);
    EXPECT_EQ(r.info.cha, 10);
    EXPECT_TRUE(r.ana.empty());
    EXPECT_TRUE(r.dig.empty());

    const std::string dup = "3,2A,1D\n"
                            "1,IA,,,A,1,0,0,0,0,1,1,P\n"
                            "1,IA,,,A,1,0,0,0,0,1,1,P\n"
                            "1,T,,,0\n";
    TRead d = ReadText(Make("S,R,1999", "1\n100,1\n01/02/2023,1:2:3\n01/02/2023,1:2:3\n", dup));
    EXPECT_TRUE(d.ok);
    // Both lines give the key "IA1", so the second is skipped. This is not treated as an error,
    // and ErrId stays empty.
    EXPECT_EQ(d.ana.size(), 1u);
    EXPECT_TRUE(d.info.ErrId.empty());

    // channels are appended to what the lists hold; known keys are skipped
    TCTAnalogList ana(1);
    // Keys are compared without regard to case: "ia1" blocks the channel IA with phase 1. Two of
    // the three channels are added to the one already there, giving 3.
    ana[0].Key = "ia1";
    TCTDigitalList dig;
    TLogLines log{"earlier"};
    TCTInfo info;
    EXPECT_TRUE(AnalyseComtradeCFGText("x", Make("S,R,1999", "1\n100,1\n01/02/2023,1:2:3\n01/02/2023,1:2:3\n"), ana, dig,
                                       log, info));
    EXPECT_EQ(ana.size(), 3u);
    EXPECT_EQ(log.front(), "earlier");
    // The chain names the channels added by this call, not the earlier content of the list.
    EXPECT_EQ(info.AnaChain, "IB2;IC3");

    TRead m;
    // A file that cannot be read raises an exception; the return value false is left for content
    // that is too short.
    EXPECT_THROW(AnalyseComtradeCFG(kDir + "missing.cfg", m.ana, m.dig, m.log, m.info), EComtradeFileError);
    EXPECT_THROW(AnalyseComtradeCFG(kDir, m.ana, m.dig, m.log, m.info), EComtradeFileError) << "a folder";
}

TEST(ComtradeCfg, HostileCountsDoNotBreakTheReader)
{
    // The first pair would overflow an int when added, the second is negative, the third has no
    // digits, and the last is plausible but followed by channel lines without fields.
    const char* heads[] = {"2147483647,2147483647A,2147483647D", "-5,-3A,-2D", "x,A,D", "1,1A,1D"};
    for (const char* h : heads) {
        SCOPED_TRACE(h);
        std::string text = std::string("S,R,1999\n") + h + "\n";
        for (int i = 0; i < 12; ++i) text += "9999999999999\n";
        TRead r = ReadText(text);
        EXPECT_TRUE(r.ok);
        // Negative counts must not reach info, where callers may use them as sizes.
        EXPECT_GE(r.info.cha, 0);
        EXPECT_GE(r.info.chd, 0);
    }
    // a rate count far beyond the file
    TRead r = ReadText(Make("S,R,1999", "2000000000\n100,1\n01/02/2023,1:2:3\n01/02/2023,1:2:3\n"));
    EXPECT_TRUE(r.ok);
    // Skipping 2000000000 rate lines would run past the end of the text, so the rate stays 0 and
    // the header still counts as read.
    EXPECT_DOUBLE_EQ(r.info.samp, 0);
}
