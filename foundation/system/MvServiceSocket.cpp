/*
 * Serves a text menu over TCP in which a client picks a channel, changes its parameters and saves
 * or undoes them. Open binds the listener and starts one thread, Serve, which polls the listener,
 * a wake-up pipe and the sessions. OnRead gathers input into lines, HandleLine moves a session
 * between the menu levels, and Send keeps what the socket does not take yet. The sessions belong
 * to that thread while it runs, so Close wakes and joins it before touching them; the callbacks
 * run on it too. The channel names are shared with other threads under FNamesLock.
 */
#include "MvServiceSocket.h"

#include "MvCodec.h"
#include "MvStrLists.h"
#include "UnitLog.h"

#include <fmt/format.h>
#include <fmt/printf.h>

#include <algorithm>
#include <arpa/inet.h>
#include <climits>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <fcntl.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <pthread.h>
#include <sys/socket.h>
#include <unistd.h>

namespace mv {

namespace {

constexpr std::string_view CRLF = "\r\n";
using TClock = std::chrono::steady_clock;
constexpr size_t CMaxLine = 4096;
// 1048576 bytes of unsent text for one client; Send lets the client go above that.
constexpr size_t CMaxPending = 1 << 20;
// How long accepting rests when the process has no descriptor left for a new client.
constexpr auto CAcceptPause = std::chrono::milliseconds(100);

// The cast cuts fractions, so 1 ms is added: with 0.4 ms left poll waits 1 ms instead of spinning
// with 0. A time already past is clamped to 0.
int MsUntil(TClock::time_point t, TClock::time_point now)
{
    const auto ms = std::chrono::duration_cast<std::chrono::milliseconds>(t - now).count();
    return static_cast<int>(std::clamp<int64_t>(ms + 1, 0, INT32_MAX));
}

} // namespace

// The menu state of one connection.
struct TSvrServiceSocket::TSession {
    // Closed by the code that removes the session, because the struct has no destructor to do it.
    int fd = -1;
    // Received text that has not yet been taken as a line.
    std::string FSockStr;
    std::string out;  // bytes not yet written
    // Menu level that decides how a number is read: 0 channel list, 1 main menu, 2 values of one
    // parameter; -1 until ShowChannels has run.
    int32_t FEbene = -1;
    TParaType FParaType = paPort;
    int32_t FChannel = -1;
    // Working copy that the menu changes; it leaves the session only through OnSaveChannelData.
    TChannelPara FChnPara{};
    // The values as read when the channel was chosen, for undo. Saving does not renew them.
    TChannelPara FOldPara{};
    // Range of numbers accepted from the client, both ends included.
    TFromToRec FRegion;
    // Once set, further lines are not handled, and Serve removes the session when closeAt is
    // reached.
    bool closing = false;
    TClock::time_point closeAt{};
    // Time of the last received bytes; it decides the idle timeout and who makes room at the
    // client limit.
    TClock::time_point lastInput{};
};

TSvrServiceSocket::TSvrServiceSocket() { SetPortAnzahl(1); }

// The thread uses this object and must be joined before the members go.
TSvrServiceSocket::~TSvrServiceSocket() { Close(); }

void TSvrServiceSocket::SetPortAnzahl(int32_t n)
{
    std::lock_guard<std::mutex> l(FNamesLock);
    // An unchanged count returns here and so keeps names set by SetSeriStr; a new count resets
    // them to PORT0, PORT1 and so on.
    if (n < 1 || n > 10 || n == static_cast<int32_t>(FSeriStrings.size())) return;
    FSeriStrings.clear();
    for (int32_t i = 0; i < n; ++i) FSeriStrings.push_back(fmt::format("PORT{}", i));
}

int32_t TSvrServiceSocket::PortAnzahl() const
{
    std::lock_guard<std::mutex> l(FNamesLock);
    return static_cast<int32_t>(FSeriStrings.size());
}

void TSvrServiceSocket::SetSeriStr(int32_t nr, const std::string& str)
{
    std::lock_guard<std::mutex> l(FNamesLock);
    if (nr >= 0 && nr < static_cast<int32_t>(FSeriStrings.size())) FSeriStrings[static_cast<size_t>(nr)] = str;
}

void TSvrServiceSocket::SetMaxClients(int32_t n)
{
    if (n >= 1) FMaxClients = n;
}

// Serve reads the value once at its start, so a change takes effect with the next Open.
void TSvrServiceSocket::SetIdleTimeout(int32_t seconds)
{
    if (seconds >= 1) FIdleTimeout = seconds;
}

bool TSvrServiceSocket::Open(uint16_t port, const std::string& address)
{
    // Opening again replaces the running service and drops its clients.
    Close();
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = AI_PASSIVE | AI_NUMERICHOST | AI_NUMERICSERV;
    addrinfo* ai = nullptr;
    // numeric addresses only (no name service on the way), but "localhost" is loopback
    const std::string host = address.empty() || SameTextAZ(address, "localhost") ? std::string("127.0.0.1") : address;
    if (int rc = getaddrinfo(host.c_str(), std::to_string(port).c_str(), &hints, &ai); rc != 0 || !ai) {
        FLastError = gai_strerror(rc);
        return false;
    }
    // The listener must not block: AcceptAll accepts until the system reports that no connection
    // is left.
    FListen = socket(ai->ai_family, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);
    const int one = 1;
    // Allows binding the same port again while old connections still linger in TIME_WAIT.
    if (FListen >= 0) setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &one, sizeof one);
    const bool ok = FListen >= 0 && bind(FListen, ai->ai_addr, ai->ai_addrlen) == 0 &&
                    listen(FListen, SOMAXCONN) == 0 && pipe2(FWake, O_CLOEXEC | O_NONBLOCK) == 0;
    freeaddrinfo(ai);
    if (!ok) {
        FLastError = std::strerror(errno);
        // Releases whatever part of the listener and the pipe had already been made.
        Close();
        return false;
    }
    // Asks the socket itself, because with port 0 the system chooses the number.
    sockaddr_storage ss{};
    socklen_t len = sizeof ss;
    getsockname(FListen, reinterpret_cast<sockaddr*>(&ss), &len);
    FPort = ntohs(ss.ss_family == AF_INET6 ? reinterpret_cast<sockaddr_in6*>(&ss)->sin6_port
                                           : reinterpret_cast<sockaddr_in*>(&ss)->sin_port);
    FAllInterfaces = ss.ss_family == AF_INET6
                         ? IN6_IS_ADDR_UNSPECIFIED(&reinterpret_cast<sockaddr_in6*>(&ss)->sin6_addr)
                         : reinterpret_cast<sockaddr_in*>(&ss)->sin_addr.s_addr == htonl(INADDR_ANY);
    if (FAllInterfaces)
        WriteLogFile(fmt::format("Service socket: address \"{}\" listens on all interfaces, port {}", address, FPort));
    FAcceptPause = {};
    FThread = std::thread([this] { Serve(); });
    pthread_setname_np(FThread.native_handle(), "svc-socket"); // named before Open answers
    return true;
}

