/*
 * Checks the settings records by their results: how numbers are limited, how records turn into
 * display text, and how they are read from and written back to separated text. Curves are also
 * asked whether a value lies above, on or below them. Several checks reuse one record, so a later
 * expectation can depend on the state an earlier call left behind. The one global changed here is
 * the pen colour in FGlobal, put back right after use.
 */
#include <gtest/gtest.h>

#include "MvSettingRecs.h"
#include "MvTimeProgs.h"
#include "MvValueFormat.h"

#include <string>

using namespace mv;

TEST(SettingRecs, IniRangesAndInfo)
{
    const TIniRec& port = CIIDef[iniServicePort];
    const TIniRec& timeout = CIIDef[iniTimeOut];
    struct Case { const TIniRec* rec; int32_t in, want; };
    // The port range lets 0 through beside 1023..65535, so 0 stays 0 while 80 rises to 1023 and
    // 70000 drops to 65535. The timeout has no such exception, so its 0 becomes 10. The dial
    // command has no range, and 7 passes unchanged.
    for (Case c : {Case{&port, 0, 0}, Case{&port, 80, 1023}, Case{&port, 70000, 65535}, Case{&port, 5040, 5040},
                   Case{&timeout, 0, 10}, Case{&timeout, 500, 120}, Case{&timeout, 30, 30},
                   Case{&CIIDef[iniDialCMD], 7, 7}})
        EXPECT_EQ(c.rec->ChkRange(c.in), c.want) << c.in;

    EXPECT_EQ(CIIDef[iniAutoClose].InfoStr(iniAutoClose), "AutoClose [0,5..60sec]");
    EXPECT_EQ(CIIDef[iniTimeOut].InfoStr(iniTimeOut), "TimeOut [10..120sec]");
    EXPECT_EQ(CIIDef[iniServicePort].InfoStr(iniServicePort), "ServicePort [0,1023..65535]");
    EXPECT_EQ(CIIDef[iniDialCMD].InfoStr(iniDialCMD), "DialCMD");
    EXPECT_EQ(CIIDef[iniDipValidity].InfoStr(iniDipValidity), "DipValidity [0,1..20%]");

    EXPECT_STREQ(CIIDef[iniCharFilter].DefStr, "1");
    EXPECT_EQ(CIIDef[iniCharFilter].DefVal, 1);
    EXPECT_STREQ(CIIDef[iniInitCMD].DefStr, "AT&FS0=1");
    EXPECT_STREQ(CIIDef[iniPreDialCMD].DefStr, "");
    EXPECT_STREQ(CIIDef[iniClassPreferred].DefStr, "CRECB");
    // A null default text differs from the empty one of iniPreDialCMD, so the pointer itself is
    // compared here.
    EXPECT_EQ(CIIDef[iniLogFile].DefStr, nullptr);
    EXPECT_EQ(CIIDef[iniExtension].VMax, 1);
    EXPECT_EQ(CIIDef[iniMaxConnect].DefVal, 1800);
    EXPECT_STREQ(CIIDef[iniSetupCheck].Unt, "m");
}

