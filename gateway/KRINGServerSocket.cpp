#include "KRINGServerSocket.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"

#include <fmt/printf.h>

#include <algorithm>
#include <map>
#include <utility>
#include <arpa/inet.h>
#include <chrono>
#include <cerrno>
#include <cstring>
#include <netinet/in.h>
#include <linux/sockios.h>
#include <linux/tcp.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {

namespace kringserver_detail {

constexpr char CKRingBel = 0x07;
// What a queued answer costs beside its bytes, counted against a client's answer bound so that
// many tiny answers weigh like what they take.
constexpr size_t CKRingAnswEntry = sizeof(TDeviceData) + 16;
constexpr size_t CKRingRecMax = 1024;  // bytes one read event takes, less one

std::string SockAddrText(const sockaddr_storage& sa, int& port, std::array<uint8_t, 16>& ip)
{
    char buf[INET6_ADDRSTRLEN] = {};
    ip.fill(0);
    if (sa.ss_family == AF_INET) {
        const auto* a = reinterpret_cast<const sockaddr_in*>(&sa);
        inet_ntop(AF_INET, &a->sin_addr, buf, sizeof buf);
        port = ntohs(a->sin_port);
        ip[10] = ip[11] = 0xFF;
        std::memcpy(ip.data() + 12, &a->sin_addr, 4);
    } else if (sa.ss_family == AF_INET6) {
        const auto* a = reinterpret_cast<const sockaddr_in6*>(&sa);
        inet_ntop(AF_INET6, &a->sin6_addr, buf, sizeof buf);
        port = ntohs(a->sin6_port);
        std::memcpy(ip.data(), &a->sin6_addr, 16);
    }
    return buf;
}

// The kernel's count of the connection's bytes its end acknowledged (`Before` when it cannot
// tell), and the right edge of the window its end advertised: that count and the window. Its end
// moves the edge only as it reads, but for the kernel's growing of a new connection's window and
// its packing of a full buffer, which stop short of the buffer's size.
struct TEndView {
    uint64_t Acked = 0;
    uint64_t Edge = 0;
    bool Shut = false;     // bytes wait unsent beyond its window
    bool HasWnd = false;   // the kernel tells the window
};
TEndView EndView(int Fd, uint64_t Before, int Unsent)
{
    tcp_info ti{};
    socklen_t len = sizeof ti;
    TEndView v{Before, Before, Unsent > 0, false};
    if (getsockopt(Fd, IPPROTO_TCP, TCP_INFO, &ti, &len) != 0)
        return v;
    if (len >= socklen_t(offsetof(tcp_info, tcpi_bytes_acked) + sizeof ti.tcpi_bytes_acked))
        v.Acked = v.Edge = ti.tcpi_bytes_acked;
    if (len >= socklen_t(offsetof(tcp_info, tcpi_snd_wnd) + sizeof ti.tcpi_snd_wnd)) {
        // Unsent bytes beside a window that would take them are held back only by the sending
        // pace of a new connection.
        v.Edge += ti.tcpi_snd_wnd;
        v.Shut = v.Shut && ti.tcpi_snd_wnd < unsigned(Unsent);
        v.HasWnd = true;
    }
    return v;
}

// Bytes of the connection not yet acknowledged by its end, sent or not.
int Unacked(int Fd)
{
    int n = 0;
    return ioctl(Fd, SIOCOUTQ, &n) == 0 ? n : 0;
}

// What a window shown may lack of the room behind it by the kernel's rounding to its scale.
constexpr uint64_t CKRingCliWndSlack = 4096;

bool IsLoopback(const std::array<uint8_t, 16>& ip)
{
    static const std::array<uint8_t, 16> v6 = {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1};
    const bool mapped = std::all_of(ip.begin(), ip.begin() + 10, [](uint8_t b) { return b == 0; }) && ip[10] == 0xFF &&
                        ip[11] == 0xFF;
    return ip == v6 || (mapped && ip[12] == 127);
}

} // namespace kringserver_detail

using namespace kringserver_detail;

std::string GetWaitStatNam(TWaitStatus Ws) { return std::string(TWaitStatusNames[Ws].substr(2)); }
std::string GetErrEvtNam(TErrorEvent Ee) { return std::string(TErrorEventNames[Ee].substr(2)); }

TKRingCharFilter KRingCharFilter(bool Ext)
{
    TKRingCharFilter f;
    for (int c : {1, 2, 3, 4, 5, 7, 8, 10, 13, 22, 25, 26, 27})
        f.set(size_t(c));
    if (Ext) {
        for (int c = 32; c <= 255; ++c)
            f.set(size_t(c));
    } else {
        for (int c = 32; c <= 127; ++c)
            f.set(size_t(c));
        for (int c : {176, 181, 223})
            f.set(size_t(c));
    }
    return f;
}

TKRingCut KRingCutLine(std::string& RecTxt, bool Quorel, size_t MaxLen, std::string& Line)
{
    if (Quorel) {
        const size_t sub = RecTxt.find(CKRingSub);
        if (sub == std::string::npos)
            return TKRingCut::Wait;
        Line = RecTxt.substr(0, sub + 1);
        RecTxt.erase(0, sub + 1);
        return TKRingCut::Line;
    }
    size_t at;
    if ((at = RecTxt.find("\r\n")) != std::string::npos) {
        Line = RecTxt.substr(0, at) + CKRingCr;
        RecTxt.erase(0, at + 2);
    } else if ((at = RecTxt.find(CKRingSub)) != std::string::npos) {
        Line = RecTxt.substr(0, at);
        RecTxt.erase(0, at + 1);
    } else if ((at = RecTxt.find(CKRingCr)) != std::string::npos) {
        Line = RecTxt.substr(0, at + 1);
        RecTxt.erase(0, at + 1);
    } else if ((at = RecTxt.find(CKRingLf)) != std::string::npos) {
        Line = RecTxt.substr(0, at);
        RecTxt.erase(0, at + 1);
    } else {
        return RecTxt.size() > MaxLen ? TKRingCut::TooLong : TKRingCut::Wait;
    }
    return TKRingCut::Line;
}

