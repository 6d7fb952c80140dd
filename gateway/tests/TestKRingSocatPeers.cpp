// The links against socat as the peer: socat listening on loopback and carrying the bytes to a
// pseudo-terminal with the simulated bus on it (the converter), and a socat pseudo-terminal pair
// with a scripted AT modem on the far end (the modem link on a real termios port).
#include "IPtoRSClient.h"
#include "RS232Modem.h"
#include "support/KRingTestLink.h"

#include "MvPeerProcess.h"
#include "MvTestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>

#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

namespace {

// The far end of a socat pseudo-terminal, raw and non-blocking.
class TKRingPtyEnd {
public:
    explicit TKRingPtyEnd(const std::string& path)
    {
        FFd = ::open(path.c_str(), O_RDWR | O_NOCTTY | O_NONBLOCK | O_CLOEXEC);
        termios t{};
        if (FFd >= 0 && tcgetattr(FFd, &t) == 0) {
            cfmakeraw(&t);
            tcsetattr(FFd, TCSANOW, &t);
        }
    }
    ~TKRingPtyEnd()
    {
        if (FFd >= 0)
            ::close(FFd);
    }
    TKRingPtyEnd(const TKRingPtyEnd&) = delete;
    TKRingPtyEnd& operator=(const TKRingPtyEnd&) = delete;
    bool Ok() const { return FFd >= 0; }
    std::string Read()
    {
        char buf[4096];
        const ssize_t n = ::read(FFd, buf, sizeof buf);
        return n > 0 ? std::string(buf, size_t(n)) : std::string();
    }
    void Write(const std::string& s) { (void)::write(FFd, s.data(), s.size()); }

private:
    int FFd = -1;
};

// Bytes of the bus end: cancels are dropped, each frame answered by the simulated bus.
void KRingSocatBusTurn(TKRingPtyEnd& bus, TKRingBusSim& sim)
{
    std::string in = bus.Read();
    while (in.compare(0, 2, CpCanCr) == 0)
        in.erase(0, 2);
    if (!in.empty())
        bus.Write(sim.Feed(in));
}

} // namespace

TEST(KRingSocatPeers, ConverterLinkThroughSocatToTheBusAndSocatGoingAway)
{
    TempDir tmp("kringsocat");
    TKRingFakeClock clock;
    TIPtoRSClient link(clock, "IP1");
    std::vector<std::string> term;
    link.Engine().MainHandle = 0x7777;
    link.Engine().Terminal = &term;
    link.SvrSock().SetMaxCmdLen(100);
    link.SvrSock().SetExtCharFilter(true);
    ASSERT_TRUE(link.SvrSock().Open(0));
    const uint16_t port = KRingFreeLoopbackPort();
    const std::string tty = tmp / "ttyBus";
    // The pseudo-terminal comes first, the listener right after it.
    TPeerProcess socat({"socat", "pty,raw,echo=0,link=" + tty,
                        "TCP-LISTEN:" + std::to_string(port) + ",bind=127.0.0.1,reuseaddr"},
                       tmp / "socat.log");
    ASSERT_TRUE(WaitFile(tty)) << Slurp(tmp.dir / "socat.log");
    TKRingPtyEnd bus(tty);
    ASSERT_TRUE(bus.Ok());
    TKRingBusSim sim;
    link.SetTarget("127.0.0.1");
    link.SetIPPort(port);
    TKRingTestClient c(link.SvrSock().LocalPort());
    auto turn = [&] {
        link.Poll(1);
        KRingSocatBusTurn(bus, sim);
        link.ChkClientLst();
        c.Take();
    };
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return link.SvrSock().ClientCount() == 1; }));
    // Until socat listens, an attempt is refused; the next comes 25 s later (fake time).
    for (int i = 0; i < 40 && !link.RdyToWork(); ++i) {
        clock.Advance(26000);
        link.ChkRS232TimeOut();
        KRingPumpUntil(turn, [&] { return link.RdyToWork(); }, 100);
    }
    ASSERT_TRUE(link.RdyToWork()) << Slurp(tmp.dir / "socat.log");
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return !term.empty(); }));
    EXPECT_EQ(term[0], "MVI-K 2.31");
    c.Send("rd#\n");
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return c.Got.find("OK:rd#\x1A") != std::string::npos; }));
    EXPECT_EQ(sim.Texts, (std::vector<std::string>{"ver#", "rd#"}));
    socat.Stop();
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return c.Got.find("\x03\x1A") != std::string::npos; }));
    EXPECT_FALSE(link.RdyToWork());
}

