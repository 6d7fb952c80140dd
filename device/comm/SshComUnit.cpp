/*
 * Runs a unit's frames and Lua commands over one SSH link, from the login and the host-key
 * question to the report that the link is gone. `DoConnect` sets up the SSH object, whose
 * callbacks lead back into this class; `LinkUp` starts the thread and arranges the session start.
 * From then on `ThreadRun` is one cycle, which handles a wanted disconnect first, then a dead
 * link, a clearing of the buffer, a waiting ticket request, terminal output, channel data and
 * queued frames. Atomic flags carry requests to the thread, and posted calls carry results back to
 * the loop. The ways a link ends meet in `LinkDown`, which lets one report through, and
 * `LinkDownOnLoop` tells a shutdown, a wanted close and a lost link apart.
 */
#include "SshComUnit.h"

#include "MvCodec.h"

#include <fmt/printf.h>

#include <chrono>
#include <future>
#include <stdexcept>
#include <thread>

namespace mv {

// A send over SSH is judged by the rule of the TCP link.
static_assert(TSSHUnit::CWriteStallBaseMs == TIdReadThreadTCPTCP::CReadTimeoutMs &&
              TSSHUnit::CStallGapFactor == TIdReadThreadTCPTCP::CStallGapFactor &&
              TSSHUnit::CWriteStallCapMs == TIdReadThreadTCPTCP::CWriteStallCapMs &&
              TSSHUnit::CWriteLookMs == TIdReadThreadTCPTCP::CWriteLookMs);

namespace {

const char* SshTF(bool b) { return b ? "True" : "False"; }

const char* CNewKeyText =
    "Dieses Gerät ist nicht bekannt und dessen Identität ist anhand des folgenden RSA-Schlüssels zu überprüfen:";
const char* CChangedKeyText = "Der RSA Schlüssel dieses Gerätes hat sich geändert. Bitte Verifizieren Sie die "
                              "Integrität des Gerätes anhand des folgenden RSA-Schlüssels:";
const char* CVerifyText = "Dieser ist auf dem Prüfzertifikat oder direkt am Gerät hinterlegt. Ohne eine Überprüfung "
                          "sollte dem Gerät nicht vertraut werden und die Verbindung abgebrochen werden!";
const char* CTrustText = "Wollen Sie dem Gerät vertrauen und eine Verbindung herstellen?";

// The first line of an answer, blanks trimmed (the device may end lines with CR LF or LF).
std::string FirstLine(const std::string& s)
{
    // Cuts at the first CR or LF, then trims spaces only, not tabs. " ab \r\nok" has its CR at 4,
    // leaving " ab "; b = 1 and e = 2 give "ab". An answer that is empty, blank or starts with a
    // line break gives an empty string.
    const size_t p = s.find_first_of("\r\n");
    std::string line = p == std::string::npos ? s : s.substr(0, p);
    const size_t b = line.find_first_not_of(' ');
    const size_t e = line.find_last_not_of(' ');
    return b == std::string::npos ? std::string() : line.substr(b, e - b + 1);
}

} // namespace

std::string FingerprintQuestion(const std::string& fingerprint, TFingerprintState state,
                                const std::string& md5Fingerprint)
{
    // Any state other than `fsNew` gets the warning about a changed key.
    std::string t = state == fsNew ? CNewKeyText : CChangedKeyText;
    t += "\r\n\r\nSHA-256: " + fingerprint;
    if (!md5Fingerprint.empty()) t += "\r\nMD5: " + md5Fingerprint;
    t += "\r\n\r\n" + std::string(CVerifyText) + "\r\n\r\n" + CTrustText;
    return t;
}

TIdReadThreadTCPSSH::TIdReadThreadTCPSSH(TTCPComUnit& client)
    : TIdReadThreadTCP(client), FSSHClient(std::make_unique<TSSHUnit>())
{
    // The callbacks hold a bare `this`. The SSH object belongs to this class and is freed in the
    // destructor, so they do not outlive it.
    TSSHUnit& l = *FSSHClient;
    l.SSHErrorCB = [this](TSSHUnit*, const std::string& msg) { Log(fmt::sprintf("SSH Error: %s [%s]", msg, "SSH")); };
    l.OnAuthFailed = [this](TSSHUnit*, bool& cont) { SSHAuthFailed(cont); };
    l.OnWorkWrite = [this](int64_t count) { ShowWork(wmWrite, count); };
    // A write waiting on a slow link ends at its next look when the link is being closed or the
    // unit goes: nobody waits a stall's time for it.
    l.StopWrite = [this] { return FCanceled || StopRequested(); };
    l.LogCallback = [this](TSSHUnit*, const std::string& text) { Log(text); };
    l.ConnectCallBack = [this](TSSHUnit*) { LinkUp(); };
    l.DisConnectCallBack = [this](TSSHUnit*) { LinkDown(); };
    l.OnFingerprint = [this](TSSHUnit*, const std::string& fp, TFingerprintState st, TConnectHashAction& a) {
        FingerPrintEvent(fp, st, a);
    };
    l.OnKnownHostsError = [this](TSSHUnit*, const std::string& text) {
        // The posted call takes the unit and a copy of the text, so it does not need this thread
        // object when it runs later.
        TTCPComUnit* unit = FClient;
        unit->PostToLoop([unit, text] {
            if (unit->DisplayConnMessage) unit->DisplayConnMessage(text, mtError, nullptr, mbOK, mbOK);
        }, false);
    };
}

TIdReadThreadTCPSSH::~TIdReadThreadTCPSSH()
{
    // The thread has to end first, because its cycle uses both the Lua handler and the SSH object
    // released below.
    StopAndWait();
    FLuaCB = nullptr;
    FSSHClient.reset();
    Log("FSSHClient Free");
}

void TIdReadThreadTCPSSH::SetConParams(const std::string& ip, uint16_t port, uint16_t outPort)
{
    FIP = ip;
    FPort = port;
    FOutPort = outPort;
}

void TIdReadThreadTCPSSH::DoConnect()
{
    // The thread of a link that went down is replaced; the new link starts without its marks.
    ResetForConnect();
    // `FCanceled` must be cleared before `Connect`: left set from the last disconnect, it would
    // end the host-key wait at once and refuse the key.
    FCanceled = false;
    FDiscoRequested = false;
    FInvalidAuth = false;
    FSecretCB = nullptr;
    SecureWipe(FSecretText);
    {
        std::lock_guard<std::mutex> g(FTicketLock);
        FTicketCB = nullptr;
    }
    TTCPComUnit* unit = FClient;
    Log("DoConnectSSH as " + unit->SSHUser());
    TSSHUnit& l = *FSSHClient;
    l.SetHost(FIP);
    l.SetPort(FPort);
    l.SetAuth(amPassword);
    l.SetUsername(unit->SSHUser());
    l.SetPassword(unit->SSHPassword());
    l.SetWithChannel(!FPureSSH);
    std::string folder = unit->IniFolder;
    // "/home/x" becomes "/home/x/Hash", the same as "/home/x/". An empty folder stays empty, which
    // gives the relative path "Hash".
    if (!folder.empty() && folder.back() != '/') folder += '/';
    l.SetHashFile(folder + "Hash");
    const bool ok = l.Connect();
    l.SetPassword("");
    // Only the failure is told here; a successful connect reaches the same callback through
    // `LinkUp`.
    if (!ok && FPureSSH) {
        TWaitForConnDone cb = FPureSSH;
        unit->PostToLoop([this, cb] { cb(this, false); }, false);
    }
}

void TIdReadThreadTCPSSH::FingerPrintEvent(const std::string& fingerprint, TFingerprintState state,
                                           TConnectHashAction& action)
{
    // Cancel is set first, so each early return and each exception below refuses the key.
    action = chaCancel;
    TTCPComUnit* unit = FClient;
    if (unit->Loop().InLoopThread()) {
        // The question needs the loop's thread free; a connect made on it cannot ask.
        Log("Host key question impossible on the user-interface thread; refused");
        return;
    }
    // The promise is shared because both the posted call and the dialog's answer handler hold it.
    // It breaks only when the last holder goes without having answered.
    auto answer = std::make_shared<std::promise<TModalResult>>();
    std::future<TModalResult> result = answer->get_future();
    const std::string text = FingerprintQuestion(fingerprint, state, FSSHClient->MD5Fingerprint());
    unit->PostToLoop(
        [unit, answer, text] {
            if (!unit->DisplayConnMessage) {
                answer->set_value(mrCancel);
                return;
            }
            unit->DisplayConnMessage(text, mtConfirmation,
                                     [answer](TSender, TModalResult r) {
                                         // A second answer to the same question throws in
                                         // `set_value`; it is swallowed and the first one counts.
                                         try {
                                             answer->set_value(r);
                                         } catch (const std::future_error&) {
                                         }
                                     },
                                     mbOK | mbCancel, mbCancel);
        },
        false);
    // A dropped question (the window went away) breaks the promise and counts as Cancel.
    while (result.wait_for(std::chrono::milliseconds(100)) != std::future_status::ready)
        if (FCanceled) return;
    // The future is ready here, so `get` does not block. A broken promise throws `future_error`
    // and leaves the action at Cancel; only `mrOk` saves the key.
    try {
        if (result.get() == mrOk) action = chaSave;
    } catch (const std::future_error&) {
    }
}

void TIdReadThreadTCPSSH::SSHAuthFailed(bool& cont)
{
    Log("SSH Auth Error");
    cont = false;
    // Kept for the end of the link: `LinkDownOnLoop` copies it to the unit, and
    // `LostConnectionReport` uses it to choose the login message over the one for a lost link.
    FInvalidAuth = true;
    TTCPComUnit* unit = FClient;
    unit->FAuthError = true;
    unit->PostToLoop([unit] { if (unit->StopWork) unit->StopWork(); }, false);
}

void TIdReadThreadTCPSSH::LinkUp()
{
    FIsconnected = true;
    Start();
    TTCPComUnit* unit = FClient;
    const std::string local = FSSHClient->getLocalIP();
    const std::string ip = FIP;
    const uint16_t port = FPort;
    unit->PostToLoop([unit, local] { unit->FLocalIP = local; }, false);
    Log("Status: Connected");
    Log(fmt::sprintf("Connected: %s:%d", ip, port), true);
    // A pure SSH link ends its setup here: no right is checked, no ticket fetched and no start
    // command sent.
    if (FPureSSH) {
        TWaitForConnDone cb = FPureSSH;
        unit->PostToLoop([this, cb] { cb(this, true); }, false);
        return;
    }
    unit->PostToLoop(
        [this, unit] {
            unit->CheckSSHRight(
                "lua.user.ticketGet",
                [this, unit] {
                    FetchTicket([unit](const std::string& ticket) {
                        // The parameter is const, so a local copy is made that can be wiped after
                        // the start command.
                        std::string t = ticket;
                        unit->SendStartCommand(1, unit->SSHUser(), t);
                        SecureWipe(t);
                    });
                },
                [unit] {
                    // The link may have gone down while the right was being checked, so the
                    // connection is looked at again.
                    if (unit->IsConnected()) unit->SendStartCommand(0, unit->SSHUser(), unit->SSHPassword());
                },
                false);
        },
        false);
}

void TIdReadThreadTCPSSH::FetchTicket(std::function<void(const std::string&)> cb)
{
    // Only files the request; `ThreadRun` sends the command in a later cycle. A second request
    // before then replaces the first, whose callback is not called.
    std::lock_guard<std::mutex> g(FTicketLock);
    FTicketCB = std::move(cb);
}

bool TIdReadThreadTCPSSH::WriteData(const TBytes& stream, bool isLua)
{
    size_t sent = 0;
    // The callback of a dropped ticket command is not called, and terminal output from here on
    // goes to the Lua handler.
    if (isLua) FSecretCB = nullptr;  // a new command cuts off the one running
    const bool ok = FSSHClient->SendData(stream.data(), stream.size(), isLua, sent);
    // A link that took nothing for its time is lost, as on TCP: closed, and told once.
    if (!ok && !isLua && FSSHClient->WriteStalled()) throw std::runtime_error("Write failed: the link stalled");
    return ok;
}

void TIdReadThreadTCPSSH::HandleNTPSendAnswer(const TBytes& stream)
{
    size_t sent = 0;
    // Only a stalled link throws; any other failed reply is logged and the link stays as it is.
    if (FSSHClient->WriteChannelData(stream.data(), stream.size(), sent)) return;
    Log("Error Sending NTP Answer");
    if (FSSHClient->WriteStalled()) throw std::runtime_error("Write failed: the link stalled");
}

void TIdReadThreadTCPSSH::ReadShell()
{
    std::string text;
    // Taken once before the read, so that the reading and the handling of the text agree on
    // whether it is secret.
    const bool secret = static_cast<bool>(FSecretCB);
    FSSHClient->ReadTerminal(text, !secret);
    if (text.empty()) return;
    if (secret) {
        // The end mark is recognised only as a piece of its own. For example, the pieces "abc\r\n"
        // and then the mark yield the ticket "abc".
        if (text == TSSHUnit::CEndMark) {
            auto cb = std::move(FSecretCB);
            // A moved-from `std::function` has no defined content, so it is emptied explicitly;
            // otherwise later output could still be collected as a ticket.
            FSecretCB = nullptr;
            std::string ticket = FirstLine(FSecretText);
            SecureWipe(FSecretText);
            // `mutable` lets the posted call wipe its own copy once the callback has returned.
            FClient->PostToLoop([cb, ticket]() mutable {
                cb(ticket);
                SecureWipe(ticket);
            }, false);
        } else {
            FSecretText += text;
        }
        return;
    }
    if (FLuaCB) FLuaCB(text);
}

void TIdReadThreadTCPSSH::ThreadRun()
{
    if (FDiscoRequested) {
        // The qualified call reaches the base class. The override would only file another request
        // while this thread has not terminated.
        TIdReadThreadTCP::DoDisconnect(false);
        FSSHClient->DisconnectAll();
        FIsconnected = false;
        LinkDown();
        return;
    }
    TSSHUnit& l = *FSSHClient;
    // A pure SSH link is up with the session alone; otherwise the channel must be open too, so a
    // closed channel ends the whole link.
    const bool up = l.isConnected() && (FPureSSH || l.ChannelOpen());
    FIsconnected = up;
    if (!up) {
        Log("Thread not Connected", true);
        l.DisconnectAll();
        LinkDown();
        TIdReadThreadTCP::DoDisconnect(false);
        return;
    }
    // Clearing takes a cycle of its own: nothing is read or sent until the next one.
    if (FDoClearBuffer) {
        Clearbuffer();
        return;
    }
    l.KeepAlive();
    bool busy = false;
    {
        std::function<void(const std::string&)> ticket;
        {
            // The lock covers only the handover, so `FetchTicket` on another thread does not wait
            // for the terminal write below.
            std::lock_guard<std::mutex> g(FTicketLock);
            ticket = std::move(FTicketCB);
            FTicketCB = nullptr;
        }
        if (ticket) {
            size_t sent = 0;
            FSecretText.clear();
            // Output is collected only if the command was written. If the write fails, the request
            // is dropped and its callback is not called.
            if (l.WriteTerminal("print(user.ticketGet())", sent)) FSecretCB = std::move(ticket);
            busy = true;
        }
    }
    if (l.CheckShellNewData()) {
        ReadShell();
        busy = true;
    }
    // Bytes still waiting in the frame parser also lead to `ReadData`, even when the channel has
    // nothing new.
    if (FreadStream.Buffered() > 0 || l.CheckChannelNewData()) {
        ReadData();
        busy = true;
    }
    if (QueueCount() > 0)
        SendCommandStream();
    else if (!busy)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
}

void TIdReadThreadTCPSSH::ReadData()
{
    FIntransfer = true;
    try {
        TSSHUnit& l = *FSSHClient;
        do {
            if (FCanceled) break;
            // In a do-while, `continue` jumps to the condition, so a failed read repeats only
            // while the link is up, not canceled and has new data.
            if (!l.ReadCCCI(FCCCIRead)) continue;
            TakeBytes(TByteSpan(l.ChannelBuf(), static_cast<size_t>(FCCCIRead)));
        } while (l.isConnected() && !FCanceled && l.CheckChannelNewData());
    } catch (const std::exception& e) {
        // An exception ends the reading but not the cycle: bytes taken before it are still cut
        // into frames below.
        Log(std::string("SSH Read Exception: ") + e.what());
    }
    FIntransfer = false;
    CutFrames();
}

void TIdReadThreadTCPSSH::DoHardDisconnect()
{
    // Reports nothing itself; the next cycle that finds the link closed calls `LinkDown`.
    FIsconnected = false;
    FSSHClient->DisconnectAll();
}

void TIdReadThreadTCPSSH::DoDisconnect(bool notifyPeer)
{
    TTCPComUnit* unit = FClient;
    ClearQueue();
    Log("SSH DoDisconnect");
    unit->FWantedDisco = true;
    // Ends whatever may be waiting: a stalled write through `StopWrite`, the read loop in
    // `ReadData` and the host-key question.
    FCanceled = true;
    FIsconnected = false;
    if (Started() && !Terminated()) {
        // The read thread ends its read, closes the link and reports; nobody waits here.
        FDiscoRequested = true;
        // Comes after the flag is set, so that the woken thread finds the request.
        Wake();
    } else {
        TIdReadThreadTCP::DoDisconnect(notifyPeer);
        StopAndWait();
        // Read before the link is closed, since afterwards it could no longer tell whether there
        // was a link to report.
        const bool wasUp = FSSHClient->isConnected();
        FSSHClient->DisconnectAll();
        if (wasUp) LinkDown();
    }
    Log("SSH DoDisconnect 2");
}

void TIdReadThreadTCPSSH::LinkDown()
{
    // Several paths can notice the same end of a link; only the first to claim the report goes on.
    if (!ClaimDownReport()) return;
    FIsconnected = false;
    const uint32_t gen = LinkGen();
    ++FClient->FDownPending;
    // The report may run after a new connect. If it was posted with generation 3 and the link is
    // now at 4, it is skipped, but the pending count still goes down.
    FClient->PostToLoop([this, gen] {
        if (gen == LinkGen()) LinkDownOnLoop();
        --FClient->FDownPending;
    }, false);
}

void TIdReadThreadTCPSSH::LinkDownOnLoop()
{
    TTCPComUnit* unit = FClient;
    unit->FAuthError = FInvalidAuth.load();
    unit->WriteLog("Status: Disconnected");
    unit->WriteLog(fmt::sprintf(
        "Harddisc: %s | ShutCompl: %s | Wanted: %s | Request:%s | ReadThr: %s | ReadThrTer: %s | NAK: %s | "
        "Connected: %s | Canceled: %s",
        SshTF(unit->FHardDisconnect), SshTF(static_cast<bool>(unit->ShutDownComplete)), SshTF(unit->FWantedDisco),
        SshTF(static_cast<bool>(unit->RequestClose)), SshTF(true), SshTF(Terminated()), SshTF(unit->FNAK), SshTF(unit->IsConnected()),
        SshTF(FCanceled)));
    if (unit->ShutDownComplete) {
        unit->WriteLog("Begin ShutdownComplete");
        // Removed before the shutdown callback is posted, so later log lines no longer reach it.
        unit->OnLogCallBack = nullptr;
        TShutDownComplete sd = std::move(unit->ShutDownComplete);
        // Emptied so that the shutdown is completed once, even if the link's end is handled again.
        unit->ShutDownComplete = nullptr;
        unit->PostToLoop([this, sd] { sd(this); }, true, 0);
    } else if (unit->FWantedDisco && unit->RequestClose) {
        // Checked again inside the call, because the handler may have been removed by the time it
        // runs.
        unit->PostToLoop([this, unit] { if (unit->RequestClose) unit->RequestClose(this); }, true, 0);
    } else {
        unit->SetTimerEnabled(false);
        if (!Terminated()) {
            unit->WriteLog("Terminating RedThread");
            TIdReadThreadTCP::DoDisconnect(false);
        }
        // The delay gives a reconnect time to succeed; `LostConnectionReport` then finds the unit
        // connected and stays silent.
        if (!unit->FWantedDisco) unit->PostToLoop([this] { LostConnectionReport(); }, true, 500);
    }
}

void TIdReadThreadTCPSSH::LostConnectionReport()
{
    TTCPComUnit* unit = FClient;
    // Connected again before the report was due: nothing is lost any more.
    if (unit->FNAK || unit->IsConnected()) return;
    unit->FWantedDisco = false;
    // One loss gives one message, however many reports come due before the mark is reset.
    if (unit->FLostReported) return;
    unit->FLostReported = true;
    if (unit->DisplayConnMessage) {
        if (FInvalidAuth)
            unit->DisplayConnMessage("Authentifizierung fehlgeschlagen", mtError, nullptr, mbOK, mbOK);
        else
            unit->DisplayConnMessage(
                SLinkLost, mtError,
                [this, unit, alive = std::weak_ptr<bool>(unit->FAlive)](TSender, TModalResult) {
                    // The user may answer after the unit is gone. The weak pointer is tested
                    // first, so `unit` is not touched unless it is still marked alive.
                    if (auto a = alive.lock(); a && *a && unit->RequestClose) unit->RequestClose(this);
                },
                mbOK, mbOK);
    }
    // Runs even when no message can be shown, and does not depend on the user's answer.
    if (unit->ClearWork) unit->ClearWork();
}

} // namespace mv
