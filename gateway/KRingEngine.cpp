/*
 * Queues the commands of clients, the terminal and the system, sends them one at a time over the
 * transport and passes each answer back to whoever asked. The command on the bus stays at the head
 * of FCmdLst until it is answered or given up, and FData.State says whether its answer is awaited.
 * CmdToLst queues and tries to send, CliSockRead takes the answer bytes, and ChkRS232TimeOut,
 * which the host must call regularly, handles silence, slow answers and reconnecting. Waits are
 * never slept through: the send step asks the clock for a wake-up and returns. Errors share the
 * counter FErrQCLCnt, which decides when to report a fault and when to drop a command and close
 * the transport.
 */
#include "KRingEngine.h"

#include "MvDateTime.h"
#include "MvDisplayText.h"
#include "MvFormatSettings.h"
#include "MvSettingStr.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cctype>
#include <cstdlib>
#include <exception>
#include <unordered_map>

namespace mv {

namespace kringengine_detail {

// Holds a flag true for a scope and clears it on return or exception alike. It sets false instead
// of restoring the old value, so its users first test the flag and leave if it is already set.
struct TFlagGuard {
    bool& Flag;
    explicit TFlagGuard(bool& f) : Flag(f) { Flag = true; }
    ~TFlagGuard() { Flag = false; }
};

std::string LowerText(std::string_view s)
{
    std::string out(s);
    // The cast matters: tolower is undefined for negative char values, which bytes above 127 may
    // be.
    for (char& c : out)
        c = char(std::tolower(static_cast<unsigned char>(c)));
    return out;
}

bool Contains(std::string_view s, std::string_view what) { return s.find(what) != std::string_view::npos; }

std::string Head(std::string_view s, size_t n) { return std::string(s.substr(0, n)); }

// The 10 characters from position n-10 (the buffer's end as the logs show it).
std::string Tail10(std::string_view s, size_t n)
{
    const size_t from = n > 10 ? n - 10 : 0;
    // `n` may come from another length than that of `s`, and substr throws for a start beyond the
    // end, hence the min. With n = 25 the text is positions 15 to 24; with n = 4 it starts at 0.
    return std::string(s.substr(std::min(from, s.size()), 10));
}

TDateTime AddMs(TDateTime t, int64_t ms) { return UnixMSecToDateTime(DateTimeToUnixMSec(t) + ms); }

std::string TimeSyncDate(TDateTime t)
{
    const TDateTimeParts p = DecodeDateTime(t);
    return fmt::sprintf("%02d.%02d.%02d %02d:%02d:%02d", p.Day, p.Month, p.Year % 100, p.Hour, p.Min, p.Sec);
}

std::string StampMs(TDateTime t)
{
    const TDateTimeParts p = DecodeDateTime(t);
    return fmt::sprintf("%04d-%02d-%02d %02d:%02d:%02d.%03d", p.Year, p.Month, p.Day, p.Hour, p.Min, p.Sec, p.MSec);
}

const char* BoolText(bool b) { return b ? "True" : "False"; }

} // namespace kringengine_detail

using namespace kringengine_detail;

TKRingEngine::TKRingEngine(TKRingTransport& Transport, TKRingClientSink& Sink, TKRingClock& Clock, std::string Ident)
    : FTransport(Transport), FSink(Sink), FClock(Clock), FIdent(std::move(Ident)), FRandom(std::random_device{}())
{
    const int64_t now = FClock.MonoMs();
    FData.DTLastAct = now;
    FLastCancel = now;
    FLastStatus = now;
    // Far enough in the past that the first ClearAndWait is not held back by its 1500 ms gap.
    FLastWait = now - 3600 * 1000;
    // First automatic step after 10 to 109 seconds, by chance, so that engines started together do
    // not act in step.
    FLastAuto = now + (10 + int64_t(FRandom() % 100)) * 1000;
}

// --- logging ---

template <class... A>
void TKRingEngine::Log(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    if (!LogPasses(Err))
        return;
    std::string text;
    try {
        text = fmt::sprintf(std::string(Frm), Args...);
    } catch (const std::exception&) {
        // A format that does not fit its arguments still gets logged, as the bare format text.
        text = std::string(Frm);
    }
    MessageToLog(std::string(Frm), text, Err);
}

void TKRingEngine::MessageToLog(const std::string& Frm, const std::string& Text, TErrInfo Err)
{
    if (!LogPasses(Err))
        return;
    try {
        OnMessage(this, TKRingLogMsg{FIdent + "_" + Frm, FIdent + "_" + Text, Err});
    } catch (...) {
        // An exception from the log handler must not break the send or receive step that logged,
        // so it is just counted; the AutoMode line shows the count as LOGERR.
        ++FErrMsgToLog;
    }
}

template <class... A>
void TKRingEngine::ErrMessage(TErrInfo Err, std::string_view Frm, const A&... Args)
{
    if (!OnErrMessage)
        return;
    try {
        OnErrMessage(this, TKRingLogMsg{std::string(Frm), fmt::sprintf(std::string(Frm), Args...), Err});
    } catch (...) {
        ++FErrMsgToLog;
    }
}

int64_t TKRingEngine::MsSince(int64_t From) { return FClock.MonoMs() - From; }

int64_t TKRingEngine::LastEmpf() { return MsSince(FData.DTLastAct) / 1000; }

void TKRingEngine::PostState(uint32_t WParam)
{
    if (OnComTOut)
        OnComTOut(WParam, SvrPort);
}

void TKRingEngine::PostState()
{
    // The lowest eight bits of the state set are what the handler gets.
    if (OnComTOut)
        OnComTOut(uint32_t(ComStateSet.ToUInt64() & 0xFF), SvrPort);
}

// --- queue ---

int TKRingEngine::CmdToLst(std::string Cmd, TKRingHdl Hdl)
{
    const int64_t now = FClock.MonoMs();
    // Without a connection a command is refused with -1, unless the mode allows queueing and fewer
    // than ten entries wait.
    if (!FTransport.Connected() && (!Mode.QueueWhileDown || FCmdLst.size() >= 10)) {
        // Refusals within 1500 ms of the sink's last noted one stay silent, so that a busy client
        // does not flood the log.
        if (now - FSink.LastNotRdy() > 1500) {
            Log(errStat, "Not_%s", "READY");
            FSink.DataLineEscaped(now);
        }
        return -1;
    }
    // The terminal, the system entries and handle 0 are not clients: the limit on waiting commands
    // does not hold for them.
    const bool client = Hdl != 0 && Hdl != CKRingSysHdl && Hdl != MainHandle;
    if (client) {
        const int waiting = Waiting(Hdl);
        if (waiting >= CKRingCliCmdMax) {
            Log(errLog, "%s_%d %s [FULL=%d]", "CmdToLst", Hdl, Cmd, int(waiting));
            // The refused client still gets an error answer, so it need not wait for its own
            // time-out. The command is built here just to learn its CmdHdl for that answer; a raw
            // client's line has none and gets 0.
            AddCliItm(KRingErrorAnswer(IsQuorelHdl(Hdl) ? 0 : BuildKRingCmd(Cmd, PruefSumme).CmdHdl), Hdl);
            return -1;
        }
    }
    if (CheckTimeSync()) {
        Log(errStat, "ChkTmSync!!");
        // Never in front of a command whose answer is awaited: that answer would be taken as the
        // time entry's.
        const size_t at = FData.State == stWait && !FCmdLst.empty() ? 1 : 0;
        FCmdLst.insert(FCmdLst.begin() + long(at), TEntry{"TIME", CKRingSysHdl, false});
        ++FWaiting[CKRingSysHdl];
    }
    // The position must be found before the count goes up: FairPosition takes the number already
    // waiting as the rank of the new entry.
    const size_t at = FairPosition(Hdl);
    FCmdLst.insert(FCmdLst.begin() + long(at), TEntry{Cmd, Hdl, false});
    ++FWaiting[Hdl];
    const int idx = int(at);
    Log(errLog, "%s_%d %s [LST=%d]", "CmdToLst", Hdl, Cmd, idx);
    SendNxtCmdToKRing();
    // The place it was put at, not where it is now: the send step just called may already have put
    // it on the bus.
    return idx;
}

// Clients in turn: a client's n-th waiting command goes behind every other client's n-th, so a
// client with many waiting takes one turn per round, and each client's own order is kept.
size_t TKRingEngine::FairPosition(TKRingHdl Hdl) const
{
    // Example: A has A1 A2 A3 waiting and B sends B1 (rank 0). From the back, A3 has rank 2, A2
    // rank 1 and A1 rank 0, so B1 goes behind A1. B2 (rank 1) then goes behind A2, giving A1 B1 A2
    // B2 A3.
    const int mine = Waiting(Hdl);
    // From the back: an entry's rank among its client's is that client's count less its entries
    // behind it. The new one goes behind the last entry whose rank is not above its own, which
    // for a client with many waiting lies near the end, so a flood of lines costs no full scan.
    std::unordered_map<TKRingHdl, int> behind;
    for (size_t i = FCmdLst.size(); i-- > 0;) {
        const TKRingHdl h = FCmdLst[i].Hdl;
        if (Waiting(h) - 1 - behind[h]++ <= mine)
            return i + 1;
    }
    // Reached with an empty queue. Otherwise the front entry is the first of its client and has
    // rank 0, so a new command lands behind it and never ahead of one on the bus. This needs
    // FWaiting to match the list exactly.
    return 0;
}

int TKRingEngine::Waiting(TKRingHdl Hdl) const
{
    // The command on the bus counts too, since it stays in the list until it is done.
    const auto it = FWaiting.find(Hdl);
    return it == FWaiting.end() ? 0 : it->second;
}

void TKRingEngine::CountOut(TKRingHdl Hdl)
{
    const auto it = FWaiting.find(Hdl);
    // Handles with nothing left are erased, so the map does not grow with every client that ever
    // connected.
    if (it != FWaiting.end() && --it->second <= 0)
        FWaiting.erase(it);
}

void TKRingEngine::PopHead()
{
    // The list must not be empty, and the count has to be taken down while the entry is still
    // there to name its handle. DeleteHead is the form that allows an empty list.
    CountOut(FCmdLst.front().Hdl);
    FCmdLst.pop_front();
}

int TKRingEngine::CmdToRS232TCP(const void*, TKRingHdl Hdl, bool Quorel, std::string Data)
{
    // Noted before queueing, because both the full-queue answer and the send step ask IsQuorelHdl
    // how to treat the handle. It stays raw until RemoveUnusedItms, even if a later call passes
    // false.
    if (Quorel && !IsQuorelHdl(Hdl))
        FQuorelLst.push_back(Hdl);
    return CmdToLst(std::move(Data), Hdl);
}

bool TKRingEngine::IsQuorelHdl(TKRingHdl Hdl) const
{
    return std::find(FQuorelLst.begin(), FQuorelLst.end(), Hdl) != FQuorelLst.end();
}

void TKRingEngine::DeleteHead()
{
    if (!FCmdLst.empty())
        PopHead();
}

void TKRingEngine::RemoveUnusedItms(TKRingHdl AHdl, int)
{
    // Forgets a client that has gone: its raw mark and its waiting commands. The index moves on
    // just where an entry is kept, as an erase brings the next one to the same place.
    FQuorelLst.erase(std::remove(FQuorelLst.begin(), FQuorelLst.end(), AHdl), FQuorelLst.end());
    for (size_t i = 0; i < FCmdLst.size();) {
        if (FCmdLst[i].Hdl != AHdl) {
            ++i;
        } else if (i == 0 && FData.State == stWait) {
            // On the bus: kept until its answer or its time-out, so the answer is not taken as
            // the next entry's.
            FCmdLst[i].Orphan = true;
            ++i;
        } else {
            FCmdLst.erase(FCmdLst.begin() + long(i));
            CountOut(AHdl);
        }
    }
}

int TKRingEngine::AddTerminal(const std::string& Txt, bool)
{
    if (Terminal) {
        Terminal->push_back(Trim(Txt));
        // The index of the new line; without a terminal list the text goes to the log and 0 is
        // returned.
        return int(Terminal->size()) - 1;
    }
    Log(errStat, "AddTerm: %s", Txt);
    return 0;
}

void TKRingEngine::ResetReceive()
{
    const int64_t now = FClock.MonoMs();
    // Ends the wait for an answer but leaves the queue alone, so a head not removed by the caller
    // will be sent again. It also restarts the silence time and the 3000 ms that must pass before
    // another cancel.
    FReader.Reset();
    FData.State = stIdle;
    FData.DTLastAct = now;
    FLastCancel = now;
}

// --- send ---

void TKRingEngine::SendNxtCmdToKRing()
{
    // May be called at any time: it does nothing while the link is down, the queue is empty, an
    // answer is awaited or a send is already running further up the call chain.
    if (!FTransport.Connected() || FInSendToKRing || FCmdLst.empty())
        return;
    TFlagGuard guard(FInSendToKRing);
    const int64_t dt = FClock.MonoMs();
    if (FData.State != stIdle)
        return;
    // The 20 ms after a cancel pass as a due time instead of a wait inside the step.
    if (FQuietUntil != 0) {
        const int64_t left = FQuietUntil - dt;
        if (left > 0) {
            // The command stays queued and the state idle; the wake-up or a later watch step sends
            // it.
            FClock.WakeAfter(uint32_t(left));
            return;
        }
        FQuietUntil = 0;
    }
    std::string b = FCmdLst.front().Text;
    const TKRingHdl h = FCmdLst.front().Hdl;
    try {
        const bool quorel = IsQuorelHdl(h);
        std::string timeText;
        if (!quorel && h == CKRingSysHdl) {
            bool postponed = false;
            // The queued text of a system entry is a mere placeholder. The real text is made at
            // the moment of sending, since it names the time; if it is postponed, nothing has been
            // changed yet and the next call starts over.
            timeText = TimeText(FClock.Now(), postponed);
            if (postponed)
                return;
        }
        // There were errors since the last good answer, and no cancel has been sent ahead of this
        // attempt yet.
        if (FErrQCLCnt > 0 && !FData.InTOut) {
            if (Contains(LowerText(b), "sysreset")) {
                Log(errStat, "sysreset");
                if (OnBeep)
                    OnBeep(3000, 500);
                // `b` still holds the reset text, which goes out now. The queue entry becomes the
                // probe, so a repeat after a time-out sends the probe and does not reset a second
                // time.
                FCmdLst.front().Text = std::string(CKRingProbe);
                ResetReceive();
            } else if (MsSince(FLastCancel) > 3000) {
                // Makes the next pass skip this block and send, instead of cancelling again; it is
                // cleared once the command goes out.
                FData.InTOut = true;
                FLastCancel = dt;
                IncErrTryCnt("NxtCmdToKRing", "");
                ResetReceive();
                ClearAndWait("SEND");
                // If ClearAndWait was held back by its own gap and no quiet time is pending, the
                // command goes out in this same pass.
                if (FQuietUntil != 0) {
                    FClock.WakeAfter(CClearQuietMs);
                    return;
                }
            } else {
                Log(errStat, "%s_Wait: TryCnt=%d", "TIMEOUT", FErrQCLCnt);
            }
        }
        ResetReceive();
        ++FSendCnt;
        FUnrequested = false;
        FCmdBytes = 0;
        FData.DTLastCmd = dt;
        // Set before the write: CliSockRead throws away bytes that arrive while no answer is
        // awaited.
        FData.State = stWait;
        FData.InTOut = false;
        // For such a command the client gets the measured time in place of the device's answer.
        FData.ResTim = Contains(b, CResponseCmd);
        FData.Quorel = quorel;
        TKRingCmd cmd;
        if (quorel) {
            FStatKenn = false;
            Log(errLog, "%s: %s [HDL=%u]", "Quorel", StrToHex(b), h);
            cmd = BuildKRingQuorelCmd(b);
            FData.QuorelNoSum = cmd.QuorelNoSum;
            // Raw answers are passed on without an id part, so there is no handle to keep.
            FData.CmdHdl = 0;
            if (Mode.SerialPort)
                Log(errLog, "%s: %s [HDL=%u ChkSum=%d]", "Quorel", b, h, cmd.QuorelNoSum ? 1 : 0);
            else
                Log(errLog, "%s: %s [HDL=%u PROT=%d]", "Quorel", b, h, cmd.QuorelNoSum ? 1 : 0);
        } else {
            if (h == CKRingSysHdl)
                b = timeText;
            cmd = BuildKRingCmd(b, PruefSumme);
            FStatKenn = cmd.StatKenn;
            FData.CmdHdl = cmd.CmdHdl;
            FData.QuorelNoSum = false;
        }
        FTransport.Write(cmd.Frame);
        FTransmitCnt += cmd.Frame.size();
        if (Mode.SerialPort)  // the port takes the whole frame or the write fails
            Log(errLog, "%s: [HDL=%u L1=%d/%d Lst=%d] %s", "KRING_To", h, int(cmd.Frame.size()), int(cmd.Frame.size()),
                int(FCmdLst.size()), cmd.Frame);
        else
            Log(errLog, "%s: [HDL=%u L1=%d %dms Lst=%d] %s", "KRING_To", h, int(cmd.Frame.size()), MsSince(dt),
                int(FCmdLst.size()), cmd.Frame);
    } catch (const std::exception& e) {
        // If the write failed, the state is already stWait and the command still the head. On the
        // serial port the time-out step then treats it as unanswered; on a network link the
        // connection is closed.
        if (Mode.SerialPort) {
            Log(errCrit, "%s_WriteData: %s->%s", "EXCEPT", b, e.what());
        } else {
            Log(errCrit, "%s_SENDBUF: %s->%s", "EXCEPT", b, e.what());
            FTransport.Close();
        }
    }
}

void TKRingEngine::SendWhenSettled()
{
    // Does nothing unless a quiet time after a cancel was set and has run out.
    if (FQuietUntil != 0 && FClock.MonoMs() >= FQuietUntil)
        SendNxtCmdToKRing();
}

// --- receive ---

void TKRingEngine::AddCliItm(const std::string& Data, TKRingHdl Hdl)
{
    try {
        FSink.AddClientItm(Data, Hdl);
    } catch (const std::exception& e) {
        // Caught here because the caller still has to remove the command and free the bus,
        // whatever the sink does.
        Log(errCrit, "%s_AddCliItm -> %s", "EXCEPT", e.what());
    }
}

void TKRingEngine::GiveUpAnswer(TKRingHdl Hdl, bool Orphan, uint16_t CmdHdl)
{
    // Nobody waits for these: the client has gone, or the command was the gateway's own.
    if (Orphan || Hdl == 0 || Hdl == CKRingSysHdl)
        return;
    // Never the corrupt text: the terminal and the clients get the error answer alike.
    if (Hdl == MainHandle)
        AddTerminal(KRingErrorAnswer(CmdHdl), false);
    else
        AddCliItm(KRingErrorAnswer(CmdHdl), Hdl);
}

void TKRingEngine::HandleNak(TKRingHdl Hdl, bool Orphan, size_t InFront)
{
    // Copied first, as CheckMaxTryCount may close the transport. Unless that gives up, the command
    // stays at the head without an answer to its client and is sent again after the quiet time.
    const uint16_t cmdHdl = FData.CmdHdl;
    const std::string frm = Mode.SerialPort ? fmt::sprintf("HDL=%u Len=%d ErrCnt=%d", Hdl, int(InFront), FErrCnt)
                                            : fmt::sprintf("HDL=%u Len=%d TryCnt=%d", Hdl, int(InFront), FErrQCLCnt);
    if (CheckMaxTryCount("ReceiveNAK", frm))
        GiveUpAnswer(Hdl, Orphan, cmdHdl);
    ResetReceive();
    ClearAndWait("ReceiveNAK");
}

void TKRingEngine::EndHeadCommand(std::string_view ID, std::string_view Inf)
{
    if (FCmdLst.empty())
        return;
    // A copy, because the entry is removed before its client is answered. Unlike after a NAK, the
    // command ends here in either case and is not repeated.
    const TEntry head = FCmdLst.front();
    const uint16_t cmdHdl = FData.CmdHdl;
    const std::string& buf = FReader.Buffer();
    const bool gaveUp = CheckMaxTryCount(ID, fmt::sprintf("%d%s LST=%d DATA_%d=%s .. %s", MsSince(FData.DTLastCmd) / 1000,
                                                          CSec, int(FCmdLst.size()), int(buf.size()),
                                                          StrToHex(Head(buf, 10)), StrToHex(Tail10(buf, buf.size()))));
    // When CheckMaxTryCount gave up it has already removed the head; a second pop would take the
    // next command, which may be another client's.
    if (!gaveUp && !FCmdLst.empty()) {
        Log(errLog, "DelFromLst: %s", FCmdLst.front().Text);
        PopHead();
    }
    GiveUpAnswer(head.Hdl, head.Orphan, cmdHdl);
    ResetReceive();
    ClearAndWait(Inf);
    SendNxtCmdToKRing();
}

void TKRingEngine::CliSockRead(std::string_view Chunk)
{
    if (FInReceive) {
        if (Mode.SerialPort)
            Log(errCrit, "%s_%s=%d", "ERROR", "InReceive", int(Chunk.size()));
        else
            Log(errCrit, "%s_%s", "ERROR", "InReceive");
        return;
    }
    TFlagGuard guard(FInReceive);
    bool sumCheck = false;
    try {
        const int64_t now = FClock.MonoMs();
        // Even bytes that are then thrown away restart the silence time.
        FData.DTLastAct = now;
        FReceiveSum += int32_t(Chunk.size());
        // The chunk counts up to its first NUL: "AB", NUL, "CD" gives the two bytes AB. Without a
        // NUL, find returns npos and the whole chunk is taken.
        const std::string_view got = Chunk.substr(0, Chunk.find('\0'));
        // Nothing on the bus: the bytes answer nothing and are not kept (a peer sending without
        // end would fill the memory); a notification without bytes still counts as before.
        if (FCmdLst.empty() || (FData.State != stWait && !got.empty())) {
            // Logged once; the flag is cleared when the next command is sent.
            if (!got.empty() && !FUnrequested) {
                FUnrequested = true;
                if (OnBeep)
                    OnBeep(10000, 10);
                Log(errStat, "%s_%s: LEN=%d DATA=%s", "ERROR", "UNREQUESTED", int(got.size()),
                    StrToHex(Head(got, 30)));
            }
            return;
        }
        // Checked before appending, so the buffer does not grow past the limit; the command is
        // ended with an error answer.
        if (FReader.Buffer().size() + got.size() > CKRingAnswerMax) {
            EndHeadCommand("ReceiveLen", "Overflow");
            return;
        }
        FReader.Append(got);
        FCmdBytes += got.size();
        // Copied, since the head may be removed before these are last used.
        const TKRingHdl h = FCmdLst.front().Hdl;
        const std::string l = FCmdLst.front().Text;
        const bool orphan = FCmdLst.front().Orphan;
        const int64_t rt = FData.DTLastAct - FData.DTLastCmd;

        if (FData.Quorel) {
            const TKRingAnswer a = FReader.EvaluateQuorel(FData.QuorelNoSum);
            // Not yet a full answer. Raw answers raise no error here; if the rest never comes, the
            // time-out or the deadline ends the wait.
            if (a.Kind != TKRingAnswerKind::Valid)
                return;
            Log(errLog, "RES_%s_%d_%u: %s", "Quorel", FData.QuorelNoSum ? 1 : 0, h, StrToHex(Head(a.Text, 20)));
            if (!orphan)
                AddCliItm(a.Text, h);
            FSumWait += uint32_t(rt);
            if (Mode.SerialPort)
                Log(errLog, "Hdl:%d LEN:%d %dms", h, int(a.Text.size()), rt);
            else
                Log(errLog, "%s_Delete: HDL=%u LEN=%d %dms", "Quorel", h, int(a.Text.size()), rt);
            FReceiveCnt += a.Text.size();
            // The order counts: the state must be idle and the head gone before the next send, or
            // nothing would be sent or the same command would go out twice.
            ResetReceive();
            DeleteHead();
            SendNxtCmdToKRing();
            return;
        }

        const TKRingAnswer a = FReader.Evaluate(FStatKenn);
        switch (a.Kind) {
        case TKRingAnswerKind::Unknown: {
            // A copy for the log, taken before the reset empties the buffer.
            const std::string buf = FReader.Buffer();
            Log(errLog, "%s_%s Ch=%u DATA_%d=%s%s%s", "ERROR", "UNKNOWN", unsigned(static_cast<unsigned char>(a.StopByte)),
                int(a.UnknownCount), Head(buf, 30), "\r", StrToHex(Head(buf, 30)));
            ResetReceive();
            ClearAndWait("UNKNOWN");
            // A NAK behind stray bytes counts as a failed try. Other unknown bytes count no error,
            // and the command is simply sent again. The ClearAndWait inside HandleNak then falls
            // within the gap of the one above and adds no second cancel.
            if (a.StopByte == CKRingNak)
                HandleNak(h, orphan, a.UnknownCount);
            return;
        }
        case TKRingAnswerKind::Empty:
            // A notification without bytes counts as an error at most once in about three seconds,
            // as FLastCancel starts anew here and at each reset.
            if (MsSince(FLastCancel) > 3000) {
                IncErrTryCnt(Mode.SerialPort ? "DataReceive" : "CliSockRead", fmt::sprintf("ADD_InSend=%s State=%d Len=%d Lst=%d", BoolText(FInSendToKRing),
                                                         int(FData.State), 0, int(FCmdLst.size())));
                FLastCancel = now;
                ResetReceive();
                ClearAndWait("READNULL");
            }
            return;
        case TKRingAnswerKind::Incomplete:
            return;
        case TKRingAnswerKind::Nak:
            HandleNak(h, orphan, 0);
            return;
        case TKRingAnswerKind::Valid:
        case TKRingAnswerKind::SumError:
            break;
        }

        const size_t n = a.Length;
        FSumWait += uint32_t(rt);
        if (a.Kind == TKRingAnswerKind::Valid) {
            sumCheck = true;
            FErrCnt = 0;
            // Elapsed milliseconds since the command was sent, for a command that asked for the
            // response time.
            const std::string answer = FData.ResTim ? KRingResponseTimeAnswer(0, rt) : a.Text;
            if (h == 0 || h == CKRingSysHdl) {
                DeleteHead();
                SystemKommandos(h, answer);
            } else {
                Log(errLog,
                    Mode.SerialPort ? "%s_%u LEN=%d ChkSum=%s >%x< [%x/%x] %d%s%s%d%s"
                                    : "%s_%u LEN=%d SUM=%s >%x< [%x/%x] %d%s%s%d%s",
                    "KRING_From", h, int(n), "True", a.DevSum, a.SignedSum, a.UnsignedSum, rt, "ms",
                    rt > DelayMS ? ">" : "<", DelayMS, "ms");
                // A good answer ends the run of errors, so it takes four new ones until the next
                // fault report.
                if (FErrQCLCnt > 0 && Mode.SerialPort) {
                    // The serial link keeps no running state: the run of errors just ends.
                    FErrQCLCnt = 0;
                    PostState(0);
                    Log(errStat, "%s_%s_Off_%d: DATA_%d=%s", "TIMEOUT", "BROADCAST", SvrPort,
                        int(FReader.Buffer().size()), StrToHex(Head(FReader.Buffer(), 30)));
                } else if (FErrQCLCnt > 0) {
                    FErrQCLCnt = 0;
                    ComStateSet.Include(ComStateSet.Contains(rsReduTry) ? rsOnRedu : rsOnMain);
                    PostState();
                    Log(errStat, "%s_%s_OFF_%d: %s Len=%d Lst=%d", "TIMEOUT", "BROADCAST", SvrPort,
                        Head(FReader.Buffer(), 30), int(FReader.Buffer().size()), int(FCmdLst.size()));
                }
                FReceiveCnt += n;
                if (orphan)
                    Log(errLog, "%s_%u: client gone, answer dropped", "KRING_From", h);
                else if (h == MainHandle)
                    AddTerminal(answer, false);
                else
                    AddCliItm(KRingIdPart(FData.CmdHdl) + answer, h);
                DeleteHead();
            }
            ResetReceive();
            SendNxtCmdToKRing();
            return;
        }
        const std::string& buf = FReader.Buffer();
        // Up to and including the SUB. Without one, npos + 1 wraps to 0 and the text is empty.
        const std::string cut = buf.substr(0, buf.find(CKRingSub) + 1);
        const uint16_t cmdHdl = FData.CmdHdl;
        if (CheckMaxTryCount("ReceiveSum", fmt::sprintf("CMD=%s DATA_%d=%s .. %s [SUM=%x<>%x || %x]", l, int(n),
                                                        StrToHex(Head(cut, 10)), StrToHex(Tail10(cut, n)), a.DevSum,
                                                        a.SignedSum, a.UnsignedSum)))
            GiveUpAnswer(h, orphan, cmdHdl);
        // Unless the tries ran out, the command is still the head and is sent again once the quiet
        // time is over.
        ResetReceive();
        ClearAndWait("SumErr");
    } catch (const std::exception& e) {
        if (Mode.SerialPort)
            Log(errCrit, "%s_%s_%s [NUM=%d/%s]: %s", "EXCEPT", "InReceive", FReader.Buffer(), int(Chunk.size()),
                BoolText(sumCheck), e.what());
        else
            Log(errCrit, "%s_%s [NUMB=%d/%s]: %s", "EXCEPT", "InReceive", int(Chunk.size()), BoolText(sumCheck),
                e.what());
    }
}

// --- errors and watch ---

void TKRingEngine::IncErrTryCnt(std::string_view ID, std::string_view Msg)
{
    ++FErrQCLCnt;
    Log(errStat, "%s_%s: [Try=%d Lst=%d] %s", "ERROR", ID, FErrQCLCnt, int(FCmdLst.size()), Msg);
    // Reported at the fourth, eighth and twelfth error and so on, not at each one.
    if (FErrQCLCnt % 4 == 0) {
        const std::string& buf = FReader.Buffer();
        Log(Mode.SerialPort ? errCrit : errStat, "%s_%s_ON_%d: %s Len=%d Lst=%d", "TIMEOUT", "BROADCAST", SvrPort,
            Head(buf, 30), int(buf.size()), int(FCmdLst.size()));
        if (Mode.SerialPort)
            PostState(1);
        else
            PostState();
    }
}

bool TKRingEngine::CheckMaxTryCount(std::string_view ID, const std::string& Frm)
{
    const std::string msg = "ChkMaxTry_" + Frm;
    IncErrTryCnt(ID, msg);
    ErrMessage(errStat, "%s_%s", FIdent, msg);
    // With MaxRepeat = 3 the third, sixth and ninth error of a run give up; with 0 or less it
    // never does. True tells the caller that the head is already gone, so the error answer must
    // use values saved before the call.
    const bool giveUp = MaxRepeat > 0 && FErrQCLCnt % MaxRepeat == 0;
    if (giveUp) {
        if (!FCmdLst.empty()) {
            Log(errLog, "DelFromLst: %s", FCmdLst.front().Text);
            PopHead();
        }
        if (Mode.SerialPort)
            Log(errCrit, "%s_COM%d ERRCNT=%d", "CLOSE", FTransport.Port(), FErrQCLCnt);
        else
            Log(errCrit, "%s_%s/%d ERRCNT=%d", "CLOSE", FTransport.Address(), FTransport.Port(), FErrQCLCnt);
        FTransport.Close();
    }
    return giveUp;
}

void TKRingEngine::ClearAndWait(std::string_view Inf)
{
    const int64_t now = FClock.MonoMs();
    // Within 1500 ms of the last cancel nothing is sent and no state changes, the call is just
    // counted. Callers that need the link idle therefore call ResetReceive themselves.
    if (now - FLastWait <= 1500) {
        ++FClearWait;
        return;
    }
    ++FErrCnt;
    FLastWait = now;
    if (Mode.SerialPort) {
        Log(errCrit, "ClearAndWait_%s: Num=%d LST=%d ERR=%d", Inf, FClearWait, int(FCmdLst.size()), FErrCnt);
        FTransport.Flush();
    }
    if (FTransport.Connected()) {
        try {
            FTransport.Write(CpCanCr);
        } catch (const std::exception& e) {
            Log(errCrit, "%s_SENDBUF: %s->%s", "EXCEPT", "CAN", e.what());
        }
    }
    FData.State = stIdle;
    // Makes the link look silent for three seconds already, so the watch step's check for more
    // than three whole seconds is met after one more second instead of four.
    FData.DTLastAct = now - 3000;
    // The device gets this time to settle after the cancel; the send step holds back until then.
    FQuietUntil = now + CClearQuietMs;
    if (!Mode.SerialPort)
        Log(errStat, "ClearAndWait_%s: Num=%d LST=%d ERR=%d", Inf, FClearWait, int(FCmdLst.size()), FErrCnt);
    FReader.Reset();
}

void TKRingEngine::HandleDisconnect()
{
    // The queue is kept: a command that was on the bus is still the head and goes out again after
    // reconnecting.
    ResetReceive();
    IncErrTryCnt("DisConnect", "");
}

bool TKRingEngine::ChkRS232TimeOut()
{
    // True when a time-out or a missed deadline was dealt with. Without a connection this step
    // just tries to reconnect, and the queue waits.
    bool handled = false;
    if (!FTransport.Connected()) {
        FTransport.Reconnect();
    } else {
        const int64_t now = FClock.MonoMs();
        const int64_t sec = MsSince(FData.DTLastAct) / 1000;
        // Compares whole seconds: with a limit of 5 it fires from 6000 ms of silence on, as 5999
        // ms still gives 5.
        const bool timedOut = FData.State == stWait && sec > int64_t(FData.TOutSec) &&
                              (!Mode.TimeOutNeedsClient || FSink.ClientCount() > 0);
        // Past the grace, an answer that keeps coming must keep up with a part of the line's rate
        // (a silent one is the time-out's).
        const int64_t graceMs = int64_t(std::max<uint32_t>(CKRingCmdGraceSec, FData.TOutSec)) * 1000;
        const int64_t pastGrace = MsSince(FData.DTLastCmd) - graceMs;
        if (!timedOut && FData.State == stWait && pastGrace > 0 &&
            FCmdBytes * 1000 * CKRingCmdRateDiv < uint64_t(LineBytesPerSec) * uint64_t(pastGrace)) {
            FInReceive = false;
            EndHeadCommand("CmdDeadline", "Deadline");
            handled = true;
        } else if (timedOut) {
            FInReceive = false;
            const std::string& buf = FReader.Buffer();
            const TKRingHdl h = FCmdLst.empty() ? 0 : FCmdLst.front().Hdl;
            const bool orphan = !FCmdLst.empty() && FCmdLst.front().Orphan;
            const uint16_t cmdHdl = FData.CmdHdl;
            // Taken before CheckMaxTryCount, which may remove the last entry.
            const bool wasEmpty = FCmdLst.empty();
            if (CheckMaxTryCount("ChkRS232TmOut", fmt::sprintf("%d%s LST=%d DATA_%d=%s .. %s", sec, CSec,
                                                               int(FCmdLst.size()), int(buf.size()),
                                                               StrToHex(Head(buf, 10)), StrToHex(Tail10(buf, buf.size()))))) {
                if (!wasEmpty)
                    GiveUpAnswer(h, orphan, cmdHdl);
            } else if (orphan) {
                // Its client is gone: no repeat.
                Log(errLog, "DelFromLst: %s", FCmdLst.front().Text);
                PopHead();
            }
            // From here on the head may already be the next command. A reset is not repeated after
            // a time-out; the probe takes its place.
            if (!FCmdLst.empty() && Contains(LowerText(FCmdLst.front().Text), "sysreset")) {
                const std::string last = LowerText(FCmdLst.front().Text);
                FCmdLst.front().Text = std::string(CKRingProbe);
                Log(errLog, "%s_Replace=%s Last=%s", "ChkRS232TmOut", "sysreset", last);
                // Idle again, so the replacement goes out now.
                ResetReceive();
            } else if (!FCmdLst.empty()) {
                const std::string last = LowerText(FCmdLst.front().Text);
                ResetReceive();
                ClearAndWait("TmOut");
                // The timed-out command stays in the queue and the probe goes in front of it, so
                // the link is tried before the repeat. A probe that timed out is itself repeated,
                // so probes do not pile up.
                if (!Contains(last, CKRingProbe)) {
                    PushFront(std::string(CKRingProbe), MainHandle);
                    Log(errLog, "%s_Insert=%s Last=%s", "ChkRS232TmOut", CKRingProbe, last);
                }
            } else {
                ResetReceive();
                ClearAndWait("TmOut");
                PushFront(std::string(CKRingProbe), MainHandle);
                Log(errLog, "%s_Add: %s", "ChkRS232TmOut", CKRingProbe);
            }
            // Mostly this just asks for the wake-up at the end of the quiet time set above.
            SendNxtCmdToKRing();
            handled = true;
        } else if (now > FLastAuto) {
            const int64_t s2 = TakeAutoStep();
            const std::string& buf = FReader.Buffer();
            if (Mode.SerialPort)
                LogAutoMode(s2);
            else
                Log(errStat, "%s_%d: %s/%d CNT=%u LOGERR=%d [Data_%d=%s] Lst=%d/%d%s", "AutoMode", FSink.ClientCount(),
                    FTransport.Address(), FTransport.Port(), FTransmitCnt, FErrMsgToLog, int(buf.size()),
                    StrToHex(Head(buf, 30)), int(FCmdLst.size()), s2, CSec);
            if (!Mode.AutoQueuesPutMvi) {
                SendNxtCmdToKRing();
            } else if (PutMvi.size() > 2) {
                // Queued under handle 0, so the answer goes to SystemKommandos and not to a
                // client.
                CmdToLst(PutMvi, 0);
                Log(errLog, "PutMvi: %s", PutMvi);
            }
        } else if (sec > 3 && MsSince(FData.DTLastChk) / 1000 > 3) {
            FData.DTLastChk = now;
            SendNxtCmdToKRing();
        } else if (FData.State == stIdle && !FCmdLst.empty()) {
            SendNxtCmdToKRing();
        }
    }
    // Runs while the link is down too, so the host keeps hearing the state every two minutes.
    if (Mode.RepeatState && MsSince(FLastStatus) > 120000) {
        FLastStatus = FClock.MonoMs();
        PostState();
    }
    return handled;
}

int64_t TKRingEngine::TakeAutoStep()
{
    // FLastAuto holds when the next step is due, not when the last one ran. The result is how many
    // seconds late this one is; the next comes after AutoDiff plus 0 to 49 seconds.
    const int64_t secs = MsSince(FLastAuto) / 1000;
    FLastAuto = FClock.MonoMs() + (int64_t(AutoDiff) + int64_t(FRandom() % 50)) * 1000;
    return secs;
}

void TKRingEngine::LogAutoMode(int64_t Secs)
{
    const std::string& buf = FReader.Buffer();
    Log(errStat, "%s_%d: Port=%d/%d CD=%s CNT=%u LOGERR=%d [Data_%d=%s] Lst=%d/%d%s", "AutoMode", FSink.ClientCount(),
        FTransport.ValidPort(), FTransport.Port(), BoolText(FTransport.CarrierOn()), FTransmitCnt, FErrMsgToLog,
        int(buf.size()), StrToHex(Head(buf, 30)), int(FCmdLst.size()), Secs, CSec);
}

// --- time synchronisation ---

void TKRingEngine::SetTimeSync(int Value)
{
    // Values outside 0 to 4 are brought to the nearest end, so the type stays a valid index into
    // CTimePrefix.
    FTimeSyn.SynType = TTimeSync(std::clamp(Value, 0, 4));
    FTimeSyn.SynModem = FTimeSyn.SynType == tsPCSync;
    FTimeSyn.SynMin = 0;
}

void TKRingEngine::SetNewDay(bool Value)
{
    if (!Value)
        return;
    // SynMin is a minute of the day and has to go back to 0 at midnight. Left at 1380 (23:00), it
    // would hold back the next day's synchronisations, whose minutes start again from 0.
    FTimeSyn.SynMin = 0;
    Log(errStat, "RESET %s=%d LAST=%s", "TIMESYNC", int(FTimeSyn.SynType), LastTimeSync());
}

std::string TKRingEngine::LastTimeSync() const
{
    // Minutes as a fraction of a day: 90 / 1440 = 0.0625, shown as half past one.
    return TimeToStr(TDateTime(FTimeSyn.SynMin) / 1440.0, UserFormatSettings());
}

std::string TKRingEngine::TimeStatus() const { return fmt::sprintf("TIMESYNC=%s", LastTimeSync()); }

bool TKRingEngine::CheckTimeSync()
{
    if (FTimeSyn.SynType == tsOff)
        return false;
    const TDateTimeParts p = DecodeDateTime(FClock.Now());
    const int m = p.Hour * 60 + p.Min;
    const int gap = FTimeSyn.SynMin + CTimeSyncMin;
    // Example with an interval of 30 and the last one at minute 600: at 630 the gap is also 630,
    // so it is due, but with StrictTimeGap not before 660. The seconds 10 to 50 keep it off the
    // turn of the minute. PC synchronisation also gets a first one after more than 20 sends.
    const bool due = (m % CTimeSyncMin == 0 && (Mode.StrictTimeGap ? m > gap : m >= gap) && p.Sec >= 10 && p.Sec <= 50) ||
                     (FTimeSyn.SynModem && FSendCnt > 20);
    if (due) {
        // Asking has an effect: a true result notes the synchronisation as done, so the caller
        // must queue the time entry.
        FTimeSyn.SynMin = uint16_t(m);
        FTimeSyn.SynModem = false;
    }
    return due;
}

// The text of the time entry. Instead of sleeping until 30 ms before the next full second, the
// send step asks for a wake-up and stays idle; the wake-up sends the text of that second.
std::string TKRingEngine::TimeText(TDateTime Now, bool& Postponed)
{
    Postponed = false;
    const int64_t nowMs = DateTimeToUnixMSec(Now);
    const int64_t mono = FClock.MonoMs();
    std::string text;
    if (FTimeDue != 0) {
        const int64_t second = DateTimeToUnixMSec(FTimeSecond);
        // Another send attempt came before the time; the wait goes on with what is left of it.
        if (mono < FTimeDue) {
            Postponed = true;
            FClock.WakeAfter(uint32_t(FTimeDue - mono));
            return {};
        }
        FTimeDue = 0;
        // The prepared second is used only if it still lies ahead. If the wake-up came late, the
        // text is worked out anew below.
        if (nowMs < second)
            text = fmt::sprintf("%sDATE//=%s", CTimePrefix[FTimeSyn.SynType], TimeSyncDate(FTimeSecond));
    }
    if (text.empty()) {
        // Milliseconds to the next full second, 1 to 1000: a time ending in 250 gives 750, one
        // ending in 000 gives 1000. The double modulo keeps this right for times before 1970.
        const int64_t d = 1000 - ((nowMs % 1000) + 1000) % 1000;
        // Too close to the next second to name it in time, or exactly on one: the plain entry is
        // sent.
        if (d < CTimePreRun || d >= 1000)
            return "TIME";
        // Here the device is asked for its time instead of being given one, so no full second has
        // to be waited for.
        if (FTimeSyn.SynType == tsPCSync) {
            text = std::string(CTimePrefix[tsPCSync]) + "TM\xB0,!";
        } else if (d > CTimePreRun) {
            // With d = 750 and a lead of 30 ms, the wake-up is asked for in 720 ms and the text
            // will name the second that begins 30 ms after it.
            FTimeDue = mono + d - CTimePreRun;
            FTimeSecond = UnixMSecToDateTime(nowMs + d);
            Postponed = true;
            FClock.WakeAfter(uint32_t(d - CTimePreRun));
            return {};
        } else {
            // Exactly the lead time before the second: adding 40 ms passes the turn, so the text
            // names the second about to begin.
            text = fmt::sprintf("%sDATE//=%s", CTimePrefix[FTimeSyn.SynType], TimeSyncDate(AddMs(Now, 40)));
        }
    }
    Log(errStat, "%s: %s", "TIMESYNC", text);
    ErrMessage(errStat, "%s_%s: BEF=%s", FIdent, "TIMESYNC", text);
    return text;
}

void TKRingEngine::SystemKommandos(TKRingHdl Hdl, const std::string& Answer)
{
    const std::string text = Trim(Answer);
    // Only the answer to the time entry is a device time; any other system answer is logged.
    if (FTimeSyn.SynType == tsPCSync && Hdl == CKRingSysHdl) {
        const TDateTime dl = FClock.Now();
        const TDateTime db = MvSecondsToDateTime(std::string_view(text));
        ErrMessage(errStat, "%s_%s_%s: DTLOC=%s & DTLAN=%s", FIdent, "TIMESYNC", text, StampMs(dl), StampMs(db));
        // An answer that gives no date after the start of 2000 is reported but does not touch the
        // clock.
        if (db > EncodeDate(2000, 1, 1)) {
            // Positive when the device's clock is ahead of the PC's.
            FLastClockOffsetMs = DateTimeToUnixMSec(db) - DateTimeToUnixMSec(dl);
            const int64_t difMs = std::llabs(FLastClockOffsetMs);
            std::string msg;
            // The order decides the outcome: up to 150 ms the clock is left alone, then a handler
            // must exist, then the step must be within MaxClockStepMs. Only then is the clock
            // handler called, and its reply is reported.
            if (difMs <= 150)
                msg = fmt::sprintf("DIF=%dms", difMs);
            else if (!OnSetPCClock)
                msg = "NOTSET";
            else if (difMs > MaxClockStepMs)
                msg = "IMPLAUSIBLE";
            else
                msg = OnSetPCClock(db);
            if (Mode.SerialPort)
                ErrMessage(errStat, "%s_%s: Dif=%dms Msg=%s", FIdent, "TIMESYNC", difMs, msg);
            else
                ErrMessage(errStat, "%s_%s: DIF=%dms MSG=%s", FIdent, "TIMESYNC", difMs, msg);
        }
        return;
    }
    Log(errLog, "SYS-CMD: %s (HDL=%d)", Head(text, 30), Hdl);
}

} // namespace mv
