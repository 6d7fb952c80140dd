#include "RS232Main.h"
#include "support/KRingTestLink.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <regex>
#include <string>
#include <vector>

using namespace mv;
using namespace mv::test;

TEST(RS232Setup, TextsOfTheSetupLines)
{
    EXPECT_EQ(StrToBaudRate(" 9600 "), B_9600);
    EXPECT_EQ(StrToBaudRate("921600"), B_921600);
    EXPECT_EQ(StrToBaudRate("9601"), std::nullopt);
    EXPECT_EQ(StrToParity("even"), ParityEven);
    EXPECT_EQ(StrToParity("SPACE"), ParitySpace);
    EXPECT_EQ(StrToParity("evn"), std::nullopt);
    EXPECT_EQ(StrToStopBits("1.5"), StopBitOne5);
    EXPECT_EQ(StrToHandShake("xonxoff"), THandshake::Xon_Xoff);
    EXPECT_EQ(StrToHandShake("off"), THandshake::Off);
    EXPECT_EQ(StrToHandShake(""), std::nullopt);
}

// Named: the unity build includes this file, and a fixture field of an unnamed namespace's type
// would have a linkage of its own.
namespace rs232main_test {

// A port whose modem lines the test sets (a pseudo-terminal has none); the rest is termios.
class TKRingLinesPort final : public TKRingSerialPort {
public:
    std::map<TKRingModemLine, bool>* Lines = nullptr;
    TKRingLineErrors* Errs = nullptr;
    std::unique_ptr<TKRingSerialPort> In = MakeTermiosPort();
    bool LineErrors(TKRingLineErrors& E) const override
    {
        if (!Errs)
            return In->LineErrors(E);
        E = *Errs;
        return true;
    }
    bool Open(const std::string& P, const TKRingLineSettings& S, std::string& E) override { return In->Open(P, S, E); }
    void Close() override { In->Close(); }
    bool IsOpen() const override { return In->IsOpen(); }
    int Fd() const override { return In->Fd(); }
    bool Apply(const TKRingLineSettings& S) override { return In->Apply(S); }
    long Write(std::string_view B) override { return In->Write(B); }
    long Read(char* B, size_t L) override { return In->Read(B, L); }
    int Waiting() const override { return In->Waiting(); }
    void Purge() override { In->Purge(); }
    void Flush(bool Rx, bool Tx) override { In->Flush(Rx, Tx); }
    int OutWaiting() const override { return In->OutWaiting(); }
    void Drain(uint32_t M) override
    {
        ++Drains;
        In->Drain(M);
    }
    int Drains = 0;
    std::string LastError() const override { return In->LastError(); }
    bool Line(TKRingModemLine L) const override
    {
        ++LineReads;
        return Lines && (*Lines)[L];
    }
    void SetRTS(bool) override {}
    void SetDTR(bool On) override { Dtr.push_back(On); }
    std::vector<bool> Dtr;  // DTR as the link set it, in order
    mutable int LineReads = 0;
};

} // namespace rs232main_test

using rs232main_test::TKRingLinesPort;

// The link on the slave side of a pseudo-terminal; the test plays the bus on the master side.
class RS232MainTest : public ::testing::Test {
protected:
    TKRingFakeClock Clock;
    std::map<TKRingModemLine, bool> Lines;
    TKRingLineErrors Errs;
    std::unique_ptr<TRS232Main> Link;
    TKRingBusSim Sim;
    std::vector<std::string> Logs, Reports;
    int Master = -1;
    TKRingLinesPort* Port = nullptr;

