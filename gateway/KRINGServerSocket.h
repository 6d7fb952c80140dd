// The gateway's TCP server: clients connect (through the allow-list), send command lines that
// are cut, checked and handed to the link one by one; the link's answers are queued and sent
// back to the client that asked, in chunks.
//
// Non-blocking POSIX sockets, IPv4 and IPv6. The owner drives it with Poll from its own thread
// (the host's timer or loop); every event runs inside Poll, one at a time, as the component's
// window-message events did. Nothing else of it is thread-safe.
#pragma once

#include "KRingEngine.h"

#include <array>
#include <bitset>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

namespace mv {

MV_ENUM(TWaitStatus, uint8_t, wsDum, wsWaitConn, wsConnected, wsWaitResponse, wsReady);
MV_ENUM(TErrorEvent, uint8_t, eeGeneral, eeSend, eeReceive, eeConnect, eeDisconnect, eeAccept, eeLookup);
std::string GetWaitStatNam(TWaitStatus Ws);
std::string GetErrEvtNam(TErrorEvent Ee);

using TSockMessage = std::function<void(const void* Sen, const std::string& Msg, TErrInfo Err)>;
using TSockConnDC = std::function<void(const void* Sen, TKRingHdl Hdl, const std::string& RemAddr, int RemPort,
                                       int TCPIPPort, int CliCnt)>;
using TFreeByHdl = std::function<void(const void* Sen, TKRingHdl Hdl, int Cnt)>;
// Declared for hosts; the server raises none.
using TSockData = std::function<void(const void* Sen, const std::string& Data, TKRingHdl Hdl)>;
using TCmdToRS2322 = std::function<int(const void* Sen, TKRingHdl Hdl, bool Quorel, const std::string& Data)>;
// The commands of a client that its link holds, waiting or on the bus.
using TCmdsOfHdl = std::function<int(TKRingHdl Hdl)>;

// One connected client.
struct TCliDataRec {
    TKRingHdl Hdl = 0;
    // Its last command handed to the link or answer bytes taken (its accept at first), on the
    // monotonic clock: what it sends besides (empty lines, refused lines, a line never ended)
    // keeps no connection alive.
    int64_t Last = 0;
    bool Commanded = false;  // it has sent a command
    int32_t Quorel = -1;  // -1 not yet known, 1 raw client, 0 ordinary
    std::string FRecTxt;
    // Socket side
    int Fd = -1;
    std::string RemAddr;
    int RemPort = 0;
    std::array<uint8_t, 16> RemIp{};  // IPv4 as IPv4-mapped IPv6
    bool Blocked = false;             // its send window was full: until the next poll its answers wait, others go on
    // Answer bytes in its connection waiting for its end when last looked at: fewer later is
    // an answer taken, however slowly it reads.
    int OutQ = 0;
    // Since when it has had an answer ready and taken no byte of it (its end took bytes from the
    // connection or the connection took the gateway's): the time of the last byte taken, or of
    // the answer that came when nothing was on its way to it.
    int64_t NotTakenSince = 0;
    // The stall step's view, by the kernel's count of the connection's bytes its end acknowledged
    // (took from the connection): whether answer bytes are owed to it (waiting in the gateway or
    // in its connection) and since when; that count when last looked at and when they began to be
    // owed; what its end holds at most once its window filled, and the count beyond which its
    // taking shows that it reads;
    // the time from which it counts as stalled; whether it replaced a stalled connection of its
    // address and has not read since (the time that one stalled at).
    bool Owed = false;
    int64_t OwedSince = 0;
    uint64_t Acked = 0;
    uint64_t OwedAcked = 0;
    uint64_t Hold = 0;  // what its end may hold unread; 0: its window has not filled
    uint64_t ReadsFrom = 0;
    bool ShutBefore = false;  // its window was full at the last look
    int64_t StallAt = 0;
    bool Reads = false;  // it has taken more than it holds since its answers began to be owed
    // The highest count it showed (taken, or taken and the window its end showed beyond it) and
    // when it last grew.
    uint64_t Mark = 0;
    int64_t MarkAt = 0;
    uint64_t WndMax = 0;  // the largest window its end showed meanwhile
    uint64_t Room = 0;    // what its end may hold, as far as it showed
    int64_t OwedUntil = 0;  // its end shows room again: owed until the rest may be read (0: not so)
    int64_t Inherited = INT64_MIN;  // INT64_MIN: it replaced no stalled connection
    // How many connections of its address in a row closed owing answers they had not read before
    // it (0: none); from the second on it is judged by their time until it reads.
    int InheritChain = 0;
    size_t AnswBytes = 0;             // answer bytes waiting for it
    // Its own answers, oldest first; the front one is sent from AnswOff on.
    std::deque<std::string> Answ;
    size_t AnswOff = 0;
    bool Dropped = false;  // over an answer bound: closed at the next poll, nothing more kept for it
};

struct TDeviceData {
    std::string Data;
    TKRingHdl Hdl = 0;
};

// Connections held at once, so a flood of connections cannot take every descriptor. Room for
// the hundred clients the gateway is tested with. A connection that comes to a full house takes
// a place only from its own address or from one holding more places than its own: no step lets
// one peer take the last places of others. Of those, the place goes, in this order, from the
// client idle the longest, one that never sent a command before any that did (one that did is
// idle only after CKRingCliRoomIdleSec without command or answer, twice the minute a polling
// client commonly waits between its commands, so clients that send none never shut out one that
// sends commands); from the client stalled with answers on their way to it (its end has taken no
// byte of them for CKRingCliStallSec or the longer time its buffer buys it, see below), the one
// whose time ran out first (its answers dropped and logged: a client that never reads holds no
// place for ever); from the address holding the most places, when the newcomer's
// holds at least two fewer (its longest-connected client), so one peer cannot fill the house;
// from the longest-held client quiet for CKRingCliQuietSec (a trickle of commands just under the
// idle time holds no place for ever). Within a step the address holding the most gives first.
// Otherwise a client waiting for an answer (its command waiting or on the bus, or answer bytes on
// their way to it, in the gateway or in its connection) never gives its place: however long a
// slow line takes, its answer is not left to the bus with nobody to take it, and a client that
// takes its answers at CKRingCliReadFloor bytes a second or faster is not cut off in the middle
// of one. Without such a place the new connection is closed.
inline constexpr int CKRingCliMax = 128;
inline constexpr int CKRingCliRoomIdleSec = 120;
inline constexpr int CKRingCliStallSec = 120;
// What "taken no byte for the stall time" means: the gateway sees a client's end take bytes only
// when the end's kernel acknowledges them (its count of bytes acknowledged), and an end that holds
// answers it has not read opens its window again only once it has read a good part of them: with
// the system's receive buffer and a slow reader every few minutes, with a buffer of 512 KB or
// 1 MB every 300 to 400 KB read, at the floor more than twenty minutes; until then a slow reader
// and one that never reads look the same. So it is judged by the bytes it took over time: what
// its end took since its answers began to be owed (what filled it, and each time it read, the
// window it showed again beyond that) buys it that many bytes' time at CKRingCliReadFloor bytes a
// second from then on, CKRingCliStallSec at least; after the last byte it took, no longer than
// twice the time of the room its end showed, CKRingCliEndWaitSec at most while the gateway has
// bytes for it (with nothing more to send, the time its room takes to read). A client that reads
// at the floor or faster never stalls, whatever its buffer (up to what shows its reading within
// that wait: a receive buffer of 1 MB on Linux); one that never reads stalls once the time of what
// its end holds has run. A new connection from an address whose connection
// closed owing answers it had not read is judged as any other, since a reader too shows its
// reading only minutes after its end filled (many programs share one address behind a router);
// from the second such connection in a row on it takes their time over (of several, the one that
// ran out first) until it reads: renewing its connections gives a peer no time.
inline constexpr int CKRingCliReadFloor = 256;
// How long the gateway waits on an end to show another byte taken: forty minutes, what a reader at
// the floor needs between its end's windows with a receive buffer of up to a megabyte (25 minutes
// measured) and a margin.
inline constexpr int CKRingCliEndWaitSec = 2400;
inline constexpr int CKRingCliQuietSec = CKRingCliRoomIdleSec / 2;
// A client that has sent no command and taken no byte for this long is closed, whatever answer
// bytes wait for it or lie in its connection (not one whose command waits or is on the bus): ten
// minutes, many times the time-outs of the bus and its commands.
inline constexpr int CKRingCliIdleSec = 600;
// Accepting pauses this long after it failed for lack of descriptors: the waiting connection
// keeps the listening socket readable, and retrying at once only burns the processor.
inline constexpr int CKRingAcceptPauseMs = 1000;
// Descriptors kept free below the process's limit when accepting, so that the link's own
// converter connection or port (and the lookup, the log files) still find one.
inline constexpr int CKRingFdReserve = 16;
// Answer bytes waiting for one client above which it is no longer read: a client that sends
// without taking its answers is held back by its own connection, not by the memory.
inline constexpr size_t CKRingCliAnswMax = size_t(1) << 20;
// Answers it asked for before that keep coming: above this many bytes waiting for one client it
// is closed (its answers dropped). While the answers waiting for all clients pass the second
// bound, clients are closed too: first the one that has gone longest without taking a byte of a
// ready answer, then the one holding the most. A client that reads goes only after every one
// that does not; one that asked first and takes nothing goes before one that asked later and
// reads its answers later. Room for a dozen of a device's largest answers (640 KiB) for a client.
inline constexpr size_t CKRingCliAnswHold = size_t(8) << 20;
// The kernel's send buffer of a client connection, fixed so that it does not grow to megabytes
// for a client that does not read; the bus gives answers far slower than it drains.
inline constexpr int CKRingCliSndBuf = 64 * 1024;
inline constexpr size_t CKRingAnswAllMax = size_t(32) << 20;

using TKRingCharFilter = std::bitset<256>;
// The base set and one of its two extensions.
TKRingCharFilter KRingCharFilter(bool Ext);

enum class TKRingCut { Line, Wait, TooLong };
// Cuts the next line from a client's received text by the gateway's rules (a SUB anywhere wins
// over an earlier CR); a raw client's lines end at SUB only and keep it.
TKRingCut KRingCutLine(std::string& RecTxt, bool Quorel, size_t MaxLen, std::string& Line);
// Length and character check of a line; the first refused character in `Rejected`.
bool KRingLineCheck(std::string_view Line, size_t MaxLen, const TKRingCharFilter& Filter, char& Rejected);

// An address of the allow-list or of a peer as 16 bytes (IPv4 as IPv4-mapped); false when the
// text is no numeric IPv4 or IPv6 address.
bool KRingParseIp(std::string_view Text, std::array<uint8_t, 16>& Out);

class TKRINGServerSocket : public TKRingClientSink {
public:
    TKRINGServerSocket();
    ~TKRINGServerSocket() override;
    TKRINGServerSocket(const TKRINGServerSocket&) = delete;
    TKRINGServerSocket& operator=(const TKRINGServerSocket&) = delete;