// Must not be called from one of the callbacks: they run on FThread, which cannot join itself.
void TSvrServiceSocket::Close()
{
    if (FThread.joinable()) {
        // The byte makes the pipe readable, which ends a poll that might otherwise wait without
        // limit.
        const char x = 1;
        (void)!write(FWake[1], &x, 1);
        FThread.join();
    }
    for (auto& s : FSessions) close(s->fd);
    FSessions.clear();
    for (int* fd : {&FListen, &FWake[0], &FWake[1]}) {
        if (*fd >= 0) close(*fd);
        *fd = -1;
    }
    FPort = 0;
    FAllInterfaces = false;
}

void TSvrServiceSocket::Serve()
{
    const auto idle = std::chrono::seconds(FIdleTimeout);
    // Gives waiting output one last chance without blocking; what the socket refuses is lost.
    auto closeSession = [](TSession& s) {
        if (!s.out.empty()) (void)!send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
        close(s.fd);
    };
    for (;;) {
        auto now = TClock::now();
        const bool acceptPaused = now < FAcceptPause;
        // Entries 0 and 1 are fixed, so session i sits at p[i + 2]. During an accept pause the
        // listener asks for no events, since its waiting connection would end every poll at once.
        std::vector<pollfd> p = {{FListen, static_cast<short>(acceptPaused ? 0 : POLLIN), 0}, {FWake[0], POLLIN, 0}};
        TClock::time_point wake = acceptPaused ? FAcceptPause : TClock::time_point::max();
        for (auto& s : FSessions) {
            p.push_back({s->fd, static_cast<short>(s->closing ? 0 : POLLIN), 0});
            // Asked for only while output waits; a socket with nothing to send is nearly always
            // writable and would keep the loop spinning.
            if (!s->out.empty()) p.back().events |= POLLOUT;
            wake = std::min(wake, s->closing ? s->closeAt : s->lastInput + idle);
        }
        // The nearest deadline sets the wait; with no session and no pause it has no limit.
        const int timeout = wake == TClock::time_point::max() ? -1 : MsUntil(wake, now);
        // After an interruption no events are set, so the pass goes on to the expiry check and
        // polls again.
        if (poll(p.data(), p.size(), timeout) < 0 && errno != EINTR) return;
        if (p[1].revents) return;
        for (size_t i = 2; i < p.size(); ++i) {
            TSession& s = *FSessions[i - 2];
            if (p[i].revents & POLLOUT) {
                const ssize_t n = send(s.fd, s.out.data(), s.out.size(), MSG_NOSIGNAL);
                // Removes just the part that was sent; the rest waits for the next POLLOUT.
                if (n > 0) s.out.erase(0, static_cast<size_t>(n));
            }
            if (p[i].revents & (POLLIN | POLLHUP | POLLERR)) {
                char buf[1024];
                const ssize_t n = recv(s.fd, buf, sizeof buf, 0);
                if (n > 0) {
                    s.lastInput = TClock::now();
                    OnRead(s, AnsiToUtf8(std::string_view(buf, static_cast<size_t>(n))));
                } else if (n == 0 || (errno != EAGAIN && errno != EINTR)) {
                    // 0 means the client closed its side. With closeAt set to now, the sweep at
                    // the end of this pass removes the session.
                    s.closing = true, s.closeAt = TClock::now();
                }
            }
        }
        // Comes after the loop because it adds and removes sessions, which would break the match
        // between p and FSessions.
        if (p[0].revents & POLLIN) AcceptAll();
        // Connections that ended, said EXIT (after their grace time) or stayed idle too long go.
        now = TClock::now();
        std::erase_if(FSessions, [&](const std::unique_ptr<TSession>& s) {
            if (s->closing ? now < s->closeAt : now < s->lastInput + idle) return false;
            closeSession(*s);
            return true;
        });
    }
}

