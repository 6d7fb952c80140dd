#include "KRingEngine.h"
#include "support/KRingFakes.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

class KRingEngineTest : public ::testing::Test {
protected:
    TKRingFakeBus Bus;
    TKRingFakeClock Clock;
    TKRingFakeSink Sink;
    TKRingEngine Eng{Bus, Sink, Clock, "COM1"};
    std::vector<TKRingLogMsg> Logs;
    std::vector<TKRingLogMsg> ErrMsgs;
    std::vector<std::pair<uint32_t, uint32_t>> States;
    std::vector<std::string> Term;
    static constexpr TKRingHdl CTerm = 0x7777;

    void SetUp() override
    {
        Eng.LogConn = true;
        Eng.MainHandle = CTerm;
        Eng.SvrPort = 5001;
        Eng.OnMessage = [this](const void*, const TKRingLogMsg& m) { Logs.push_back(m); };
        Eng.OnErrMessage = [this](const void*, const TKRingLogMsg& m) { ErrMsgs.push_back(m); };
        Eng.OnComTOut = [this](uint32_t w, uint32_t l) { States.emplace_back(w, l); };
    }

    // Hands the bus's pending answer to the engine as one chunk.
    void Deliver()
    {
        const std::string a = std::move(Bus.Pending);
        Bus.Pending.clear();
        Eng.CliSockRead(a);
    }
    int CountLogs(const std::string& pattern) const
    {
        return int(std::count_if(Logs.begin(), Logs.end(),
                                 [&](const TKRingLogMsg& m) { return m.Pattern == "COM1_" + pattern; }));
    }
    // The wake-up the engine asked for after a cancel: the bus has settled, the send step runs.
    void Settled()
    {
        ASSERT_FALSE(Clock.Wakes.empty());
        EXPECT_EQ(Clock.Wakes.back(), uint32_t(CClearQuietMs));
        Clock.Advance(CClearQuietMs);
        Eng.SendNxtCmdToKRing();
    }
    bool HasLogText(const std::string& part) const
    {
        return std::any_of(Logs.begin(), Logs.end(),
                           [&](const TKRingLogMsg& m) { return m.Text.find(part) != std::string::npos; });
    }
};

namespace {
std::string KRingEngAnswer(const std::string& text) { return text + char(CKRingSub); }
} // namespace

TEST_F(KRingEngineTest, RoutesEachAnswerToItsClientOneCommandAtATime)
{
    EXPECT_EQ(Eng.CmdToLst("ver#", 4711), 0);
    EXPECT_EQ(Eng.CmdToLst("rd1#", 4712), 1);
    ASSERT_EQ(Bus.Written.size(), 1u);  // the second waits for the first answer
    EXPECT_EQ(CountLogs("%s: [HDL=%u L1=%d %dms Lst=%d] %s"), 1);
    Deliver();
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0], std::make_pair(TKRingHdl(4711), KRingEngAnswer("MVI-K 2.31")));
    EXPECT_EQ(Eng.BefCount(), 1);
    ASSERT_EQ(Bus.Written.size(), 2u);
    EXPECT_EQ(Bus.Sim.Texts.back(), "rd1#");
    Deliver();
    EXPECT_EQ(Sink.Answers[1], std::make_pair(TKRingHdl(4712), KRingEngAnswer("OK:rd1#")));
    EXPECT_EQ(Eng.BefCount(), 0);
    EXPECT_EQ(Eng.SendCnt(), 2u);
}

TEST_F(KRingEngineTest, AnswerTextsByCommandKind)
{
    struct Case {
        std::string Cmd;
        std::string Expected;
    } cases[] = {
        {"\x08" "1A2Bver#", "\x08" "1A2B" "MVI-K 2.31\x1A"},
        {"\x08" "WXYZver#", "MVI-K 2.31\x1A"},
        {"st#\r", "OK:st#\x1A"},
    };
    for (const Case& c : cases) {
        Sink.Answers.clear();
        Eng.CmdToLst(c.Cmd, 42);
        Deliver();
        ASSERT_EQ(Sink.Answers.size(), 1u) << c.Cmd;
        EXPECT_EQ(Sink.Answers[0].second, c.Expected) << c.Cmd;
    }
    EXPECT_EQ(Bus.Sim.Texts[0], "ver#");
    EXPECT_EQ(Bus.Sim.Texts[1], "ver#");
    EXPECT_EQ(Bus.Written[2].back(), CKRingCr);
}

