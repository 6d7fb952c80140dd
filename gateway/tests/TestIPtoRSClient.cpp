#include "IPtoRSClient.h"
#include "support/KRingConverterPeer.h"
#include "support/KRingTestLink.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

class IPtoRSClientTest : public ::testing::Test {
protected:
    TKRingFakeClock Clock;
    TIPtoRSClient Link{Clock, "IP1"};
    TKRingConverterPeer Main;
    std::vector<std::string> Term;
    std::vector<std::string> Logs;
    static constexpr TKRingHdl CTerm = 0x7777;

    void SetUp() override
    {
        Link.Engine().MainHandle = CTerm;
        Link.Engine().Terminal = &Term;
        Link.Engine().LogConn = true;
        Link.Engine().OnMessage = [this](const void*, const TKRingLogMsg& m) { Logs.push_back(m.Text); };
        Link.SvrSock().SetMaxCmdLen(100);
        Link.SvrSock().SetExtCharFilter(true);
        Link.SetTarget("127.0.0.1");
        Link.SetIPPort(Main.Port());
        ASSERT_TRUE(Link.SvrSock().Open(0));
    }
    void Turn()
    {
        Link.Poll(1);
        Main.Pump();
        Link.ChkClientLst();
    }
    bool Until(const std::function<bool()>& done, TKRingTestClient* c = nullptr)
    {
        return KRingPumpUntil(
            [&] {
                Turn();
                if (c)
                    c->Take();
            },
            done, 2000);
    }
    void Settle() { KRingPumpUntil([&] { Turn(); }, [] { return false; }, 30); }
    // Lets the reconnect delay pass and runs the watch once.
    void Watch(int ms = 26000)
    {
        Clock.Advance(ms);
        Link.ChkRS232TimeOut();
    }
    bool Logged(const std::string& part) const
    {
        for (const std::string& l : Logs)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(IPtoRSClientTest, NoConnectionWithoutClients)
{
    Watch();
    EXPECT_TRUE(Logged("REOPEN_Skip: CliCnt=0"));
    Settle();
    EXPECT_EQ(Main.Accepted, 0);
    EXPECT_FALSE(Link.RdyToWork());
}

TEST_F(IPtoRSClientTest, ConnectsProbesRoutesAndReconnects)
{
    TKRingTestClient c(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 1; }));
    Watch();
    ASSERT_TRUE(Until([&] { return !Term.empty(); }, &c));
    EXPECT_EQ(Term[0], "MVI-K 2.31");  // the probe after the connect went to the terminal
    EXPECT_EQ(c.Got, "\x02\x1A");      // clients hear of the connect
    c.Got.clear();
    c.Send("rd#\r\n");
    ASSERT_TRUE(Until([&] { return c.Got.size() >= 7; }, &c));
    EXPECT_EQ(c.Got, "OK:rd#\x1A");
    // The converter goes away: clients hear of it, commands wait, and 25 s later it is reopened.
    Main.Kill();
    ASSERT_TRUE(Until([&] { return !Link.RdyToWork(); }, &c));
    ASSERT_TRUE(Until([&] { return c.Got.find("\x03\x1A") != std::string::npos; }, &c));
    c.Got.clear();
    c.Send("wr#\n");
    ASSERT_TRUE(Until([&] { return Link.Engine().BefCount() == 1; }, &c));
    Main.Listen(Main.Port());
    Watch(10000);  // too early
    Settle();
    EXPECT_FALSE(Link.RdyToWork());
    Watch(16000);
    ASSERT_TRUE(Until([&] { return c.Got.find("OK:wr#\x1A") != std::string::npos; }, &c));
    EXPECT_EQ(Link.ReOpenCnt(), 2);  // the first open and the reopen
    EXPECT_EQ(Main.Accepted, 2);
}