TEST(SettingRecs, VoltLevelTexts)
{
    TVoltLevelRec r;
    struct Case { TEN50160Grp g; const char* want; };
    for (Case c : {Case{evTHD, "10min"}, Case{evSVC, "10min"}, Case{evHN, "10min"}, Case{evOther, "-"},
                   Case{evFC, "10sec"}, Case{evUS, "200ms"}, Case{evPLT, "2h"}, Case{evVD, "-"}}) {
        r.GrpTyp = c.g;
        EXPECT_EQ(r.GetDura(), c.want) << int(c.g);
    }
    // The record still holds evVD from the last case, which gave a dash; once a duration is set,
    // it is shown in milliseconds instead.
    r.Dura_ms = 2999;
    EXPECT_EQ(r.GetDura(), "2999 ms");

    EXPECT_EQ(r.GetTyp(), "Ereignis(se)");
    r.RecTyp = reRECA;
    EXPECT_EQ(r.GetTyp(), "RECA");

    r.GrpTyp = evVD;
    r.EvtVal = 207.0f;
    r.NomiVolt = 230.0f;
    r.NomiFrq = 50.0f;
    // 207 V of 230 V is 90 percent. The expected text comes from the same formatter, so the next
    // check pins the digits themselves.
    EXPECT_EQ(r.GetValPercStr(), FltToStrShrt(90.0, ap1, "%"));
    EXPECT_EQ(r.GetValPercStr().substr(0, 2), "90");
    EXPECT_EQ(r.GetValStr(), FltToStrShrt(207.0, ap1, "V"));
    EXPECT_EQ(r.GetNominal(), FltToStrShrt(230.0, ap1, "V"));
    // For evRVC this text shows EvtVal1 in volts, not a share of the nominal voltage, and a value
    // as tiny as 0.000001 becomes a dash.
    r.GrpTyp = evRVC;
    r.EvtVal1 = 0.000001f;
    EXPECT_EQ(r.GetValPercStr(), "-");
    r.EvtVal1 = 12.5f;
    EXPECT_EQ(r.GetValPercStr(), FltToStrShrt(12.5, ap1, "V"));
    EXPECT_EQ(r.GetValStr(), FltToStrShrt(207.0, ap2, "V"));
    // For evFC the deviation from the nominal frequency is shown: 50.25 - 50 = 0.25 Hz.
    r.GrpTyp = evFC;
    r.EvtVal = 50.25f;
    EXPECT_EQ(r.GetValPercStr(), FltToStrShrt(0.25, ap2, "Hz"));
    EXPECT_EQ(r.GetNominal(), FltToStrShrt(50.0, ap2, "Hz"));

    r = TVoltLevelRec{};
    r.StatID = "S1";
    r.Group = "G";
    r.Plant = "P";
    r.Field = "F";
    r.Busbar = "B";
    r.TS = 1700000000123000000LL;
    r.GrpTyp = evINT;
    r.EvtVal = 3.0f;
    r.NomiVolt = 230.0f;
    r.Dura_ms = 2500;
    r.evTxt = "Unterbrechung";
    // Built from the record's own formatters, so this pins the order of the columns and their
    // separators.
    const std::string want = "S1=G;P;F;B;" + TMvTimeProgs::NovaTS_to_StrMilSec(r.TS) + ";2500 ms;" + r.GetNominal() +
                             ";" + r.GetValStr() + ";" + r.GetValPercStr() + ";Ereignis(se):Unterbrechung";
    EXPECT_EQ(r.GetLstStr(), want);
}

TEST(SettingRecs, SmallRecords)
{
    // Valid means a start above 0 and an end strictly later: 5 to 5 fails, 5 to 6 passes.
    for (auto [a, b, ok] : {std::tuple{0LL, 5LL, false}, std::tuple{5LL, 5LL, false}, std::tuple{5LL, 6LL, true},
                            std::tuple{-1LL, 6LL, false}, std::tuple{7LL, 6LL, false}})
        EXPECT_EQ((TTSPoint{a, b}.ChkValid()), ok) << a << " " << b;

    TPwrSym p{ms2, "P1"};
    EXPECT_EQ(p.ExtSym(true), "t2.P1");
    EXPECT_EQ(p.ExtSym(false), "P1");

    for (TExtPnt e : {TExtPnt{13.404954, 52.520008}, TExtPnt{-0.1, 1e-300}, TExtPnt{1.0 / 3.0, -179.99999999999}}) {
        // Starting from 7 and 7 exposes a coordinate that was not read. The comparison is exact,
        // so the text must carry enough digits to restore the same double.
        TExtPnt back{7, 7};
        back.FromStr(e.ToStr());
        EXPECT_EQ(back.x, e.x) << e.ToStr();
        EXPECT_EQ(back.y, e.y) << e.ToStr();
    }
    TExtPnt e{3, 4};
    // Unreadable coordinates become 0 instead of keeping the old 3 and 4, each one on its own.
    e.FromStr("");
    EXPECT_EQ(e.x, 0.0);
    EXPECT_EQ(e.y, 0.0);
    e.FromStr("abc;1.5");
    EXPECT_EQ(e.x, 0.0);
    EXPECT_EQ(e.y, 1.5);

    TUIntToTxtArr u;
    struct Case { const char* in; std::vector<uint32_t> want; };
    // Missing or unreadable items leave the defaults 10 and 20 in the first two places, and
    // further items lengthen the array. The last case stays in u for the ArrToStr check.
    for (const Case& c : {Case{"", {10, 20}}, Case{"5", {5, 20}}, Case{"5;x;7", {5, 20, 7}}, Case{"1;2;3;4", {1, 2, 3, 4}}}) {
        u.ArrFromStr(c.in);
        EXPECT_EQ(u.aa, c.want) << c.in;
        EXPECT_EQ(u.ArrLength(), int32_t(c.want.size()));
    }
    EXPECT_EQ(u.ArrToStr(), "1;2;3;4");

    TRepDefSetup rd;
    rd.StrToRep("1;Monatsbericht;Feld 3");
    EXPECT_EQ(rd.RepTyp, rdIEC6100);
    EXPECT_EQ(rd.RepTxt, "Monatsbericht;Feld 3");
    EXPECT_EQ(rd.RepToStr(), "1;Monatsbericht;Feld 3");
    // An unknown type number falls back to rdEN50160, which is written as 0.
    rd.StrToRep("9;x");
    EXPECT_EQ(rd.RepTyp, rdEN50160);
    rd.StrToRep("abc");
    EXPECT_EQ(rd.RepTyp, rdEN50160);
    EXPECT_EQ(rd.RepToStr(), "0;");

    const TExtremDbl a{1, 5.0}, b{2, 5.0}, c{3, 7.0};
    EXPECT_EQ(CheckMax(a, b).TS, 2);   // tie: the second
    EXPECT_EQ(CheckMin(a, b).TS, 2);
    EXPECT_EQ(CheckMax(c, a).TS, 3);
    EXPECT_EQ(CheckMax(a, c).TS, 3);
    EXPECT_EQ(CheckMin(a, c).TS, 1);
    EXPECT_EQ(CheckMin(c, a).TS, 1);
}

