/*
 * Runs one serial line shared by several network clients, on top of a termios port. Client
 * commands come in through FSvrSock and go to the engine FEng, which uses this object as its
 * transport; received bytes go back from DataReceive to the engine. Poll drives all of this and
 * has to be called regularly, since port bytes, line changes and output held back by DSR are
 * looked at only there. FParamPort is the wanted port and FValidPort the open one, 0 while closed,
 * so Reconnect and the service check know what to reopen.
 */
#include "RS232Main.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvStrLists.h"
#include "MvSysMisc.h"

#include <fmt/printf.h>

#include <algorithm>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <stdexcept>
#include <thread>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <linux/serial.h>
#include <termios.h>
#include <unistd.h>

namespace mv {

namespace rs232main_detail {

// B0 serves as the mark for "no constant"; Apply then sets the rate through SetFreeRate.
speed_t RsSpeed(TBaudRate b)
{
    switch (b) {
    case B_110: return B110;
    case B_300: return B300;
    case B_600: return B600;
    case B_1200: return B1200;
    case B_2400: return B2400;
    case B_4800: return B4800;
    case B_9600: return B9600;
    case B_19200: return B19200;
    case B_38400: return B38400;
    case B_57600: return B57600;
    case B_115200: return B115200;
    case B_230400: return B230400;
    case B_460800: return B460800;
    case B_921600: return B921600;
    default: return B0;  // 14400 and 56000 have no termios speed
    }
}

// The kernel's termios with free rates (TCGETS2/TCSETS2, BOTHER); glibc's termios has no rate
// between its constants.
struct RsTermios2 {
    tcflag_t c_iflag, c_oflag, c_cflag, c_lflag;
    cc_t c_line;
    cc_t c_cc[19];
    speed_t c_ispeed, c_ospeed;
};
// _IOR and _IOW put the structure's size into the request number, so a layout of another size
// would make a request the kernel does not know. Four flag words, 1 + 19 control bytes and two
// speeds: 16 + 20 + 8 = 44.
static_assert(sizeof(RsTermios2) == 44);
constexpr unsigned long RsTcGets2 = _IOR('T', 0x2A, RsTermios2);
constexpr unsigned long RsTcSets2 = _IOW('T', 0x2B, RsTermios2);
// Takes the place of a speed constant in the CBAUD bits and makes the kernel use c_ospeed; the
// same bits shifted by RsIbShift do so for the input rate.
constexpr tcflag_t RsBother = 0010000;
constexpr int RsIbShift = 16;

// Owns the descriptor; FFd is -1 while closed, and the calls then do nothing or return 0 or false.
// Failures show as a false or negative result with the reason in errno, and refusals by Apply also
// leave a text in FErrText.
class TTermiosPort final : public TKRingSerialPort {
public:
    ~TTermiosPort() override { Close(); }
    bool Open(const std::string& Path, const TKRingLineSettings& Settings, std::string& Err) override
    {
        Close();
        // O_NONBLOCK keeps the open from waiting for a carrier and makes later reads and writes
        // return at once; O_NOCTTY keeps the line from becoming the controlling terminal, whose
        // hangup would signal the process.
        const int fd = ::open(Path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC | O_NONBLOCK);
        if (fd < 0) {
            Err = std::strerror(errno);
            return false;
        }
        // Not shared, like a COM port.
        if (flock(fd, LOCK_EX | LOCK_NB) != 0) {
            // Read before the close, which may change errno.
            Err = std::strerror(errno);
            ::close(fd);
            return false;
        }
        // Apply works on FFd, so it is set first; if Apply fails, Close gives up the descriptor
        // and with it the lock.
        FFd = fd;
        if (!Apply(Settings)) {
            Err = !FErrText.empty() ? FErrText : std::strerror(errno ? errno : EINVAL);
            Close();
            return false;
        }
        return true;
    }
    void Close() override
    {
        if (FFd >= 0)
            ::close(FFd);
        FFd = -1;
    }
    bool IsOpen() const override { return FFd >= 0; }
    int Fd() const override { return FFd; }
    // Starts from the port's present state, makes it raw and then lays the settings over it. The
    // combinations are checked before tcsetattr, so a refused one leaves the port as it was. A
    // free rate is tried after that, when the other settings are already in force.
    bool Apply(const TKRingLineSettings& S) override
    {
        FErrText.clear();
        termios t{};
        if (FFd < 0 || tcgetattr(FFd, &t) != 0)
            return false;
        cfmakeraw(&t);
        const speed_t sp = RsSpeed(S.BaudRate);
        // The data bits are checked by hand because the flag choice below would turn any other
        // number into 8 bits.
        if (S.DataBits < 5 || S.DataBits > 8)
            return Refuse(fmt::sprintf("%d data bits", int(S.DataBits)));
        if (S.StopBits == StopBitOne5 && S.DataBits != 5)
            return Refuse("1.5 stop bits only with 5 data bits");
        if (S.StopBits == StopBitTwo && S.DataBits == 5)
            return Refuse("2 stop bits not with 5 data bits");
        // A free rate goes in after the rest; the constant is only a stand-in until then.
        cfsetispeed(&t, sp == B0 ? B38400 : sp);
        cfsetospeed(&t, sp == B0 ? B38400 : sp);
        t.c_cflag &= ~tcflag_t(CSIZE | PARENB | PARODD | CMSPAR | CSTOPB | CRTSCTS);
        // CLOCAL makes the driver ignore the carrier line, so a missing carrier neither blocks nor
        // hangs up the port; CREAD switches the receiver on.
        t.c_cflag |= CLOCAL | CREAD;
        t.c_cflag |= S.DataBits == 5 ? CS5 : S.DataBits == 6 ? CS6 : S.DataBits == 7 ? CS7 : CS8;
        switch (S.Parity) {
        case ParityNone: break;
        case ParityOdd: t.c_cflag |= PARENB | PARODD; break;
        case ParityEven: t.c_cflag |= PARENB; break;
        // With CMSPAR the parity bit is constant: PARODD then selects mark (1), its absence space
        // (0).
        case ParityMark: t.c_cflag |= PARENB | CMSPAR | PARODD; break;
        case ParitySpace: t.c_cflag |= PARENB | CMSPAR; break;
        }
        if (S.StopBits != StopBitOne)
            t.c_cflag |= CSTOPB;  // with 5 data bits the UART sends 1.5
        t.c_iflag &= ~tcflag_t(IXON | IXOFF | IXANY);
        if (S.Handshake == THandshake::RTS_CTS)
            t.c_cflag |= CRTSCTS;
        if (S.Handshake == THandshake::Xon_Xoff) {
            t.c_iflag |= IXON | IXOFF;
            t.c_cc[VSTART] = 17;
            t.c_cc[VSTOP] = 19;
        }
        // A read returns at once with what is there, also with nothing.
        t.c_cc[VMIN] = 0;
        t.c_cc[VTIME] = 0;
        if (tcsetattr(FFd, TCSANOW, &t) != 0)
            return false;
        if (sp == B0 && !SetFreeRate(CBaudRateTab[S.BaudRate]))
            return false;
        // With RTS/CTS the driver moves RTS itself, and with DTR/DSR TRS232Main holds DTR, so the
        // stored level is set only on a line no handshake uses.
        if (S.Handshake != THandshake::RTS_CTS)
            SetRTS(S.RTS == SignalOn);
        if (S.Handshake != THandshake::DTR_DSR)
            SetDTR(S.DTR == SignalOn);
        return true;
    }
    // Returns the bytes taken, which may be fewer than given, or -1 with errno set; a full send
    // queue gives EAGAIN.
    long Write(std::string_view B) override { return FFd < 0 ? 0 : long(::write(FFd, B.data(), B.size())); }
    long Read(char* Buf, size_t Len) override { return FFd < 0 ? 0 : long(::read(FFd, Buf, Len)); }
    int Waiting() const override
    {
        int n = 0;
        return FFd >= 0 && ioctl(FFd, FIONREAD, &n) == 0 ? n : 0;
    }
    void Purge() override { Flush(true, true); }
    void Flush(bool Rx, bool Tx) override
    {
        if (FFd >= 0 && (Rx || Tx))
            tcflush(FFd, Rx && Tx ? TCIOFLUSH : Rx ? TCIFLUSH : TCOFLUSH);
    }
    int OutWaiting() const override
    {
        int n = 0;
        return FFd >= 0 && ioctl(FFd, TIOCOUTQ, &n) == 0 ? n : 0;
    }
    void Drain(uint32_t MaxMs) override
    {
        // Bounded: a line held by flow control must not hold the close.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(MaxMs);
        // Looks at the send queue every half millisecond until it is empty or the time is up;
        // bytes may still be left afterwards.
        while (OutWaiting() > 0 && std::chrono::steady_clock::now() < end)
            std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
    std::string LastError() const override { return FErrText; }
    // The counters run on in the driver and are not reset by reading, so a caller has to compare
    // two readings. E stays untouched when the driver has no such counters.
    bool LineErrors(TKRingLineErrors& E) const override
    {
        serial_icounter_struct c{};
        if (FFd < 0 || ioctl(FFd, TIOCGICOUNT, &c) != 0)
            return false;
        E = TKRingLineErrors{uint32_t(c.frame), uint32_t(c.overrun), uint32_t(c.parity), uint32_t(c.brk),
                             uint32_t(c.buf_overrun)};
        return true;
    }
    bool Line(TKRingModemLine L) const override
    {
        int st = 0;
        if (FFd < 0 || ioctl(FFd, TIOCMGET, &st) != 0)
            return false;  // a pseudo-terminal has no modem lines
        switch (L) {
        case TKRingModemLine::CTS: return st & TIOCM_CTS;
        case TKRingModemLine::DSR: return st & TIOCM_DSR;
        case TKRingModemLine::CD: return st & TIOCM_CD;
        case TKRingModemLine::RING: return st & TIOCM_RI;
        }
        return false;
    }
    void SetRTS(bool On) override { SetBit(TIOCM_RTS, On); }
    void SetDTR(bool On) override { SetBit(TIOCM_DTR, On); }

private:
    // Always returns false, so a caller can refuse in one statement; errno is set because Open and
    // ApplySettings turn it into an error number or text.
    bool Refuse(std::string Why)
    {
        FErrText = std::move(Why);
        errno = EINVAL;
        return false;
    }
    bool SetFreeRate(uint32_t Rate)
    {
        RsTermios2 t2{};
        if (ioctl(FFd, RsTcGets2, &t2) != 0)
            return Refuse(fmt::sprintf("%u baud: %s", Rate, std::strerror(errno)));
        // Both the output and the input rate bits have to be emptied first, or an old constant
        // would mix with RsBother.
        t2.c_cflag &= ~tcflag_t(CBAUD | (CBAUD << RsIbShift));
        t2.c_cflag |= RsBother | (RsBother << RsIbShift);
        t2.c_ispeed = t2.c_ospeed = Rate;
        // The rate is read back, as a driver may accept the call and choose a neighbouring rate;
        // only an exact match counts as success.
        if (ioctl(FFd, RsTcSets2, &t2) != 0 || KRingTtySpeed(FFd) != Rate)
            return Refuse(fmt::sprintf("%u baud: the port does not take this rate", Rate));
        return true;
    }
    std::string FErrText;
    void SetBit(int bit, bool on)
    {
        if (FFd >= 0)
            ioctl(FFd, on ? TIOCMBIS : TIOCMBIC, &bit);
    }
    int FFd = -1;
};

int64_t RsMsBetween(int64_t a, int64_t b) { return b - a; }

} // namespace rs232main_detail

using namespace rs232main_detail;

std::unique_ptr<TKRingSerialPort> MakeTermiosPort() { return std::make_unique<TTermiosPort>(); }

// Gives the output rate the kernel holds, or 0 for a closed descriptor or one that does not answer
// the request.
uint32_t KRingTtySpeed(int Fd)
{
    RsTermios2 t2{};
    return Fd >= 0 && ioctl(Fd, RsTcGets2, &t2) == 0 ? t2.c_ospeed : 0;
}

// The position in the text table is taken as the enum value, so table and enum must keep the same
// order. That holds for the three conversions below as well.
std::optional<TBaudRate> StrToBaudRate(std::string_view ss)
{
    const int i = PosFromArray(CBaudRate, ss);
    return i < 0 ? std::nullopt : std::optional<TBaudRate>(TBaudRate(i));
}
std::optional<TParity> StrToParity(std::string_view ss)
{
    const int i = PosFromArray(CParity, ss);
    return i < 0 ? std::nullopt : std::optional<TParity>(TParity(i));
}
std::optional<TStopBits> StrToStopBits(std::string_view ss)
{
    const int i = PosFromArray(CStopBits, ss);
    return i < 0 ? std::nullopt : std::optional<TStopBits>(TStopBits(i));
}
std::optional<THandshake> StrToHandShake(std::string_view ss)
{
    const int i = PosFromArray(CHandshake, ss);
    return i < 0 ? std::nullopt : std::optional<THandshake>(THandshake(i));
}

// The callbacks and the engine hold this object's address, so it must stay in place while it
// lives. A client's command enters through CmdToRS232TCP, and when a client goes its waiting
// commands are removed from the engine.
TRS232Main::TRS232Main(TKRingClock& Clock, std::unique_ptr<TKRingSerialPort> Port)
    : FClock(Clock), FPort(std::move(Port)), FEng(*this, FSvrSock, Clock, "RS0")
{
    FEng.Mode = TKRingEngineMode{false, true, true, false, false, true};
    FSvrSock.SetClock(&Clock);
    FSvrSock.OnCmdToRS232 = [this](const void* s, TKRingHdl h, bool q, const std::string& d) {
        return CmdToRS232TCP(s, h, q, d);
    };
    FSvrSock.OnFreeByHdl = [this](const void*, TKRingHdl h, int) { FEng.RemoveUnusedItms(h); };
    FSvrSock.OnCmdsOfHdl = [this](TKRingHdl h) { return FEng.Waiting(h); };
    FEng.OnErrMessage = [this](const void*, const TKRingLogMsg& m) {
        if (OnErrMessage)
            OnErrMessage(this, m);
    };
    // Counted from now, so the first reopen attempt comes after the full interval.
    FLastReOpen = FDTService = FClock.MonoMs();
    ApplySettings();
}

TRS232Main::~TRS232Main()
{
    // Cleared first, so messages caused by ClosePort no longer reach the owner.
    OnErrMessage = nullptr;
    ClosePort();
}

template <class... A>
void TRS232Main::Log(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    // Asked before formatting, so a message that is filtered out costs no text building.
    if (FEng.LogPasses(Err))
        FEng.MessageToLog(std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err);
}

template <class... A>
void TRS232Main::ErrMessage(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    if (!OnErrMessage)
        return;
    // Goes straight to the handler, past the engine's log filter. A failing format or handler is
    // swallowed, so that reporting cannot break off the opening of a port.
    try {
        OnErrMessage(this, TKRingLogMsg{std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err});
    } catch (...) {
    }
}

std::string TRS232Main::fmt_PortName(int PortNr) { return fmt::sprintf(std::string(CPortStr[PortNr >= 10]), PortNr); }

std::string TRS232Main::PortPath(int PortNr) const
{
    const auto it = PortPaths.find(PortNr);
    // An entry in PortPaths wins; otherwise the number goes into the pattern, so "/dev/ttyS%d"
    // makes /dev/ttyS3 from 3.
    return it != PortPaths.end() ? it->second : fmt::sprintf(PortPathFmt, PortNr);
}

std::string TRS232Main::Ident() const { return fmt::sprintf("RS%d", FParamPort); }

std::string TRS232Main::LastErrMsg() const { return FLstErrMsg; }

// The purge comes first so the cancel does not queue behind old output. FParamPort is kept, which
// lets Reconnect or the service check open the same port again.
void TRS232Main::ClosePort()
{
    Log(errStat, "Close_Hdl=%u", unsigned(FPort->Fd() < 0 ? 0 : FPort->Fd()));
    if (FPort->IsOpen()) {
        FPort->Purge();
        FPort->Write(CpCanCr);
        // The cancel must leave the line before the port closes.
        FPort->Drain(5);
        FPort->Close();
    }
    FValidPort = 0;
}

// Port 0, or the port that is already open, only closes. Any other call closes what is open and
// opens PortNr with the stored settings; the outcome shows in FValidPort, and FLstErrInt and
// FLstErrMsg hold the reason of a failure.
void TRS232Main::SetRSPort(int PortNr)
{
    if (PortNr == 0 || (PortNr == FParamPort && FValidPort != 0)) {
        ClosePort();
        FLstErrInt = 0;
        return;
    }
    Log(errStat, "Open_Port=%u", unsigned(PortNr));
    FValidPort = 0;
    FParamPort = PortNr;
    FEng.SetIdent(Ident());
    ClosePort();
    const std::string name = fmt_PortName(PortNr);
    const std::string path = PortPath(PortNr);
    Log(errStat, "Setting=%s_%s", name, fmt::sprintf("%s,N,8,1", CBaudRate[FSet.BaudRate]));
    std::string err;
    // Cleared so that an old error is not taken for this one; a failure that sets no errno is
    // recorded as EIO.
    errno = 0;
    if (FPort->Open(path, FSet, err)) {
        FValidPort = PortNr;
        FLstErrInt = 0;
        FLstErrMsg.clear();
        FReadBufferSize = FWriteBufferSize = 50;
        Log(errStat, "ComPort=%d Hdl=%u", PortNr, unsigned(FPort->Fd()));
        // The first reading is the base for WatchPort, so a line already on at opening is not
        // reported as a change.
        FLastLines = ReadLines();
        // Emptied first because LineErrors leaves it alone on a port without counters.
        FLastErrs = {};
        FPort->LineErrors(FLastErrs);
        FTxPending = false;
        FDsrOut.clear();
        // The handshake drives DTR: on while the port is open.
        if (FSet.Handshake == THandshake::DTR_DSR)
            FPort->SetDTR(true);
    } else {
        FLstErrInt = errno ? errno : EIO;
        FLstErrMsg = err;
        Log(errStat, "LastErr=%d SysErrMsg=%s", FLstErrInt, FLstErrMsg);
    }
    ErrMessage(errCrit, "%s_%s: COM%d", Ident(), "Connect", FValidPort);
}

// Like the setters below, does nothing when the value is unchanged. While the port is closed the
// value is only stored and takes effect at the next open, so setting up before SetRSPort costs no
// port access.
void TRS232Main::SetBaudrate(TBaudRate V)
{
    if (FSet.BaudRate == V)
        return;
    FSet.BaudRate = V;
    ApplySettings();
}
void TRS232Main::SetParity(TParity V)
{
    if (FSet.Parity == V)
        return;
    FSet.Parity = V;
    ApplySettings();
}
void TRS232Main::SetDataBits(uint8_t V)
{
    if (FSet.DataBits == V)
        return;
    FSet.DataBits = V;
    ApplySettings();
}
void TRS232Main::SetStopBits(TStopBits V)
{
    if (FSet.StopBits == V)
        return;
    FSet.StopBits = V;
    ApplySettings();
}
void TRS232Main::SetHandShake(THandshake V)
{
    if (FSet.Handshake == V)
        return;
    FSet.Handshake = V;
    ApplySettings();
}
// The level is stored even while the handshake owns the line, and Apply sets it once another
// handshake is chosen. SetDTRLine does the same for DTR.
void TRS232Main::SetRTSLine(TSignalStat V)
{
    FSet.RTS = V;
    if (FValidPort && FSet.Handshake != THandshake::RTS_CTS)
        FPort->SetRTS(V == SignalOn);
}
void TRS232Main::SetDTRLine(TSignalStat V)
{
    FSet.DTR = V;
    if (FValidPort && FSet.Handshake != THandshake::DTR_DSR)
        FPort->SetDTR(V == SignalOn);
}

// The rate of the dialled connection, which may be slower than the port; 0 takes the limit away.
void TRS232Main::SetCallBaud(uint32_t Baud)
{
    FCallBaud = Baud;
    SetLineRate();
}

void TRS232Main::SetLineRate()
{
    // Start bit, data bits, parity bit, stop bits (1.5 counted as 2).
    const uint32_t bits = 1 + FSet.DataBits + (FSet.Parity != ParityNone ? 1 : 0) + (FSet.StopBits == StopBitOne ? 1 : 2);
    // With 8 data bits, no parity and 1 stop bit a byte takes 10 bits: 115200 baud give 11520
    // bytes per second, with a call rate of 9600 only 960. The result is held to at least 1.
    const uint32_t port = CBaudRateTab[FSet.BaudRate];
    const uint32_t baud = FCallBaud > 0 ? std::min(port, FCallBaud) : port;
    FEng.LineBytesPerSec = std::max<uint32_t>(baud / bits, 1);
}

void TRS232Main::ApplySettings()
{
    SetLineRate();
    // Apply sets DTR only when the handshake does not use it, so it is switched on here.
    if (FValidPort && FPort->Apply(FSet)) {
        if (FSet.Handshake == THandshake::DTR_DSR)
            FPort->SetDTR(true);
        else
            FlushDsrOut();  // no longer held by DSR
        return;
    }
    if (!FValidPort)
        return;
    // Reached when an open port refused the settings. The port stays open; the refusal's own text
    // is preferred to the general one of errno.
    FLstErrInt = errno ? errno : EINVAL;
    FLstErrMsg = !FPort->LastError().empty() ? FPort->LastError() : std::string(std::strerror(FLstErrInt));
    Log(errCrit, "LastErr=%d SysErrMsg=%s", FLstErrInt, FLstErrMsg);
}

void TRS232Main::SetReadBufferSize(uint32_t V)
{
    if (V == FReadBufferSize)
        return;
    FReadBufferSize = V;
    SetRSPort(FParamPort);
}

void TRS232Main::SetWriteBufferSize(uint32_t V)
{
    if (V == FWriteBufferSize)
        return;
    FWriteBufferSize = V;
    SetRSPort(FParamPort);
}

uint32_t TRS232Main::WriteData(const void* Data, uint32_t Len)
{
    if (!FValidPort || Len == 0)
        return 0;
    if (FSet.Handshake == THandshake::DTR_DSR) {
        // Older bytes leave the queue first, so only what goes beyond them counts for this call:
        // with 10 waiting, 5 new and 12 sent, the result is 2. The rest stays queued for Poll.
        const size_t before = FDsrOut.size();
        FDsrOut.append(static_cast<const char*>(Data), Len);
        const size_t gone = FlushDsrOut();
        return uint32_t(gone > before ? gone - before : 0);
    }
    const long n = FPort->Write(std::string_view(static_cast<const char*>(Data), Len));
    if (n < 0) {
        // A full send queue is no error; the caller just gets 0 and FLstErrInt keeps its value.
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            FLstErrInt = errno;
        return 0;
    }
    FTxPending = FTxPending || n > 0;
    return uint32_t(n);
}

// 0 means nothing there, port closed or a read error; only the error changes FLstErrInt.
uint32_t TRS232Main::ReadData(void* Data, uint32_t Len)
{
    if (!FValidPort || Len == 0)
        return 0;
    const long n = FPort->Read(static_cast<char*>(Data), Len);
    if (n < 0) {
        if (errno != EAGAIN && errno != EWOULDBLOCK)
            FLstErrInt = errno;
        return 0;
    }
    return uint32_t(n);
}

int TRS232Main::ReadFlush()
{
    if (FValidPort)
        FPort->Flush(true, false);
    return FLstErrInt;
}

int TRS232Main::WriteFlush()
{
    // Output held for DSR has not reached the driver yet, so it has to be dropped separately.
    FDsrOut.clear();
    FDsrSince = 0;
    if (FValidPort)
        FPort->Flush(false, true);
    return FLstErrInt;
}

uint32_t TRS232Main::GetReceiveCount() const { return FValidPort ? uint32_t(std::max(FPort->Waiting(), 0)) : 0; }
uint32_t TRS232Main::GetSendCount() const { return FValidPort ? uint32_t(std::max(FPort->OutWaiting(), 0)) : 0; }

// Unlike SetRTSLine this does not change the stored level, which comes back with the next Apply.
// DataTerminalReady does the same for DTR.
void TRS232Main::RequestToSend(TSignalStat Status)
{
    if (FValidPort && FSet.Handshake != THandshake::RTS_CTS)
        FPort->SetRTS(Status == SignalOn);
}

void TRS232Main::DataTerminalReady(TSignalStat Status)
{
    if (FValidPort && FSet.Handshake != THandshake::DTR_DSR)
        FPort->SetDTR(Status == SignalOn);
}

// Like the three getters below, reports off for a closed port and for a line that cannot be read.
TSignalStat TRS232Main::GetCTS() const { return FValidPort && FPort->Line(TKRingModemLine::CTS) ? SignalOn : SignalOff; }
TSignalStat TRS232Main::GetDSR() const { return FValidPort && FPort->Line(TKRingModemLine::DSR) ? SignalOn : SignalOff; }
TSignalStat TRS232Main::GetCD() const { return FValidPort && FPort->Line(TKRingModemLine::CD) ? SignalOn : SignalOff; }
TSignalStat TRS232Main::GetRING() const { return FValidPort && FPort->Line(TKRingModemLine::RING) ? SignalOn : SignalOff; }

uint32_t KRingEventMask(TSeriellEventSet Set)
{
    // Bit i of the set selects entry i, so a set of 6 (bits 1 and 2) gives CEvCTS | CEvDSR. Entry
    // 6 is 0 and adds nothing.
    static constexpr std::array<uint32_t, 8> ev = {64, CEvCTS, CEvDSR, 128, CEvRING, CEvCD, 0, 4};
    uint32_t m = 0;
    for (size_t i = 0; i < ev.size(); ++i)
        if (Set & (TSeriellEventSet(1) << i))
            m |= ev[i];
    return m;
}

void TRS232Main::SetCommEvents(TSeriellEventSet Set)
{
    if (Set == FEvtMsk)
        return;
    FEvtMsk = Set;
    FEventMask = KRingEventMask(Set);
    // Taken again with the new mask: a line not watched before was recorded as off and would
    // otherwise show up as a change.
    FLastLines = ReadLines();
    FPort->LineErrors(FLastErrs);
}

// Only lines in FEventMask are asked for; the others read as off. Results are therefore comparable
// only as long as the mask stays the same.
uint32_t TRS232Main::ReadLines() const
{
    if (!FValidPort)
        return 0;
    uint32_t l = 0;
    if ((FEventMask & CEvCTS) && FPort->Line(TKRingModemLine::CTS))
        l |= CEvCTS;
    if ((FEventMask & CEvDSR) && FPort->Line(TKRingModemLine::DSR))
        l |= CEvDSR;
    if ((FEventMask & CEvCD) && FPort->Line(TKRingModemLine::CD))
        l |= CEvCD;
    if ((FEventMask & CEvRING) && FPort->Line(TKRingModemLine::RING))
        l |= CEvRING;
    return l;
}

// A port has no events for its lines, errors and send queue here: they are read each turn and
// compared with the last reading.
void TRS232Main::WatchPort()
{
    if (!FValidPort)
        return;
    // FTxPending is set when bytes are written and cleared here, so an emptied queue is reported
    // once and not on each turn.
    if (FTxPending && FPort->OutWaiting() == 0) {
        FTxPending = false;
        if (FEventMask & CEvTransmit)
            DoTransmit(0);
    }
    uint32_t changed = 0;
    if (FEventMask & (CEvCTS | CEvDSR | CEvCD | CEvRING)) {
        const uint32_t now = ReadLines();
        // XOR finds lines that differ from the last reading in either direction. RING is taken out
        // and added again only when it goes from off to on, so one ring counts once.
        changed = (now ^ FLastLines) & ~CEvRING;
        if ((now & CEvRING) && !(FLastLines & CEvRING))
            changed |= CEvRING;  // a ring is its rising edge
        FLastLines = now;
    }
    TKRingLineErrors e;
    if ((FEventMask & (CEvError | CEvBreak)) && FPort->LineErrors(e)) {
        // The error flags as the port reports them: receive queue overrun 1, overrun 2, parity 4,
        // framing 8, break 16.
        uint32_t flags = 0;
        // Compared for inequality, so a counter that wraps round still counts as a change. Several
        // errors between two turns show as one flag.
        flags |= e.BufOverrun != FLastErrs.BufOverrun ? 1 : 0;
        flags |= e.Overrun != FLastErrs.Overrun ? 2 : 0;
        flags |= e.Parity != FLastErrs.Parity ? 4 : 0;
        flags |= e.Frame != FLastErrs.Frame ? 8 : 0;
        flags |= e.Brk != FLastErrs.Brk ? 16 : 0;
        FLastErrs = e;
        if ((flags & 15) && (FEventMask & CEvError))
            changed |= CEvError;
        if ((flags & 16) && (FEventMask & CEvBreak))
            changed |= CEvBreak;
        // Written before DoEvent, which puts the flags into its log line.
        FErrFlags = flags;
    }
    if (changed)
        DoEvent(changed);
}

// Each call counts as one event, however many bits are set. Changes of CTS, DSR and CD have no
// further effect here.
void TRS232Main::DoEvent(uint32_t EventMask)
{
    ++FEvtCnt;
    if ((EventMask & CEvRING) && OnRING)
        AnswerRings();
    if (EventMask & CEvError)
        Log(errCrit, "%s_RSEvt=%u", "ERROR", FErrFlags);
}

void TRS232Main::DoTransmit(uint32_t Count)
{
    if (OnTransmit)
        OnTransmit(this, Count);
}

void TRS232Main::SetMemBufLen(int Value) { FBuffLen = std::clamp(Value, 1024, 32768); }

// --- transport ---

size_t TRS232Main::FlushDsrOut()
{
    // Counts the bytes the port took from the queue under DTR/DSR; whatever is left waits for the
    // next call.
    size_t gone = 0;
    if (FSet.Handshake != THandshake::DTR_DSR) {
        // The handshake was switched off while output waited: it goes now.
        if (!FDsrOut.empty() && FValidPort)
            FPort->Write(FDsrOut);
        FDsrOut.clear();
        return gone;
    }
    const int64_t now = FClock.MonoMs();
    while (!FDsrOut.empty() && FValidPort) {
        // DSR read before each chunk: the device holds the output by dropping it.
        if (!FPort->Line(TKRingModemLine::DSR)) {
            // 0 means no wait is running. The clock starts when DSR is first found off; after more
            // than CKRingDsrWaitMs the whole queue is dropped, so a switched-off device cannot
            // hold stale commands for ever.
            if (FDsrSince == 0) {
                FDsrSince = now;
            } else if (now - FDsrSince > CKRingDsrWaitMs) {
                Log(errCrit, "%s_DSR=OFF: %dms LEN=%d", "ERROR", int(now - FDsrSince), int(FDsrOut.size()));
                FDsrOut.clear();
                FDsrSince = 0;
            }
            return gone;
        }
        // DSR is on, so a later drop starts a new wait.
        FDsrSince = 0;
        // One chunk at a time bounds what still goes out after the device drops DSR.
        const long n = FPort->Write(std::string_view(FDsrOut).substr(0, CKRingDsrChunk));
        if (n <= 0) {
            // A real error drops the queue; a full send queue keeps it for the next turn.
            if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK) {
                FLstErrInt = errno;
                FDsrOut.clear();
            }
            return gone;
        }
        FDsrOut.erase(0, size_t(n));
        gone += size_t(n);
        FTxPending = true;
    }
    return gone;
}

// Returns only when all bytes are with the driver, and throws otherwise. With DTR/DSR it returns
// at once instead, and the bytes may still be waiting in FDsrOut.
void TRS232Main::Write(std::string_view Bytes)
{
    if (FSet.Handshake == THandshake::DTR_DSR) {
        // Held while DSR is off; Poll sends the rest as it comes on.
        FDsrOut.append(Bytes);
        FlushDsrOut();
        return;
    }
    size_t done = 0;
    // Each write attempt uses up a turn, and a turn without progress waits up to 10 ms for room: a
    // port that takes nothing gives up after about 2 seconds.
    for (int turns = 0; FValidPort && done < Bytes.size() && turns < 200; ++turns) {
        const long n = FPort->Write(Bytes.substr(done));
        if (n > 0) {
            done += size_t(n);
            FTxPending = true;
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw std::runtime_error(std::strerror(errno));
        pollfd p{FPort->Fd(), POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    // Also reached when the port is closed, since the loop then does not run; an empty text
    // passes.
    if (done < Bytes.size())
        throw std::runtime_error("port does not take the frame");
}

// Drops what is waiting in both directions, the output held for DSR included.
void TRS232Main::Flush()
{
    FDsrOut.clear();
    FDsrSince = 0;
    if (FValidPort)
        FPort->Purge();
}

void TRS232Main::Close()
{
    // A command given up: the port closes and the periodic check reopens it.
    SetRSPort(0);
    // Tells the clients that the line is gone; Reconnect sends CpSTX once it is back.
    MsgToAllClients(CpETX);
}

void TRS232Main::Reconnect()
{
    if (FValidPort != 0)
        return;  // open (a dial-up link waiting for its connection): nothing to reopen
    const int64_t dt = FClock.MonoMs();
    // At most one attempt in 25 seconds, counted from the last one.
    if (RsMsBetween(FLastReOpen, dt) <= 25000)
        return;
    const int64_t p = FLastReOpen;
    // Moved on before the client check, so a skipped attempt also starts a new interval.
    FLastReOpen = dt;
    const int cli = FSvrSock.ClientCount();
    if (cli == 0) {
        Log(errStat, "%s_Skip: CliCnt=%d", "REOPEN", 0);
        return;
    }
    // The time since the last attempt is added as outage in milliseconds; StatusString shows it in
    // seconds.
    FErrTime += RsMsBetween(p, dt);
    SetRSPort(FParamPort);
    if (FValidPort) {
        Log(errStat, "%s_%s: COM%d", "REOPEN", "TIMEOUT", FValidPort);
        MsgToAllClients(CpSTX);
        // Commands that queued up while the port was closed start moving again here.
        FEng.SendNxtCmdToKRing();
    } else {
        Log(errCrit, "%s_%s: COM%d %d/%s", "ERROR", "TIMEOUT", FValidPort, FLstErrInt, FLstErrMsg);
    }
}

void TRS232Main::Poll(int TimeoutMs)
{
    if (FValidPort) {
        pollfd p{FPort->Fd(), POLLIN, 0};
        // The port is asked without waiting; the turn's only intended pause is the socket poll at
        // the end. Bytes that arrive during that pause are read on the next turn, so TimeoutMs
        // bounds how late they are seen.
        if (::poll(&p, 1, 0) > 0 && (p.revents & POLLIN))
            DoReceive(FPort->Waiting());
    }
    WatchPort();
    if (!FDsrOut.empty())
        FlushDsrOut();
    if (FValidPort)
        FEng.SendWhenSettled();
    FSvrSock.Poll(TimeoutMs);
}

// A set OnReceive replaces the normal path: the bytes stay unread in the port, and the handler has
// to fetch them with ReadData.
void TRS232Main::DoReceive(int Count)
{
    if (OnReceive)
        OnReceive(this, uint32_t(std::max(Count, 0)));
    else
        DataReceive(Count);
}

void TRS232Main::DataReceive(int Count)
{
    if (Count <= 0)
        return;
    // A backlog this large means the answer can no longer be trusted to one exchange, so the
    // engine's receive state is reset and its command cancelled before the port is emptied.
    if (Count >= FBuffLen) {
        FEng.ResetReceive();
        FEng.ClearAndWait("BUFF-ERR");
        Log(errCrit, "%s_%s -> BufLen=%d>%d", "ERROR", "OVERFLOW", Count, FBuffLen);
        // Not read: dropped, also when the cancel was throttled, so the port does not stay readable.
        FPort->Purge();
        return;
    }
    std::string buf(size_t(Count), '\0');
    const long n = FPort->Read(buf.data(), buf.size());
    if (n <= 0)
        return;
    // The port drops received zero bytes (a break or a framing error gives one), as the driver
    // does with its null stripping: the rest of the chunk stays.
    buf.resize(size_t(n));
    // A chunk of nothing but zero bytes ends up empty and is not passed on. TKRingReader cuts a
    // chunk at its first NUL, so one left in would cost the bytes behind it.
    buf.erase(std::remove(buf.begin(), buf.end(), '\0'), buf.end());
    if (!buf.empty())
        FEng.CliSockRead(buf);
}

// --- client lines ---

int TRS232Main::CmdToRS232TCP(const void*, TKRingHdl Hdl, bool Quorel, const std::string& Data)
{
    // The control pair is looked for at index 1, behind one leading byte, and the payload starts
    // at index 3. Both control commands return 0 and do not reach the engine.
    if (Data.find("\x1B\x02") == 1) {
        // Only digits and "," reach the dial string, so a client cannot add modem commands.
        std::string rest = Data.size() > 3 ? Data.substr(3) : std::string();
        // The part before the semicolon is the prefix, the part behind it the number: "0,;12-34"
        // gives "0," and "1234". Without a semicolon the number is empty.
        const size_t semi = rest.find(';');
        const std::string pre = semi == std::string::npos ? rest : rest.substr(0, semi);
        std::string digits;
        for (char c : semi == std::string::npos ? std::string() : rest.substr(semi + 1))
            if ((c >= '0' && c <= '9') || c == ',')
                digits += c;
        std::string preDigits;
        for (char c : pre)
            if ((c >= '0' && c <= '9') || c == ',')
                preDigits += c;
        if (OnSetDialItem)
            OnSetDialItem("STRANGER", preDigits, digits);
        return 0;
    }
    if (Data.find("\x1B\x04") == 1) {
        const int cli = FSvrSock.ClientCount();
        // Offline (dialling) the dialling stops whoever asks; a standing connection is hung up
        // only for its one client.
        if (DialOffLine() || cli == 1) {
            if (OnDoHangup)
                OnDoHangup("From_Client");
        } else {
            Log(errLog, "Hangup_Skipped=%d", cli);
        }
        return 0;
    }
    return FEng.CmdToRS232TCP(this, Hdl, Quorel, Data);
}

void TRS232Main::MsgToAllClients(std::string_view Msg)
{
    // Logging or sending can lead back here; the nested call is dropped instead of starting a
    // second round over the clients.
    if (FInCliMsg)
        return;
    FInCliMsg = true;
    Log(errStat, "RSMsgToAllCli_%d: %s", FSvrSock.ClientCount(), Msg);
    FSvrSock.SendToAll(Msg);
    FInCliMsg = false;
}

// More than a getter: for a service link it also closes the port when no client is left and opens
// it when one appears, checked at most about once a second.
int TRS232Main::GetClientCnt()
{
    const int c = FSvrSock.ClientCount();
    const int64_t now = FClock.MonoMs();
    if (IsService && RsMsBetween(FDTService, now) > 1000) {
        FDTService = now;
        if (FValidPort && c == 0) {
            Log(errStat, "Service_%s_COM%d", "CLOSE", FValidPort);
            SetRSPort(0);
        } else if (!FValidPort && c > 0 && FParamPort) {
            // FValidPort is 0 here, so SetRSPort opens the port; with an open one the same call
            // would close it.
            Log(errStat, "Service_%s_COM%d CliCnt=%d", "REOPEN", FParamPort, c);
            SetRSPort(FParamPort);
        }
    }
    return c;
}

// The client count is fetched for its side effect, the opening and closing of a service port, and
// its value is not used.
bool TRS232Main::ChkRS232TimeOut()
{
    // virtual: a modem link adds its period dial check
    GetClientCnt();
    return FEng.ChkRS232TimeOut();
}

// --- texts ---

std::string TRS232Main::SeriSetup() const
{
    // A closed port shows its last error text instead of its settings, and Hint and StatusString
    // take that over.
    if (!FValidPort)
        return fmt::sprintf("COM%d_NotOpen: %s", FParamPort, FLstErrMsg);
    return fmt::sprintf("%s,%d,%s,%s,%s", CBaudRate[FSet.BaudRate], int(FSet.DataBits), CParity[FSet.Parity],
                        CStopBits[FSet.StopBits], CHandshake[size_t(FSet.Handshake)]);
}

std::string TRS232Main::Hint() const { return fmt::sprintf("%s=%s,%d // %s", Ident(), SeriSetup(), FEng.SvrPort, Comment); }

std::string TRS232Main::UDPStr() const
{
    return fmt::sprintf("COM%d,%d,%s,%d", FParamPort, FEng.SvrPort, Comment, FValidPort ? 1 : 0);
}

std::string TRS232Main::StatusStr() const
{
    // The same first four fields as UDPStr, followed by the sent, received and error counters, so
    // both texts can be read from the left alike.
    return fmt::sprintf("COM%d,%d,%s,%d,%u,%u,%u", FParamPort, FEng.SvrPort, Comment, FValidPort ? 1 : 0,
                        FEng.TransmitCnt(), FEng.ReceiveCnt(), ErrCount());
}

std::string TRS232Main::SetupStr() const
{
    // The first five fields stand in the order in which ParseRS232Setup reads them. The empty
    // texts and the 0 hold the places of fields without a value here, so the later ones keep their
    // position.
    return fmt::sprintf("%s=%s;%d;%s;%s;%s;%s;%d;%d;%s;%s;%s;%d // %s", Ident(), CBaudRate[FSet.BaudRate],
                        int(FSet.DataBits), CParity[FSet.Parity], CStopBits[FSet.StopBits],
                        CHandshake[size_t(FSet.Handshake)], "", FEng.SvrPort, 0, "", "", "",
                        int(FEng.TimeSyn().SynType), Comment);
}

std::string TRS232Main::StatusString() const
{
    // The byte counters are divided down to kB and the times from milliseconds to seconds, both
    // rounded down: 1023 bytes show as 0.
    return fmt::sprintf("%s [%s/%s] -> %s %s=%d [TRANSMIT=%d%s RECEIVE=%d%s ERR=%u/%u%s WAIT=%u%s RSEVT=%u]", Ident(),
                        CErrOK[FValidPort ? 1 : 0], FEng.LastTimeSync(), Hint(), "TIMESYNC",
                        int(FEng.TimeSyn().SynType), FEng.TransmitCnt() / 1024, "kB", FEng.ReceiveCnt() / 1024, "kB",
                        ErrCount(), FErrTime / 1000, "sec", FEng.SumWait() / 1000, "sec", FEvtCnt);
}

} // namespace mv
