/*
 * Drives one libssh session from connect to teardown. `Connect` runs in a fixed order: session
 * options, host key check, login, socket keep-alive, then the direct channel; a failure on the way
 * tears everything down through `DisconnectAll`. Afterwards frames go out through `SendData`,
 * which either writes to the long-lived channel or starts a command on a second, short-lived shell
 * channel, and the read methods poll both. The session and channel pointers are the shared state:
 * null means closed, and the methods test them before using libssh. The session's time-out is
 * shared too, so a method that shortens it for a write has to restore it.
 */
#include "SSHUnit.h"

#include "MvBytes.h"

#include <fmt/format.h>
#include <libssh/libssh.h>

#include <algorithm>
#include <arpa/inet.h>
#include <chrono>
// (the kernel's own header: the C library's tcp_info lacks the count of bytes acknowledged)
#include <linux/tcp.h>
#include <netinet/in.h>
#include <sodium.h>
#include <cstddef>
#include <linux/sockios.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <thread>

namespace mv {

namespace {

// Steady clock, so a change of the system time neither forces nor delays a keep-alive. The value
// has meaning only as a difference to another `NowSec`.
int64_t NowSec()
{
    return std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

// `sodium_memzero` is used because a plain fill of memory that is not read again may be optimised
// away. It must run before `clear`, which sets the size to 0 and would leave nothing to overwrite.
void Wipe(std::string& s)
{
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

// Takes the pointer by reference and nulls it, so a second call does nothing and the tests for
// null elsewhere stay true. The close may have to wait for the link, bounded by the session's
// time-out.
void FreeChannel(ssh_channel& ch)
{
    if (!ch) return;
    if (ssh_channel_is_open(ch)) ssh_channel_close(ch);
    ssh_channel_free(ch);
    ch = nullptr;
}

} // namespace

TSSHUnit::TSSHUnit() = default;

TSSHUnit::~TSSHUnit()
{
    DisconnectAll();
    Wipe(FPassword);
    Wipe(FPrivateKey);
}

void TSSHUnit::SetPassword(const std::string& p)
{
    // The old secret is wiped first: an assignment alone could move to a new buffer and release
    // the old one with its bytes intact.
    Wipe(FPassword);
    FPassword = p;
}

void TSSHUnit::SetKeyAuth(const std::string&, const std::string& privateKey)
{
    Wipe(FPrivateKey);
    FPrivateKey = privateKey;
    // Also selects the login method, so a later `SetAuth(amPassword)` would switch back while the
    // key stays held.
    FAuthMode = amPublicKey;
}

void TSSHUnit::SetChannelTarget(const std::string& host, uint16_t port)
{
    FChannelHost = host;
    FChannelPort = port;
}

void TSSHUnit::WriteLog(const std::string& text)
{
    if (LogCallback) LogCallback(this, text);
}

// The text goes to one place: the callback when set, otherwise the log.
void TSSHUnit::ReportError(const std::string& text)
{
    if (SSHErrorCB)
        SSHErrorCB(this, text);
    else
        WriteLog("SSH ERROR: " + text + " From SSH");
}

// Two digits per byte without a trailing colon: the bytes 0x0A and 0xFF give "0A:FF", and a
// 32-byte hash gives 32 * 2 + 31 = 95 characters, the length `NormalizeFingerprint` tests for.
std::string TSSHUnit::HexFingerprint(const unsigned char* hash, size_t len)
{
    std::string out;
    for (size_t i = 0; i < len; ++i) {
        if (i) out += ':';
        out += fmt::format("{:02X}", hash[i]);
    }
    return out;
}

bool TSSHUnit::Connect()
{
    // Makes a repeated `Connect` start from nothing. The flags and the longest pause describe a
    // single link, so they are reset with it; a cancel counts only when it is set after this
    // point.
    DisconnectAll();
    FAuthFailed = false;
    FCanceled = false;
    FWriteStalled = false;
    FLongestWriteGapMs = 0;
    FSession = ssh_new();
    if (!FSession) {
        WriteLog("SSH Connect Exception: no session");
        return false;
    }
    const long timeout = CTimeoutSec;
    const int no = 0, yes = 1;
    const unsigned int port = FPort;
    ssh_options_set(FSession, SSH_OPTIONS_HOST, FHost.c_str());
    ssh_options_set(FSession, SSH_OPTIONS_PORT, &port);
    ssh_options_set(FSession, SSH_OPTIONS_USER, FUser.c_str());
    ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &timeout);
    ssh_options_set(FSession, SSH_OPTIONS_HOSTKEYS, FHostKeys.c_str());
    ssh_options_set(FSession, SSH_OPTIONS_NODELAY, &yes);
    // The user's own ssh configuration and known_hosts play no part: the store decides.
    ssh_options_set(FSession, SSH_OPTIONS_PROCESS_CONFIG, &no);

    // `text` is already a string of its own when the body runs. That matters because
    // `ssh_get_error` points into the session, which `DisconnectAll` frees.
    auto fail = [this](const std::string& text) {
        WriteLog("SSH Connect Exception: " + text);
        DisconnectAll();
        return false;
    };
    if (ssh_connect(FSession) != SSH_OK) return fail(ssh_get_error(FSession));
    if (!CheckHostKey()) return fail("the host key was not accepted");
    // The question about the key runs inside `CheckHostKey` and can stay open for long, so a
    // cancel made meanwhile is honoured before any credentials are sent.
    if (FCanceled) return fail("canceled");
    if (!Authenticate()) {
        // A refused login was already logged and reported by `Authenticate`, so it skips `fail`
        // and ends with the disconnect callback. Other failures, such as an unreadable private
        // key, take the general path.
        if (FAuthFailed) {
            DisconnectAll();
            if (DisConnectCallBack) DisConnectCallBack(this);
            return false;
        }
        return fail(ssh_get_error(FSession));
    }
    // Lets the kernel probe a silent peer: first after 25 idle seconds, then every 2 seconds. This
    // works without calls from the read thread, unlike `KeepAlive`.
    if (const int fd = ssh_get_fd(FSession); fd >= 0) {
        const int idle = CServerAliveSec, intvl = 2;
        setsockopt(fd, SOL_SOCKET, SO_KEEPALIVE, &yes, sizeof(yes));
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPIDLE, &idle, sizeof(idle));
        setsockopt(fd, IPPROTO_TCP, TCP_KEEPINTVL, &intvl, sizeof(intvl));
    }
    if (FWithChannel) {
        FSSHChannel = ssh_channel_new(FSession);
        if (!FSSHChannel) return fail("no channel");
        if (ssh_channel_open_forward(FSSHChannel, FChannelHost.c_str(), FChannelPort, "127.0.0.1", 0) != SSH_OK)
            return fail(fmt::format("channel to {}:{}: {}", FChannelHost, FChannelPort, ssh_get_error(FSession)));
    }
    // Starts the interval here; left at 0, the first `KeepAlive` would probably send at once.
    FLastAlive = NowSec();
    if (ConnectCallBack) ConnectCallBack(this);
    return true;
}

// Accepts both notations and returns hexadecimal pairs or an empty string, which `CheckHostKey`
// treats as a refusal and not as "no expectation".
std::string TSSHUnit::NormalizeFingerprint(const std::string& fp)
{
    // The first word: an ident file may add the key's comment.
    std::string t = fp;
    while (!t.empty() && static_cast<unsigned char>(t.front()) <= ' ') t.erase(0, 1);
    if (const size_t blank = t.find_first_of(" \t\r\n"); blank != std::string::npos) t.resize(blank);
    if (t.rfind("SHA256:", 0) == 0) {
        // Skips the 7 characters of "SHA256:". A 32-byte hash is 43 base64 characters, or 44 with
        // its "=" padding; the first attempt ignores "=", the second demands correct padding.
        const std::string b64 = t.substr(7);
        unsigned char bin[64];
        size_t len = 0;
        if (sodium_base642bin(bin, sizeof bin, b64.data(), b64.size(), "=", &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0 &&
            sodium_base642bin(bin, sizeof bin, b64.data(), b64.size(), nullptr, &len, nullptr,
                              sodium_base64_VARIANT_ORIGINAL) != 0)
            return {};
        // Valid base64 of another length is no SHA-256 hash and is rejected.
        return len == 32 ? HexFingerprint(bin, len) : std::string();
    }
    // 32 hexadecimal byte pairs joined by ":".
    if (t.size() != 95) return {};
    for (size_t i = 0; i < t.size(); ++i) {
        const char c = t[i];
        const bool hex = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F');
        // Each group of three is two digits and a colon: indexes 0 and 1 must be hexadecimal,
        // index 2 a colon, and so on up to the digits at 93 and 94.
        if (i % 3 == 2 ? c != ':' : !hex) return {};
    }
    // The case is left as written, since `compareHash` compares the parts as numbers.
    return t;
}

// Decides in this order: the expected fingerprint, then the store, then the question. Any path
// that does not reach an explicit acceptance returns false.
bool TSSHUnit::CheckHostKey()
{
    ssh_key key = nullptr;
    if (ssh_get_server_publickey(FSession, &key) != SSH_OK) return false;
    unsigned char* sha = nullptr;
    unsigned char* md5 = nullptr;
    size_t shaLen = 0, md5Len = 0;
    const bool okSha = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_SHA256, &sha, &shaLen) == 0;
    const bool okMd5 = ssh_get_publickey_hash(key, SSH_PUBLICKEY_HASH_MD5, &md5, &md5Len) == 0;
    ssh_key_free(key);
    const std::string fingerprint = okSha ? HexFingerprint(sha, shaLen) : std::string();
    const std::string legacy = okMd5 ? HexFingerprint(md5, md5Len) : std::string();
    if (sha) ssh_clean_pubkey_hash(&sha);
    if (md5) ssh_clean_pubkey_hash(&md5);
    // SHA-256 is required, as it is what gets compared and stored. MD5 may be missing: then old
    // entries cannot match and the question is asked as for a changed key.
    if (fingerprint.empty()) return false;
    FMD5Fingerprint = legacy;

    if (!FExpectedFingerprint.empty()) {
        const std::string expected = NormalizeFingerprint(FExpectedFingerprint);
        // An expected text that cannot be parsed refuses the key, so a typing error in it does not
        // fall back to the store or the question.
        if (expected.empty() || !THashManager::compareHash(expected, fingerprint)) {
            WriteLog("Host key refused: it is not the key of the ident file");
            ReportError("Der Schlüssel des Gerätes stimmt nicht mit dem Fingerabdruck der Identdatei überein.");
            return false;
        }
        // The key is already proven by the ident file, so a failed save is logged and the link
        // goes on.
        if (!FHashManager.StoreFingerprint(FHost, FPort, fingerprint)) WriteLog(FHashManager.LastError());
        return true;
    }
    // Nobody to ask means nobody accepted the key.
    if (!OnFingerprint) {
        // Comes before the store is read: without the callback even a key that is already stored
        // is refused.
        WriteLog("Host key refused: no one to confirm it");
        return false;
    }
    std::string stored;
    if (!FHashManager.ReadFingerprint(FHost, FPort, stored)) {
        // Unreadable is not empty: asking would make every known device look new.
        ReportKnownHostsError(fmt::format("Die Liste der bekannten Geräte kann nicht gelesen werden ({}). "
                                          "Die Verbindung wird nicht hergestellt.",
                                          FHashManager.LastError()));
        return false;
    }
    // Starts as a refusal, so a callback that returns without choosing rejects the key.
    TConnectHashAction action = chaCancel;
    // A stored MD5 entry has 16 parts and cannot equal the 32 parts of SHA-256, so it fails the
    // first comparison and is tried against `legacy` before the key counts as changed.
    if (stored.empty()) {
        OnFingerprint(this, fingerprint, fsNew, action);
    } else if (THashManager::compareHash(stored, fingerprint)) {
        return true;
    } else if (!legacy.empty() && THashManager::compareHash(stored, legacy)) {
        // An entry of the older MD5 kind that matches: kept as SHA-256 from now on.
        if (!FHashManager.StoreFingerprint(FHost, FPort, fingerprint)) WriteLog(FHashManager.LastError());
        return true;
    } else {
        OnFingerprint(this, fingerprint, fsChanged, action);
    }
    switch (action) {
    case chaSave:
        if (!FHashManager.StoreFingerprint(FHost, FPort, fingerprint))
            ReportKnownHostsError(fmt::format("Der Schlüssel des Gerätes konnte nicht gespeichert werden ({}). "
                                              "Beim nächsten Verbindungsaufbau wird erneut gefragt.",
                                              FHashManager.LastError()));
        // The user accepted the key, so the link goes on even when saving failed.
        return true;
    // Accepted for this connection without a store entry; the next connect asks again.
    case chaIgnore: return true;
    case chaCancel: break;
    }
    return false;
}

void TSSHUnit::ReportKnownHostsError(const std::string& text)
{
    WriteLog("Known hosts: " + text);
    if (OnKnownHostsError) OnKnownHostsError(this, text);
}

bool TSSHUnit::Authenticate()
{
    int rc = SSH_AUTH_ERROR;
    if (FAuthMode == amPublicKey) {
        ssh_key key = nullptr;
        if (ssh_pki_import_privkey_base64(FPrivateKey.c_str(), nullptr, nullptr, nullptr, &key) != SSH_OK) {
            WriteLog("SSH Connect Exception: the private key cannot be read");
            return false;
        }
        // The null user name makes libssh use the one set through `SSH_OPTIONS_USER` in `Connect`;
        // the password login does the same.
        rc = ssh_userauth_publickey(FSession, nullptr, key);
        ssh_key_free(key);
    } else {
        rc = ssh_userauth_password(FSession, nullptr, FPassword.c_str());
    }
    if (rc == SSH_AUTH_SUCCESS) return true;
    // Partial means the server accepted this method but wants a further one. None is tried, so it
    // counts as a refused login.
    if (rc == SSH_AUTH_DENIED || rc == SSH_AUTH_PARTIAL) {
        WriteLog(fmt::format("SSH Auth error: {} {}", rc == SSH_AUTH_DENIED ? "SSH_AUTH_DENIED" : "SSH_AUTH_PARTIAL",
                             ssh_get_error(FSession)));
        // Set before the callback, so `AuthFailed` already answers true inside `OnAuthFailed`.
        FAuthFailed = true;
        HandleAutherror();
    }
    return false;
}

void TSSHUnit::HandleAutherror()
{
    bool cont = false;
    if (OnAuthFailed) OnAuthFailed(this, cont);
}

void TSSHUnit::CloseShell()
{
    if (!FSSHShell) return;
    FreeChannel(FSSHShell);
    WriteLog("Shell Disconnect");
}

// May be called at any time and repeatedly, also with no session.
void TSSHUnit::DisconnectAll()
{
    // A closing channel flushes what it holds: on a frozen link that is no reason to wait the
    // session's minute.
    if (FSession) {
        const long closeSec = 2;
        ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &closeSec);
    }
    // Channels go before their session: `ssh_free` releases the channels that still belong to it,
    // and freeing them afterwards would touch released memory.
    FreeChannel(FSSHChannel);
    FreeChannel(FSSHShell);
    // No command can deliver output any more, so none counts as running.
    FShellReadDone = true;
    if (FSession) {
        if (ssh_is_connected(FSession)) ssh_disconnect(FSession);
        ssh_free(FSession);
        FSession = nullptr;
    }
}