bool KRingLineCheck(std::string_view Line, size_t MaxLen, const TKRingCharFilter& Filter, char& Rejected)
{
    if (Line.size() > MaxLen)
        return false;
    for (char c : Line)
        if (!Filter.test(static_cast<unsigned char>(c))) {
            Rejected = c;
            return false;
        }
    return true;
}

bool KRingParseIp(std::string_view Text, std::array<uint8_t, 16>& Out)
{
    const std::string t(Text);
    Out.fill(0);
    in_addr a4{};
    if (inet_pton(AF_INET, t.c_str(), &a4) == 1) {
        Out[10] = Out[11] = 0xFF;
        std::memcpy(Out.data() + 12, &a4, 4);
        return true;
    }
    in6_addr a6{};
    if (inet_pton(AF_INET6, t.c_str(), &a6) == 1) {
        std::memcpy(Out.data(), &a6, 16);
        return true;
    }
    return false;
}

TKRINGServerSocket::TKRINGServerSocket() = default;

TKRINGServerSocket::~TKRINGServerSocket()
{
    // Unbound first: the owner's handlers may already be gone.
    OnSockMsg = nullptr;
    OnSockConn = OnSockDisConn = nullptr;
    OnCmdToRS232 = nullptr;
    OnFreeByHdl = nullptr;
    Close();
}

template <class... A>
void TKRINGServerSocket::MessageToLog(TErrInfo Err, std::string_view Msg, const A&... Args)
{
    if (FInMessage || !OnSockMsg)
        return;
    FInMessage = true;
    try {
        OnSockMsg(this, fmt::sprintf("PORT_%d:", FPort) + fmt::sprintf(std::string(Msg), Args...), Err);
    } catch (...) {
    }
    FInMessage = false;
}

bool TKRINGServerSocket::Open(uint16_t Port, const std::string& Address)
{
    Close();
    std::array<uint8_t, 16> ip{};
    if (!KRingParseIp(Address, ip)) {
        FLastError = "no numeric address: " + Address;
        return false;
    }
    if (!IsLoopback(ip) && FWhiteLst.empty()) {
        FLastError = "listening on " + Address + " needs an allow-list";
        MessageToLog(errCrit, "%s_LISTEN: %s", "ERROR", FLastError);
        return false;
    }
    const bool v4 = ip[10] == 0xFF && ip[11] == 0xFF && std::all_of(ip.begin(), ip.begin() + 10, [](uint8_t b) { return !b; });
    const int fd = socket(v4 ? AF_INET : AF_INET6, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        FLastError = std::strerror(errno);
        return false;
    }
    const int one = 1;
    setsockopt(fd, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    sockaddr_storage sa{};
    socklen_t len;
    if (v4) {
        auto* a = reinterpret_cast<sockaddr_in*>(&sa);
        a->sin_family = AF_INET;
        a->sin_port = htons(Port);
        std::memcpy(&a->sin_addr, ip.data() + 12, 4);
        len = sizeof(sockaddr_in);
    } else {
        auto* a = reinterpret_cast<sockaddr_in6*>(&sa);
        a->sin6_family = AF_INET6;
        a->sin6_port = htons(Port);
        std::memcpy(&a->sin6_addr, ip.data(), 16);
        len = sizeof(sockaddr_in6);
    }
    if (bind(fd, reinterpret_cast<sockaddr*>(&sa), len) != 0 || listen(fd, 128) != 0) {
        FLastError = std::strerror(errno);
        ::close(fd);
        return false;
    }
    len = sizeof sa;
    getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len);
    int port = 0;
    FAddress = SockAddrText(sa, port, ip);
    FPort = uint16_t(port);
    FListen = fd;
    MessageToLog(errStat, "TCP/IP-LISTEN_ON_%u: %s/%d%s", unsigned(fd), FAddress, FPort, "\r\n");
    return true;
}

void TKRINGServerSocket::Close()
{
    FClosing = true;  // no stall to hand on
    while (!FCliConnLst.empty())
        Disconnect(FCliConnLst.back()->Hdl);
    FClosing = false;
    FStallNotes.clear();
    if (FListen >= 0)
        ::close(FListen);
    FListen = -1;
}

void TKRINGServerSocket::SetCliMemory(int Value) { FCliMemory = std::clamp(Value, 2, 12) * 1024; }

void TKRINGServerSocket::SetWhiteLst(const std::vector<std::string>& LocLst, const std::vector<std::string>& PrgLst)
{
    FWhiteLst.clear();
    for (const std::string& e : LocLst.empty() ? PrgLst : LocLst) {
        std::array<uint8_t, 16> ip{};
        if (KRingParseIp(e, ip))
            FWhiteLst.push_back(ip);
        else
            MessageToLog(errCrit, "%s_WhiteLst: %s", "ERROR", e);
    }
}

void TKRINGServerSocket::SetQuorelLst(const std::vector<std::string>& Lst)
{
    FQuorelLst.clear();
    for (const std::string& e : Lst) {
        std::array<uint8_t, 16> ip{};
        if (KRingParseIp(e, ip))
            FQuorelLst.push_back(ip);
    }
}

