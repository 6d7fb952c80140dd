#include "TcpComUnit.h"

#include "NtpTunnel.h"
#include "SshComUnit.h"

#include <fmt/printf.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <linux/sockios.h>
#include <sys/eventfd.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <utility>

namespace mv {

namespace {

std::string ErrText(int err) { return std::strerror(err); }

// Put before the reason of a lost link that the user cannot see otherwise.
constexpr const char* STcpLostReason = "Ursache des Verbindungsabbruchs: ";

void TcpSleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

std::string AddrText(const sockaddr_storage& sa)
{
    char buf[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, buf, sizeof(buf));
    else if (sa.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr, buf, sizeof(buf));
    return buf;
}

} // namespace

// =============================================================================================
// TIdReadThreadTCP

TIdReadThreadTCP::TIdReadThreadTCP(TTCPComUnit& client) : FClient(&client)
{
    // A record or event file longer than what is held in memory still comes: into a file.
    FreadStream.SetStreamed([this](const ccc_head_t& h) { return AnswerWanted(h); });
}

TIdReadThreadTCP::~TIdReadThreadTCP()
{
    StopAndWait();
    ClearQueue();
    AnswerDrop();
}

void TIdReadThreadTCP::Start()
{
    if (FStarted.exchange(true)) return;
    FThread = std::thread([this] { Run(); });
}

void TIdReadThreadTCP::ResetForConnect()
{
    const bool hadLink = FStarted;
    StopAndWait();
    // What was queued for or received from the last link belongs to it.
    if (hadLink) {
        ClearQueue();
        FreadStream.Reset();
        AnswerDrop();
    }
    FDoClearBuffer = false;
    FDropPartial = false;
    FIsconnected = false;
    FTerminated = false;
    FDownReported = false;
    FStarted = false;
    FStop = false;
    ++FLinkGen;
}

void TIdReadThreadTCP::StopAndWait()
{
    FStop = true;
    Wake();
    if (FThread.joinable() && FThread.get_id() != std::this_thread::get_id()) FThread.join();
}

void TIdReadThreadTCP::Run()
{
    while (!FStop) {
        try {
            ThreadRun();
        } catch (const std::exception& e) {
            // A failed write: the link is closed and the unit hears of it once.
            const std::string msg = e.what();
            Log("Thread Except " + msg, true);
            FIsconnected = false;
            DoHardDisconnect();
            if (ClaimDownReport()) {
                FStop = true;
                TTCPComUnit* unit = FClient;
                unit->PostToLoop([unit, msg] { unit->ThreadException(msg); }, false);
            }
        }
    }
    FTerminated = true;
}

void TIdReadThreadTCP::Enqueue(TSendQueueItem item)
{
    {
        std::lock_guard<std::mutex> g(FQueueLock);
        FSendQueue.push_back(std::move(item));
    }
    Wake();
}

void TIdReadThreadTCP::ClearQueue()
{
    std::lock_guard<std::mutex> g(FQueueLock);
    for (auto& item : FSendQueue) SecureWipe(item.SendStream);
    FSendQueue.clear();
    if (FClient) FClient->SendQueueActive = false;
}

size_t TIdReadThreadTCP::QueueCount() const
{
    std::lock_guard<std::mutex> g(FQueueLock);
    return FSendQueue.size();
}

void TIdReadThreadTCP::Log(const std::string& text, bool toMemo)
{
    if (Flog) Flog(text, toMemo);
}

void TIdReadThreadTCP::ShowWork(TWorkMode mode, int64_t count)
{
    if (!FOnWork) return;
    TWorkShown& w = FWorkShown[mode];
    w.Latest.store(count, std::memory_order_relaxed);
    if (!w.Posted.exchange(true, std::memory_order_acq_rel))
        FClient->PostToLoop(
            [this, mode] {
                TWorkShown& shown = FWorkShown[mode];
                shown.Posted.store(false, std::memory_order_release);
                const int64_t latest = shown.Latest.load(std::memory_order_relaxed);
                if (FOnWork) FOnWork(nullptr, mode, latest);
            },
            false);
}

void TIdReadThreadTCP::Clearbuffer()
{
    Log("ClearBuffer");
    FDoClearBuffer = false;
    if (FDropPartial.exchange(false)) {
        const size_t held = FAnswer.Left > 0 ? FAnswer.Head.size() + FAnswer.Done : FreadStream.Buffered();
        if (held > 0) Log(fmt::sprintf("Incomplete frame dropped: %d bytes", held), true);
        FreadStream.Reset();
        AnswerDrop();
    }
}

void TIdReadThreadTCP::DropPartialFrame()
{
    FDropPartial = true;
    FDoClearBuffer = true;
    Wake();
}

void TIdReadThreadTCP::DoDisconnect(bool)
{
    ClearQueue();
    FStop = true;
    Wake();
    Log("Thread Disconnect");
}

void TIdReadThreadTCP::SendCommandStream()
{
    // A clearing asked for before this frame was queued is done first: its answer must not be
    // dropped with the dead bytes.
    if (FDoClearBuffer) Clearbuffer();
    TSendQueueItem item;
    {
        std::lock_guard<std::mutex> g(FQueueLock);
        if (FSendQueue.empty()) return;
        item = std::move(FSendQueue.front());
        FSendQueue.pop_front();
    }
    Log("Thread Before Send");
    TTCPComUnit* unit = FClient;
    if (FBeginWork) {
        const auto n = static_cast<int64_t>(item.SendStream.size());
        unit->PostToLoop([this, n] { if (FBeginWork) FBeginWork(nullptr, wmWrite, n); }, false);
    }
    struct TWipe {
        TBytes& b;
        ~TWipe() { SecureWipe(b); }  // frames may hold a login
    } wipe{item.SendStream};
    if (FIsconnected) {
        if (!WriteData(item.SendStream, item.IsLua)) Log("Error Sending Data");
    }
    if (FEndWork) unit->PostToLoop([this] { if (FEndWork) FEndWork(nullptr, wmWrite); }, false);
    Log("Thread After Send");
    unit->SendQueueActive = QueueCount() > 0;
}

bool TIdReadThreadTCP::TakeBytes(TByteSpan bytes)
{
    while (!bytes.empty()) {
        if (FAnswer.Left > 0) {
            AnswerBytes(bytes);
            continue;
        }
        FreadStream.Feed(bytes);
        bytes = {};
        // A file answer's header is seen once the frames ahead of it are cut out.
        if (!CutFrames()) return false;
        if (!FreadStream.HasHead())
            FAnswerInMemory = false;
        else if (!FAnswerInMemory && AnswerWanted(FreadStream.Head()))
            AnswerBegin();
    }
    if (FOnWork && (FAnswer.Left > 0 || FreadStream.HasHead())) {
        const auto n = static_cast<int64_t>(FAnswer.Left > 0 ? FAnswer.Head.size() + FAnswer.Done : FreadStream.Buffered());
        ShowWork(wmRead, n);
    }
    return true;
}

bool TIdReadThreadTCP::AnswerWanted(const ccc_head_t& h) const
{
    return +h.Cmd == 5 && (+h.ExtCmd == 1 || +h.ExtCmd == 17) && !IsCcciNak(+h.FTPNakRes) &&
           +h.size >= FAnswerFileMin;
}

void TIdReadThreadTCP::SetAnswerFolder(const std::string& folder)
{
    std::lock_guard<std::mutex> g(FAnswerFolderLock);
    FAnswerFolder = folder;
}

void TIdReadThreadTCP::AnswerBegin()
{
    std::string folder;
    {
        std::lock_guard<std::mutex> g(FAnswerFolderLock);
        folder = FAnswerFolder;
    }
    const ccc_head_t h = FreadStream.Head();
    const uint64_t payload = +h.size - CCcciHeadSize;
    const bool overLimit = FreadStream.OverLimit();
    // Checked before a byte is written: a file that cannot fit is not begun, and the disk is
    // not filled up by it.
    std::error_code tmpEc;
    const auto free = FreeDiskBytes(folder.empty() ? std::filesystem::temp_directory_path(tmpEc).string() : folder);
    const bool noRoom = free && *free < payload;
    std::string path;
    const int fd = noRoom ? -1 : TAnswerFile::Create(folder, path);
    const int createErr = fd < 0 ? (noRoom ? ENOSPC : errno) : 0;
    TByteSpan part;
    if ((fd < 0 && !noRoom && !overLimit) || !FreadStream.TakePartial(part)) {
        // Without a file the answer is received in memory as any other.
        if (fd >= 0) {
            ::close(fd);
            ::unlink(path.c_str());
        }
        FAnswerInMemory = true;
        return;
    }
    if (fd < 0)
        Log(noRoom ? fmt::format("No room for an answer of {} bytes in {} ({} free): it is passed over", payload, folder, *free)
                   : "No file for an answer of " + std::to_string(payload) + " bytes: it is passed over",
            true);
    FAnswer.Fd = fd;
    FAnswer.Path = path;
    FAnswer.Head.assign(part.begin(), part.begin() + CCcciHeadSize);
    FAnswer.Left = payload;
    FAnswer.Done = 0;
    // Without a file the rest of the frame is still read, so that the next frame is found.
    FAnswer.Failed = fd < 0;
    FAnswer.NoRoom = noRoom;
    FAnswer.Err = createErr;
    TByteSpan rest = part.subspan(CCcciHeadSize);
    if (!rest.empty()) AnswerBytes(rest);
}

void TIdReadThreadTCP::AnswerBytes(TByteSpan& bytes)
{
    const auto n = static_cast<size_t>(std::min<uint64_t>(FAnswer.Left, bytes.size()));
    // After a failed write the rest of the frame is still read, so that the next frame is found.
    if (!FAnswer.Failed && !TAnswerFile::Append(FAnswer.Fd, bytes.first(n))) {
        FAnswer.Failed = true;
        FAnswer.Err = errno;
        Log("Cannot write " + FAnswer.Path + ": " + ErrText(errno), true);
    }
    FAnswer.Done += n;
    FAnswer.Left -= n;
    bytes = bytes.subspan(n);
    if (FAnswer.Left == 0) AnswerEnd();
}

void TIdReadThreadTCP::AnswerEnd()
{
    if (FAnswer.Fd >= 0 && ::close(FAnswer.Fd) != 0 && !FAnswer.Failed) {
        FAnswer.Failed = true;
        FAnswer.Err = errno;
    }
    FAnswer.Fd = -1;
    auto file = std::make_shared<TAnswerFile>(std::move(FAnswer.Path), FAnswer.Done, FAnswer.Failed, FAnswer.NoRoom,
                                              FAnswer.Err);
    FAnswer.Path.clear();
    TTCPComUnit* unit = FClient;
    // In the order of the frames around it; the file goes with the call when it is not taken.
    unit->PostToLoop(
        [unit, head = std::move(FAnswer.Head), file] {
            unit->ReadAnswerFile(head, *file);
            unit->WriteLog("EvalEnd");
        },
        true, 0);
    FAnswer.Head.clear();
    if (FEndWork) unit->PostToLoop([this] { if (FEndWork) FEndWork(nullptr, wmRead); }, false);
    Log("ReadEnd");
}

void TIdReadThreadTCP::AnswerDrop()
{
    if (FAnswer.Fd >= 0) ::close(FAnswer.Fd);
    if (!FAnswer.Path.empty()) ::unlink(FAnswer.Path.c_str());
    FAnswer = TAnswerInFile{};
    FAnswerInMemory = false;
}

void TIdReadThreadTCP::ReadData() { CutFrames(); }

bool TIdReadThreadTCP::CutFrames()
{
    TTCPComUnit* unit = FClient;
    for (;;) {
        TBytes frame;
        const bool hadHead = FreadStream.HasHead();
        const auto r = FreadStream.Next(frame);
        if (r == TCcciFrameParser::fpError) {
            Log("Invalid frame from the device: " + FreadStream.Error(), true);
            LinkLost(FreadStream.Error(), FreadStream.UserError());
            return false;
        }
        if (r == TCcciFrameParser::fpNeedMore) {
            if (!hadHead && FreadStream.HasHead()) {
                const ccc_head_t& h = FreadStream.Head();
                Log(fmt::sprintf("ComUnit: BeginWork 0/%d - %x %x %x", +h.size, +h.Cmd, +h.Priv, +h.ExtCmd));
                if (FBeginWork) {
                    const auto n = static_cast<int64_t>(+h.size);
                    unit->PostToLoop([this, n] { if (FBeginWork) FBeginWork(nullptr, wmRead, n); }, false);
                }
                // Once per frame that one read leaves incomplete, in line with the frames, so
                // that a frame which never completes is noticed.
                unit->PostToLoop(
                    [unit, gen = LinkGen()] {
                        if (unit->ReadThread() && unit->ReadThread()->LinkGen() == gen) unit->LinkFrameBegun();
                    },
                    true, 0);
            }
            return true;
        }
        ccc_head_t h{};
        (void)ReadRec(TByteSpan(frame), h);
        if (!hadHead) {
            Log(fmt::sprintf("ComUnit: BeginWork 0/%d - %x %x %x", +h.size, +h.Cmd, +h.Priv, +h.ExtCmd));
            if (FBeginWork) {
                const auto n = static_cast<int64_t>(+h.size);
                unit->PostToLoop([this, n] { if (FBeginWork) FBeginWork(nullptr, wmRead, n); }, false);
            }
        }
        if (+h.Cmd == 9 && +h.ExtCmd == 2) {
            Log("NTP Begin", true);
            HandleNTP(frame);
            Log("NTP End", true);
            // Its head was announced: the loop must not wait for it.
            if (hadHead) unit->PostToLoop([unit] { unit->LinkFrameDone(); }, true, 0);
        } else {
            unit->PostToLoop(
                [unit, f = std::move(frame)]() mutable {
                    unit->ReadData(f);
                    unit->WriteLog("EvalEnd");
                },
                true, 0);
        }
        if (FEndWork) unit->PostToLoop([this] { if (FEndWork) FEndWork(nullptr, wmRead); }, false);
        Log("ReadEnd");
    }
}

void TIdReadThreadTCP::HandleNTP(TByteSpan frame)
{
    TNtpPacket pkt = NtpPacketOfFrame(frame);
    FillNTP(pkt);
    if (!FIsconnected) return;
    ccc_head_t req{};
    (void)ReadRec(frame, req);
    // The reply leaves in front of anything queued; the device's own header fields go back.
    const TCcciHeadCtx ctx{uint16_t(req.Ver), 4, uint32_t(req.devSN), FSeqCnt};
    HandleNTPSendAnswer(BuildNtpReply(ctx, pkt));
}

void TIdReadThreadTCP::LinkLost(const std::string& why, const std::string& shown)
{
    AnswerDrop();
    FIsconnected = false;
    FStop = true;
    if (!ClaimDownReport()) return;
    DoHardDisconnect();
    FClient->StatusDisconnected(false, why, shown);
}

// =============================================================================================
// TIdReadThreadTCPTCP

TIdReadThreadTCPTCP::TIdReadThreadTCPTCP(TTCPComUnit& client) : TIdReadThreadTCP(client)
{
    FWake = eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
}

TIdReadThreadTCPTCP::~TIdReadThreadTCPTCP()
{
    StopAndWait();
    if (const int fd = FSocket.exchange(-1); fd >= 0) close(fd);
    if (FWake >= 0) close(FWake);
}

void TIdReadThreadTCPTCP::Wake()
{
    if (FWake < 0) return;
    const uint64_t one = 1;
    [[maybe_unused]] const ssize_t n = write(FWake, &one, sizeof(one));
}

void TIdReadThreadTCPTCP::SetConParams(const std::string& ip, uint16_t port, uint16_t outPort)
{
    FHost = ip;
    FPort = port;
    FOutPort = outPort;
}

void TIdReadThreadTCPTCP::DoConnect()
{
    if (FIsconnected) throw ETCPConnectError("The link is up; it is connected again once it went down");
    // The thread and socket of a link that went down are replaced.
    ResetForConnect();
    if (const int old = FSocket.exchange(-1); old >= 0) close(old);
    FNotConnectedLogged = false;
    FLongestWriteGapMs = 0;
    const bool v6 = FClient->IPVersion() == ipverV6;
    const std::string target = fmt::format("{}:{}", FHost, FPort);
    Log("Status: Resolving " + target, true);

    addrinfo hints{};
    hints.ai_family = v6 ? AF_INET6 : AF_INET;
    hints.ai_socktype = SOCK_STREAM;
    addrinfo* list = nullptr;
    if (const int rc = getaddrinfo(FHost.c_str(), std::to_string(FPort).c_str(), &hints, &list); rc != 0)
        throw ETCPConnectError(fmt::format("Cannot resolve {}: {}", FHost, gai_strerror(rc)));
    std::unique_ptr<addrinfo, void (*)(addrinfo*)> guard(list, freeaddrinfo);

    std::string lastError = "no address";
    int fd = -1;
    for (const addrinfo* ai = list; ai && fd < 0; ai = ai->ai_next) {
        const int s = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
        if (s < 0) {
            lastError = ErrText(errno);
            continue;
        }
        Log("Status: Connecting " + target, true);
        const int on = 1;
        setsockopt(s, SOL_SOCKET, SO_KEEPALIVE, &on, sizeof(on));
        const int idle = CKeepAliveIdleMs / 1000, intvl = CKeepAliveIntervalMs / 1000;
        setsockopt(s, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
        setsockopt(s, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof(intvl));
        setsockopt(s, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        if (FOutPort != 0) {
            setsockopt(s, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
            sockaddr_storage local{};
            socklen_t len = 0;
            if (ai->ai_family == AF_INET6) {
                auto& a = reinterpret_cast<sockaddr_in6&>(local);
                a.sin6_family = AF_INET6;
                a.sin6_addr = in6addr_any;
                a.sin6_port = htons(FOutPort);
                len = sizeof(a);
            } else {
                auto& a = reinterpret_cast<sockaddr_in&>(local);
                a.sin_family = AF_INET;
                a.sin_addr.s_addr = htonl(INADDR_ANY);
                a.sin_port = htons(FOutPort);
                len = sizeof(a);
            }
            if (bind(s, reinterpret_cast<sockaddr*>(&local), len) != 0) {
                lastError = fmt::format("local port {}: {}", FOutPort, ErrText(errno));
                close(s);
                continue;
            }
        }
        int rc = connect(s, ai->ai_addr, ai->ai_addrlen);
        if (rc != 0 && errno == EINPROGRESS) {
            pollfd p{s, POLLOUT, 0};
            rc = poll(&p, 1, CConnectTimeoutMs);
            if (rc == 0) {
                lastError = "connect timed out";
                rc = -1;
            } else if (rc > 0) {
                int err = 0;
                socklen_t el = sizeof(err);
                getsockopt(s, SOL_SOCKET, SO_ERROR, &err, &el);
                rc = err == 0 ? 0 : -1;
                if (err != 0) lastError = ErrText(err);
            } else {
                lastError = ErrText(errno);
            }
        } else if (rc != 0) {
            lastError = ErrText(errno);
        }
        if (rc == 0)
            fd = s;
        else
            close(s);
    }
    if (fd < 0) {
        Log("DoConnect: False");
        throw ETCPConnectError(fmt::format("Cannot connect to {}: {}", target, lastError));
    }

    sockaddr_storage local{};
    socklen_t len = sizeof(local);
    getsockname(fd, reinterpret_cast<sockaddr*>(&local), &len);
    FSocket = fd;
    FIsconnected = true;
    Log("DoConnect: True");
    FClient->StatusConnected(AddrText(local), target);
}

int TIdReadThreadTCPTCP::UnsentBytes(int fd)
{
    int queued = 0;
    return ioctl(fd, SIOCOUTQ, &queued) == 0 ? queued : -1;
}

int TIdReadThreadTCPTCP::StallLimitMs() const
{
    // A link whose peer takes bytes in bursts (a relay, a modem, a slow flash) may be still for a
    // while between two of them: it is given several of its longest pauses, never less than the
    // base time and never past the cap.
    const int base = FWriteTimeoutMs;
    return std::clamp(CStallGapFactor * FLongestWriteGapMs.load(), base, std::max(base, CWriteStallCapMs));
}

bool TIdReadThreadTCPTCP::WriteAll(const uint8_t* data, size_t n, bool report)
{
    // A full socket buffer is no stalled link: on a slow link with large buffers the system takes
    // no new bytes until a third of its buffer has left, which at 50 kB/s is half a minute. The
    // link stalls only while the peer takes nothing, counted in the bytes it has acknowledged.
    using TClock = std::chrono::steady_clock;
    const int fd = FSocket;
    const size_t total = n;
    size_t sent = 0;
    const int startQueued = std::max(UnsentBytes(fd), 0);
    // What the peer has taken of this write (bytes of earlier writes still queued count against it).
    const auto taken = [&]() -> int64_t {
        const int q = UnsentBytes(fd);
        if (q < 0) return static_cast<int64_t>(sent);
        return static_cast<int64_t>(sent) + startQueued - q;
    };
    int64_t lastTaken = taken();
    auto lastMove = TClock::now();
    int64_t shown = -1;
    const auto show = [&](int64_t count) {
        count = std::clamp<int64_t>(count, 0, static_cast<int64_t>(total));
        if (!report || !FOnWork || count == shown) return;
        shown = count;
        ShowWork(wmWrite, count);
    };
    // Bytes the peer took since the last look: the link moves (the pause before it is noted).
    // Shown only once the write has waited: a frame the socket takes at once shows no progress.
    const auto moved = [&](TClock::time_point now, bool waited) {
        const int64_t t = taken();
        if (t <= lastTaken) return false;
        const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove).count();
        if (gap > FLongestWriteGapMs) FLongestWriteGapMs = static_cast<int>(std::min<int64_t>(gap, CWriteStallCapMs));
        lastTaken = t;
        lastMove = now;
        if (waited) show(t);
        return true;
    };
    while (n > 0) {
        const ssize_t w = send(fd, data, n, MSG_NOSIGNAL);
        if (w > 0) {
            data += w;
            n -= static_cast<size_t>(w);
            sent += static_cast<size_t>(w);
            moved(TClock::now(), shown >= 0);
            continue;
        }
        if (w < 0 && errno == EINTR) continue;
        if (w < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            pollfd p{fd, POLLOUT, 0};
            const int rc = poll(&p, 1, CWriteLookMs);
            // (a link being closed waits for no slow peer)
            if (StopRequested()) {
                errno = ECANCELED;
                return false;
            }
            if (rc < 0 && errno == EINTR) continue;
            if (rc < 0) return false;
            if (rc > 0 && (p.revents & (POLLERR | POLLHUP | POLLNVAL))) {
                errno = EPIPE;
                return false;
            }
            const auto now = TClock::now();
            if (moved(now, true) || now - lastMove < std::chrono::milliseconds(StallLimitMs())) continue;
            Log(fmt::sprintf("Write stalled: the peer took nothing for %d ms (%d of %d bytes taken)",
                             static_cast<long long>(std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove).count()),
                             static_cast<long long>(std::max<int64_t>(lastTaken, 0)), static_cast<long long>(total)),
                true);
            errno = ETIMEDOUT;
        }
        return false;
    }
    // (a frame the socket took at once had no progress to show: its end says it all)
    if (shown >= 0) show(taken());
    return true;
}

bool TIdReadThreadTCPTCP::WriteData(const TBytes& stream, bool)
{
    if (!WriteAll(stream.data(), stream.size(), true)) throw std::runtime_error("Write failed: " + ErrText(errno));
    return true;
}

void TIdReadThreadTCPTCP::HandleNTPSendAnswer(const TBytes& stream)
{
    if (!WriteAll(stream.data(), stream.size(), false)) throw std::runtime_error("Write failed: " + ErrText(errno));
}

void TIdReadThreadTCPTCP::ThreadRun()
{
    const int fd = FSocket;
    if (fd < 0) {
        TcpSleepMs(5);
        return;
    }
    if (!FIsconnected) {
        if (!FNotConnectedLogged.exchange(true)) Log("Thread not Connected", true);
        TcpSleepMs(10);
        return;
    }
    if (FDoClearBuffer) {
        Clearbuffer();
        return;
    }
    const bool sending = QueueCount() > 0;
    pollfd p[2] = {{fd, POLLIN, 0}, {FWake, POLLIN, 0}};
    // A queued frame is written in this cycle; otherwise wait at most 20 ms for input.
    const int rc = poll(p, FWake >= 0 ? 2 : 1, sending ? 0 : 20);
    if (rc < 0 && errno != EINTR) throw std::runtime_error("poll: " + ErrText(errno));
    if (rc > 0 && (p[1].revents & POLLIN)) {
        uint64_t v = 0;
        [[maybe_unused]] const ssize_t n = read(FWake, &v, sizeof(v));
    }
    if (rc > 0 && (p[0].revents & (POLLIN | POLLHUP | POLLERR))) {
        ReadData();
        return;
    }
    // A frame queued while the thread waited (it woke the thread) leaves now, not a cycle later.
    if (sending || QueueCount() > 0) SendCommandStream();
}

void TIdReadThreadTCPTCP::ReadData()
{
    const int fd = FSocket;
    // Large reads: a file answer streams through here, and each read is one system call.
    if (FRecvBuf.empty()) FRecvBuf.resize(CRecvBufSize);
    uint8_t* buf = FRecvBuf.data();
    for (;;) {
        const ssize_t n = recv(fd, buf, FRecvBuf.size(), MSG_DONTWAIT);
        if (n > 0) {
            if (!TakeBytes(TByteSpan(buf, static_cast<size_t>(n)))) return;
            if (static_cast<size_t>(n) < FRecvBuf.size()) break;
            continue;
        }
        if (n == 0) {
            // Frames that arrived before the end are still handed over.
            TIdReadThreadTCP::ReadData();
            LinkLost("closed by the peer");
            return;
        }
        if (errno == EINTR) continue;
        if (errno == EAGAIN || errno == EWOULDBLOCK) break;
        const std::string why = ErrText(errno);
        TIdReadThreadTCP::ReadData();
        LinkLost(why);
        return;
    }
    TIdReadThreadTCP::ReadData();
}

void TIdReadThreadTCPTCP::Clearbuffer()
{
    TIdReadThreadTCP::Clearbuffer();
    // What the connection holds now is dropped; frames already cut out stay.
    const int fd = FSocket;
    if (fd < 0) return;
    uint8_t buf[4096];
    for (;;) {
        const ssize_t n = recv(fd, buf, sizeof(buf), MSG_DONTWAIT);
        if (n > 0) continue;
        if (n < 0 && errno == EINTR) continue;
        if (n == 0) LinkLost("closed by the peer");
        else if (errno != EAGAIN && errno != EWOULDBLOCK) Log("Error While Clearing Buffer TCP " + ErrText(errno));
        break;
    }
}

void TIdReadThreadTCPTCP::ShutdownSocket(bool hard)
{
    const int fd = FSocket;
    if (fd < 0) return;
    if (hard) {
        const linger l{1, 0};
        setsockopt(fd, SOL_SOCKET, SO_LINGER, &l, sizeof(l));
    }
    shutdown(fd, SHUT_RDWR);
}

void TIdReadThreadTCPTCP::DoHardDisconnect()
{
    FIsconnected = false;
    ShutdownSocket(true);
    Wake();
}

void TIdReadThreadTCPTCP::DoDisconnect(bool notifyPeer)
{
    TIdReadThreadTCP::DoDisconnect(notifyPeer);
    const bool wasUp = FSocket >= 0;
    FIsconnected = false;
    // The end is claimed as wanted before the socket goes: the read the shutdown ends would
    // otherwise take it for a lost link and report it so.
    const bool report = wasUp && ClaimDownReport();
    ShutdownSocket(!notifyPeer);
    if (report) FClient->StatusDisconnected(true, "");
}

// =============================================================================================
// TTCPComUnit

TTCPComUnit::TTCPComUnit(TMvEventLoop& loop, bool ssh) : TComUnit(loop)
{
    FisSSHCon = ssh;
    CreateThread(ssh);
}

void TIdReadThreadTCP::ReportWork(TWorkMode mode, int64_t count, TWorkStatus status)
{
    FClient->PostToLoop(
        [this, mode, count, status] {
            if (status == WorkBegin) {
                if (FBeginWork) FBeginWork(nullptr, mode, count);
            } else if (status == WorkWorking) {
                if (FOnWork) FOnWork(nullptr, mode, count);
            } else if (FEndWork) {
                FEndWork(nullptr, mode);
            }
        },
        false);
}

void TTCPComUnit::WorkEvent(TWorkMode mode, int64_t count, TWorkStatus status)
{
    if (FReadThread) FReadThread->ReportWork(mode, count, status);
}

TTCPComUnit::~TTCPComUnit()
{
    if (FReadThread) {
        FReadThread->StopAndWait();
        FReadThread.reset();
    }
}

void TTCPComUnit::CreateThread(bool ssh)
{
    WriteLog("Create Thread");
    if (ssh) {
        auto t = std::make_unique<TIdReadThreadTCPSSH>(*this);
        t->SetLUACB([this](const std::string& text) {
            PostToLoop([this, text] { LUACommandSSH(text); }, false);
        });
        FReadThread = std::move(t);
    } else {
        FReadThread = std::make_unique<TIdReadThreadTCPTCP>(*this);
    }
    FReadThread->SetLog([this](const std::string& s, bool memo) {
        PostToLoop([this, s, memo] { WriteLog(s, memo); }, false);
    });
}

void TTCPComUnit::SetIPAndPort(const std::string& ip, uint16_t port, uint16_t outPort)
{
    FIP = ip;
    FPort = std::max<uint16_t>(port, 1);
    if (FReadThread) FReadThread->SetConParams(ip, port, outPort);
}

void TTCPComUnit::DoConnect()
{
    // A new link: its loss is reported again, an earlier wanted end no longer applies, and no
    // answer the last link left owing holds back its commands.
    PostToLoop([this] {
        WriteLog("DoConnect");
        FLostReported = false;
        FLostShown.clear();
        FWantedDisco = false;
        FLinkPartial = false;  // the last link's, and its thread starts afresh
        ClearStreamAndBuffer();
    }, false);
    if (!FReadThread) return;
    // The end of the last link is handled on the loop first (bounded: the loop may be stuck).
    if (!Loop().InLoopThread())
        for (int i = 0; i < 400 && FDownPending > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(5));
    if (auto* ssh = dynamic_cast<TIdReadThreadTCPSSH*>(FReadThread.get()); ssh && FConWithoutCCCI)
        ssh->SetPureSSH(OnConnDone);
    FReadThread->DoConnect();
}

void TTCPComUnit::SetSSHChannelTarget(const std::string& host, uint16_t port)
{
    if (auto* ssh = dynamic_cast<TIdReadThreadTCPSSH*>(FReadThread.get())) ssh->SetChannelTarget(host, port);
}

void TTCPComUnit::SetSSHExpectedFingerprint(const std::string& fp)
{
    if (auto* ssh = dynamic_cast<TIdReadThreadTCPSSH*>(FReadThread.get())) ssh->Link().SetExpectedFingerprint(fp);
}

bool TTCPComUnit::IsConnected() const { return FReadThread && FReadThread->IsConnected(); }

void TTCPComUnit::ClearStreamAndBuffer() { TComUnit::ClearStreamAndBuffer(); }

void TTCPComUnit::DropLinkFrame()
{
    if (FReadThread) FReadThread->DropPartialFrame();
}

void TTCPComUnit::DoDisconnect(bool notifyPeer)
{
    if (!FReadThread) return;
    WriteLog("ComUnit Call Disconnect");
    FReadThread->DoDisconnect(notifyPeer);
}

void TTCPComUnit::CloseConnection(bool notifyPeer) { DoDisconnect(notifyPeer); }

bool TTCPComUnit::AbortExchange(TProc reopened, bool always)
{
    const bool owed = always || FWaitForAnswer || FTransferInProgress || FFileAnswerOut;
    TComUnit::AbortExchange(nullptr);
    if (!owed) return true;
    if (!FReadThread || !IsConnected()) return false;
    WriteLog("Exchange aborted: link closed to stop the answer on its way");
    FReopen = reopened ? std::move(reopened) : TProc([] {});
    FReadThread->DoDisconnect(false);
    return true;
}

bool TTCPComUnit::SendCommandStream(const TBytes& frame, bool isLua)
{
    if (!FReadThread) return false;
    WriteLog("Check Before Send");
    FReadThread->Enqueue({frame, isLua});
    SendQueueActive = FReadThread->QueueCount() > 0;
    WriteLog("After Send");
    return true;
}

void TTCPComUnit::ReadAnswerFile(const TBytes& head, TAnswerFile& payload)
{
    LinkFrameDone();
    if (!EvaluateAnswerFile(head, payload) && FStreamBroken && FReadThread) FReadThread->SetDoClearbuffer(true);
}

void TTCPComUnit::ExpectFileAnswer(const std::string& folder)
{
    if (FReadThread) FReadThread->SetAnswerFolder(folder);
}

void TTCPComUnit::ReadData(TBytes& stream)
{
    LinkFrameDone();
    if (stream.size() < CCcciHeadSize) return;
    if (!Evaluate(stream) && FStreamBroken && FReadThread) FReadThread->SetDoClearbuffer(true);
}

void TTCPComUnit::StreamErrorsSearch() { RestartStream(); }

void TTCPComUnit::StatusConnected(const std::string& localIP, const std::string& text)
{
    if (FReadThread) FReadThread->SetIsConnected(true);
    PostToLoop(
        [this, localIP, text] {
            WriteLog("Status: Connected1 " + text);
            FLocalIP = localIP;
        },
        false);
    if (FReadThread) FReadThread->Start();
    PostToLoop([this, text] { SessionStart(text); }, true, 100);
}

void TTCPComUnit::SessionStart(const std::string& text)
{
    WriteLog("Status: Connected2 " + text);
    WriteLog(fmt::sprintf("Connected: %s:%d", FIP, FPort), true);
    FVer = 4;
    if (FVisibility > 1)
        SendCommand("CCC_SESSION_STR_SUP", 1, 2, 3);
    else
        SendCommand("CCC_SESSION_STR_ADV", 1, 1, 2);
}

void TTCPComUnit::StatusDisconnected(bool wanted, const std::string& text, const std::string& shown)
{
    const uint32_t gen = FReadThread ? FReadThread->LinkGen() : 0;
    ++FDownPending;
    PostToLoop(
        [this, wanted, text, shown, gen] {
            struct TDone {
                std::atomic<int>& n;
                ~TDone() { --n; }
            } done{FDownPending};
            if (FReadThread && FReadThread->LinkGen() != gen) return;  // a newer link is up
            if (wanted) {
                WriteLog("Status: Disconnecting" + text);
                FWantedDisco = true;
            }
            if (!shown.empty()) FLostShown = shown;
            HandleDisconnected(text);
        },
        true, 0);
}

void TTCPComUnit::HandleDisconnected(const std::string& text)
{
    if (FReadThread) FReadThread->SetIsConnected(false);
    WriteLog("Status: Disconnected " + text);
    if (ShutDownComplete) {
        TShutDownComplete sd = std::move(ShutDownComplete);
        ShutDownComplete = nullptr;
        OnLogCallBack = nullptr;
        sd(FReadThread.get());
    } else if (FReopen) {
        // What the closed link owed is gone with it; the next link starts clean.
        TProc reopen = std::exchange(FReopen, nullptr);
        SetTimerEnabled(false);
        FWantedDisco = false;
        FSendLst.clear();
        FFileAnswerOut = FDropFileAnswer = false;
        ClearStreamAndBuffer();
        FLinkPartial = false;
        Postponed(reopen);
    } else if (FWantedDisco && RequestClose) {
        WriteLog("RequestClose " + text);
        Postponed([this] {
            if (RequestClose) RequestClose(FReadThread.get());
        });
    } else {
        SetTimerEnabled(false);
        if (!FWantedDisco) {
            if (FReadThread) FReadThread->DoDisconnect(false);
            Postponed([this] { LostConnectionReport(); }, 500);
        }
    }
}

void TTCPComUnit::LostConnectionReport()
{
    // Connected again before the report was due: nothing is lost any more.
    if (FNAK || !FReadThread || IsConnected()) return;
    FWantedDisco = false;
    // One connection ends once: the report is shown a single time.
    if (FLostReported) return;
    FLostReported = true;
    WriteLog(SLinkLost, true);
    // A reason the user cannot see otherwise (the device sent what the program refuses) follows
    // the message of the lost link; a link that just ended has the message alone.
    const std::string why = std::exchange(FLostShown, std::string());
    if (DisplayConnMessage) DisplayConnMessage(SLinkLost, mtError, nullptr, mbOK, mbOK);
    if (DisplayConnMessage && !why.empty())
        DisplayConnMessage(std::string(STcpLostReason) + why, mtError, nullptr, mbOK, mbOK);
    if (ClearWork) ClearWork();
}

} // namespace mv
