// Lua commands through the unit and the simulator's real Lua 5.4: output assembly, one-shot
// handlers, the right check, and texts from outside arriving as exactly one call with exactly
// their text.
#include "LinkHarness.h"

#include "LuaText.h"
#include "MvCodec.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

using namespace mv;
using namespace mv::test;
using namespace mv::devsim;
namespace fs = std::filesystem;

namespace {

// Sends Lua commands through the unit to a simulator that runs them in a real interpreter, and
// checks both ends: the text that comes back to the unit's handler, and the calls with their
// arguments that the simulator recorded. Tests on the link call Open first, with the configuration
// and user they need, then Ask or CheckSSHRight, which need the loop to be pumped. The tests after
// them run the interpreter directly, without a connection, to check text encoding, limits, file
// access and the status table.
struct LuaLink : ::testing::Test {
    TMvManualLoop loop;
    TWindowLog win;
    std::unique_ptr<TDevSim> sim;
    std::unique_ptr<TTCPComUnit> unit;

    void SetUp() override { MvSetMainLoop(&loop); }
    void TearDown() override
    {
        unit.reset();
        sim.reset();
        MvSetMainLoop(nullptr);
    }
    // Kept apart from SetUp because tests choose the rights and the user name. The name has to be
    // set before DoConnect, as connecting already reports it to the device in a log.print call.
    void Open(TDevSimConfig cfg = SimConfig(), const std::string& progUser = "pc-user")
    {
        sim = std::make_unique<TDevSim>(cfg);
        std::string err;
        ASSERT_TRUE(sim->Start(err)) << err;
        unit = std::make_unique<TTCPComUnit>(loop);
        BindWindow(*unit, win);
        unit->SetProgUser(progUser);
        unit->SetIPAndPort("127.0.0.1", sim->Port());
        unit->DoConnect();
        ASSERT_TRUE(Pump(loop, [&] { return win.ConnDone > 0; }));
    }
    // The simulator collects calls from its start on, so the result also holds those made while
    // connecting or by earlier commands.
    std::vector<TDevSimCall> CallsOf(const std::string& module, const std::string& func) const
    {
        std::vector<TDevSimCall> v;
        for (const auto& c : sim->Calls())
            if (c.Module == module && c.Func == func) v.push_back(c);
        return v;
    }
    // Sends a Lua command and waits for its one-shot handler.
    std::vector<std::string> Ask(const std::string& lua)
    {
        std::vector<std::string> got;
        unit->TmpLUACallBack = [&got](const std::string& t) { got.push_back(t); };
        unit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, lua, true);
        Pump(loop, [&] { return !got.empty(); });
        // Goes on for a while after the first answer, so that a handler called twice shows as a
        // second entry. If no answer comes at all, the result is empty and the caller's size check
        // fails.
        PumpFor(loop, 300);
        return got;
    }
};

} // namespace

TEST_F(LuaLink, OutputOfManyFramesReachesTheHandlerOnceAndWhole)
{
    Open();
    // Connecting has already written to the log; only lines from here on count.
    const size_t logBefore = win.Log.size();
    const auto got = Ask("print(string.rep('x', 3000)) print('zwei')");
    ASSERT_EQ(got.size(), 1u);
    // appended, not `std::string(n, c) + "..."`: GCC 12 at -O2 warns -Warray-bounds on that
    // operator+, a false positive
    std::string want(3000, 'x');
    want.append("\nzwei\n");
    EXPECT_EQ(got[0], want);
    // Makes sure the output really takes several frames: with a chunk size above 1500 the integer
    // division gives at most 1 and this fails, telling that the text must grow.
    EXPECT_GT(3000 / TDevSim::CLuaChunk, 1u);
    // The log got the lines as they completed.
    bool line2 = false;
    for (size_t i = logBefore; i < win.Log.size(); ++i) line2 |= win.Log[i] == "zwei\n";
    EXPECT_TRUE(line2);
    // A second command does not call the first handler again.
    unit->SendCommand("CCC_LUA_COMMAND", 6, 1, 0, "print(1)", true);
    PumpFor(loop, 300);
    EXPECT_EQ(got.size(), 1u);
}

TEST_F(LuaLink, ErrorOutputIsCollectedAndClearsSuccess)
{
    Open();
    // Starts as true, so the false expected at the end can only come from the handler.
    bool flashOk = true;
    int flashCalls = 0;
    unit->OnFlashDone = [&](TSender, bool ok) {
        flashOk = ok;
        ++flashCalls;
    };
    const auto got = Ask("print('vorher') error('kaputt')");
    // Output printed before the error and the error text arrive together, in one call of the
    // handler.
    ASSERT_EQ(got.size(), 1u);
    EXPECT_NE(got[0].find("vorher\n"), std::string::npos);
    EXPECT_NE(got[0].find("kaputt"), std::string::npos);
    EXPECT_EQ(flashCalls, 1);
    EXPECT_FALSE(flashOk);
}

