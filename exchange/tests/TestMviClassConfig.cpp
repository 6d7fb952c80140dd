// The station configuration checker: handle requests on time, a changed station handle and the
// context items read again, values per bus bar, the comparison with stored records and the
// binary-channel statements.
#include "support/MviAnswerBuilder.h"

#include "MviClassConfig.h"

#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>

using namespace mv;
using namespace mv::test;

namespace {

// Date-time values count in days, so one second is 1/86400. The tests move FDTLastChk back by
// multiples of it instead of sleeping.
constexpr double COneSec = 1.0 / 86400.0;


// What a collecting program queues after a changed handle.
const std::vector<std::pair<TMorvaneCtx, std::string>> CItems = {
    {scuc, "UC?"}, {scfnom, "FNOM?"}, {scstation, "STATION?"}, {scminute, "TZ?"}, {scsngHour, "TZH?"}};

// The owner's cycle over a device that answers each context command.
struct TOwner {
    // Held by reference: the test reads and changes the same object between cycles, so it has to
    // outlive the owner.
    TMviConfig& Cfg;
    // Looked up with operator[], so a context without an entry is answered by its name line and
    // empty text.
    std::map<TMorvaneCtx, std::string> Answers;
    // Counts the cycles that queued CItems, not the single items.
    int Queued = 0;

    // Plays one pass of the caller. Nothing happens until Refresh reports something due. In
    // coGetHdl the device's handle goes in first, and the items are queued only if that moved the
    // state to coGetData; an unchanged handle ends the pass there. Queued items are then answered
    // one by one.
    void Cycle(uint16_t DeviceHdl)
    {
        if (!Cfg.Refresh()) return;
        if (Cfg.ConfStat() == coGetHdl) {
            EXPECT_EQ(Cfg.HandleCmd(), "A: mviHandle#");
            Cfg.SetMvStatHdl(DeviceHdl);
            if (Cfg.ConfStat() != coGetData) return;
            for (const auto& [ctx, cmd] : CItems) Cfg.AddCtxItm(ctx, cmd);
            ++Queued;
        }
        std::string cmd, err;
        TMorvaneCtx ctx;
        bool done = false;
        // The loop ends when SetCtxVal reports done or no item is left. Done can come first: in
        // the first test two zone items stay in the queue after it.
        while (!done && Cfg.GetCtxItem(cmd, ctx))
            Cfg.SetCtxVal(GetMorvaneCtxNam(ctx) + "\r\n" + Answers[ctx], done, err);
    }
};

} // namespace

TEST(MviConfig, ChangedHandleQueuesTheContextAgain)
{
    TMviConfig cfg(MviVersion("2.1.0"));  // two bus bars, stamps in local time
    // The first line of an answer belongs to ltg1 and the second to ltg2, so "400\r\n230" gives uc
    // 400 and 230.
    TOwner owner{cfg, {{scuc, "400\r\n230"}, {scfnom, "50"}, {scstation, "Werk\r\nWerk 2"}, {scminute, "1.5"}}, 0};
    EXPECT_FALSE(cfg.Refresh()) << "the first request waits its interval";
    cfg.FDTLastChk = TM.Now() - 181 * COneSec;
    owner.Cycle(5);
    EXPECT_EQ(owner.Queued, 1);
    EXPECT_EQ(cfg.MvStatHdl(), 5);
    // Five items were queued and three answered (UC?, FNOM?, STATION?), which leaves TZ? and TZH?.
    EXPECT_EQ(cfg.PendingCount(), 2u) << "the zone items of a local-time device are queued, not expected";
    EXPECT_FLOAT_EQ(cfg.ConfRec(ltg1).uc, 400);
    EXPECT_FLOAT_EQ(cfg.ConfRec(ltg2).uc, 230);
    EXPECT_EQ(cfg.ConfRec(ltg2).station, "Werk 2");

    // Same handle: nothing queued.
    cfg.FConfQCLLst.clear();
    cfg.FDTLastChk = TM.Now() - 200 * COneSec;
    owner.Cycle(5);
    EXPECT_EQ(owner.Queued, 1);
    EXPECT_EQ(cfg.ConfStat(), coIdle);

    // A new handle: the items are read again.
    owner.Answers[scuc] = "20000\r\n400";
    cfg.FDTLastChk = TM.Now() - 200 * COneSec;
    owner.Cycle(6);
    EXPECT_EQ(owner.Queued, 2);
    EXPECT_FLOAT_EQ(cfg.ConfRec(ltg1).uc, 20000);
    // Handle answers are counted whether or not they bring a change: 5, 5 and 6 make three, while
    // only two of them queued items.
    EXPECT_EQ(cfg.FMvStatHdlChk, 3u);

    // Unanswered items count as a time-out after 180 s and are asked again.
    cfg.AddCtxItm(scinom, "INOM?");
    // The limit is bracketed from both sides: 100 s is still waiting, 181 s has run out.
    cfg.FDTLastChk = TM.Now() - 100 * COneSec;
    EXPECT_FALSE(cfg.Refresh());
    cfg.FDTLastChk = TM.Now() - 181 * COneSec;
    EXPECT_TRUE(cfg.Refresh());
    EXPECT_EQ(cfg.ConfStat(), coGetData);
    EXPECT_EQ(cfg.FConfTmOut, 1u);
    std::string cmd;
    TMorvaneCtx ctx;
    ASSERT_TRUE(cfg.GetCtxItem(cmd, ctx));
    // The queue keeps its order, so the zone item left from the last cycle comes before the newly
    // added INOM?. The context name travels inside the command, and the answer repeats it on its
    // first line.
    EXPECT_EQ(cmd, "A: ,! minute,TZ?");
    // HDL=6/3 shows the handle and the number of handle answers; LST=3 is the two zone items plus
    // INOM?.
    EXPECT_TRUE(cfg.StatusStr().find("[6/U2] GETDATA BIN=0 HDL=6/3 CHECK=0 CHANGE=0 TOUT=1 SYNTAX=0 LST=3") != std::string::npos)
        << cfg.StatusStr();
}

