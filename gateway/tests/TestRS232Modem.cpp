#include "RS232Modem.h"
#include "support/KRingTestLink.h"

#include "MvTestSupport.h"

#include <fmt/printf.h>
#include <gtest/gtest.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <filesystem>
#include <stdlib.h>

#include <map>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

TEST(RS232DialList, EntriesFromTelephoneLines)
{
    TDailList l;
    const TDateTime now = EncodeDateTime(2026, 12, 14, 10, 0, 0, 0);
    TDailItm& a = l.AddItem("A=0123;9;0;x;p", now, 0);
    EXPECT_EQ(a.FName, "A");
    EXPECT_EQ(a.TelNum, "0123");
    EXPECT_EQ(a.FPreDial, "9");
    EXPECT_EQ(a.TimStep, 0);
    EXPECT_EQ(a.MviCmd, "x");
    EXPECT_EQ(a.StartProg, "p");
    EXPECT_EQ(l.AddItem("B=1;;5", now, 0).TimStep, 30);
    EXPECT_EQ(l.AddItem("C=2;;20000", now, 0).TimStep, 10080);
    EXPECT_EQ(l.AddItem("lonely", now, 0).FName, "lonely");
    EXPECT_EQ(l.FindByItm("b"), &l.At(1));
    // Never dialled before: both periodic entries are due; the first in list order comes.
    EXPECT_EQ(l.CheckAction(now), &l.At(1));
    l.At(1).LastSuccess = now;
    EXPECT_EQ(l.CheckAction(now), &l.At(2));
    EXPECT_EQ(KRingDialDigits("5-67,8;ATH", false), "567,8");
    EXPECT_EQ(KRingDialDigits("*31#X", true), "*31#");
}

namespace {

class TKRingModemLinesPort final : public TKRingSerialPort {
public:
    std::map<TKRingModemLine, bool>* Lines = nullptr;
    std::unique_ptr<TKRingSerialPort> In = MakeTermiosPort();
    bool Open(const std::string& P, const TKRingLineSettings& S, std::string& E) override { return In->Open(P, S, E); }
    void Close() override { In->Close(); }
    bool IsOpen() const override { return In->IsOpen(); }
    int Fd() const override { return In->Fd(); }
    bool Apply(const TKRingLineSettings& S) override { return In->Apply(S); }
    long Write(std::string_view B) override { return In->Write(B); }
    long Read(char* B, size_t L) override { return In->Read(B, L); }
    int Waiting() const override { return In->Waiting(); }
    void Purge() override {}
    bool Line(TKRingModemLine L) const override { return Lines && (*Lines)[L]; }
    void SetRTS(bool) override {}
    void SetDTR(bool) override {}
};

} // namespace

// A modem link on a pseudo-terminal; the test plays the modem (and behind it the bus).
class RS232ModemTest : public ::testing::Test {
protected:
    TKRingFakeClock Clock;
    std::map<TKRingModemLine, bool> Lines;
    std::unique_ptr<TRS232Modem> Link;
    std::unique_ptr<TKRingTestClient> Cli;
    TKRingBusSim Sim;
    std::vector<std::string> Logs;
    std::string Got;  // what the link wrote to the modem
    int Master = -1;