    void SetUp() override
    {
        Master = posix_openpt(O_RDWR | O_NOCTTY | O_NONBLOCK);
        ASSERT_GE(Master, 0);
        ASSERT_EQ(grantpt(Master), 0);
        ASSERT_EQ(unlockpt(Master), 0);
        auto port = std::make_unique<TKRingLinesPort>();
        Port = port.get();
        port->Lines = &Lines;
        port->Errs = &Errs;
        Link = std::make_unique<TRS232Main>(Clock, std::move(port));
        Link->PortPaths[3] = ptsname(Master);
        Link->PortPaths[7] = "/nonexistent/ttyS6";
        Link->Engine().LogConn = true;
        Link->Engine().SvrPort = 4001;
        Link->Engine().OnMessage = [this](const void*, const TKRingLogMsg& m) { Logs.push_back(m.Text); };
        Link->OnErrMessage = [this](const void*, const TKRingLogMsg& m) { Reports.push_back(m.Text); };
        Link->SvrSock().SetMaxCmdLen(100);
        Link->SvrSock().SetExtCharFilter(true);
        ASSERT_TRUE(Link->SvrSock().Open(0));
    }
    void TearDown() override
    {
        Link.reset();
        ::close(Master);
    }
    // The bus behind the master side answers what arrived.
    void BusTurn()
    {
        char buf[4096];
        const ssize_t n = ::read(Master, buf, sizeof buf);
        if (n <= 0)
            return;
        std::string got(buf, size_t(n));
        while (got.compare(0, 2, CpCanCr) == 0) {
            Sim.Feed(CpCanCr);
            got.erase(0, 2);
        }
        if (got.empty())
            return;
        const std::string a = Sim.Feed(got);
        if (!a.empty())
            (void)::write(Master, a.data(), a.size());
    }
    bool Until(const std::function<bool()>& done, TKRingTestClient* c = nullptr)
    {
        return KRingPumpUntil(
            [&] {
                Link->Poll(1);
                BusTurn();
                Link->ChkClientLst();
                if (c)
                    c->Take();
            },
            done, 10000);  // returns as soon as done: the room is for a loaded machine
    }
    void Settle()
    {
        KRingPumpUntil([&] { Link->Poll(1); BusTurn(); }, [] { return false; }, 30);
    }
    bool Logged(const std::vector<std::string>& in, const std::string& part) const
    {
        for (const std::string& l : in)
            if (l.find(part) != std::string::npos)
                return true;
        return false;
    }
};