void TSvrServiceSocket::AcceptAll()
{
    // every pending connection, so that none waits in the backlog for the next wake-up
    for (;;) {
        const int c = accept4(FListen, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);
        if (c < 0) {
            // These errors concern the call or one lost connection, so the next one is tried.
            if (errno == EINTR || errno == ECONNABORTED || errno == EPROTO) continue;
            // out of descriptors or memory: rest a moment instead of spinning on the ready socket
            if (errno == EMFILE || errno == ENFILE || errno == ENOBUFS || errno == ENOMEM)
                FAcceptPause = TClock::now() + CAcceptPause;
            return;
        }
        // at the cap, the client idle longest makes room
        size_t active = 0;
        TSession* oldest = nullptr;
        for (auto& s : FSessions) {
            // Sessions about to go do not count towards the limit.
            if (s->closing) continue;
            ++active;
            if (!oldest || s->lastInput < oldest->lastInput) oldest = s.get();
        }
        // With a limit of 2 and last inputs at 10 s and 25 s, a third client displaces the one
        // from 10 s.
        if (active >= static_cast<size_t>(FMaxClients) && oldest) {
            std::erase_if(FSessions, [&](const std::unique_ptr<TSession>& s) {
                if (s.get() != oldest) return false;
                if (!s->out.empty()) (void)!send(s->fd, s->out.data(), s->out.size(), MSG_NOSIGNAL | MSG_DONTWAIT);
                close(s->fd);
                return true;
            });
        }
        FSessions.push_back(std::make_unique<TSession>());
        FSessions.back()->fd = c;
        // Without this the idle time would be reckoned from the clock's start, and the client
        // could be dropped at once.
        FSessions.back()->lastInput = TClock::now();
        OnConnect(*FSessions.back());
    }
}

