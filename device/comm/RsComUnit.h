// The serial link of the communication unit: CCCI frames over a USB serial port (9600 8N1).
// One read thread per unit polls the port, writes queued frames and cuts the received bytes
// into frames, which the unit evaluates on its loop's thread. The window opens the session
// itself once the port answers; the link sends no session command of its own. NTP requests of
// the device are not answered by the thread: they reach `Evaluate` like any frame.
//
// Threads: the unit runs on its loop's thread (also `DoConnect` and `DoDisconnect`); the read
// thread touches the unit only through posted calls.
#pragma once

#include "ComUnit.h"
#include "TcpComUnit.h"

#include "RS232Unit.h"

#include <atomic>
#include <deque>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

namespace mv {

class TRSComUnit;

class TIdReadThreadRS {
public:
    explicit TIdReadThreadRS(TRSComUnit& client);
    ~TIdReadThreadRS();
    TIdReadThreadRS(const TIdReadThreadRS&) = delete;
    TIdReadThreadRS& operator=(const TIdReadThreadRS&) = delete;

    // Opens the port by device path (failures show later as not connected).
    void SetPort(const std::string& devicePath);
    void Start();
    // Empties the queue, stops the thread, purges and closes the port. Not from the thread.
    void DoDisconnect();

    void Enqueue(TBytes frame);
    void ClearQueue();
    size_t QueueCount() const;

    bool IsConnected() const { return FConnected; }
    void SetDoClearbuffer(bool on) { FDoClearBuffer = on; }
    // The frame being received is dead: it goes with the next clearing of the buffer, before
    // the next queued frame leaves (any thread).
    void DropPartialFrame();
    bool Started() const { return FThread.joinable(); }
    // Started and not asked to stop (a line that went away stops its thread).
    bool Running() const { return FThread.joinable() && !FStop; }
    TRS232Unit& Port() { return FRSClient; }
    // The frame written last and since when (none yet). Any thread.
    std::optional<TComUnit::TFrameOnItsWay> FrameBeingSent() const;
    // Set before the thread starts.
    void SetLog(TThreadLog log) { Flog = std::move(log); }
    void SetBeginWork(TWorkBeginProc p) { FBeginWork = std::move(p); }
    void SetEndWork(TWorkEndProc p) { FEndWork = std::move(p); }
    void SetWork(TWorkBeginProc p) { FOnWork = std::move(p); }

private:
    void Run();
    void Wake();
    void StopAndWait();
    void Clearbuffer();
    void SendCommandStream();
    // Takes `n` bytes of the port's buffer and hands over every frame they complete.
    void ReadData(size_t n);
    void Log(const std::string& text, bool toMemo = false);
    // The link ended on this side: the unit reports it once and closes.
    void ReportLoss(const std::string& text);

    TRSComUnit* FClient;
    TRS232Unit FRSClient;
    mutable std::mutex FQueueLock;
    std::deque<TBytes> FSendQueue;
    std::atomic<bool> FConnected{false};
    std::atomic<bool> FDoClearBuffer{false};
    std::atomic<bool> FDropPartial{false};
    TCcciFrameParser FreadStream;
    TThreadLog Flog;
    TWorkBeginProc FBeginWork;
    TWorkEndProc FEndWork;
    TWorkBeginProc FOnWork;
    std::thread FThread;
    std::atomic<bool> FStop{false};
    std::atomic<bool> FLossReported{false};
    mutable std::mutex FSendingLock;
    std::optional<TComUnit::TFrameOnItsWay> FSending;
    int FWake = -1;
};

class TRSComUnit : public TComUnit {
public:
    explicit TRSComUnit(TMvEventLoop& loop);
    ~TRSComUnit() override;

    void CreateThread();
    // Port number of the device (a CDC port "/dev/ttyACM<n>"), or a device path as the
    // serial port list names it.
    void SetComPort(uint16_t comPort);
    void SetComPortPath(const std::string& devicePath);
    const std::string& ComPortPath() const { return FDevicePath; }
    // Opens the port and starts the thread; the window reads `Connected` later.
    void DoConnect();

    void ClearStreamAndBuffer() override;
    void CloseConnection(bool notifyPeer) override;
    void WorkEvent(TWorkMode mode, int64_t count, TWorkStatus status) override;
    void ReadData(TBytes& stream) override;
    bool SendCommandStream(const TBytes& frame, bool isLua) override;
    void ReConnect() override;
    bool IsConnected() const override;
    // 9600 baud, 8N1: ten bits a byte.
    uint32_t LinkBytesPerSecond() const override { return 960; }
    std::optional<TFrameOnItsWay> FrameBeingSent() const override;
    void DoDisconnect(bool notifyPeer) override;

    bool Connected() const { return IsConnected(); }
    void SetCCCIVer(uint16_t v) { FVer = v; }
    TIdReadThreadRS* ReadThread() const { return FReadThread.get(); }
    // The port went away or failed; reported once (loop thread).
    void OnError(TSender sender, const std::string& text);
    void StreamErrorsSearch() override;

    TWorkBeginProc OnWork, OnWorkBegin;
    TWorkEndProc OnWorkEnd;

protected:
    void DropLinkFrame() override;

private:
    std::unique_ptr<TIdReadThreadRS> FReadThread;
    uint16_t FRSPort = 0;
    std::string FDevicePath;
    bool FLossShown = false;
};

} // namespace mv
