#include "KRINGServerSocket.h"
#include "support/KRingTestLink.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cstdint>
#include <cstdlib>
#include <map>
#include <memory>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

using namespace mv;
using namespace mv::test;

TEST(KRingServerCut, LinesByTheirTerminators)
{
    struct Case {
        std::string In;
        bool Quorel;
        TKRingCut Res;
        std::string Line;
        std::string Rest;
    } cases[] = {
        {"AB\r\n", false, TKRingCut::Line, "AB\r", ""},
        {"AB\n", false, TKRingCut::Line, "AB", ""},
        {"AB\x1A", false, TKRingCut::Line, "AB", ""},
        {"A\rB\x1A", false, TKRingCut::Line, "A\rB", ""},  // SUB anywhere wins over an earlier CR
        {"A\rB", false, TKRingCut::Line, "A\r", "B"},
        {"A\nB\r\n", false, TKRingCut::Line, "A\nB\r", ""},
        {"AB", false, TKRingCut::Wait, "", "AB"},
        {std::string(26, 'x'), false, TKRingCut::TooLong, "", std::string(26, 'x')},
        {std::string(25, 'x'), false, TKRingCut::Wait, "", std::string(25, 'x')},
        {"AB\x1A" "C", true, TKRingCut::Line, "AB\x1A", "C"},
        {"A\r\nB\n", true, TKRingCut::Wait, "", "A\r\nB\n"},
    };
    for (const Case& c : cases) {
        std::string rec = c.In, line;
        EXPECT_EQ(KRingCutLine(rec, c.Quorel, 25, line), c.Res) << c.In;
        EXPECT_EQ(line, c.Line) << c.In;
        EXPECT_EQ(rec, c.Rest) << c.In;
    }
}

TEST(KRingServerCut, LineCheckLengthAndFilter)
{
    const TKRingCharFilter base = KRingCharFilter(false), ext = KRingCharFilter(true);
    char rej = 0;
    EXPECT_TRUE(KRingLineCheck(std::string(24, 'x') + "\r", 25, base, rej));
    EXPECT_FALSE(KRingLineCheck(std::string(25, 'x') + "\r", 25, base, rej));  // 26 with its CR
    EXPECT_FALSE(KRingLineCheck("\x1D" "20261214", 25, ext, rej));  // GS: never a line
    EXPECT_EQ(rej, '\x1D');
    EXPECT_FALSE(KRingLineCheck("a\xE4", 25, base, rej));
    EXPECT_TRUE(KRingLineCheck("a\xE4", 25, ext, rej));
    EXPECT_TRUE(KRingLineCheck("\x07" "\xB0\xB5\xDF", 25, base, rej));
    EXPECT_EQ(GetErrEvtNam(eeDisconnect), "Disconnect");
    EXPECT_EQ(GetWaitStatNam(wsWaitConn), "WaitConn");
}

// A server with a recording line handler on loopback.
class KRingServerTest : public ::testing::Test {
protected:
    TKRINGServerSocket Svr;
    std::vector<std::pair<TKRingHdl, std::string>> Lines;
    std::vector<bool> QuorelFlags;
    std::vector<std::string> Logs;
    std::vector<TKRingHdl> Freed;
    int HandlerResult = 0;

    void SetUp() override
    {
        Svr.SetMaxCmdLen(10);
        Svr.SetExtCharFilter(false);
        Svr.OnSockMsg = [this](const void*, const std::string& m, TErrInfo) { Logs.push_back(m); };
        Svr.OnCmdToRS232 = [this](const void*, TKRingHdl h, bool q, const std::string& d) {
            Lines.emplace_back(h, d);
            QuorelFlags.push_back(q);
            return HandlerResult;
        };
        Svr.OnFreeByHdl = [this](const void*, TKRingHdl h, int) { Freed.push_back(h); };
    }
    void Open(const std::string& addr = "127.0.0.1") { ASSERT_TRUE(Svr.Open(0, addr)) << Svr.LastError(); }
    bool Until(const std::function<bool()>& done) { return KRingPumpUntil([this] { Svr.Poll(2); }, done); }
    void Settle() { KRingPumpUntil([this] { Svr.Poll(2); }, [] { return false; }, 25); }
    bool Logged(const std::string& part) const
    {
        for (const std::string& l : Logs)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(KRingServerTest, ReadLimitOf1023Bytes)
{
    Open();
    Svr.SetMaxCmdLen(2000);
    TKRingTestClient a(Svr.LocalPort()), b(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 2; }));
    a.Send(std::string(1023, 'x') + "\n");  // 1024 waiting
    ASSERT_TRUE(Until([&] { return !a.Take(); }));
    EXPECT_TRUE(Logged("ERROR_AccDenied: Msg=RECLEN=1024"));
    b.Send(std::string(1022, 'y') + "\n");  // 1023 waiting
    ASSERT_TRUE(Until([&] { return !Lines.empty(); }));
    EXPECT_EQ(Lines[0].second, std::string(1022, 'y'));
    EXPECT_EQ(Svr.ClientCount(), 1);
}

TEST_F(KRingServerTest, BelGsNulAndOverlongLines)
{
    Open();
    TKRingTestClient c(Svr.LocalPort());
    c.Send("\x07" "0012ver#\r\n");
    ASSERT_TRUE(Until([&] { return c.Take() && c.Got.size() >= 2; }));
    EXPECT_EQ(c.Got, "\x06\x1A");
    ASSERT_EQ(Lines.size(), 1u);
    EXPECT_EQ(Lines[0].second, "\x08" "0012ver#\r");
    // GS lines and lines over the limit are dropped without answer; a NUL ends what arrived.
    c.Send("\x1D" "2026121410\n" + std::string(25, 'x') + "\r" + "ab\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 2; }));
    EXPECT_EQ(Lines[1].second, "ab");
    c.Send(std::string("cd\0ef\n", 6));
    Settle();  // read apart from the next
    c.Send("\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 3; }));
    EXPECT_EQ(Lines[2].second, "cd");
    // A refused line gets no acknowledgement.
    HandlerResult = -1;
    c.Got.clear();
    c.Send("\x07" "x\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 4; }));
    c.Take();
    EXPECT_EQ(c.Got, "");
    c.Send(std::string(26, 'z'));
    ASSERT_TRUE(Until([&] { return !c.Take(); }));
    EXPECT_TRUE(Logged("Msg=BEFLEN"));
}

TEST_F(KRingServerTest, RawModeOnlyForNamedClients)
{
    Open();
    {
        TKRingTestClient c(Svr.LocalPort());
        c.Send("quorelAB\x1A");
        ASSERT_TRUE(Until([&] { return !c.Take(); }));
        EXPECT_TRUE(Logged("Msg=QUOREL"));
        EXPECT_TRUE(Lines.empty());
    }
    Svr.SetQuorelLst({"127.0.0.1"});
    TKRingTestClient c(Svr.LocalPort());
    c.Send("quorelAB\r\n");
    Until([&] { return Logged("quorel: "); });
    c.Send("C\x1A");
    ASSERT_TRUE(Until([&] { return !Lines.empty(); }));
    EXPECT_EQ(Lines[0].second, "AB\r\nC\x1A");
    EXPECT_TRUE(QuorelFlags[0]);
    // Only part of the marker in the first read: an ordinary client for good.
    TKRingTestClient d(Svr.LocalPort());
    d.Send("quo");
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 2 && Logs.size() > 0; }));
    Settle();  // the first read happens alone
    d.Send("relX\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 2; }));
    EXPECT_EQ(Lines[1].second, "quorelX");
    EXPECT_FALSE(QuorelFlags[1]);
}

TEST_F(KRingServerTest, AllowListAndListenAddress)
{
    EXPECT_FALSE(Svr.Open(0, "0.0.0.0"));  // public without an allow-list
    EXPECT_FALSE(Svr.Open(0, "::"));
    Svr.SetWhiteLst({}, {"127.0.0.1", "no-address"});
    Open("::1");
    EXPECT_TRUE(Logged("ERROR_WhiteLst: no-address"));
    {
        TKRingTestClient v6(Svr.LocalPort(), true);
        ASSERT_TRUE(Until([&] { return Logged("TCP/IP-Denied_ON_"); }));
        EXPECT_EQ(Svr.ClientCount(), 0);
    }
    Svr.SetWhiteLst({"::1"}, {"127.0.0.1"});
    TKRingTestClient v6(Svr.LocalPort(), true);
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 1; }));
    EXPECT_TRUE(Logged("TCP/IP-Accept_ON_"));
    Svr.Close();
    Svr.SetWhiteLst({"192.0.2.7"}, {});
    EXPECT_TRUE(Svr.Open(0, "0.0.0.0"));
    TKRingTestClient v4(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return !v4.Take(); }));
    EXPECT_EQ(Svr.ClientCount(), 0);
}

