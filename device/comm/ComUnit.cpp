/*
 * Queues commands for a device, builds their frames and sends them one after another over the
 * link. The SendCommand variants put records into FSendLst; SendNxtCommand takes them from the
 * front and SendEntry turns each into a frame. FWaitForAnswer and FTransferInProgress hold the
 * queue back while an answer is due or arriving, and OnTimer moves it on when a wait has lasted
 * too long. The same tick asks for the next stream data, sends the heartbeat and carries a
 * shutdown to its end. Start frames and NTP replies bypass the queue. Work handed to the event
 * loop is guarded by FAlive, so it does nothing once the unit is gone.
 */
#include "ComUnit.h"

#include "MvCodec.h"
#include "MvNewFile.h"
#include "MvNovaStructEnums.h"

#include <fmt/printf.h>

#include <filesystem>
#include <fstream>

namespace mv {

namespace {

const char* TF(bool b) { return b ? "True" : "False"; }

// Fills only what the kinds of command share; text, ID, position and the Lua flag keep the
// defaults of TSendRec until the caller sets them.
TSendRec NewRec(TSendCmd typ, const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd)
{
    TSendRec r;
    r.Typ = typ;
    r.Info = name;
    r.Cmd = cmd;
    r.Priv = priv;
    r.ExtCmd = extCmd;
    return r;
}

bool ReadWholeFile(const std::string& fn, TBytes& out)
{
    // Opened at its end, so that tellg gives the size at once.
    std::ifstream in(std::filesystem::u8path(fn), std::ios::binary | std::ios::ate);
    if (!in) return false;
    // in one piece where the size is known (a parameter file may be tens of MiB); byte by byte otherwise
    const std::streamoff size = in.tellg();
    if (size >= 0 && in.seekg(0)) {
        out.resize(static_cast<size_t>(size));
        in.read(reinterpret_cast<char*>(out.data()), size);
        // The file may have become shorter since its size was taken: if 100 bytes were expected
        // and 80 came, only 80 are kept.
        out.resize(static_cast<size_t>(in.gcount()));
        if (in.bad()) return false;
        // A short read leaves the end and fail bits set; without clearing them the iterator below
        // would read nothing.
        in.clear();
    } else {
        in.clear();
        out.clear();
    }
    // Takes whatever lies behind the block already read, such as bytes appended meanwhile, or the
    // whole content when no size could be had.
    out.insert(out.end(), std::istreambuf_iterator<char>(in), {});
    return !in.bad();
}

bool WriteWholeFile(const std::string& fn, TByteSpan data)
{
    return ReplaceFileBytes(fn, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()), 0666);
}

} // namespace

TComUnit::TComUnit(TMvEventLoop& loop)
    : FLoop(loop), FAlive(std::make_shared<bool>(true))
{
    FLastCmd = FLoop.Now();
    // The tick every 100 ms does more than watch for timeouts: several queueing methods only
    // append to the list and rely on it to send.
    FTimer = std::make_unique<TMvTimer>(FLoop, 100, [this] { OnTimer(); });
    FFTPClient = NewComFtp();
    // The device family's default login; the password is the program's setting.
    FSSHUser = std::string(CNovaDefUser);
    FSSHPassword = GetNovaDefPassword();
}

TComUnit::~TComUnit()
{
    StopFTPSend();
    *FAlive = false;
    // Closures already handed to the loop test FAlive before they touch the unit, and a disabled
    // timer starts no further tick on a unit being destroyed.
    if (FTimer) FTimer->SetEnabled(false);
    SecureWipe(FSSHPassword);
}

void TComUnit::WriteLog(const std::string& text, bool toMemo) const
{
    if (OnLogCallBack) OnLogCallBack(this, text, toMemo);
}

void TComUnit::SetSSHUserPass(const std::string& user, const std::string& password)
{
    FSSHUser = user;
    // Assignment alone may leave the old password's characters in memory, so they are wiped first.
    SecureWipe(FSSHPassword);
    FSSHPassword = password;
}

