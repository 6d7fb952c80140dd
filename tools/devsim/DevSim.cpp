/*
 * Plays a measuring device on a TCP port: it answers a PC's CCCI requests from a folder on disk, a
 * mapping database and a configuration. One thread accepts connections, and each connection has a
 * thread of its own that cuts the byte stream into frames, records each request and passes it to a
 * handler by its command number. Handlers answer through a shared set of writers, which hold the
 * connection's WriteLock so that frames never mix. FLock guards what the connections share: their
 * list, the records kept for the tests and the device's names. Where both locks are needed, FLock
 * is taken first. Nothing but a session command is served before a session has started.
 */
#include "DevSim.h"

#include "CcciFrame.h"
#include "ComUnit.h"
#include "MvArchive.h"
#include "MvCodec.h"
#include "MvNovaStructClasses.h"
#include "MvNovaStructRecords.h"

#include <pugixml.hpp>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <fmt/format.h>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <optional>
#include <sstream>
#include <fstream>

namespace fs = std::filesystem;

namespace mv::devsim {

namespace {

// The one data object answered by TDevSimValues::BinaryBlock instead of from the loaded mapping;
// it is also exempt from the one-time cut of a value block.
constexpr uint32_t CBinaryObj = 10000000;
// Stream handles count up from here on each connection by itself: the first stream opened is 256,
// the next 257, whatever other connections hold.
constexpr uint32_t CFirstHandle = 0x100;

// Reads the file from byte `from` to its end. A start beyond the end is no error: for a file of
// 100 bytes and `from` 120 the start becomes 100, `out` is empty and the answer is true.
bool ReadFile(const std::string& fn, TBytes& out, uint64_t from = 0)
{
    // A folder opens as a stream whose end lies beyond any memory.
    std::error_code ec;
    if (!fs::is_regular_file(fs::u8path(fn), ec)) return false;
    std::ifstream in(fs::u8path(fn), std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    // tellg gives -1 on failure; without the max the cast would turn that into a length near 2^64.
    const auto len = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    if (from > len) from = len;
    in.seekg(static_cast<std::streamoff>(from));
    out.resize(static_cast<size_t>(len - from));
    in.read(reinterpret_cast<char*>(out.data()), static_cast<std::streamsize>(out.size()));
    // A read that came up short of the measured length leaves the stream failed, so a file that
    // shrank in between counts as unreadable; a rest of no bytes counts as read.
    return static_cast<bool>(in) || out.empty();
}

// Replaces the whole file. The stream makes no folders, so the folder must be there already;
// callers that cannot be sure of it create it first.
bool WriteFile(const std::string& fn, TByteSpan data)
{
    std::ofstream out(fs::u8path(fn), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data.data()), static_cast<std::streamsize>(data.size()));
    return static_cast<bool>(out);
}

// A view of the string's own bytes, not a copy: the string must outlive the use. A temporary as
// argument works because it lives until the call it is passed to has returned.
TByteSpan Text(const std::string& s) { return TByteSpan(reinterpret_cast<const uint8_t*>(s.data()), s.size()); }

} // namespace

// An empty answer means the image is accepted. The checks run from cheap to costly: the two gzip
// magic bytes, then a full listing of the tar, then whether it lists anything. A file that is
// missing or shorter than two bytes fails the first one.
std::string DevSimImageError(const std::string& path)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    char m[2] = {};
    // A device unpacks the image with gzip first: anything else is refused before tar looks at it.
    if (!in.read(m, 2) || static_cast<uint8_t>(m[0]) != 0x1F || static_cast<uint8_t>(m[1]) != 0x8B)
        return "image refused: not a gzip-compressed tar archive";
    std::vector<std::string> names;
    try {
        GetTarGzFileNames(path, names);
    } catch (const std::exception&) {
        return "image refused: not a gzip-compressed tar archive";
    }
    // Entries are counted, not looked at: an archive with a file of any name passes.
    if (names.empty()) return "image refused: no firmware inside";
    return {};
}

namespace {

// Seconds since 1970 in UTC, cut to the 32 bits the device's records have for a time; such a count
// wraps in 2106.
uint32_t NowSecs()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch()).count());
}

// A device path below one of the simulator's folders: relative, no "." or ".." parts, no
// control characters; sub-folders allowed.
bool SafeRelative(const std::string& name)
{
    // A backslash is an ordinary character in a Linux path, so the walk over the parts below would
    // not split at it; a name holding one is refused outright.
    if (name.empty() || name.front() == '/' || name.find('\\') != std::string::npos) return false;
    for (unsigned char c : name)
        if (c < 0x20 || c == 0x7F) return false;
    // A trailing slash shows up as an empty last part, so "a/" is refused, while "a//b" is walked
    // as "a" and "b" and passes.
    for (const auto& part : fs::u8path(name))
        if (part.empty() || part == "." || part == "..") return false;
    return true;
}

// The system's error text as the tail of a message: "address already in use".
std::string ErrText(int err)
{
    std::string t = std::strerror(err);
    // Only a capital followed by something other than a capital is lowered, so a text that starts
    // with an abbreviation in capitals keeps it. The letters are compared as ASCII, which keeps
    // the result independent of the locale.
    if (!t.empty() && t[0] >= 'A' && t[0] <= 'Z' && (t.size() < 2 || !(t[1] >= 'A' && t[1] <= 'Z')))
        t[0] = static_cast<char>(t[0] - 'A' + 'a');
    return t;
}

// The family accept4 stored decides how the storage is read. The listening socket is opened for
// IPv6 or IPv4 only, so whatever is not IPv6 is read as IPv4.
std::string PeerText(const sockaddr_storage& sa)
{
    char host[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET6) {
        const auto& a = reinterpret_cast<const sockaddr_in6&>(sa);
        inet_ntop(AF_INET6, &a.sin6_addr, host, sizeof host);
        return DevSimEndpoint(host, ntohs(a.sin6_port));
    }
    const auto& a = reinterpret_cast<const sockaddr_in&>(sa);
    inet_ntop(AF_INET, &a.sin_addr, host, sizeof host);
    return DevSimEndpoint(host, ntohs(a.sin_port));
}

// The command's name for the log: the first of the PC's commands with these numbers.
std::string CommandText(const ccc_head_t& h)
{
    const uint16_t ext = +h.ExtCmd;
    // Stays the name when the table has no row with the three numbers; such a request is logged
    // like "command (99/0/1)".
    std::string name = "command";
    for (const auto& c : CCcciCommands)
        if (c.Cmd == h.Cmd && c.Priv == h.Priv && c.ExtCmd == ext) {
            name = std::string(c.Name);
            break;
        }
    return fmt::format("{} ({}/{}/{})", name, +h.Cmd, +h.Priv, ext);
}

} // namespace

std::string DevSimEndpoint(const std::string& address, uint16_t port)
{
    const bool v6 = address.find(':') != std::string::npos;
    return (v6 ? "[" + address + "]" : address) + ":" + std::to_string(port);
}

// The state of one connection. The version, the Lua object, the streams and the counters belong to
// the connection's own thread and need no lock; the descriptor and the atomic flags are what other
// threads touch. The object stays in FConns until its thread has been joined.
struct TDevSim::TConn {
    std::string Peer;
    // Set to -1 under WriteLock when the connection closes, which is how a writer on another
    // thread learns that it is gone.
    int Fd = -1;
    std::thread Thread;
    // Held for a whole frame, so an answer is never split by bytes from SendRaw, and held while
    // closing, so no one sends on a descriptor number the system has given away again.
    std::mutex WriteLock;
    // Set as the last act of Serve. AcceptLoop joins such a thread while it holds FLock, which
    // works only because the thread takes no lock after this point.
    std::atomic<bool> Done{false};
    std::atomic<bool> Cut{false};  // dropped: a file on its way stops with its next piece
    // The protocol version written into the answers' headers; the session start sets it to 5 or 4.
    uint16_t Ver = 5;
    std::atomic<bool> Session{false};  // read by the other connections' threads
    std::unique_ptr<TDevSimLua> Lua;
    std::map<uint32_t, uint32_t> Streams;  // handle -> data object
    uint32_t NextHandle = CFirstHandle;
    // One counter for all streams of the connection, raised with each block made, so two streams
    // read in turn share one row of numbers.
    uint32_t BlockIndex = 0;
};

