#include "FakeComUnit.h"

#include <gtest/gtest.h>

#include <thread>

using namespace mv;
using namespace mv::test;

namespace {

using TCmd = std::tuple<int, int, int>;

struct ComUnitTest : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};

    // The answer to the command that went out last: a header-only frame of its group.
    void Answer(uint8_t cmd, uint16_t ext)
    {
        TBytes a = MakeAnswer(cmd, 0, ext);
        unit.ReadData(a);
    }
    void Advance(uint32_t ms) { loop.Advance(ms); }
};

} // namespace

TEST_F(ComUnitTest, SecondCommandWaitsForTheAnswer)
{
    unit.SetTimerEnabled(true);
    unit.SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    ASSERT_EQ(unit.Sent.size(), 1u);
    EXPECT_EQ(unit.CountSendLst(), 1u);
    Advance(1000);
    EXPECT_EQ(unit.Sent.size(), 1u);  // timer ticks send nothing while an answer is awaited
    Answer(3, 3);
    EXPECT_FALSE(unit.WaitForAnswer());
    Advance(100);  // next tick
    ASSERT_EQ(unit.Sent.size(), 2u);
    EXPECT_EQ(unit.SentCmds()[1], (TCmd{5, 0, 0}));
}

TEST_F(ComUnitTest, AnswerTimeOutAfterElevenWholeSeconds)
{
    unit.SetTimerEnabled(true);
    unit.SendCommand("CCC_SETUP_RD_ALL", 3, 0, 1);
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    ASSERT_EQ(unit.Sent.size(), 1u);
    Advance(10900);  // 10 whole seconds: no time-out yet
    EXPECT_EQ(unit.Sent.size(), 1u);
    EXPECT_FALSE(unit.Logged("NextCmdTmout"));
    Advance(100);  // 11 s
    ASSERT_EQ(unit.Sent.size(), 2u);
    EXPECT_TRUE(unit.Logged("NextCmdTmout"));
    // The unanswered command is not repeated.
    EXPECT_EQ(unit.SentCmds()[1], (TCmd{5, 0, 0}));
}

TEST_F(ComUnitTest, HeartbeatOnlyWhenEnabledIdleAndNotShuttingDown)
{
    unit.SetTimerEnabled(true);
    Advance(60000);  // heartbeat is off after creation
    EXPECT_TRUE(unit.Sent.empty());

    unit.SetHeartBeatDisabled(false);
    unit.SetLastCmd(loop.Now());
    Advance(22900);
    EXPECT_TRUE(unit.Sent.empty());
    Advance(100);  // 23 whole seconds
    ASSERT_EQ(unit.Sent.size(), 1u);
    EXPECT_EQ(unit.SentCmds()[0], (TCmd{2, 0, 0}));
    EXPECT_TRUE(unit.Logged("Heartbeat"));

    // Not while commands are queued: the queued one goes out by the answer time-out instead.
    unit.Log.clear();
    unit.SetWaitForAnswer(true);
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    unit.SetLastCmd(loop.Now() - std::chrono::seconds(30));
    unit.ManualTimer();
    EXPECT_EQ(unit.SentCmds().back(), (TCmd{5, 0, 0}));
    EXPECT_FALSE(unit.Logged("Heartbeat"));
}

TEST_F(ComUnitTest, NoHeartbeatDuringShutdown)
{
    unit.SetHeartBeatDisabled(false);
    unit.SetTimerEnabled(true);
    unit.SendQueueActive = true;  // the transport never drains: the shutdown waits its deadline
    unit.ShutDown();
    const size_t afterShutdown = unit.Sent.size();
    unit.SetWaitForAnswer(false);
    unit.SetLastCmd(loop.Now() - std::chrono::seconds(60));
    unit.ManualTimer();
    EXPECT_EQ(unit.Sent.size(), afterShutdown);
    EXPECT_FALSE(unit.Logged("Heartbeat"));
}