TEST_F(IPtoRSClientTest, HostNameIsLookedUpOffTheOwnersThread)
{
    Link.SetTarget("localhost");
    TKRingTestClient c(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 1; }));
    Watch();
    // The watch returned with the lookup still to be taken; Poll connects with its result.
    EXPECT_TRUE(Link.LookupPending());
    EXPECT_FALSE(Link.RdyToWork());
    ASSERT_TRUE(Until([&] { return !Term.empty(); }, &c));
    EXPECT_FALSE(Link.LookupPending());
    EXPECT_EQ(Main.Accepted, 1);
    EXPECT_EQ(c.Got, "\x02\x1A");
    // Closed while a lookup runs: its result opens nothing.
    Main.Kill();
    ASSERT_TRUE(Until([&] { return !Link.RdyToWork(); }, &c));
    Main.Listen(Main.Port());
    Watch();
    ASSERT_TRUE(Link.LookupPending());
    Link.Close();
    ASSERT_TRUE(Until([&] { return !Link.LookupPending(); }));
    Settle();
    EXPECT_EQ(Main.Accepted, 1);
    EXPECT_FALSE(Link.RdyToWork());
}

TEST_F(IPtoRSClientTest, RedundancyPartnerTakesOver)
{
    TKRingConverterPeer redu;
    Link.SetRedundance("127.0.0.1;" + std::to_string(redu.Port()));
    ASSERT_TRUE(Link.ActiveRedu());
    TKRingTestClient c(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 1; }));
    Watch();
    ASSERT_TRUE(Until([&] { return !Term.empty(); }, &c));
    Main.Kill();
    ASSERT_TRUE(Until([&] { return !Link.RdyToWork(); }, &c));
    c.Send("rd#\n");
    // The first open was attempt 1 (main); attempt 2 goes to the redundant address.
    EXPECT_EQ(Link.ReOpenCnt(), 1);
    auto tick = [&] {
        Turn();
        c.Take();
        Main.Pump();
        redu.Pump();
    };
    Watch();
    ASSERT_TRUE(KRingPumpUntil(tick, [&] { return c.Got.find("OK:rd#\x1A") != std::string::npos; }, 2000));
    EXPECT_TRUE(Logged("REOPEN_ChangeToReduIP"));
    EXPECT_EQ(Link.Redundance(), "127.0.0.1;" + std::to_string(redu.Port()));
    EXPECT_EQ(redu.Accepted, 1);
}

TEST_F(IPtoRSClientTest, ServiceModeHoldsTheConverterOnlyWithClients)
{
    Link.IsService = true;
    auto tick = [&](int ms) {
        Clock.Advance(ms);
        Link.ChkRS232TimeOut();
        for (int i = 0; i < 20; ++i)
            Turn();
    };
    auto c = std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 1; }));
    tick(500);
    tick(600);
    ASSERT_TRUE(Until([&] { return Link.RdyToWork(); }));
    c.reset();
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 0; }));
    tick(500);
    tick(600);
    EXPECT_FALSE(Link.RdyToWork());
    EXPECT_TRUE(Logged("Service_CLOSE_Port="));
}

// Clients press on the process's descriptor limit: the server leaves descriptors free, and the
// link still opens its converter connection.
TEST_F(IPtoRSClientTest, ClientsLeaveDescriptorsForTheConverter)
{
    TKRingTestClient first(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 1; }));
    std::vector<std::unique_ptr<TKRingTestClient>> more;
    TKRingFdLimit limit(KRingFdLimitFor(60));
    for (int i = 0; i < 50; ++i)
        more.push_back(std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort()));
    int closed = 0;
    ASSERT_TRUE(Until([&] {
        closed = 0;
        for (auto& c : more)
            closed += !c->Take();
        return closed + Link.SvrSock().ClientCount() == 51;
    }));
    Watch();
    ASSERT_TRUE(Until([&] { return !Term.empty(); }));
    EXPECT_EQ(Term[0], "MVI-K 2.31");
    EXPECT_GT(closed, 0);
}