TEST_F(KRingEngineTest, ResponseTimeCommandAnswersWithTheMilliseconds)
{
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToLst("\x08" "00C8dddd#", 42);
    Clock.Advance(37);
    Eng.CliSockRead(TKRingBusSim::AnswerFrame("whatever"));
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0].second, "\x08" "00C8\r\nResponseTime: 37ms\x1A");
}

TEST_F(KRingEngineTest, SystemAndTerminalAnswers)
{
    Eng.IncErrTryCnt("X", "");
    Eng.CmdToLst("sys#", 0);
    Deliver();
    EXPECT_TRUE(Sink.Answers.empty());
    EXPECT_EQ(CountLogs("%s_%u LEN=%d SUM=%s >%x< [%x/%x] %d%s%s%d%s"), 0);
    EXPECT_EQ(Eng.ErrQCLCnt(), 1);  // a system answer does not end the error state
    EXPECT_TRUE(HasLogText("SYS-CMD: OK:sys# (HDL=0)"));

    Eng.CmdToLst("ver#", CTerm);
    Deliver();
    EXPECT_TRUE(HasLogText("AddTerm: MVI-K 2.31\x1A"));  // no terminal yet
    Eng.Terminal = &Term;
    Eng.CmdToLst("ver#", CTerm);
    Deliver();
    EXPECT_EQ(Term, std::vector<std::string>{"MVI-K 2.31"});
    EXPECT_TRUE(Sink.Answers.empty());
    EXPECT_EQ(Eng.ErrQCLCnt(), 0);  // the terminal's answer does
}

TEST_F(KRingEngineTest, ThreeNaksGiveUpWithTheErrorAnswerAndClose)
{
    Bus.Sim.Script = {TKRingSimAct::Nak, TKRingSimAct::Nak, TKRingSimAct::Nak};
    Eng.CmdToLst("\x08" "0001rd#", 4711);
    for (int nak = 1; nak <= 3; ++nak) {
        Deliver();
        EXPECT_EQ(Eng.ErrQCLCnt(), nak);
        if (nak < 3) {
            EXPECT_TRUE(Sink.Answers.empty());
            EXPECT_EQ(Bus.Closes, 0);
            EXPECT_EQ(Eng.BefCount(), 1);
            Clock.Advance(1600);  // past the cancel throttle; the watch repeats the command
            Eng.ChkRS232TimeOut();
            EXPECT_EQ(Bus.Sim.Texts.size(), size_t(nak + 1));
        }
    }
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0], std::make_pair(TKRingHdl(4711), std::string("\x08" "0001\r\nERROR\x1A")));
    EXPECT_EQ(Bus.Closes, 1);
    EXPECT_EQ(Eng.BefCount(), 0);
    EXPECT_EQ(CountLogs("%s_%s/%d ERRCNT=%d"), 1);
    EXPECT_TRUE(States.empty());
    Eng.HandleDisconnect();  // the fourth error
    EXPECT_EQ(CountLogs("%s_%s_ON_%d: %s Len=%d Lst=%d"), 1);
    ASSERT_EQ(States.size(), 1u);
    EXPECT_EQ(States[0].second, 5001u);
}

TEST_F(KRingEngineTest, SumErrorsRepeatThenGiveUpWithoutTheCorruptText)
{
    Bus.Sim.Script = {TKRingSimAct::BadSum, TKRingSimAct::BadSum, TKRingSimAct::BadSum};
    Eng.Terminal = &Term;
    Eng.CmdToLst("ver#", CTerm);
    Eng.CmdToLst("rd#", 4711);
    for (int i = 0; i < 3; ++i) {
        Deliver();
        Clock.Advance(1600);
        Eng.ChkRS232TimeOut();
    }
    EXPECT_EQ(Term, std::vector<std::string>{"ERROR"});  // given up: the error text, not the corrupt one
    EXPECT_EQ(Bus.Closes, 1);
    // The next command goes out after the reconnect; its valid answer ends the error state.
    Bus.Conn = true;
    Eng.HandleDisconnect();
    Clock.Advance(5000);
    Eng.ChkRS232TimeOut();
    EXPECT_TRUE(Bus.Pending.empty());  // the cancel went out; the command waits for the bus to settle
    Settled();
    Deliver();
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0].second, KRingEngAnswer("OK:rd#"));
    EXPECT_EQ(Eng.ErrQCLCnt(), 0);
    EXPECT_EQ(CountLogs("%s_%s_OFF_%d: %s Len=%d Lst=%d"), 1);
}