TEST_F(ComUnitTest, ShutdownOrderAndFiveSecondDeadline)
{
    unit.SetTimerEnabled(true);
    unit.SetNTPTunnel(true);
    unit.StreamRec().ObjHdl = 0x55;
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);  // awaiting an answer
    unit.SendCommand("CCC_READOUT_EVT_LS", 5, 0, 16); // queued: dropped by the shutdown
    const size_t before = unit.Sent.size();
    int done = 0;
    unit.ShutDown([&](TSender s) {
        EXPECT_EQ(s, &unit);
        ++done;
    });
    ASSERT_EQ(unit.CountSendLst(), 3u);
    EXPECT_EQ(unit.SendList()[0].Info, "CCC_TUNNEL_NTP_CLOSE");
    EXPECT_EQ(unit.SendList()[1].Info, "CCC_STREAM_STOP");
    EXPECT_EQ(unit.SendList()[1].ID, 0x55u);
    EXPECT_EQ(unit.SendList()[2].Info, "CCC_SESSION_STP");

    // The device answers each command: they go out in that order, then the timer closes.
    Answer(5, 0);
    Advance(100);
    Answer(9, 1);
    Advance(100);
    Answer(4, 0xFFFF);
    Advance(100);
    const auto cmds = unit.SentCmds();
    ASSERT_EQ(cmds.size(), before + 3);
    EXPECT_EQ(cmds[before], (TCmd{9, 1, 1}));
    EXPECT_EQ(cmds[before + 1], (TCmd{4, 0, 0xFFFF}));
    EXPECT_EQ(cmds[before + 2], (TCmd{1, 0, 0xFFFF}));
    Advance(100);
    EXPECT_EQ(unit.CloseCalls, 1);
    EXPECT_FALSE(unit.IsTimerActive());
    EXPECT_TRUE(unit.Logged("ShutdownHandling"));
}

TEST_F(ComUnitTest, ShutdownClosesAfterDeadlineWhenTheTransportNeverDrains)
{
    unit.SetTimerEnabled(true);
    unit.SendQueueActive = true;
    unit.ShutDown();
    EXPECT_EQ(unit.SentCmds().back(), (TCmd{1, 0, 0xFFFF}));
    Advance(4900);
    EXPECT_EQ(unit.CloseCalls, 0);
    Advance(200);
    EXPECT_EQ(unit.CloseCalls, 1);
}

TEST_F(ComUnitTest, ShutdownWithoutTimerCompletesOnNextLoopTurn)
{
    int done = 0;
    bool logGoneFirst = false;
    unit.Connected = false;
    unit.ShutDown([&](TSender) {
        ++done;
        logGoneFirst = !unit.OnLogCallBack;
    });
    EXPECT_EQ(done, 0);  // never inside the call
    loop.RunPending();
    EXPECT_EQ(done, 1);
    EXPECT_TRUE(logGoneFirst);
}

TEST_F(ComUnitTest, ShutdownOnDisconnectedUnitWithTimerCallsCompletionOnce)
{
    unit.SetTimerEnabled(true);
    unit.Connected = false;
    int done = 0;
    unit.ShutDown([&](TSender) { ++done; });
    loop.RunPending();
    Advance(1000);
    EXPECT_EQ(done, 1);
}

TEST_F(ComUnitTest, ThreadFailureWithoutMessageCallbackClosesTheWindow)
{
    unit.SetTimerEnabled(true);
    std::vector<std::string> calls;
    unit.ThreadExceptCallBack = [&](TSender) { calls.push_back("except"); };
    unit.RequestClose = [&](TSender) { calls.push_back("close"); };
    unit.ThreadException("socket gone");
    EXPECT_EQ(calls, (std::vector<std::string>{"except", "close"}));
    EXPECT_TRUE(unit.THreadExcept());
    EXPECT_FALSE(unit.IsTimerActive());
    EXPECT_EQ(unit.DisconnectCalls, 1);
    EXPECT_TRUE(unit.Logged("ThreadExcept socket gone"));
}

TEST_F(ComUnitTest, ThreadFailureOnReadThreadReachesWindowOnLoopThread)
{
    unit.SetTimerEnabled(true);
    std::thread::id exceptOn, closeOn, clearOn;
    TThreadedMessageCallBack pending;
    std::string shown;
    unit.DisplayConnMessage = [&](const std::string& text, TMsgDlgType type, TThreadedMessageCallBack cb,
                                  TMsgDlgButtons buttons, TMsgDlgBtn def) {
        shown = text;
        EXPECT_EQ(type, mtError);
        EXPECT_EQ(buttons, mbOK);
        EXPECT_EQ(def, mbOK);
        pending = std::move(cb);
    };
    unit.ThreadExceptCallBack = [&](TSender) { exceptOn = std::this_thread::get_id(); };
    unit.RequestClose = [&](TSender) { closeOn = std::this_thread::get_id(); };
    unit.ClearWork = [&] { clearOn = std::this_thread::get_id(); };
    std::thread reader([&] { unit.ThreadException("read failed"); });
    reader.join();
    EXPECT_EQ(shown, "Verbindungsabbruch");
    ASSERT_TRUE(pending);
    // The message service answers later, on another thread.
    std::thread svc([&] { pending(nullptr, mrOk); });
    svc.join();
    loop.RunPending();
    EXPECT_EQ(exceptOn, std::this_thread::get_id());
    EXPECT_EQ(closeOn, std::this_thread::get_id());
    EXPECT_EQ(clearOn, std::this_thread::get_id());
    EXPECT_FALSE(unit.IsTimerActive());
}