// Runs proc on the loop after the delay, unless the unit is gone by then. The closure holds only a
// weak reference: lock fails once FAlive is released, and the flag itself is already false while
// the destructor is still running.
void TComUnit::Postponed(TMvProc proc, uint32_t delayMs)
{
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Postpone(
        [alive, p = std::move(proc)] {
            if (auto a = alive.lock(); a && *a && p) p();
        },
        delayMs);
}

// Carries the same guard as Postponed; delayMs counts only when postpone is set, otherwise the
// procedure is posted without a delay.
void TComUnit::PostToLoop(TMvProc proc, bool postpone, uint32_t delayMs)
{
    std::weak_ptr<bool> alive = FAlive;
    auto guarded = [alive, p = std::move(proc)] {
        if (auto a = alive.lock(); a && *a && p) p();
    };
    if (postpone)
        FLoop.Postpone(std::move(guarded), delayMs);
    else
        FLoop.Post(std::move(guarded));
}

// Switches at once on the loop's thread. From another thread the switch is posted, so the timer
// may still tick after this returns.
void TComUnit::SetTimerEnabled(bool on)
{
    if (!FTimer) return;
    if (FLoop.InLoopThread()) {
        FTimer->SetEnabled(on);
        return;
    }
    std::weak_ptr<bool> alive = FAlive;
    FLoop.Post([this, alive, on] {
        if (auto a = alive.lock(); a && *a && FTimer) FTimer->SetEnabled(on);
    });
}

// A snapshot of the head values for one frame. It does not advance FSeqCnt; SendNxtCommand does
// that after the entry has been handled.
TCcciHeadCtx TComUnit::HeadCtx() const
{
    TCcciHeadCtx c;
    c.Ver = FVer;
    c.Flags = CcciFlagWord(FtpActive(), FGZ, FTGZ);
    c.DevSN = FSN;
    c.SeqCnt = FSeqCnt;
    return c;
}

// Without a DisplayConnMessage handler nothing is shown and cb is not called, so no step that must
// happen may depend on cb.
void TComUnit::ShowError(const std::string& text, TThreadedMessageCallBack cb)
{
    if (DisplayConnMessage) DisplayConnMessage(text, mtError, std::move(cb), mbOK, mbOK);
}

void TComUnit::ClearStreamAndBuffer()
{
    // A frame given up here is given up in the link too, or the next answers would be read as
    // its missing bytes.
    if (std::exchange(FLinkPartial, false)) DropLinkFrame();
    FTransferInProgress = false;
    FWaitForAnswer = false;
}

// Unlike ClearStreamAndBuffer, this drops the link's frame even when none was marked as partly
// received.
void TComUnit::GiveUpAnswer()
{
    WriteLog("Answer given up");
    FLinkPartial = false;
    DropLinkFrame();
    FTransferInProgress = false;
    FWaitForAnswer = false;
}

void TComUnit::RestartStream()
{
    // Copied now because queueing the stop sets ObjHdl to 0, and ObjID could change before the
    // start is due.
    const uint32_t hdl = FStreamRec.ObjHdl, id = FStreamRec.ObjID;
    // The stop ends the binary stream too; the start brings it back beside the data object.
    const bool binary = FStreamRec.WithBinary;
    // Stop and start are queued two seconds apart. The stop also clears WithBinary, which is why
    // the start puts the saved value back first.
    Postponed([this, hdl] { SendCommand("CCC_STREAM_STOP", 4, 0, CExtCmdStop, hdl); }, 0);
    Postponed(
        [this, id, binary] {
            FStreamRec.WithBinary = binary;
            SendCommand("CCC_STREAM_START", 4, 0, 1, id);
        },
        2000);
}

// Marks a frame whose first bytes have come but not its last. The deadline lets
// CheckTransferTimeout end the wait if the rest stays away.
void TComUnit::LinkFrameBegun()
{
    FLinkPartial = true;
    FTransferInProgress = true;
    FTransferInProgressTime = FLoop.Now() + std::chrono::milliseconds(CTransferTimeoutMs);
}

void TComUnit::LinkFrameDone()
{
    // Evaluate takes the whole frame's head itself.
    if (std::exchange(FLinkPartial, false)) FTransferInProgress = false;
}