TEST(IPtoRSClientTexts, AddressRedundancyAndSetupTexts)
{
    TKRingFakeClock clock;
    TIPtoRSClient link(clock, "IP7");
    link.SetTarget("192.000.002.005");
    EXPECT_EQ(link.AddressField(), "192.0.2.5");
    EXPECT_EQ(link.Host(), "");
    link.SetTarget("converter1");
    EXPECT_EQ(link.AddressField(), "");
    EXPECT_EQ(link.Address(), "converter1");
    link.SetTarget("10.1.1.1");
    link.SetIPPort(4001);
    link.Engine().SvrPort = 5001;
    link.Comment = "hall";
    EXPECT_EQ(link.SetupStr(), "IP7=10.1.1.1;4001;5001;0;0;; // hall");
    EXPECT_EQ(link.Hint(), "IP7=10.1.1.1,4001,5001 // hall");
    EXPECT_EQ(link.UDPStr(), "IP7,5001,hall,0");
    link.SetRedundance("192.0.2.2;80");
    EXPECT_FALSE(link.ActiveRedu());
    EXPECT_EQ(link.CurrentRedu(), "10.1.1.1;4001;mviWDT=3600");
    link.SetRedundance("192.0.2.2;4001");
    EXPECT_TRUE(link.ActiveRedu());
    EXPECT_EQ(link.CurrentRedu(), "192.0.2.2;4001;mviWDT=3600");
    EXPECT_EQ(link.Redundance(), "10.1.1.1;4001");  // not trying the redundant one
    EXPECT_NE(link.StatusString().find("IP7 [ERROR/"), std::string::npos);
}

// A converter that starts an answer and never ends it, and one that talks unasked: the command
// on the bus ends with the error answer, the client behind it is served, the memory stays bounded.
class IPtoRSClientHostileConverter : public IPtoRSClientTest {
protected:
    std::unique_ptr<TKRingTestClient> A, B;

    void SetUp() override
    {
        IPtoRSClientTest::SetUp();
        A = std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort());
        B = std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort());
        ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 2; }));
        Watch();
        ASSERT_TRUE(Until([&] { return !Term.empty(); }));
        A->Take();
        B->Take();
        A->Got.clear();
        B->Got.clear();
    }
    // A's command goes on the bus and gets no answer of the bus's own; B's waits behind it.
    void BothAsk()
    {
        Main.Sim.Script = {TKRingSimAct::Silence};
        A->Send("rd#\n");
        ASSERT_TRUE(Until([&] { return Main.Sim.Texts.size() == 2; }));
        B->Send("wr#\n");
        ASSERT_TRUE(Until([&] { return Link.Engine().BefCount() == 2; }));
    }
    void Take()
    {
        A->Take();
        B->Take();
    }
};

TEST_F(IPtoRSClientHostileConverter, AnswerTricklingPastTheDeadlineEndsTheCommand)
{
    BothAsk();
    Main.Push("\x06");
    int secs = 0;
    // One byte a second keeps the answer time-out from running out.
    for (; secs < 120 && A->Got.empty(); ++secs) {
        const int32_t before = Link.Engine().ReceiveSum();
        Main.Push("x");
        ASSERT_TRUE(Until([&] { return Link.Engine().ReceiveSum() > before; }));
        Clock.Advance(1000);
        Link.ChkRS232TimeOut();
        Turn();
        Take();
    }
    EXPECT_EQ(A->Got, "\r\nERROR\x1A");
    // Ended soon after the grace: far slower than the line's rate.
    EXPECT_GE(secs, CKRingCmdGraceSec);
    EXPECT_LE(secs, CKRingCmdGraceSec + 2);
    EXPECT_TRUE(Logged("ChkMaxTry_"));
    EXPECT_EQ(Main.Sim.Cancels, 1);
    // The cancel silenced the converter; the next client's command goes out and is answered.
    Clock.Advance(100);
    ASSERT_TRUE(Until([&] { Take(); return !B->Got.empty(); }));
    EXPECT_EQ(B->Got, "OK:wr#\x1A");
    EXPECT_TRUE(A->Got.find("ERROR") != std::string::npos);
}