TEST_F(KRingServerTest, AnswersInChunksAndDroppedWithTheirClient)
{
    Open();
    Svr.SetCliMemory(2);  // 2 KiB chunks
    TKRingTestClient a(Svr.LocalPort()), b(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 2; }));
    a.Send("x\n");
    b.Send("y\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 2; }));
    const TKRingHdl ha = Lines[0].first, hb = Lines[1].first;
    const std::string big(5000, 'A');
    Svr.AddClientItm(big, ha);  // first chunk at once
    // B's answer does not wait for the rest of A's: nothing of B's own is ahead of it.
    Svr.AddClientItm("B", hb);
    EXPECT_EQ(Svr.AnswerCount(), 0);
    ASSERT_TRUE(Until([&] { return b.Take() && b.Got == "B"; }));
    EXPECT_TRUE(Svr.ChkThreadData());  // the second chunk of A
    EXPECT_TRUE(Svr.ChkThreadData());  // its third
    EXPECT_FALSE(Svr.ChkThreadData());
    ASSERT_TRUE(Until([&] { return a.Take() && b.Take() && a.Got.size() == big.size() && b.Got == "B"; }));
    // Queued answers of a client that went away are removed.
    Svr.AddClientItm(big, hb);
    Svr.AddClientItm(big, ha);
    Svr.AddClientItm("2", ha);
    EXPECT_EQ(Svr.AnswerCount(), 1);  // the two big ones are partly sent
    a.CloseNow();
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 1; }));
    EXPECT_EQ(Svr.AnswerCount(), 0);
    EXPECT_EQ(Freed, std::vector<TKRingHdl>{ha});
    // The not-ready notice reaches every client.
    b.Got.clear();
    Svr.DataLineEscaped(123.0);
    ASSERT_TRUE(Until([&] { return b.Take() && b.Got.find("\x10\x1A") != std::string::npos; }));
    EXPECT_EQ(Svr.LastNotRdy(), 123.0);
}

// Answers go out per client, the clients in turn: a second client's long answer does not wait
// for the first one's, and the host's ticks send their chunks alternately.
TEST_F(KRingServerTest, AnswerChunksGoToTheClientsInTurn)
{
    Open();
    Svr.SetCliMemory(2);  // 2 KiB chunks
    TKRingTestClient a(Svr.LocalPort()), b(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 2; }));
    a.Send("x\n");
    b.Send("y\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 2; }));
    const TKRingHdl ha = Lines[0].first, hb = Lines[1].first;
    Svr.AddClientItm(std::string(6144, 'A'), ha);
    Svr.AddClientItm(std::string(6144, 'B'), hb);
    auto got = [&](size_t na, size_t nb) {
        return Until([&] {
            a.Take();
            b.Take();
            return a.Got.size() == na && b.Got.size() == nb;
        });
    };
    ASSERT_TRUE(got(2048, 2048));
    ASSERT_TRUE(Svr.ChkThreadData());
    ASSERT_TRUE(got(4096, 2048));
    ASSERT_TRUE(Svr.ChkThreadData());
    ASSERT_TRUE(got(4096, 4096));
    ASSERT_TRUE(Svr.ChkThreadData());
    ASSERT_TRUE(Svr.ChkThreadData());
    ASSERT_TRUE(got(6144, 6144));
    EXPECT_FALSE(Svr.ChkThreadData());
}

// A hundred clients at their command cap get the refusal of every further line; a polite client's
// answer goes out as the bus gives it, with one answer chunk per host tick, not behind them.
TEST(KRingGateway, PoliteAnswerDoesNotWaitBehindRefusals)
{
    TKRingTestLink link;
    ASSERT_TRUE(link.Svr.Open(0));
    constexpr int n = 100;
    std::vector<std::unique_ptr<TKRingTestClient>> cl;
    for (int i = 0; i < n; ++i)
        cl.push_back(std::make_unique<TKRingTestClient>(link.Svr.LocalPort()));
    TKRingTestClient polite(link.Svr.LocalPort());
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(2); }, [&] { return link.Svr.ClientCount() == n + 1; }));
    link.Bus.Sim.Script = {TKRingSimAct::Silence};  // the bus holds the first command: all queue up
    std::string lines;
    for (int i = 0; i < CKRingCliCmdMax + 20; ++i)
        lines += fmt::sprintf("f%d#\n", i);
    for (auto& c : cl)
        c->Send(lines);
    ASSERT_TRUE(KRingPumpUntil([&] { link.Svr.Poll(1); }, [&] { return link.Eng.BefCount() == n * CKRingCliCmdMax; }));
    polite.Send("p#\n");
    ASSERT_TRUE(KRingPumpUntil([&] { link.Svr.Poll(1); }, [&] { return link.Eng.BefCount() == n * CKRingCliCmdMax + 1; }));
    link.Eng.CliSockRead(TKRingBusSim::AnswerFrame("OK:f0#"));
    // The host's tick: socket events, the bus's answer, one answer chunk.
    auto tick = [&] {
        link.Svr.Poll(0);
        if (!link.Bus.Pending.empty()) {
            const std::string a = std::move(link.Bus.Pending);
            link.Bus.Pending.clear();
            link.Eng.CliSockRead(a);
        }
        link.Svr.ChkThreadData();
    };
    ASSERT_TRUE(KRingPumpUntil(tick, [&] {
        return std::find(link.Bus.Sim.Texts.begin(), link.Bus.Sim.Texts.end(), "p#") != link.Bus.Sim.Texts.end();
    }, 20000));
    EXPECT_EQ(link.Bus.Sim.Texts.back(), "p#");
    const std::string answer = std::move(link.Bus.Pending);
    link.Bus.Pending.clear();
    link.Eng.CliSockRead(answer);
    // Its answer is out when the bus gives it: no tick of the host has to send it.
    link.Svr.Poll(0);
    ASSERT_TRUE(KRingPumpUntil([&] { link.Svr.Poll(1); }, [&] { polite.Take(); return !polite.Got.empty(); }, 500));
    EXPECT_EQ(polite.Got, "OK:p#\x1A");
}

// 100 clients on real TCP share one simulated bus; each gets the answers to its own lines.
TEST(KRingGateway, HundredClientsShareTheBus)
{
    TKRingTestLink link;
    ASSERT_TRUE(link.Svr.Open(0));
    constexpr int n = 100;
    std::vector<std::unique_ptr<TKRingTestClient>> cl;
    for (int i = 0; i < n; ++i)
        cl.push_back(std::make_unique<TKRingTestClient>(link.Svr.LocalPort()));
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(2); }, [&] { return link.Svr.ClientCount() == n; }));
    for (int i = 0; i < n; ++i) {
        // Two lines each; every second client marks its first with an identifier.
        const std::string id = i % 2 ? "\x07" + fmt::sprintf("%04X", i) : "";
        cl[size_t(i)]->Send(id + fmt::sprintf("rd%d#\r\nwr%d#\n", i, i));
    }
    auto expected = [](int i) {
        std::string first = fmt::sprintf("OK:rd%d#\x1A", i);
        if (i % 2)
            first = "\x06\x1A" + std::string("\x08") + fmt::sprintf("%04X", i) + first;
        return first + fmt::sprintf("OK:wr%d#\x1A", i);
    };
    auto allDone = [&] {
        for (int i = 0; i < n; ++i) {
            cl[size_t(i)]->Take();
            if (cl[size_t(i)]->Got.size() < expected(i).size())
                return false;
        }
        return true;
    };
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(1); }, allDone, 20000));
    for (int i = 0; i < n; ++i)
        EXPECT_EQ(cl[size_t(i)]->Got, expected(i)) << i;
    EXPECT_EQ(link.Bus.Sim.Texts.size(), size_t(2 * n));
    EXPECT_EQ(link.Bus.Sim.BadFrames, 0);
}

// A client that sends a hundred lines at once has 64 of them waiting and gets the error answer
// for the rest; a second client's line goes on the bus next, not behind the flood.
TEST(KRingGateway, FloodingClientIsCappedAndClientsTakeTurns)
{
    TKRingTestLink link;
    ASSERT_TRUE(link.Svr.Open(0));
    TKRingTestClient a(link.Svr.LocalPort()), b(link.Svr.LocalPort());
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(2); }, [&] { return link.Svr.ClientCount() == 2; }));
    link.Bus.Sim.Script = {TKRingSimAct::Silence};  // the first stays on the bus until answered below
    std::string flood;
    for (int i = 0; i < 100; ++i)
        flood += fmt::sprintf("a%d#\n", i);
    a.Send(flood);
    const std::string err = "\r\nERROR\x1A";
    auto errors = [&] {
        size_t n = 0;
        for (size_t at = a.Got.find(err); at != std::string::npos; at = a.Got.find(err, at + 1))
            ++n;
        return n;
    };
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(2); a.Take(); }, [&] { return errors() == 100 - CKRingCliCmdMax; }));
    EXPECT_EQ(link.Eng.BefCount(), CKRingCliCmdMax);
    b.Send("b#\n");
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(2); }, [&] { return link.Eng.BefCount() == CKRingCliCmdMax + 1; }));
    link.Eng.CliSockRead(TKRingBusSim::AnswerFrame("OK:a0#"));
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(1); b.Take(); }, [&] { return !b.Got.empty(); }));
    EXPECT_EQ(b.Got, "OK:b#\x1A");
    ASSERT_GE(link.Bus.Sim.Texts.size(), 2u);
    EXPECT_EQ(link.Bus.Sim.Texts[0], "a0#");
    EXPECT_EQ(link.Bus.Sim.Texts[1], "b#");
    // The accepted lines are all answered, in their order.
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(1); a.Take(); }, [&] { return link.Eng.BefCount() == 0; }));
    a.Take();
    std::string oks = a.Got;
    for (size_t at; (at = oks.find(err)) != std::string::npos;)
        oks.erase(at, err.size());
    std::string expect;
    for (int i = 0; i < CKRingCliCmdMax; ++i)
        expect += fmt::sprintf("OK:a%d#\x1A", i);
    EXPECT_EQ(oks, expect);
}