// The three names start as copies of the configured ones and may change later with a parameter
// set. They are initialised from FCfg, not from the moved `cfg`, so FCfg must stay declared ahead
// of them in the class.
TDevSim::TDevSim(TDevSimConfig cfg) : FCfg(std::move(cfg)), FPlant(FCfg.Plant), FField(FCfg.Field), FDevice(FCfg.Device)
{
    // With only the FTP root given, the device folder lies inside it: "/tmp/dev" gives
    // "/tmp/dev/flashdrive0/data/ccci". Recordings can then be fetched by FTP where they lie. With
    // neither given the folder stays empty, which the file routines take as "no files".
    if (FCfg.Folder.empty() && !FCfg.FtpRoot.empty())
        FCfg.Folder = PathUtf8(fs::u8path(FCfg.FtpRoot) / "flashdrive0" / "data" / "ccci");
}

TDevSim::~TDevSim() { Stop(); }

// Loads the mapping, lays out the dictionary, then listens and starts the accepting thread. On
// false `error` holds the reason and no socket or thread is left behind.
bool TDevSim::Start(std::string& error)
{
    if (!FCfg.MappingDB.empty() && !FValues.Load(FCfg.MappingDB, error)) return false;
    OfferDictionary();
    const bool v6 = FCfg.BindAddress.find(':') != std::string::npos;
    const std::string where = DevSimEndpoint(FCfg.BindAddress, FCfg.Port);
    FListen = socket(v6 ? AF_INET6 : AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (FListen < 0) {
        error = where + ": " + ErrText(errno);
        return false;
    }
    const int on = 1;
    // Lets a simulator take the same port again while connections of the one before still linger
    // in TIME_WAIT.
    setsockopt(FListen, SOL_SOCKET, SO_REUSEADDR, &on, sizeof(on));
    sockaddr_storage sa{};
    socklen_t len = 0;
    bool ok = false;
    if (v6) {
        auto& a = reinterpret_cast<sockaddr_in6&>(sa);
        a.sin6_family = AF_INET6;
        a.sin6_port = htons(FCfg.Port);
        // inet_pton takes numeric addresses only, so a host name such as "localhost" ends in the
        // "not a numeric address" error rather than in a name lookup.
        ok = inet_pton(AF_INET6, FCfg.BindAddress.c_str(), &a.sin6_addr) == 1;
        len = sizeof(a);
    } else {
        auto& a = reinterpret_cast<sockaddr_in&>(sa);
        a.sin_family = AF_INET;
        a.sin_port = htons(FCfg.Port);
        ok = inet_pton(AF_INET, FCfg.BindAddress.c_str(), &a.sin_addr) == 1;
        len = sizeof(a);
    }
    if (!ok) {
        error = "not a numeric address: " + FCfg.BindAddress;
    } else if (bind(FListen, reinterpret_cast<sockaddr*>(&sa), len) != 0 || listen(FListen, 8) != 0) {
        // The error text is made before the close below, which could overwrite errno.
        error = where + ": " + ErrText(errno);
        ok = false;
    }
    if (!ok) {
        close(FListen);
        FListen = -1;
        return false;
    }
    // With port 0 the system picks a free one; only asking the bound socket tells which, and FPort
    // is set from that.
    len = sizeof(sa);
    getsockname(FListen, reinterpret_cast<sockaddr*>(&sa), &len);
    FPort = ntohs(v6 ? reinterpret_cast<sockaddr_in6&>(sa).sin6_port : reinterpret_cast<sockaddr_in&>(sa).sin_port);
    // Must come before the thread starts: after an earlier Stop the flag is still set and the loop
    // would end at once.
    FStop = false;
    FAcceptThread = std::thread([this] { AcceptLoop(); });
    return true;
}

// The order matters. The accepting thread ends first, so no connection can be added behind the
// drop; then the sockets are shut down, and last the threads are joined. A second call finds
// nothing to do. It must not be called from a callback that runs on a connection's thread, since
// that thread would then join itself.
void TDevSim::Stop()
{
    FStop = true;
    if (FAcceptThread.joinable()) FAcceptThread.join();
    DropConnections();
    std::list<std::unique_ptr<TConn>> conns;
    {
        // The list is taken out under the lock but joined outside it: a thread still inside Handle
        // needs FLock to finish, and joining with the lock held would hang.
        std::lock_guard<std::mutex> g(FLock);
        conns.swap(FConns);
    }
    for (auto& c : conns)
        if (c->Thread.joinable()) c->Thread.join();
    if (FListen >= 0) close(FListen);
    FListen = -1;
}

void TDevSim::AcceptLoop()
{
    while (!FStop) {
        pollfd p{FListen, POLLIN, 0};
        // The timeout bounds how long Stop waits: the flag is looked at again at least every 50 ms
        // while nobody connects.
        if (poll(&p, 1, 50) <= 0) continue;
        sockaddr_storage peer{};
        socklen_t peerLen = sizeof peer;
        const int fd = accept4(FListen, reinterpret_cast<sockaddr*>(&peer), &peerLen, SOCK_CLOEXEC);
        if (fd < 0) continue;
        const int on = 1;
        // Small answers leave at once instead of being held back until the peer has acknowledged
        // earlier data.
        setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &on, sizeof(on));
        std::lock_guard<std::mutex> g(FLock);
        // Finished connections are collected here, so a long run does not pile them up.
        for (auto it = FConns.begin(); it != FConns.end();) {
            if ((*it)->Done) {
                if ((*it)->Thread.joinable()) (*it)->Thread.join();
                it = FConns.erase(it);
            } else {
                ++it;
            }
        }
        auto c = std::make_unique<TConn>();
        c->Fd = fd;
        c->Peer = PeerText(peer);
        // Called with FLock held, so a log callback must not call back into methods that take it,
        // such as Requests or ConnectionCount; the mutex is not recursive.
        if (FCfg.Log) FCfg.Log("connection from " + c->Peer);
        // The list owns the object through a pointer, so its address holds while the list grows or
        // shrinks around it.
        TConn* raw = c.get();
        FConns.push_back(std::move(c));
        // The thread starts while FLock is still held. Its first Handle waits for that lock, so by
        // then the connection is fully entered in the list.
        raw->Thread = std::thread([this, raw] { Serve(*raw); });
    }
}

// The whole life of a connection on its own thread: read a piece, feed the parser, handle each
// frame that has become complete. It ends when the simulator stops, the peer closes, an error
// comes up or the stream cannot be read as frames.
void TDevSim::Serve(TConn& c)
{
    TCcciFrameParser parser;
    uint8_t buf[65536];
    while (!FStop) {
        pollfd p{c.Fd, POLLIN, 0};
        const int rc = poll(&p, 1, 50);
        if (rc < 0 && errno != EINTR) break;
        // Nothing came within 50 ms or a signal interrupted the wait: go round and look at FStop
        // again.
        if (rc <= 0) continue;
        // A slow link: at most a tenth of a second's bytes at a time, each piece taking its time.
        const uint64_t rate = FCfg.UploadBytesPerSecond;
        // For a rate of 50000 this asks for at most 5000 bytes, and a full piece then sleeps 100
        // ms. A rate below 10 still asks for one byte, since asking for none would look like a
        // closed connection; a high rate is capped by the buffer.
        const size_t want = rate > 0 ? static_cast<size_t>(std::clamp<uint64_t>(rate / 10, 1, sizeof(buf))) : sizeof(buf);
        const ssize_t n = recv(c.Fd, buf, want, 0);
        if (n <= 0) break;
        if (rate > 0) std::this_thread::sleep_for(std::chrono::microseconds(static_cast<uint64_t>(n) * 1000000 / rate));
        // TCP keeps no frame borders: a piece may end inside a frame or hold several, so the
        // parser is drained after each piece and keeps the rest for the next.
        parser.Feed(TByteSpan(buf, static_cast<size_t>(n)));
        TByteSpan frame;
        TCcciFrameParser::TResult r;
        while ((r = parser.NextView(frame)) == TCcciFrameParser::fpFrame) Handle(c, frame);
        if (r == TCcciFrameParser::fpError) break;  // no way to find the next frame
    }
    {
        // Closing under the write lock makes a Write on another thread either finish first or find
        // -1 and send nothing.
        std::lock_guard<std::mutex> g(c.WriteLock);
        shutdown(c.Fd, SHUT_RDWR);
        close(c.Fd);
        c.Fd = -1;
    }
    c.Lua.reset();
    if (FCfg.Log) FCfg.Log(c.Peer + ": connection closed");
    // Nothing of the connection may be touched after this line: AcceptLoop may now join the thread
    // and free the object.
    c.Done = true;
}