// With no transfer running, fewer bytes than a head are left in the stream until more arrive.
// During a transfer any amount is passed on, since it continues a frame whose head was already
// taken. When Evaluate returns false, the bytes gathered so far are discarded.
void TComUnit::ReadData(TBytes& stream)
{
    if (!FTransferInProgress && stream.size() < CCcciHeadSize) return;
    if (!Evaluate(stream)) stream.clear();
}

// ---------------------------------------------------------------------------------------------
// Send list

void TComUnit::AddSendRec(TSendRec rec, const std::string& logTail)
{
    // Logged before the push, because the record is moved from there. Nothing is sent here; that
    // is left to the caller or to the timer.
    WriteLog(fmt::sprintf("Liste -> Kommando hinzugefügt: %s CMD: %x Priv: %x ExtCmd: %x", rec.Info, rec.Cmd,
                          rec.Priv, rec.ExtCmd) +
             logTail);
    FSendLst.push_back(std::move(rec));
}

void TComUnit::SendCommand(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd)
{
    AddSendRec(NewRec(scDefault, name, cmd, priv, extCmd), "");
    SendNxtCommand();
}

void TComUnit::SendCommand(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                           const std::string& txt, bool lua)
{
    TSendRec r = NewRec(scWithTxt, name, cmd, priv, extCmd);
    r.txt = txt;
    r.LUA = lua;
    AddSendRec(std::move(r), "");
    SendNxtCommand();
}

// The output procedure travels with the record and enters FLuaOutputs only when the text was sent.
// A Lua text queued through SendCommand adds an empty one, so there is one entry for each Lua text
// sent.
void TComUnit::SendLuaCommand(const std::string& text, TScratchPadProc output)
{
    TSendRec r = NewRec(scWithTxt, "CCC_LUA_COMMAND", 6, 1, 0);
    r.txt = text;
    r.LUA = true;
    r.LuaOutput = std::move(output);
    AddSendRec(std::move(r), "");
    SendNxtCommand();
}

// Only queues; the next SendNxtCommand, often from the timer, sends it. The stream's state changes
// here already, at queueing and not at sending.
void TComUnit::SendCommand(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd, uint32_t id)
{
    TSendRec r = NewRec(scStream, name, cmd, priv, extCmd);
    r.ID = id;
    AddSendRec(std::move(r), fmt::sprintf(" ID: %u", id));
    // The binary stream runs beside the requested object; a restart must ask for that object.
    if (cmd == 4 && extCmd == 1 && id != CBinaryStreamObj) FStreamRec.ObjID = id;
    if (extCmd == CExtCmdStop) {
        // A request for the next data must not follow a stop, since the handle it would carry is
        // given up here.
        FNextStreamBool = false;
        FStreamRec.ObjHdl = 0;
        WriteLog("ObjectHandle auf 0 gesetzt");
        if (FStreamRec.WithBinary && FStreamRec.BinaryHdl != 0) {
            FStreamRec.WithBinary = false;
            // Zero means no binary stream, 1 one requested without a handle yet, and more a real
            // handle. With handle 7 a second stop for 7 is queued right behind the first; with 1
            // there is nothing to name, so the stop is only counted. The record goes straight to
            // AddSendRec, so this block is not entered again.
            if (FStreamRec.BinaryHdl > 1) {
                TSendRec b = NewRec(scStream, "CCC_STREAM_STOP", 4, 0, CExtCmdStop);
                b.ID = FStreamRec.BinaryHdl;
                AddSendRec(std::move(b), fmt::sprintf(" ID: %u", FStreamRec.BinaryHdl));
            } else {
                ++FBinaryStartsStopped;  // requested, its handle still to come
            }
            FStreamRec.BinaryHdl = 0;
        }
    }
}

// Only queues: the file is read and packed when its turn comes, so it must still exist then.
void TComUnit::SendCommandFile(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                               const std::string& fileName)
{
    TSendRec r = NewRec(scFile, name, cmd, priv, extCmd);
    r.txt = fileName;
    AddSendRec(std::move(r), "");
}