TEST(MviConfig, ValuesPerBusBar)
{
    TMviConfig two(MviVersion("4.2.20"));
    TMviConfig one(MviVersion("5.2.20"));
    // Each row is a context, its text and a check on ltg1. The rows share their records, so order
    // matters: "1.5" gives 1 hour 30 minutes, and the empty text after it has to bring the minutes
    // back to 0. In the same way "0" clears netz before "x" sets it to 1 again.
    struct Case {
        TMorvaneCtx ctx;
        std::string text;
        std::function<void(const TMvDBCtxRec&)> check;
    } cases[] = {
        {scuc, "400\r\n230", [](const TMvDBCtxRec& r) { EXPECT_FLOAT_EQ(r.uc, 400); }},
        {scminute, "1.5", [](const TMvDBCtxRec& r) { EXPECT_EQ(r.sngHour, 1u); EXPECT_EQ(r.minute, 30u); }},
        {scminute, "", [](const TMvDBCtxRec& r) { EXPECT_EQ(r.sngHour, 1u); EXPECT_EQ(r.minute, 0u); }},
        {scnetz, "7", [](const TMvDBCtxRec& r) { EXPECT_EQ(r.netz, 1u); }},
        {scnetz, "0", [](const TMvDBCtxRec& r) { EXPECT_EQ(r.netz, 0u); }},
        {scnetz, "x", [](const TMvDBCtxRec& r) { EXPECT_EQ(r.netz, 1u); }},
        {sctfl, "", [](const TMvDBCtxRec& r) { EXPECT_FLOAT_EQ(r.tfl, 49.5f); }},
        {scnmax, "12", [](const TMvDBCtxRec& r) { EXPECT_EQ(r.nmax, 12u); }},
        {scananame, std::string(50, 'x'), [](const TMvDBCtxRec& r) { EXPECT_EQ(r.AnaName.size(), 40u); }},
        {scthn, "1.5;2;;4", [](const TMvDBCtxRec& r) {
             EXPECT_FLOAT_EQ(r.thn[0], 1.5f);
             // The empty third field still takes up its place and reads as 0, so the 4 lands at
             // index 3 and not at 2.
             EXPECT_FLOAT_EQ(r.thn[2], 0);
             EXPECT_FLOAT_EQ(r.thn[3], 4);
         }},
    };
    for (const auto& c : cases) {
        // Both devices get the same text; only the number of bus bars of their version decides
        // what happens to a second line.
        two.CtxFromStr(c.ctx, c.text);
        one.CtxFromStr(c.ctx, c.text);
        c.check(two.ConfRec(ltg1));
        c.check(one.ConfRec(ltg1));
    }
    EXPECT_FLOAT_EQ(two.ConfRec(ltg2).uc, 230);
    EXPECT_FLOAT_EQ(one.ConfRec(ltg2).uc, 0) << "one bus bar: the second line is not stored";

    one.AddCtxItm(scuc, "U");
    EXPECT_EQ(one.PendingCount(), 0u) << "a one-character command queues nothing";
    one.AddCtxItm(scuc, " UC? ");
    bool done = false;
    std::string err;
    // The first line names the context and the ">>" line makes the call fail. The item leaves the
    // queue even so, and as it was the only one, done is set.
    EXPECT_FALSE(one.SetCtxVal("uc\r\n>> syntax", done, err));
    EXPECT_EQ(err, "Context: uc");
    EXPECT_EQ(one.PendingCount(), 0u) << "removed all the same";
    EXPECT_TRUE(done);
    EXPECT_FALSE(one.SetCtxVal("nokey\r\n1", done, err));
    EXPECT_EQ(err, "Context: nokey");
}