TEST(SettingRecs, CurveTexts)
{
    TPointChara ch;
    ch.PntFromStr("", "10,100,20,50");
    ASSERT_EQ(ch.pp.size(), 2u);
    EXPECT_EQ(ch.pp[0], (TPoint{10, 100}));
    EXPECT_EQ(ch.pp[1], (TPoint{20, 50}));
    ch.PntFromStr("  ", "10,100,20,50");
    EXPECT_EQ(ch.pp[1], (TPoint{20, 50}));
    // The missing y is not taken from the default text, whose second point has 50. It becomes 20,
    // and the unreadable third point below becomes 150 and 30, which fits 50 and 10 times the
    // point's number.
    ch.PntFromStr("1,2,3", "10,100,20,50");
    ASSERT_EQ(ch.pp.size(), 2u);
    EXPECT_EQ(ch.pp[0], (TPoint{1, 2}));
    EXPECT_EQ(ch.pp[1], (TPoint{3, 20}));
    ch.PntFromStr("a,b,c,d,e,f", "");
    ASSERT_EQ(ch.pp.size(), 3u);
    EXPECT_EQ(ch.pp[2], (TPoint{150, 30}));

    // Writing the text also corrects pp itself: an X may not be smaller than the one before it, so
    // 40 becomes 50, and a negative X becomes 0.
    ch.pp = {{50, 10}, {40, 20}};
    EXPECT_EQ(ch.PntToStr(), "50,10,50,20");
    EXPECT_EQ(ch.pp[1], (TPoint{50, 20}));
    ch.pp = {{-5, 1}, {3, 2}};
    EXPECT_EQ(ch.PntToStr(), "0,1,3,2");

    ch.pp = {{50, 10}, {100, 20}};
    // Present points stay, and new ones take the given Y limited to 0..200, so 300 becomes 200 and
    // -4 becomes 0. X is capped at 10000.
    ch.SetPointLen(4, 300);
    ASSERT_EQ(ch.pp.size(), 4u);
    EXPECT_EQ(ch.pp[1], (TPoint{100, 20}));
    EXPECT_EQ(ch.pp[2], (TPoint{200, 200}));
    EXPECT_EQ(ch.pp[3], (TPoint{250, 200}));
    ch.pp.clear();
    ch.SetPointLen(2, -4);
    EXPECT_EQ(ch.pp[0], (TPoint{20, 0}));
    EXPECT_EQ(ch.pp[1], (TPoint{70, 0}));
    ch.pp = {{9990, 1}};
    ch.SetPointLen(3, 5);
    EXPECT_EQ(ch.pp[2].X, 10000);
    ch.SetPointLen(1, 5);
    EXPECT_EQ(ch.pp.size(), 1u);
}