    // Listens on `Address` (loopback by default; numeric IPv4 or IPv6). An address that is not
    // loopback is refused while the allow-list is empty. Port 0 takes a free one.
    bool Open(uint16_t Port, const std::string& Address = "127.0.0.1");
    void Close();
    bool Active() const { return FListen >= 0; }
    uint16_t LocalPort() const { return FPort; }
    const std::string& LastError() const { return FLastError; }

    // Runs the socket events that are due, waiting up to `TimeoutMs` for the first.
    void Poll(int TimeoutMs = 0);
    // The time base of the idle limit and the accept pause (the link's monotonic clock; the
    // steady clock unset).
    void SetClock(TKRingClock* Clock) { FClock = Clock; }

    // --- properties ---
    void SetCliMemory(int Value);
    int CliMemory() const { return FCliMemory; }
    void SetMaxCmdLen(int Value) { FMaxCmdLen = Value + 15; }
    void SetExtCharFilter(bool Value) { FCharFilter = KRingCharFilter(Value); }
    std::string SvrVer;
    int ClientCount() const override { return int(FCliConnLst.size()); }
    // Answers waiting, not counting those partly sent.
    int AnswerCount() const;
    // Answer bytes waiting for all clients (with what each entry costs beside its bytes).
    size_t AnswerBytes() const;