// A client that sends but never reads its answers (6 MB, more than the sockets' buffers hold)
// holds back only its own: the other client's answer goes out while the first one's wait.
TEST(KRingGateway, ClientThatDoesNotReadHoldsBackOnlyItself)
{
    TKRingTestLink link;
    link.Bus.Sim.Responder = [](const std::string& t) {
        return t.rfind("big", 0) == 0 ? std::string(100 * 1024, 'B') : "OK:" + t;
    };
    ASSERT_TRUE(link.Svr.Open(0));
    TKRingTestClient a(link.Svr.LocalPort()), b(link.Svr.LocalPort());
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(2); }, [&] { return link.Svr.ClientCount() == 2; }));
    std::string lines;
    for (int i = 0; i < 60; ++i)
        lines += fmt::sprintf("big%d#\n", i);
    a.Send(lines);
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(1); }, [&] { return link.Bus.Sim.Texts.size() == 60; }, 6000));
    for (int i = 0; i < 50; ++i)
        link.Pump(1);
    EXPECT_GT(link.Svr.AnswerCount(), 0);  // A's answers wait for it
    b.Send("b#\n");
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(1); b.Take(); }, [&] { return !b.Got.empty(); }));
    EXPECT_EQ(b.Got, "OK:b#\x1A");
    EXPECT_EQ(link.Svr.ClientCount(), 2);
    // With more than its bound of answers waiting, A is not read: its next line waits with it.
    a.Send("more#\n");
    for (int i = 0; i < 50; ++i)
        link.Pump(1);
    EXPECT_EQ(link.Bus.Sim.Texts.size(), 61u);
    // A reads at last and gets every byte of its answers, and then that line's.
    size_t total = 0;
    const size_t all = 60 * (100 * 1024 + 1) + std::string("OK:more#\x1A").size();
    ASSERT_TRUE(KRingPumpUntil([&] { link.Pump(1); a.Take(); total = a.Got.size(); }, [&] { return total == all; }, 20000));
    EXPECT_EQ(a.Got.substr(all - 9), "OK:more#\x1A");
}

// A full house: a new connection takes the place of the one idle the longest, one that never sent
// a command first; a client that sends commands keeps its place. Only when every client sent a
// command lately is the new one closed.
TEST_F(KRingServerTest, FullHouseGivesTheLongestIdlePlaceToANewcomer)
{
    TKRingFakeClock clock;
    Svr.SetClock(&clock);
    Open();
    TKRingTestClient polite(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 1; }));
    polite.Send("p\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 1; }));
    clock.Advance(1000);
    std::vector<std::unique_ptr<TKRingTestClient>> cl;
    for (int i = 0; i < CKRingCliMax - 1; ++i) {
        cl.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort()));
        Svr.Poll(0);  // the listening queue stays short
    }
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == CKRingCliMax; }));
    for (auto& c : cl)
        c->Send("\n");  // empty lines are no commands
    Settle();
    // Three more: the three quiet ones connected first give their places, the polite one stays.
    for (int i = 0; i < 3; ++i) {
        clock.Advance(1000);
        cl.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort()));
        ASSERT_TRUE(Until([&] { return !cl[size_t(i)]->Take(); })) << i;
    }
    Settle();
    EXPECT_EQ(Svr.ClientCount(), CKRingCliMax);
    EXPECT_TRUE(Logged("TCP/IP-Room_ON_"));
    EXPECT_FALSE(Logged("TCP/IP-Full_ON_"));
    for (size_t i = 3; i < cl.size(); ++i)
        EXPECT_TRUE(cl[i]->Take()) << i;
    polite.Send("q\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 2; }));
    EXPECT_TRUE(polite.Take());
    // Every client sends commands now: a newcomer finds no place.
    for (size_t i = 3; i < cl.size(); ++i)
        cl[i]->Send("c\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == size_t(2 + CKRingCliMax - 1); }));
    TKRingTestClient late(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return !late.Take(); }));
    EXPECT_TRUE(Logged("TCP/IP-Full_ON_"));
    EXPECT_TRUE(polite.Take());
    // Once the polite one has been quiet for long, it is the one that gives its place.
    clock.Advance(int64_t(CKRingCliRoomIdleSec) * 1000 / 2);
    for (size_t i = 3; i < cl.size(); ++i)
        cl[i]->Send("c\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == size_t(2 + 2 * (CKRingCliMax - 1)); }));
    clock.Advance(int64_t(CKRingCliRoomIdleSec) * 1000 / 2 + 1000);
    TKRingTestClient later(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return !polite.Take(); }));
    Settle();
    EXPECT_TRUE(later.Take());
    EXPECT_EQ(Svr.ClientCount(), CKRingCliMax);
}

// Idle means no command and no answer taken: empty lines, refused lines and a line never ended
// keep no connection past the limit.
TEST_F(KRingServerTest, OnlyCommandsAndAnswersKeepAClientAlive)
{
    TKRingFakeClock clock;
    Svr.SetClock(&clock);
    Open();
    TKRingTestClient empty(Svr.LocalPort()), refused(Svr.LocalPort()), unended(Svr.LocalPort()),
        busy(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 4; }));
    for (int min = 1; min <= CKRingCliIdleSec / 60 + 1; ++min) {
        clock.Advance(60 * 1000);
        empty.Send("\n");
        refused.Send(std::string(30, 'x') + "\n");  // over the limit: dropped
        unended.Send("a");
        if (min % 4 == 0)
            busy.Send("b\n");
        Settle();
    }
    ASSERT_TRUE(Until([&] { return !empty.Take() && !refused.Take() && !unended.Take(); }));
    Settle();
    EXPECT_TRUE(busy.Take());
    EXPECT_EQ(Svr.ClientCount(), 1);
    EXPECT_TRUE(Logged("TCP/IP-Idle_ON_"));
}

TEST_F(KRingServerTest, IdleClientsAreClosed)
{
    TKRingFakeClock clock;
    Svr.SetClock(&clock);
    Open();
    TKRingTestClient quiet(Svr.LocalPort()), busy(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 2; }));
    clock.Advance(int64_t(CKRingCliIdleSec - 100) * 1000);
    busy.Send("x\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 1; }));
    clock.Advance(101 * 1000);  // the quiet one is past the limit, the busy one not
    ASSERT_TRUE(Until([&] { return !quiet.Take(); }));
    Settle();
    EXPECT_EQ(Svr.ClientCount(), 1);
    EXPECT_TRUE(busy.Take());
    EXPECT_TRUE(Logged("TCP/IP-Idle_ON_"));
    // An answer sent to it counts as activity too.
    clock.Advance(int64_t(CKRingCliIdleSec - 100) * 1000);
    Svr.AddClientItm("OK", Lines[0].first);
    clock.Advance(200 * 1000);
    Settle();
    EXPECT_TRUE(busy.Take());
    EXPECT_EQ(Svr.ClientCount(), 1);
    clock.Advance(int64_t(CKRingCliIdleSec) * 1000);
    ASSERT_TRUE(Until([&] { return !busy.Take(); }));
    // A clock set back an hour: the idle time counts from then, not from an hour ahead.
    TKRingTestClient late(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 1; }));
    clock.Advance(-3600 * 1000);
    Settle();
    EXPECT_TRUE(late.Take());
    clock.Advance(int64_t(CKRingCliIdleSec + 1) * 1000);
    ASSERT_TRUE(Until([&] { return !late.Take(); }));
}

TEST_F(KRingServerTest, AcceptPausesWhileDescriptorsRunOut)
{
    TKRingFakeClock clock;
    Svr.SetClock(&clock);
    Open();
    TKRingTestClient c(Svr.LocalPort());  // waits in the listening queue
    {
        TKRingFdLimit limit(KRingFdLimitFor(8));
        std::vector<int> fill;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fill.push_back(fd);
        // The waiting connection keeps the listening socket readable: one failed accept, then a pause.
        for (int i = 0; i < 50; ++i)
            Svr.Poll(0);
        for (int fd : fill)
            ::close(fd);
        int failed = 0;
        for (const std::string& l : Logs)
            failed += l.find("ERROR_Accept: ") != std::string::npos;
        EXPECT_EQ(failed, 1);
        EXPECT_EQ(Svr.ClientCount(), 0);
    }
    Settle();
    EXPECT_EQ(Svr.ClientCount(), 0);  // still pausing
    clock.Advance(CKRingAcceptPauseMs + 1);
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 1; }));
    // A clock set back during a pause does not stretch it.
    TKRingTestClient d(Svr.LocalPort());
    {
        TKRingFdLimit limit(KRingFdLimitFor(8));
        std::vector<int> fill;
        for (int fd; (fd = ::open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;)
            fill.push_back(fd);
        Svr.Poll(0);
        for (int fd : fill)
            ::close(fd);
    }
    clock.Advance(-3600 * 1000);
    clock.Advance(CKRingAcceptPauseMs + 1);
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 2; }));
}