void TComUnit::SendCommandResume(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                                 const std::string& txt, uint32_t pos, bool lua)
{
    TSendRec r = NewRec(scFileResume, name, cmd, priv, extCmd);
    r.txt = txt;
    r.Pos = pos;
    r.LUA = lua;
    AddSendRec(std::move(r), fmt::sprintf(" Pos: %u", pos));
    // (a file asked for while an answer is awaited leaves after that answer)
    SendQueuedAfterAnswer();
}

void TComUnit::SendCommandCCCIFile(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                                   const std::string& targetName, const std::string& localFile)
{
    // txt is the path read on this side, while ccciFileName is the name the frame gives to the
    // device.
    TSendRec r = NewRec(scCCCIFile, name, cmd, priv, extCmd);
    r.txt = localFile;
    r.ccciFileName = targetName;
    AddSendRec(std::move(r), "");
}

// Sends from the front until an entry has to wait for its answer, a transfer is running, a send
// fails or the link is down. One call can therefore send several entries, for example stream
// requests, which do not set the wait flag.
void TComUnit::SendNxtCommand()
{
    WriteLog(fmt::sprintf("Before Next Command Cnt: %d Wait: %s inProg: %s", FSendLst.size(), TF(FWaitForAnswer),
                          TF(FTransferInProgress)));
    if (!IsConnected()) WriteLog("Before Next Command Not Connected");
    try {
        while (IsConnected() && !FSendLst.empty() && !FWaitForAnswer &&
               (!FTransferInProgress || CheckTransferTimeout())) {
            // Taken out of the list before sending, because SendEntry can change the list: a
            // session stop clears it, and a parameter file sent by FTP queues its follow-up
            // command and calls this method again.
            const TSendRec rec = std::move(FSendLst.front());
            FSendLst.pop_front();
            WriteLog(fmt::sprintf("Liste -> Kommando wird abgearbeitet: %s CMD: %x Priv: %x ExtCmd: %x SLCnt: %d",
                                  rec.Info, rec.Cmd, rec.Priv, rec.ExtCmd, FSendLst.size()));
            FLastCmd = FLoop.Now();
            const bool ok = SendEntry(rec);
            ++FFramesSent;
            // Lua texts do not use up a sequence number: with the counter at 5, a Lua text and the
            // command behind it both carry 5. A failed entry still counts, and it is not put back
            // into the list.
            if (!rec.LUA) ++FSeqCnt;
            if (!ok) break;
        }
    } catch (const std::exception& e) {
        WriteLog(std::string("SendNxtCommand: ") + e.what());
        // With the timer off, an entry that throws does not start the queue again on every tick.
        SetTimerEnabled(false);
    }
}