TEST_F(KRingEngineTest, CancelsAreThrottled)
{
    Eng.ClearAndWait("A");
    Clock.Advance(1000);
    Eng.ClearAndWait("B");
    EXPECT_EQ(std::count(Bus.Written.begin(), Bus.Written.end(), std::string(CpCanCr)), 1);
    EXPECT_EQ(Eng.ClearWait(), 1);
    // After a cancel the last activity lies 3 s back, so the watch sends at once.
    Clock.Advance(600);
    Eng.ClearAndWait("C");
    EXPECT_EQ(std::count(Bus.Written.begin(), Bus.Written.end(), std::string(CpCanCr)), 2);
    EXPECT_EQ(Eng.LastEmpf(), 3);
}

TEST_F(KRingEngineTest, TimeOutsProbeRepeatAndGiveUp)
{
    Eng.Terminal = &Term;
    Bus.Sim.Script = {TKRingSimAct::Silence, TKRingSimAct::Silence, TKRingSimAct::Silence};
    Eng.CmdToLst("rd#", 4711);
    Clock.Advance(5000);
    EXPECT_FALSE(Eng.ChkRS232TimeOut());  // 5 s: not yet
    Clock.Advance(1000);
    EXPECT_TRUE(Eng.ChkRS232TimeOut());
    EXPECT_EQ(Bus.Sim.Texts.back(), "rd#");  // nothing before the bus settled after the cancel
    Settled();
    // A "ver#" probe for the terminal goes out first.
    EXPECT_EQ(Bus.Sim.Texts.back(), "ver#");
    EXPECT_EQ(Eng.CmdLst().front().Hdl, CTerm);
    Clock.Advance(6000);
    EXPECT_TRUE(Eng.ChkRS232TimeOut());  // the probe timed out: no second probe in front of it
    Settled();
    EXPECT_EQ(std::count(Bus.Sim.Texts.begin(), Bus.Sim.Texts.end(), "ver#"), 2);
    EXPECT_EQ(Eng.BefCount(), 2);
    Clock.Advance(6000);
    EXPECT_TRUE(Eng.ChkRS232TimeOut());  // third error: the probe is given up
    EXPECT_EQ(Bus.Closes, 1);
    EXPECT_EQ(Term, std::vector<std::string>{"ERROR"});
}

// The time-outs run on the monotonic clock: the system clock set back an hour neither stretches
// the answer time-out, nor does one set forward end a command at once.
TEST_F(KRingEngineTest, TimeOutsIgnoreTheWallClockBeingSet)
{
    for (int64_t step : {-3600 * 1000, 3600 * 1000}) {
        TKRingFakeBus bus;
        TKRingFakeClock clock;
        TKRingFakeSink sink;
        TKRingEngine eng(bus, sink, clock, "COM2");
        bus.Sim.Script = {TKRingSimAct::Silence};
        eng.CmdToLst("rd#", 4711);
        clock.StepWall(step);
        clock.Advance(1000);
        EXPECT_FALSE(eng.ChkRS232TimeOut()) << step;
        EXPECT_EQ(eng.BefCount(), 1) << step;
        clock.Advance(5000);
        EXPECT_TRUE(eng.ChkRS232TimeOut()) << step;
    }
}