TEST(SettingRecs, CurveViolation)
{
    TPointChara ch;
    EXPECT_FALSE(ch.Violation(10, 1.0f, 0));   // no curve
    ch.pp = {{10, 100}, {20, 50}};
    // Between two points the curve is a straight line: 100 + (-50) * (15 - 10) / (20 - 10) = 75.
    // The third argument asks for above (1), on (0) or below (-1), and the call leaves its working
    // values in the F fields.
    EXPECT_TRUE(ch.Violation(15, 80.0f, 1));
    EXPECT_FLOAT_EQ(ch.FyDura, 75.0f);
    EXPECT_EQ(ch.Fdx, 10);
    EXPECT_EQ(ch.Fdy, -50);
    EXPECT_EQ(ch.Fp1, (TPoint{10, 100}));
    EXPECT_TRUE(ch.Ftmp);
    EXPECT_FALSE(ch.Violation(15, 80.0f, -1));
    EXPECT_FALSE(ch.Ftmp);
    EXPECT_TRUE(ch.Violation(15, 75.000001f, 0));   // within the relative tolerance
    EXPECT_TRUE(ch.Violation(15, 70.0f, -1));
    EXPECT_TRUE(ch.Violation(5, 100.0f, 0));       // before the first point
    EXPECT_TRUE(ch.Violation(10, 99.0f, -1));      // on the first point: interpolated from there
    EXPECT_FLOAT_EQ(ch.FyDura, 100.0f);
    EXPECT_TRUE(ch.Violation(20, 50.0f, 0));       // at and behind the last point
    EXPECT_TRUE(ch.Violation(500, 51.0f, 1));
}

// A value within a relative 1e-4 of the curve lies on it: neither above nor below.
TEST(SettingRecs, CurveViolationTolerance)
{
    TPointChara ch;
    ch.pp = {{10, 100}, {20, 50}};
    struct Case {
        int32_t duration;
        float value;
        int32_t relation;
    } cases[] = {
        {15, 75.005f, 0},   // 6.7e-5 above the interpolated 75
        {15, 74.995f, 0},
        {15, 75.01f, 1},    // 1.3e-4 above: above
        {15, 74.99f, -1},
        {500, 50.004f, 0},  // behind the last point
        {5, 99.995f, 0},    // before the first
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        for (int32_t r : {-1, 0, 1}) EXPECT_EQ(ch.Violation(c.duration, c.value, r), r == c.relation) << r;
    }
}

TEST(SettingRecs, GridColours)
{
    TGridColor g;
    // The fill value 7 shows which entries a later call left alone.
    g.Col.fill(7);
    g.SetColFromStr("1;2;3;4;5;6;7");   // 7 items: nothing
    EXPECT_EQ(g.Col[0], 7u);
    g.SetColFromStr("1;2;x;4;5;6;7;8;9;10;11;12");
    EXPECT_EQ(g.Col[0], 1u);
    EXPECT_EQ(g.Col[2], 7u);   // not a number: kept
    EXPECT_EQ(g.Col[8], 9u);
    EXPECT_EQ(g.FColPen, 10u);
    EXPECT_EQ(g.FColEnd, 12u);
    EXPECT_EQ(g.GetColToStr(), "1;2;7;4;5;6;7;8;9;10;11;12");

    const TColor savedPen = FGlobal.StylePenCol;
    FGlobal.StylePenCol = 0x123456;
    TGridColor h;
    h.SetColFromStr("-16777201;2;3;4;5;6;7;8");   // 8 items: the ninth colour and the style colours default
    // The default pen is taken during SetColFromStr, so the global can go back before the checks.
    FGlobal.StylePenCol = savedPen;
    EXPECT_EQ(h.Col[0], TColor(-16777201));
    EXPECT_EQ(h.Col[8], 0u);
    EXPECT_EQ(h.FColPen, 0x123456u);
    TGridColor back;
    back.SetColFromStr(h.GetColToStr());
    EXPECT_EQ(back.Col, h.Col);
    EXPECT_EQ(back.FColPen, h.FColPen);
    EXPECT_EQ(h.GetColToStr().substr(0, 10), "-16777201;");
}