    void SetUp() override
    {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(Master, 0);
        grantpt(Master);
        unlockpt(Master);
        auto port = std::make_unique<TKRingModemLinesPort>();
        port->Lines = &Lines;
        Link = std::make_unique<TRS232Modem>(Clock, std::move(port));
        Link->PortPaths[3] = ptsname(Master);
        Link->Engine().LogConn = true;
        Link->Engine().OnMessage = [this](const void*, const TKRingLogMsg& m) { Logs.push_back(m.Text); };
        Link->SvrSock().SetMaxCmdLen(100);
        Link->SvrSock().SetExtCharFilter(true);
        ASSERT_TRUE(Link->SvrSock().Open(0));
        Link->SetRSPort(3);
        ASSERT_EQ(Link->ValidPort(), 3);
        Link->DialType = diTone;
        Link->AssignTelephonList({"Station1=012-3;9;0;;"});
        Cli = std::make_unique<TKRingTestClient>(Link->SvrSock().LocalPort());
        ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    }
    void TearDown() override
    {
        Cli.reset();
        Link.reset();
        ::close(Master);
    }
    void Turn()
    {
        Link->Poll(1);
        char buf[4096];
        const ssize_t n = ::read(Master, buf, sizeof buf);
        if (n > 0) {
            std::string in(buf, size_t(n));
            while (in.compare(0, 2, CpCanCr) == 0)
                in.erase(0, 2);  // the cancel before the first frame
            if (Link->ConnectStatus() == stOnLine && !in.empty() && in[0] == CKRingStx) {
                const std::string a = Sim.Feed(in);  // a bus frame: the bus answers
                (void)::write(Master, a.data(), a.size());
            } else {
                Got += in;
            }
        }
        Cli->Take();
    }
    void Settle() { KRingPumpUntil([&] { Turn(); }, [] { return false; }, 30); }
    bool Until(const std::function<bool()>& done) { return KRingPumpUntil([&] { Turn(); }, done, 2000); }
    // The modem answers a line.
    void Modem(const std::string& line)
    {
        (void)::write(Master, line.data(), line.size());
        Settle();
    }
    bool WaitGot(const std::string& s)
    {
        return Until([&] { return Got.find(s) != std::string::npos; });
    }
    void Tick(int ms)
    {
        Clock.Advance(ms);
        Link->DoModemTimer();
        for (int i = 0; i < 10; ++i)
            Turn();
    }
    bool Logged(const std::string& text) const { return std::find(Logs.begin(), Logs.end(), text) != Logs.end(); }
    // Dials Station1 and lets the modem connect; the probe goes over the bus.
    void DialAndConnect(const std::string& ConnectLine = "CONNECT 33600/ARQ\r")
    {
        Link->SetDialItem("Station1", "", "");
        ASSERT_TRUE(WaitGot("AT&FX3\r"));
        Modem("OK\r");
        ASSERT_TRUE(WaitGot("AT\r"));
        Modem("OK\r");
        Got.clear();
        Tick(5000);
        ASSERT_TRUE(WaitGot("AT9DT0123\r"));
        Lines[TKRingModemLine::CD] = true;
        Modem(ConnectLine);
        ASSERT_EQ(Link->ConnectStatus(), stOnLine);
        Settle();
        ASSERT_TRUE(Sim.Texts.empty());  // the modem settles for 100 ms first
        Clock.Advance(100);
        Settle();
        ASSERT_TRUE(Sim.Texts.empty());  // then it cancels on the bus, which settles for 20 ms
        Clock.Advance(CClearQuietMs);
        ASSERT_TRUE(Until([&] { return !Sim.Texts.empty() && Link->Engine().Data().State == stIdle; }));
    }
    // A copy of the tests' probe program in the test's own folder, for the program start (a copy
    // shared with another test could be running there).
    std::filesystem::path Sleeper()
    {
        namespace fs = std::filesystem;
        ProgTmp = std::make_unique<TempDir>("kringprog");
        const fs::path prog = ProgTmp->dir / "kring-sleeper";
        fs::copy_file(MV_KRING_PROBE_EXE, prog, fs::copy_options::overwrite_existing);
        Link->ProgDir = ProgTmp->dir.string();
        return prog;
    }
    std::unique_ptr<TempDir> ProgTmp;
};

TEST_F(RS232ModemTest, DialConnectAndIdleHangup)
{
    Link->Engine().SvrPort = 4001;
    EXPECT_EQ(Link->SetupStr(), "Mvi3=9600;8;None;1;RTSCTS;TELLIST;4001;0;;;;0 // ");
    EXPECT_NE(Link->Hint().find("/MODEM"), std::string::npos);
    EXPECT_EQ(Link->Engine().CmdToLst("rd#", 1), -1);  // offline: refused
    int panels = 0;
    Link->OnDrawPanel = [&] { ++panels; };
    DialAndConnect();
    EXPECT_EQ(panels, 1);
    EXPECT_EQ(Link->GetConnectRate(), 33600);
    EXPECT_TRUE(Link->IsConnectErrorControl());
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x02\x1A") != std::string::npos; }));
    EXPECT_EQ(Sim.Texts[0], "ver#");  // the probe after the connection
    Cli->Send("rd#\n");
    ASSERT_TRUE(Until([&] { return Cli->Got.find("OK:rd#\x1A") != std::string::npos; }));
    // Idle past MaxIdle: hang-up.
    Got.clear();
    Tick(61000);
    ASSERT_TRUE(WaitGot("+++"));
    EXPECT_EQ(Link->GetConnectTime(), 61);
    Lines[TKRingModemLine::CD] = false;
    Modem("OK\r");
    ASSERT_TRUE(WaitGot("ATH\r"));
    EXPECT_EQ(panels, 1);  // the hang-up is not over before the modem answers ATH
    Modem("OK\r");
    Tick(1000);
    EXPECT_EQ(Link->ConnectStatus(), stOffLine);
    EXPECT_EQ(Link->GetConnectTime(), 0);
    EXPECT_EQ(panels, 2);
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x04\x1A") != std::string::npos; }));
}