bool TSSHUnit::isConnected() const { return FSession && ssh_is_connected(FSession); }

// An end-of-file from the device counts as closed, although the channel object may still be open.
bool TSSHUnit::ChannelOpen() const
{
    return FSSHChannel && ssh_channel_is_open(FSSHChannel) && !ssh_channel_is_eof(FSSHChannel);
}

// Empty when there is no link, the socket cannot be queried or its family is neither IPv4 nor
// IPv6; in the last case `buf` stays zeroed.
std::string TSSHUnit::getLocalIP() const
{
    if (!isConnected()) return {};
    const int fd = ssh_get_fd(FSession);
    sockaddr_storage sa{};
    socklen_t len = sizeof(sa);
    if (fd < 0 || getsockname(fd, reinterpret_cast<sockaddr*>(&sa), &len) != 0) return {};
    char buf[INET6_ADDRSTRLEN] = {};
    if (sa.ss_family == AF_INET)
        inet_ntop(AF_INET, &reinterpret_cast<const sockaddr_in&>(sa).sin_addr, buf, sizeof(buf));
    else if (sa.ss_family == AF_INET6)
        inet_ntop(AF_INET6, &reinterpret_cast<const sockaddr_in6&>(sa).sin6_addr, buf, sizeof(buf));
    return buf;
}