// A long answer is ended only when it comes slower than a part of the line's rate: at 9600 baud
// a device's whole memory (640 KiB) at the line's own rate completes after 11 minutes; a slow
// trickle ends soon after the grace, with the error answer.
TEST_F(KRingEngineTest, AnswerDeadlineFollowsTheLineRate)
{
    struct Case {
        size_t Size;
        uint32_t BytesPerSec;
        int StartMs;  // before its first byte
        bool Completes;
    } cases[] = {{640 * 1024, 960, 200, true}, {20000, 300, 4000, true}, {20000, 200, 200, false}, {2000, 1, 200, false}};
    for (const Case& c : cases) {
        TKRingFakeBus bus;
        TKRingFakeClock clock;
        TKRingFakeSink sink;
        TKRingEngine eng(bus, sink, clock, "COM2");
        eng.LineBytesPerSec = 960;
        bus.Sim.Script = {TKRingSimAct::Silence};
        eng.CmdToLst("dump#", 4711);
        const std::string frame = TKRingBusSim::AnswerFrame(std::string(c.Size, 'D'));
        clock.Advance(c.StartMs);
        size_t at = 0;
        int64_t ms = c.StartMs;
        // 100 ms steps with the watch ticking each second, as the host's timer does.
        while (at < frame.size() && sink.Answers.empty()) {
            const size_t n = std::min(frame.size() - at, size_t(c.BytesPerSec) / 10 + (c.BytesPerSec < 10 && ms % 1000 == 0));
            eng.CliSockRead(std::string_view(frame).substr(at, n));
            at += n;
            clock.Advance(100);
            ms += 100;
            if (ms % 1000 == 0)
                eng.ChkRS232TimeOut();
        }
        ASSERT_EQ(sink.Answers.size(), 1u) << c.Size << "@" << c.BytesPerSec;
        if (c.Completes) {
            EXPECT_EQ(sink.Answers[0].second.size(), c.Size + 1) << c.Size << "@" << c.BytesPerSec;
        } else {
            EXPECT_EQ(sink.Answers[0].second, "\r\nERROR\x1A") << c.BytesPerSec;
            EXPECT_LE(ms, 1000 * (CKRingCmdGraceSec + 60)) << c.BytesPerSec;
        }
    }
}

// Clients take turns on the bus: a client's n-th waiting command goes behind every other one's
// n-th, also after answers, give-ups and a client gone have changed what waits.
TEST_F(KRingEngineTest, WaitingCommandsTakeTurnsByClient)
{
    Bus.Sim.Script = {TKRingSimAct::Silence};
    auto order = [&] {
        std::string o;
        for (const auto& e : Eng.CmdLst())
            o += e.Hdl == CTerm ? 'T' : char('0' + e.Hdl);
        return o;
    };
    for (int i = 0; i < 3; ++i)
        Eng.CmdToLst("a#", 1);
    for (int i = 0; i < 3; ++i)
        Eng.CmdToLst("b#", 2);
    EXPECT_EQ(order(), "121212");
    Eng.CmdToLst("c#", 3);
    EXPECT_EQ(order(), "1231212");
    Eng.RemoveUnusedItms(2);
    EXPECT_EQ(order(), "1311");
    Eng.CliSockRead(TKRingBusSim::AnswerFrame("OK"));  // the first leaves; the next goes out
    Deliver();
    EXPECT_EQ(order(), "11");
    Eng.CmdToLst("d#", 4);
    Eng.CmdToLst("d#", 4);
    Eng.CmdToLst("c#", 3);
    EXPECT_EQ(order(), "14314");
    // A time-out puts the terminal's probe in front; it is no client's turn.
    Clock.Advance(6000);
    EXPECT_TRUE(Eng.ChkRS232TimeOut());
    EXPECT_EQ(order(), "T14314");
    Eng.CmdToLst("e#", 5);
    EXPECT_EQ(order(), "T143514");
}

TEST_F(KRingEngineTest, TimedOutClientCommandGivenUpGetsTheErrorAnswer)
{
    Eng.IncErrTryCnt("X", "");
    Eng.IncErrTryCnt("X", "");
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToLst("rd#", 4711);
    Clock.Advance(6000);
    Eng.ChkRS232TimeOut();
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0].second, "\r\nERROR\x1A");
}

TEST_F(KRingEngineTest, SysresetTimingOutIsRepeatedAsProbe)
{
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToLst("SYSRESET#", 4711);
    Clock.Advance(6000);
    Eng.ChkRS232TimeOut();
    EXPECT_EQ(Bus.Sim.Texts, (std::vector<std::string>{"SYSRESET#", "ver#"}));
    EXPECT_EQ(Eng.BefCount(), 1);
    EXPECT_EQ(Eng.CmdLst().front().Hdl, TKRingHdl(4711));
}