// Sends all the bytes, going on after partial sends, and is false once the connection is gone.
// MSG_NOSIGNAL turns a send to a closed peer into an error instead of a SIGPIPE, which would end
// the process.
bool TDevSim::Write(TConn& c, TByteSpan bytes)
{
    std::lock_guard<std::mutex> g(c.WriteLock);
    size_t off = 0;
    while (off < bytes.size() && c.Fd >= 0) {
        const ssize_t w = send(c.Fd, bytes.data() + off, bytes.size() - off, MSG_NOSIGNAL);
        if (w < 0 && errno == EINTR) continue;
        if (w <= 0) return false;
        off += static_cast<size_t>(w);
    }
    return off == bytes.size();
}

// Builds the frame without sending it, so that HandleStream can also send just a part of one. The
// header repeats the request's command and sequence count.
TBytes TDevSim::AnswerBytes(const TConn& c, const ccc_head_t& req, uint16_t extCmd, TByteSpan payload) const
{
    TCcciHeadCtx ctx;
    // A configured answer version replaces the session's everywhere except in answers to session
    // commands, which still carry the version agreed on.
    ctx.Ver = FCfg.AnswerVer && req.Cmd != 1 ? FCfg.AnswerVer : c.Ver;
    ctx.DevSN = FCfg.SerialNr;
    ctx.SeqCnt = req.seqCnt;
    // The size field counts the 20 bytes of the header too: a 4-byte handle makes a frame of 24.
    TBytes out = RecBytes(MakeCcciHead(ctx, req.Cmd, req.Priv, extCmd, static_cast<uint32_t>(20 + payload.size())));
    out.insert(out.end(), payload.begin(), payload.end());
    return out;
}

void TDevSim::Answer(TConn& c, const ccc_head_t& req, uint16_t extCmd, TByteSpan payload)
{
    Write(c, AnswerBytes(c, req, extCmd, payload));
}

