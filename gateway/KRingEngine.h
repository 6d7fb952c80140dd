// The bus command engine of a gateway link: queues the commands of the TCP clients, the host's
// terminal and the link itself, puts one command at a time on the K-RING bus, checks the answer
// and hands it to the client that asked; counts, cancels and gives up on lost, refused and
// corrupt answers; keeps the device clocks in step.
//
// It does no I/O and never waits: the link hands it received bytes and calls its watch from a
// timer; it writes through the transport, reads time from the clock and answers through the
// client sink, all three given by the link (tests give fakes and a simulated bus).
#pragma once

#include "KRingFrame.h"
#include "SysFktsTypes.h"

#include <array>
#include <cstdint>
#include <deque>
#include <functional>
#include <random>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace mv {

// Client handles: 0 is the link itself, all bits set the time entry, `MainHandle` the terminal.
using TKRingHdl = uint64_t;
inline constexpr TKRingHdl CKRingSysHdl = ~TKRingHdl(0);

MV_ENUM(TDataStatus, uint8_t, stIdle, stWait);
MV_ENUM(TTimeSync, uint8_t, tsOff, tsKRing, tsLocal, tsPCSync, tsMviK);
inline constexpr std::array<std::string_view, 5> CTimePrefix = {"", "ALL,", "AA:", "AA:", "ALL Q,"};
inline constexpr int CTimeSyncMin = 30;
inline constexpr int CTimePreRun = 30;
inline constexpr int CClearQuietMs = 20;  // the bus settles this long after a cancel
inline constexpr int CAutoModus = 60;
inline constexpr std::string_view CResponseCmd = "dddd#";
inline constexpr std::string_view CKRingProbe = "ver#";
inline constexpr uint32_t wm_ComTOut = 1040;
// The answer time-out counts from the last byte, so a peer sending one byte a second would hold
// the bus for ever. A command is also ended when, after a grace of CKRingCmdGraceSec (or the
// answer time-out, when longer), its answer has come slower than a CKRingCmdRateDiv-th of the
// line's byte rate since then: at 9600 baud (960 bytes/s) a device's largest answer (640 KiB)
// takes 11.4 minutes and completes, while one byte a second ends about 10 s after the grace.
inline constexpr int CKRingCmdGraceSec = 10;
inline constexpr int CKRingCmdRateDiv = 4;
// The line's byte rate where the link cannot know it (behind a converter): 9600 baud, 8N1, the
// slowest line of the bus, so that no answer of a faster one is cut.
inline constexpr uint32_t CKRingLineBytesPerSec = 960;
// The longest answer taken (1 MiB, more than the whole memory of a bus device, 640 KiB); a
// command whose answer passes it is ended with the error answer.
inline constexpr size_t CKRingAnswerMax = size_t(1) << 20;
// Commands one client may have waiting; its further lines get the error answer until the bus
// has taken some, and clients are served in turn, so one cannot hold the others back.
inline constexpr int CKRingCliCmdMax = 64;

// Moments of the engine on the link's monotonic clock (TKRingClock::MonoMs), so that a system
// clock set back or forward moves no time-out.
struct TDataRec {
    int64_t DTLastModem = 0;
    int64_t DTLastCmd = 0;
    int64_t DTLastChk = 0;
    int64_t DTLastAct = 0;
    int32_t NumLastModem = 0;
    TDataStatus State = stIdle;
    bool ResTim = false;
    bool Quorel = false;
    bool QuorelNoSum = false;
    uint32_t TOutSec = 5;
    uint16_t CmdHdl = 0;
    bool InTOut = false;
};

struct TTimeSynRec {
    uint16_t SynMin = 0;
    bool SynModem = false;
    TTimeSync SynType = tsOff;
};

// One log text: the format pattern, the text it makes with its arguments, and its weight.
struct TKRingLogMsg {
    std::string Pattern;
    std::string Text;
    TErrInfo Err = errLog;
};
using TShowInfo = std::function<void(const void* Sen, const TKRingLogMsg& Msg)>;

