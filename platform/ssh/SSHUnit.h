// The SSH client of a device link on libssh: password (or key) login, the device's host key
// checked against the known-hosts store (fail closed: no question asked means refused), a
// direct channel to the device's CCCI port and one command session at a time for Lua.
//
// Threads: `Connect` runs on the caller's thread (the window's worker); afterwards the one
// read thread of the link does every call. libssh sessions are not shared between threads.
#pragma once

#include "HashManager.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>

struct ssh_session_struct;
struct ssh_channel_struct;

namespace mv {

enum TFingerprintState : uint8_t { fsNew, fsChanged };
enum TConnectHashAction : uint8_t { chaCancel, chaIgnore, chaSave };
enum TSSHAuthMode : uint8_t { amPassword, amPublicKey };

class TSSHUnit;
using TFingerprintEvent = std::function<void(TSSHUnit* sender, const std::string& fingerprint, TFingerprintState state,
                                             TConnectHashAction& action)>;
using TContinueEvent = std::function<void(TSSHUnit* sender, bool& cont)>;
using TSSHNotify = std::function<void(TSSHUnit* sender)>;
using TSSHText = std::function<void(TSSHUnit* sender, const std::string& text)>;

class TSSHUnit {
public:
    static constexpr size_t CBufferLen = 8192;
    static constexpr int CTimeoutSec = 60;
    static constexpr int CServerAliveSec = 25;
    // A channel write ends the link only when the link takes no byte for a time fitted to it: the
    // base time, or several of the longest pauses seen on this link, never past the cap (the rule
    // of the TCP link). A single call into the library waits at most `CWriteLookMs`.
    static constexpr int CWriteStallBaseMs = 5000;
    static constexpr int CStallGapFactor = 4;
    static constexpr int CWriteStallCapMs = 60000;
    static constexpr int CWriteLookMs = 100;
    // End of the output of one Lua command.
    static constexpr const char* CEndMark = "\x1A\x1B";

    TSSHUnit();
    ~TSSHUnit();
    TSSHUnit(const TSSHUnit&) = delete;
    TSSHUnit& operator=(const TSSHUnit&) = delete;

    // ---- Settings (before `Connect`) ----
    void SetHost(const std::string& h) { FHost = h; }
    const std::string& GetHost() const { return FHost; }
    void SetPort(uint16_t p) { FPort = p; }
    uint16_t GetPort() const { return FPort; }
    void SetUsername(const std::string& u) { FUser = u; }
    void SetPassword(const std::string& p);
    void SetAuth(TSSHAuthMode m) { FAuthMode = m; }
    // Private key text (OpenSSH or PEM); switches to key login.
    void SetKeyAuth(const std::string& publicKey, const std::string& privateKey);
    void SetHashFile(const std::string& fileName) { FHashManager.SetHashStore(fileName); }
    // Host-key algorithms offered; the devices have "ecdsa" keys.
    void SetHostKeyAlgorithms(const std::string& a) { FHostKeys = a; }
    // Target of the channel on the device side (its own CCCI server).
    void SetChannelTarget(const std::string& host, uint16_t port);
    // The key the device must have (SHA-256, "AA:BB:.." or "SHA256:<base64>"), as its ident file
    // names it: a different key is refused without asking; the matching one is stored. Empty:
    // the known-hosts store and the question decide.
    void SetExpectedFingerprint(const std::string& fp) { FExpectedFingerprint = fp; }
    // Without the channel (connections that only run commands).
    void SetWithChannel(bool on) { FWithChannel = on; }
    THashManager& HashManager() { return FHashManager; }

    // ---- Callbacks ----
    TSSHNotify ConnectCallBack;     // link and channel up (inside `Connect`)
    TSSHNotify DisConnectCallBack;  // a connect that failed after the login was tried
    TSSHText LogCallback;
    TSSHText SSHErrorCB;
    TFingerprintEvent OnFingerprint;
    TContinueEvent OnAuthFailed;
    // The known-hosts store failed: it cannot be read (the connect is refused) or an accepted
    // key cannot be stored (the link goes on). The text names the file; for the user.
    TSSHText OnKnownHostsError;
    // Progress of a channel write: the bytes of it the link has taken so far (acknowledged by
    // the peer, counted with the SSH packets' few bytes of framing), on the writing thread.
    std::function<void(int64_t)> OnWorkWrite;
    // Asked at each look of a channel write, on the writing thread: true ends the write (its link
    // is being closed).
    std::function<bool()> StopWrite;