bool TKRINGServerSocket::InList(const std::vector<std::array<uint8_t, 16>>& Lst, const std::array<uint8_t, 16>& Ip) const
{
    return std::find(Lst.begin(), Lst.end(), Ip) != Lst.end();
}

std::string TKRINGServerSocket::GetIDString() const { return fmt::sprintf("LISTEN ON: %s/%d", FAddress, FPort); }

TCliDataRec* TKRINGServerSocket::FindItmByHdl(TKRingHdl Hdl)
{
    for (auto& r : FCliConnLst)
        if (r->Hdl == Hdl)
            return r.get();
    return nullptr;
}

int64_t TKRINGServerSocket::Now() const
{
    if (FClock)
        return FClock->MonoMs();
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

size_t TKRINGServerSocket::AnswerBytes() const
{
    size_t n = 0;
    for (const auto& r : FCliConnLst)
        n += r->AnswBytes;
    return n;
}

int TKRINGServerSocket::AnswerCount() const
{
    size_t n = 0;
    for (const auto& r : FCliConnLst)
        n += r->Answ.size() - (r->AnswOff > 0 ? 1 : 0);
    return int(n);
}

void TKRINGServerSocket::Poll(int TimeoutMs)
{
    if (FListen < 0)
        return;
    for (const TKRingHdl h : std::exchange(FToClose, {}))
        Disconnect(h);
    CloseIdle();
    std::vector<pollfd> fds;
    std::vector<TKRingHdl> hdls;
    fds.reserve(FCliConnLst.size() + 1);
    // A negative descriptor is skipped by poll: the listening socket while accepting pauses.
    const int64_t left = FAcceptPause == 0 ? 0 : FAcceptPause - Now();
    const bool paused = left > 0 && left <= CKRingAcceptPauseMs;
    fds.push_back(pollfd{paused ? -1 : FListen, POLLIN, 0});
    for (auto& r : FCliConnLst) {
        // A client with too many answers waiting is not read until it takes them. One with answers
        // waiting is woken for as its connection takes more: they go out as it reads, however
        // seldom the host's timer sends their chunks and however long this poll waits.
        const short ev = short((r->AnswBytes > CKRingCliAnswMax ? 0 : POLLIN) | (r->Answ.empty() ? 0 : POLLOUT));
        fds.push_back(pollfd{r->Fd, ev, 0});
        hdls.push_back(r->Hdl);
        r->Blocked = false;  // tried again: its window may have opened
    }
    if (::poll(fds.data(), nfds_t(fds.size()), TimeoutMs) <= 0)
        return;
    if (fds[0].revents & POLLIN)
        Accept();
    for (size_t i = 1; i < fds.size(); ++i) {
        if (!fds[i].revents)
            continue;
        TCliDataRec* rec = FindItmByHdl(hdls[i - 1]);
        if (!rec)
            continue;
        if (fds[i].revents & (POLLIN | POLLHUP)) {
            ClientRead(*rec);
        } else if (fds[i].revents & (POLLERR | POLLNVAL)) {
            MessageToLog(errCrit, "%s_TCP/IP_%s CODE:%d HOST:%s", "ERROR", GetErrEvtNam(eeDisconnect), 0, rec->RemAddr);
            MessageToLog(errCrit, "RECLOSE");
            Disconnect(rec->Hdl);
            continue;
        }
        // Its connection takes more: its next chunk (one per poll, so the others' turn goes on).
        if (fds[i].revents & POLLOUT) {
            rec = FindItmByHdl(hdls[i - 1]);
            if (rec && !rec->Answ.empty() && !rec->Dropped)
                SendNxtSub(*rec);
        }
    }
}

void TKRINGServerSocket::CloseIdle()
{
    const int64_t now = Now();
    if (now - FLastIdleChk < 1000)
        return;
    FLastIdleChk = now;
    std::vector<TKRingHdl> idle;
    for (auto& r : FCliConnLst) {
        NoteTaken(*r, now);
        // Counted from its last command or byte taken, whatever waits for it or lies in its
        // connection: a client that reads, however slowly, takes a byte within the idle time (its
        // end opens its window again); one that never reads holds its place no longer. Not while
        // its command waits or is on the bus, nor while what it took buys it time (an end with a
        // large buffer opens its window only every few hundred kilobytes read).
        if (CmdsOf(*r) == 0 && now - r->Last > int64_t(CKRingCliIdleSec) * 1000 && !(r->Owed && now < r->StallAt))
            idle.push_back(r->Hdl);
    }
    for (TKRingHdl h : idle) {
        const TCliDataRec* r = FindItmByHdl(h);
        MessageToLog(errStat, "TCP/IP-Idle_ON_%u: %s %s/%d ANSW=%u%s", h, r->RemAddr, FAddress, FPort,
                     unsigned(AnswerBytesOf(*r)), "\r\n");
        Disconnect(h);
    }
}

namespace kringserver_detail {

// The descriptor number from which accepting stops: the process's limit less the reserve.
int AcceptFdCeiling()
{
    rlimit rl{};
    if (getrlimit(RLIMIT_NOFILE, &rl) != 0 || rl.rlim_cur == RLIM_INFINITY || rl.rlim_cur > rlim_t(1) << 30)
        return 1 << 30;
    return int(rl.rlim_cur) - CKRingFdReserve;
}

} // namespace kringserver_detail

void TKRINGServerSocket::Accept()
{
    const int ceiling = AcceptFdCeiling();
    for (int n = 0; n < 64; ++n) {
        sockaddr_storage sa{};
        socklen_t len = sizeof sa;
        const int fd = accept4(FListen, reinterpret_cast<sockaddr*>(&sa), &len, SOCK_NONBLOCK | SOCK_CLOEXEC);
        if (fd < 0) {
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM) {
                FAcceptPause = Now() + CKRingAcceptPauseMs;
                MessageToLog(errCrit, "%s_Accept: %s [%dms]", "ERROR", std::strerror(errno), CKRingAcceptPauseMs);
            }
            return;
        }
        // Answers go out in chunks smaller than a segment: without this, every second chunk
        // waits for the client's delayed acknowledgement.
        const int one = 1;
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        setsockopt(fd, SOL_SOCKET, SO_SNDBUF, &CKRingCliSndBuf, sizeof CKRingCliSndBuf);
        auto rec = std::make_unique<TCliDataRec>();
        rec->Fd = fd;
        rec->RemAddr = SockAddrText(sa, rec->RemPort, rec->RemIp);
        rec->Hdl = FNextHdl++;
        if (!FWhiteLst.empty() && !InList(FWhiteLst, rec->RemIp)) {
            MessageToLog(errCrit, "TCP/IP-Denied_ON_%u: %s %s/%d%s", rec->Hdl, rec->RemAddr, FAddress, FPort, "\r\n");
            ::close(fd);
            continue;
        }
        TCliDataRec* victim = ClientCount() >= CKRingCliMax && fd < ceiling ? RoomVictim(rec->RemIp) : nullptr;
        if (victim) {
            // (ANSW: the answer bytes dropped with it, in the gateway and in its connection)
            MessageToLog(errStat, "TCP/IP-Room_ON_%u: %s %s/%d Idle=%ds CMD=%d BUSY=%d ANSW=%u%s", victim->Hdl,
                         victim->RemAddr, FAddress, FPort, int((Now() - victim->Last) / 1000),
                         victim->Commanded ? 1 : 0, Busy(*victim) ? 1 : 0, unsigned(AnswerBytesOf(*victim)), "\r\n");
            Disconnect(victim->Hdl);
        }
        if (ClientCount() >= CKRingCliMax || fd >= ceiling) {
            MessageToLog(errCrit, "TCP/IP-Full_ON_%u: %s %s/%d CliCnt=%d%s", rec->Hdl, rec->RemAddr, FAddress, FPort,
                         ClientCount(), "\r\n");
            ::close(fd);
            continue;
        }
        MessageToLog(errStat, "TCP/IP-Accept_ON_%u: %s %s/%d%s", rec->Hdl, rec->RemAddr, FAddress, FPort, "\r\n");
        rec->Last = Now();
        rec->NotTakenSince = rec->Last;
        TakeOverStall(*rec);
        const TKRingHdl hdl = rec->Hdl;
        const std::string addr = rec->RemAddr;
        const int port = rec->RemPort;
        FCliConnLst.push_back(std::move(rec));
        if (OnSockConn)
            OnSockConn(this, hdl, addr, port, FPort, ClientCount());
    }
}

