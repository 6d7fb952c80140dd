// The serial port link of the gateway: a COM port (termios, behind an interface so tests can
// drive the modem lines a pseudo-terminal lacks) opened with its line settings, the bus command
// engine over it and the link's own gateway server. Client lines are queued as bus commands
// while the port is open; a command given up closes the port, and the periodic check reopens it
// after 25 s while clients are connected.
//
// The owner drives it with Poll (port data and server events) and calls ChkRS232TimeOut and
// ChkClientLst from its timer, all on one thread: poll takes the place of the event thread.
#pragma once

#include "KRINGServerSocket.h"
#include "KRingEngine.h"

#include <array>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

MV_ENUM(TBaudRate, uint8_t, B_110, B_300, B_600, B_1200, B_2400, B_4800, B_9600, B_14400, B_19200, B_38400, B_56000,
        B_57600, B_115200, B_230400, B_460800, B_921600);
MV_ENUM(TParity, uint8_t, ParityNone, ParityOdd, ParityEven, ParityMark, ParitySpace);
MV_ENUM(TStopBits, uint8_t, StopBitOne, StopBitOne5, StopBitTwo);
MV_ENUM(TSignalStat, uint8_t, SignalOn, SignalOff);
// Scoped: "Off" is too common a name for the namespace.
enum class THandshake : uint8_t { Off, Xon_Xoff, RTS_CTS, DTR_DSR };
MV_ENUM(TSeriellEvent, uint8_t, EvBreak, EvCTS, EvDSR, EvError, EvRING, EvCD, EvTxEmpty, EvTransmit);
// A set of TSeriellEvent, one bit each.
using TSeriellEventSet = uint32_t;
constexpr TSeriellEventSet KRingEv(TSeriellEvent E) { return TSeriellEventSet(1) << E; }
// Line events as the port reports them (send queue empty 4, CTS 8, DSR 16, carrier 32, break 64,
// line error 128, ring 256); EvTxEmpty has none.
inline constexpr uint32_t CEvTransmit = 4, CEvCTS = 8, CEvDSR = 16, CEvCD = 32, CEvBreak = 64, CEvError = 128,
                          CEvRING = 256;
uint32_t KRingEventMask(TSeriellEventSet Set);

inline constexpr std::array<std::string_view, 16> CBaudRate = {"110",   "300",   "600",    "1200",   "2400",  "4800",
                                                               "9600",  "14400", "19200",  "38400",  "56000", "57600",
                                                               "115200", "230400", "460800", "921600"};
inline constexpr std::array<uint32_t, 16> CBaudRateTab = {110,   300,   600,    1200,   2400,   4800,   9600,   14400,
                                                          19200, 38400, 56000, 57600, 115200, 230400, 460800, 921600};
inline constexpr std::array<std::string_view, 5> CParity = {"None", "Odd", "Even", "Mark", "Space"};
inline constexpr std::array<std::string_view, 3> CStopBits = {"1", "1.5", "2"};
inline constexpr std::array<std::string_view, 4> CHandshake = {"OFF", "XONXOFF", "RTSCTS", "DTRDSR"};
inline constexpr std::array<std::string_view, 2> CSignalStat = {"On", "Off"};
inline constexpr std::array<std::string_view, 2> CPortStr = {"COM%d", "\\\\.\\COM%d"};

// The setup texts read back: the entry whose text equals the trimmed text (case ignored), or
// nothing for a text no entry has.
std::optional<TBaudRate> StrToBaudRate(std::string_view ss);
std::optional<TParity> StrToParity(std::string_view ss);
std::optional<TStopBits> StrToStopBits(std::string_view ss);
std::optional<THandshake> StrToHandShake(std::string_view ss);

struct TKRingLineSettings {
    TBaudRate BaudRate = B_9600;
    uint8_t DataBits = 8;
    TParity Parity = ParityNone;
    TStopBits StopBits = StopBitOne;
    THandshake Handshake = THandshake::RTS_CTS;
    TSignalStat RTS = SignalOn;
    TSignalStat DTR = SignalOn;
};

enum class TKRingModemLine : uint8_t { CTS, DSR, CD, RING };

// Line error counters of a port since it was opened.
struct TKRingLineErrors {
    uint32_t Frame = 0, Overrun = 0, Parity = 0, Brk = 0, BufOverrun = 0;
};