// Meant to be called often: after a connect at second 100, calls up to second 124 do nothing and
// the one at 125 sends. Other traffic does not restart the interval. The ignore message needs no
// answer from the server.
void TSSHUnit::KeepAlive()
{
    if (!isConnected()) return;
    const int64_t now = NowSec();
    if (now - FLastAlive < CServerAliveSec) return;
    FLastAlive = now;
    ssh_send_ignore(FSession, "");
}

bool TSSHUnit::SendData(const uint8_t* frame, size_t size, bool isLua, size_t& dataSend)
{
    dataSend = 0;
    if (isLua) {
        // The header is 20 bytes, so a frame of 25 bytes runs a command of 5. A frame of 20 bytes
        // or fewer gives an empty command. `dataSend` counts command bytes, without the header.
        const size_t head = 20;
        std::string cmd = size > head ? std::string(reinterpret_cast<const char*>(frame) + head, size - head) : "";
        const bool ok = WriteTerminal(std::move(cmd), dataSend);
        return ok;
    }
    return WriteChannelData(frame, size, dataSend);
}

// The kernel returns in `len` how much of the structure it filled. If the field lies beyond that,
// the answer is -1 and not a misleading 0; the write then judges progress by what the library
// accepts.
int64_t TSSHUnit::AckedBytes() const
{
    const int fd = FSession ? ssh_get_fd(FSession) : -1;
    tcp_info info{};
    socklen_t len = sizeof(info);
    if (fd < 0 || getsockopt(fd, IPPROTO_TCP, TCP_INFO, &info, &len) != 0 ||
        len < offsetof(tcp_info, tcpi_bytes_acked) + sizeof(info.tcpi_bytes_acked))
        return -1;
    return static_cast<int64_t>(info.tcpi_bytes_acked);
}