TEST_F(LuaLink, UserNameWithQuoteBackslashAndNewlineArrivesAsOneExactCall)
{
    const std::string user = "a\"b\\c\nd'e]]f\xC3\xA4";  // UTF-8 a-umlaut: one Windows-1252 byte on the device
    Open(SimConfig(), user);
    const auto prints = CallsOf("log", "print");
    ASSERT_EQ(prints.size(), 1u);
    ASSERT_EQ(prints[0].Args.size(), 1u);
    EXPECT_EQ(prints[0].Args[0], Utf8ToAnsi(user + ", 127.0.0.1"));
    // Counts calls of every kind: the quote, the line break and the brackets in the name have
    // neither ended the text early nor led to a second call.
    EXPECT_EQ(sim->Calls().size(), 1u);
}

struct RightCase {
    const char* Right;
    bool Granted;
};

TEST_F(LuaLink, RightCheckGrantsOnlyAPlainTrue)
{
    TDevSimConfig cfg = SimConfig();
    // A right listed here answers true or false; one that is not listed gives nil, which must
    // count as refused too.
    cfg.Rights = {{"lua.user.ticketGet", true}, {"lua.fw.update", false}};
    Open(cfg);
    const RightCase cases[] = {
        {"lua.user.ticketGet", true},
        {"lua.fw.update", false},
        {"lua.unknown", false},  // prints "nil"
        {"x\"]) os.exit() --", false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Right);
        // The calls add up over the cases, so each case compares with the count before it and
        // expects exactly one more.
        const size_t before = CallsOf("user", "authorized").size();
        int ok = 0, fail = 0;
        unit->CheckSSHRight(c.Right, [&] { ++ok; }, [&] { ++fail; }, false);
        ASSERT_TRUE(Pump(loop, [&] { return ok + fail > 0; }));
        // Pumped on after the first answer, so that a second callback, or the opposite one, would
        // still be counted.
        PumpFor(loop, 200);
        EXPECT_EQ(ok, c.Granted ? 1 : 0);
        EXPECT_EQ(fail, c.Granted ? 0 : 1);
        const auto calls = CallsOf("user", "authorized");
        ASSERT_EQ(calls.size(), before + 1);
        // The name must arrive unchanged as the only argument, even the one whose quote and
        // bracket would end the call if pasted in as they are.
        EXPECT_EQ(calls.back().Args, std::vector<std::string>{c.Right});
    }
    EXPECT_TRUE(win.Messages.empty());
}

TEST_F(LuaLink, RefusedRightWithShowErrorTellsTheUserFirst)
{
    Open();
    unit->SetSSHUserPass("service", "pw");
    std::vector<std::string> order;
    // Message and callback write to the same list, which is how their order can be checked.
    unit->DisplayConnMessage = [&](const std::string& t, TMsgDlgType, TThreadedMessageCallBack, TMsgDlgButtons,
                                   TMsgDlgBtn) { order.push_back(t); };
    unit->CheckSSHRight("lua.none", nullptr, [&] { order.push_back("fail"); }, true);
    ASSERT_TRUE(Pump(loop, [&] { return order.size() >= 2; }));
    EXPECT_EQ(order[0], "Der Benutzer \"service\" hat nicht die nötigen Rechte für diesen Vorgang!");
    EXPECT_EQ(order[1], "fail");
}

// The encoder against the real interpreter: every byte value comes back unchanged.
TEST(LuaTextInLua, EveryByteSurvivesTheLiteral)
{
    std::vector<TDevSimCall> calls;
    TDevSimLuaEnv env;
    env.OnCall = [&](const TDevSimCall& c) { calls.push_back(c); };
    TDevSimLua lua(env);
    std::string all;
    for (int i = 0; i < 256; ++i) all += static_cast<char>(i);
    // The text with the zero byte needs its length, or it would end at that byte. Its literal is
    // split because "\01" would be read as a single octal escape. A digit right after the zero
    // byte checks that the encoder's escape does not swallow it.
    const std::string texts[] = {all, "", "\"", "\\", "\\\"", "a\nb\rc", std::string("\0" "1", 2), "]]", "\\0001",
                                 "x\"); log.print(\"y"};
    for (const auto& t : texts) {
        calls.clear();
        const std::string code = "log.print(" + LuaStringLiteral(t) + ")";
        // The code stays on one line even for texts that contain line breaks.
        EXPECT_EQ(code.find('\n'), std::string::npos);
        const auto r = lua.Run(code);
        EXPECT_EQ(r.Error, "");
        ASSERT_EQ(calls.size(), 1u);
        EXPECT_EQ(calls[0].Args, std::vector<std::string>{t});
    }
}