// Five clients that never read and a patient one that reads every answer it asked for: its seven
// long answers came first and wait in the gateway, more than any of the others' do, when their
// answers take all clients' answers past their bound. The clients that do not read are closed,
// not the one that does, and it gets all seven.
TEST_F(KRingServerTest, TheBoundOfAllClosesClientsThatDoNotReadNotTheOneThatDoes)
{
    TKRingFakeClock clock;
    Svr.SetClock(&clock);
    Open();
    std::vector<std::unique_ptr<TKRingTestClient>> deaf;
    for (int i = 0; i < 5; ++i)
        deaf.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort()));
    TKRingTestClient patient(Svr.LocalPort());
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 6; }));
    for (size_t i = 0; i < deaf.size(); ++i)
        deaf[i]->Send(fmt::sprintf("d%d\n", int(i)));
    patient.Send("p\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 6; }));
    std::map<std::string, TKRingHdl> hdl;
    for (const auto& [h, line] : Lines)
        hdl[line] = h;
    const size_t kAnsw = 1000 * 1024;
    auto answer = [&](int n) { return std::string(kAnsw - 1, char('A' + n % 26)) + "\x1A"; };
    size_t most = 0;
    // (it reads a chunk a turn: its answers wait in the gateway)
    auto turn = [&] {
        Svr.Poll(0);
        Svr.ChkThreadData();
        patient.TakeSome(4096);
        most = std::max(most, Svr.AnswerBytes());
    };
    for (int k = 0; k < 7; ++k) {
        Svr.AddClientItm(answer(k), hdl["p"]);
        most = std::max(most, Svr.AnswerBytes());
    }
    for (int round = 0; round < 6; ++round) {
        for (size_t i = 0; i < deaf.size(); ++i) {
            Svr.AddClientItm(answer(round), hdl[fmt::sprintf("d%d", int(i))]);
            most = std::max(most, Svr.AnswerBytes());
            clock.Advance(1000);
            for (int t = 0; t < 20; ++t)
                turn();
        }
        // The clock stands still until their connections take no more: the kernel packs what lies
        // in an end that does not read and opens its window a little some time after it filled.
        for (size_t same = 0, before = SIZE_MAX; round == 0 && same < 100;) {
            Svr.Poll(5);
            Svr.ChkThreadData();
            size_t now = 0;
            for (auto& d : deaf) {
                int queued = 0;
                ioctl(d->Fd(), FIONREAD, &queued);
                now += size_t(queued);
            }
            same = now == before ? same + 1 : 0;
            before = now;
        }
    }
    EXPECT_TRUE(Logged("TCP/IP-AnswFull_ON_"));
    EXPECT_LE(most, CKRingAnswAllMax);
    ASSERT_TRUE(KRingPumpUntil([&] { clock.Advance(10); turn(); },
                               [&] { return patient.Closed || patient.Got.size() >= 7 * kAnsw; }, 100000));
    std::string all;
    for (int k = 0; k < 7; ++k)
        all += answer(k);
    EXPECT_EQ(patient.Got.size(), all.size());
    EXPECT_TRUE(patient.Got == all) << "the patient client's answers, whole and in order";
    EXPECT_TRUE(patient.Take());
    int open = 0;
    for (auto& d : deaf)
        open += d->Take();
    EXPECT_LT(open, 5);
    EXPECT_EQ(Svr.ClientCount(), open + 1);
}

// 128 addresses, each sending one command every 119 s (just under the idle time), half of them
// never reading the answers: a newcomer from another address is given the place held longest by a
// client quiet for half the idle time, each time one comes; a client whose command still waits
// keeps its place however long it has been quiet.
TEST_F(KRingServerTest, ATrickleOfCommandsHoldsNoPlaceForEver)
{
    TKRingFakeClock clock;
    Svr.SetClock(&clock);
    std::set<TKRingHdl> waiting;
    Svr.OnCmdsOfHdl = [&](TKRingHdl h) { return int(waiting.count(h)); };
    Open();
    constexpr int kPeriod = 119;
    std::vector<std::unique_ptr<TKRingTestClient>> cl;
    for (int i = 0; i < CKRingCliMax; ++i) {
        cl.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort(), false,
                                                        fmt::sprintf("127.0.1.%d", i + 1).c_str()));
        Svr.Poll(0);
    }
    ASSERT_TRUE(Until([&] { return Svr.ClientCount() == CKRingCliMax; }));
    std::map<TKRingHdl, size_t> who;  // handle: index in cl
    std::vector<int64_t> sent(cl.size(), 0);
    int64_t now = 0;
    // One second of the trickle: the clients due send their command and get its answer.
    auto second = [&] {
        clock.Advance(1000);
        ++now;
        const size_t before = Lines.size();
        size_t due = 0;
        for (size_t i = 0; i < cl.size(); ++i)
            if (!cl[i]->Closed && int64_t(i) % kPeriod == now % kPeriod) {
                cl[i]->Send(fmt::sprintf("c%d\n", int(i)));
                sent[i] = now;
                ++due;
            }
        EXPECT_TRUE(Until([&] { return Lines.size() == before + due; }));
        for (size_t k = before; k < Lines.size(); ++k) {
            who[Lines[k].first] = size_t(std::stoi(Lines[k].second.substr(1)));
            Svr.AddClientItm("OK", Lines[k].first);
        }
        for (size_t i = 0; i < cl.size(); i += 2)
            cl[i]->Take();
    };
    while (now < 2 * kPeriod)
        second();
    // The place that goes: the longest held of those quiet for half the idle time.
    auto expectedGoes = [&] {
        for (size_t i = 0; i < cl.size(); ++i) {
            const auto h = std::find_if(who.begin(), who.end(), [&](const auto& e) { return e.second == i; });
            if (!cl[i]->Closed && (h == who.end() || !waiting.count(h->first)) &&
                now - sent[i] >= CKRingCliRoomIdleSec / 2)
                return i;
        }
        return cl.size();
    };
    std::vector<std::unique_ptr<TKRingTestClient>> newcomers;
    size_t keeper = cl.size();
    for (int n = 0; n < 4; ++n) {
        for (int s = 0; s < 17; ++s)
            second();
        if (n == 0) {
            // The client whose place would go first has a command waiting now.
            keeper = expectedGoes();
            ASSERT_LT(keeper, cl.size());
            for (const auto& [h, i] : who)
                if (i == keeper)
                    waiting.insert(h);
        }
        const size_t goes = expectedGoes();
        ASSERT_LT(goes, cl.size());
        newcomers.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort(), false,
                                                               fmt::sprintf("127.0.2.%d", n + 1).c_str()));
        TKRingTestClient& late = *newcomers.back();
        ASSERT_TRUE(Until([&] { return cl[goes]->Closed || !cl[goes]->Take(); })) << "newcomer " << n;
        Settle();
        EXPECT_TRUE(late.Take()) << "newcomer " << n;
        late.Send("n\n");
        ASSERT_TRUE(Until([&] { return Lines.back().second == "n"; }));
        Svr.AddClientItm("OK", Lines.back().first);
        // That one place and no other: the house is full again.
        EXPECT_EQ(std::count_if(Logs.begin(), Logs.end(),
                                [](const std::string& l) { return l.find("TCP/IP-Room_ON_") != std::string::npos; }),
                  n + 1);
        EXPECT_EQ(Svr.ClientCount(), CKRingCliMax);
    }
    EXPECT_TRUE(cl[keeper]->Take());
    EXPECT_FALSE(Logged("TCP/IP-Full_ON_"));
}

// A full house for the place rules: the clients' handles by the address they came from, and a
// peer whose clients each have a command waiting (none of its places is free).
class KRingServerHouse : public KRingServerTest {
protected:
    TKRingFakeClock Clock;
    std::map<TKRingHdl, std::string> From;
    std::set<TKRingHdl> Commanding;
    std::vector<std::unique_ptr<TKRingTestClient>> Peer;