TEST_F(ComUnitTest, SendListEdgeCases)
{
    // A stream request for the next block does not wait for an answer.
    unit.SendCommand("CCC_STREAM_GET_NXT", 4, 0, 2, 9u);
    unit.SendNxtCommand();
    EXPECT_FALSE(unit.WaitForAnswer());
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    EXPECT_EQ(unit.Sent.size(), 2u);

    // A file that cannot be read is dropped; the entry behind it waits for the next trigger.
    unit.ClearStreamAndBuffer();
    unit.SendCommandFile("CCC_SETUP_WR", 3, 1, 3, "/nonexistent/setup.xml");
    unit.SendCommand("CCC_IDENTIFY_BASIC", 2, 0, 0);
    EXPECT_EQ(unit.Sent.size(), 2u);
    EXPECT_EQ(unit.CountSendLst(), 1u);
    unit.SendNxtCommand();
    EXPECT_EQ(unit.SentCmds().back(), (TCmd{2, 0, 0}));
}

TEST_F(ComUnitTest, SessionStopClearsList)
{
    unit.SetWaitForAnswer(true);
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    unit.SendCommand("CCC_SESSION_STP", 1, 0, 0xFFFF);
    unit.SendCommand("CCC_READOUT_EVT_LS", 5, 0, 16);
    unit.SetWaitForAnswer(false);
    // Order: REC_LS goes out and waits; once answered, the stop goes and empties the rest.
    unit.SendNxtCommand();
    Answer(5, 0);
    unit.SendNxtCommand();
    EXPECT_EQ(unit.SentCmds().back(), (TCmd{1, 0, 0xFFFF}));
    EXPECT_EQ(unit.CountSendLst(), 0u);
    EXPECT_FALSE(unit.WaitForAnswer());
    EXPECT_TRUE(unit.Logged("Liste gecleart 1"));
}

TEST_F(ComUnitTest, StreamStopWithBinaryHandleQueuesTwoStops)
{
    unit.SetWaitForAnswer(true);
    unit.StreamRec().ObjHdl = 0x20;
    unit.StreamRec().WithBinary = true;
    unit.StreamRec().BinaryHdl = 0x30;
    unit.SendCommand("CCC_STREAM_STOP", 4, 0, 0xFFFF, 0x20u);
    ASSERT_EQ(unit.CountSendLst(), 2u);
    EXPECT_EQ(unit.SendList()[0].ID, 0x20u);
    EXPECT_EQ(unit.SendList()[1].ID, 0x30u);
    EXPECT_EQ(unit.StreamRec().ObjHdl, 0u);
    EXPECT_EQ(unit.StreamRec().BinaryHdl, 0u);
    EXPECT_FALSE(unit.StreamRec().WithBinary);
    EXPECT_TRUE(unit.Logged("ObjectHandle auf 0 gesetzt"));
}

TEST_F(ComUnitTest, NotConnectedKeepsEntriesRefusedFrameIsDropped)
{
    unit.Connected = false;
    unit.SendCommand("CCC_READOUT_REC_LS", 5, 0, 0);
    EXPECT_TRUE(unit.Sent.empty());
    EXPECT_EQ(unit.CountSendLst(), 1u);
    EXPECT_TRUE(unit.Logged("Before Next Command Not Connected"));

    unit.Connected = true;
    unit.Accept = false;
    unit.SendCommand("CCC_READOUT_EVT_LS", 5, 0, 16);
    EXPECT_EQ(unit.Sent.size(), 1u);     // the first was tried and refused
    EXPECT_EQ(unit.CountSendLst(), 1u);  // the loop ended; the second waits
    EXPECT_EQ(unit.SeqCnt(), 1u);
}

TEST_F(ComUnitTest, TransferWithoutProgressIsDroppedAfterDeadline)
{
    unit.SetTimerEnabled(true);
    unit.SetTransferInProgress(true);
    unit.SetTransferInProgressTime(loop.Now() + std::chrono::milliseconds(10000));
    Advance(9900);
    EXPECT_TRUE(unit.TransferInProgress());
    Advance(200);
    EXPECT_FALSE(unit.TransferInProgress());
    EXPECT_TRUE(unit.Logged("No Communication within Transfer time!"));

    // With a live stream the link's recovery runs instead.
    unit.StreamRec().Active = true;
    unit.SetTransferInProgress(true);
    Advance(100);
    EXPECT_EQ(unit.StreamSearchCalls, 1);
    // The dead answer is given up with it: the stream is restarted once, not on every tick.
    Advance(1000);
    EXPECT_EQ(unit.StreamSearchCalls, 1);
    EXPECT_FALSE(unit.TransferInProgress());
}