    // ---- Link ----
    // Connects, checks the host key, logs in and opens the channel; false on any failure
    // (logged). Never throws.
    bool Connect();
    void DisconnectAll();
    bool isConnected() const;
    std::string getLocalIP() const;
    bool AuthFailed() const { return FAuthFailed; }
    // The older MD5 fingerprint of the key being checked (for the question beside the SHA-256
    // one: a device's test certificate may show only this form). Valid during `OnFingerprint`.
    const std::string& MD5Fingerprint() const { return FMD5Fingerprint; }
    // Any thread: a running write ends at its next look.
    void SetCanceled(bool on) { FCanceled = on; }
    bool Canceled() const { return FCanceled; }

    // ---- Data (read thread) ----
    // A Lua frame runs the bytes after its header as a command; any other is written whole.
    bool SendData(const uint8_t* frame, size_t size, bool isLua, size_t& dataSend);
    // Writes the bytes whole (true), or ends when the link took nothing for `WriteStallLimitMs`
    // (`WriteStalled` then tells it), on a cancel or a failed session (false).
    bool WriteChannelData(const uint8_t* data, size_t count, size_t& sent);
    bool WriteStalled() const { return FWriteStalled; }
    int WriteStallLimitMs() const;
    // The base time without progress (tests shorten it).
    void SetWriteStallBaseMs(int ms) { FWriteStallBaseMs = ms; }
    bool WriteTerminal(std::string command, size_t& sent);
    // Reads at most `CBufferLen` bytes of the channel without waiting; false when none came.
    bool ReadCCCI(int& readCount);
    const uint8_t* ChannelBuf() const { return FChannelBuf.data(); }
    // Output of the running command without waiting: the count read; at the command's end the
    // end mark is returned as text (count 0). 0 with empty text: nothing now.
    int ReadTerminal(std::string& terminalString, bool logText = true);
    bool CheckChannelNewData();
    bool CheckShellNewData();
    bool ChannelOpen() const;
    // Sends a keep-alive when the server-alive interval has passed.
    void KeepAlive();
    // The shell's last command produced its end mark.
    bool ShellReadDone() const { return FShellReadDone; }

    // Fingerprint texts of a key hash: hexadecimal byte pairs joined by ":" in upper case.
    static std::string HexFingerprint(const unsigned char* hash, size_t len);
    // A fingerprint text in the hexadecimal notation ("SHA256:<base64>" converted); empty when
    // it is neither.
    static std::string NormalizeFingerprint(const std::string& fp);

private:
    bool CheckHostKey();
    bool Authenticate();
    void HandleAutherror();
    void WriteLog(const std::string& text);
    void ReportError(const std::string& text);
    void ReportKnownHostsError(const std::string& text);
    void CloseShell();
    // Bytes of the session's socket the peer acknowledged since it was opened; -1 unknown.
    int64_t AckedBytes() const;

    ssh_session_struct* FSession = nullptr;
    ssh_channel_struct* FSSHChannel = nullptr;
    ssh_channel_struct* FSSHShell = nullptr;
    THashManager FHashManager;
    std::string FMD5Fingerprint;
    std::string FExpectedFingerprint;
    std::string FHost;
    uint16_t FPort = 22;
    std::string FUser;
    std::string FPassword;
    std::string FPrivateKey;
    TSSHAuthMode FAuthMode = amPassword;
    std::string FHostKeys = "ecdsa-sha2-nistp256,ecdsa-sha2-nistp384,ecdsa-sha2-nistp521";
    std::string FChannelHost = "127.0.0.1";
    uint16_t FChannelPort = 5040;
    bool FWithChannel = true;
    std::atomic<bool> FCanceled{false};
    bool FWriteStalled = false;
    std::atomic<int> FWriteStallBaseMs{CWriteStallBaseMs};
    int FLongestWriteGapMs = 0;
    bool FAuthFailed = false;
    bool FShellReadDone = true;
    bool FShellEndPending = false;
    int64_t FLastAlive = 0;
    std::array<uint8_t, CBufferLen> FTerminalBuf{};
    std::array<uint8_t, CBufferLen> FChannelBuf{};
};

} // namespace mv