void TSvrServiceSocket::Send(TSession& s, const std::string& utf8)
{
    const std::string bytes = Utf8ToAnsi(utf8);
    // A direct write is allowed only when nothing waits; otherwise new text would overtake the
    // older.
    if (s.out.empty()) {
        const ssize_t n = send(s.fd, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n >= 0) {
            // If the socket takes 60 of 100 bytes, the other 40 stay for Serve to send.
            s.out = bytes.substr(static_cast<size_t>(n));
            return;
        }
    }
    // Also reached when the direct write failed, for instance on a full socket buffer.
    s.out += bytes;
    // A client that never reads is let go rather than buffered without end.
    if (s.out.size() > CMaxPending) {
        s.out.clear();
        s.closing = true;
        s.closeAt = TClock::now();
    }
}

void TSvrServiceSocket::OnConnect(TSession& s) { ShowChannels(s); }

void TSvrServiceSocket::ShowChannels(TSession& s)
{
    std::string t = std::string(CRLF) + "PARAMETRIERUNG MVIRS232-SERVER: \"EXIT\"" + std::string(CRLF);
    int32_t n = 0;
    {
        std::lock_guard<std::mutex> l(FNamesLock);
        for (const auto& name : FSeriStrings) t += fmt::sprintf("%d: %s%s", n++, name, CRLF);
    }
    // Discards whatever the client had sent beyond the current line.
    s.FSockStr.clear();
    s.FEbene = 0;
    // Three names give the numbers 0 to 2.
    s.FRegion = {0, n - 1};
    Send(s, t);
}

std::string TSvrServiceSocket::ChannelStr(const TSession& s)
{
    return OnRqChannelStr ? OnRqChannelStr(*this, s.FChnPara) : std::string("ERROR");
}

void TSvrServiceSocket::ShowMainMenu(TSession& s)
{
    std::string t = fmt::sprintf("%sSELECTION: (%s) %s", CRLF, ChannelStr(s), CRLF);
    // Each line carries the TParaType value itself, which HandleLine casts back from the answer.
    for (size_t i = 0; i < EnumCount<TParaType>; ++i) t += fmt::sprintf("%d: %s%s", int(i), CParaTypeTxt[i], CRLF);
    s.FRegion = {0, 10};
    Send(s, t);
}

// Returns a pointer because the handler may itself be unset; null means that the parameter has no
// list of values.
const TRqParameterStr* TSvrServiceSocket::ListEvent(TParaType p) const
{
    switch (p) {
    case paPort: return &OnRqComPortStr;
    case paBaudRate: return &OnRqBaudRateStr;
    case paDataBits: return &OnRqDataBitStr;
    case paParity: return &OnRqParityStr;
    case paStopBits: return &OnRqStopBitStr;
    case paHandshake: return &OnRqHandShakeStr;
    default: return nullptr;
    }
}

void TSvrServiceSocket::ShowParaMenu(TSession& s)
{
    std::string t;
    if (const TRqParameterStr* ev = ListEvent(s.FParaType)) {
        if (*ev) {
            const std::string list = (*ev)(*this, s.FChannel);
            // The handler's text needs one line end more than it has values. With 4 line ends back
            // is 3: 0 to 2 are values and 3 is BACK.
            const int32_t back = CountSubStr(list, CRLF) - 1;
            t = " -> " + list + fmt::sprintf("%d: BACK\r\n", back);
            s.FRegion = {0, back};
        } else {
            t = "ERROR";
        }
    } else if (s.FParaType == paTCPIP) {
        t = fmt::sprintf("%sTCP/IP-PORT: INTEGER (%d..%d)%s", CRLF, 1024, 65535, CRLF);
        s.FRegion = {1024, 65535};
    } else if (s.FParaType == paLogFile) {
        t = fmt::sprintf("%sLOGFILE:%s0: Off%s1: On%s", CRLF, CRLF, CRLF, CRLF);
        s.FRegion = {0, 2};
    }
    Send(s, t);
}