// A call slower than the port: the port at 115200 baud, the modem connected at 9600. A long
// answer coming at the call's own rate completes; after the call the port's rate holds again.
TEST_F(RS232ModemTest, LongAnswerOverACallSlowerThanThePortCompletes)
{
    Link->SetBaudrate(B_115200);
    EXPECT_EQ(Link->Engine().LineBytesPerSec, 11520u);
    DialAndConnect("CONNECT 9600\r");
    EXPECT_EQ(Link->Engine().LineBytesPerSec, 960u);
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x02\x1A") != std::string::npos; }));
    Cli->Got.clear();
    Sim.Script = {TKRingSimAct::Silence};
    Cli->Send("dump#\n");
    ASSERT_TRUE(Until([&] { return Sim.Texts.back() == "dump#"; }));
    const std::string text(30000, 'D');
    const std::string frame = TKRingBusSim::AnswerFrame(text);
    const int32_t r0 = Link->Engine().ReceiveSum();
    for (size_t at = 0; at < frame.size() && Cli->Got.empty();) {
        const size_t n = std::min<size_t>(960, frame.size() - at);
        ASSERT_EQ(::write(Master, frame.data() + at, n), ssize_t(n));
        at += n;
        ASSERT_TRUE(Until([&] { return size_t(Link->Engine().ReceiveSum() - r0) >= at; }));
        Clock.Advance(1000);
        Link->ChkRS232TimeOut();
    }
    // The host's timer sends the answer chunk by chunk.
    ASSERT_TRUE(Until([&] {
        Link->ChkClientLst();
        return Cli->Got.size() >= text.size() + 1;
    }));
    EXPECT_EQ(Cli->Got, text + "\x1A");
    Lines[TKRingModemLine::CD] = false;  // the far end hangs up
    Link->DoEvent(CEvCD);
    ASSERT_EQ(Link->ConnectStatus(), stOffLine);
    EXPECT_EQ(Link->Engine().LineBytesPerSec, 11520u);
}

TEST_F(RS232ModemTest, DialCycleEndsAfterTwoAttempts)
{
    std::vector<std::string> ev;
    Link->OnStartDialing = [&](const std::string&, const std::string& t) { ev.push_back("start " + t); };
    Link->OnModemTOut = [&](const std::string&, const std::string& t) { ev.push_back("tout " + t); };
    Link->OnBusy = [&](const std::string&, const std::string& t) { ev.push_back("busy " + t); };
    Link->OnWaitTime = [&](const std::string&, const std::string& t, uint32_t n, uint32_t s) {
        ev.push_back(fmt::sprintf("%s %u %u", t, n, s));
    };
    Link->SetDialItem("Station1", "", "");
    Modem("OK\r");
    Modem("OK\r");
    Tick(1000);  // waiting: 3 s to the first attempt
    Tick(4000);
    ASSERT_TRUE(WaitGot("AT9DT0123\r"));
    Modem("NO CARRIER\r");
    EXPECT_EQ(Link->ModulStatus(), moRedial);
    Modem("OK\r");
    Got.clear();
    Tick(61000);
    ASSERT_TRUE(WaitGot("AT9DT0123\r"));
    Modem("BUSY\r");
    Modem("OK\r");
    Got.clear();
    Tick(61000);  // no third attempt: the cycle ends
    EXPECT_EQ(Got.find("ATD"), std::string::npos);
    EXPECT_EQ(Got.find("AT9DT"), std::string::npos);
    EXPECT_EQ(Link->ModulStatus(), moIdle);
    EXPECT_GT(Link->WahlList().FindByItm("Station1")->LastSuccess, 0);
    EXPECT_EQ(ev, (std::vector<std::string>{"Wait 0 3", "start AT9DT0123", "tout MODEM:NO CARRIER",
                                             "start AT9DT0123", "busy BUSY"}));
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x04\x1A") != std::string::npos; }));
}