// A serial port as the link uses it.
class TKRingSerialPort {
public:
    virtual ~TKRingSerialPort() = default;
    virtual bool Open(const std::string& Path, const TKRingLineSettings& Settings, std::string& Err) = 0;
    virtual void Close() = 0;
    virtual bool IsOpen() const = 0;
    virtual int Fd() const = 0;
    virtual bool Apply(const TKRingLineSettings& Settings) = 0;
    virtual long Write(std::string_view Bytes) = 0;
    virtual long Read(char* Buf, size_t Len) = 0;
    virtual int Waiting() const = 0;
    virtual void Purge() = 0;
    // Discards the receive and/or the send queue.
    virtual void Flush(bool Rx, bool Tx)
    {
        if (Rx || Tx)
            Purge();
    }
    // Bytes still in the send queue.
    virtual int OutWaiting() const { return 0; }
    // Waits until the send queue is empty, at most MaxMs.
    virtual void Drain(uint32_t MaxMs) { (void)MaxMs; }
    // The port's line error counters; false when the driver keeps none (a pseudo-terminal).
    virtual bool LineErrors(TKRingLineErrors&) const { return false; }
    // Why the last Open or Apply failed, when the port has its own words for it.
    virtual std::string LastError() const { return {}; }
    // Modem status lines; a port without them reports them off.
    virtual bool Line(TKRingModemLine L) const = 0;
    virtual void SetRTS(bool On) = 0;
    virtual void SetDTR(bool On) = 0;
};

// The port on POSIX termios; the descriptor is owned. Rates without a termios constant (14400,
// 56000) are set as such where the driver takes them; 1.5 stop bits only with 5 data bits, and
// 2 stop bits not with 5 (a UART sends 1.5 there): other combinations are refused.
std::unique_ptr<TKRingSerialPort> MakeTermiosPort();
// The output rate a terminal runs at (0 when it cannot be read).
uint32_t KRingTtySpeed(int Fd);

// The DTR/DSR handshake, which termios lacks, done by the link: DTR on while the port is open,
// output only while DSR is on, read before each chunk of CKRingDsrChunk bytes. Output held
// longer than CKRingDsrWaitMs is dropped with a log line (the command's answer time-out follows).
inline constexpr size_t CKRingDsrChunk = 16;
inline constexpr int CKRingDsrWaitMs = 1000;

class TRS232Main : public TKRingTransport {
public:
    TRS232Main(TKRingClock& Clock, std::unique_ptr<TKRingSerialPort> Port = MakeTermiosPort());
    ~TRS232Main() override;
    TRS232Main(const TRS232Main&) = delete;
    TRS232Main& operator=(const TRS232Main&) = delete;

    // --- the port ---
    // Opens, reopens or closes the port (0, or the open port's own number, closes it).
    void SetRSPort(int PortNr);
    int RSPort() const { return FParamPort; }
    int PortFd() const { return FPort->Fd(); }
    int ValidPort() const override { return FValidPort; }
    bool CarrierOn() const override { return GetCD() == SignalOn; }
    // Device path of a port number: an entry of PortPaths, else PortPathFmt with the number.
    std::map<int, std::string> PortPaths;
    std::string PortPathFmt = "/dev/ttyS%d";
    std::string PortPath(int PortNr) const;
    void SetBaudrate(TBaudRate V);
    void SetParity(TParity V);
    void SetDataBits(uint8_t V);
    void SetStopBits(TStopBits V);
    void SetHandShake(THandshake V);
    void SetRTSLine(TSignalStat V);
    void SetDTRLine(TSignalStat V);
    const TKRingLineSettings& Settings() const { return FSet; }
    TSignalStat GetCTS() const;
    TSignalStat GetDSR() const;
    TSignalStat GetCD() const;
    TSignalStat GetRING() const;
    // Driver queue sizes: 0 at creation, 50 after each opening (termios keeps its own queues; the
    // values are shown, not applied). Writing a new value reopens or closes the port as RSPort does.
    uint32_t ReadBufferSize() const { return FReadBufferSize; }
    uint32_t WriteBufferSize() const { return FWriteBufferSize; }
    void SetReadBufferSize(uint32_t V);
    void SetWriteBufferSize(uint32_t V);
    int32_t RxFullCount = 64;
    int32_t TxLowCount = -1;
    // Raw port access: 0 bytes while closed; a failure keeps its code in LastErrInt.
    uint32_t WriteData(const void* Data, uint32_t Len);
    uint32_t ReadData(void* Data, uint32_t Len);
    int ReadFlush();
    int WriteFlush();
    uint32_t GetReceiveCount() const;
    uint32_t GetSendCount() const;
    // Set the line at once, unless the handshake drives it.
    void RequestToSend(TSignalStat Status);
    void DataTerminalReady(TSignalStat Status);
    uint64_t ReceiveCnt() const { return FEng.ReceiveCnt(); }
    uint64_t TransmitCnt() const { return FEng.TransmitCnt(); }
    int64_t LastEmpf() { return FEng.LastEmpf(); }
    void SetMemBufLen(int Value);
    int MemBufLen() const { return FBuffLen; }
    int LastErrInt() const { return FLstErrInt; }
    std::string LastErrMsg() const;
    // Line events to watch; Poll reports the changed modem lines among them to DoEvent.
    void SetCommEvents(TSeriellEventSet Set);
    TSeriellEventSet CommEvents() const { return FEvtMsk; }
    uint32_t EventMask() const { return FEventMask; }
    uint32_t EvtCnt() const { return FEvtCnt; }
    // When set, rings reported by the ring line are answered.
    std::function<void(const std::string& ID, const std::string& Info)> OnRING;