// Builds and sends the frame for one record. Each kind decides for itself whether FWaitForAnswer
// is set, and so whether the next entry may leave at once. False ends the loop in SendNxtCommand.
bool TComUnit::SendEntry(const TSendRec& rec)
{
    TCcciHeadCtx ctx = HeadCtx();
    // The device answers a parameter request by FTP only when the frame asks for it.
    if (rec.Cmd == 3 && !SetupByFtp()) ctx.Flags &= uint16_t(~CCcciFlagFTP);
    const uint16_t flags = ctx.Flags;
    switch (rec.Typ) {
    case scDefault: {
        const TBytes frame = BuildHeadFrame(ctx, rec.Cmd, rec.Priv, rec.ExtCmd);
        FWaitForAnswer = true;
        WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x NAK: %x Seq: %u", rec.Info, rec.Cmd, rec.Priv,
                              rec.ExtCmd, flags, ctx.SeqCnt));
        const bool ok = SendCommandStream(frame, false);
        // A stop of this kind ends the session, so no answer is awaited and whatever is queued
        // behind it is dropped. Stream stops are of kind scStream and leave the list alone.
        if (rec.ExtCmd == CExtCmdStop) {
            WriteLog(fmt::sprintf("Liste gecleart %d", FSendLst.size()));
            FWaitForAnswer = false;
            FSendLst.clear();
        }
        return ok;
    }
    case scWithTxt:
    case scFileResume: {
        if (rec.LUA) {
            TBytes frame = BuildTextFrame(ctx, rec.Cmd, rec.Priv, rec.ExtCmd, Utf8ToAnsi(rec.txt), FisSSHCon);
            FWaitForAnswer = true;
            FSuccess = true;
            // Lua texts may carry logins: never into the log.
            WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x FTPNACK: %x Seq: %u AddData: %s", rec.Info,
                                  rec.Cmd, rec.Priv, rec.ExtCmd, flags, ctx.SeqCnt, "###"));
            const bool ok = SendCommandStream(frame, true);
            // The frame holds the Lua text in the clear, so it is wiped once the send has
            // returned.
            SecureWipe(frame);
            if (ok) FLuaOutputs.push_back(rec.LuaOutput);
            return ok;
        }
        const auto frame = BuildNameFrame(ctx, rec.Cmd, rec.Priv, rec.ExtCmd, Utf8ToAnsi(rec.txt),
                                          rec.Typ == scFileResume ? rec.Pos : 0);
        // Tested before the wait flag is set: a dropped command gets no answer, and waiting for
        // one would hold up the queue.
        if (!frame) {
            WriteLog(fmt::sprintf("Name too long for the frame, command dropped: %s %s", rec.Info, rec.txt), true);
            return false;
        }
        FWaitForAnswer = true;
        FFileName = rec.txt;
        FFilePos = rec.Typ == scFileResume ? rec.Pos : 0;
        // These two requests bring a file back. ExpectFileAnswer sets the folder for it, and
        // FFileAnswerOut lets CancelFileAnswers know that an answer is already on its way.
        if (rec.Cmd == 5 && (rec.ExtCmd == 1 || rec.ExtCmd == 17)) {
            ExpectFileAnswer(rec.ExtCmd == 1 ? RecDir : EvtDir);
            FFileAnswerOut = true;
        }
        WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x FTPNACK: %x Seq: %u AddData: %s", rec.Info,
                              rec.Cmd, rec.Priv, rec.ExtCmd, flags, ctx.SeqCnt, rec.txt));
        return SendCommandStream(*frame, false);
    }
    case scStream: {
        const TBytes frame = BuildObjFrame(ctx, rec.Cmd, rec.Priv, rec.ExtCmd, rec.ID);
        // Only the stop waits for its answer; a start or a request for the next data lets the
        // queue go on.
        if (rec.ExtCmd == CExtCmdStop) FWaitForAnswer = true;
        WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x NAK: %x Seq: %u AddData: %x", rec.Info, rec.Cmd,
                              rec.Priv, rec.ExtCmd, flags, ctx.SeqCnt, rec.ID));
        return SendCommandStream(frame, false);
    }
    case scFile:
        return SendFileEntry(rec);
    case scCCCIFile: {
        FWaitForAnswer = false;
        WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x NAK: %x Seq: %u", rec.Info, rec.Cmd, rec.Priv,
                              rec.ExtCmd, flags, ctx.SeqCnt));
        TBytes content;
        if (!ReadWholeFile(rec.txt, content)) {
            WriteLog("Cannot read file " + rec.txt, true);
            return false;
        }
        const auto frame = BuildNamedFileFrame(ctx, rec.Cmd, rec.Priv, rec.ExtCmd, Utf8ToAnsi(rec.ccciFileName), content);
        if (!frame) {
            WriteLog("Target name too long for the frame: " + rec.ccciFileName, true);
            return false;
        }
        return SendCommandStream(*frame, false);
    }
    }
    return false;
}

