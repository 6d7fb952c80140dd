// The network link of the communication unit: CCCI frames over a plain TCP connection (or,
// through a subclass of the read thread, over SSH). One read thread per unit does all socket
// input and output; it cuts the received bytes into frames and hands each to the loop's thread,
// where the unit evaluates it. The loop's thread queues finished frames for the read thread.
//
// Threads: the unit runs on its loop's thread; `DoConnect` runs on the window's worker thread
// (it blocks); the read thread touches the unit only through posted calls, except for
// `ThreadException` after a failed write.
#pragma once

#include "ComUnit.h"

#include <atomic>
#include <deque>
#include <functional>
#include <mutex>
#include <stdexcept>
#include <string>
#include <thread>

namespace mv {

class TTCPComUnit;

// One queued frame: the complete frame, header first, and whether it carries a Lua command.
struct TSendQueueItem {
    TBytes SendStream;
    bool IsLua = false;
};

// The link could not be opened (name, socket, bind or connect).
class ETCPConnectError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

using TThreadLog = std::function<void(const std::string& text, bool toMemo)>;
using TWorkBeginProc = std::function<void(TSender, TWorkMode mode, int64_t count)>;
using TWorkEndProc = std::function<void(TSender, TWorkMode mode)>;

// The common part of the read threads: send queue, frame cut-out, thread control.
class TIdReadThreadTCP {
public:
    explicit TIdReadThreadTCP(TTCPComUnit& client);
    virtual ~TIdReadThreadTCP();
    TIdReadThreadTCP(const TIdReadThreadTCP&) = delete;
    TIdReadThreadTCP& operator=(const TIdReadThreadTCP&) = delete;

    // One cycle of the thread; `Run` repeats it until the thread is stopped.
    virtual void ThreadRun() {}
    virtual bool WriteData(const TBytes& stream, bool isLua) { return false; }
    virtual void ReadData();
    virtual void DoHardDisconnect() {}
    virtual void HandleNTPSendAnswer(const TBytes& stream) {}
    virtual void Clearbuffer();
    virtual void SetConParams(const std::string& ip, uint16_t port, uint16_t outPort) {}
    virtual void DoConnect() {}
    virtual void DoDisconnect(bool notifyPeer);
    // The device's NTP request (Cmd 9, ExtCmd 2), answered on this thread.
    virtual void HandleNTP(TByteSpan frame);

    // Starts the thread; later calls do nothing until `ResetForConnect`.
    void Start();
    // Before a new connect: the ended (or stopping) thread of the last link is joined and the
    // thread, its down report and its receive buffer start afresh. Never from the thread.
    void ResetForConnect();
    // Asks the thread to stop and waits for it (never from the thread itself).
    void StopAndWait();
    bool Started() const { return FStarted; }
    bool Terminated() const { return FTerminated; }
    // Counts the links of this thread: a report of an earlier link that arrives late is stale.
    uint32_t LinkGen() const { return FLinkGen; }

    // Send queue; any thread.
    void Enqueue(TSendQueueItem item);
    void ClearQueue();
    size_t QueueCount() const;

    bool IsConnected() const { return FIsconnected; }
    void SetIsConnected(bool on) { FIsconnected = on; }
    void SetDoClearbuffer(bool on) { FDoClearBuffer = on; }
    // The frame being received is dead: it goes with the next clearing of the buffer, before
    // the next queued frame leaves (any thread).
    void DropPartialFrame();
    TTCPComUnit* Client() const { return FClient; }
    // Set before the thread starts.
    void SetLog(TThreadLog log) { Flog = std::move(log); }
    void SetBeginWork(TWorkBeginProc p) { FBeginWork = std::move(p); }
    void SetEndWork(TWorkEndProc p) { FEndWork = std::move(p); }
    void SetWork(TWorkBeginProc p) { FOnWork = std::move(p); }
    // Progress of a transfer beside the thread (FTP), to the same work events, on the loop.
    void ReportWork(TWorkMode mode, int64_t count, TWorkStatus status);
    // Record and event file answers of at least this many bytes go to a file as they arrive
    // (held in memory they would cost a fresh buffer of their size and a copy of it).
    static constexpr size_t CAnswerFileMin = 1u << 20;
    void SetAnswerFileMin(size_t bytes) { FAnswerFileMin = bytes; }
    // Where such an answer is kept until the unit moves it into place (any thread).
    void SetAnswerFolder(const std::string& folder);

protected:
    void Run();
    // Writes the oldest queued frame.
    void SendCommandStream();
    // Takes received bytes; the frames they complete are handed over in order. False: the
    // stream is unusable (impossible frame size) and the connection has been ended.
    bool TakeBytes(TByteSpan bytes);
    // Hands every complete frame of the receive buffer over; false on an impossible header.
    bool CutFrames();
    void Log(const std::string& text, bool toMemo = false);
    // The file answer being received: its header came, its payload goes to `FAnswer.Fd`.
    bool AnswerWanted(const ccc_head_t& h) const;
    void AnswerBegin();
    void AnswerBytes(TByteSpan& bytes);
    void AnswerEnd();
    void AnswerDrop();
    // Interrupts a wait of the thread for input.
    virtual void Wake() {}
    // The link went down on this side of the thread (peer closed, read failed, bad frame):
    // reported once as a disconnected status that nobody asked for.
    // `shown`: the reason for the user, added to the message of the lost link (empty: none).
    void LinkLost(const std::string& why, const std::string& shown = {});
    // First report of the link's end wins; true for the caller that may report it.
    bool ClaimDownReport() { return !FDownReported.exchange(true); }
    bool StopRequested() const { return FStop; }