    // --- transport of the engine ---
    // Ready to carry bus commands (a dial-up link only while connected).
    bool Connected() const override { return FValidPort != 0; }
    void Write(std::string_view Bytes) override;
    void Close() override;      // a give-up: the port closes, the clients hear of it
    void Flush() override;
    void Reconnect() override;  // the periodic check's reopen step
    std::string Address() const override { return fmt_PortName(FParamPort); }
    int Port() const override { return FParamPort; }

    // Port data and server events, waiting up to `TimeoutMs`.
    virtual void Poll(int TimeoutMs = 0);
    // `Count` bytes are waiting: OnReceive when set, else DataReceive.
    virtual void DoReceive(int Count);
    std::function<void(const void* Sen, uint32_t Count)> OnReceive;
    // The receive step for `Count` waiting bytes.
    virtual void DataReceive(int Count);
    // A change of the watched modem lines, a line error or break (platform event bits).
    virtual void DoEvent(uint32_t EventMask);
    // The send queue ran empty after a write.
    virtual void DoTransmit(uint32_t Count);
    std::function<void(const void* Sen, uint32_t Count)> OnTransmit;
    virtual void AnswerRings() {}
    // Offline in the modem's sense (no connection stands: idle or dialling); a link without a
    // modem never is.
    virtual bool DialOffLine() const { return false; }

    TKRINGServerSocket& SvrSock() { return FSvrSock; }
    TKRingEngine& Engine() { return FEng; }
    const TKRingEngine& EngineC() const { return FEng; }
    int CmdToRS232TCP(const void* Sender, TKRingHdl Hdl, bool Quorel, const std::string& Data);
    virtual bool ChkRS232TimeOut();
    bool ChkClientLst() { return FSvrSock.ChkThreadData(); }
    int GetClientCnt();
    bool IsService = false;

    // --- texts ---
    std::string Comment;
    virtual std::string Ident() const;
    std::string SeriSetup() const;
    virtual std::string Hint() const;
    std::string UDPStr() const;
    std::string StatusStr() const;
    virtual std::string SetupStr() const;
    std::string StatusString() const;
    uint32_t ErrCount() const { return FEng.ErrCnt(); }
    bool RdyToWork() const { return Connected(); }
    int64_t ErrTime() const { return FErrTime; }

    TShowInfo OnErrMessage;
    // Raised by a modem link after a connection was made or ended.
    std::function<void()> OnDrawPanel;
    // Dial and hang-up requests of clients (a modem link acts on them; a direct link does not).
    std::function<void(const std::string& Name, const std::string& PreDial, const std::string& Dial)> OnSetDialItem;
    std::function<void(const std::string& Inf)> OnDoHangup;

protected:
    template <class... A>
    void Log(TErrInfo Err, std::string_view Frm, const A&... Args);
    template <class... A>
    void ErrMessage(TErrInfo Err, std::string_view Frm, const A&... Args);
    static std::string fmt_PortName(int PortNr);
    void ClosePort();
    void MsgToAllClients(std::string_view Msg);
    TKRingSerialPort& PortObj() { return *FPort; }
    TKRingClock& Clock() { return FClock; }
    // The bits per second of a call over the line (a modem's connection, 0 none): the line's
    // byte rate, which paces the answers, is the slower of it and the port's.
    void SetCallBaud(uint32_t Baud);

private:
    // The answers' pace from the port's settings and the call's rate.
    void SetLineRate();

    TKRingClock& FClock;
    std::unique_ptr<TKRingSerialPort> FPort;
    TKRINGServerSocket FSvrSock;
    TKRingEngine FEng;
    TKRingLineSettings FSet;
    int FParamPort = 0;
    uint32_t FCallBaud = 0;
    int FValidPort = 0;
    int FLstErrInt = 0;
    std::string FLstErrMsg;
    int FBuffLen = 16384;
    bool FInCliMsg = false;
    int64_t FLastReOpen = 0;  // monotonic ms
    int64_t FDTService = 0;
    int64_t FErrTime = 0;
    uint32_t FReadBufferSize = 0, FWriteBufferSize = 0;
    void ApplySettings();
    TSeriellEventSet FEvtMsk = 0;
    uint32_t FEventMask = 0;
    uint32_t FEvtCnt = 0;
    uint32_t FLastLines = 0;  // watched lines as last read (event bits)
    TKRingLineErrors FLastErrs;
    uint32_t FErrFlags = 0;   // error flags of the last line error event
    bool FTxPending = false;  // written since the send queue was last seen empty
    std::string FDsrOut;      // output held by DSR (DTR/DSR handshake)
    int64_t FDsrSince = 0;    // DSR off since (monotonic ms; 0: not waiting)
    // Sends what DSR lets go; the bytes that left.
    size_t FlushDsrOut();
    void WatchPort();
    uint32_t ReadLines() const;
};

} // namespace mv