// Sends a parameter file packed as an archive, packed with gzip or as it is; FTGZ wins when both
// flags are set. By FTP the file goes first and a command naming it follows, otherwise its content
// travels inside the frame. A failed packing or upload is reported through SendParaDone.
bool TComUnit::SendFileEntry(const TSendRec& rec)
{
    TCcciHeadCtx ctx = HeadCtx();
    if (!SetupByFtp()) ctx.Flags &= uint16_t(~CCcciFlagFTP);
    FWaitForAnswer = false;
    WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x NAK: %x Seq: %u", rec.Info, rec.Cmd, rec.Priv,
                          rec.ExtCmd, ctx.Flags, ctx.SeqCnt));
    std::string fn = rec.txt;
    if (FTGZ) {
        fn = TarFile(fn);
        if (fn.empty()) {
            WriteLog("Packing failed: " + rec.txt, true);
            if (SendParaDone) SendParaDone(this, false);
            return false;
        }
    } else if (FGZ) {
        WriteLog("Before Zip");
        TBytes raw, packed;
        // The packed file lies beside the source with its extension replaced: para.xml becomes
        // para.gz, and an existing para.gz is replaced.
        const std::string gz = PathUtf8(std::filesystem::u8path(fn).replace_extension(".gz"));
        if (!ReadWholeFile(fn, raw) || !ZipBytes(raw, packed) || !WriteWholeFile(gz, packed)) {
            WriteLog("Packing failed: " + rec.txt, true);
            if (SendParaDone) SendParaDone(this, false);
            return false;
        }
        fn = gz;
        WriteLog("After Zip " + fn);
    }
    WriteLog("Sending File " + fn);
    if (SetupByFtp()) {
        // The device is told to take the file only when all of it arrived.
        if (!SendFTPFile(fn, "/ramdrive0/ccci")) {
            if (SendParaDone) SendParaDone(this, false);
            return false;
        }
        // The command carries only the base name, as the file was uploaded into a fixed folder.
        // The call may send it at once, while the outer SendNxtCommand is still busy with this
        // entry.
        SendCommand("CCC_SETUP_WR", 3, 1, 3, PathUtf8(std::filesystem::u8path(fn).filename()), false);
        return true;
    }
    WriteLog("Before Send");
    TBytes content;
    if (!ReadWholeFile(fn, content)) {
        WriteLog("Cannot read file " + fn, true);
        return false;
    }
    const TBytes frame = BuildFileFrame(ctx, rec.Cmd, rec.Priv, rec.ExtCmd, content);
    // Progress begins with the size of the whole frame, head included, and the end is reported
    // whether or not the send succeeded.
    WorkEvent(wmWrite, static_cast<int64_t>(frame.size()), WorkBegin);
    const bool ok = SendCommandStream(frame, false);
    WorkEvent(wmWrite, 0, WorkEnd);
    WriteLog("After Send");
    return ok;
}

// Sends the login directly, past the queue, and leaves the wait flag and the sequence counter
// alone. False means nothing was sent, or the link refused the frame.
bool TComUnit::SendStartCommand(uint8_t method, const std::string& user, const std::string& secret)
{
    const TCcciHeadCtx ctx = HeadCtx();
    if (method == 1) WriteLog(fmt::sprintf("Sending Auth with User: %s and Ticket %s", user, "###"));
    // The frame carries Windows-1252 text; a name with other letters could not arrive as the user
    // typed it.
    if (!IsAnsiText(user)) {
        WriteLog("User name not sent: letters outside Windows-1252", true);
        return false;
    }
    std::string ansiSecret = Utf8ToAnsi(secret);
    auto frame = BuildStartFrame(ctx, method, Utf8ToAnsi(user), ansiSecret);
    // The converted secret is wiped before the frame is tested, so the early return leaves no copy
    // of it behind; the frame is wiped after sending.
    SecureWipe(ansiSecret);
    if (!frame) {
        WriteLog("Login does not fit the start frame", true);
        return false;
    }
    WriteLog(fmt::sprintf("Sending ccc_start_s CMD: %x | Priv: %x | ExtCmd: %x | Method: %d | NAK: %x | Ver: %d | "
                          "Seq: %u | Size: %d",
                          1, 0, 0, method, ctx.Flags, ctx.Ver, ctx.SeqCnt, frame->size()));
    const bool ok = SendCommandStream(*frame, false);
    SecureWipe(*frame);
    return ok;
}

// Answers past the queue with exactly 48 bytes of NTP packet. Setting FLastCmd also puts off the
// heartbeat, and the sequence counter stays as it is.
bool TComUnit::SendNTPReply(std::span<const uint8_t, 48> packet)
{
    const TCcciHeadCtx ctx = HeadCtx();
    const TBytes frame = BuildNtpReply(ctx, packet);
    FLastCmd = FLoop.Now();
    FWaitForAnswer = false;
    WriteLog(fmt::sprintf("Sending %s CMD: %x Priv: %x ExtCmd: %x NAK: %x", "CCC_TUNNEL_NTP_REPLY", 9, 1, 3, ctx.Flags));
    return SendCommandStream(frame, false);
}