TEST_F(RS232ModemTest, RingAnswerAndClientDialRequests)
{
    Link->RingAnswer = 2;
    Modem("RING\r");
    Modem("RING\r");
    EXPECT_EQ(Got.find("ATA"), std::string::npos);
    Modem("RING\r");
    ASSERT_TRUE(WaitGot("ATA\r"));
    EXPECT_EQ(Link->ModulStatus(), moWaitCon);
    Modem("OK\r");
    // A client may only dial a configured number, with its configured prefix.
    Got.clear();
    Cli->Send("x\x1B\x02" "7;0666\n");
    Settle();
    EXPECT_TRUE(Got.empty());
    EXPECT_NE(std::find(Logs.begin(), Logs.end(), "Mvi3_DIAL_Refused: 0666"), Logs.end());
    Cli->Send("x\x1B\x02" "7;012-3\n");
    ASSERT_TRUE(WaitGot("AT&FX3\r"));
    Modem("OK\r");
    Modem("OK\r");
    Got.clear();
    Tick(5000);
    ASSERT_TRUE(WaitGot("AT9DT0123\r"));
}

// A modem that rings on and on gets one ATA per call; a call that never connects ends after the
// wait, and the next call is answered again.
// A client's hang-up while the modem dials stops the dialling, however many clients are
// connected; only a standing connection needs its one client to hang up.
TEST_F(RS232ModemTest, HangupWhileDiallingStopsItWithSeveralClients)
{
    Link->SetDialItem("Station1", "", "");
    ASSERT_TRUE(WaitGot("AT&FX3\r"));
    Modem("OK\r");
    ASSERT_TRUE(WaitGot("AT\r"));
    Modem("OK\r");
    Got.clear();
    Tick(5000);
    ASSERT_TRUE(WaitGot("AT9DT0123\r"));
    ASSERT_EQ(Link->ModulStatus(), moDial);
    TKRingTestClient second(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 2; }));
    Got.clear();
    Cli->Send("x\x1B\x04\n");
    ASSERT_TRUE(Until([&] { return Link->ModulStatus() == moIdle; }));
    Modem("NO CARRIER\r");  // the modem gives the dial up; the stop's AT follows
    ASSERT_TRUE(WaitGot("AT\r"));
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(),
                            [](const std::string& l) { return l.find("STOPDIALING:From_Client") != std::string::npos; }));
    EXPECT_FALSE(std::any_of(Logs.begin(), Logs.end(),
                             [](const std::string& l) { return l.find("Hangup_Skipped") != std::string::npos; }));
    // No redial follows.
    Got.clear();
    Tick(int(Link->WaitRedial + 5) * 1000);
    EXPECT_EQ(Got.find("ATD"), std::string::npos);
}

TEST_F(RS232ModemTest, RingsAreAnsweredOncePerCall)
{
    Link->RingAnswer = 1;
    auto atas = [&] {
        size_t n = 0;
        for (size_t at = Got.find("ATA\r"); at != std::string::npos; at = Got.find("ATA\r", at + 1))
            ++n;
        return n;
    };
    for (int i = 0; i < 30; ++i) {
        (void)::write(Master, "RING\r", 5);
        for (int t = 0; t < 3; ++t)
            Turn();
    }
    Settle();
    EXPECT_EQ(atas(), 1u);
    EXPECT_EQ(Link->ModulStatus(), moWaitCon);
    // The wait runs out without a carrier (no current entry: no tick ends it); the next ring
    // begins a new call.
    Clock.Advance(int64_t(Link->WaitConnect + 1) * 1000);
    Modem("RING\r");
    EXPECT_EQ(atas(), 1u);
    Modem("RING\r");
    ASSERT_TRUE(Until([&] { return atas() == 2; }));
}