TEST_F(IPtoRSClientHostileConverter, EndlessAnswerAndUnaskedBytesStayBounded)
{
    BothAsk();
    const std::string chunk(64 * 1024, 'y');
    size_t most = 0;
    // Streams `n` chunks (or until A is answered), pumping until the link has read them all;
    // the largest receive buffer seen on the way in `most`.
    auto stream = [&](int n, bool untilAnswer) {
        const int64_t r0 = Link.Engine().ReceiveSum();
        int64_t sent = 0;
        for (int i = 0; i < n && !(untilAnswer && !A->Got.empty()); ++i) {
            Main.Push(chunk);
            sent += int64_t(chunk.size());
            for (int t = 0; t < 5000 && Link.Engine().ReceiveSum() - r0 < sent; ++t) {
                Turn();
                Take();
                most = std::max(most, Link.Engine().DataStr().size());
            }
        }
        return sent;
    };
    Main.Push("\x06");
    const int64_t sent = stream(3 * int(CKRingAnswerMax / chunk.size()), true);
    EXPECT_EQ(A->Got, "\r\nERROR\x1A");
    EXPECT_GE(sent + 1, int64_t(CKRingAnswerMax));  // the ACK and the stream
    EXPECT_LE(most, CKRingAnswerMax);
    // After the cancel the next client is served; then the converter streams unasked, and
    // nothing of it is kept.
    Clock.Advance(100);
    ASSERT_TRUE(Until([&] { Take(); return !B->Got.empty(); }));
    EXPECT_EQ(B->Got, "OK:wr#\x1A");
    Logs.clear();
    most = 0;
    EXPECT_EQ(stream(8, false), int64_t(8 * chunk.size()));
    EXPECT_EQ(most, 0u);
    int unasked = 0;
    for (const std::string& l : Logs)
        unasked += l.find("ERROR_UNREQUESTED: LEN=") != std::string::npos;
    EXPECT_EQ(unasked, 1);
}

// A device's whole memory at 9600 baud takes longer than the idle limit: the client waiting for it
// is not closed as idle, and gets every byte.
TEST_F(IPtoRSClientTest, ClientWaitingLongerThanTheIdleLimitForItsAnswerStays)
{
    TKRingTestClient c(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 1; }));
    Watch();
    ASSERT_TRUE(Until([&] { return !Term.empty(); }, &c));
    c.Got.clear();
    Main.Sim.Script = {TKRingSimAct::Silence};
    c.Send("dump#\n");
    ASSERT_TRUE(Until([&] { return Main.Sim.Texts.back() == "dump#"; }));
    const std::string text(640 * 1024, 'M');
    const std::string frame = TKRingBusSim::AnswerFrame(text);
    const int32_t r0 = Link.Engine().ReceiveSum();
    // The line's 960 bytes a second, in steps of two seconds.
    for (size_t at = 0; at < frame.size();) {
        const size_t n = std::min<size_t>(1920, frame.size() - at);
        Main.Push(frame.substr(at, n));
        at += n;
        ASSERT_TRUE(Until([&] { return size_t(Link.Engine().ReceiveSum() - r0) >= at; }));
        Clock.Advance(2000);
        Link.ChkRS232TimeOut();
    }
    ASSERT_TRUE(Until([&] { return c.Got.size() >= text.size() + 1; }, &c));
    EXPECT_EQ(c.Got, text + "\x1A");
    EXPECT_EQ(Link.SvrSock().ClientCount(), 1);
}

// A full house behind the converter: CKRingCliMax clients from 127.0.0.1, in the order of Cl,
// the converter connected.
class IPtoRSClientFullHouse : public IPtoRSClientTest {
protected:
    std::vector<std::unique_ptr<TKRingTestClient>> Cl;
    std::vector<std::string> SvrLogs;