TEST_F(KRingEngineTest, ListCapWhileDownAndNotReadyNotice)
{
    Bus.Conn = false;
    for (int i = 0; i < 10; ++i)
        EXPECT_EQ(Eng.CmdToLst("c" + std::to_string(i) + "#", 4711), i);
    EXPECT_EQ(Eng.CmdToLst("x#", 4711), -1);
    EXPECT_EQ(Sink.Notices, 1);
    Clock.Advance(1000);
    EXPECT_EQ(Eng.CmdToLst("x#", 4711), -1);
    EXPECT_EQ(Sink.Notices, 1);
    Clock.Advance(600);
    EXPECT_EQ(Eng.CmdToLst("x#", 4711), -1);
    EXPECT_EQ(Sink.Notices, 2);
    // Up again: they go out in order.
    Bus.Conn = true;
    Eng.ChkRS232TimeOut();
    for (int i = 0; i < 10; ++i)
        Deliver();
    ASSERT_EQ(Bus.Sim.Texts.size(), 10u);
    EXPECT_EQ(Bus.Sim.Texts[0], "c0#");
    EXPECT_EQ(Bus.Sim.Texts[9], "c9#");
}

TEST_F(KRingEngineTest, QuorelCommandsPassRaw)
{
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToRS232TCP(nullptr, 55, true, "AB\x1A");
    EXPECT_EQ(Bus.Written.back(), "AB");
    const std::string raw = std::string("\x06xyz\x1A") + "ZZZZ";  // sum not checked
    Eng.CliSockRead(raw.substr(0, 6));
    EXPECT_TRUE(Sink.Answers.empty());
    Eng.CliSockRead(raw.substr(6));
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0].second, raw);
    // A no-sum frame is complete at its SUB.
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToRS232TCP(nullptr, 55, true, "\x02\x19Q");
    Eng.CliSockRead("\x06" "a\x1A");
    EXPECT_EQ(Sink.Answers.size(), 2u);
}

TEST_F(KRingEngineTest, StrayBytesAndIdleChunks)
{
    int beeps = 0;
    Eng.OnBeep = [&](uint32_t hz, uint32_t) { beeps += hz == 10000; };
    // Unasked bytes are dropped, logged and beeped once per run, however many come.
    Eng.CliSockRead("zz");
    Eng.CliSockRead(std::string(5000, 'y'));
    EXPECT_EQ(beeps, 1);
    EXPECT_EQ(Eng.DataStr(), "");
    EXPECT_EQ(CountLogs("%s_%s: LEN=%d DATA=%s"), 1);
    Bus.Sim.Script = {TKRingSimAct::StrayInFront};
    Eng.CmdToLst("rd#", 4711);
    Deliver();
    EXPECT_TRUE(Sink.Answers.empty());  // dropped with the stray bytes in front
    EXPECT_TRUE(HasLogText("UNKNOWN"));
    EXPECT_EQ(Bus.Sim.Cancels, 1);
    EXPECT_EQ(Eng.ErrQCLCnt(), 0);  // not counted
    Clock.Advance(4000);
    Eng.ChkRS232TimeOut();
    Deliver();
    ASSERT_EQ(Sink.Answers.size(), 1u);
}

TEST_F(KRingEngineTest, AnswerOfAGoneClientGoesToNobody)
{
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToLst("a#", 1);
    Eng.CmdToLst("b#", 2);
    Eng.CmdToLst("c#", 1);
    Eng.RemoveUnusedItms(1);
    EXPECT_EQ(Eng.BefCount(), 2);  // the one on the bus stays
    Eng.CliSockRead(TKRingBusSim::AnswerFrame("OK:a#"));
    EXPECT_TRUE(Sink.Answers.empty());
    Deliver();
    ASSERT_EQ(Sink.Answers.size(), 1u);
    EXPECT_EQ(Sink.Answers[0], std::make_pair(TKRingHdl(2), KRingEngAnswer("OK:b#")));
    // Timed out instead: dropped without a repeat.
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToLst("d#", 3);
    Eng.RemoveUnusedItms(3);
    Clock.Advance(6000);
    Eng.ChkRS232TimeOut();
    EXPECT_EQ(std::count(Bus.Sim.Texts.begin(), Bus.Sim.Texts.end(), "d#"), 1);
    EXPECT_EQ(Eng.CmdLst().front().Text, "ver#");
}

