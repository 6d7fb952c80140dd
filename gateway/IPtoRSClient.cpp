/*
 * Keeps one non-blocking TCP connection to a converter and passes its bytes to the engine, while a
 * server socket serves the link's own clients. Open resolves the target, ConnectNext starts the
 * connect, and Poll picks up the results of both, so an attempt moves on only while Poll is being
 * called. A descriptor in FFd with FConnected false means a connect in progress; FWaitOpen also
 * covers the time of the lookup. Connect, disconnect and error each end in a CliSock handler that
 * updates this state. Reconnect paces new attempts and chooses the next target, and GetClientCnt
 * opens or closes the link in service mode.
 */
#include "IPtoRSClient.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvSettingStr.h"
#include "MvSysMisc.h"

#include <fmt/printf.h>

#include <arpa/inet.h>
#include <cerrno>
#include <cstring>
#include <future>
#include <netdb.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <stdexcept>
#include <sys/socket.h>
#include <unistd.h>
#include <vector>

namespace mv {

namespace iptorsclient_detail {

int64_t IpMsBetween(int64_t a, int64_t b) { return b - a; }

struct IpAddr {
    sockaddr_storage Addr{};
    socklen_t Len = 0;
};

struct IpResolved {
    std::vector<IpAddr> Addrs;
    int Err = 0;
};

// Runs on the caller's thread for numeric addresses and on a worker for names, so it touches
// nothing but its arguments. A failure comes back in Err with an empty list.
IpResolved IpResolve(const std::string& host, const std::string& port, bool numeric)
{
    IpResolved r;
    addrinfo hints{};
    // Without a socket type getaddrinfo would return the same address once per type, and each
    // would be tried again.
    hints.ai_socktype = SOCK_STREAM;
    hints.ai_flags = numeric ? AI_NUMERICHOST : 0;
    addrinfo* res = nullptr;
    r.Err = getaddrinfo(host.c_str(), port.c_str(), &hints, &res);
    for (addrinfo* a = res; r.Err == 0 && a; a = a->ai_next) {
        IpAddr x;
        // sockaddr_storage is large enough for either IP family, so the entry outlives
        // freeaddrinfo.
        std::memcpy(&x.Addr, a->ai_addr, a->ai_addrlen);
        x.Len = a->ai_addrlen;
        r.Addrs.push_back(x);
    }
    if (res)
        freeaddrinfo(res);
    return r;
}

} // namespace iptorsclient_detail

using namespace iptorsclient_detail;

// The addresses of the current target: looked up (a host name on a worker thread, which the
// link's destructor waits for), then tried in turn.
struct TIPtoRSClient::TLookup {
    // Host and Port are the target the running lookup was started for; LookupDone compares them
    // with the current one.
    std::string Host;
    uint16_t Port = 0;
    std::future<IpResolved> Pending;
    // Cleared by Close: a running lookup can't be cancelled, so its result is dropped instead.
    bool Wanted = false;
    std::vector<IpAddr> Addrs;
    // Index of the first address not yet tried; equal to Addrs.size() when none is left.
    size_t Next = 0;
};

TIPtoRSClient::TIPtoRSClient(TKRingClock& Clock, std::string Ident)
    : FClock(Clock), FEng(*this, FSvrSock, Clock, std::move(Ident))
{
    FSvrSock.SetClock(&Clock);
    FSvrSock.OnCmdToRS232 = [this](const void* s, TKRingHdl h, bool q, const std::string& d) {
        return FEng.CmdToRS232TCP(s, h, q, d);
    };
    FSvrSock.OnFreeByHdl = [this](const void*, TKRingHdl h, int) { FEng.RemoveUnusedItms(h); };
    FSvrSock.OnCmdsOfHdl = [this](TKRingHdl h) { return FEng.Waiting(h); };
    FEng.OnErrMessage = [this](const void*, const TKRingLogMsg& m) {
        if (OnErrMessage)
            OnErrMessage(this, m);
    };
    const int64_t now = FClock.MonoMs();
    // Puts the last attempt a full delay back, so Reconnect is due one millisecond from now
    // instead of after 25 s.
    FLastReOpen = now - CReOpenDelay * 1000;
    FDTService = now;
}

TIPtoRSClient::~TIPtoRSClient()
{
    FLookup.reset();  // waits for a lookup still running
    OnDrawPanel = nullptr;
    OnErrMessage = nullptr;
    // Closes without CliSockDisConnect, so clients get no CpETX from here.
    DropSocket();
}

template <class... A>
void TIPtoRSClient::Log(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    // The text is formatted only when the level passes; the raw format goes along with it.
    if (FEng.LogPasses(Err))
        FEng.MessageToLog(std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err);
}

template <class... A>
void TIPtoRSClient::ErrMessage(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    if (!OnErrMessage)
        return;
    // An exception from formatting or from the host's handler ends here, so it can't break off the
    // connect or disconnect step that reports.
    try {
        OnErrMessage(this, TKRingLogMsg{std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err});
    } catch (...) {
    }
}

std::string TIPtoRSClient::Address() const { return CheckItem(FAddress, FHost); }

void TIPtoRSClient::SetTarget(const std::string& T)
{
    // One of the two fields is cleared in either case; Open relies on this to choose between the
    // immediate numeric path and the worker thread.
    if (TestCharSet(T, CDefZiffDot)) {
        FHost.clear();
        FAddress = IPasString(IPasInteger(T));
    } else {
        FAddress.clear();
        FHost = T;
    }
}

// Takes the current target as the main address, so SetTarget must come first. The state set is
// replaced as a whole, which also drops the redundancy flags, so SetRedundance must come after.
void TIPtoRSClient::SetIPPort(uint16_t Value)
{
    FMainPort = Value;
    FMainIP = Address();
    FPort = Value;
    FEng.ComStateSet = TComStateSet{rsOnMain};
}

void TIPtoRSClient::SetRedundance(const std::string& Value)
{
    std::string s = Value;
    FReduIP = TxtFromStr(s, "");
    // Clamped before narrowing: 70000 becomes 65535, where a bare cast would wrap it to 4464.
    FReduPort = uint16_t(std::clamp(IntFromStr(s, 0), 0, 65535));
    FReduCmd = TxtFromStr(s, "mviWDT=3600");
    // Redundancy needs an address and a port of at least 1024; otherwise the flags stay as they
    // were.
    if (!FReduIP.empty() && FReduPort >= 1024) {
        FEng.ComStateSet.Include(rsReduEnable);
        FEng.ComStateSet.Include(rsOnRedu);
    }
}

std::string TIPtoRSClient::Redundance() const
{
    // rsReduTry tells which converter Reconnect last switched to, so this gives the pair in use,
    // not merely the configured one.
    const bool redu = FEng.ComStateSet.Contains(rsReduTry);
    return fmt::sprintf("%s;%d", redu ? FReduIP : FMainIP, redu ? FReduPort : FMainPort);
}

std::string TIPtoRSClient::CurrentRedu() const
{
    const bool redu = FEng.ComStateSet.Contains(rsReduEnable);
    return fmt::sprintf("%s;%d;%s", redu ? FReduIP : FMainIP, redu ? FReduPort : FMainPort, FReduCmd);
}

void TIPtoRSClient::SetRedunInfo(bool Err)
{
    const TRunState s = ActiveRedu() ? rsOnRedu : rsOnMain;
    if (Err)
        FEng.ComStateSet.Exclude(s);
    else
        FEng.ComStateSet.Include(s);
    FEng.PostState();
}

// --- connection ---

void TIPtoRSClient::DropSocket()
{
    // Silent on purpose of its callers: no handler runs, so each of them decides whether the loss
    // is reported. Calling it with no socket is harmless.
    if (FFd >= 0)
        ::close(FFd);
    FFd = -1;
    FConnected = false;
}

// The future is valid from the launch until LookupDone takes its result, so a finished lookup
// still counts as pending.
bool TIPtoRSClient::LookupPending() const { return FLookup && FLookup->Pending.valid(); }

void TIPtoRSClient::Open()
{
    DropSocket();
    // Stays set until the attempt connects, fails or is closed, and keeps GetClientCnt from
    // starting another one over it.
    FWaitOpen = true;
    if (!FLookup)
        FLookup = std::make_unique<TLookup>();
    TLookup& l = *FLookup;
    l.Wanted = true;
    l.Addrs.clear();
    l.Next = 0;
    if (l.Pending.valid())
        return;  // the running lookup is taken (and redone when the target changed meanwhile)
    l.Host = Address();
    l.Port = FPort;
    const std::string port = std::to_string(FPort);
    if (FHost.empty() || !FAddress.empty()) {
        IpResolved r = IpResolve(l.Host, port, true);
        if (r.Err != 0 || r.Addrs.empty()) {
            CliSockError(EHOSTUNREACH);
            return;
        }
        l.Addrs = std::move(r.Addrs);
        ConnectNext();
        return;
    }
    // std::async copies the arguments, so the worker never reads this object and the target may
    // change meanwhile.
    l.Pending = std::async(std::launch::async, IpResolve, l.Host, port, false);
}

void TIPtoRSClient::LookupDone()
{
    TLookup& l = *FLookup;
    // Poll calls this only when the result is ready, so get doesn't block. It also invalidates the
    // future, which lets Open below launch a new lookup.
    IpResolved r = l.Pending.get();
    if (!l.Wanted)
        return;
    if (l.Host != Address() || l.Port != FPort) {
        Open();  // the target changed while it was looked up
        return;
    }
    if (r.Err != 0 || r.Addrs.empty()) {
        Log(errStat, "%s_%s: %s", "ERROR", "Lookup", Address());
        CliSockError(EHOSTUNREACH);
        return;
    }
    l.Addrs = std::move(r.Addrs);
    l.Next = 0;
    ConnectNext();
}

// Connects to the next address of the lookup; the last one's failure is the link's.
void TIPtoRSClient::ConnectNext()
{
    TLookup& l = *FLookup;
    // Reported when there is no address left to try.
    int err = EHOSTUNREACH;
    while (l.Next < l.Addrs.size()) {
        const IpAddr& a = l.Addrs[l.Next++];
        DropSocket();
        FFd = socket(a.Addr.ss_family, SOCK_STREAM | SOCK_NONBLOCK | SOCK_CLOEXEC, 0);
        if (FFd < 0) {
            err = errno;
            continue;
        }
        const int one = 1;
        setsockopt(FFd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);  // one small frame at a time
        const int rc = ::connect(FFd, reinterpret_cast<const sockaddr*>(&a.Addr), a.Len);
        // Saved at once, since later calls may overwrite errno.
        err = errno;
        if (rc == 0) {
            FConnected = true;
            CliSockConnect();
            return;
        }
        // The result comes through Poll, which calls back here on failure. With three addresses,
        // the first refused at once and the second in progress, Next is 2 on return and a later
        // failure moves on to the third.
        if (err == EINPROGRESS)
            return;
    }
    CliSockError(err);
}

void TIPtoRSClient::Close()
{
    // FWaitOpen matters here because a host name lookup runs without a socket.
    if (FFd < 0 && !FWaitOpen)
        return;
    // Read before DropSocket clears it: only an established connection is reported as a
    // disconnect, an abandoned attempt is not.
    const bool was = FConnected;
    DropSocket();
    FWaitOpen = false;
    if (FLookup)
        FLookup->Wanted = false;
    if (was)
        CliSockDisConnect();
}

// Sends the whole frame or throws, but part of it may already be sent by then. A full send buffer
// blocks the thread for up to 100 waits of 10 ms, about one second.
void TIPtoRSClient::Write(std::string_view Bytes)
{
    if (!FConnected)
        throw std::runtime_error("not connected");
    size_t done = 0;
    for (int turns = 0; done < Bytes.size() && turns < 100; ++turns) {
        // MSG_NOSIGNAL turns a broken connection into an error return instead of a SIGPIPE that
        // would end the process.
        const ssize_t n = ::send(FFd, Bytes.data() + done, Bytes.size() - done, MSG_NOSIGNAL | MSG_DONTWAIT);
        if (n > 0) {
            done += size_t(n);
            continue;
        }
        if (n < 0 && errno != EAGAIN && errno != EWOULDBLOCK)
            throw std::runtime_error(std::strerror(errno));
        pollfd p{FFd, POLLOUT, 0};
        ::poll(&p, 1, 10);
    }
    if (done < Bytes.size())
        throw std::runtime_error("converter does not take the frame");
}

void TIPtoRSClient::Poll(int TimeoutMs)
{
    if (LookupPending() && FLookup->Pending.wait_for(std::chrono::seconds(0)) == std::future_status::ready)
        LookupDone();
    if (FFd >= 0) {
        // A pending connect shows its end as writable. Errors are reported by poll without being
        // asked for, so a refused connect gets through as well.
        pollfd p{FFd, short(FConnected ? POLLIN : POLLOUT), 0};
        // Doesn't wait; TimeoutMs is spent in the server's Poll below, so converter data arriving
        // during that wait is read on the next call.
        if (::poll(&p, 1, 0) > 0) {
            if (!FConnected) {
                int err = 0;
                socklen_t len = sizeof err;
                // Being writable doesn't prove success; SO_ERROR holds the outcome of the connect.
                getsockopt(FFd, SOL_SOCKET, SO_ERROR, &err, &len);
                if (err == 0) {
                    FConnected = true;
                    CliSockConnect();
                } else if (FLookup && FLookup->Next < FLookup->Addrs.size()) {
                    ConnectNext();
                } else {
                    CliSockError(err);
                }
            } else {
                // One read per call; anything beyond 4096 bytes stays in the socket for the next
                // Poll.
                char buf[4096];
                const ssize_t n = ::recv(FFd, buf, sizeof buf, MSG_DONTWAIT);
                if (n > 0) {
                    FEng.CliSockRead(std::string_view(buf, size_t(n)));
                } else if (n == 0 || (errno != EAGAIN && errno != EWOULDBLOCK)) {
                    // Zero bytes means the peer closed. The socket is dropped first, so the
                    // handlers already see the link as not connected.
                    DropSocket();
                    FWaitOpen = false;
                    CliSockDisConnect();
                }
            }
        }
    }
    // Tested again because the steps above may have opened or closed the link.
    if (FConnected)
        FEng.SendWhenSettled();
    FSvrSock.Poll(TimeoutMs);
}

void TIPtoRSClient::CliSockConnect()
{
    int remPort = FPort;
    const std::string rem = Address();
    ErrMessage(errStat, "%s_%s: %s/%d", FEng.Ident(), "Connect", rem, remPort);
    Log(errStat, "%s: %s/%d", "Connect", rem, remPort);
    FEng.ResetReceive();
    const int64_t now = FClock.MonoMs();
    // Sums the outage in ms. Disconnect at 10000, Reconnect at 35001 adds 25001, connect at 35101
    // adds 100: 25101 in total.
    FErrTime += IpMsBetween(FLastReOpen, now);
    FLastReOpen = now;
    FWaitOpen = false;
    MsgToAllClients(CpSTX);
    if (FEng.BefCount() == 0)
        FEng.CmdToLst(std::string(CKRingProbe), FEng.MainHandle);
    else
        FEng.SendNxtCmdToKRing();
    if (OnDrawPanel)
        OnDrawPanel();
}

void TIPtoRSClient::CliSockDisConnect()
{
    ErrMessage(errStat, "%s_%s_%d: %s/%d %dByte", FEng.Ident(), "DisConnect", FReOpenCnt, Address(), FPort,
               FEng.ReceiveCnt());
    Log(errCrit, "%s_%s -> %s/%d [%s/%d]", "ERROR", "DisConnect", Address(), FPort, FMainIP, FMainPort);
    // The reconnect delay counts from the loss of the connection.
    FLastReOpen = FClock.MonoMs();
    FWaitOpen = false;
    FEng.HandleDisconnect();
    MsgToAllClients(CpETX);
    if (OnDrawPanel)
        OnDrawPanel();
}

void TIPtoRSClient::CliSockError(int Code)
{
    // Clients aren't told, and FLastReOpen stays, so the next attempt is timed from the start of
    // this one, not from its failure.
    ErrMessage(errStat, "%s_%s_IP: %s/%d [%s/%d]", FEng.Ident(), "ERROR", Address(), FPort, GetErrEvtNam(eeConnect),
               Code);
    // A failed open leaves the link closed for the next attempt of the reconnect step.
    DropSocket();
    FWaitOpen = false;
}

void TIPtoRSClient::MsgToAllClients(std::string_view Msg)
{
    // A message raised while another is being sent is dropped, which stops recursion through the
    // callbacks.
    if (FInCliMsg)
        return;
    FInCliMsg = true;
    Log(errStat, "IPMsgToAllCli_%d: %s", FSvrSock.ClientCount(), Msg);
    FSvrSock.SendToAll(Msg);
    FInCliMsg = false;
}

void TIPtoRSClient::Reconnect()
{
    const int64_t now = FClock.MonoMs();
    if (IpMsBetween(FLastReOpen, now) <= CReOpenDelay * 1000)
        return;
    const int c = FSvrSock.ClientCount();
    const int64_t p = FLastReOpen;
    // Moved on even when the attempt is skipped for lack of clients; that time isn't added to
    // FErrTime.
    FLastReOpen = now;
    if (c == 0) {
        Log(errStat, "%s_Skip: CliCnt=%d", "REOPEN", c);
        return;
    }
    TComStateSet& st = FEng.ComStateSet;
    st.Exclude(rsOnMain);
    st.Exclude(rsOnRedu);
    FErrTime += IpMsBetween(p, now);
    ++FReOpenCnt;
    // Every second attempt changes the target, and one on the reset port always leaves it. With
    // redundancy and no reset port, try 2 goes to the redundant converter, try 3 repeats it, try 4
    // returns to main. With a reset port, try 2 uses it on the main address, try 3 goes to
    // redundant, try 4 uses it there, try 5 returns to main.
    if (FReOpenCnt % 2 == 0 || FPort == ResetPort) {
        if (st.Contains(rsReduEnable)) {
            if (ResetPort != 0 && FPort != ResetPort) {
                Log(errStat, "%s_UseResetPort", "REOPEN");
                FPort = ResetPort;
            } else if (st.Contains(rsReduTry)) {
                Log(errStat, "%s_ChangeToMainIP", "REOPEN");
                st.Exclude(rsReduTry);
                FPort = FMainPort;
                SetTarget(FMainIP);
            } else {
                Log(errStat, "%s_ChangeToReduIP", "REOPEN");
                st.Include(rsReduTry);
                FPort = FReduPort;
                SetTarget(FReduIP);
            }
        } else if (ResetPort != 0) {
            Log(errStat, "%s_ChangeResetPort", "REOPEN");
            // Without redundancy the address stays and only the port alternates: reset port on try
            // 2, main port on try 3.
            FPort = FPort == ResetPort ? FMainPort : ResetPort;
        }
    }
    Log(errStat, "%s_TRY=%d: %s/%d Receive=%dByte CliCnt=%d", "REOPEN", FReOpenCnt, Address(), FPort, FEng.ReceiveCnt(), c);
    ErrMessage(errStat, "%s_%s_%d: %s/%d Receive=%dByte CliCnt=%d", FEng.Ident(), "REOPEN", FReOpenCnt, Address(), FPort,
               FEng.ReceiveCnt(), c);
    FEng.ResetReceive();
    Open();
}

int TIPtoRSClient::GetClientCnt()
{
    const int c = FSvrSock.ClientCount();
    const int64_t now = FClock.MonoMs();
    // More than a getter: in service mode it also opens or closes the link, at most about once a
    // second.
    if (IsService && IpMsBetween(FDTService, now) > CPrellService) {
        FDTService = now;
        if (FConnected && c == 0) {
            Log(errStat, "Service_%s_Port=%d", "CLOSE", FPort);
            Close();
        } else if (!FConnected && c > 0 && !FWaitOpen) {
            FLastReOpen = now - CReOpenDelay * 1000;
            Log(errStat, "Service_%s_IP=%s/%d CliCnt=%d", "REOPEN", FMainIP, FMainPort, c);
            SetTarget(FMainIP);
            FPort = FMainPort;
            Open();
        }
    }
    return c;
}

bool TIPtoRSClient::ChkRS232TimeOut()
{
    // Lets the host's timer drive the service step before the engine's own check.
    GetClientCnt();
    return FEng.ChkRS232TimeOut();
}

// --- texts ---

std::string TIPtoRSClient::Hint() const
{
    return fmt::sprintf("%s=%s,%d,%d // %s", FEng.Ident(), Address(), FPort, FEng.SvrPort, Comment);
}

std::string TIPtoRSClient::UDPStr() const
{
    return fmt::sprintf("%s,%d,%s,%d", FEng.Ident(), FEng.SvrPort, Comment, FConnected ? 1 : 0);
}

std::string TIPtoRSClient::StatusStr() const
{
    return fmt::sprintf("%s,%d,%s,%d,%u,%u,%u", FEng.Ident(), FEng.SvrPort, Comment, FConnected ? 1 : 0,
                        FEng.TransmitCnt(), FEng.ReceiveCnt(), ErrCount());
}

std::string TIPtoRSClient::SetupStr() const
{
    return fmt::sprintf("%s=%s;%d;%d;%d;%d;%s;%s // %s", FEng.Ident(), Address(), FPort, FEng.SvrPort,
                        int(FEng.TimeSyn().SynType), ResetPort, "", FEng.PutMvi, Comment);
}

std::string TIPtoRSClient::StatusString() const
{
    // Integer division cuts the units down: 2047 bytes show as 1kB. ERR pairs the error count,
    // reconnects included, with the outage seconds.
    return fmt::sprintf("%s [%s/%s] -> %s %s=%d [TRANSMIT=%d%s RECEIVE=%d%s ERR=%u/%u%s WAIT=%u%s]", FEng.Ident(),
                        CErrOK[FConnected ? 1 : 0], FEng.LastTimeSync(), Hint(), "TIMESYNC", int(FEng.TimeSyn().SynType),
                        FEng.TransmitCnt() / 1024, "kB", FEng.ReceiveCnt() / 1024, "kB", ErrCount(), FErrTime / 1000,
                        "sec", FEng.SumWait() / 1000, "sec");
}

} // namespace mv