int TSSHUnit::WriteStallLimitMs() const
{
    const int base = FWriteStallBaseMs;
    // With the default base, a longest pause of 500 ms gives 2000, raised to 5000; 2000 ms gives
    // 8000; 20000 ms gives 80000, cut to 60000. The inner `max` keeps the upper bound from falling
    // below the lower one, which `clamp` requires, when the base is set above the cap.
    return std::clamp(CStallGapFactor * FLongestWriteGapMs, base, std::max(base, CWriteStallCapMs));
}

bool TSSHUnit::WriteChannelData(const uint8_t* data, size_t count, size_t& sent)
{
    // The library's write waits for the channel's window and then for its whole buffer to reach
    // the socket, each up to the session's time-out (a minute), and counts a wait that ran out as
    // success: on a slow link one write may wait a minute while bytes flow, on a frozen one the
    // writes never end. Here each call waits at most a short look, and the link counts as
    // stalled only when its peer acknowledged no byte for a time fitted to the link.
    using TClock = std::chrono::steady_clock;
    sent = 0;
    FWriteStalled = false;
    if (!isConnected() || !FSSHChannel || !ssh_channel_is_open(FSSHChannel)) return false;
    const long lookSec = 0, lookUsec = CWriteLookMs * 1000L, userSec = CTimeoutSec, userUsec = 0;
    // The time-out is made of both parts, 0 s plus 100000 µs. Setting only the microseconds would
    // leave the minute from `Connect` in force.
    ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &lookSec);
    ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT_USEC, &lookUsec);
    const int fd = ssh_get_fd(FSession);
    // What the peer took of this write: acknowledged bytes past those of earlier writes still queued.
    const int64_t ackedAtStart = AckedBytes();
    // Bytes of earlier writes that are unsent or unacknowledged. Their acknowledgements arrive
    // during this write and must not count as its progress.
    int queuedAtStart = 0;
    if (fd < 0 || ioctl(fd, SIOCOUTQ, &queuedAtStart) != 0) queuedAtStart = 0;
    const auto taken = [&]() -> int64_t {
        const int64_t acked = AckedBytes();
        if (acked < 0 || ackedAtStart < 0) return static_cast<int64_t>(sent);
        // With 1000 bytes acknowledged and 200 queued at the start, a count of 1500 now means 1500
        // - 1000 - 200 = 300 taken. The upper bound `sent` hides the framing bytes, the lower
        // bound 0 the phase in which the old queue drains.
        return std::clamp<int64_t>(acked - ackedAtStart - queuedAtStart, 0, static_cast<int64_t>(sent));
    };
    int64_t lastAcked = AckedBytes();
    int64_t shown = -1;
    const auto show = [&] {
        const int64_t t = taken();
        if (t == shown) return;
        shown = t;
        if (OnWorkWrite) OnWorkWrite(t);
    };
    // Starts anew for each write, so idle time between writes is not taken for a pause of the
    // link.
    auto lastMove = TClock::now();
    bool ok = true;
    while (sent < count) {
        if (FCanceled || (StopWrite && StopWrite()) || !isConnected() || !ssh_channel_is_open(FSSHChannel)) {
            ok = false;
            break;
        }
        const size_t piece = std::min(CBufferLen, count - sent);
        const int w = ssh_channel_write(FSSHChannel, data + sent, static_cast<uint32_t>(piece));
        if (w == SSH_ERROR) {
            ReportError(ssh_get_error(FSession));
            ok = false;
            break;
        }
        // `w` may be smaller than `piece`, even 0 when the look ran out; the next round continues
        // behind the accepted bytes.
        sent += static_cast<size_t>(w);
        const auto now = TClock::now();
        const int64_t acked = AckedBytes();
        // Acknowledgements count as movement even when the library accepted nothing: a slow link
        // may still be draining its queue.
        if (w > 0 || acked != lastAcked) {
            const auto gap = std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove).count();
            // Capped before the cast to `int`, which also keeps the product with the factor small
            // (at most 240000). The longest pause is kept across writes until the next `Connect`.
            FLongestWriteGapMs = std::max(FLongestWriteGapMs, static_cast<int>(std::min<int64_t>(gap, CWriteStallCapMs)));
            lastAcked = acked;
            lastMove = now;
            show();
            continue;
        }
        if (now - lastMove < std::chrono::milliseconds(WriteStallLimitMs())) continue;
        WriteLog(fmt::format("Write stalled: the link took nothing for {} ms ({} of {} bytes taken)",
                             std::chrono::duration_cast<std::chrono::milliseconds>(now - lastMove).count(), taken(),
                             count));
        FWriteStalled = true;
        ok = false;
        break;
    }
    // Reached on every way out of the loop, so later calls get the usual minute again. The session
    // is tested because a callback may have closed it.
    if (FSession) {
        ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT, &userSec);
        ssh_options_set(FSession, SSH_OPTIONS_TIMEOUT_USEC, &userUsec);
    }
    // Reports acknowledgements that came after the last step; `show` drops an unchanged value.
    if (ok && shown >= 0) show();
    return ok && sent == count;
}