    void SetUp() override
    {
        KRingServerTest::SetUp();
        Svr.SetClock(&Clock);
        Svr.OnSockConn = [this](const void*, TKRingHdl h, const std::string& a, int, int, int) { From[h] = a; };
        Svr.OnCmdsOfHdl = [this](TKRingHdl h) { return int(Commanding.count(h)); };
        Open();
    }
    static constexpr int kRcvBuf = 64 * 1024;
    // So small that what the end holds buys it no more than the stall time.
    static constexpr int kSmallBuf = 8 * 1024;
    void Connect(std::vector<std::unique_ptr<TKRingTestClient>>& Into, int N, const char* Addr, int RcvBuf = kRcvBuf)
    {
        const int want = Svr.ClientCount() + N;
        for (int i = 0; i < N; ++i) {
            Into.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort(), false, Addr, RcvBuf));
            Svr.Poll(0);  // the listening queue stays short
        }
        ASSERT_TRUE(Until([&] { return Svr.ClientCount() == want; }));
    }
    // The peer's clients there now have a command waiting each.
    void PeerCommands()
    {
        for (const auto& [h, a] : From)
            if (a == "127.0.0.2")
                Commanding.insert(h);
    }
    int LogCount(const std::string& part) const
    {
        return int(std::count_if(Logs.begin(), Logs.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    // A client connects from `From` (with the system's receive buffer unless given), kept in
    // `Into`; true when it is given a place.
    bool Arrive(std::vector<std::unique_ptr<TKRingTestClient>>& Into, const std::string& From, int RcvBuf = 0)
    {
        const int accepted = LogCount("TCP/IP-Accept_ON_"), full = LogCount("TCP/IP-Full_ON_");
        Into.push_back(std::make_unique<TKRingTestClient>(Svr.LocalPort(), false, From.c_str(), RcvBuf));
        EXPECT_TRUE(Until([&] {
            return LogCount("TCP/IP-Accept_ON_") > accepted || LogCount("TCP/IP-Full_ON_") > full;
        }));
        return LogCount("TCP/IP-Accept_ON_") > accepted;
    }
    // It sends a command; the handle it came with.
    TKRingHdl Ask(TKRingTestClient& Cl, const std::string& Line)
    {
        const size_t before = Lines.size();
        Cl.Send(Line + "\n");
        EXPECT_TRUE(Until([&] { return Lines.size() > before; }));
        return Lines.size() > before ? Lines.back().first : 0;
    }
    // The peer connects once more; true when it is given a place.
    bool PeerAgain()
    {
        std::vector<std::unique_ptr<TKRingTestClient>> late;
        return Arrive(late, "127.0.0.2");
    }
    void Turn()
    {
        Svr.Poll(0);
        for (int i = 0; i < 64 && Svr.ChkThreadData(); ++i) {
        }
    }
    // Until the ends of `Ends` receive no more, for half a second: the kernel packs what lies in an
    // end that does not read and opens its window a little, some time after it filled, which the
    // gateway sees as bytes taken. (The gateway's own side of a connection to a very small buffer
    // goes on taking a chunk now and then for seconds; no end receives it.) Its clock stands still
    // meanwhile.
    template <class TEnds>
    void SettleWindows(const TEnds& Ends)
    {
        for (size_t same = 0, before = SIZE_MAX; same < 100;) {
            Svr.Poll(5);
            Turn();
            size_t now = 0;
            for (const auto& e : Ends) {
                int queued = 0;
                ioctl(e->Fd(), FIONREAD, &queued);
                now += size_t(queued);
            }
            same = now == before ? same + 1 : 0;
            before = now;
        }
    }
};

// A peer holds the other 127 places and connects once more every 20 s while a client from
// another address reads its long answer slowly, at 1, 200 and 2000 bytes a second: every newcomer
// is refused, the reader keeps its place and gets every byte of its answer, also while the last
// of it lies in its connection and the gateway has nothing more to send.
TEST_F(KRingServerHouse, AClientReadingSlowlyKeepsItsPlaceAndItsWholeAnswer)
{
    std::string answer(512 * 1024, '\0');
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = char('a' + (i / 1000) % 26);
    answer.back() = '\x1A';
    struct Case {
        size_t Rate;  // bytes a second
        int SlowSec;  // reading slowly this long, then all at once (0: to the end)
    } cases[] = {{1, 300}, {200, 0}, {2000, 0}};
    for (const Case& c : cases) {
        SCOPED_TRACE(fmt::sprintf("%d bytes a second", int(c.Rate)));
        // The gateway sees a slow reader take bytes only when its end opens its window again, once
        // it has read most of what its own buffer holds: at 200 bytes a second a buffer of 64 KB
        // (which the kernel doubles) takes close to the idle time to drain, and a reader that
        // slow with that much buffered cannot be told from one that stopped. 16 KB: every 2 minutes.
        TKRingTestClient reader(Svr.LocalPort(), false, "127.0.0.1", 16 * 1024);
        ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 1; }));
        reader.Send("d\n");
        ASSERT_TRUE(Until([&] { return !Lines.empty(); }));
        Connect(Peer, CKRingCliMax - 1, "127.0.0.2");
        PeerCommands();
        Svr.AddClientItm(answer, Lines.back().first);
        int refused = 0;
        for (int sec = 1; reader.Got.size() < answer.size() && sec < 10000; ++sec) {
            Clock.Advance(1000);
            if (c.SlowSec == 0 || sec <= c.SlowSec)
                reader.TakeSome(c.Rate);
            else
                reader.Take();
            Turn();
            if (sec > 60 && sec % 20 == 1) {
                EXPECT_FALSE(PeerAgain()) << sec << " s";
                ++refused;
            }
        }
        EXPECT_GT(refused, 0);
        EXPECT_EQ(reader.Got.size(), answer.size());
        EXPECT_TRUE(reader.Got == answer) << "the answer whole and in order";
        EXPECT_TRUE(reader.Take());
        EXPECT_EQ(LogCount("TCP/IP-Room_ON_"), 0);
        EXPECT_EQ(LogCount("TCP/IP-Idle_ON_"), 0);
        EXPECT_EQ(LogCount("TCP/IP-Full_ON_"), refused);
        EXPECT_EQ(Svr.ClientCount(), CKRingCliMax);
        // The next case on an empty house.
        Peer.clear();
        Svr.Close();
        Logs.clear();
        Lines.clear();
        From.clear();
        Commanding.clear();
        Open();
    }
}

// A client reads its answer of 400 KB at 300 bytes a second with the system's receive buffer: its
// end opens its window only every few minutes. It asked first; a client that never reads asks for
// as long an answer 10 s later, and a peer's clients with a command waiting each hold the other
// places. A newcomer from an address of its own comes every 20 s: the reader keeps its place and
// gets every byte of its answer, also between its windows opening, minutes apart; the one that
// never reads gives its place once the time of what its end holds has run, before it would be
// closed idle, and no newcomer is given a place before.
TEST_F(KRingServerHouse, AReaderWithTheSystemsBufferKeepsItsPlaceFromTheOneThatNeverReads)
{
    std::string answer(400 * 1024, '\0');
    for (size_t i = 0; i < answer.size(); ++i)
        answer[i] = char('a' + (i / 1000) % 26);
    answer.back() = '\x1A';
    std::vector<std::unique_ptr<TKRingTestClient>> reader, deaf, newcomers;
    ASSERT_TRUE(Arrive(reader, "127.0.0.3"));
    const TKRingHdl readerHdl = Ask(*reader[0], "r");
    Svr.AddClientItm(answer, readerHdl);
    Clock.Advance(10 * 1000);
    ASSERT_TRUE(Arrive(deaf, "127.0.0.5"));
    const TKRingHdl deafHdl = Ask(*deaf[0], "d");
    Svr.AddClientItm(answer, deafHdl);
    Connect(Peer, CKRingCliMax - 2, "127.0.0.2");
    PeerCommands();
    int firstPlace = 0;
    for (int sec = 1; reader[0]->Got.size() < answer.size() && sec < 3000; ++sec) {
        Clock.Advance(1000);
        reader[0]->TakeSome(300);
        Turn();
        // A newcomer given a place asks at once, so that it is not the idle one the next takes.
        if (sec % 20 == 0 && Arrive(newcomers, fmt::sprintf("127.0.1.%d", sec / 20))) {
            Svr.AddClientItm("OK\x1A", Ask(*newcomers.back(), "n"));
            firstPlace = firstPlace ? firstPlace : sec;
        }
    }
    EXPECT_TRUE(reader[0]->Got == answer) << reader[0]->Got.size() << " bytes, whole and in order";
    EXPECT_TRUE(reader[0]->Take());
    EXPECT_EQ(LogCount(fmt::sprintf("TCP/IP-Room_ON_%u:", readerHdl)), 0);
    EXPECT_EQ(LogCount(fmt::sprintf("TCP/IP-Room_ON_%u:", deafHdl)), 1);
    EXPECT_EQ(LogCount("TCP/IP-Idle_ON_"), 0);
    // Not before what its end holds has had its time at the floor, and within the idle time.
    EXPECT_GT(firstPlace, CKRingCliStallSec + 10);
    EXPECT_LE(firstPlace, CKRingCliIdleSec + 10);
}

// A peer holds every place with connections that each asked for a long answer and never read it,
// and renews each of them every 100 s: it closes it, connects again and asks again, so that no
// connection of it is ever two minutes without its end taking a byte. Each new connection takes
// over the stall time of the one it replaced: newcomers from addresses of their own, one every
// 10 s, asking every 30 s, are given places within a bounded time, each from the peer.
TEST_F(KRingServerHouse, APeerRenewingItsConnectionsKeepsNoNewcomerOut)
{
    constexpr int kBuf = 16 * 1024;
    constexpr int kPeriod = 100;
    const std::string longAnswer(200 * 1024, 'D');
    std::vector<std::unique_ptr<TKRingTestClient>> newcomers;
    Connect(Peer, CKRingCliMax, "127.0.0.2", kBuf);
    std::vector<TKRingHdl> peerHdl;
    for (auto& p : Peer) {
        peerHdl.push_back(Ask(*p, "d"));
        Svr.AddClientItm(longAnswer, peerHdl.back());
    }
    auto freed = [&](TKRingHdl h) { return std::find(Freed.begin(), Freed.end(), h) != Freed.end(); };
    std::vector<int> placedAt, refusedAt;
    const int kLast = 4 * kPeriod + 2 * CKRingCliStallSec;
    for (int sec = 1; sec <= kLast; ++sec) {
        Clock.Advance(1000);
        // The peer's clients each at its own second of the period, from 5 s on.
        for (size_t i = 0; i < Peer.size(); ++i) {
            if (int(5 + i * (kPeriod - 10) / Peer.size()) != sec % kPeriod)
                continue;
            Peer[i]->CloseNow();
            ASSERT_TRUE(Until([&] { return peerHdl[i] == 0 || freed(peerHdl[i]); })) << sec << " s";
            std::vector<std::unique_ptr<TKRingTestClient>> again;
            peerHdl[i] = Arrive(again, "127.0.0.2", kBuf) ? Ask(*again[0], "d") : 0;
            if (peerHdl[i])
                Svr.AddClientItm(longAnswer, peerHdl[i]);
            Peer[i] = std::move(again[0]);
        }
        if (sec % 30 == 0)
            for (auto& n : newcomers)
                if (n->Take())
                    Svr.AddClientItm("OK\x1A", Ask(*n, "n"));
        Turn();
        if (sec % 10 == 0) {
            if (Arrive(newcomers, fmt::sprintf("127.0.1.%d", sec / 10))) {
                placedAt.push_back(sec);
                Svr.AddClientItm("OK\x1A", Ask(*newcomers.back(), "n"));
            } else {
                refusedAt.push_back(sec);
            }
        }
    }
    // Every newcomer from a bound on, which renewing does not move: what a connection's end holds
    // at the floor rate, two minutes at least, after the peer's first answers.
    const int bound = 2 * CKRingCliStallSec;
    for (int sec : refusedAt)
        EXPECT_LT(sec, bound) << "a newcomer refused at " << sec << " s";
    EXPECT_GE(int(placedAt.size()), (kLast - bound) / 10);
    // Each in a place of the peer's, kept: the peer holds the rest.
    size_t open = 0;
    for (auto& n : newcomers)
        open += n->Take() && n->Got.find("OK") != std::string::npos;
    EXPECT_EQ(open, placedAt.size());
    int peers = 0;
    for (auto& p : Peer)
        peers += p->Take();
    EXPECT_EQ(peers + int(open), CKRingCliMax);
}