    // Allow-list: a copy of `LocLst` when it holds entries, else of `PrgLst`; numeric IPv4 or
    // IPv6 texts. Entries that are no address are logged and left out.
    void SetWhiteLst(const std::vector<std::string>& LocLst, const std::vector<std::string>& PrgLst);
    // Clients (by address) that may use the raw mode; others that ask for it are refused.
    void SetQuorelLst(const std::vector<std::string>& Lst);

    TSockMessage OnSockMsg;
    TSockConnDC OnSockConn;
    TSockConnDC OnSockDisConn;
    TCmdToRS2322 OnCmdToRS232;
    TFreeByHdl OnFreeByHdl;
    TCmdsOfHdl OnCmdsOfHdl;

    // --- answers ---
    // Each client has its answers in a queue of its own. An answer for a client with none
    // waiting goes out at once (on its own connection nothing is ahead of it); the rest go out
    // by ChkThreadData, one chunk per call, the clients in turn, so that a client's answer never
    // waits behind the answers of others.
    int AddClientItm(std::string_view Data, TKRingHdl Hdl) override;
    bool ChkThreadData();
    void DataLineEscaped(int64_t NowMs) override;
    int64_t LastNotRdy() const override { return FLastNotRdy; }
    void CloseClientSockes(const std::string& Inf);
    // Sends `Msg` to every connected client; the number reached.
    int SendToAll(std::string_view Msg);
    std::string GetIDString() const;