    void SetUp() override
    {
        IPtoRSClientTest::SetUp();
        Link.SvrSock().OnSockMsg = [this](const void*, const std::string& m, TErrInfo) { SvrLogs.push_back(m); };
        for (int i = 0; i < CKRingCliMax; ++i) {
            Cl.push_back(std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort()));
            Link.Poll(0);  // the listening queue stays short
        }
        ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == CKRingCliMax; }));
        Watch();
        ASSERT_TRUE(Until([&] { return !Term.empty(); }));
        Settle();
        for (auto& c : Cl) {
            c->Take();
            c->Got.clear();
        }
    }
    // The clients from `From` on send a line each and take their answers.
    void AllAsk(size_t From)
    {
        for (size_t i = From; i < Cl.size(); ++i)
            Cl[i]->Send("c#\n");
        ASSERT_TRUE(Until([&] {
            bool all = true;
            for (size_t i = From; i < Cl.size(); ++i)
                all = Cl[i]->Take() && Cl[i]->Got.find("OK:c#\x1A") != std::string::npos && all;
            return all;
        }));
        for (auto& c : Cl)
            c->Got.clear();
    }
    int SvrLogCount(const std::string& part) const
    {
        return int(std::count_if(SvrLogs.begin(), SvrLogs.end(),
                                 [&](const std::string& l) { return l.find(part) != std::string::npos; }));
    }
    // A newcomer from `From`; true when it is given a place.
    bool Newcomer(const char* From, std::unique_ptr<TKRingTestClient>& C)
    {
        const int accepted = SvrLogCount("TCP/IP-Accept_ON_"), full = SvrLogCount("TCP/IP-Full_ON_");
        C = std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort(), false, From);
        EXPECT_TRUE(Until([&] {
            return SvrLogCount("TCP/IP-Accept_ON_") > accepted || SvrLogCount("TCP/IP-Full_ON_") > full;
        }));
        Settle();
        return C->Take();
    }
};

// At a full house, a client whose long answer is still coming over a slow line keeps its place,
// and so does one that polls every 31 s; the others' commands wait behind the long one. Nobody
// is idle: a newcomer from the same address finds no place.
TEST_F(IPtoRSClientFullHouse, ClientsWaitingOrPollingKeepTheirPlaces)
{
    TKRingTestClient& slow = *Cl[0];
    TKRingTestClient& poller = *Cl[1];
    AllAsk(1);
    Main.Sim.Script = {TKRingSimAct::Silence};
    slow.Send("dump#\n");
    ASSERT_TRUE(Until([&] { return Main.Sim.Texts.back() == "dump#"; }));
    // 48 KB at the line's 960 bytes a second.
    const std::string text(48 * 1024, 'D');
    const std::string frame = TKRingBusSim::AnswerFrame(text);
    const int32_t r0 = Link.Engine().ReceiveSum();
    std::unique_ptr<TKRingTestClient> late1, late2;
    size_t at = 0;
    for (int sec = 1; at < frame.size(); ++sec) {
        const size_t n = std::min<size_t>(960, frame.size() - at);
        Main.Push(frame.substr(at, n));
        at += n;
        ASSERT_TRUE(Until([&] { return size_t(Link.Engine().ReceiveSum() - r0) >= at; }));
        Clock.Advance(1000);
        Link.ChkRS232TimeOut();
        if (sec == 25)
            for (size_t i = 2; i < Cl.size(); ++i)
                Cl[i]->Send("c#\n");  // they wait behind the long answer
        if (sec == 31) {
            EXPECT_FALSE(Newcomer("127.0.0.1", late1));
        }
        if (sec == 33) {
            EXPECT_FALSE(Newcomer("127.0.0.1", late2));
        }
    }
    ASSERT_TRUE(Until([&] { return slow.Take() && slow.Got.size() >= text.size() + 1; }));
    EXPECT_EQ(slow.Got, text + "\x1A");
    EXPECT_TRUE(poller.Take());
    EXPECT_EQ(SvrLogCount("TCP/IP-Room_ON_"), 0);
    EXPECT_EQ(SvrLogCount("TCP/IP-Full_ON_"), 2);
    // The waiting commands are answered, every client still there.
    ASSERT_TRUE(Until([&] {
        bool all = true;
        for (size_t i = 2; i < Cl.size(); ++i)
            all = Cl[i]->Take() && Cl[i]->Got.find("OK:c#\x1A") != std::string::npos && all;
        return all;
    }));
    EXPECT_EQ(Link.SvrSock().ClientCount(), CKRingCliMax);
}