void TKRINGServerSocket::NoteTaken(TCliDataRec& Rec, int64_t NowMs)
{
    // Bytes its end took from the connection since the last look are answers taken, though the
    // gateway handed them on long before.
    const int q = InFlight(Rec);
    if (q < Rec.OutQ) {
        Rec.Last = NowMs;
        Rec.NotTakenSince = NowMs;
    }
    Rec.OutQ = q;
    // The stall step looks at what its end acknowledged, not at the moment its window opens.
    const TEndView end = EndView(Rec.Fd, Rec.Acked, q);
    const uint64_t acked = end.Acked;
    if (Rec.Owed) {
        // What it took, or room its end showed beyond it once it read: each byte of it buys time.
        const uint64_t mark = std::max(acked, end.Edge);
        if (mark > Rec.Mark) {
            Rec.Room = std::max(Rec.Room, mark - Rec.Mark);
            Rec.Mark = mark;
            Rec.MarkAt = NowMs;
        }
        // The room its end showed: its largest window, what it took and showed before it was seen
        // to read (its window may still have grown when it first seemed full), its largest step.
        if (end.HasWnd) {
            Rec.WndMax = std::max(Rec.WndMax, end.Edge - acked);
            Rec.Room = std::max(Rec.Room, Rec.WndMax);
        }
        if (!Rec.Reads)
            Rec.Room = std::max(Rec.Room, mark - std::min(mark, Rec.OwedAcked));
        // Without the window the kernel grows a new connection's window for a moment after it
        // first seems full: full is then what stays so from one look to the next.
        const bool full = end.Shut && (end.HasWnd || (Rec.ShutBefore && acked == Rec.Acked));
        Rec.ShutBefore = end.Shut;
        if (Rec.Hold == 0 && full) {
            // Its window filled: what it may hold unread is what it took and the window it still
            // shows.
            Rec.Hold = std::max<uint64_t>(end.Edge - Rec.OwedAcked, 1);
            Rec.ReadsFrom = end.Edge + Rec.Hold / 4;
        } else if (Rec.Hold != 0 && mark > Rec.ReadsFrom) {
            // It took beyond the edge it showed, or its window opened beyond it with nothing more
            // to send (the last of its answers lies in its end), by more than the kernel's own
            // packing of a full buffer gives: it reads.
            Rec.Reads = true;
            Rec.Inherited = INT64_MIN;
            Rec.InheritChain = 0;
            Rec.ReadsFrom = mark + Rec.Hold / 4;
            Rec.Last = NowMs;
            Rec.NotTakenSince = NowMs;
        } else if (Rec.Hold == 0 && Rec.Inherited != INT64_MIN && acked > Rec.ReadsFrom) {
            // Its window is open and it took more than its end could hold: four times the window it
            // showed when its answers began, more than the kernel grows it to.
            Rec.Reads = true;
            Rec.Inherited = INT64_MIN;
            Rec.InheritChain = 0;
        }
        Rec.StallAt = StallDue(Rec);
        // All of it taken once its end shows at least half the room it showed meanwhile, and the
        // rest of that room has had its time at the floor: while what lies in its end takes more
        // (its end filled, or took a long answer), its answers are still on their way, and it shows
        // the room again only once it has read that much (and then seldom: when its window has
        // doubled). Into an end with room, what has left the gateway's side is taken, acknowledged
        // or not: its end may hold back the acknowledgement for its next command. (Without the
        // window, once its end acknowledged all.) Until then what it takes counts on, also across
        // its next commands.
        const uint64_t wnd = end.Edge - acked;
        if (Rec.Answ.empty() && q == 0 &&
            (end.HasWnd ? 2 * wnd >= Rec.WndMax : Rec.Hold == 0 || Unacked(Rec.Fd) == 0)) {
            // (its window stays below what its end holds: the room less the window may lie unread;
            // a few kilobytes are the window's own rounding)
            uint64_t left = end.HasWnd ? Rec.Room - std::min(Rec.Room, wnd) : 0;
            if (left <= CKRingCliWndSlack)
                left = 0;
            const int64_t until = NowMs + int64_t(std::min<uint64_t>(left, uint64_t(1) << 40) * 1000 /
                                                  uint64_t(CKRingCliReadFloor));
            Rec.OwedUntil = Rec.OwedUntil == 0 ? until : std::min(Rec.OwedUntil, until);
            if (NowMs >= Rec.OwedUntil) {
                Rec.Owed = false;
                Rec.OwedUntil = 0;
            } else {
                Rec.StallAt = std::max(Rec.StallAt, Rec.OwedUntil);
            }
        } else {
            Rec.OwedUntil = 0;
        }
    }
    Rec.Acked = acked;
}