TEST(MviConfig, ComparisonWithStoredRecords)
{
    TMviConfig cfg(MviVersion("5.2.20"));
    cfg.CtxFromStr(scstation, "Werk");
    cfg.CtxFromStr(scuc, "400");
    TMvDBCtxRec stored = cfg.ConfRec(ltg1);
    stored.station = "WERK";
    // As a float this is about 400.00006, so it really differs from 400 and exercises the
    // tolerance. The upper-case station name likewise shows that case is ignored.
    stored.uc = 400.00005f;
    EXPECT_TRUE(cfg.IsCtxEqual(stored, ltg1));
    stored.recorr[0] = 9;
    EXPECT_TRUE(cfg.IsCtxEqual(stored, ltg1)) << "correction tables are not compared";
    stored.thn[48] = 0.01f;
    EXPECT_FALSE(cfg.IsCtxEqual(stored, ltg1));
    // Each IsCtxEqual call counts as a check, but only the last one, with the differing thn value,
    // counts as a change.
    EXPECT_EQ(cfg.FConfCheck, 3u);
    EXPECT_EQ(cfg.FCtxChange, 1u);
}

TEST(MviConfig, BinaryChannelStatements)
{
    // SQLSyntax is a global that the statements are built from, so it has to be created first.
    CreateSQLSyntax("MySQL");
    TMviConfig cfg(MviVersion("5.2.20"));
    cfg.SetStaBinNum(3);
    // Names are split at semicolons and belong to bits 0, 1, 2 and so on. With three channels, "
    // DROP TABLE mvidata" is simply the name of bit 2, and the parts after it are not used.
    cfg.SetStaBinChn(" In1;x'; DROP TABLE mvidata; --;Fan ");
    // The text holds triples of ID, bit and stored name. Row 10 matches In1 apart from case and
    // needs no statement; row 11 holds Gate where x' is wanted and is updated; bit 2 has no row
    // and gets a new one.
    const std::string sql = cfg.SetSQLBinChn(" 10;0;in1;11;1;Gate;12;7;Far ");
    EXPECT_EQ(sql, "UPDATE mvmsgsetup SET " + SQLSyntax->GetEqualStr(flMsgSym, "x'") + " WHERE ID=11\r\n" +
                       SQLSyntax->MviMsgSetupUpdate(true, "a_", 2, true, false, 0, " DROP TABLE mvidata",
                                                    " DROP TABLE mvidata", "OFF", "ON") +
                       "\r\n")
        << "the changed name, a new row for bit 2; bit 7 lies outside the station's channels";
    EXPECT_EQ(cfg.GetSQLBinChnNames(), "SELECT ID,BinNum,MsgSym FROM mvmsgsetup WHERE Stat='a_' ORDER BY BinNum");
    EXPECT_EQ(cfg.GetCtxBusBarID(ltg1), "a_");
    EXPECT_EQ(cfg.GetHWID(), "ui");
    TMviConfig uu(MviVersion("4.2.20"));
    EXPECT_EQ(uu.GetCtxBusBarID(ltg2), "a__2");
    EXPECT_EQ(uu.GetHWID(), "uu");
    cfg.SetSQLMaxValues("5;" + DateTimeToStr(EncodeDateTime(2024, 3, 1, 10, 0, 0, 0), TFormatSettings::Invariant()));
    cfg.SetSQLMaxValues("6;" + DateTimeToStr(EncodeDateTime(2023, 3, 1, 10, 0, 0, 0), TFormatSettings::Invariant()));
    // The second call brings an earlier date, which must not replace the later one.
    EXPECT_EQ(cfg.FDTLastSQL, EncodeDateTime(2024, 3, 1, 10, 0, 0, 0));
}