// 63 clients from one address poll every 90 s and read their answers, one from a third address
// has connected and sent nothing, and a peer holding the other 64 places, each with a command
// waiting, connects once more every 5 s: no step gives it a place of an address holding fewer
// than its own, neither the idle client's nor a poller's quiet between its polls.
TEST_F(KRingServerHouse, APeerThatKeepsConnectingTakesNoPlaceOfAddressesHoldingFewer)
{
    std::vector<std::unique_ptr<TKRingTestClient>> pollers, idle;
    Connect(pollers, CKRingCliMax / 2 - 1, "127.0.0.1");
    Connect(idle, 1, "127.0.0.3");
    Connect(Peer, CKRingCliMax / 2, "127.0.0.2");
    PeerCommands();
    constexpr int kPeriod = 90;
    int refused = 0, polls = 0;
    for (int sec = 1; sec <= 3 * kPeriod; ++sec) {
        Clock.Advance(1000);
        const size_t before = Lines.size();
        size_t due = 0;
        for (size_t i = 0; i < pollers.size(); ++i)
            if (int(i * kPeriod / pollers.size()) == sec % kPeriod) {
                pollers[i]->Send("p\n");
                ++due;
            }
        ASSERT_TRUE(Until([&] { return Lines.size() == before + due; }));
        for (size_t k = before; k < Lines.size(); ++k)
            Svr.AddClientItm("OK\x1A", Lines[k].first);
        polls += int(due);
        Turn();
        for (auto& p : pollers)
            p->Take();
        if (sec % 5 == 0) {
            EXPECT_FALSE(PeerAgain()) << sec << " s";
            ++refused;
        }
    }
    EXPECT_GT(polls, 2 * int(pollers.size()));
    for (size_t i = 0; i < pollers.size(); ++i) {
        EXPECT_TRUE(pollers[i]->Take()) << i;
        EXPECT_EQ(pollers[i]->Got.size() % 3, 0u);
        EXPECT_GE(pollers[i]->Got.size(), 6u) << i;
    }
    EXPECT_TRUE(idle[0]->Take());
    EXPECT_EQ(LogCount("TCP/IP-Room_ON_"), 0);
    EXPECT_EQ(LogCount("TCP/IP-Full_ON_"), refused);
    EXPECT_EQ(Svr.ClientCount(), CKRingCliMax);
    // A newcomer from a fourth address, holding fewer than each, is given the idle client's place.
    TKRingTestClient other(Svr.LocalPort(), false, "127.0.0.4");
    ASSERT_TRUE(Until([&] { return !idle[0]->Take(); }));
    Settle();
    EXPECT_TRUE(other.Take());
    EXPECT_EQ(LogCount("TCP/IP-Room_ON_"), 1);
}

// A peer holds 127 places with connections that sent a command each and never read its answer of
// 200 KB (most of it waiting in the gateway, below every answer bound; their ends hold so little
// that it buys them no more than the stall time), beside a client of another address that reads
// its long answer at 5 KB a second. The answers come one a second. Newcomers from other
// addresses: before two minutes without a byte taken they are refused; after it each
// is given the place of the peer's client that has taken nothing the longest (its answer dropped
// and logged), never the reader's. At ten minutes without a byte taken the peer's clients are
// closed as idle, their answers still waiting; the reader keeps its place and gets its answer whole.
TEST_F(KRingServerHouse, ClientsThatTakeNoAnswerGiveTheirPlacesTheLongestFirst)
{
    std::vector<std::unique_ptr<TKRingTestClient>> reader, deaf, newcomers;
    Connect(reader, 1, "127.0.0.3");
    reader[0]->Send("r\n");
    ASSERT_TRUE(Until([&] { return Lines.size() == 1; }));
    const TKRingHdl readerHdl = Lines[0].first;
    std::string long_(4 << 20, '\0');
    for (size_t i = 0; i < long_.size(); ++i)
        long_[i] = char('a' + (i / 1000) % 26);
    Svr.AddClientItm(long_, readerHdl);
    Connect(deaf, CKRingCliMax - 1, "127.0.0.2", kSmallBuf);
    for (size_t i = 0; i < deaf.size(); ++i)
        deaf[i]->Send(fmt::sprintf("d%d\n", int(i)));
    ASSERT_TRUE(Until([&] { return Lines.size() == deaf.size() + 1; }));
    std::vector<TKRingHdl> deafHdl;
    for (size_t k = 1; k < Lines.size(); ++k)
        deafHdl.push_back(Lines[k].first);
    PeerCommands();  // on the bus until answered
    auto freed = [&](TKRingHdl h) { return std::find(Freed.begin(), Freed.end(), h) != Freed.end(); };
    auto logged = [&](const char* what, TKRingHdl h) { return LogCount(fmt::sprintf("%s%u:", what, h)) > 0; };
    // A newcomer from an address of its own, kept; true when it is given a place.
    auto newcomer = [&](const char* from) { return Arrive(newcomers, from); };
    // The answers in four batches two seconds apart, the peer's last clients first; each batch
    // until the connections take no more, the clients' ends included.
    constexpr size_t kBatch = 32;
    std::vector<size_t> answered;  // in the order of their answers
    for (size_t k = deafHdl.size(); k-- > 0;)
        answered.push_back(k);
    const int kLast = 4 * CKRingCliIdleSec;
    std::map<TKRingHdl, int> answeredAt, closedAt;
    const auto deafLeft = [&] {
        return std::count_if(deafHdl.begin(), deafHdl.end(), [&](TKRingHdl h) { return !freed(h); });
    };
    for (int sec = 0; sec <= kLast && deafLeft() > 0; ++sec) {
        if (sec % 2 == 0 && size_t(sec / 2) * kBatch < answered.size()) {
            for (size_t b = size_t(sec / 2) * kBatch; b < std::min(answered.size(), size_t(sec / 2 + 1) * kBatch); ++b) {
                Commanding.erase(deafHdl[answered[b]]);
                answeredAt[deafHdl[answered[b]]] = sec;
                Svr.AddClientItm(std::string(200 * 1024, 'D'), deafHdl[answered[b]]);
            }
            SettleWindows(deaf);
        }
        reader[0]->TakeSome(5000);
        Turn();
        for (TKRingHdl h : Freed)
            closedAt.emplace(h, sec);
        if (sec == CKRingCliStallSec / 2) {
            EXPECT_FALSE(newcomer("127.0.0.4")) << "a minute without a byte taken is no reason";
        }
        if (sec == CKRingCliStallSec + 5 || sec == CKRingCliStallSec + 6) {
            const size_t next = Freed.size();
            ASSERT_TRUE(newcomer(sec % 2 ? "127.0.0.5" : "127.0.0.4")) << sec << " s";
            // a client that works: it asks and takes its answer
            const size_t asked = Lines.size();
            newcomers.back()->Send("n\n");
            ASSERT_TRUE(Until([&] { return Lines.size() == asked + 1; }));
            Svr.AddClientItm("OK\x1A", Lines.back().first);
            Settle();
            // the peer's client answered first (the longest-connected of them), then the next
            ASSERT_EQ(Freed.size(), next + 1) << sec << " s";
            const TKRingHdl first = deafHdl[deafHdl.size() - kBatch + next];
            EXPECT_EQ(Freed.back(), first) << sec << " s";
            EXPECT_TRUE(logged("TCP/IP-Room_ON_", first));
        }
        Clock.Advance(1000);
    }
    // its answer dropped, told: what of it had not reached its end
    for (const std::string& l : Logs)
        if (const size_t at = l.find("ANSW="); l.find("TCP/IP-Room_ON_") != std::string::npos) {
            ASSERT_NE(at, std::string::npos) << l;
            const long dropped = std::strtol(l.c_str() + at + 5, nullptr, 10);
            EXPECT_GT(dropped, 0) << l;
            EXPECT_LE(dropped, 200 * 1024) << l;
        }
    EXPECT_EQ(LogCount("TCP/IP-Room_ON_"), 2);
    // Idle: every other client of the peer, its answer still waiting, not before ten minutes.
    for (size_t k = 0; k < deafHdl.size(); ++k) {
        const TKRingHdl h = deafHdl[k];
        if (logged("TCP/IP-Room_ON_", h))
            continue;
        EXPECT_TRUE(logged("TCP/IP-Idle_ON_", h)) << k;
        ASSERT_TRUE(closedAt.count(h)) << k;
        EXPECT_GT(closedAt[h] - answeredAt[h], CKRingCliIdleSec) << k;
    }
    EXPECT_FALSE(freed(readerHdl));
    // The reader takes the rest at once: whole and in order.
    ASSERT_TRUE(KRingPumpUntil([&] { Turn(); reader[0]->Take(); },
                               [&] { return reader[0]->Closed || reader[0]->Got.size() >= long_.size(); }, 100000));
    EXPECT_TRUE(reader[0]->Got == long_);
    EXPECT_TRUE(reader[0]->Take());
}