    int64_t FLastNotRdy = INT64_MIN / 4;  // monotonic ms

private:
    template <class... A>
    void MessageToLog(TErrInfo Err, std::string_view Msg, const A&... Args);
    void Accept();
    void ClientRead(TCliDataRec& Rec);
    void Disconnect(TKRingHdl Hdl);
    bool Denied(TCliDataRec& Rec, const std::string& Msg, const std::string& Data);
    TCliDataRec* FindItmByHdl(TKRingHdl Hdl);
    void DeleteByHandle(TKRingHdl Hdl);
    bool SendNxtSub(TCliDataRec& Rec);
    bool InList(const std::vector<std::array<uint8_t, 16>>& Lst, const std::array<uint8_t, 16>& Ip) const;
    int64_t Now() const;
    void CloseIdle();
    // The connection that gives its place to a new one from `NewIp` at a full house; nothing
    // when none may.
    TCliDataRec* RoomVictim(const std::array<uint8_t, 16>& NewIp);
    int CmdsOf(const TCliDataRec& Rec) const { return OnCmdsOfHdl ? OnCmdsOfHdl(Rec.Hdl) : 0; }
    bool Busy(const TCliDataRec& Rec) const { return !Rec.Answ.empty() || CmdsOf(Rec) > 0; }
    // Answer bytes in its connection that wait for its end to take what it was sent.
    static int InFlight(const TCliDataRec& Rec);
    // Its command waits or is on the bus, or answer bytes are on their way to it.
    bool Waiting(const TCliDataRec& Rec) const;
    // Notes the bytes its end took from its connection since the last look.
    static void NoteTaken(TCliDataRec& Rec, int64_t NowMs);
    // Answer bytes begin to be owed to it: its stall time starts (or is taken over).
    void BeginOwed(TCliDataRec& Rec, int64_t NowMs);
    // It has answer bytes on their way and its stall time has run out without its reading.
    static bool Stalled(const TCliDataRec& Rec, int64_t NowMs);
    // The time from which it counts as stalled, by what it took since its answers began.
    static int64_t StallDue(const TCliDataRec& Rec);
    // Its stall time, to be taken over by the next connection from its address.
    void KeepStall(const TCliDataRec& Rec);
    void TakeOverStall(TCliDataRec& Rec);
    // Its answer bytes in the gateway and in its connection.
    static size_t AnswerBytesOf(const TCliDataRec& Rec);
    // Drops its answers and closes it at the next poll (not inside the link's answer step).
    void DropOverBound(TCliDataRec& Rec, const char* Bound);
    void EnforceAnswBounds(TCliDataRec& Rec);

    int FListen = -1;
    uint16_t FPort = 0;
    std::string FAddress;
    std::string FLastError;

    TKRingHdl FLastServed = 0;  // the client whose answer chunk went out last (the turn)
    std::vector<std::unique_ptr<TCliDataRec>> FCliConnLst;  // in the order of their handles
    bool FInMessage = false;
    bool FInCliRead = false;
    int32_t FInCliErrNum = 0;
    int32_t FCliMemory = 4096;
    int32_t FMaxCmdLen = 0;
    TKRingCharFilter FCharFilter;
    std::vector<std::array<uint8_t, 16>> FWhiteLst;
    std::vector<std::array<uint8_t, 16>> FQuorelLst;
    std::vector<TKRingHdl> FToClose;
    TKRingHdl FNextHdl = 1000;
    TKRingClock* FClock = nullptr;
    int64_t FAcceptPause = 0;  // no accepting before this (monotonic ms; 0 none)
    int64_t FLastIdleChk = INT64_MIN / 4;
    // Stall times of connections that closed owing answers without reading, by address: taken
    // over, the earliest first, by the next connections from that address.
    struct TStallNote {
        std::array<uint8_t, 16> Ip{};
        int64_t StallAt = 0;
        int64_t Made = 0;
        int Chain = 1;  // connections in a row that closed so
    };
    std::vector<TStallNote> FStallNotes;
    bool FClosing = false;
};

} // namespace mv