// ---------------------------------------------------------------------------------------------
// Timer, shutdown, failures

void TComUnit::ManualTimer()
{
    if (IsTimerActive()) OnTimer();
}

// Each tick takes only the first branch that applies, so the order is the priority: a late
// transfer comes before new stream data, that before queued commands, and the heartbeat is reached
// only when none of these has work.
void TComUnit::OnTimer()
{
    const bool connected = IsConnected();
    const bool transferLate = CheckTransferTimeout();
    const TMvTime now = FLoop.Now();

    if (FShutDownWithTimer) {
        FShutDownWithTimer = false;
        ShutDown();
    } else if (FTransferInProgress && transferLate) {
        if (FStreamRec.Active) {
            // The dead answer goes first: left in progress it would restart the stream on every
            // tick, and the stop would wait behind it.
            ClearStreamAndBuffer();
            StreamErrorsSearch();
        } else {
            WriteLog("No Communication within Transfer time!");
            ClearStreamAndBuffer();
            FFileAnswerOut = FDropFileAnswer = false;
        }
    } else if (FNextStreamBool && now > FNextStreamDT) {
        FNextStreamBool = false;
        SendCommand("CCC_STREAM_GET_NXT", 4, 0, 2, FStreamRec.ObjHdl);
    } else if (!FWaitForAnswer && !FSendLst.empty() && (!FTransferInProgress || transferLate)) {
        WriteLog(fmt::sprintf("tmr: Send Next / %d", FSendLst.size()));
        SendNxtCommand();
    } else if (connected && !FSendLst.empty() && MvSecondsBetween(FLastCmd, now) > 10) {
        // A queued command has waited more than ten seconds since the last send, so the missing
        // answer is no longer waited for. A transfer still within its time keeps holding the queue
        // back.
        WriteLog("NextCmdTmout");
        FWaitForAnswer = false;
        // Needs an empty list and more than 22 seconds since the last send. Sending it renews
        // FLastCmd, so the next one is as far away again.
        SendNxtCommand();
    } else if (connected && !FShutDown && FSendLst.empty() && MvSecondsBetween(FLastCmd, now) > 22 &&
               (!FTransferInProgress || transferLate) && !FHeartBeatDisabled) {
        WriteLog("Heartbeat");
        SendCommand("CCC_IDENTIFY_BASIC", 2, 0, 0);
    } else if (!FWaitForAnswer && FShutDown) {
        // Until FShutdownTime the last commands may still leave; after that the shutdown goes on
        // even if some remain.
        if ((!FSendLst.empty() || SendQueueActive) && now <= FShutdownTime) return;
        WriteLog("ShutdownHandling");
        if (connected) {
            SetTimerEnabled(false);
            CloseConnection(true);
        } else if (ShutDownComplete) {
            OnLogCallBack = nullptr;
            // Moved out and cleared before the call, so one callback is not run twice.
            TShutDownComplete sd = std::move(ShutDownComplete);
            ShutDownComplete = nullptr;
            sd(this);
        } else {
            FShutDown = false;
        }
    }
}

// Removes the file requests not yet sent; one already sent cannot be recalled, so its answer is
// marked to be dropped. With two queued and one on its way, two are erased and FDropFileAnswer
// becomes true.
void TComUnit::CancelFileAnswers()
{
    const size_t before = FSendLst.size();
    FSendLst.erase(std::remove_if(FSendLst.begin(), FSendLst.end(),
                                  [](const TSendRec& r) {
                                      return r.Cmd == 5 && (r.ExtCmd == 1 || r.ExtCmd == 17) && !r.LUA;
                                  }),
                   FSendLst.end());
    FDropFileAnswer = FFileAnswerOut;
    WriteLog(fmt::format("Download cancelled: {} requests unsent, answer on its way dropped: {}",
                         before - FSendLst.size(), TF(FDropFileAnswer)));
}