bool TSSHUnit::WriteTerminal(std::string command, size_t& sent)
{
    sent = 0;
    if (!isConnected()) return false;
    // One command at a time: a command still running is cut off.
    CloseShell();
    // Removes a single terminating zero of the frame, so the logged and returned size matches what
    // `c_str` passes on.
    if (!command.empty() && command.back() == '\0') command.pop_back();
    FSSHShell = ssh_channel_new(FSession);
    if (!FSSHShell || ssh_channel_open_session(FSSHShell) != SSH_OK ||
        ssh_channel_request_exec(FSSHShell, command.c_str()) != SSH_OK) {
        // The error text is fetched before the channel is released. `FreeChannel` also copes with
        // a channel that was never created.
        ReportError(ssh_get_error(FSession));
        FreeChannel(FSSHShell);
        return false;
    }
    WriteLog("Shell Connect");
    FShellReadDone = false;
    // Commands can carry logins: only their size is logged.
    WriteLog(fmt::format("Writing To Terminal: {} bytes", command.size()));
    sent = command.size();
    return true;
}

// Each read overwrites `FChannelBuf`, so its bytes must be used before the next call. False also
// covers an end or error of the channel, which `ChannelOpen` tells apart.
bool TSSHUnit::ReadCCCI(int& readCount)
{
    readCount = 0;
    if (!isConnected() || FCanceled || !FSSHChannel) return false;
    const int n = ssh_channel_read_nonblocking(FSSHChannel, FChannelBuf.data(), CBufferLen, 0);
    if (n > 0) readCount = n;
    return n > 0;
}