// The link's byte channel as the engine uses it.
class TKRingTransport {
public:
    virtual ~TKRingTransport() = default;
    virtual bool Connected() const = 0;
    // Writes one frame in one call; may throw.
    virtual void Write(std::string_view Bytes) = 0;
    // Closes the connection; the link's disconnect handling follows (HandleDisconnect).
    virtual void Close() = 0;
    // Discards what waits in the send and receive queues.
    virtual void Flush() {}
    // A serial link's open port number (0 while closed) and carrier line, for its state line.
    virtual int ValidPort() const { return 0; }
    virtual bool CarrierOn() const { return false; }
    // The link's reconnect step, run by the watch while not connected.
    virtual void Reconnect() {}
    virtual std::string Address() const { return {}; }
    virtual int Port() const { return 0; }
};

// The gateway server as the engine uses it.
class TKRingClientSink {
public:
    virtual ~TKRingClientSink() = default;
    virtual int AddClientItm(std::string_view Data, TKRingHdl Hdl) = 0;
    // The not-ready notice to every client; the sink remembers `Now` as its last notice.
    virtual void DataLineEscaped(int64_t NowMs) = 0;
    virtual int64_t LastNotRdy() const = 0;
    virtual int ClientCount() const = 0;
};

// Two clocks: local wall time for the time texts, the device clocks and the dial schedule;
// monotonic milliseconds for every time-out, pause and idle limit, so that a system clock set
// back or forward stretches or cuts none of them. And the wake-up the time entry needs to leave
// 30 ms before a full second without the engine sleeping.
class TKRingClock {
public:
    virtual ~TKRingClock() = default;
    virtual TDateTime Now() = 0;
    virtual int64_t MonoMs() = 0;
    // Asks the link to run the send step again after `Ms`.
    virtual void WakeAfter(uint32_t Ms) = 0;
};

// Where the links' engines differ: the converter link is the reference (defaults); a serial
// link refuses commands while its port is closed, wants more than 30 minutes between time
// entries, acts on a time-out only while clients are connected, queues nothing in its automatic
// step and does not repeat its state message.
struct TKRingEngineMode {
    bool QueueWhileDown = true;
    bool StrictTimeGap = false;
    bool TimeOutNeedsClient = false;
    bool AutoQueuesPutMvi = true;
    bool RepeatState = true;
    // A serial link's own log wording and state messages, its queues flushed before a cancel,
    // and the port kept open after a failed write.
    bool SerialPort = false;
};

class TKRingEngine {
public:
    struct TEntry {
        std::string Text;
        TKRingHdl Hdl = 0;
        bool Orphan = false;  // its client went away while it was on the bus
    };

    TKRingEngine(TKRingTransport& Transport, TKRingClientSink& Sink, TKRingClock& Clock, std::string Ident);
    TKRingEngine(const TKRingEngine&) = delete;
    TKRingEngine& operator=(const TKRingEngine&) = delete;

    // --- queue, send and receive ---
    int CmdToLst(std::string Cmd, TKRingHdl Hdl);
    int CmdToRS232TCP(const void* Sender, TKRingHdl Hdl, bool Quorel, std::string Data);
    void SendNxtCmdToKRing();
    // The send step once the bus has settled after a cancel (the link's poll, between ticks).
    void SendWhenSettled();
    // The receive step: one chunk of bytes from the transport.
    void CliSockRead(std::string_view Chunk);
    void ResetReceive();
    void RemoveUnusedItms(TKRingHdl AHdl, int Unused = 0);
    int AddTerminal(const std::string& Txt, bool ToFil);

    // The engine's log: pattern and its formatted text, passed on by weight (LogConn, errStat, errCrit).
    void MessageToLog(const std::string& Frm, const std::string& Text, TErrInfo Err);
    bool LogPasses(TErrInfo Err) const { return OnMessage && (LogConn || Err == errStat || Err == errCrit); }
    // The state message wm_ComTOut to the host.
    void PostState();
    void PostState(uint32_t WParam);