// At a full house every client waits: one for its long answer coming over a slow line, all the
// others with a command behind it. A newcomer from another address finds no place: the client
// waiting for its long answer is not closed (its answer left to the bus with nobody to take it),
// it gets every byte, and the others their answers.
TEST_F(IPtoRSClientFullHouse, AClientWaitingForItsAnswerNeverGivesItsPlace)
{
    TKRingTestClient& slow = *Cl[0];
    AllAsk(0);
    Main.Sim.Script = {TKRingSimAct::Silence};
    slow.Send("dump#\n");
    ASSERT_TRUE(Until([&] { return Main.Sim.Texts.back() == "dump#"; }));
    for (size_t i = 1; i < Cl.size(); ++i)
        Cl[i]->Send("c#\n");
    ASSERT_TRUE(Until([&] { return Link.Engine().BefCount() == int(Cl.size()); }));
    const std::string text(16 * 1024, 'D');
    const std::string frame = TKRingBusSim::AnswerFrame(text);
    const int32_t r0 = Link.Engine().ReceiveSum();
    const size_t half = frame.size() / 2;
    Main.Push(frame.substr(0, half));
    ASSERT_TRUE(Until([&] { return size_t(Link.Engine().ReceiveSum() - r0) >= half; }));
    std::unique_ptr<TKRingTestClient> other, same;
    for (int sec = 0; sec < 3; ++sec) {
        Clock.Advance(1000);
        Link.ChkRS232TimeOut();
    }
    EXPECT_FALSE(Newcomer("127.0.0.2", other));
    EXPECT_FALSE(Newcomer("127.0.0.1", same));
    EXPECT_TRUE(slow.Take());
    Main.Push(frame.substr(half));
    ASSERT_TRUE(Until([&] { return !slow.Take() || slow.Got.size() >= text.size() + 1; }));
    EXPECT_EQ(slow.Got.size(), text.size() + 1);
    EXPECT_TRUE(slow.Got == text + "\x1A");
    ASSERT_TRUE(Until([&] {
        bool all = true;
        for (size_t i = 1; i < Cl.size(); ++i)
            all = Cl[i]->Take() && Cl[i]->Got.find("OK:c#\x1A") != std::string::npos && all;
        return all;
    }));
    EXPECT_EQ(SvrLogCount("TCP/IP-Room_ON_"), 0);
    EXPECT_EQ(SvrLogCount("TCP/IP-Full_ON_"), 2);
    EXPECT_EQ(Link.SvrSock().ClientCount(), CKRingCliMax);
}

// One address holds every place and every client sends a command every 25 s: a newcomer from
// another address is given the place of that address's longest-connected client; one from the
// same address is not, and the places go no further than even.
TEST_F(IPtoRSClientFullHouse, OneAddressCannotFillTheHouse)
{
    for (int round = 0; round < 3; ++round) {
        Clock.Advance(25000);
        AllAsk(0);
    }
    std::unique_ptr<TKRingTestClient> same, other1, other2;
    EXPECT_FALSE(Newcomer("127.0.0.1", same));
    EXPECT_TRUE(Newcomer("127.0.0.2", other1));
    EXPECT_FALSE(Cl[0]->Take());
    other1->Send("o#\n");
    ASSERT_TRUE(Until([&] { return other1->Take() && other1->Got == "OK:o#\x1A"; }));
    EXPECT_TRUE(Newcomer("127.0.0.2", other2));
    EXPECT_FALSE(Cl[1]->Take());
    EXPECT_TRUE(other1->Take());
    for (size_t i = 2; i < Cl.size(); ++i)
        EXPECT_TRUE(Cl[i]->Take()) << i;
    EXPECT_EQ(SvrLogCount("TCP/IP-Room_ON_"), 2);
    other2->Send("o#\n");
    ASSERT_TRUE(Until([&] { return other2->Take() && other2->Got == "OK:o#\x1A"; }));
    EXPECT_EQ(Link.SvrSock().ClientCount(), CKRingCliMax);
}