TEST_F(RS232MainTest, FramesPassOverThePort)
{
    EXPECT_EQ(Link->Engine().CmdToLst("rd#", 5), -1);  // refused while the port is closed
    Link->SetRSPort(3);
    ASSERT_EQ(Link->ValidPort(), 3) << Link->LastErrMsg();
    EXPECT_TRUE(Logged(Reports, "RS3_Connect: COM3"));
    EXPECT_EQ(Link->SetupStr(), "RS3=9600;8;None;1;RTSCTS;;4001;0;;;;0 // ");
    EXPECT_EQ(Link->UDPStr(), "COM3,4001,,1");
    EXPECT_EQ(Link->SeriSetup(), "9600,8,None,1,RTSCTS");
    EXPECT_EQ(Link->Engine().LineBytesPerSec, 960u);  // 10 bits a byte
    TKRingTestClient c(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    c.Send("\x07" "00A1rd#\n");
    ASSERT_TRUE(Until([&] { return c.Got.size() >= 2 + 5 + 7; }, &c));
    EXPECT_EQ(c.Got, "\x06\x1A" "\x08" "00A1OK:rd#\x1A");
    EXPECT_EQ(Sim.Texts, std::vector<std::string>{"rd#"});
    Link->SetRSPort(3);  // the same number again closes it
    EXPECT_EQ(Link->ValidPort(), 0);
    // The close cancels on the bus and lets the cancel leave before the port goes.
    EXPECT_EQ(Port->Drains, 1);
    char tail[64];
    const ssize_t n = ::read(Master, tail, sizeof tail);
    ASSERT_GE(n, 2);
    EXPECT_EQ(std::string(tail + n - 2, 2), std::string(CpCanCr));
    EXPECT_EQ(Link->UDPStr(), "COM3,4001,,0");
}

TEST_F(RS232MainTest, MissingPortAndModemLines)
{
    Link->SetRSPort(7);
    EXPECT_EQ(Link->ValidPort(), 0);
    // The system's text for the code, in the user's language.
    const std::string noFile = std::strerror(ENOENT);
    EXPECT_TRUE(Logged(Logs, "LastErr=2 SysErrMsg=" + noFile));
    EXPECT_TRUE(Logged(Reports, "RS7_Connect: COM0"));
    EXPECT_EQ(Link->SeriSetup(), "COM7_NotOpen: " + noFile);
    Lines[TKRingModemLine::CD] = true;
    EXPECT_EQ(Link->GetCD(), SignalOff);  // closed port: off
    Link->SetRSPort(3);
    EXPECT_EQ(Link->GetCD(), SignalOn);
    EXPECT_EQ(Link->GetRING(), SignalOff);
    Link->SetRSPort(0);
    EXPECT_EQ(Link->ValidPort(), 0);
}

TEST_F(RS232MainTest, OverflowWhenCountReachesMemBufLen)
{
    Link->SetRSPort(3);
    Link->SetMemBufLen(10);  // clamped to 1024
    EXPECT_EQ(Link->MemBufLen(), 1024);
    const std::string big(1024, 'A');
    ASSERT_EQ(::write(Master, big.data(), big.size()), 1024);
    ASSERT_TRUE(Until([&] { return Logged(Logs, "ERROR_OVERFLOW -> BufLen=1024>1024"); }));
    Settle();
    EXPECT_TRUE(Link->Engine().DataStr().empty());  // not read, and dropped
    Logs.clear();
    ASSERT_EQ(::write(Master, big.data(), 1023), 1023);
    Settle();
    EXPECT_FALSE(Logged(Logs, "OVERFLOW"));
    EXPECT_TRUE(Logged(Logs, "ERROR_UNREQUESTED: LEN=1023"));  // read; no command asked for it: dropped
    EXPECT_TRUE(Link->Engine().DataStr().empty());
}

// A break or framing error gives a zero byte on the line: the port drops it and keeps the rest
// of what arrived with it.
TEST_F(RS232MainTest, ZeroBytesFromTheLineAreDropped)
{
    Link->SetRSPort(3);
    TKRingTestClient c(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    Sim.Script = {TKRingSimAct::Silence};
    c.Send("rd#\n");
    ASSERT_TRUE(Until([&] { return Sim.Texts.size() == 1; }));
    std::string a = TKRingBusSim::AnswerFrame("OK:rd#");
    a.insert(4, std::string("\0\0", 2));
    a.insert(0, 1, '\0');
    a += '\0';
    ASSERT_EQ(::write(Master, a.data(), a.size()), ssize_t(a.size()));
    ASSERT_TRUE(Until([&] { return c.Got.find("OK:rd#\x1A") != std::string::npos; }, &c));
    EXPECT_EQ(c.Got, "OK:rd#\x1A");
    EXPECT_FALSE(Logged(Logs, "UNKNOWN"));
}

// "DTRDSR": DTR is on while the port is open; output goes only while DSR is on, read before
// each chunk, and is dropped with a log line when DSR stays off past the wait.
TEST_F(RS232MainTest, DtrDsrHandshakeHoldsOutputWhileDsrIsOff)
{
    Link->SetHandShake(THandshake::DTR_DSR);
    Link->SetRSPort(3);
    ASSERT_EQ(Link->ValidPort(), 3);
    ASSERT_FALSE(Port->Dtr.empty());
    EXPECT_TRUE(Port->Dtr.back());
    EXPECT_EQ(Link->SeriSetup(), "9600,8,None,1,DTRDSR");
    TKRingTestClient c(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    Lines[TKRingModemLine::DSR] = false;
    const std::string cmd = "rd" + std::string(30, 'x') + "#";
    c.Send(cmd + "\n");
    Settle();
    EXPECT_TRUE(Sim.Texts.empty());  // held
    Clock.Advance(CKRingDsrWaitMs / 2);
    Lines[TKRingModemLine::DSR] = true;
    const int reads = Port->LineReads;
    ASSERT_TRUE(Until([&] { return c.Got.find("OK:" + cmd + "\x1A") != std::string::npos; }, &c));
    EXPECT_EQ(Sim.Texts, std::vector<std::string>{cmd});
    EXPECT_GE(Port->LineReads - reads, 3);  // a 42-byte frame: read before each of its chunks
    // DSR stays off: after the wait the frame is dropped and said.
    Lines[TKRingModemLine::DSR] = false;
    c.Send("wr#\n");
    Settle();
    Clock.Advance(CKRingDsrWaitMs + 1);
    Settle();
    EXPECT_TRUE(Logged(Logs, "ERROR_DSR=OFF: "));
    Lines[TKRingModemLine::DSR] = true;
    Settle();
    EXPECT_EQ(Sim.Texts.size(), 1u);
    // Another handshake drives DTR no more and sends at once.
    Link->SetHandShake(THandshake::Off);
    Lines[TKRingModemLine::DSR] = false;
    Clock.Advance(10000);
    Link->ChkRS232TimeOut();  // the dropped command times out; it goes again
    Clock.Advance(CClearQuietMs);
    ASSERT_TRUE(Until([&] { return c.Got.find("OK:wr#\x1A") != std::string::npos; }, &c));
}

TEST_F(RS232MainTest, GiveUpClosesThePortAndItReopensWithClients)
{
    Link->SetRSPort(3);
    TKRingTestClient c(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    Sim.Script = {TKRingSimAct::Nak, TKRingSimAct::Nak, TKRingSimAct::Nak};
    c.Send("rd#\n");
    for (int i = 0; i < 3 && Link->ValidPort(); ++i) {
        Until([&] { return Link->Engine().ErrQCLCnt() > i; }, &c);
        Clock.Advance(1600);
        Link->ChkRS232TimeOut();
    }
    ASSERT_TRUE(Until([&] { return c.Got.find("\x03\x1A") != std::string::npos; }, &c));
    EXPECT_EQ(Link->ValidPort(), 0);
    EXPECT_NE(c.Got.find("\r\nERROR\x1A"), std::string::npos);
    c.Got.clear();
    Clock.Advance(10000);
    Link->ChkRS232TimeOut();
    EXPECT_EQ(Link->ValidPort(), 0);  // not yet 25 s
    Clock.Advance(20000);
    Link->ChkRS232TimeOut();
    EXPECT_EQ(Link->ValidPort(), 3);
    EXPECT_GT(Link->ErrTime(), 25000);
    ASSERT_TRUE(Until([&] { return c.Got.find("\x02\x1A") != std::string::npos; }, &c));
    c.Send("wr#\n");
    // The first command after the errors cancels on the bus; the tick after the bus settled sends it.
    ASSERT_TRUE(Until([&] { return Logged(Logs, "ClearAndWait_SEND"); }, &c));
    EXPECT_TRUE(Sim.Texts.empty() || Sim.Texts.back() != "wr#");
    Clock.Advance(CClearQuietMs);
    ASSERT_TRUE(Until([&] { return c.Got.find("OK:wr#\x1A") != std::string::npos; }, &c));
}

TEST_F(RS232MainTest, DialAndHangupRequests)
{
    Link->SetRSPort(3);
    std::vector<std::string> dials;
    int hangups = 0;
    Link->OnSetDialItem = [&](const std::string& n, const std::string& p, const std::string& d) {
        dials.push_back(n + "|" + p + "|" + d);
    };
    Link->OnDoHangup = [&](const std::string&) { ++hangups; };
    EXPECT_EQ(Link->CmdToRS232TCP(nullptr, 9, false, "x\x1B\x02" "9;5-67,8ATH\r"), 0);
    EXPECT_EQ(dials, std::vector<std::string>{"STRANGER|9|567,8"});
    TKRingTestClient a(Link->SvrSock().LocalPort()), b(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 2; }));
    EXPECT_EQ(Link->CmdToRS232TCP(nullptr, 9, false, "x\x1B\x04"), 0);
    EXPECT_EQ(hangups, 0);
    EXPECT_TRUE(Logged(Logs, "Hangup_Skipped=2"));
    EXPECT_TRUE(Sim.Texts.empty());  // neither went to the bus
}

TEST_F(RS232MainTest, ServiceModeOpensOnlyWithClients)
{
    Link->IsService = true;
    Link->SetRSPort(3);
    Clock.Advance(1100);
    Link->ChkRS232TimeOut();
    EXPECT_EQ(Link->ValidPort(), 0);  // no client: closed
    TKRingTestClient c(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    Clock.Advance(1100);
    Link->ChkRS232TimeOut();
    EXPECT_EQ(Link->ValidPort(), 3);
}

TEST_F(RS232MainTest, RawPortCallsAndBufferSizes)
{
    char buf[64];
    EXPECT_EQ(Link->WriteData("abc", 3), 0u);  // closed
    EXPECT_EQ(Link->ReadData(buf, sizeof buf), 0u);
    EXPECT_EQ(Link->ReadBufferSize(), 0u);
    EXPECT_EQ(Link->RxFullCount, 64);
    EXPECT_EQ(Link->TxLowCount, -1);
    Link->SetRSPort(3);
    ASSERT_EQ(Link->ValidPort(), 3);
    EXPECT_EQ(Link->ReadBufferSize(), 50u);
    EXPECT_EQ(Link->WriteBufferSize(), 50u);
    EXPECT_EQ(Link->WriteData("abc", 3), 3u);
    // Each turn waits up to 1 ms for the side it reads.
    auto waitIn = [](int fd) {
        pollfd p{fd, POLLIN, 0};
        ::poll(&p, 1, 1);
    };
    std::string got;
    ASSERT_TRUE(KRingPumpUntil([&] { waitIn(Master); }, [&] {
        const ssize_t n = ::read(Master, buf, sizeof buf);
        if (n > 0)
            got.append(buf, size_t(n));
        return got == "abc";
    }, 2000));
    (void)::write(Master, "xyz", 3);
    ASSERT_TRUE(KRingPumpUntil([&] { waitIn(Link->PortFd()); }, [&] { return Link->GetReceiveCount() == 3; }, 2000));
    EXPECT_EQ(Link->ReadData(buf, 2), 2u);
    EXPECT_EQ(std::string(buf, 2), "xy");
    EXPECT_EQ(Link->ReadFlush(), 0);
    EXPECT_EQ(Link->GetReceiveCount(), 0u);
    EXPECT_EQ(Link->WriteFlush(), 0);
    EXPECT_EQ(Link->GetSendCount(), 0u);
    // A new queue size reopens the port as writing RSPort does: the open port closes.
    Link->SetReadBufferSize(100);
    EXPECT_EQ(Link->ValidPort(), 0);
    Link->SetWriteBufferSize(100);
    EXPECT_EQ(Link->ValidPort(), 3);
}

TEST_F(RS232MainTest, RatesWithoutTermiosConstantAndStopBits)
{
    struct Case {
        TBaudRate Rate;
        uint8_t DataBits;
        TStopBits Stop;
        uint32_t Speed;     // 0: refused
        const char* Why;
    };
    const std::vector<Case> cases = {
        {B_14400, 8, StopBitOne, 14400, ""},
        {B_56000, 7, StopBitTwo, 56000, ""},
        {B_9600, 5, StopBitOne5, 9600, ""},
        {B_9600, 8, StopBitOne5, 0, "1.5 stop bits only with 5 data bits"},
        {B_9600, 5, StopBitTwo, 0, "2 stop bits not with 5 data bits"},
    };
    for (const Case& c : cases) {
        Link->SetRSPort(0);
        Link->SetBaudrate(c.Rate);
        Link->SetDataBits(c.DataBits);
        Link->SetStopBits(c.Stop);
        Link->SetRSPort(3);
        if (c.Speed == 0) {
            EXPECT_EQ(Link->ValidPort(), 0) << c.Why;
            EXPECT_EQ(Link->LastErrMsg(), c.Why);
            EXPECT_EQ(Link->SeriSetup(), std::string("COM3_NotOpen: ") + c.Why);
            continue;
        }
        ASSERT_EQ(Link->ValidPort(), 3) << Link->LastErrMsg();
        EXPECT_EQ(KRingTtySpeed(Link->PortFd()), c.Speed);
    }
    // On an open port a refused change is logged and the port keeps running.
    Link->SetRSPort(0);
    Link->SetStopBits(StopBitOne);
    Link->SetDataBits(8);
    Link->SetRSPort(3);
    ASSERT_EQ(Link->ValidPort(), 3);
    Link->SetStopBits(StopBitOne5);
    EXPECT_TRUE(Logged(Logs, "SysErrMsg=1.5 stop bits only with 5 data bits"));
    EXPECT_EQ(Link->ValidPort(), 3);
}

TEST_F(RS232MainTest, SerialWordingOfSendsErrorsAndTheirEnd)
{
    std::vector<std::string> crit;
    Link->Engine().OnMessage = [&](const void*, const TKRingLogMsg& m) {
        Logs.push_back(m.Text);
        if (m.Err == errCrit)
            crit.push_back(m.Text);
    };
    std::vector<std::pair<uint32_t, uint32_t>> states;
    Link->Engine().OnComTOut = [&](uint32_t w, uint32_t l) { states.emplace_back(w, l); };
    Link->Engine().MaxRepeat = 5;
    Link->SetRSPort(3);
    TKRingTestClient c(Link->SvrSock().LocalPort());
    ASSERT_TRUE(Until([&] { return Link->SvrSock().ClientCount() == 1; }));
    Sim.Script = {TKRingSimAct::Silence, TKRingSimAct::Silence, TKRingSimAct::Silence, TKRingSimAct::Silence};
    c.Send("rd#\n");
    for (int i = 0; i < 4; ++i) {
        ASSERT_TRUE(Until([&] { return Link->Engine().Data().State == stWait; }, &c)) << i;
        Settle();
        Clock.Advance(6000);
        Link->ChkRS232TimeOut();
        Clock.Advance(CClearQuietMs);  // the poll sends once the bus settled after the cancel
    }
    EXPECT_TRUE(Logged(crit, "TIMEOUT_BROADCAST_ON_4001:"));
    EXPECT_TRUE(Logged(crit, "ClearAndWait_TmOut: Num="));
    ASSERT_EQ(states, (std::vector<std::pair<uint32_t, uint32_t>>{{1, 4001}}));
    // The next answer ends the run of errors.
    ASSERT_TRUE(Until([&] { return c.Got.find("OK:rd#\x1A") != std::string::npos; }, &c));
    EXPECT_EQ(Link->Engine().ErrQCLCnt(), 0);
    EXPECT_TRUE(Logged(Logs, "TIMEOUT_BROADCAST_Off_4001: DATA_"));
    EXPECT_EQ(states.back(), (std::pair<uint32_t, uint32_t>{0, 4001}));
    const std::regex sent(R"(RS3_KRING_To: \[HDL=\d+ L1=(\d+)/(\d+) Lst=\d\] )");
    EXPECT_TRUE(std::any_of(Logs.begin(), Logs.end(), [&](const std::string& l) {
        std::smatch m;
        return std::regex_search(l, m, sent) && m[1] == m[2];
    }));
    EXPECT_TRUE(Logged(Logs, "LEN=") && Logged(Logs, "ChkSum=True"));
    // A refusal given up names the error count and the port.
    Link->Engine().MaxRepeat = 1;
    Sim.Script = {TKRingSimAct::Nak};
    c.Got.clear();
    c.Send("wr#\n");
    ASSERT_TRUE(Until([&] { return c.Got.find("\x03\x1A") != std::string::npos; }, &c));
    EXPECT_TRUE(Logged(Logs, "ChkMaxTry_HDL="));
    EXPECT_TRUE(Logged(Logs, " ErrCnt="));
    EXPECT_TRUE(Logged(crit, "CLOSE_COM3 ERRCNT=1"));
}

TEST_F(RS232MainTest, LineErrorsBreakSendQueueAndStateLine)
{
    Link->SetRSPort(3);
    int sent = 0;
    Link->OnTransmit = [&](const void*, uint32_t) { ++sent; };
    Link->SetCommEvents(KRingEv(EvError) | KRingEv(EvBreak) | KRingEv(EvTransmit));
    Errs.Parity = 1;
    Errs.Frame = 2;
    Settle();
    EXPECT_TRUE(Logged(Logs, "RS3_ERROR_RSEvt=12"));  // parity 4 + framing 8
    EXPECT_EQ(Link->EvtCnt(), 1u);
    Errs.Brk = 1;
    Settle();
    EXPECT_EQ(Link->EvtCnt(), 2u);
    EXPECT_FALSE(Logged(Logs, "RSEvt=16"));  // a break alone is no line error
    EXPECT_EQ(sent, 0);
    EXPECT_EQ(Link->WriteData("abc", 3), 3u);
    ASSERT_TRUE(KRingPumpUntil([&] { Link->Poll(1); BusTurn(); }, [&] { return sent == 1; }, 2000));
    Settle();
    EXPECT_EQ(sent, 1);  // once per emptied queue
    // The state line of the automatic step names the port and the carrier.
    Lines[TKRingModemLine::CD] = true;
    Clock.Advance(200000);
    Link->ChkRS232TimeOut();
    EXPECT_TRUE(Logged(Logs, "RS3_AutoMode_0: Port=3/3 CD=True CNT="));
}
