// Live-value stream and Lua output as far as the unit's dispatch carries them.
#include "FakeComUnit.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;

namespace {

using TCmdStreamLua = std::tuple<int, int, int>;

TBytes U32(uint32_t v) { return RecBytes(v); }

TBytes DataBlock(uint32_t id, uint32_t soc, const TBytes& values)
{
    TBytes p = U32(id);
    const TBytes ts = RecBytes(tmStamp_t{soc, 0});
    p.insert(p.end(), ts.begin(), ts.end());
    p.insert(p.end(), values.begin(), values.end());
    return MakeAnswer(4, 0, 3, p);
}

struct StreamTest : ::testing::Test {
    TMvManualLoop loop;
    TFakeComUnit unit{loop};
    bool Feed(TBytes f) { return unit.Evaluate(f); }
};

} // namespace

TEST_F(StreamTest, ValueStreamWithBinaryInputs)
{
    unit.SetTimerEnabled(true);
    unit.SetStreamWithBin(true);
    unit.SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_10min_t]);
    unit.SendNxtCommand();
    EXPECT_EQ(unit.StreamRec().ObjID, 0x02FFFFFFu);
    // Start answer of the value stream: the binary stream is requested behind it.
    EXPECT_TRUE(Feed(MakeAnswer(4, 0, 1, U32(0x51))));
    EXPECT_EQ(unit.StreamRec().ObjHdl, 0x51u);
    EXPECT_TRUE(unit.StreamRec().Active);
    EXPECT_EQ(unit.StreamRec().BinaryHdl, 1u);
    loop.Advance(100);
    ASSERT_EQ(unit.Sent.size(), 2u);
    // Its start answer sets the binary handle only.
    EXPECT_TRUE(Feed(MakeAnswer(4, 0, 1, U32(0x77))));
    EXPECT_EQ(unit.StreamRec().BinaryHdl, 0x77u);
    EXPECT_EQ(unit.StreamRec().ObjHdl, 0x51u);
    EXPECT_EQ(unit.StreamRec().ObjID, 0x02FFFFFFu) << "the binary stream is no requested data object";

    // A value block reaches the window and the next request follows one second later.
    int grid = 0;
    unit.UpdateGrid = [&](TSender) { ++grid; };
    const size_t before = unit.Sent.size();
    EXPECT_TRUE(Feed(DataBlock(0x02FFFFFF, 1000, {1, 2, 3, 4})));
    EXPECT_EQ(grid, 1);
    EXPECT_EQ(unit.Bytes().FBytes.size(), 16u);
    loop.Advance(900);
    EXPECT_EQ(unit.Sent.size(), before);
    EXPECT_EQ(unit.CountSendLst(), 0u);
    loop.Advance(300);  // queued by the tick after it fell due, sent by the next
    ASSERT_EQ(unit.Sent.size(), before + 1);
    EXPECT_EQ(unit.SentCmds().back(), (TCmdStreamLua{4, 0, 2}));

    // A binary block is asked for again at once and its states reach the window.
    std::vector<uint8_t> states;
    unit.BinInCB = [&](TSender, uint32_t n, const std::vector<uint8_t>& s) {
        EXPECT_EQ(n, 3u);
        states = s;
    };
    TBytes bin = {1 /*version*/, 3, 0, 1, 1};
    EXPECT_TRUE(Feed(DataBlock(CBinaryStreamObj, 1000, bin)));
    EXPECT_EQ(states, (std::vector<uint8_t>{0, 1, 1}));
    ASSERT_EQ(unit.CountSendLst(), 1u);
    EXPECT_EQ(unit.SendList()[0].ID, 0x77u);
    loop.Advance(100);
    EXPECT_EQ(unit.CountSendLst(), 0u);

    // Stop while a next request is due: no further request follows.
    EXPECT_TRUE(Feed(DataBlock(0x02FFFFFF, 1001, {5})));
    unit.SendCommand("CCC_STREAM_STOP", 4, 0, 0xFFFF, unit.StreamRec().ObjHdl);
    const size_t queued = unit.CountSendLst();
    EXPECT_EQ(queued, 2u);  // value stream and binary stream
    loop.Advance(300);
    for (int i = 0; i < 5; ++i) {
        Feed(MakeAnswer(4, 0, 0xFFFF));
        loop.Advance(100);
    }
    loop.Advance(3000);
    EXPECT_EQ(unit.SentCmds().back(), (TCmdStreamLua{4, 0, 0xFFFF}));
    EXPECT_FALSE(unit.StreamRec().Active);
    EXPECT_TRUE(unit.Bytes().FBytes.empty());
}

