/*
 * Runs the serial (USB) link of a communication unit on a thread of its own. The unit queues
 * frames and wakes the thread, which sends them one per pass and otherwise reads, feeding the
 * bytes to the frame parser. Whole frames, progress, log lines and the loss of the line go back
 * through PostToLoop, so the unit handles them on its loop. DoConnect hands over the callbacks and
 * the port before it starts the thread; DoDisconnect stops and joins the thread before it closes
 * the port.
 */
#include "RsComUnit.h"

#include <fmt/printf.h>

#include <chrono>
#include <sys/eventfd.h>
#include <unistd.h>

namespace mv {

namespace {

const char* RsTF(bool b) { return b ? "True" : "False"; }

void SleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

const char* CUsbLost = "Die USB Verbindung wurde getrennt!";

} // namespace

// =============================================================================================
// TIdReadThreadRS

TIdReadThreadRS::TIdReadThreadRS(TRSComUnit& client) : FClient(&client)
{
    // Non-blocking, because Run reads it after each port read, signalled or not; a blocking
    // descriptor would hold the thread there.
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TIdReadThreadRS::~TIdReadThreadRS()
{
    // The thread uses both the queue and the descriptor, so it has to end before either goes.
    StopAndWait();
    ClearQueue();
    if (FWake >= 0) close(FWake);
}

void TIdReadThreadRS::Log(const std::string& text, bool toMemo)
{
    if (Flog) Flog(text, toMemo);
}

void TIdReadThreadRS::SetPort(const std::string& devicePath) { FRSClient.SetPort(devicePath); }

void TIdReadThreadRS::Start()
{
    if (FThread.joinable()) {
        if (!FStop) return;  // runs
        // The thread of a line that went away ended: a new connect starts a new one.
        FThread.join();
    }
    // Set back while no thread runs, so nothing of the last line reaches the new one. FStop has to
    // be false before the thread starts, or Run would leave at once.
    FStop = false;
    FLossReported = false;
    FDoClearBuffer = false;
    FDropPartial = false;
    FreadStream.Reset();
    FThread = std::thread([this] { Run(); });
}

void TIdReadThreadRS::Wake()
{
    if (FWake < 0) return;
    // Signals add up in the eventfd counter, so several wakes are cleared by one read.
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(FWake, &one, sizeof(one));
}

void TIdReadThreadRS::StopAndWait()
{
    FStop = true;
    Wake();
    // A thread cannot join itself; a call from the read thread only sets the flag, and Run ends at
    // its next check.
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TIdReadThreadRS::Enqueue(TBytes frame)
{
    {
        std::lock_guard<std::mutex> g(FQueueLock);
        FSendQueue.push_back(std::move(frame));
    }
    Wake();
}

void TIdReadThreadRS::ClearQueue()
{
    std::lock_guard<std::mutex> g(FQueueLock);
    // Unsent frames may hold a login just as sent ones do.
    for (auto& f : FSendQueue) SecureWipe(f);
    FSendQueue.clear();
    if (FClient) FClient->SendQueueActive = false;
}

size_t TIdReadThreadRS::QueueCount() const
{
    std::lock_guard<std::mutex> g(FQueueLock);
    return FSendQueue.size();
}

void TIdReadThreadRS::Clearbuffer()
{
    FRSClient.ClearBuffer();
    // Reset before the drop request is taken: a request that arrives in between sets it again and
    // costs one more pass, while a reset at the end could swallow it.
    FDoClearBuffer = false;
    // Without a drop request only the port is emptied and the parser keeps its partial frame.
    if (FDropPartial.exchange(false)) {
        if (FreadStream.Buffered() > 0)
            Log(fmt::sprintf("Incomplete frame dropped: %d bytes", FreadStream.Buffered()), true);
        FreadStream.Reset();
    }
}

void TIdReadThreadRS::DropPartialFrame()
{
    // This flag goes first, because the thread acts on FDoClearBuffer: the other way round it
    // could clear the port and miss that the partial frame should go too.
    FDropPartial = true;
    FDoClearBuffer = true;
    Wake();
}

void TIdReadThreadRS::DoDisconnect()
{
    // The queue is emptied first, so that waiting frames are not written while the thread winds
    // down. The port is closed after the join, when the thread no longer uses it.
    ClearQueue();
    StopAndWait();
    FRSClient.ClearBuffer();
    std::string err;
    const bool ok = FRSClient.Disconnect(err);
    FConnected = false;
    Log(fmt::sprintf("Thread Disconnect success: %s Err: %s", RsTF(ok), err));
}

void TIdReadThreadRS::ReportLoss(const std::string& text)
{
    FStop = true;
    // One report per Start, however many failures the thread meets before it ends.
    if (FLossReported.exchange(true)) return;
    TRSComUnit* unit = FClient;
    // Posted and not called, because OnError disconnects, which joins this thread; the join has to
    // come from another one.
    unit->PostToLoop(
        [unit, text] {
            unit->OnError(unit->ReadThread(), text);
            if (unit->ClearWork) unit->ClearWork();
        },
        false);
}

void TIdReadThreadRS::Run()
{
    bool notConnectedLogged = false;
    while (!FStop) {
        // The state of the last pass tells a lost line from one that has not come up yet:
        // connected and then not is a loss, twice not connected is waited out.
        const bool wasConnected = FConnected;
        FConnected = FRSClient.CheckConnection();
        if (FDoClearBuffer) {
            Clearbuffer();
            continue;
        }
        if (FConnected) {
            notConnectedLogged = false;
            // Sending goes before reading, one frame per pass, so a stop or a clearing is noticed
            // between two frames.
            if (QueueCount() > 0) {
                SendCommandStream();
                continue;
            }
            const int n = FRSClient.Read(FWake);
            if (FWake >= 0) {
                // Drained before the queue is looked at again. Enqueue pushes first and wakes
                // second, so the frame behind a signal cleared here is already in the queue.
                uint64_t v = 0;
                [[maybe_unused]] const ssize_t r = read(FWake, &v, sizeof(v));
            }
            if (n < 0) {
                Log("Error reading USB: " + FRSClient.LastError());
                // The pause keeps a lasting error from spinning the loop; the connection check of
                // the next pass decides whether the line is lost.
                SleepMs(10);
                continue;
            }
            if (n == 0) continue;
            Log(fmt::format("ReadCnt: {}", n));
            ReadData(static_cast<size_t>(n));
        } else if (!wasConnected) {
            // Logged once, not every pass: the window's log is no place for a 50 ms tick.
            if (!notConnectedLogged) Log("Thread not Connected", true);
            notConnectedLogged = true;
            SleepMs(50);
        } else {
            // The device was unplugged (or the other side of the line closed).
            Log("Port lost: " + (FRSClient.LastError().empty() ? std::string("no answer") : FRSClient.LastError()));
            ReportLoss(SLinkLost);
        }
    }
    // Left at true, it would make the first pass of the next Start take a port that is not up yet
    // for a lost one.
    FConnected = false;
    Log("Thread stopped", true);
}

void TIdReadThreadRS::ReadData(size_t n)
{
    const bool hadHead = FreadStream.HasHead();
    FreadStream.Feed(TByteSpan(FRSClient.ReadBuffer(), n));
    TRSComUnit* unit = FClient;
    if (!hadHead && FreadStream.HasHead()) Log(fmt::sprintf("ComUnit: BeginWork 0/%d", +FreadStream.Head().size));
    // Tested here to spare a posting and again on the loop, where the handler may be gone by then.
    // The size is taken now, because the parser belongs to this thread.
    if (FOnWork) {
        const auto size = static_cast<int64_t>(FreadStream.Buffered());
        unit->PostToLoop([this, size] { if (FOnWork) FOnWork(nullptr, wmRead, size); }, false);
    }
    Log(fmt::sprintf("Read ReadHead: %s sz: %d ssz: %d return: %d", RsTF(FreadStream.HasHead()),
                     FreadStream.HasHead() ? +FreadStream.Head().size : 0u, FreadStream.Buffered(), n));
    // One read may bring several frames, so the parser is asked until it needs more bytes.
    for (;;) {
        TBytes frame;
        const bool hadHead = FreadStream.HasHead();
        const auto r = FreadStream.Next(frame);
        if (r == TCcciFrameParser::fpError) {
            // No resynchronisation is possible: the line is given up like a lost device.
            Log("Invalid frame from the device: " + FreadStream.Error(), true);
            ReportLoss(SLinkLost);
            return;
        }
        if (r == TCcciFrameParser::fpNeedMore) {
            if (!hadHead && FreadStream.HasHead()) {
                // The window's bar follows a frame that takes more than one read (a file), and
                // a cancel says how much of it must still come.
                if (FBeginWork) {
                    const auto total = static_cast<int64_t>(+FreadStream.Head().size);
                    unit->PostToLoop([this, total] { if (FBeginWork) FBeginWork(nullptr, wmRead, total); }, false);
                }
                // Once per frame that one read leaves incomplete, in line with the frames, so
                // that a frame which never completes is noticed.
                unit->PostToLoop([unit] { unit->LinkFrameBegun(); }, true, 0);
            }
            return;
        }
        // The frame is moved into the posting, so the loop owns it while this thread parses on;
        // mutable, because ReadData takes it by non-const reference.
        unit->PostToLoop([unit, f = std::move(frame)]() mutable { unit->ReadData(f); }, true, 0);
        if (FEndWork) unit->PostToLoop([this] { if (FEndWork) FEndWork(nullptr, wmRead); }, false);
        if (FreadStream.HasHead()) Log(fmt::sprintf("ComUnit: BeginWork 0/%d", +FreadStream.Head().size));
    }
}

void TIdReadThreadRS::SendCommandStream()
{
    // A clearing asked for before this frame was queued is done first: its answer must not be
    // dropped with the dead bytes.
    if (FDoClearBuffer) Clearbuffer();
    TBytes frame;
    {
        std::lock_guard<std::mutex> g(FQueueLock);
        // Run saw a frame, but ClearQueue may have emptied the queue from another thread since.
        if (FSendQueue.empty()) return;
        frame = std::move(FSendQueue.front());
        FSendQueue.pop_front();
    }
    Log("Thread Before Send");
    TRSComUnit* unit = FClient;
    // If the line went away just now, the frame is given up and wiped below; the next pass of Run
    // finds the connection gone and reports the loss.
    if (FRSClient.CheckConnection()) {
        const auto total = static_cast<int64_t>(frame.size());
        if (FBeginWork) unit->PostToLoop([this, total] { if (FBeginWork) FBeginWork(nullptr, wmWrite, total); }, false);
        size_t cnt = 0;
        {
            // Kept after the write returns: what the port's buffers took at once still goes at
            // the line's rate.
            std::lock_guard<std::mutex> g(FSendingLock);
            FSending = TComUnit::TFrameOnItsWay{total, std::chrono::steady_clock::now()};
        }
        const bool ok = FRSClient.WriteData(frame, cnt, [this, unit](uint64_t written) {
            if (FOnWork)
                unit->PostToLoop([this, written] { if (FOnWork) FOnWork(nullptr, wmWrite, int64_t(written)); }, false);
        });
        Log(fmt::sprintf("Sending %d / %d Bytes - success: %s", cnt, frame.size(), RsTF(ok)));
        if (FEndWork) unit->PostToLoop([this] { if (FEndWork) FEndWork(nullptr, wmWrite); }, false);
        if (!ok) ReportLoss(SLinkLost);
    }
    Log("Thread After Send");
    SecureWipe(frame);  // frames may hold a login
    unit->SendQueueActive = QueueCount() > 0;
}

std::optional<TComUnit::TFrameOnItsWay> TIdReadThreadRS::FrameBeingSent() const
{
    // Copied under the lock, since the loop may ask while the thread starts the next frame. Empty
    // until a first frame goes out.
    std::lock_guard<std::mutex> g(FSendingLock);
    return FSending;
}

// =============================================================================================
// TRSComUnit

std::optional<TComUnit::TFrameOnItsWay> TRSComUnit::FrameBeingSent() const
{
    return FReadThread ? FReadThread->FrameBeingSent() : std::nullopt;
}

TRSComUnit::TRSComUnit(TMvEventLoop& loop) : TComUnit(loop) { CreateThread(); }

// Ended here, before the unit's other members go: the thread posts through the unit, and its
// destructor still sets SendQueueActive.
TRSComUnit::~TRSComUnit() { FReadThread.reset(); }

void TRSComUnit::CreateThread()
{
    WriteLog("Create Thread");
    FReadThread = std::make_unique<TIdReadThreadRS>(*this);
    FReadThread->SetLog([this](const std::string& s, bool memo) {
        PostToLoop([this, s, memo] { WriteLog(s, memo); }, false);
    });
}

void TRSComUnit::SetComPort(uint16_t comPort)
{
    FRSPort = comPort;
    FDevicePath = TRS232Unit::ComPortPath(comPort);
}

// Changes the path alone and leaves FRSPort as it was; DoConnect opens the path.
void TRSComUnit::SetComPortPath(const std::string& devicePath) { FDevicePath = devicePath; }

void TRSComUnit::DoConnect()
{
    if (!FReadThread || FReadThread->Running()) return;
    FLossShown = false;  // a new line: its loss is shown again
    FLinkPartial = false;  // the last line's; the thread starts afresh
    // The handlers are set before the thread starts, as it reads them without a lock.
    FReadThread->SetWork(OnWork);
    FReadThread->SetBeginWork(OnWorkBegin);
    FReadThread->SetEndWork(OnWorkEnd);
    FReadThread->SetPort(FDevicePath);
    // A port error is only logged: the thread starts all the same and waits in its 50 ms passes
    // while there is no connection.
    if (!FReadThread->Port().LastError().empty())
        WriteLog(fmt::format("Cannot open {}: {}", FDevicePath, FReadThread->Port().LastError()), true);
    FReadThread->Start();
}

bool TRSComUnit::IsConnected() const { return FReadThread && FReadThread->IsConnected(); }

void TRSComUnit::ClearStreamAndBuffer() { TComUnit::ClearStreamAndBuffer(); }

void TRSComUnit::DropLinkFrame()
{
    if (FReadThread) FReadThread->DropPartialFrame();
}

// A stalled stream on the line is restarted as on the network.
void TRSComUnit::StreamErrorsSearch() { RestartStream(); }

bool TRSComUnit::SendCommandStream(const TBytes& frame, bool)
{
    WriteLog("Check Before Send");
    if (!FReadThread) {
        WriteLog("Reathread not assigned");
        WriteLog("After Send");
        return false;
    }
    // The result true means queued, not sent; a failed write shows up later through OnError.
    FReadThread->Enqueue(frame);
    SendQueueActive = FReadThread->QueueCount() > 0;
    WriteLog("After Send");
    return true;
}

void TRSComUnit::ReadData(TBytes& stream)
{
    // Comes before the length check, so a frame too short to evaluate is also counted as finished.
    LinkFrameDone();
    if (stream.size() < CCcciHeadSize) return;
    // Only a request: the thread owns the port and does the clearing itself in a later pass.
    if (!Evaluate(stream) && FStreamBroken && FReadThread) FReadThread->SetDoClearbuffer(true);
}

void TRSComUnit::ReConnect()
{
    // Nothing is reconnected on this link; a new line takes a DoConnect.
    if (FShell.Beep) FShell.Beep();
}

void TRSComUnit::DoDisconnect(bool)
{
    if (FReadThread) {
        WriteLog("Do Disconnect");
        FReadThread->DoDisconnect();
    }
    if (ShutDownComplete) {
        // Moved to a local and cleared first, so the handler runs once and does not depend on a
        // member while it runs. It is the last step, after which the unit is not touched.
        TShutDownComplete sd = std::move(ShutDownComplete);
        ShutDownComplete = nullptr;
        OnLogCallBack = nullptr;
        sd(this);
    }
}

void TRSComUnit::CloseConnection(bool)
{
    // The two seconds give queued frames time to go out; DoDisconnect discards what is left.
    Postponed([this] { DoDisconnect(false); }, 2000);
}

void TRSComUnit::OnError(TSender, const std::string& text)
{
    WriteLog("RSUnit Error: " + text);
    // One line ends once: a write failure and the lost port found next are one loss.
    if (FLossShown) return;
    FLossShown = true;
    if (DisplayConnMessage) DisplayConnMessage(CUsbLost, mtError, nullptr, mbOK, mbOK);
    // Runs in the posting from ReportLoss, so the read thread can be joined here. RequestClose
    // follows last, when the thread has ended and the timer is off.
    if (FReadThread) FReadThread->DoDisconnect();
    SetTimerEnabled(false);
    if (RequestClose) RequestClose(this);
}

void TRSComUnit::WorkEvent(TWorkMode mode, int64_t count, TWorkStatus status)
{
    PostToLoop(
        [this, mode, count, status] {
            // The handlers are looked up when the posting runs, not when it is made; a status
            // other than begin or working counts as the end.
            if (status == WorkBegin) {
                if (OnWorkBegin) OnWorkBegin(nullptr, mode, count);
            } else if (status == WorkWorking) {
                if (OnWork) OnWork(nullptr, mode, count);
            } else if (OnWorkEnd) {
                OnWorkEnd(nullptr, mode);
            }
        },
        false);
}

} // namespace mv