int64_t TKRINGServerSocket::StallDue(const TCliDataRec& Rec)
{
    // Bytes taken over time: what it took since its answers began to be owed, at the floor rate,
    // from then on (the stall time at least). A reader at the floor stays ahead of it whatever its
    // buffer, as its end shows what it read at the latest once it has read what it holds; one that
    // never reads has the time of what its end holds. Never more than the wait on an end after the
    // last byte it took, so reading fast once buys no place for ever.
    const uint64_t taken = std::min<uint64_t>(Rec.Mark - std::min(Rec.Mark, Rec.OwedAcked), uint64_t(1) << 40);
    const int64_t bought = int64_t(taken * 1000 / uint64_t(CKRingCliReadFloor));
    int64_t due = Rec.OwedSince + std::max<int64_t>(int64_t(CKRingCliStallSec) * 1000, bought);
    // After its last byte taken: twice the time of the room its end showed, as a reader at the
    // floor shows its reading at the latest once it has read what its end holds. With nothing more
    // to send its end shows its reading ever more seldom (only once its window has doubled): then
    // the time it takes to read all it may hold, at the floor.
    const uint64_t room = std::min<uint64_t>(std::max(Rec.Hold, Rec.Room), uint64_t(1) << 40);
    int64_t wait = std::clamp<int64_t>(int64_t(2 * room * 1000 / uint64_t(CKRingCliReadFloor)),
                                       int64_t(CKRingCliStallSec) * 1000, int64_t(CKRingCliEndWaitSec) * 1000);
    if (Rec.Answ.empty() && Rec.OutQ == 0)
        wait = std::max(wait, int64_t(room * 1250 / uint64_t(CKRingCliReadFloor)));
    due = std::min(due, Rec.MarkAt + wait);
    // After a second connection of its address in a row that closed owing answers it had not read.
    if (Rec.InheritChain >= 2 && Rec.Inherited != INT64_MIN)
        due = std::min(due, Rec.Inherited);
    return due;
}

void TKRINGServerSocket::BeginOwed(TCliDataRec& Rec, int64_t NowMs)
{
    Rec.Owed = true;
    Rec.OwedSince = NowMs;
    const TEndView end = EndView(Rec.Fd, Rec.Acked, 0);
    Rec.Acked = end.Acked;
    Rec.OwedAcked = Rec.Acked;
    Rec.Mark = std::max(end.Acked, end.Edge);
    Rec.MarkAt = NowMs;
    Rec.WndMax = end.HasWnd ? end.Edge - end.Acked : 0;
    Rec.Room = Rec.WndMax;
    Rec.OwedUntil = 0;
    Rec.Hold = 0;
    Rec.ShutBefore = false;
    // (without the window nothing shows it before its window fills)
    Rec.ReadsFrom = end.HasWnd ? end.Edge + 3 * (end.Edge - end.Acked) : UINT64_MAX;
    Rec.Reads = false;
    Rec.StallAt = StallDue(Rec);
}

bool TKRINGServerSocket::Stalled(const TCliDataRec& Rec, int64_t NowMs)
{
    return Rec.Owed && NowMs >= Rec.StallAt;
}