// Clients that send commands with long answers and never read: the answers waiting for one, and
// for all, stay within their bounds; the client holding too much is closed, a reading client is
// served throughout.
TEST_F(IPtoRSClientTest, AnswersOwedToClientsThatNeverReadAreBounded)
{
    const std::string big(1000 * 1024, 'B');
    Main.Sim.Responder = [&](const std::string& t) { return t.rfind("big", 0) == 0 ? big : "OK:" + t; };
    Link.SvrSock().OnSockMsg = [this](const void*, const std::string& m, TErrInfo) { Logs.push_back(m); };
    std::vector<std::unique_ptr<TKRingTestClient>> deaf;
    for (int i = 0; i < 11; ++i)
        deaf.push_back(std::make_unique<TKRingTestClient>(Link.SvrSock().LocalPort()));
    TKRingTestClient reader(Link.SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link.SvrSock().ClientCount() == 12; }));
    Watch();
    ASSERT_TRUE(Until([&] { return !Term.empty(); }));
    ASSERT_TRUE(Until([&] { return reader.Take() && reader.Got == "\x02\x1A"; }));
    reader.Got.clear();
    size_t most = 0;
    int asked = 0;
    bool asking = true;
    auto turn = [&] {
        Link.Poll(0);
        Main.Pump();
        Link.ChkClientLst();
        most = std::max(most, Link.SvrSock().AnswerBytes());
        // The reader asks again whenever it has its answer.
        reader.Take();
        if (asking && reader.Got.size() == size_t(asked) * 6) {
            reader.Send("r#\n");
            ++asked;
        }
    };
    auto closed = [&](const char* bound) {
        return int(std::count_if(Logs.begin(), Logs.end(), [&](const std::string& l) {
            return l.find("TCP/IP-AnswFull_ON_") != std::string::npos && l.find(bound) != std::string::npos;
        }));
    };
    auto ask = [&](size_t from, size_t to, int lines) {
        for (size_t i = from; i < to; ++i) {
            std::string text;
            for (int k = 0; k < lines; ++k)
                text += fmt::sprintf("big%d#\n", k);
            deaf[i]->Send(text);
        }
        const size_t sent = Main.Sim.Texts.size();
        return KRingPumpUntil(turn, [&] {
            // Only the reader's line may wait.
            return Main.Sim.Texts.size() > sent && Link.Engine().BefCount() <= 1 &&
                   (Link.Engine().BefCount() == 0 || Link.Engine().CmdLst().front().Text == "r#");
        }, 1000000);
    };
    // One asks for more than its bound: it is closed, and its commands not yet on the bus go.
    ASSERT_TRUE(ask(10, 11, 10));
    EXPECT_EQ(closed(" CLI="), 1);
    EXPECT_LE(most, CKRingCliAnswHold + big.size());
    ASSERT_TRUE(Until([&] { return !deaf[10]->Take(); }));
    // Ten ask for nearly their bound each, together past the bound of all: those holding the
    // most are closed.
    ASSERT_TRUE(ask(0, 10, 4));
    EXPECT_EQ(closed(" CLI="), 1);
    EXPECT_GE(closed(" ALL="), 1);
    EXPECT_LE(most, CKRingAnswAllMax);
    Settle();
    int open = 0;
    for (size_t i = 0; i < 10; ++i)
        open += deaf[i]->Take();
    EXPECT_EQ(open, 10 - closed(" ALL="));
    EXPECT_EQ(Link.SvrSock().ClientCount(), open + 1);
    asking = false;
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return reader.Got.size() == size_t(asked) * 6; }));
    EXPECT_GT(asked, 2);
    std::string answers;
    for (int i = 0; i < asked; ++i)
        answers += "OK:r#\x1A";
    EXPECT_EQ(reader.Got, answers);
}