// True while a file request is either sent and unanswered or still queued.
bool TComUnit::FileAnswerOwed() const
{
    return FFileAnswerOut || std::any_of(FSendLst.begin(), FSendLst.end(), [](const TSendRec& r) {
               return r.Cmd == 5 && (r.ExtCmd == 1 || r.ExtCmd == 17) && !r.LUA;
           });
}

// Empties the send list and returns false in every case; both arguments are ignored, and a command
// already sent is not affected.
bool TComUnit::AbortExchange(TProc, bool)
{
    FSendLst.clear();
    return false;
}

void TComUnit::ShutDown(TShutDownComplete sd)
{
    // A call without a callback, like the one from OnTimer, keeps the callback given earlier.
    if (sd) ShutDownComplete = std::move(sd);
    FShutdownTime = FLoop.Now() + std::chrono::milliseconds(5000);
    FShutDown = true;
    const bool connected = IsConnected();
    WriteLog(fmt::sprintf("ComUnit: ShutDown Start - Connected: %s", TF(connected)));
    // A cancelled file still arriving would hold the session's end until its last byte.
    if (connected && FDropFileAnswer) {
        WriteLog("ComUnit: ShutDown while a cancelled file arrives: link closed");
        FSendLst.clear();
        SetTimerEnabled(false);
        CloseConnection(true);
        return;
    }
    if (connected && IsTimerActive()) {
        // Old commands go first, so only the closing ones remain. The session stop must be queued
        // last, since sending it clears the list and would drop the tunnel and stream stops behind
        // it.
        FSendLst.clear();
        if (FNTPTunnelActive) SendCommand("CCC_TUNNEL_NTP_CLOSE", 9, 1, 1);
        if (FStreamRec.ObjHdl > 1) SendCommand("CCC_STREAM_STOP", 4, 0, CExtCmdStop, FStreamRec.ObjHdl);
        SendCommand("CCC_SESSION_STP", 1, 0, CExtCmdStop);
    } else if (ShutDownComplete) {
        OnLogCallBack = nullptr;
        TShutDownComplete done = std::move(ShutDownComplete);
        ShutDownComplete = nullptr;
        // Postponed, so the caller's ShutDown returns before its callback runs, even when there
        // was no link to close.
        Postponed([this, done] { done(this); });
    }
}

void TComUnit::ThreadException(const std::string& message)
{
    WriteLog("ThreadExcept " + message);
    DoDisconnect(false);
    SetTimerEnabled(false);
    if (DisplayConnMessage) {
        // The message may be answered after the unit is gone, so its callback checks FAlive before
        // it uses the unit.
        std::weak_ptr<bool> alive = FAlive;
        DisplayConnMessage(SLinkLost, mtError,
                           [this, alive](TSender, TModalResult r) {
                               if (auto a = alive.lock(); a && *a) AfterConDisp(r);
                           },
                           mbOK, mbOK);
        // The window's procedure belongs on its own thread.
        if (ClearWork) {
            if (FLoop.InLoopThread())
                ClearWork();
            else
                Postponed([this] {
                    if (ClearWork) ClearWork();
                });
        }
    } else {
        // With no handler to show a message there is no answer to wait for, so the follow-up runs
        // directly.
        AfterConDisp(mrNone);
    }
}

// Reports the lost link and then asks for the close, in that order. Off the loop's thread both are
// postponed, and each handler is tested again when it runs, since it may have been removed by
// then.
void TComUnit::AfterConDisp(TModalResult)
{
    FTHreadExcept = true;
    auto closeRequest = [this] {
        if (!RequestClose) return;
        WriteLog("Request Close");
        RequestClose(this);
    };
    if (FLoop.InLoopThread()) {
        if (ThreadExceptCallBack) ThreadExceptCallBack(this);
        closeRequest();
        return;
    }
    if (ThreadExceptCallBack)
        Postponed([this] {
            if (ThreadExceptCallBack) ThreadExceptCallBack(this);
        });
    if (RequestClose) Postponed(closeRequest);
}

} // namespace mv