    // --- errors and watch ---
    void IncErrTryCnt(std::string_view ID, std::string_view Msg);
    bool CheckMaxTryCount(std::string_view ID, const std::string& Msg);
    void ClearAndWait(std::string_view Inf);
    bool ChkRS232TimeOut();
    // The serial link's "AutoMode" line; `Secs` since its step was due.
    void LogAutoMode(int64_t Secs);
    // The automatic step: due after LastAuto; taking it moves the next one 60 to 109 s ahead (with
    // AutoDiff 60) and gives the whole seconds since it was due.
    int64_t LastAuto() const { return FLastAuto; }
    int64_t TakeAutoStep();
    // The link's disconnect handling: reset the receive state and count the error.
    void HandleDisconnect();

    // --- time synchronisation ---
    void SetTimeSync(int Value);
    void SetNewDay(bool Value);
    std::string LastTimeSync() const;
    std::string TimeStatus() const;
    bool CheckTimeSync();
    void SystemKommandos(TKRingHdl Hdl, const std::string& Answer);

    // --- properties ---
    int BefCount() const { return int(FCmdLst.size()); }
    // Entries of a handle in the list, waiting or on the bus; kept beside the list (PopHead and
    // CountOut keep it in step), so the server can ask for each client cheaply.
    int Waiting(TKRingHdl Hdl) const;
    int64_t LastEmpf();
    const std::deque<TEntry>& CmdLst() const { return FCmdLst; }
    const TDataRec& Data() const { return FData; }
    const TTimeSynRec& TimeSyn() const { return FTimeSyn; }
    const std::string& DataStr() const { return FReader.Buffer(); }
    const std::string& Ident() const { return FIdent; }
    void SetIdent(std::string Value) { FIdent = std::move(Value); }
    // For a dial-up link: a new connection starts with an empty list, and its first time entry
    // comes once more than 20 commands went out on it.
    void ClearCmdLst()
    {
        FCmdLst.clear();
        FWaiting.clear();
    }
    void RestartTimeSyncCount()
    {
        FTimeSyn.SynModem = true;
        FSendCnt = 0;
    }
    void SetErrQCLCnt(int32_t Value) { FErrQCLCnt = Value; }
    // A new connection or dial attempt counts as bus activity and as the last command.
    void TouchActivity(int64_t NowMs) { FData.DTLastAct = FData.DTLastCmd = NowMs; }
    void PushFront(std::string Cmd, TKRingHdl Hdl)
    {
        FCmdLst.push_front(TEntry{std::move(Cmd), Hdl, false});
        ++FWaiting[Hdl];
    }

    void SetTOutInSecs(uint32_t Secs) { FData.TOutSec = Secs; }
    uint32_t TOutInSecs() const { return FData.TOutSec; }
    TKRingEngineMode Mode;
    // The bus line's byte rate (a serial link sets it from its settings).
    uint32_t LineBytesPerSec = CKRingLineBytesPerSec;
    int32_t DelayMS = 1000;
    bool PruefSumme = true;
    std::vector<std::string>* Terminal = nullptr;  // borrowed from the host
    TKRingHdl MainHandle = 0;
    bool LogConn = false;
    int32_t MaxRepeat = 3;
    int32_t AutoDiff = CAutoModus;
    std::string PutMvi;
    uint16_t SvrPort = 0;
    TComStateSet ComStateSet;
    // The bound beyond which a device time is not taken as plausible for the PC clock.
    int64_t MaxClockStepMs = 3600 * 1000;