// Streams a file as one frame without holding it in memory. False means that nothing has been
// sent, so the caller may still refuse with a NAK; once the header may be out the answer is true,
// even if the connection broke.
bool TDevSim::AnswerFile(TConn& c, const ccc_head_t& req, uint16_t extCmd, const std::string& path, uint64_t from)
{
    std::ifstream in(fs::u8path(path), std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    const auto len = static_cast<uint64_t>(std::max<std::streamoff>(in.tellg(), 0));
    from = std::min(from, len);
    // For a file of 1000 bytes read from 400 the frame is 20 + 600 = 620. A start at or beyond the
    // end gives 20, the header alone. The size field has 32 bits, so a longer frame is refused
    // below.
    const uint64_t size = 20 + len - from;
    if (size > UINT32_MAX || !in.seekg(static_cast<std::streamoff>(from))) return false;
    TCcciHeadCtx ctx;
    ctx.Ver = FCfg.AnswerVer ? FCfg.AnswerVer : c.Ver;
    ctx.DevSN = FCfg.SerialNr;
    ctx.SeqCnt = req.seqCnt;
    const TBytes head = RecBytes(MakeCcciHead(ctx, req.Cmd, req.Priv, extCmd, static_cast<uint32_t>(size)));
    // The answer's pieces stay together on the connection.
    std::lock_guard<std::mutex> g(c.WriteLock);
    // Like Write but without taking the lock, which this thread already holds for the whole frame;
    // the mutex would not let it in twice.
    auto send = [&c](const uint8_t* p, size_t n) {
        while (n > 0 && c.Fd >= 0) {
            const ssize_t w = ::send(c.Fd, p, n, MSG_NOSIGNAL);
            if (w < 0 && errno == EINTR) continue;
            if (w <= 0) return false;
            p += w;
            n -= static_cast<size_t>(w);
        }
        return n == 0;
    };
    // The header leaves with the first piece, as every other answer leaves in one write: a small
    // file's frame is one piece on the connection.
    // kept for the thread's next answer: a fresh megabyte is faulted in page by page
    thread_local std::vector<uint8_t> piece;
    // Room for the header and a megabyte of the file. The file's first bytes are read in behind
    // the header, hence `at`.
    piece.resize(head.size() + (1u << 20));
    std::memcpy(piece.data(), head.data(), head.size());
    size_t at = head.size();
    // A slow device: pieces of a tenth of a second's bytes, each at its time.
    const uint64_t rate = FCfg.FileBytesPerSecond;
    const auto paceStart = std::chrono::steady_clock::now();
    uint64_t paced = 0;
    for (uint64_t left = len - from;;) {
        if (FStop) return true;
        // DropConnections sets this flag and then waits for the write lock held here, so a long
        // paced file has to give way by itself.
        if (c.Cut) {
            shutdown(c.Fd, SHUT_RDWR);
            return true;
        }
        uint64_t room = piece.size() - at;
        if (rate > 0) {
            // At 1000000 bytes per second a piece is 100000 bytes and the pieces are due at 0, 100
            // and 200 ms. The times count from the start of the file, so a late piece does not
            // push back those after it.
            room = std::min<uint64_t>(room, std::max<uint64_t>(rate / 10, 1));
            std::this_thread::sleep_until(paceStart + std::chrono::microseconds(paced * 1000000 / rate));
            paced += std::min<uint64_t>(room, left);
        }
        const auto want = static_cast<std::streamsize>(std::min<uint64_t>(left, room));
        in.read(reinterpret_cast<char*>(piece.data() + at), want);
        const auto got = static_cast<size_t>(in.gcount());
        // What was read is sent even if it is less than wanted. With nothing left to read from the
        // start, this still sends the bare header.
        if (!send(piece.data(), at + got)) return true;  // the connection is gone; nothing to refuse
        left -= got;
        if (left == 0) return true;
        // A file that shrank meanwhile: the frame cannot be completed, so the link ends.
        if (got == 0) {
            shutdown(c.Fd, SHUT_RDWR);
            return true;
        }
        // Later pieces carry no header and fill the buffer from its beginning.
        at = 0;
    }
}

// A refusal is a header with the NAK flag, a 4-byte code and the text in the device's ANSI code
// page without a closing zero; a text of 3 bytes gives a size of 27. It keeps the session's
// version even where a different answer version is configured.
void TDevSim::Nak(TConn& c, const ccc_head_t& req, uint32_t code, const std::string& text)
{
    TCcciHeadCtx ctx;
    ctx.Ver = c.Ver;
    ctx.DevSN = FCfg.SerialNr;
    ctx.SeqCnt = req.seqCnt;
    if (FCfg.Log) FCfg.Log(fmt::format("{}: {} refused with NAK {}: {}", c.Peer, CommandText(req), code, text));
    const std::string ansi = Utf8ToAnsi(text);
    ccc_head_t h = MakeCcciHead(ctx, req.Cmd, req.Priv, req.ExtCmd, static_cast<uint32_t>(24 + ansi.size()));
    h.FTPNakRes = CCcciFlagNAK;
    TBytes out = RecBytes(h);
    AppendRec(out, code);
    out.insert(out.end(), ansi.begin(), ansi.end());
    Write(c, out);
}

void TDevSim::Handle(TConn& c, TByteSpan frame)
{
    ccc_head_t h{};
    (void)ReadRec(frame, h);
    {
        // Recorded before any check, so the tests also see requests that are refused or met with
        // silence.
        std::lock_guard<std::mutex> g(FLock);
        FRequests.push_back({h.Cmd, h.Priv, static_cast<uint16_t>(+h.ExtCmd), static_cast<uint16_t>(+h.Ver), +h.size,
                             static_cast<uint16_t>(+h.FTPNakRes)});
    }
    // A device hung after taking a parameter set hears nothing any more.
    if (FSilent) return;
    if (FCfg.Log) FCfg.Log(c.Peer + ": " + CommandText(h));
    // Comes ahead of the session check, since a connection without a session could otherwise never
    // start one.
    if (h.Cmd == 1) {
        HandleSession(c, h, frame);
        return;
    }
    if (!c.Session) {
        Nak(c, h, CNakLogin, "Keine Sitzung");
        return;
    }
    switch (h.Cmd) {
    case 2: HandleIdentity(c, h); break;
    case 3: HandleSetup(c, h, frame); break;
    case 4: HandleStream(c, h, frame); break;
    case 5: HandleReadout(c, h, frame); break;
    case 6: HandleLua(c, h, frame); break;
    case 7: HandleScratchpad(c, h, frame); break;
    default: Nak(c, h, CNakUnknown, "Unbekanntes Kommando"); break;
    }
}

// Counts sessions on the other open connections. It takes FLock, so the caller must not hold it;
// Session and Done are atomic because their own threads change them without that lock.
size_t TDevSim::OtherSessions(const TConn& c) const
{
    std::lock_guard<std::mutex> g(FLock);
    return static_cast<size_t>(std::count_if(FConns.begin(), FConns.end(), [&c](const auto& o) {
        return o.get() != &c && !o->Done && o->Session;
    }));
}

void TDevSim::HandleSession(TConn& c, const ccc_head_t& h, TByteSpan frame)
{
    const uint16_t ext = +h.ExtCmd;
    // Only a connection that has no session yet is held to the limit: repeating the start on a
    // running session passes.
    if ((ext == 0 || ext == 2 || ext == 3) && !c.Session && OtherSessions(c) >= CMaxSessions) {
        Nak(c, h, CNakTwoSessions, "Zwei Verbindungen bereits aktiv");
        return;
    }
    if (ext == 0) {
        if (!FCfg.AcceptV5) {
            Nak(c, h, CNakVersion, "Protokollversion nicht unterstützt");
            return;
        }
        ccc_start_t st{};
        if (!ReadRec(frame, st)) {
            Nak(c, h, CNakLogin, "Startrahmen zu kurz");
            return;
        }
        const std::string user = GetText(st.auth.name);
        const std::string secret = GetText(st.auth.passwd);
        // The user name must match in either case; method 0 compares the secret with the password,
        // method 1 with the ticket. The configured texts are UTF-8 and are converted because the
        // frame carries ANSI.
        const bool ok = user == Utf8ToAnsi(FCfg.User) &&
                        ((st.auth.method == 0 && secret == Utf8ToAnsi(FCfg.Password)) ||
                         (st.auth.method == 1 && secret == Utf8ToAnsi(FCfg.Ticket)));
        if (!ok) {
            Nak(c, h, CNakLogin, "Anmeldung fehlgeschlagen");
            return;
        }
        // Set before the answer is built, so its header already carries the version of the new
        // session.
        c.Ver = 5;
        c.Session = true;
        Answer(c, h, ext);
        return;
    }
    if (ext == 2 || ext == 3) {
        // The version 4 start checks no login. Its answer carries two text fields of 64 bytes: the
        // user name fills the first and the second stays zero.
        c.Ver = 4;
        c.Session = true;
        // User name and password fields; the simulator tells no password.
        char fields[128] = {};
        SetText(reinterpret_cast<char(&)[64]>(fields[0]), Utf8ToAnsi(FCfg.User));
        Answer(c, h, ext, TByteSpan(reinterpret_cast<const uint8_t*>(fields), sizeof(fields)));
        return;
    }
    if (ext == CExtCmdStop) {
        // The PC closes the connection after the session stop.
        c.Session = false;
        for (auto& [hdl, obj] : c.Streams) (void)obj;
        c.Streams.clear();
        return;
    }
    Nak(c, h, CNakUnknown, "Unbekanntes Sitzungskommando");
}

// Both identifications begin with the same three numbers, so the long one is built by appending to
// the short one; the order of the appends is the layout the PC reads.
void TDevSim::HandleIdentity(TConn& c, const ccc_head_t& h)
{
    TBytes p;
    AppendRec(p, FCfg.SerialNr);
    AppendRec(p, FCfg.ArticleNr);
    AppendRec(p, FCfg.ProdDate);
    if (+h.ExtCmd == 0) {
        Answer(c, h, 0, p);
        return;
    }
    if (+h.ExtCmd != 1) {
        Nak(c, h, CNakUnknown, "Unbekannte Identifikation");
        return;
    }
    AppendRec(p, NowSecs());
    AppendRec(p, FCfg.TimeSet);
    AppendRec(p, FCfg.Revision);
    envMan_usrDat_t attr;
    ClearRec(attr);
    {
        // A parameter set written on another connection may change the names at this moment.
        std::lock_guard<std::mutex> g(FLock);
        SetText(attr.plant, Utf8ToAnsi(FPlant));
        SetText(attr.fieldName, Utf8ToAnsi(FField));
        SetText(attr.deviceName, Utf8ToAnsi(FDevice));
    }
    SetText(attr.deviceType, "Nova");
    AppendRec(p, attr);
    Answer(c, h, 1, p);
}

// Turns a name received from the PC into a path below one of the device's folders. An empty result
// means refused, so callers must test for it before they touch the disk.
std::string TDevSim::DevPath(const std::string& sub, const std::string& name) const
{
    if (FCfg.Folder.empty() || !SafeRelative(name)) return {};
    return PathUtf8(fs::u8path(FCfg.Folder) / fs::u8path(sub) / fs::u8path(name));
}

// Puts the packed mapping database and a version list in the scratchpad, where a PC finds them
// with the scratchpad's read command. For DictVersion 7 the second line reads "2 MappingDB.gz 7".
// It does nothing without a version, a folder or a database, and a failure here does not stop the
// start.
void TDevSim::OfferDictionary()
{
    if (FCfg.DictVersion == 0 || FCfg.Folder.empty() || FCfg.MappingDB.empty()) return;
    const fs::path pad = fs::u8path(FCfg.Folder) / "scratchpad";
    std::error_code ec;
    fs::create_directories(pad, ec);
    TBytes db, packed;
    if (!ReadFile(FCfg.MappingDB, db) || !ZipBytes(db, packed)) return;
    WriteFile(PathUtf8(pad / "MappingDB.gz"), packed);
    // The last line ends without a line break, as the devices write it.
    WriteFile(PathUtf8(pad / "xml-versions.txt"),
              Text("1 lang_de.gz 3\r\n2 MappingDB.gz " + std::to_string(FCfg.DictVersion)));
}

// Without an FTP root the request's FTP flag is ignored and the data travels in the frame itself.
bool TDevSim::WantsFtp(TConn& c, const ccc_head_t& h)
{
    if (!(+h.FTPNakRes & CCcciFlagFTP)) return false;
    return !FCfg.FtpRoot.empty();
}

// Answers with the bytes, or for FTP with the device path where they can be fetched. `file` is
// used for FTP only: without FTP just `data` is sent, so a caller that passes an empty `data` with
// a file must have asked WantsFtp first, as HandleReadout does.
void TDevSim::AnswerData(TConn& c, const ccc_head_t& h, uint16_t ext, TByteSpan data, const std::string& name,
                         const std::string& file)
{
    if (!WantsFtp(c, h)) {
        Answer(c, h, ext, data);
        return;
    }
    const fs::path root = fs::u8path(FCfg.FtpRoot);
    std::string devicePath;
    std::error_code ec;
    if (!file.empty()) {
        const fs::path rel = fs::u8path(file).lexically_relative(root);
        // With the root "/r" the file "/r/flashdrive0/x.bin" is named "/flashdrive0/x.bin" and not
        // copied. A file outside the root gives a path starting with "..", which leaves devicePath
        // empty and leads to the copy below.
        if (!rel.empty() && *rel.begin() != "..") devicePath = "/" + PathUtf8(rel.generic_u8string());
    }
    if (devicePath.empty()) {
        // Answers made for the request are put where the device keeps them for FTP.
        TBytes copy;
        if (!file.empty()) {
            if (!ReadFile(file, copy)) {
                Nak(c, h, CNakNoFile, "Datei nicht lesbar");
                return;
            }
            // From here `data` views `copy`, which is why `copy` is declared outside this inner
            // block: it must last until the write below.
            data = copy;
        }
        const fs::path out = root / "ramdrive0" / "ccci" / fs::u8path(name);
        fs::create_directories(out.parent_path(), ec);
        if (!WriteFile(PathUtf8(out), data)) {
            Nak(c, h, CNakNoFile, "FTP-Datei nicht geschrieben");
            return;
        }
        devicePath = "/ramdrive0/ccci/" + name;
    }
    std::string text = Utf8ToAnsi(devicePath);
    // The closing zero is part of the payload, so it counts in the frame's size.
    text.push_back('\0');
    Answer(c, h, ext, Text(text));
}

// Gives the bare setup.xml, or for tgz a finished archive with setup.xml first and the extra files
// after it. The archive comes out compressed already, so HandleSetup does not pack it again.
bool TDevSim::ReadSetup(bool tgz, TBytes& out) const
{
    if (FCfg.Folder.empty()) return false;
    const fs::path folder = fs::u8path(FCfg.Folder);
    if (!tgz) return ReadFile(PathUtf8(folder / "setup.xml"), out);
    // The set with what belongs to it: "setupfiles/" holds the ICD file and the host keys.
    std::vector<std::pair<std::string, std::string>> entries = {{"setup.xml", PathUtf8(folder / "setup.xml")}};
    std::error_code ec;
    if (!fs::is_regular_file(folder / "setup.xml", ec)) return false;
    std::vector<std::string> extra;
    for (auto& e : fs::directory_iterator(folder / "setupfiles", ec))
        if (e.is_regular_file(ec)) extra.push_back(PathUtf8(e.path()));
    // A folder is listed in no fixed order; sorted, the same files give the same order of entries
    // each time.
    std::sort(extra.begin(), extra.end());
    for (const auto& f : extra) entries.emplace_back(PathUtf8(fs::u8path(f).filename()), f);
    try {
        std::string tar;
        TarMyFiles(entries, tar);
        return ZipBytes(TByteSpan(reinterpret_cast<const uint8_t*>(tar.data()), tar.size()), out);
    } catch (const EArchiveError&) {
        return false;
    }
}

// Takes a set in one of three packings, brings it to plain XML, adds the modules it leaves out,
// stores it and takes over its names. On false `why` holds the text that goes into the NAK.
bool TDevSim::WriteSetup(bool gz, bool tgz, TByteSpan data, std::string& why)
{
    if (FCfg.Folder.empty()) {
        why = "kein Geräteordner";
        return false;
    }
    const fs::path folder = fs::u8path(FCfg.Folder);
    TBytes plain;
    if (tgz) {
        std::error_code ec;
        const fs::path work = folder / ".setup-in";
        // Clears what a broken-off write may have left, so old files cannot pass for parts of this
        // archive.
        fs::remove_all(work, ec);
        fs::create_directories(work / "x", ec);
        const std::string arc = PathUtf8(work / "set.tgz");
        if (!WriteFile(arc, data)) {
            why = "Archiv nicht gespeichert";
            return false;
        }
        std::vector<std::string> names;
        try {
            GetTarGzFileNames(arc, names);
            UnZipTarFile(arc, PathUtf8(work / "x"));
        } catch (const EArchiveError& e) {
            fs::remove_all(work, ec);
            why = e.what();
            return false;
        }
        {
            std::lock_guard<std::mutex> g(FLock);
            // Kept in the archive's order before the entries are looked at, so a test sees them
            // even when setup.xml is missing.
            FLastSetupEntries = names;
        }
        bool haveSet = false;
        for (const auto& n : names) {
            const fs::path src = work / "x" / fs::u8path(n);
            if (n == "setup.xml") {
                haveSet = ReadFile(PathUtf8(src), plain);
            } else if (SafeRelative(n)) {
                fs::create_directories(folder / "setupfiles", ec);
                // Just the last part of the name is used: an entry "keys/host" lands as
                // "setupfiles/host", replacing an older file of that name.
                fs::copy_file(src, folder / "setupfiles" / fs::u8path(n).filename(),
                              fs::copy_options::overwrite_existing, ec);
            }
        }
        fs::remove_all(work, ec);
        if (!haveSet) {
            why = "setup.xml fehlt im Archiv";
            return false;
        }
    } else if (gz) {
        if (!UnZipBytes(data, plain)) {
            why = "Parameterdatei beschädigt";
            return false;
        }
    } else {
        plain.assign(data.begin(), data.end());
    }
    // Must run before the write, since it takes the left-out modules from the stored file that the
    // write replaces.
    KeepLeftOutModules(PathUtf8(folder / "setup.xml"), plain);
    if (!WriteFile(PathUtf8(folder / "setup.xml"), plain)) {
        why = "Parameterdatei nicht gespeichert";
        return false;
    }
    // Done only after the set is stored, so a failed write leaves the names as they were.
    TakeNamesOfSetup(plain);
    return true;
}

// A set written to the device changes the modules it holds; a module it leaves out (the program
// leaves out the network module in the basic view, the user may deselect others) stays as the
// device has it, in its place among the others.
void TDevSim::KeepLeftOutModules(const std::string& storedFile, TBytes& xml)
{
    TBytes old;
    // With no set stored yet there is nothing to keep, and the new one is taken as it is. The same
    // holds below when either text cannot be parsed or has no "sys" node.
    if (!ReadFile(storedFile, old)) return;
    pugi::xml_document now, before;
    // The declaration is kept in the tree of the new set, so saving writes back the one it came
    // with instead of a default one.
    if (!now.load_buffer(xml.data(), xml.size(), pugi::parse_default | pugi::parse_declaration) ||
        !before.load_buffer(old.data(), old.size()))
        return;
    pugi::xml_node sysNow = now.select_node("//*[@name='sys']").node();
    const pugi::xml_node sysBefore = before.select_node("//*[@name='sys']").node();
    if (!sysNow || !sysBefore) return;
    bool kept = false;
    pugi::xml_node prev;  // the module of the new set the next one kept follows
    // Walks the old modules in order, with `prev` as the place reached in the new set. Old A, B, C
    // and new A, C: A is found, B is missing and goes in after A, C is found, giving A, B, C. If A
    // were the missing one, it would go to the front.
    for (pugi::xml_node m = sysBefore.first_child(); m; m = m.next_sibling()) {
        const pugi::xml_attribute id = m.attribute("id");
        if (m.type() != pugi::node_element || !id) continue;
        // A module is the same when both its tag and its id agree; children without an id and
        // comments are passed over.
        pugi::xml_node there = sysNow.find_child_by_attribute(m.name(), "id", id.value());
        if (!there) {
            there = prev ? sysNow.insert_copy_after(m, prev) : sysNow.prepend_copy(m);
            kept = true;
            if (FCfg.Log) FCfg.Log(fmt::format("parameter set without module {}: the device's kept", id.value()));
        }
        prev = there;
    }
    // A complete set stays byte for byte as it was sent; only one that gained a module is written
    // out anew, with its own indentation.
    if (!kept) return;
    std::ostringstream out;
    now.save(out, "  ", pugi::format_default, pugi::encoding_utf8);
    const std::string text = out.str();
    xml.assign(text.begin(), text.end());
}

// The names are parameters of the device: once a set is written, the identification answers with
// the plant, field and device name it holds (a set without them keeps the names).
void TDevSim::TakeNamesOfSetup(const TBytes& xml)
{
    pugi::xml_document doc;
    if (!doc.load_buffer(xml.data(), xml.size())) return;
    // No node and an empty value differ: the first keeps the device's name, the second sets it to
    // an empty one.
    const auto name = [&](uint32_t id) -> std::optional<std::string> {
        const pugi::xpath_node n = doc.select_node(fmt::format("//*[@id='{}']/value", id).c_str());
        if (!n) return std::nullopt;
        return std::string(n.node().text().get());
    };
    const auto plant = name(CSetupIdPlant), field = name(CSetupIdField), device = name(CSetupIdDevice);
    // Taken only after the parsing, and once for all three names, so an identification answered
    // meanwhile never mixes old and new ones.
    std::lock_guard<std::mutex> g(FLock);
    if (plant) FPlant = *plant;
    if (field) FField = *field;
    if (device) FDevice = *device;
}

void TDevSim::HandleSetup(TConn& c, const ccc_head_t& h, TByteSpan frame)
{
    const uint16_t ext = +h.ExtCmd;
    const uint16_t flags = +h.FTPNakRes;
    const bool gz = (flags & CCcciFlagGZ) != 0;
    const bool tgz = (flags & CCcciFlagTGZ) != 0;
    const bool ftp = (flags & CCcciFlagFTP) != 0;
    // Unlike WantsFtp, which falls back to the frame, a setup command that asks for FTP without an
    // FTP root is refused; FTP together with the archive form is refused as well.
    if ((ftp && FCfg.FtpRoot.empty()) || (ftp && tgz)) {
        Nak(c, h, CNakUnknown, "Packart oder FTP nicht unterstützt");
        return;
    }
    if (ext <= 2) {
        TBytes data, packed;
        if (!ReadSetup(tgz, data)) {
            Nak(c, h, CNakNoFile, "setup.xml fehlt");
            return;
        }
        if (gz && !tgz && ZipBytes(data, packed)) data.swap(packed);
        AnswerData(c, h, ext, data, tgz ? "setup.tgz" : gz ? "setup.gz" : "setup.xml");
        return;
    }
    if (ext == 3) {
        // What follows the 20-byte header is the set itself; for FTP it is replaced below by the
        // uploaded file.
        TBytes data(frame.begin() + 20, frame.end());
        if (ftp) {
            // The set was uploaded by FTP; the frame names it.
            ccc_readout_t r{};
            const std::string name = ReadRec(frame, r) ? AnsiToUtf8(GetText(r.Char)) : std::string();
            if (!SafeRelative(name) ||
                !ReadFile(PathUtf8(fs::u8path(FCfg.FtpRoot) / "ramdrive0" / "ccci" / fs::u8path(name)), data)) {
                Nak(c, h, CNakNoFile, "Hochgeladene Parameterdatei fehlt");
                return;
            }
        }
        std::string why;
        if (!WriteSetup(gz, tgz, data, why)) {
            Nak(c, h, CNakNoFile, why);
            return;
        }
        if (FCfg.SilentAfterSetupWrite) {
            if (FCfg.Log) FCfg.Log(c.Peer + ": parameter set taken, silent from now on");
            // Holds for the whole simulator: requests on every connection are still recorded, but
            // none is answered. The set itself has been stored by now.
            FSilent = true;
            return;
        }
        Answer(c, h, 3);
        return;
    }
    Nak(c, h, CNakUnknown, "Unbekanntes Setupkommando");
}

// Command 1 opens a stream, 2 asks for its next block, CExtCmdStop closes it. The same field means
// two things: the data object when opening, the stream's handle afterwards.
void TDevSim::HandleStream(TConn& c, const ccc_head_t& h, TByteSpan frame)
{
    ccc_Base_ObjID_t o{};
    if (!ReadRec(frame, o)) {
        Nak(c, h, CNakUnknown, "Objektrahmen zu kurz");
        return;
    }
    TNovaFW fw{};
    fw.Revision = FCfg.Revision;
    // Works out the version number from the revision; FValues.Block needs it below.
    fw.CalcVer();
    auto sendBlock = [&](uint32_t obj, bool asked) {
        const uint32_t idx = c.BlockIndex++;
        const TBytes block = obj == CBinaryObj ? TDevSimValues::BinaryBlock(obj, NowSecs(), 8, idx)
                                               : FValues.Block(obj, fw.VerNum, NowSecs(), idx);
        if (block.empty()) {
            Nak(c, h, CNakUnknown, "Unbekanntes Datenobjekt");
            return;
        }
        // The exchange claims the cut for one block only, even if two connections ask at the same
        // time. A stream's unasked first block and binary objects leave it armed for the next
        // value block asked for.
        if (const int64_t cut = asked && obj != CBinaryObj ? FCutValueBlock.exchange(-1) : -1; cut >= 0) {
            // a block that stops: the rest of it never comes
            const TBytes whole = AnswerBytes(c, h, 3, block);
            // With a cut of 30 the PC gets the 20-byte header and 10 bytes of the block; with 0 it
            // gets nothing at all.
            if (cut > 0) Write(c, TByteSpan(whole.data(), std::min<size_t>(size_t(cut), whole.size())));
            if (FCfg.Log) FCfg.Log(fmt::format("value block cut after {} bytes", cut));
            return;
        }
        Answer(c, h, 3, block);
    };
    switch (+h.ExtCmd) {
    case 1: {
        const uint32_t hdl = c.NextHandle++;
        c.Streams[hdl] = o.objID;
        Answer(c, h, 1, RecBytes(hdl));
        sendBlock(o.objID, false);  // the first block follows the handle unasked
        break;
    }
    case 2: {
        const auto it = c.Streams.find(o.objID);
        if (it == c.Streams.end()) {
            Nak(c, h, CNakUnknown, "Unbekannter Stream");
            return;
        }
        sendBlock(it->second, true);
        break;
    }
    case CExtCmdStop:
        // Closing a handle that is not open is no error and is answered just the same.
        c.Streams.erase(o.objID);
        Answer(c, h, CExtCmdStop);
        break;
    default:
        Nak(c, h, CNakUnknown, "Unbekanntes Streamkommando");
    }
}

// One line per file, "sub/x.bin;1700000000;512": the path below the folder with forward slashes,
// the time of change in seconds since 1970 and the size. A missing folder gives an empty list.
std::string TDevSim::FileList(const std::string& sub) const
{
    std::string out;
    if (FCfg.Folder.empty()) return out;
    const fs::path root = fs::u8path(FCfg.Folder) / fs::u8path(sub);
    std::error_code ec;
    std::vector<std::string> lines;
    for (auto it = fs::recursive_directory_iterator(root, ec); !ec && it != fs::recursive_directory_iterator();
         it.increment(ec)) {
        if (!it->is_regular_file(ec)) continue;
        const auto size = it->file_size(ec);
        const auto mtime = fs::last_write_time(*it, ec);
        // The file clock may count from another epoch than 1970, so the time goes through to_sys
        // before it is taken as seconds.
        const auto secs = std::chrono::duration_cast<std::chrono::seconds>(
                              std::chrono::file_clock::to_sys(mtime).time_since_epoch())
                              .count();
        lines.push_back(Utf8ToAnsi(PathUtf8(it->path().lexically_relative(root).generic_u8string())) + ";" +
                        std::to_string(secs) + ";" + std::to_string(size) + "\r\n");
    }
    std::sort(lines.begin(), lines.end());
    for (const auto& l : lines) out += l;
    return out;
}

// Commands 0 to 3 list, read, delete and clear the recordings; 16 to 19 do the same for the
// events, so the pairs share their code and differ in the folder.
void TDevSim::HandleReadout(TConn& c, const ccc_head_t& h, TByteSpan frame)
{
    const uint16_t ext = +h.ExtCmd;
    const bool events = ext >= 16 && ext <= 19;
    const std::string sub = events ? "Event" : "Recorder";
    switch (ext) {
    case 0:
    case 16:
        AnswerData(c, h, ext, Text(FileList(sub)), events ? "evt.lst" : "rec.lst");
        return;
    case 1:
    case 17:
    case 2:
    case 18: {
        ccc_readout_t r{};
        if (!ReadRec(frame, r)) {
            Nak(c, h, CNakUnknown, "Namensrahmen zu kurz");
            return;
        }
        const std::string path = DevPath(sub, AnsiToUtf8(GetText(r.Char)));
        std::error_code ec;
        if (path.empty() || !fs::is_regular_file(fs::u8path(path), ec)) {
            Nak(c, h, CNakNoFile, "Datei nicht gefunden");
            return;
        }
        if (ext == 2 || ext == 18) {
            fs::remove(fs::u8path(path), ec);
            Answer(c, h, ext);
            return;
        }
        if (WantsFtp(c, h)) {
            // The whole file by FTP; the PC continues a partial one itself.
            AnswerData(c, h, ext, {}, fs::u8path(path).filename().string(), path);
            return;
        }
        // False comes only before the first byte has left, so the NAK cannot land inside a
        // half-sent answer.
        if (!AnswerFile(c, h, ext, path, r.FilPos)) Nak(c, h, CNakNoFile, "Datei nicht lesbar");
        return;
    }
    case 3:
    case 19: {
        std::error_code ec;
        if (!FCfg.Folder.empty())
            for (auto& e : fs::directory_iterator(fs::u8path(FCfg.Folder) / fs::u8path(sub), ec))
                fs::remove_all(e.path(), ec);
        Answer(c, h, ext);
        return;
    }
    // Acknowledged without any effect on the files.
    case 33:
        Answer(c, h, ext);
        return;
    case 34:
    case 35: {
        std::string log;
        // Commands 34 and 35 give the same text, the lines gathered from log.print; only the file
        // name used for FTP differs.
        for (const auto& l : DeviceLog()) log += Utf8ToAnsi(l) + "\r\n";
        AnswerData(c, h, ext, Text(log), ext == 34 ? "logd.log" : "logd_secure.log");
        return;
    }
    default:
        Nak(c, h, CNakUnknown, "Unbekanntes Auslesekommando");
    }
}

// Runs the text of the frame as a Lua command and sends back what it printed. The Lua object is
// made with the first command and kept until the connection closes, so later commands of a
// connection run in the same one.
void TDevSim::HandleLua(TConn& c, const ccc_head_t& h, TByteSpan frame)
{
    std::string code(reinterpret_cast<const char*>(frame.data()) + 20, frame.size() - 20);
    while (!code.empty() && (code.back() == '\0' || code.back() == '\n' || code.back() == '\r')) code.pop_back();
    {
        std::lock_guard<std::mutex> g(FLock);
        FLuaCommands.push_back(code);
    }
    if (!c.Lua) {
        TDevSimLuaEnv env;
        env.Rights = FCfg.Rights;
        env.Ticket = FCfg.Ticket;
        env.ScratchDir = FCfg.Folder.empty() ? std::string() : PathUtf8(fs::u8path(FCfg.Folder) / "scratchpad");
        // These callbacks run on this connection's thread during Run, with FLock not held, which
        // is why they may take it. They keep a pointer to the simulator, which outlives them
        // because Stop joins the connection threads.
        env.OnCall = [this](const TDevSimCall& call) {
            std::lock_guard<std::mutex> g(FLock);
            FCalls.push_back(call);
            if (call.Module == "log" && call.Func == "print")
                FDeviceLog.push_back(AnsiToUtf8(call.Args.empty() ? std::string() : call.Args.front()));
        };
        env.Answer = FCfg.LuaAnswer ? FCfg.LuaAnswer : DevSimCalibAnswer;
        env.Act = [this](const TDevSimCall& call) { return DeviceAct(call); };
        if (FCfg.HasStat)
            env.Status = [this] {
                // A configured status is given as it stands; otherwise it is worked out anew at
                // each query, so the time moves on.
                if (!FCfg.Status.empty()) return FCfg.Status;
                const auto now = std::chrono::system_clock::now().time_since_epoch();
                // The names it holds now: a set sent with other names renames the device.
                TDevSimConfig held = FCfg;
                {
                    std::lock_guard<std::mutex> g(FLock);
                    held.Plant = FPlant, held.Field = FField, held.Device = FDevice;
                }
                return DevSimStatus(held, static_cast<uint32_t>(std::chrono::duration_cast<std::chrono::seconds>(now).count()));
            };
        env.Raise = [this](const TDevSimCall& call) -> std::string {
            if (call.Module != "uti" || call.Func != "fwUpdate") return {};
            // The call blocks its connection for as long as the update is meant to take. After
            // that a configured error wins over the look at the image.
            if (FCfg.FwUpdateMs > 0) std::this_thread::sleep_for(std::chrono::milliseconds(FCfg.FwUpdateMs));
            if (!FCfg.FwUpdateError.empty()) return FCfg.FwUpdateError;
            const std::string arg = call.Args.empty() ? std::string() : call.Args[0];
            // "~/fw.tgz" becomes "fw.tgz" in the scratchpad; a name without "~/" is looked for in
            // the same place.
            const std::string name = arg.rfind("~/", 0) == 0 ? arg.substr(2) : arg;
            const std::string path = DevPath("scratchpad", name);
            std::error_code ec;
            if (path.empty() || !fs::is_regular_file(fs::u8path(path), ec)) return "image not found: " + arg;
            return DevSimImageError(path);
        };
        c.Lua = std::make_unique<TDevSimLua>(std::move(env));
    }
    const TDevSimLua::TResult r = c.Lua->Run(code);
    // One part per printed line (a longer line in parts of CLuaChunk), as the device sends them.
    for (size_t i = 0; i < r.Output.size();) {
        const size_t lf = r.Output.find('\n', i);
        // The output "ab\ncd" leaves as "ab\n" and "cd". The line feed stays with its line, and a
        // line longer than CLuaChunk is cut at that length, the rest following in the next part.
        const size_t end = std::min(lf == std::string::npos ? r.Output.size() : lf + 1, i + CLuaChunk);
        Answer(c, h, 1, Text(r.Output.substr(i, end - i)));
        i = end;
    }
    if (!r.Error.empty()) Answer(c, h, 2, Text(r.Error + "\n"));
    // Sent after an error as well: it tells the PC that no more parts follow for this command.
    Answer(c, h, 3);
}

void TDevSim::HandleScratchpad(TConn& c, const ccc_head_t& h, TByteSpan frame)
{
    const uint16_t ext = +h.ExtCmd;
    if (ext == 1 || ext == 3) {
        ccc_readout_t r{};
        if (!ReadRec(frame, r)) {
            Nak(c, h, CNakUnknown, "Namensrahmen zu kurz");
            return;
        }
        const std::string path = DevPath("scratchpad", AnsiToUtf8(GetText(r.Char)));
        TBytes data;
        // The read also serves as the test that the file exists, for the delete command too.
        if (path.empty() || !ReadFile(path, data)) {
            // A file that is not there is answered as "none".
            if (ext == 1)
                Answer(c, h, 0);
            else
                Nak(c, h, CNakNoFile, "Datei nicht gefunden");
            return;
        }
        if (ext == 3) {
            std::error_code ec;
            fs::remove(fs::u8path(path), ec);
            Answer(c, h, 3);
        } else {
            Answer(c, h, 1, data);
        }
        return;
    }
    if (ext == 2) {
        ccc_CCCISendFile_t f{};
        if (!ReadRec(frame, f)) {
            Nak(c, h, CNakUnknown, "Dateirahmen zu kurz");
            return;
        }
        std::string name = AnsiToUtf8(GetText(f.Char));
        // The hook sees the name as the PC sent it, before any folder part is taken off.
        if (FCfg.RefuseScratchpadWrite && FCfg.RefuseScratchpadWrite(name)) {
            Nak(c, h, CNakNoFile, "Datei nicht angenommen");
            return;
        }
        const std::string path = DevPath("scratchpad", ExtractUnixFileName(name));
        std::error_code ec;
        if (!path.empty()) fs::create_directories(fs::u8path(path).parent_path(), ec);
        // The contents follow the fixed record that holds the name.
        if (path.empty() || !WriteFile(path, frame.subspan(sizeof(f)))) {
            Nak(c, h, CNakNoFile, "Datei nicht gespeichert");
            return;
        }
        Answer(c, h, 2);
        return;
    }
    Nak(c, h, CNakUnknown, "Unbekanntes Scratchpadkommando");
}

// Maps a path as the device's Lua code writes it to the simulator's folder:
// "/mnt/flashdrive0/data/a.log" is "data/a.log", and "/mnt/flashdrive0/data/ccci/scratchpad/b" is
// "scratchpad/b". Anything else gives an empty path, as does a name DevPath refuses. The
// scratchpad is tested first because its paths begin with the data folder's too.
std::string TDevSim::DeviceDataPath(const std::string& devicePath) const
{
    std::string p = devicePath;
    while (p.size() > 1 && p[0] == '/' && p[1] == '/') p.erase(0, 1);
    constexpr std::string_view data = "/mnt/flashdrive0/data/", pad = "ccci/scratchpad/";
    if (p.compare(0, data.size(), data) != 0) return {};
    p.erase(0, data.size());
    if (p.compare(0, pad.size(), pad) == 0) return DevPath("scratchpad", p.substr(pad.size()));
    return DevPath("data", p);
}

// Carries out the Lua calls that change or list the device's files; calls it does not know give an
// empty text. Failed removals and copies are passed over in silence, and without a device folder
// no call has any effect.
std::string TDevSim::DeviceAct(const TDevSimCall& call)
{
    std::error_code ec;
    const auto arg = [&call](size_t i) { return i < call.Args.size() ? call.Args[i] : std::string(); };
    const fs::path dataDir = fs::u8path(FCfg.Folder) / "data";
    if (FCfg.Folder.empty()) return {};
    if (call.Module == "fs" && call.Func == "ls") {
        // "<folder>/*<suffix>" of the data folder: one line per file, "file <size> <unit> <date> <time> <name>"
        const std::string pat = arg(0);
        const size_t star = pat.rfind('*');
        // The "x" stands in for a file name, as DeviceDataPath refuses a path that ends with the
        // folder; the test is only whether the part before the star belongs to the device's data.
        if (star == std::string::npos || DeviceDataPath(pat.substr(0, star) + "x").empty()) return {};
        const std::string suffix = pat.substr(star + 1);
        std::vector<std::string> names;
        for (const auto& e : fs::directory_iterator(dataDir, ec)) {
            const std::string n = PathUtf8(e.path().filename());
            if (e.is_regular_file(ec) && n.size() >= suffix.size() &&
                n.compare(n.size() - suffix.size(), suffix.size(), suffix) == 0)
                names.push_back(n);
        }
        std::sort(names.begin(), names.end());
        std::string out;
        for (const auto& n : names) {
            struct stat st {};
            // A file that went away since the listing is left out.
            if (::stat(PathUtf8(dataDir / fs::u8path(n)).c_str(), &st) != 0) continue;
            double size = static_cast<double>(st.st_size);
            const char* unit = "B";
            // 1536 bytes are shown as "1.5 KB"; just below 1024 the unit is still "B".
            if (size >= 1024 * 1024) {
                size /= 1024 * 1024;
                unit = "MB";
            } else if (size >= 1024) {
                size /= 1024;
                unit = "KB";
            }
            std::tm tm {};
            gmtime_r(&st.st_mtime, &tm);
            char when[32];
            std::strftime(when, sizeof when, "%Y-%m-%d %H:%M:%S", &tm);
            // The break goes between lines, so the last one ends without it and an empty folder
            // gives an empty text.
            if (!out.empty()) out += '\n';
            out += fmt::format("file   {:.1f} {}  {} {}", size, unit, when, n);
        }
        return out;
    }
    if (call.Module == "fs" && call.Func == "rm") {
        const std::string p = DeviceDataPath(arg(0));
        if (!p.empty() && fs::is_regular_file(fs::u8path(p), ec)) fs::remove(fs::u8path(p), ec);
        return {};
    }
    if (call.Module == "fs" && call.Func == "cp") {
        const std::string from = DeviceDataPath(arg(0)), to = DeviceDataPath(arg(1));
        if (!from.empty() && !to.empty() && fs::is_regular_file(fs::u8path(from), ec)) {
            fs::create_directories(fs::u8path(to).parent_path(), ec);
            fs::copy_file(fs::u8path(from), fs::u8path(to), fs::copy_options::overwrite_existing, ec);
        }
        return {};
    }
    if (call.Module == "ips" && call.Func == "pcapStart") {
        // A capture file at once: the pcap file header and one Ethernet frame.
        const std::string p = DeviceDataPath(arg(1));
        if (p.empty()) return "pcapStart: invalid file";
        TBytes cap = {0xD4, 0xC3, 0xB2, 0xA1, 2, 0, 4, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0xFF, 0xFF, 0, 0, 1, 0, 0, 0};
        const uint32_t rec[4] = {1700000000u, 0u, 60u, 60u};
        for (uint32_t v : rec)
            for (int b = 0; b < 4; ++b) cap.push_back(static_cast<uint8_t>(v >> (8 * b)));
        // The frame's 60 bytes must agree with the two lengths in the record header above, or a
        // reader would lose its place in the file.
        cap.resize(cap.size() + 60, 0xAB);
        fs::create_directories(fs::u8path(p).parent_path(), ec);
        return WriteFile(p, cap) ? std::string() : "pcapStart: cannot write";
    }
    if (call.Module == "uti" && call.Func == "flushLog") {
        std::string log;
        // DeviceLog takes FLock and returns a copy, so this must not run with the lock held. The
        // file is written whole each time, not appended to.
        for (const auto& l : DeviceLog()) log += Utf8ToAnsi(l) + "\r\n";
        fs::create_directories(dataDir, ec);
        WriteFile(PathUtf8(dataDir / "logd.log"), Text(log));
        return {};
    }
    return {};
}

// The answers used when the configuration brings none of its own: the calibration calls of the
// module "mv" succeed, and every other call gets an empty text.
std::string DevSimCalibAnswer(const TDevSimCall& call)
{
    if (call.Module != "mv") return {};
    if (call.Func == "calState") return "Calibration ok";
    if (call.Func == "calOpen" || call.Func == "calU" || call.Func == "calI" || call.Func == "calClose")
        return "No Error";
    return {};
}

std::vector<std::pair<std::string, std::string>> DevSimStatus(const TDevSimConfig& cfg, uint32_t nowSoc)
{
    const auto num = [](auto v) { return std::to_string(v); };
    const uint32_t r = cfg.Revision;
    // For each drive, used, free and bad add up to the total, as in 335544320 + 734003200 +
    // 4194304 = 1073741824; a change to one figure needs the others to follow.
    return {
        {"time.utc.soc", num(nowSoc)},
        {"time.utc.fracsec.dst", "0"},
        {"time.syncSrc", "NTP"},
        {"time.signal", "1"},
        {"time.quality", "3500000"},
        {"time.lastsync", num(nowSoc - 60)},
        {"plant", cfg.Plant},
        {"fieldName", cfg.Field},
        {"deviceName", cfg.Device},
        {"version.major", num(r >> 24)},
        {"version.minor", num((r >> 16) & 255)},
        {"version.patch", num((r >> 8) & 255)},
        {"revision", fmt::format("{}.{}.{}.{}", r >> 24, (r >> 16) & 255, (r >> 8) & 255, r & 255)},
        {"article", num(cfg.ArticleNr)},
        {"serial", num(cfg.SerialNr)},
        {"upTime", "93784"},
        {"flashdrive0.total", "1073741824"},
        {"flashdrive0.used", "335544320"},
        {"flashdrive0.free", "734003200"},
        {"flashdrive0.bad", "4194304"},
        {"ramdrive0.total", "268435456"},
        {"ramdrive0.used", "100663296"},
        {"ramdrive0.free", "167772160"},
        {"ramdrive0.bad", "0"},
        {"sd0.total", "31914983424"},
        {"sd0.used", "8589934592"},
        {"sd0.free", "23325048832"},
        {"sd0.bad", "0"},
        {"ccciWorker.1.peer", "127.0.0.1:50123"},
        {"ccciWorker.1.user", cfg.User},
        {"ccciWorker.2.peer", "192.168.1.20:49811"},
        {"ip.address", "192.168.1.100"},
        {"ip.netmask", "255.255.255.0"},
        {"ip.gateway", "192.168.1.1"},
        {"ip.dhcp", "off"},
        {"sysLoad.dsp", "80"},
        {"sysLoad.cpu", "12.5"},
        {"sysLoad.net", "3"},
        {"recording.sync", "10min-1-1700000000-0.bin"},
        {"recording.async", "evt-1700000000.bin"},
        {"modbus.state", "running"},
        {"modbus.clients", "1"},
        {"iec104.Client1", "connected 192.168.1.10"},
        {"iec850.Client1", "not connected"},
        {"NTP.1.server", "192.168.1.1"},
        {"NTP.1.state", "synchronised"},
        {"NTP.2.server", "192.168.1.2"},
        {"NTP.2.state", "unreachable"},
    };
}

// This and the getters after it return copies made under the lock, so a test can look through them
// while the connections go on adding.
std::vector<TDevSimCall> TDevSim::Calls() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FCalls;
}