// A call rings many times (a line may ring without end): its rings are logged once; a ring after
// a pause of the call gap is a new call.
TEST_F(RS232ModemTest, RingsAreLoggedOncePerCall)
{
    auto count = [&](const std::string& part) {
        return std::count_if(Logs.begin(), Logs.end(), [&](const std::string& l) { return l.find(part) != std::string::npos; });
    };
    for (int i = 0; i < 50; ++i) {
        (void)::write(Master, "RING\r", 5);
        Clock.Advance(CKRingCallGapSec * 1000 / 2);
        for (int t = 0; t < 3; ++t)
            Turn();
    }
    Settle();
    EXPECT_EQ(count("ModemResponse_0: RING"), 1);
    EXPECT_EQ(count("ANSWER_RINGS=0"), 1);
    Clock.Advance(CKRingCallGapSec * 1000 + 1);
    Modem("RING\r");
    EXPECT_EQ(count("ModemResponse_0: RING"), 2);
    EXPECT_EQ(count("ANSWER_RINGS=0"), 2);
    Modem("OK\r");
    EXPECT_EQ(count("ModemResponse_0: OK"), 1);
}

// A line without CR is kept up to its bound; the rest is dropped, and the next line is read.
TEST_F(RS232ModemTest, ModemLineWithoutEndStaysBounded)
{
    const std::string junk(4096, 'J');
    size_t most = 0;
    for (int i = 0; i < 64; ++i) {
        size_t done = 0;
        for (int t = 0; t < 200 && done < junk.size(); ++t) {
            const ssize_t n = ::write(Master, junk.data() + done, junk.size() - done);
            if (n > 0)
                done += size_t(n);
            Turn();
            most = std::max(most, Link->ModemLn().size());
        }
        ASSERT_EQ(done, junk.size());
    }
    Settle();
    most = std::max(most, Link->ModemLn().size());
    EXPECT_EQ(most, CKRingModemLineMax);
    EXPECT_EQ(std::count_if(Logs.begin(), Logs.end(),
                            [](const std::string& l) { return l.find("ModemResponse_TooLong") != std::string::npos; }),
              1);
    Modem("\rRING\r");
    EXPECT_TRUE(Logged("Mvi3_ANSWER_RINGS=0"));
    EXPECT_TRUE(Link->ModemLn().empty());
}

TEST_F(RS232ModemTest, PeriodicStationIsDialledWhenDue)
{
    Link->AssignTelephonList({"Station2=4567;;30;;"});
    Link->Engine().AutoDiff = 60;
    Clock.Advance(9000);
    Link->ChkRS232TimeOut();  // the first period comes 10 to 109 s after the link was made
    EXPECT_TRUE(Got.empty());
    Clock.Advance(101000);
    Link->ChkRS232TimeOut();  // never reached: due at the first period
    ASSERT_TRUE(WaitGot("AT&FX3\r"));
    EXPECT_EQ(Link->ModulStatus(), moRedial);
    EXPECT_EQ(Link->ValidPort(), 3);  // the open port is left alone while offline
    Modem("OK\r");
    Got.clear();
    Tick(5000);
    ASSERT_TRUE(WaitGot("ATDT4567\r"));
}