TEST(KRingSocatPeers, ModemLinkWithAScriptedModemOnASocatPtyPair)
{
    TempDir tmp("kringsocat");
    TKRingFakeClock clock;
    const std::string ours = tmp / "ttyLink", theirs = tmp / "ttyModem";
    TPeerProcess socat({"socat", "pty,raw,echo=0,link=" + ours, "pty,raw,echo=0,link=" + theirs}, tmp / "socat.log");
    ASSERT_TRUE(WaitFile(ours) && WaitFile(theirs)) << Slurp(tmp.dir / "socat.log");
    TKRingPtyEnd modem(theirs);
    ASSERT_TRUE(modem.Ok());
    std::vector<std::string> logs;  // outlives the link, which logs while going away
    TRS232Modem link(clock);
    link.PortPaths[4] = ours;
    link.SetHandShake(THandshake::Off);
    link.SetRSPort(4);
    ASSERT_EQ(link.ValidPort(), 4) << link.LastErrMsg();
    link.SvrSock().SetMaxCmdLen(100);
    link.SvrSock().SetExtCharFilter(true);
    ASSERT_TRUE(link.SvrSock().Open(0));
    link.DialType = diTone;
    link.AssignTelephonList({"Station1=0123;;0;;"});
    TKRingTestClient c(link.SvrSock().LocalPort());
    // The modem's script: every command is answered, a dial with the connection; once
    // connected, frames go to the simulated bus.
    TKRingBusSim sim;
    std::vector<std::string> commands;
    bool online = false, echoPlus = false;
    std::string line, pending;
    auto turn = [&] {
        link.Poll(1);
        if (online && echoPlus) {
            // A modem that echoes "+++" is back in command mode.
            pending += modem.Read();
            if (pending.find("+++") != std::string::npos) {
                modem.Write("+++\r\n");
                online = false;
            }
        } else if (online) {
            KRingSocatBusTurn(modem, sim);
        } else {
            for (char ch : modem.Read()) {
                if (ch != '\r') {
                    line += ch;
                    continue;
                }
                commands.push_back(line);
                const bool dial = line.rfind("ATDT", 0) == 0;
                modem.Write(dial ? "\r\nCONNECT 9600\r\n" : "\r\nOK\r\n");
                online = online || dial;
                line.clear();
            }
        }
        link.ChkClientLst();
        c.Take();
    };
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return link.SvrSock().ClientCount() == 1; }));
    link.SetDialItem("Station1", "", "");
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return commands.size() == 2; }));
    clock.Advance(5000);
    link.DoModemTimer();
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return link.ConnectStatus() == stOnLine; }));
    EXPECT_EQ(commands, (std::vector<std::string>{"AT&FX3", "AT", "ATDT0123"}));
    EXPECT_EQ(link.GetConnectRate(), 9600);
    clock.Advance(100);  // the modem settles, cancels on the bus, the bus settles, then the probe goes out
    for (int i = 0; i < 5; ++i)
        turn();
    EXPECT_TRUE(sim.Texts.empty());
    clock.Advance(CClearQuietMs);
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return !sim.Texts.empty(); }));
    c.Send("rd#\n");
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return c.Got.find("OK:rd#\x1A") != std::string::npos; }));
    EXPECT_EQ(sim.Texts, (std::vector<std::string>{"ver#", "rd#"}));
    // A pseudo-terminal has no carrier line: the next tick takes the connection as ended. From
    // here the modem only echoes "+++" (the init command after the connection stays unanswered).
    echoPlus = true;
    clock.Advance(1000);
    link.DoModemTimer();
    EXPECT_EQ(link.ConnectStatus(), stOffLine);
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return c.Got.find("\x04\x1A") != std::string::npos; }));
    // Hanging up a modem that echoes "+++": the init command follows, its answer ends the hang-up.
    clock.Advance(2100);
    link.DoModemTimer();
    link.Engine().LogConn = true;
    link.Engine().OnMessage = [&](const void*, const TKRingLogMsg& m) { logs.push_back(m.Text); };
    link.DoHangup("Test");
    clock.Advance(120);
    ASSERT_TRUE(KRingPumpUntil(turn, [&] { return commands.size() == 4; }));
    EXPECT_EQ(commands.back(), "AT&FX3");
    EXPECT_NE(std::find(logs.begin(), logs.end(), "Mvi4_Modem_DisConn=True [120ms] -> 2B 2B 2B  [3]"), logs.end());
    EXPECT_EQ(link.ConnectStatus(), stOffLine);
    ASSERT_TRUE(KRingPumpUntil(turn, [&] {
        return std::find(logs.begin(), logs.end(), "Mvi4_COMMAND_OK") != logs.end();
    }));
}