std::vector<std::string> TDevSim::LuaCommands() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FLuaCommands;
}

std::vector<TDevSimRequest> TDevSim::Requests() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FRequests;
}

std::vector<std::string> TDevSim::LastSetupEntries() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FLastSetupEntries;
}

std::vector<std::string> TDevSim::DeviceLog() const
{
    std::lock_guard<std::mutex> g(FLock);
    return FDeviceLog;
}

// Finished connections stay in the list until the next one is accepted, so they are told apart by
// Done, not by the list's length.
size_t TDevSim::ConnectionCount() const
{
    std::lock_guard<std::mutex> g(FLock);
    return static_cast<size_t>(std::count_if(FConns.begin(), FConns.end(), [](const auto& c) { return !c->Done; }));
}

// Sends the bytes as they are, with no header, to each open connection. FLock is held meanwhile,
// so a connection busy with a long answer delays this call and everyone else who needs that lock.
void TDevSim::SendRaw(const TBytes& bytes)
{
    std::lock_guard<std::mutex> g(FLock);
    for (auto& c : FConns)
        if (!c->Done) Write(*c, bytes);
}

// Sockets are shut down here but not closed: each connection's thread then reads the end of the
// stream and closes its own descriptor. Waiting for the threads is left to Stop or AcceptLoop.
void TDevSim::DropConnections()
{
    std::lock_guard<std::mutex> g(FLock);
    for (auto& c : FConns) {
        // (a slow file holds the connection's writes until its next piece)
        c->Cut = true;
        std::lock_guard<std::mutex> w(c->WriteLock);
        if (c->Fd >= 0) shutdown(c->Fd, SHUT_RDWR);
    }
}

} // namespace mv::devsim