TEST_F(RS232ModemTest, ProgramStartOnlyConfiguredOnceAndNotTwice)
{
    const std::filesystem::path prog = Sleeper();
    std::vector<std::string> infos;
    Link->OnDialInfo = [&](const std::string&, const std::string& t) { infos.push_back(t); };
    // Already running (started here with an argument, so it stays).
    pid_t pid = 0;
    std::string p = prog.string(), arg = "5";
    char* argv[] = {p.data(), arg.data(), nullptr};
    ASSERT_EQ(posix_spawn(&pid, p.c_str(), nullptr, nullptr, argv, environ), 0);
    Link->SetDialItem("Station1", "", "");
    ASSERT_TRUE(KRingPumpUntil([] { usleep(1000); }, [&] {
        char buf[4096];
        const ssize_t n = readlink(("/proc/" + std::to_string(pid) + "/exe").c_str(), buf, sizeof buf);
        return n > 0 && std::string(buf, size_t(n)) == p;
    }, 500));
    EXPECT_EQ(Link->CheckProgStart("T", "kring-sleeper"), "Already running: kring-sleeper");
    EXPECT_EQ(Link->CheckProgStart("T", "kring-sleeper"), "");  // within 2 s: once
    kill(pid, SIGKILL);
    waitpid(pid, nullptr, 0);
    Clock.Advance(3000);
    EXPECT_EQ(Link->CheckProgStart("T", "kring-sleeper"), "Start: " + p + " -> ");
    Clock.Advance(3000);
    EXPECT_EQ(Link->CheckProgStart("T", "../bin/sh"), "Refused: ../bin/sh");
    Link->SetDialItem("STRANGER", "", "");
    Clock.Advance(3000);
    EXPECT_EQ(Link->CheckProgStart("T", "kring-sleeper"), "Not configured: kring-sleeper");
    EXPECT_EQ(infos.size(), 4u);
    Link->DoModemTimer();  // reaps the started program
}

TEST_F(RS232ModemTest, TimeStepStatusAndTeleItems)
{
    for (const auto& [in, want] : std::vector<std::pair<int64_t, int64_t>>{{5, 10}, {0, 0}, {20000, 10080}, {60, 60}}) {
        Link->SetTimeStep(in);
        EXPECT_EQ(Link->TimeStep(), want) << in;
    }
    Link->Engine().PutMvi = "mvi#";
    Link->SetStartProg("prog");
    EXPECT_EQ(Link->TimeStatus(), "STEP:60 PUT:\"mvi#\" PROG:\"prog\" TIMESYNC=00:00:00");
    // The first timed start comes 1 to 5 minutes after setting.
    const int64_t ahead = (DateTimeToUnixMSec(Clock.T) - DateTimeToUnixMSec(Link->LastStart())) / 60000;
    EXPECT_GE(ahead, 60 - 5);
    EXPECT_LE(ahead, 60 - 1);
    EXPECT_EQ(Link->GetTeleItem(0), "Station1=9;012-3");
    EXPECT_EQ(Link->GetTeleItem(-4), "Station1=9;012-3");
    EXPECT_EQ(Link->GetTeleItem(99), "STRANGER=;0");
}

TEST_F(RS232ModemTest, TimedProgramStartAndPeriodicCommandWhileConnected)
{
    const std::filesystem::path prog = Sleeper();
    std::vector<std::string> infos;
    Link->OnDialInfo = [&](const std::string&, const std::string& t) { infos.push_back(t); };
    Link->Engine().AutoDiff = 60;
    DialAndConnect();
    Link->SetTimeStep(10);
    // The first timed start comes 1 to 5 minutes short of a period, by chance: taken at 3 or
    // more, so that the automatic step below (at most 110 s on) comes before it.
    for (int i = 0; i < 200; ++i) {
        Link->SetStartProg("kring-sleeper");
        if (DateTimeToUnixMSec(Clock.T) - DateTimeToUnixMSec(Link->LastStart()) <= 7 * 60000)
            break;
    }
    ASSERT_LE(DateTimeToUnixMSec(Clock.T) - DateTimeToUnixMSec(Link->LastStart()), 7 * 60000);
    Link->ChkRS232TimeOut();  // too early for the first period
    EXPECT_TRUE(infos.empty());
    Link->Engine().PutMvi = "put#";
    Clock.Advance(110000);  // one period and its random part at most
    Link->ChkRS232TimeOut();
    EXPECT_TRUE(Logged("Mvi3_PutMvi: put#"));
    ASSERT_TRUE(Until([&] {
        return std::find(Sim.Texts.begin(), Sim.Texts.end(), "put#") != Sim.Texts.end() &&
               Link->Engine().Data().State == stIdle;  // answered: a time-out check takes no automatic step
    }));
    Clock.Advance(5 * 60000);
    Link->ChkRS232TimeOut();
    ASSERT_EQ(infos.size(), 1u);
    EXPECT_EQ(infos[0], "Start: " + prog.string() + " -> ");
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(), [](const std::string& l) {
        return l.find("CheckRun: kring-sleeper [AFTER_TIMER: COM3 ") != std::string::npos;
    }));
    Clock.Advance(60000);
    Link->ChkRS232TimeOut();  // a step later: not yet again
    EXPECT_EQ(infos.size(), 1u);
    Link->DoModemTimer();
}

