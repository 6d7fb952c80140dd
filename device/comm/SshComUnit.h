// The SSH read thread of the network unit: CCCI frames through a direct channel to the
// device's own CCCI port, Lua commands as commands of an SSH session whose output goes to the
// unit's Lua handler. After the login the thread asks whether the user may fetch a ticket and
// opens the session with the ticket (method 1) or the password (method 0).
//
// Threads: `DoConnect` on the window's worker thread (the host-key question waits there for
// the window's answer); then every SSH call on the read thread; whatever touches the unit or
// the window is posted to the loop's thread. A wanted disconnect is carried out by the read
// thread itself, so the loop's thread never waits for a read to end.
#pragma once

#include "TcpComUnit.h"

#include "SSHUnit.h"

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>

namespace mv {

// The text of the host-key question (CR LF line breaks): the SHA-256 fingerprint, and the MD5
// one when given, each on its own line.
std::string FingerprintQuestion(const std::string& fingerprint, TFingerprintState state,
                                const std::string& md5Fingerprint = {});

class TIdReadThreadTCPSSH : public TIdReadThreadTCP {
public:
    explicit TIdReadThreadTCPSSH(TTCPComUnit& client);
    ~TIdReadThreadTCPSSH() override;

    void ThreadRun() override;
    bool WriteData(const TBytes& stream, bool isLua) override;
    void ReadData() override;
    // Closes the link (read thread only: a failed cycle or an unusable stream).
    void DoHardDisconnect() override;
    // The NTP reply goes back through the channel.
    void HandleNTPSendAnswer(const TBytes& stream) override;
    void SetConParams(const std::string& ip, uint16_t port, uint16_t outPort) override;
    void DoConnect() override;
    void DoDisconnect(bool notifyPeer) override;

    void SetLUACB(std::function<void(const std::string&)> cb) { FLuaCB = std::move(cb); }
    void SetPureSSH(TWaitForConnDone cb) { FPureSSH = std::move(cb); }
    // The device side of the channel (the device's CCCI server: 127.0.0.1:5040).
    void SetChannelTarget(const std::string& host, uint16_t port) { FSSHClient->SetChannelTarget(host, port); }
    TSSHUnit& Link() { return *FSSHClient; }
    bool InvalidAuth() const { return FInvalidAuth; }

    // Runs the ticket command on the read thread; its answer (never logged) goes to `cb` on
    // the loop's thread.
    void FetchTicket(std::function<void(const std::string& ticket)> cb);

    static constexpr int CDisconnectWaitMs = 30000;

private:
    void FingerPrintEvent(const std::string& fingerprint, TFingerprintState state, TConnectHashAction& action);
    void SSHAuthFailed(bool& cont);
    void LinkUp();
    // The link is down (once): wanted or not, handled on the loop's thread.
    void LinkDown();
    void LinkDownOnLoop();
    void LostConnectionReport();
    void ReadShell();

    std::string FIP;
    uint16_t FPort = 22;
    uint16_t FOutPort = 0;
    std::function<void(const std::string&)> FLuaCB;
    int FCCCIRead = 0;
    std::atomic<bool> FCanceled{false};
    std::atomic<bool> FIntransfer{false};
    TWaitForConnDone FPureSSH;
    std::atomic<bool> FInvalidAuth{false};
    std::unique_ptr<TSSHUnit> FSSHClient;
    std::atomic<bool> FDiscoRequested{false};
    std::mutex FTicketLock;
    std::function<void(const std::string&)> FTicketCB;  // requested, not yet run
    std::function<void(const std::string&)> FSecretCB;  // running: its output is collected
    std::string FSecretText;
};

} // namespace mv