void TKRINGServerSocket::KeepStall(const TCliDataRec& Rec)
{
    // Only one whose window filled with answers it did not read, or that took over such a time:
    // a reader's next connection, or one after answers all taken, starts afresh. A time taken over
    // goes on unchanged; one whose end filled unread counts one more connection in a row.
    int64_t at;
    int chain;
    if (Rec.Reads || FClosing)
        return;
    if (Rec.Owed && Rec.Hold != 0) {
        at = Rec.Inherited != INT64_MIN ? std::min(Rec.Inherited, Rec.StallAt) : Rec.StallAt;
        chain = Rec.InheritChain + 1;
    } else if (Rec.Inherited != INT64_MIN) {
        at = Rec.Inherited;
        chain = Rec.InheritChain;
    } else {
        return;
    }
    const int64_t now = Now();
    if (FStallNotes.size() >= size_t(2 * CKRingCliMax))
        FStallNotes.erase(FStallNotes.begin());  // the oldest
    FStallNotes.push_back(TStallNote{Rec.RemIp, at, now, chain});
}

void TKRINGServerSocket::TakeOverStall(TCliDataRec& Rec)
{
    // A note is kept as long as a client may go without taking a byte before it is closed idle.
    const int64_t now = Now();
    std::erase_if(FStallNotes, [&](const TStallNote& n) { return now - n.Made > int64_t(CKRingCliIdleSec) * 1000; });
    auto best = FStallNotes.end();
    for (auto it = FStallNotes.begin(); it != FStallNotes.end(); ++it)
        if (it->Ip == Rec.RemIp && (best == FStallNotes.end() || it->StallAt < best->StallAt))
            best = it;
    if (best == FStallNotes.end())
        return;
    Rec.Inherited = best->StallAt;
    Rec.InheritChain = best->Chain;
    FStallNotes.erase(best);
}

size_t TKRINGServerSocket::AnswerBytesOf(const TCliDataRec& Rec)
{
    size_t n = 0;
    for (const std::string& a : Rec.Answ)
        n += a.size();
    return n - std::min(n, Rec.AnswOff) + size_t(InFlight(Rec));
}

int TKRINGServerSocket::InFlight(const TCliDataRec& Rec)
{
    // Not sent yet, its end's window being full; bytes sent and not yet acknowledged are left
    // out, as an acknowledgement may wait for the end's next segment.
    int n = 0;
    return ioctl(Rec.Fd, SIOCOUTQNSD, &n) == 0 ? n : 0;
}

bool TKRINGServerSocket::Waiting(const TCliDataRec& Rec) const
{
    // A client reading slowly shows it only when its end opens its window again, which can take
    // many minutes: until its answer has left the connection, or while its end holds what filled
    // it, it is taken as reading (the stall step judges it).
    return CmdsOf(Rec) > 0 || !Rec.Answ.empty() || InFlight(Rec) > 0 || Rec.Owed;
}

TCliDataRec* TKRINGServerSocket::RoomVictim(const std::array<uint8_t, 16>& NewIp)
{
    const int64_t now = Now();
    std::map<std::array<uint8_t, 16>, int> held;
    for (auto& r : FCliConnLst)
        ++held[r->RemIp];
    const auto mine = held.find(NewIp);
    const int minePlaces = mine != held.end() ? mine->second : 0;
    // Who may give a place at all: only from the newcomer's own address or from one holding more
    // places than it, nobody waiting for an answer (but one that has taken nothing of its ready
    // answers for the stall time, a step of its own).
    std::vector<TCliDataRec*> free, stalled;
    for (auto& r : FCliConnLst) {
        if (r->RemIp != NewIp && held[r->RemIp] <= minePlaces)
            continue;
        NoteTaken(*r, now);
        if (!Waiting(*r))
            free.push_back(r.get());
        else if (Stalled(*r, now))
            stalled.push_back(r.get());
    }
    // The list is in the order of connecting: the first of a kind is the longest held. Within a
    // step the address holding the most gives first.
    auto richer = [&](const TCliDataRec* a, const TCliDataRec* b) { return held[a->RemIp] > held[b->RemIp]; };
    TCliDataRec* best = nullptr;
    for (TCliDataRec* r : free) {
        if (r->Commanded && now - r->Last < int64_t(CKRingCliRoomIdleSec) * 1000)
            continue;
        if (!best || (best->Commanded && !r->Commanded) ||
            (best->Commanded == r->Commanded &&
             (richer(r, best) || (!richer(best, r) && r->Last < best->Last))))
            best = r;
    }
    if (best)
        return best;
    // A client that has taken nothing of its ready answers for the stall time, the longest such.
    for (TCliDataRec* r : stalled)
        if (!best || r->StallAt < best->StallAt || (r->StallAt == best->StallAt && richer(r, best)))
            best = r;
    if (best)
        return best;
    // The address holding the most gives a place, unless the swap would leave the newcomer's
    // address holding more than it.
    for (TCliDataRec* r : free)
        if (held[r->RemIp] >= minePlaces + 2 && (!best || richer(r, best)))
            best = r;
    if (best)
        return best;
    for (TCliDataRec* r : free)
        if (now - r->Last >= int64_t(CKRingCliQuietSec) * 1000 && (!best || richer(r, best)))
            best = r;
    return best;
}

bool TKRINGServerSocket::Denied(TCliDataRec& Rec, const std::string& Msg, const std::string& Data)
{
    MessageToLog(errCrit, "%s_AccDenied: Msg=%s Data=%s", "ERROR", Msg, Data);
    Disconnect(Rec.Hdl);
    return false;
}