// The value stream stopped while its binary stream's start is still unanswered: that answer (or
// refusal) is the binary stream's, never taken as the handle of a value stream.
TEST_F(StreamTest, BinaryStartAnsweredAfterTheStopIsNotTheValueStream)
{
    for (bool refused : {false, true}) {
        SCOPED_TRACE(refused);
        TFakeComUnit u{loop};
        auto feed = [&](TBytes f) { return u.Evaluate(f); };
        u.SetStreamWithBin(true);
        u.SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_10min_t]);
        EXPECT_TRUE(feed(MakeAnswer(4, 0, 1, U32(0x51))));
        ASSERT_EQ(u.StreamRec().BinaryHdl, 1u);
        const size_t queued = u.CountSendLst();
        u.SendCommand("CCC_STREAM_STOP", 4, 0, 0xFFFF, u.StreamRec().ObjHdl);
        // Only the value stream's stop: the binary stream has no handle to stop yet.
        EXPECT_EQ(u.CountSendLst(), queued + 1);
        EXPECT_EQ(u.SendList().back().ID, 0x51u);
        EXPECT_TRUE(feed(MakeAnswer(4, 0, 0xFFFF)));
        if (refused) {
            feed(MakeNak(4, 1, 5, "Kein Stream frei"));
        } else {
            EXPECT_TRUE(feed(MakeAnswer(4, 0, 1, U32(0x77))));
        }
        EXPECT_EQ(u.StreamRec().ObjHdl, 0u);
        EXPECT_FALSE(u.StreamRec().Active);
        int grid = 0;
        u.UpdateGrid = [&](TSender) { ++grid; };
        EXPECT_TRUE(feed(DataBlock(0x02FFFFFF, 1000, {1})));
        EXPECT_EQ(grid, 0);

        // The next stream's start answer is its own.
        u.SendCommand("CCC_STREAM_START", 4, 0, 1, CDataObj[tc_2h_t]);
        EXPECT_TRUE(feed(MakeAnswer(4, 0, 1, U32(0x52))));
        EXPECT_EQ(u.StreamRec().ObjHdl, 0x52u);
        EXPECT_TRUE(u.StreamRec().Active);
    }
}

TEST_F(StreamTest, BlockWithoutHandleIsSkipped)
{
    int grid = 0;
    unit.UpdateGrid = [&](TSender) { ++grid; };
    EXPECT_TRUE(Feed(DataBlock(0x02FFFFFF, 1, {1})));
    EXPECT_EQ(grid, 0);
}

TEST_F(StreamTest, OscillogramSampleCountByRecordVersion)
{
    unit.StreamRec().ObjHdl = 9;
    for (uint8_t ver : {0, 1, 2}) {
        SCOPED_TRACE(int(ver));
        unit.SetRecordVersion(ver);
        TBytes values(ver == 0 ? 20 : 40, 0xEE);
        const TBytes cnt = U32(512), rate = U32(10240);
        values.insert(values.end(), cnt.begin(), cnt.end());
        values.insert(values.end(), rate.begin(), rate.end());
        EXPECT_TRUE(Feed(DataBlock(0x08FFFFFF, 5, values)));
        EXPECT_EQ(unit.Bytes().SmplCnt, 512u);
        EXPECT_EQ(unit.Bytes().smplrte, 10240u);
    }
}

TEST_F(StreamTest, LuaAnswerInPartsReachesOneShotHandlerAndLog)
{
    std::vector<std::string> answers;
    std::vector<bool> flash;
    unit.TmpLUACallBack = [&](const std::string& t) { answers.push_back(t); };
    unit.OnFlashDone = [&](TSender, bool ok) { flash.push_back(ok); };
    unit.SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "print(uti.ver())", true);
    EXPECT_EQ(unit.SeqCnt(), 0u);
    EXPECT_TRUE(Feed(MakeAnswer(6, 1, 1, Bytes("line1\nli"))));
    EXPECT_TRUE(Feed(MakeAnswer(6, 1, 3, Bytes("ne2"))));
    EXPECT_TRUE(answers.empty());  // handed over on the next loop turn
    loop.RunPending();
    EXPECT_EQ(answers, std::vector<std::string>{"line1\nline2"});
    EXPECT_EQ(flash, std::vector<bool>{true});
    EXPECT_FALSE(unit.TmpLUACallBack);
    int memoLines = 0;
    for (const auto& [line, memo] : unit.Log)
        if (memo && (line == "line1\n" || line == "line2")) ++memoLines;
    EXPECT_EQ(memoLines, 2);

    // Error output clears the success flag.
    EXPECT_TRUE(Feed(MakeAnswer(6, 1, 2, Bytes("err"))));
    EXPECT_TRUE(Feed(MakeAnswer(6, 1, 3, {})));
    EXPECT_EQ(flash.back(), false);
}

TEST_F(StreamTest, LuaOutputOverSsh)
{
    std::vector<std::string> answers;
    unit.TmpLUACallBack = [&](const std::string& t) { answers.push_back(t); };
    unit.SetWaitForAnswer(true);
    unit.LUACommandSSH("true\n");
    EXPECT_TRUE(unit.WaitForAnswer());
    unit.LUACommandSSH("\x1A\x1B");
    EXPECT_FALSE(unit.WaitForAnswer());
    loop.RunPending();
    EXPECT_EQ(answers, std::vector<std::string>{"true\n"});
}