// Five clients that never read ask for six long answers each and a patient client asks for seven,
// which it begins to read only at 200 s; the bus answers them in turn, one answer a second, until
// the answers waiting for all clients pass their bound. The client that has gone longest without
// taking a byte of a ready answer is closed first, whoever has more to come: the patient one when
// it asked first, and never it when it asked 5 s after the others (then it gets all seven).
TEST_F(KRingServerHouse, TheBoundOfAllSparesAClientThatReadsItsAnswersLater)
{
    struct Case {
        const char* Name;
        int PatientAsksAt;  // seconds after the others asked (negative: before)
        bool PatientSpared;
    } cases[] = {
        {"it asks 5 s after the others", 5, true},
        {"it asks 5 s before the others", -5, false},
    };
    const size_t kAnsw = 1000 * 1024;
    auto answer = [&](int n) { return std::string(kAnsw - 1, char('A' + n % 26)) + "\x1A"; };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::unique_ptr<TKRingTestClient>> deaf;
        Connect(deaf, 5, "127.0.0.1");
        TKRingTestClient patient(Svr.LocalPort(), false, "127.0.0.1", kRcvBuf);
        ASSERT_TRUE(Until([&] { return Svr.ClientCount() == 6; }));
        std::map<TKRingHdl, int> toCome;  // commands waiting, in the order they asked
        std::vector<TKRingHdl> order;
        auto ask = [&](TKRingTestClient& cl, int n) {
            const size_t before = Lines.size();
            cl.Send("c\n");
            EXPECT_TRUE(Until([&] { return Lines.size() == before + 1; }));
            toCome[Lines.back().first] = n;
            order.push_back(Lines.back().first);
        };
        if (c.PatientAsksAt < 0)
            ask(patient, 7);
        Clock.Advance(1000 * std::abs(c.PatientAsksAt));
        for (auto& d : deaf)
            ask(*d, 6);
        if (c.PatientAsksAt > 0) {
            Clock.Advance(1000 * c.PatientAsksAt);
            ask(patient, 7);
        }
        const TKRingHdl patientHdl = c.PatientAsksAt < 0 ? order.front() : order.back();
        Svr.OnCmdsOfHdl = [&](TKRingHdl h) { return toCome.count(h) ? toCome[h] : 0; };
        size_t most = 0;
        auto turn = [&] {
            Turn();
            most = std::max(most, Svr.AnswerBytes());
        };
        // The bus in turn over those with commands waiting, in the order they asked.
        for (bool any = true; any;) {
            any = false;
            for (TKRingHdl h : order) {
                if (toCome[h] == 0)
                    continue;
                any = true;
                const int n = (h == patientHdl ? 7 : 6) - toCome[h]--;
                if (std::find(Freed.begin(), Freed.end(), h) == Freed.end())
                    Svr.AddClientItm(answer(n), h);
                most = std::max(most, Svr.AnswerBytes());
                if (n == 0) {
                    // its window fills with its first answer
                    std::vector<TKRingTestClient*> ends{&patient};
                    for (auto& d : deaf)
                        ends.push_back(d.get());
                    SettleWindows(ends);
                }
                Clock.Advance(1000);
                for (int t = 0; t < 20; ++t)
                    turn();
            }
        }
        EXPECT_TRUE(Logged("TCP/IP-AnswFull_ON_"));
        EXPECT_LE(most, CKRingAnswAllMax);
        const bool patientClosed = std::find(Freed.begin(), Freed.end(), patientHdl) != Freed.end();
        if (c.PatientSpared) {
            EXPECT_FALSE(patientClosed);
        } else {
            // the first closed
            ASSERT_FALSE(Freed.empty());
            EXPECT_EQ(Freed.front(), patientHdl);
        }
        while (Clock.Mono < (int64_t(1) << 32) + 200 * 1000)
            Clock.Advance(1000);
        ASSERT_TRUE(KRingPumpUntil([&] { turn(); patient.Take(); },
                                   [&] { return patient.Closed || patient.Got.size() >= 7 * kAnsw; }, 100000));
        if (c.PatientSpared) {
            std::string all;
            for (int k = 0; k < 7; ++k)
                all += answer(k);
            EXPECT_EQ(patient.Got.size(), all.size());
            EXPECT_TRUE(patient.Got == all) << "the patient client's answers, whole and in order";
            EXPECT_TRUE(patient.Take());
            int open = 0;
            for (auto& d : deaf)
                open += d->Take();
            EXPECT_LT(open, 5);
            EXPECT_EQ(Svr.ClientCount(), open + 1);
        }
        // The next case on an empty house, its clock from the start.
        Svr.OnCmdsOfHdl = [this](TKRingHdl h) { return int(Commanding.count(h)); };
        deaf.clear();
        Svr.Close();
        Logs.clear();
        Lines.clear();
        Freed.clear();
        From.clear();
        Open();
        Clock.Mono = int64_t(1) << 32;
    }
}

// A client that set a receive buffer of its own (512 KB, 1 MB) asks for eight answers of 400,000
// bytes and reads them at 256 bytes a second: its end shows its reading only when its window opens
// again, hundreds of kilobytes read apart (more than ten minutes at that rate). A client that never
// reads, with as large a buffer, asks for as long an answer; a peer's clients with a command
// waiting hold the other places, and a newcomer from an address of its own comes every 20 s. The
// reader keeps its place past the wait on an end and until the one that never reads has given
// its place (the time of what its end took, and of what the kernel packs into it, run out), and
// then takes the rest at once: every byte, in order.
TEST_F(KRingServerHouse, AReaderWithItsOwnLargeBufferKeepsItsPlaceAndItsAnswers)
{
    auto answer = [](int n) {
        std::string a(400000, '\0');
        for (size_t i = 0; i < a.size(); ++i)
            a[i] = char('a' + (i / 1000 + size_t(n) * 7) % 26);
        a.back() = '\x1A';
        return a;
    };
    std::string all;
    for (int n = 0; n < 8; ++n)
        all += answer(n);
    for (const int buf : {512 * 1024, 1024 * 1024}) {
        SCOPED_TRACE(fmt::sprintf("receive buffer %d", buf));
        std::vector<std::unique_ptr<TKRingTestClient>> reader, deaf, newcomers;
        ASSERT_TRUE(Arrive(reader, "127.0.0.3", buf));
        const TKRingHdl readerHdl = Ask(*reader[0], "r");
        for (int n = 0; n < 8; ++n)
            Svr.AddClientItm(answer(n), readerHdl);
        ASSERT_TRUE(Arrive(deaf, "127.0.0.5", buf));
        const TKRingHdl deafHdl = Ask(*deaf[0], "d");
        Svr.AddClientItm(all, deafHdl);
        Connect(Peer, CKRingCliMax - 2, "127.0.0.2");
        PeerCommands();
        auto gone = [&](TKRingHdl h) {
            return LogCount(fmt::sprintf("TCP/IP-Room_ON_%u:", h)) + LogCount(fmt::sprintf("TCP/IP-Idle_ON_%u:", h));
        };
        int firstPlace = 0, refused = 0, sec = 1;
        for (; (sec <= CKRingCliEndWaitSec + 300 || gone(deafHdl) == 0 || firstPlace == 0) && sec < 12000; ++sec) {
            Clock.Advance(1000);
            reader[0]->TakeSome(CKRingCliReadFloor);
            Turn();
            if (sec % 20 == 0) {
                if (Arrive(newcomers, fmt::sprintf("127.0.%d.%d", 1 + sec / 5000, sec / 20 % 250))) {
                    Svr.AddClientItm("OK\x1A", Ask(*newcomers.back(), "n"));
                    firstPlace = firstPlace ? firstPlace : sec;
                } else {
                    ++refused;
                }
            }
        }
        EXPECT_EQ(gone(readerHdl), 0) << sec << " s";
        EXPECT_EQ(gone(deafHdl), 1) << sec << " s";
        // Not before what its end holds has had its time at the floor.
        EXPECT_GT(firstPlace, CKRingCliIdleSec);
        EXPECT_GT(refused, 0);
        ASSERT_TRUE(KRingPumpUntil([&] { Turn(); reader[0]->Take(); },
                                   [&] { return reader[0]->Closed || reader[0]->Got.size() >= all.size(); }, 100000));
        EXPECT_EQ(reader[0]->Got.size(), all.size());
        EXPECT_TRUE(reader[0]->Got == all) << "every answer whole and in order";
        EXPECT_TRUE(reader[0]->Take());
        // Then it polls for half an hour, a short answer every 50 s taken at once: what it took
        // before counts no more, and it keeps its place.
        for (int t = 1; t <= 1800; ++t) {
            Clock.Advance(1000);
            if (t % 50 == 0 && reader[0]->Take())
                Svr.AddClientItm("OK\x1A", Ask(*reader[0], "q"));
            Turn();
            if (t % 20 == 0 && Arrive(newcomers, fmt::sprintf("127.0.9.%d", t / 20)))
                Svr.AddClientItm("OK\x1A", Ask(*newcomers.back(), "n"));
        }
        EXPECT_EQ(gone(readerHdl), 0);
        EXPECT_TRUE(reader[0]->Take());
        // The next case on an empty house.
        Peer.clear();
        Svr.Close();
        Logs.clear();
        Lines.clear();
        From.clear();
        Commanding.clear();
        Open();
    }
}