TEST_F(RS232ModemTest, CarrierWatchAndStillConnectedCarrier)
{
    EXPECT_EQ(KRingEventMask(KRingEv(EvTxEmpty)), 0u);
    EXPECT_EQ(KRingEventMask(KRingEv(EvCD) | KRingEv(EvRING) | KRingEv(EvTransmit)), CEvCD | CEvRING | 4u);
    Link->AssignTelephonList({"Station2=4567;;30;;"}, {{"Station2", Clock.T}});
    Link->Engine().AutoDiff = 60;
    // Not due, no carrier: the next dial time is reported, and the automatic step's line also
    // for the offline link, at the first period (within 110 s of the link's making).
    Clock.Advance(110000);
    Link->ChkRS232TimeOut();
    const auto modulLogs = [&] {
        return std::count_if(Logs.begin(), Logs.end(),
                             [](const std::string& l) { return l.rfind("Mvi3_Modul=0 Connect=1 CD=False [", 0) == 0; });
    };
    EXPECT_EQ(modulLogs(), 1);
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(), [](const std::string& l) {
        return l.rfind("Mvi3_AutoMode_1: Port=3/3 CD=False CNT=0 ", 0) == 0;
    }));
    // The next period comes 60 to 109 s later.
    Clock.Advance(59000);
    Link->ChkRS232TimeOut();
    EXPECT_EQ(modulLogs(), 1);
    Clock.Advance(51000);
    Link->ChkRS232TimeOut();
    EXPECT_EQ(modulLogs(), 2);
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(),
                            [](const std::string& l) { return l.rfind("Mvi3_NextDial: Station2 [", 0) == 0; }));
    // A carrier that stays up without traffic is hung up.
    Lines[TKRingModemLine::CD] = true;
    Clock.Advance(110000);
    Link->ChkRS232TimeOut();
    ASSERT_TRUE(WaitGot("+++"));
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(),
                            [](const std::string& l) { return l.find("Info=StillConnected") != std::string::npos; }));
    Modem("OK\r");
    ASSERT_TRUE(WaitGot("ATH\r"));
    Modem("OK\r");
    // With the carrier watched, its fall ends the connection, its rise while offline connects.
    Link->SetCommEvents(KRingEv(EvCD) | KRingEv(EvRING));
    Lines[TKRingModemLine::CD] = false;
    Settle();
    EXPECT_EQ(Link->ConnectStatus(), stOffLine);
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x04\x1A") != std::string::npos; }));
    Modem("OK\r");
    Cli->Got.clear();
    Lines[TKRingModemLine::CD] = true;
    Settle();
    EXPECT_EQ(Link->ConnectStatus(), stOnLine);
    EXPECT_TRUE(Logged("Mvi3_CD=ON / MODEM=1"));
    Clock.Advance(100);
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x02\x1A") != std::string::npos; }));
    Lines[TKRingModemLine::CD] = false;
    Settle();
    EXPECT_EQ(Link->ConnectStatus(), stOffLine);
    ASSERT_TRUE(Until([&] { return Cli->Got.find("\x04\x1A") != std::string::npos; }));
    Modem("OK\r");
    EXPECT_EQ(Link->EvtCnt(), 3u);
    // The ring line is answered only when the host asks for rings.
    Link->RingAnswer = 1;
    Got.clear();
    Lines[TKRingModemLine::RING] = true;
    Settle();
    Lines[TKRingModemLine::RING] = false;
    Settle();
    Link->OnRING = [](const std::string&, const std::string&) {};
    for (int i = 0; i < 2; ++i) {
        Lines[TKRingModemLine::RING] = true;
        Settle();
        Lines[TKRingModemLine::RING] = false;
        Settle();
    }
    ASSERT_TRUE(WaitGot("ATA\r"));
    EXPECT_EQ(Link->ModulStatus(), moWaitCon);
    EXPECT_NE(Link->StatusString().find("RSEVT=6]"), std::string::npos);
}