TEST_F(KRingEngineTest, FailingLogHandlerIsCounted)
{
    Eng.OnMessage = [](const void*, const TKRingLogMsg&) { throw std::runtime_error("full"); };
    Eng.CmdToLst("ver#", 4711);
    Deliver();
    EXPECT_EQ(Sink.Answers.size(), 1u);
    EXPECT_GT(Eng.ErrMsgToLog(), 0);
}

TEST_F(KRingEngineTest, AutomaticStepQueuesPutMvi)
{
    Eng.SeedRandom(1);
    for (const char* put : {"ab", "abc"}) {
        Eng.PutMvi = put;
        Sink.Answers.clear();
        const size_t before = Bus.Sim.Texts.size();
        Clock.Advance(160 * 1000);  // past any first due time
        Eng.ChkRS232TimeOut();
        EXPECT_EQ(Bus.Sim.Texts.size() - before, std::string(put).size() > 2 ? 1u : 0u) << put;
        Deliver();
        EXPECT_TRUE(Sink.Answers.empty());  // handle 0: a system answer
    }
    EXPECT_EQ(Bus.Sim.Texts.back(), "abc");
    EXPECT_GE(States.size(), 1u);  // the state repeat after 120 s
}

// --- time synchronisation ---

TEST_F(KRingEngineTest, TimeEntryIsDueAtHalfHours)
{
    struct Case {
        int H, M, S;
        bool Due;
    } cases[] = {{10, 30, 5, false}, {10, 31, 20, false}, {10, 30, 12, true},
                 {10, 30, 40, false}, {11, 0, 30, true}, {11, 0, 50, false}};
    Eng.SetTimeSync(1);
    for (const Case& c : cases) {
        Clock.Set(c.H, c.M, c.S, 0);
        EXPECT_EQ(Eng.CheckTimeSync(), c.Due) << c.H << ":" << c.M << ":" << c.S;
    }
    Eng.SetNewDay(true);
    Clock.Set(0, 0, 20, 0);
    EXPECT_FALSE(Eng.CheckTimeSync());
    Clock.Set(0, 30, 20, 0);
    EXPECT_TRUE(Eng.CheckTimeSync());
    EXPECT_EQ(Eng.TimeSyn().SynMin, 30);
    Eng.SetTimeSync(7);
    EXPECT_EQ(Eng.TimeSyn().SynType, tsMviK);
    Eng.SetTimeSync(-1);
    EXPECT_EQ(Eng.TimeSyn().SynType, tsOff);
    EXPECT_FALSE(Eng.CheckTimeSync());
}

TEST_F(KRingEngineTest, TimeTextLeaves30MsBeforeTheNextSecond)
{
    Eng.SetTimeSync(1);
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Clock.Set(10, 30, 12, 400);
    Eng.CmdToLst("rd#", 4711);
    ASSERT_EQ(Eng.CmdLst().front().Text, "TIME");
    EXPECT_TRUE(Bus.Written.empty());  // waiting for its moment, not sleeping
    ASSERT_EQ(Clock.Wakes, std::vector<uint32_t>{570});
    Clock.Advance(570);
    Eng.SendNxtCmdToKRing();
    ASSERT_EQ(Bus.Sim.Texts.size(), 1u);
    EXPECT_EQ(Bus.Sim.Texts[0], "ALL,DATE//=14.12.26 10:30:13");
    Eng.CliSockRead(TKRingBusSim::AnswerFrame("OK"));
    EXPECT_EQ(Bus.Sim.Texts.back(), "rd#");
}