// A client with a small buffer reads a long answer as fast as it comes (its end filled on the way)
// and then polls for an hour, a short answer every 50 s taken at once: what it took for the long
// one does not run out under it, and newcomers every 20 s never take its place.
TEST_F(KRingServerHouse, AClientThatReadItsLongAnswerAndPollsKeepsItsPlace)
{
    std::vector<std::unique_ptr<TKRingTestClient>> cl, newcomers;
    ASSERT_TRUE(Arrive(cl, "127.0.0.3", kSmallBuf));
    const TKRingHdl h = Ask(*cl[0], "r");
    const std::string longAnswer(200 * 1024, 'L');
    Svr.AddClientItm(longAnswer, h);
    Connect(Peer, CKRingCliMax - 1, "127.0.0.2");
    PeerCommands();
    // its end fills before it reads
    SettleWindows(cl);
    for (int t = 0; t < 3; ++t) {
        Clock.Advance(1000);
        Turn();
    }
    ASSERT_TRUE(KRingPumpUntil([&] { Turn(); cl[0]->Take(); },
                               [&] { return cl[0]->Got.size() >= longAnswer.size(); }, 100000));
    int placed = 0;
    for (int t = 1; t <= 3600; ++t) {
        Clock.Advance(1000);
        if (t % 50 == 0 && cl[0]->Take())
            Svr.AddClientItm("OK\x1A", Ask(*cl[0], "q"));
        Turn();
        if (t % 20 == 0 && Arrive(newcomers, fmt::sprintf("127.0.%d.%d", 1 + t / 5000, t / 20 % 250))) {
            Svr.AddClientItm("OK\x1A", Ask(*newcomers.back(), "n"));
            ++placed;
        }
    }
    EXPECT_EQ(LogCount(fmt::sprintf("TCP/IP-Room_ON_%u:", h)), 0);
    EXPECT_EQ(LogCount(fmt::sprintf("TCP/IP-Idle_ON_%u:", h)), 0);
    EXPECT_EQ(placed, 0);
    EXPECT_TRUE(cl[0]->Take());
}

// Programs behind one address (127.0.0.1): one asks for a long answer, never reads it and closes
// once its stall time has run; a second from that address polls every 30 s and takes its answers.
// A newcomer from that address asks for a long answer and reads it at 256 bytes a second (with the
// system's receive buffer, or 512 KB): newcomers from addresses of their own, every 10 s, are
// refused for 20 minutes and it gets every byte. After two such connections in a row that never
// read, a third that does not read either has their time at once: the next newcomer takes its place.
TEST_F(KRingServerHouse, BehindOneAddressANewcomerThatReadsKeepsItsPlace)
{
    std::string longAnswer(1000 * 1000, '\0');
    for (size_t i = 0; i < longAnswer.size(); ++i)
        longAnswer[i] = char('a' + (i / 1000) % 26);
    longAnswer.back() = '\x1A';
    struct Case {
        const char* Name;
        int ClosedBefore;  // connections of the address that closed owing, unread
        int RcvBuf;        // the newcomer's (0: the system's)
        bool Reads;
    } cases[] = {
        {"after one, it reads with the system's buffer", 1, 0, true},
        {"after one, it reads with 512 KB", 1, 512 * 1024, true},
        {"after two, it never reads", 2, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        std::vector<std::unique_ptr<TKRingTestClient>> shared, newcomers;
        Connect(Peer, CKRingCliMax - 2, "127.0.0.2");
        PeerCommands();
        // (its command waits, so it gives no place of an address holding two more than a newcomer's)
        ASSERT_TRUE(Arrive(shared, "127.0.0.1"));
        TKRingTestClient& poller = *shared[0];
        Commanding.insert(Ask(poller, "p"));
        int sec = 0;
        auto second = [&] {
            Clock.Advance(1000);
            ++sec;
            if (sec % 30 == 0 && poller.Take())
                Commanding.insert(Ask(poller, "p"));
            Turn();
        };
        // The ones that never read, each until its stall time has run.
        for (int k = 0; k < c.ClosedBefore; ++k) {
            std::vector<std::unique_ptr<TKRingTestClient>> deaf;
            ASSERT_TRUE(Arrive(deaf, "127.0.0.1", kSmallBuf));
            const TKRingHdl h = Ask(*deaf[0], "d");
            Svr.AddClientItm(longAnswer, h);
            SettleWindows(deaf);
            for (int t = 0; t < CKRingCliStallSec + 30; ++t)
                second();
            deaf[0]->CloseNow();
            ASSERT_TRUE(Until([&] { return std::find(Freed.begin(), Freed.end(), h) != Freed.end(); }));
        }
        ASSERT_TRUE(Arrive(shared, "127.0.0.1", c.RcvBuf));
        TKRingTestClient& late = *shared.back();
        const TKRingHdl lateHdl = Ask(late, "b");
        Svr.AddClientItm(longAnswer, lateHdl);
        int placed = 0, placedAt = 0;
        for (int t = 1; t <= 1200 && !(placed && !c.Reads); ++t) {
            if (c.Reads)
                late.TakeSome(CKRingCliReadFloor);
            second();
            if (t % 10 == 0 && Arrive(newcomers, fmt::sprintf("127.0.1.%d", t / 10))) {
                Svr.AddClientItm("OK\x1A", Ask(*newcomers.back(), "n"));
                placedAt = placedAt ? placedAt : t;
                ++placed;
            }
        }
        const int lost = LogCount(fmt::sprintf("TCP/IP-Room_ON_%u:", lateHdl));
        if (c.Reads) {
            EXPECT_EQ(lost, 0);
            EXPECT_EQ(placed, 0);
            ASSERT_TRUE(KRingPumpUntil([&] { Turn(); late.Take(); },
                                       [&] { return late.Closed || late.Got.size() >= longAnswer.size(); }, 100000));
            EXPECT_TRUE(late.Got == longAnswer) << late.Got.size() << " bytes, whole and in order";
            EXPECT_TRUE(late.Take());
        } else {
            EXPECT_EQ(lost, 1);
            EXPECT_EQ(placedAt, 10);
        }
        EXPECT_TRUE(poller.Take()) << "the poller of that address keeps its place";
        // The next case on an empty house.
        Peer.clear();
        Svr.Close();
        Logs.clear();
        Lines.clear();
        Freed.clear();
        From.clear();
        Commanding.clear();
        Open();
    }
}

// A client with a receive buffer of 1 MB asks for eight answers of 400,000 bytes, reads slowly and
// then takes all it gets. The host only polls the link (its timer with the answers' chunks never
// runs, or runs late): every answer still comes whole, as the client's connection takes it, and a
// poll that waits sends what a connection can take while it waits. The server on the real clock.
TEST(KRingGateway, AnswersGoOutAsTheConnectionTakesThemWhateverTheHostsTimer)
{
    TKRingTestLink link;
    link.Svr.SetClock(nullptr);
    link.Bus.Sim.Responder = [](const std::string& t) { return std::string(400000 - 1, char('a' + t[1] - '0')); };
    ASSERT_TRUE(link.Svr.Open(0));
    TKRingTestClient r(link.Svr.LocalPort(), false, "127.0.0.3", 1024 * 1024);
    // The host's poll and the bus, without the timer's chunks.
    auto poll = [&](int ms) {
        link.Svr.Poll(ms);
        if (!link.Bus.Pending.empty())
            link.Eng.CliSockRead(std::exchange(link.Bus.Pending, {}));
    };
    ASSERT_TRUE(KRingPumpUntil([&] { poll(2); }, [&] { return link.Svr.ClientCount() == 1; }));
    std::string lines, all;
    for (int i = 0; i < 8; ++i) {
        lines += fmt::sprintf("r%d#\n", i);
        all += std::string(400000 - 1, char('a' + i)) + "\x1A";
    }
    r.Send(lines);
    for (int i = 0; i < 2000; ++i) {
        poll(1);
        r.TakeSome(256);
    }
    EXPECT_EQ(link.Bus.Sim.Texts.size(), 8u);
    // Then it takes all, as long as bytes keep coming.
    for (size_t before = 0, still = 0; r.Got.size() < all.size() && still < 2000;) {
        poll(1);
        r.Take();
        still = r.Got.size() == before ? still + 1 : 0;
        before = r.Got.size();
    }
    EXPECT_EQ(r.Got.size(), all.size());
    EXPECT_TRUE(r.Got == all) << "every answer whole and in order";
    EXPECT_EQ(link.Svr.AnswerBytes(), 0u);
    // A poll that waits sends: a long answer, the client's end full, and one poll while it reads.
    r.Send("r9#\n");
    ASSERT_TRUE(KRingPumpUntil([&] { poll(2); }, [&] { return link.Svr.AnswerBytes() > 0; }));
    std::atomic<bool> done{false};
    std::thread reader([&] {
        while (!done)
            r.Take();
    });
    const size_t before = r.Got.size();
    const size_t waiting = link.Svr.AnswerBytes();
    link.Svr.Poll(20000);
    done = true;
    reader.join();
    EXPECT_LT(link.Svr.AnswerBytes(), waiting);
    r.Take();
    EXPECT_GT(r.Got.size(), before);
}