TEST(LuaTextInLua, Utf8TextReachesTheDeviceAsWindows1252)
{
    std::vector<TDevSimCall> calls;
    TDevSimLuaEnv env;
    env.OnCall = [&](const TDevSimCall& c) { calls.push_back(c); };
    TDevSimLua lua(env);
    // Two UTF-8 bytes become the one byte DF, and the three of the euro sign become 80. The
    // literals are split because an "e" right after a hex escape would be taken as another hex
    // digit.
    lua.Run("log.print(" + LuaText("Stra\xC3\x9F" "e \xE2\x82\xAC") + ")");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].Args[0], "Stra\xDF" "e \x80");
}

TEST(DevSimLua, RunawayAndUnsafeChunksAreStopped)
{
    TDevSimLua lua(TDevSimLuaEnv{});
    EXPECT_NE(lua.Run("while true do end").Error.find("instruction limit"), std::string::npos);
    // Only some error is asked for, since this chunk uses up both memory and instructions and may
    // meet either limit first.
    EXPECT_NE(lua.Run("local t = {} for i = 1, 1e9 do t[i] = string.rep('x', 1000) .. i end").Error, "");
    EXPECT_NE(lua.Run("os.exit(1)").Error, "");
    EXPECT_NE(lua.Run("io.open('/etc/passwd')").Error, "");
    EXPECT_NE(lua.Run("load('return 1')").Error, "");
    EXPECT_NE(lua.Run("dofile('/etc/passwd')").Error, "");
    // The interpreter is still usable afterwards.
    EXPECT_EQ(lua.Run("print(1 + 1)").Output, "2\n");
}

// The scripts' only file access: new files in the scratchpad folder, nothing else.
TEST(DevSimLua, IoOpensOnlyNewScratchpadFilesForWriting)
{
    test::TempDir tmp{"devsimio"};
    TDevSimLuaEnv env;
    env.ScratchDir = tmp.dir.string();
    TDevSimLua lua(env);
    // The device's scratchpad path is mapped to ScratchDir, so the file appears as a.txt there.
    // Numbers are written as text, and the doubled backslashes leave the line end for Lua to
    // decode.
    const auto r = lua.Run("local f = assert(io.open('/mnt/flashdrive0/data/ccci/scratchpad/a.txt', 'w'))"
                           " f:write('x', 12, '\\r\\n') f:close()");
    EXPECT_EQ(r.Error, "");
    EXPECT_EQ(Slurp(tmp.dir / "a.txt"), "x12\r\n");
    for (const char* bad : {"io.open('a.txt')", "io.open('a.txt', 'r')", "io.open('a.txt', 'a')",
                            "io.open('../a.txt', 'w')", "io.open('/etc/passwd', 'w')",
                            "io.open('/mnt/flashdrive0/data/ccci/scratchpad/../x', 'w')", "io.popen('ls')"})
        EXPECT_NE(lua.Run(bad).Error, "") << bad;
    // The place where "../a.txt" would have ended up.
    EXPECT_FALSE(fs::exists(tmp.dir.parent_path() / "a.txt"));
    // A bare name is accepted for writing; what fails is the write after the close.
    EXPECT_NE(lua.Run("local f = io.open('b.txt', 'w') f:close() f:write('y')").Error.find("closed"), std::string::npos);
}

// uti.stat: nil on a firmware without it, else the dotted keys as nested tables.
TEST(DevSimLua, StatusTableIsNestedFromDottedKeys)
{
    TDevSimLuaEnv none;
    TDevSimLua old(none);
    EXPECT_EQ(old.Run("print(uti.stat == nil)").Output, "true\n");
    TDevSimLuaEnv env;
    // Two keys share the prefix "time.utc", so the second must extend the nested table made for
    // the first and not replace it.
    env.Status = [] {
        return std::vector<std::pair<std::string, std::string>>{
            {"sd0", "N/A"}, {"time.utc.soc", "5"}, {"time.utc.fracsec.dst", "1"}, {"plant", "P"}};
    };
    TDevSimLua lua(env);
    EXPECT_EQ(lua.Run("local s = uti.stat() print(s.sd0, s.time.utc.soc, s.time.utc.fracsec.dst, s.plant)").Output,
              "N/A\t5\t1\tP\n");
}