void TSvrServiceSocket::OnRead(TSession& s, const std::string& text)
{
    s.FSockStr += text;
    if (s.FSockStr.find(CRLF) == std::string::npos) {
        // A menu answer is a few characters: an endless line is dropped, not kept.
        if (s.FSockStr.size() > CMaxLine) s.FSockStr.clear();
        // Input without a line end is echoed, so a client sending single characters sees its
        // typing.
        Send(s, text);
        return;
    }
    // Every complete line is answered; a partial one waits for its line end.
    while (!s.closing && s.FSockStr.find(CRLF) != std::string::npos) HandleLine(s, ExtractToCrLf(s.FSockStr));
}

void TSvrServiceSocket::HandleLine(TSession& s, const std::string& line)
{
    // Tested before the number, so a line beginning with EXIT works at every menu level.
    if (PosText("EXIT", line) == 1) {
        Send(s, "\r\nEXIT\r\n");
        s.closing = true;
        // The half second leaves time for the reply to go out before Serve closes the connection.
        s.closeAt = TClock::now() + std::chrono::milliseconds(500);
        return;
    }
    // Text that is no number counts as 0, so it picks entry 0 where the range begins there and is
    // refused under 1024..65535.
    const int32_t nr = StrToIntDef(Trim(line), 0);
    if (nr < s.FRegion.RgnFrom || nr > s.FRegion.RgnTo) {
        Send(s, fmt::sprintf(" -> INPUT NOT IN THE RANGE %d..%d\r\n", s.FRegion.RgnFrom, s.FRegion.RgnTo));
        return;
    }
    switch (s.FEbene) {
    case 0:
        s.FChannel = nr;
        if (OnRqChannelPara) {
            OnRqChannelPara(*this, nr, s.FChnPara);
            // Kept before the client can change anything, so that undo has the values to go back
            // to.
            s.FOldPara = s.FChnPara;
            ShowMainMenu(s);
            s.FEbene = 1;
        }
        break;
    case 1:
        if (nr == paSave) {
            if (OnSaveChannelData) OnSaveChannelData(*this, s.FChannel, s.FChnPara);
            Send(s, fmt::sprintf(" -> SAVE: %s%s", ChannelStr(s), CRLF));
        } else if (nr == paUndo) {
            // Restores the working copy only; the client still has to save to pass the old values
            // on.
            s.FChnPara = s.FOldPara;
            Send(s, fmt::sprintf(" -> RESTORE: %s%s", ChannelStr(s), CRLF));
        } else if (nr == paBack) {
            // Sets the level back to 0 itself.
            ShowChannels(s);
        } else {
            s.FParaType = TParaType(nr);
            ShowParaMenu(s);
            s.FEbene = 2;
        }
        break;
    case 2:
        if (s.FParaType <= paTCPIP && nr < s.FRegion.RgnTo) {
            s.FChnPara[s.FParaType] = nr;
            // FROM is the value at the time the channel was chosen: after changes from 3 to 5 and
            // then to 7, the second line reads FROM 3 TO 7.
            Send(s, fmt::sprintf(" -> CHANGE %s FROM %d TO %d%s", CParaTypeTxt[s.FParaType], s.FOldPara[s.FParaType],
                                 nr, CRLF));
        } else if (s.FParaType == paLogFile && OnChangeLogInfo) {
            Send(s, fmt::sprintf(" -> LOGFILE: %s%s", COffOn[nr > 0 ? 1 : 0], CRLF));
            OnChangeLogInfo(*this, nr != 0);
        }
        // A changed value and BACK alike lead to the main menu, which also sets the range for the
        // next answer.
        ShowMainMenu(s);
        s.FEbene = 1;
        break;
    default:
        break;
    }
}

} // namespace mv