void TKRINGServerSocket::ClientRead(TCliDataRec& Rec)
{
    if (FInCliRead) {
        ++FInCliErrNum;
        MessageToLog(errCrit, "%s_InCltRead=%d", "ERROR", FInCliErrNum);
        if (FInCliErrNum > 5) {
            FInCliErrNum = 0;
            FInCliRead = false;
        }
        return;
    }
    struct TReadGuard {
        bool& F;
        ~TReadGuard() { F = false; }
    } guard{FInCliRead};
    FInCliRead = true;
    const TKRingHdl hdl = Rec.Hdl;
    int cnt = 0;
    if (ioctl(Rec.Fd, FIONREAD, &cnt) != 0 || cnt <= 0) {
        char c;
        const ssize_t r = recv(Rec.Fd, &c, 1, MSG_PEEK | MSG_DONTWAIT);
        if (r == 0 || (r < 0 && errno != EAGAIN && errno != EWOULDBLOCK))
            Disconnect(hdl);  // the peer closed
        return;
    }
    if (size_t(cnt) >= CKRingRecMax) {
        std::string all(size_t(cnt), '\0');
        const ssize_t r = recv(Rec.Fd, all.data(), all.size(), MSG_DONTWAIT);
        all.resize(r > 0 ? size_t(r) : 0);
        Denied(Rec, fmt::sprintf("RECLEN=%d", cnt), all);
        return;
    }
    char buf[CKRingRecMax];
    const ssize_t r = recv(Rec.Fd, buf, size_t(cnt), MSG_DONTWAIT);
    if (r <= 0)
        return;
    const std::string_view got(buf, size_t(r));
    Rec.FRecTxt.append(got.substr(0, got.find('\0')));
    if (Rec.Quorel == -1) {
        Rec.Quorel = Rec.FRecTxt.compare(0, 6, "quorel") == 0 ? 1 : 0;
        if (Rec.Quorel == 1) {
            if (!InList(FQuorelLst, Rec.RemIp)) {
                Denied(Rec, "QUOREL", Rec.FRecTxt);
                return;
            }
            MessageToLog(errStat, "quorel: %s", Rec.FRecTxt);
            Rec.FRecTxt.erase(0, 6);
        }
    }
    const bool quorel = Rec.Quorel == 1;
    for (TCliDataRec* rec = &Rec; rec && !rec->FRecTxt.empty(); rec = FindItmByHdl(hdl)) {
        std::string line;
        const TKRingCut cut = KRingCutLine(rec->FRecTxt, quorel, size_t(FMaxCmdLen), line);
        if (cut == TKRingCut::Wait)
            break;
        if (cut == TKRingCut::TooLong) {
            Denied(*rec, "BEFLEN", rec->FRecTxt);
            return;
        }
        char rejected = 0;
        // An empty line carries no command; a GS line (a clock setting) never passes the filter.
        if (line.empty() || !KRingLineCheck(line, size_t(FMaxCmdLen), FCharFilter, rejected))
            continue;
        if (!OnCmdToRS232) {
            Denied(*rec, fmt::sprintf("CHAR=%x", unsigned(static_cast<unsigned char>(rejected))), StrToHex(line));
            return;
        }
        std::string ack;
        if (line.front() == CKRingBel) {
            ack = std::string{CKRingAck, CKRingSub};
            line.front() = CKRingBs;
        }
        rec->Last = Now();
        rec->Commanded = true;
        const int res = OnCmdToRS232(this, hdl, quorel, line);
        TCliDataRec* now = FindItmByHdl(hdl);
        if (res >= 0 && !ack.empty() && now)
            ::send(now->Fd, ack.data(), ack.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
    }
}

void TKRINGServerSocket::Disconnect(TKRingHdl Hdl)
{
    for (size_t i = 0; i < FCliConnLst.size(); ++i) {
        if (FCliConnLst[i]->Hdl != Hdl)
            continue;
        const std::unique_ptr<TCliDataRec> rec = std::move(FCliConnLst[i]);
        FCliConnLst.erase(FCliConnLst.begin() + long(i));
        KeepStall(*rec);
        ::close(rec->Fd);
        if (OnFreeByHdl)
            OnFreeByHdl(this, Hdl, ClientCount());
        DeleteByHandle(Hdl);
        if (OnSockDisConn)
            OnSockDisConn(this, Hdl, rec->RemAddr, rec->RemPort, FPort, ClientCount());
        MessageToLog(errStat, "TCP/IP-Disconnect_ON_%u: %s %s/%d%s", Hdl, rec->RemAddr, FAddress, FPort, "\r\n");
        return;
    }
}

void TKRINGServerSocket::DeleteByHandle(TKRingHdl Hdl)
{
    if (TCliDataRec* r = FindItmByHdl(Hdl)) {
        r->Answ.clear();
        r->AnswOff = 0;
        r->AnswBytes = 0;
    }
}

int TKRINGServerSocket::AddClientItm(std::string_view Data, TKRingHdl Hdl)
{
    try {
        TCliDataRec* r = FindItmByHdl(Hdl);
        if (!r) {
            MessageToLog(errCrit, "%s_DeletByHandle=%d", "ERROR", Hdl);
            return 0;
        }
        if (r->Dropped)
            return 0;
        // Nothing was on its way to it: from now on it has an answer it does not take.
        if (r->Answ.empty() && InFlight(*r) == 0)
            r->NotTakenSince = Now();
        // A new stretch, unless answers before it are still on their way in the gateway, its
        // connection or its end: a slow reader that asks again keeps what it took counted.
        if (!r->Owed)
            BeginOwed(*r, Now());
        r->Answ.emplace_back(Data);
        r->AnswBytes += Data.size() + CKRingAnswEntry;
        const int idx = int(r->Answ.size()) - 1;
        // Nothing of its own ahead of it: out at once, whoever else has answers waiting.
        if (r->Answ.size() == 1 && !r->Blocked)
            SendNxtSub(*r);
        EnforceAnswBounds(*r);
        return idx;
    } catch (const std::exception& e) {
        std::string m = e.what();
        m.erase(std::remove(m.begin(), m.end(), '%'), m.end());
        MessageToLog(errCrit, "%s_AddClientItm: %s [%s]", "EXCEPT", m, StrToHex(Data.substr(0, 30)));
        return 0;
    }
}

void TKRINGServerSocket::DropOverBound(TCliDataRec& Rec, const char* Bound)
{
    MessageToLog(errCrit, "TCP/IP-AnswFull_ON_%u: %s %s/%d %s=%u%s", Rec.Hdl, Rec.RemAddr, FAddress, FPort, Bound,
                 unsigned(Rec.AnswBytes), "\r\n");
    Rec.Dropped = true;
    DeleteByHandle(Rec.Hdl);
    FToClose.push_back(Rec.Hdl);
}

void TKRINGServerSocket::EnforceAnswBounds(TCliDataRec& Rec)
{
    if (Rec.AnswBytes > CKRingCliAnswHold) {
        DropOverBound(Rec, "CLI");
        return;
    }
    size_t all = AnswerBytes();
    if (all > CKRingAnswAllMax) {
        const int64_t now = Now();
        for (auto& r : FCliConnLst)
            NoteTaken(*r, now);
    }
    while (all > CKRingAnswAllMax) {
        // The one that has gone longest without taking a byte of a ready answer, whoever asked
        // first or has more to come: one that reads goes only after all that do not. Then the
        // one holding the most.
        TCliDataRec* pick = nullptr;
        for (auto& r : FCliConnLst) {
            if (r->AnswBytes == 0)
                continue;
            if (!pick || r->NotTakenSince < pick->NotTakenSince ||
                (r->NotTakenSince == pick->NotTakenSince && r->AnswBytes > pick->AnswBytes))
                pick = r.get();
        }
        if (!pick)
            break;
        all -= std::min(all, pick->AnswBytes);
        DropOverBound(*pick, "ALL");
    }
}

bool TKRINGServerSocket::ChkThreadData()
{
    try {
        // The next client in turn after the one served last (the list is in handle order) that
        // has answers waiting and can take them: a client whose window is full holds back only
        // its own answers.
        const size_t n = FCliConnLst.size();
        size_t from = 0;
        while (from < n && FCliConnLst[from]->Hdl <= FLastServed)
            ++from;
        for (size_t k = 0; k < n; ++k) {
            TCliDataRec& r = *FCliConnLst[(from + k) % n];
            if (r.Answ.empty() || r.Blocked)
                continue;
            FLastServed = r.Hdl;
            return SendNxtSub(r);
        }
    } catch (const std::exception& e) {
        std::string m = e.what();
        m.erase(std::remove(m.begin(), m.end(), '%'), m.end());
        MessageToLog(errCrit, "%s_InCliRead: %s", "EXCEPT", m);
    }
    return false;
}

bool TKRINGServerSocket::SendNxtSub(TCliDataRec& Rec)
{
    if (!Rec.Answ.empty()) {
        const std::string& cur = Rec.Answ.front();
        const size_t len = std::min(cur.size() - Rec.AnswOff, size_t(FCliMemory));
        const ssize_t n = len == 0 ? 0 : ::send(Rec.Fd, cur.data() + Rec.AnswOff, len, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            // What the socket did not take stays for the next call, so no byte is lost.
            Rec.AnswOff += size_t(n);
            Rec.AnswBytes -= std::min(Rec.AnswBytes, size_t(n));
            Rec.Last = Now();
            Rec.NotTakenSince = Rec.Last;
            if (Rec.AnswOff >= cur.size()) {
                Rec.Answ.pop_front();
                Rec.AnswOff = 0;
                Rec.AnswBytes -= std::min(Rec.AnswBytes, CKRingAnswEntry);
            }
            return true;
        }
        if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) {
            // The client's window is full: the rest goes first once it can take it.
            Rec.Blocked = true;
            return false;
        }
        if (n < 0)
            MessageToLog(errCrit, "%s_SendNxtSub [%s..]: %s", "EXCEPT", StrToHex(cur.substr(Rec.AnswOff, 30)),
                         std::strerror(errno));
    }
    MessageToLog(errCrit, "%s_DeletByHandle=%d", "ERROR", Rec.Hdl);
    DeleteByHandle(Rec.Hdl);
    return false;
}

void TKRINGServerSocket::DataLineEscaped(int64_t NowMs)
{
    static const char notice[2] = {0x10, CKRingSub};
    for (auto& r : FCliConnLst) {
        ::send(r->Fd, notice, 2, MSG_NOSIGNAL | MSG_DONTWAIT);
        MessageToLog(errLog, "CDLE_TO_CLIENT_%d", FListen);
    }
    FLastNotRdy = NowMs;
}

int TKRINGServerSocket::SendToAll(std::string_view Msg)
{
    int n = 0;
    for (auto& r : FCliConnLst)
        n += ::send(r->Fd, Msg.data(), Msg.size(), MSG_NOSIGNAL | MSG_DONTWAIT) > 0;
    return n;
}

void TKRINGServerSocket::CloseClientSockes(const std::string& Inf)
{
    for (size_t i = FCliConnLst.size(); i-- > 0;) {
        const TKRingHdl h = FCliConnLst[i]->Hdl;
        Disconnect(h);
        MessageToLog(errStat, "Close_Sock=%s_%d", Inf, int(i));
    }
}

} // namespace mv