    TShowInfo OnMessage;
    TShowInfo OnErrMessage;
    std::function<void(uint32_t Hz, uint32_t Ms)> OnBeep;
    // The state message wm_ComTOut posted to `MainHandle`: wParam, lParam.
    std::function<void(uint32_t WParam, uint32_t LParam)> OnComTOut;
    // Hands the device time (same local time base) to a configured privileged helper; its result
    // text goes into the report. Unset: the offset is only reported.
    std::function<std::string(TDateTime DeviceTime)> OnSetPCClock;
    // Seeds the random part of the automatic period (tests).
    void SeedRandom(uint32_t Seed) { FRandom.seed(Seed); }
    // The last device time offset (device minus PC, ms) of the tsPCSync mode.
    int64_t LastClockOffsetMs() const { return FLastClockOffsetMs; }

    // --- counters ---
    uint32_t SendCnt() const { return FSendCnt; }
    uint64_t TransmitCnt() const { return FTransmitCnt; }
    uint64_t ReceiveCnt() const { return FReceiveCnt; }
    int32_t ReceiveSum() const { return FReceiveSum; }
    uint32_t SumWait() const { return FSumWait; }
    uint32_t ErrCnt() const { return FErrCnt; }
    int32_t ErrQCLCnt() const { return FErrQCLCnt; }
    int32_t ClearWait() const { return FClearWait; }
    int32_t ErrMsgToLog() const { return FErrMsgToLog; }

private:
    template <class... A>
    void Log(TErrInfo Err, std::string_view Frm, const A&... Args);
    template <class... A>
    void ErrMessage(TErrInfo Err, std::string_view Frm, const A&... Args);
    void AddCliItm(const std::string& Data, TKRingHdl Hdl);
    bool IsQuorelHdl(TKRingHdl Hdl) const;
    void DeleteHead();
    std::string TimeText(TDateTime Now, bool& Postponed);
    void GiveUpAnswer(TKRingHdl Hdl, bool Orphan, uint16_t CmdHdl);
    void HandleNak(TKRingHdl Hdl, bool Orphan, size_t InFront);
    // Ends the command on the bus with the error answer (deadline passed, answer too long).
    void EndHeadCommand(std::string_view ID, std::string_view Inf);
    size_t FairPosition(TKRingHdl Hdl) const;
    void CountOut(TKRingHdl Hdl);
    void PopHead();
    int64_t MsSince(int64_t From);

    TKRingTransport& FTransport;
    TKRingClientSink& FSink;
    TKRingClock& FClock;
    std::string FIdent;

    std::deque<TEntry> FCmdLst;
    std::unordered_map<TKRingHdl, int> FWaiting;
    std::vector<TKRingHdl> FQuorelLst;
    TKRingReader FReader;
    TDataRec FData;
    TTimeSynRec FTimeSyn;
    bool FStatKenn = false;
    bool FInReceive = false;
    bool FInSendToKRing = false;
    bool FUnrequested = false;  // bytes came while nothing was asked; logged once until the next send
    uint64_t FCmdBytes = 0;     // bytes received for the command on the bus

    uint32_t FSendCnt = 0;
    uint64_t FTransmitCnt = 0;
    uint64_t FReceiveCnt = 0;
    int32_t FReceiveSum = 0;
    uint32_t FSumWait = 0;
    uint32_t FErrCnt = 0;
    int32_t FErrQCLCnt = 0;
    int32_t FClearWait = 0;
    int32_t FErrMsgToLog = 0;

    // Monotonic moments (MonoMs); FQuietUntil and FTimeDue 0 when none.
    int64_t FLastCancel = 0;
    int64_t FLastWait = 0;
    int64_t FQuietUntil = 0;  // the bus settles after a cancel; no command before this
    int64_t FLastStatus = 0;
    int64_t FLastAuto = 0;
    int64_t FTimeDue = 0;       // the time entry's send moment, while it waits for it
    TDateTime FTimeSecond = 0;  // and the full (wall) second its text carries
    int64_t FLastClockOffsetMs = 0;
    std::minstd_rand FRandom;
};

} // namespace mv