    TTCPComUnit* FClient;
    TCcciFrameParser FreadStream;
    mutable std::mutex FQueueLock;
    std::deque<TSendQueueItem> FSendQueue;
    TThreadLog Flog;
    std::atomic<bool> FIsconnected{false};
    std::atomic<bool> FDoClearBuffer{false};
    std::atomic<bool> FDropPartial{false};
    TWorkBeginProc FBeginWork;
    TWorkEndProc FEndWork;
    TWorkBeginProc FOnWork;
    // Shows a frame's progress (read or written) through FOnWork on the loop: one call on its way
    // at a time shows the latest count, not one call each piece (the loop then turned, and the
    // window redrew its progress, once per read between the answer and the next request).
    void ShowWork(TWorkMode mode, int64_t count);
    struct TWorkShown {
        std::atomic<int64_t> Latest{0};
        std::atomic<bool> Posted{false};
    };
    TWorkShown FWorkShown[2];  // by TWorkMode
    uint32_t FSeqCnt = 0;  // for frames the thread builds itself; nothing advances it
    struct TAnswerInFile {
        int Fd = -1;
        std::string Path;
        TBytes Head;
        uint64_t Left = 0;  // payload bytes still to come
        uint64_t Done = 0;
        bool Failed = false;
        bool NoRoom = false;
        int Err = 0;  // errno of the failure
    } FAnswer;
    bool FAnswerInMemory = false;  // the frame being received found no file: it stays in memory
    std::atomic<size_t> FAnswerFileMin{CAnswerFileMin};
    mutable std::mutex FAnswerFolderLock;
    std::string FAnswerFolder;

private:
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FStarted{false};
    std::atomic<bool> FTerminated{false};
    std::atomic<bool> FDownReported{false};
    std::atomic<uint32_t> FLinkGen{0};
};

// Plain TCP over a POSIX socket: keep-alive 25 s / 2 s, no Nagle, 10 s connect time-out.
class TIdReadThreadTCPTCP : public TIdReadThreadTCP {
public:
    explicit TIdReadThreadTCPTCP(TTCPComUnit& client);
    ~TIdReadThreadTCPTCP() override;

    void ThreadRun() override;
    bool WriteData(const TBytes& stream, bool isLua) override;
    void ReadData() override;
    void DoHardDisconnect() override;
    void HandleNTPSendAnswer(const TBytes& stream) override;
    void Clearbuffer() override;
    void SetConParams(const std::string& ip, uint16_t port, uint16_t outPort) override;
    // Blocks until connected; throws ETCPConnectError.
    void DoConnect() override;
    void DoDisconnect(bool notifyPeer) override;

    static constexpr int CConnectTimeoutMs = 10000;
    static constexpr int CReadTimeoutMs = 5000;
    static constexpr int CKeepAliveIdleMs = 25000;
    static constexpr int CKeepAliveIntervalMs = 2000;
    // How long a write may see the peer take no byte before the link counts as stalled (tests
    // shorten it); a link that takes its bytes in bursts is given more (`StallLimitMs`).
    void SetWriteTimeoutMs(int ms) { FWriteTimeoutMs = ms; }
    // A link's longest pause between two acknowledgements, times this, is still no stall.
    static constexpr int CStallGapFactor = 4;
    static constexpr int CWriteStallCapMs = 60000;
    // How often a waiting write looks at what the peer took.
    static constexpr int CWriteLookMs = 100;
    // The time without progress after which a write ends the link, fitted to the link so far.
    int StallLimitMs() const;

protected:
    void Wake() override;

private:
    void ShutdownSocket(bool hard);
    // `report`: the frame's progress goes to the work events, counted in bytes the peer took.
    bool WriteAll(const uint8_t* data, size_t n, bool report);
    // Bytes written to the socket that the peer has not acknowledged yet; -1 if unknown.
    static int UnsentBytes(int fd);