int TSSHUnit::ReadTerminal(std::string& terminalString, bool logText)
{
    terminalString.clear();
    if (FCanceled || !FSSHShell) return 0;
    int n = ssh_channel_read_nonblocking(FSSHShell, FTerminalBuf.data(), CBufferLen, 0);
    // Stream 1 is the error output. It is read only when the normal output gave nothing, and is
    // returned the same way.
    if (n <= 0) n = ssh_channel_read_nonblocking(FSSHShell, FTerminalBuf.data(), CBufferLen, 1);
    if (n > 0) {
        terminalString.assign(reinterpret_cast<const char*>(FTerminalBuf.data()), size_t(n));
        WriteLog(fmt::format("Read Shell: {}", n));
        if (logText) WriteLog(terminalString);
        return n;
    }
    const bool eof = ssh_channel_is_eof(FSSHShell);
    const bool ended = n == SSH_ERROR || eof || !ssh_channel_is_open(FSSHShell);
    // Output may have arrived between the reads above and the end test, so the end counts only
    // when both streams are empty. Poll results below 0 mean end or error and also hold no data.
    if (ended && ssh_channel_poll(FSSHShell, 0) <= 0 && ssh_channel_poll(FSSHShell, 1) <= 0) {
        // The link ended before the device ended the output: what came is no whole answer, and
        // the link's end is reported as a lost link.
        const bool cutOff = !eof && (!isConnected() || (ssh_get_status(FSession) & (SSH_CLOSED | SSH_CLOSED_ERROR)));
        CloseShell();
        // Set after a cut-off as well, so only the end mark in the text proves a whole answer. The
        // mark is delivered once, because `CloseShell` has nulled the pointer the next call tests.
        FShellReadDone = true;
        if (cutOff) {
            WriteLog("Read Shell Cut Off");
            return 0;
        }
        terminalString = CEndMark;
        WriteLog("Read Shell Done");
    }
    return 0;
}

bool TSSHUnit::CheckChannelNewData()
{
    if (!FSSHChannel || !isConnected()) return false;
    if (ssh_channel_poll(FSSHChannel, 0) > 0) return true;
    // One short second look catches data just arriving and keeps a polling caller from spinning.
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
    return ssh_channel_poll(FSSHChannel, 0) > 0;
}

bool TSSHUnit::CheckShellNewData()
{
    if (!FSSHShell) return false;
    // Tests for nonzero, not for positive: a negative result means end or error, and
    // `ReadTerminal` must then be called to notice the end and deliver the mark.
    return ssh_channel_poll(FSSHShell, 0) != 0 || ssh_channel_poll(FSSHShell, 1) != 0 ||
           ssh_channel_is_eof(FSSHShell);
}

} // namespace mv