TEST_F(KRingEngineTest, TimeEntryNearOrAtTheFullSecondSendsTime)
{
    for (int ms : {971, 999, 0}) {
        TKRingFakeBus bus;
        TKRingFakeClock clock;
        TKRingFakeSink sink;
        TKRingEngine eng(bus, sink, clock, "COM2");
        eng.SetTimeSync(2);
        clock.Set(10, 30, 20, ms);
        eng.CmdToLst("rd#", 1);
        ASSERT_FALSE(bus.Sim.Texts.empty()) << ms;
        EXPECT_EQ(bus.Sim.Texts[0], "TIME") << ms;
    }
}

TEST_F(KRingEngineTest, TimeEntryNeverGoesInFrontOfTheCommandOnTheBus)
{
    Eng.SetTimeSync(3);  // also due after 20 commands
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Clock.Set(10, 30, 20, 500);
    Eng.CmdToLst("a#", 1);  // due at once: goes out first
    EXPECT_EQ(Bus.Sim.Texts.back(), "AA:TM\xB0,!");
    Eng.CmdToLst("b#", 2);
    Eng.CliSockRead(TKRingBusSim::AnswerFrame("OK"));
    Deliver();
    Deliver();
    ASSERT_EQ(Sink.Answers.size(), 2u);
    EXPECT_EQ(Sink.Answers[0], std::make_pair(TKRingHdl(1), KRingEngAnswer("OK:a#")));
    // After more than 20 commands the early entry is due; the command on the bus keeps its place.
    Eng.SetTimeSync(0);
    for (int i = 0; i < 20; ++i) {
        Eng.CmdToLst("n#", 5);
        Deliver();
    }
    Bus.Sim.Script = {TKRingSimAct::Silence};
    Eng.CmdToLst("on-bus#", 6);
    Eng.SetTimeSync(3);
    Eng.CmdToLst("next#", 7);
    ASSERT_GE(Eng.BefCount(), 3);
    EXPECT_EQ(Eng.CmdLst()[0].Text, "on-bus#");
    EXPECT_EQ(Eng.CmdLst()[1].Text, "TIME");
}

TEST_F(KRingEngineTest, PcClockFollowsOnlyTheTimeAnswerWithinBounds)
{
    std::vector<TDateTime> sets;
    Eng.SetTimeSync(3);
    Clock.Set(10, 30, 20, 0);
    auto devSecs = [&](int64_t offsetMs) {
        const int64_t ms = DateTimeToUnixMSec(Clock.T) + offsetMs - int64_t(631152000) * 1000;
        return std::to_string(ms / 1000) + "." + std::to_string(1000 + ms % 1000).substr(1);
    };
    struct Case {
        int64_t Offset;
        bool Setter;
        const char* Msg;
    } cases[] = {{100, true, "DIF=100ms"}, {-151, true, "SET"}, {151, false, "NOTSET"},
                 {5 * 3600 * 1000, true, "IMPLAUSIBLE"}};
    for (const Case& c : cases) {
        sets.clear();
        ErrMsgs.clear();
        Clock.Set(10, 30, 20, int((((500 - c.Offset) % 1000) + 1000) % 1000));  // device fraction .5: exact
        if (c.Setter)
            Eng.OnSetPCClock = [&](TDateTime t) { sets.push_back(t); return std::string("SET"); };
        else
            Eng.OnSetPCClock = nullptr;
        Eng.SystemKommandos(CKRingSysHdl, " " + devSecs(c.Offset) + "\x1A");
        ASSERT_FALSE(ErrMsgs.empty());
        EXPECT_NE(ErrMsgs.back().Text.find(std::string("MSG=") + c.Msg), std::string::npos) << ErrMsgs.back().Text;
        EXPECT_EQ(sets.size(), std::string(c.Msg) == "SET" ? 1u : 0u);
        EXPECT_EQ(Eng.LastClockOffsetMs(), c.Offset);
    }
    // The answer of an ordinary system command is no device time.
    ErrMsgs.clear();
    Eng.OnSetPCClock = [&](TDateTime t) { sets.push_back(t); return std::string("SET"); };
    Eng.SystemKommandos(0, devSecs(10000));
    EXPECT_TRUE(ErrMsgs.empty());
    // Not after 2000: only reported.
    Eng.SystemKommandos(CKRingSysHdl, "abc");
    EXPECT_EQ(ErrMsgs.size(), 1u);
}