    std::string FHost;
    uint16_t FPort = 0;
    uint16_t FOutPort = 0;
    std::atomic<int> FSocket{-1};
    int FWake = -1;  // eventfd that ends a wait for input early
    // A read takes what the connection holds, up to this: with 256 KiB a 100 MB answer took four
    // times the reads and writes, and arrived at 0.85 of the rate it does now.
    static constexpr size_t CRecvBufSize = 1u << 20;
    TBytes FRecvBuf;  // the read thread's
    std::atomic<bool> FNotConnectedLogged{false};
    std::atomic<int> FWriteTimeoutMs{CReadTimeoutMs};
    std::atomic<int> FLongestWriteGapMs{0};
};

class TTCPComUnit : public TComUnit {
    friend class TIdReadThreadTCPSSH;

public:
    explicit TTCPComUnit(TMvEventLoop& loop, bool ssh = false);
    ~TTCPComUnit() override;

    void CreateThread(bool ssh);
    // Port 0 is kept as 1 in the unit; the link gets the port as given. OutPort: local source
    // port, 0 lets the system choose.
    void SetIPAndPort(const std::string& ip, uint16_t port, uint16_t outPort = 0);
    // Blocks until the link is up or has failed (plain TCP throws ETCPConnectError). Call from
    // a worker thread in the program; `IsConnected` tells the result.
    void DoConnect();

    void ClearStreamAndBuffer() override;
    void CloseConnection(bool notifyPeer) override;
    void WorkEvent(TWorkMode mode, int64_t count, TWorkStatus status) override;
    void ReadData(TBytes& stream) override;
    bool SendCommandStream(const TBytes& frame, bool isLua) override;
    // A frame whose payload the read thread put into a file.
    void ReadAnswerFile(const TBytes& head, TAnswerFile& payload);
    void ReConnect() override {}
    bool IsConnected() const override;
    void DoDisconnect(bool notifyPeer) override;
    void StreamErrorsSearch() override;
    bool AbortExchange(TProc reopened, bool always = false) override;

    TIdReadThreadTCP* ReadThread() const { return FReadThread.get(); }
    void SetReadThread(std::unique_ptr<TIdReadThreadTCP> t) { FReadThread = std::move(t); }
    bool IsOffline() const { return FIsOffline; }
    void SetIsOffline(bool on) { FIsOffline = on; }
    void SetIPVersion(TIpVer v) { FIPVersion = v; }
    TIpVer IPVersion() const { return FIPVersion; }
    bool AuthError() const { return FAuthError; }
    // The device side of the SSH channel (the device's own CCCI server by default).
    void SetSSHChannelTarget(const std::string& host, uint16_t port);
    // The device's host key as its ident file names it (SSH links; see TSSHUnit).
    void SetSSHExpectedFingerprint(const std::string& fp);

    // ---- Link status, reported by the read threads (any thread) ----
    void StatusConnected(const std::string& localIP, const std::string& text);
    // `wanted`: this side asked for the end (a disconnecting status came first). `shown`: the
    // reason the message of the lost link gives the user (empty: the message alone).
    void StatusDisconnected(bool wanted, const std::string& text, const std::string& shown = {});

protected:
    // Opens the session once the link is up: protocol 4 with the session command.
    virtual void SessionStart(const std::string& text);
    void ExpectFileAnswer(const std::string& folder) override;
    void HandleDisconnected(const std::string& text);
    void LostConnectionReport();
    void DropLinkFrame() override;

    std::unique_ptr<TIdReadThreadTCP> FReadThread;
    bool FWantedDisco = false;
    bool FIsOffline = false;
    std::atomic<TIpVer> FIPVersion{ipverV4};
    std::atomic<bool> FAuthError{false};
    bool FLostReported = false;
    std::string FLostShown;  // the reason the next lost-link message gives
    // Link-down reports posted to the loop and not yet handled: a new connect waits for them,
    // or their handling would end the new link.
    std::atomic<int> FDownPending{0};
    // Set while a link closed to end an exchange goes down: its end is no loss and closes no
    // window; this runs instead.
    TProc FReopen;
};

} // namespace mv
