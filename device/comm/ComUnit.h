// The communication unit: one device window's connection to one Nova device. It owns the
// send list, the state of the answer being received, the live-stream state and a 100 ms
// timer that drives sending, time-outs, the heartbeat and the orderly shutdown. The link
// itself (TCP, SSH, serial) is a subclass that implements the transport operations; every
// result reaches the window through the callbacks it sets, each called only when set.
//
// Threads: everything runs on the loop's thread, except `ThreadException` (read thread).
#pragma once

#include "CcciFrame.h"
#include "NovaComTypes.h"

#include "MvEventLoop.h"
#include "MvFileNames.h"
#include "MvNewFile.h"
#include "MvNovaStructClasses.h"

#include <atomic>
#include <chrono>
#include <functional>
#include <deque>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <unordered_map>
#include <unordered_set>
#include <utility>
#include <vector>

namespace mv {

// One entry of the send list.
struct TSendRec {
    TSendCmd Typ = scDefault;
    std::string Info;          // command name, for the log only
    uint8_t Cmd = 0;
    uint8_t Priv = 0;
    uint16_t ExtCmd = 0;
    uint32_t ID = 0;           // object identifier or stream handle (scStream)
    std::string txt;           // name, Lua text or local file name (UTF-8)
    std::string ccciFileName;  // target name on the device (scCCCIFile)
    uint32_t Pos = 0;          // resume position (scFileResume)
    bool LUA = false;
    TScratchPadProc LuaOutput;  // takes this Lua command's own answer, when set
};

// File transfer by FTP; the unit owns one and connects it only for an operation. Paths on the
// device are absolute ("/ramdrive0/ccci/x"; "flashdrive0/..." is taken from the root too).
class TComFtp {
public:
    virtual ~TComFtp() = default;
    // Server of the next operations.
    virtual void SetServer(const std::string& host, uint16_t port) {}
    // True only when all of the file, exactly the size the server reports, arrived.
    virtual bool GetFile(const std::string& devicePath, TBytes& out) = 0;
    // With `resume` an existing local file is continued from its length (REST), else written anew.
    virtual bool GetFile(const std::string& devicePath, const std::string& localFile, bool resume) = 0;
    // True when the server then holds the local size.
    virtual bool SendFile(const std::string& localFile, const std::string& deviceFolder) = 0;
    virtual std::string LastError() const { return {}; }
    // Gives the running transfer up at once (any thread).
    virtual void Abort() {}
    // Deletes a device file (what a given-up upload left); not given up by `Cancelled`.
    virtual bool DeleteFile(const std::string& devicePath) { return false; }
    // Asked while a transfer runs (on the thread that runs it): true gives it up.
    std::function<bool()> Cancelled;
    // Bytes moved so far by the running transfer.
    std::function<void(int64_t done)> OnWork;
    // A download's bytes to move, once known.
    std::function<void(int64_t size)> OnBegin;
};

// The FTP client of the program (libcurl).
std::unique_ptr<TComFtp> NewComFtp();

// The payload of a large file answer, written to a file of its own as it arrived instead of
// being held in memory. The file goes with the object unless it was moved into place.
class TNewFile;

// A download continued in place: `append` writes the rest to the end of the local part `target`
// (a regular file of one name, opened without following a link, that still holds `localBytes`).
// On any failure the local part is cut back to that length. Forced to disk as `force` says; else
// counted for ForceUnforcedCommits. False with errno set.
bool ContinueInPlace(const std::string& target, uint64_t localBytes, const std::function<bool(int fd)>& append,
                     TNewFileForce force);

// Bytes free for this user on the file system of `folder` (or of its nearest existing parent);
// nullopt when that cannot be learnt.
std::optional<uint64_t> FreeDiskBytes(const std::string& folder);
// The length of the regular file `path` (a link counts as what it names, unless `noFollow`), from
// one question to the file system; nullopt when no regular file is there.
std::optional<uint64_t> RegularFileBytes(const std::string& path, bool noFollow = false);

// The free room of a download's folder, asked of the disk at most once a second: between two
// askings it is the last figure less what was let in since. A file that the estimate would not
// hold is decided on a fresh figure, so a file is never passed over on an old one.
class TDiskRoom {
public:
    // Whether `need` more bytes fit `folder`; when not, `free` is the fresh figure that says so.
    // Room that cannot be learnt does not stop a file. `unwritten` bytes granted before but not
    // yet on the disk are taken from a fresh figure.
    bool Fits(const std::string& folder, uint64_t need, uint64_t& free, uint64_t unwritten = 0);
    void Forget() { FKnown = false; }
    // Where the figure comes from (tests give a disk of their own).
    std::function<std::optional<uint64_t>(const std::string&)> Ask = FreeDiskBytes;

private:
    std::string FFolder;
    uint64_t FLeft = 0;
    bool FKnown = false;
    std::chrono::steady_clock::time_point FAt;
};
// A download's look for local copies: each folder is read once, and a name it did not hold is
// known to have no copy without asking the disk (a queue of 1,000 new files asks once, not once a
// file). A name the download looked for before, or one of a folder that could not be read, is
// asked of the disk as RegularFileBytes does. A copy another program puts into the folder during
// the download is not seen: that file is fetched whole, as if it were not there.
class TFolderListing {
public:
    std::optional<uint64_t> RegularFileBytes(const std::string& path);
    void Forget() { FFolders.clear(); }

private:
    struct TFolder {
        bool Read = false;
        std::unordered_set<std::string> Names;  // listed, and looked for since
    };
    std::unordered_map<std::string, TFolder> FFolders;
};
// "300 MB" / "512 Bytes": a size as the user is told it.
std::string DiskSizeText(uint64_t bytes);
// A file that does not fit its folder, as the user is told it.
std::string NoRoomText(const std::string& name, uint64_t size, uint64_t free, const std::string& folder);
// A downloaded file `file` that could not be stored (errno `err`), as the user is told it: no room,
// not a file, not a folder, no permission, or the system's words.
std::string DownloadFailureText(const std::string& file, int err);

// A downloaded record or event file is not forced to disk file by file, as a large one arriving
// in a file of its own never was: the device keeps the original, and a copy that a crash of the
// PC left short is continued by the next download. Forcing each of 1,000 small files made the
// queue wait on the disk for most of its time.
inline constexpr TNewFileForce CDownloadForce = TNewFileForce::No;

class TAnswerFile {
public:
    // `err`: the errno of what failed (a file not made, a write), 0 when not known.
    TAnswerFile(std::string path, uint64_t size, bool failed, bool noRoom = false, int err = 0)
        : FPath(std::move(path)), FSize(size), FFailed(failed), FNoRoom(noRoom), FErr(err) {}
    ~TAnswerFile();
    TAnswerFile(const TAnswerFile&) = delete;
    TAnswerFile& operator=(const TAnswerFile&) = delete;

    // A new empty file in `folder` (the system's temporary folder when empty), opened for
    // writing; -1 when none could be made.
    static int Create(const std::string& folder, std::string& path);
    // Writes all of `bytes` to a file made by `Create`.
    static bool Append(int fd, TByteSpan bytes);
    const std::string& Path() const { return FPath; }
    uint64_t Size() const { return FSize; }
    // Not all of the payload reached the file.
    bool Failed() const { return FFailed; }
    // Not written at all: the disk had no room for it when it began.
    bool NoRoom() const { return FNoRoom; }
    // The payload becomes `target` (replacing it); false with errno set.
    bool MoveTo(const std::string& target);
    // The payload continues `target`, which holds `localBytes` (ContinueInPlace); false with errno set.
    bool AppendTo(const std::string& target, uint64_t localBytes);
    // The whole frame in memory: `head` followed by the payload.
    bool Load(TByteSpan head, TBytes& frame) const;

private:
    std::string FPath;
    uint64_t FSize = 0;
    bool FFailed = false;
    bool FNoRoom = false;
    int FErr = 0;
};

// Desktop services that the core cannot reach itself (opening a file with its program, a beep).
struct TComShell {
    std::function<void(const std::string& file)> OpenFile;
    std::function<void()> Beep;
};

class TComUnit {
public:
    explicit TComUnit(TMvEventLoop& loop);
    virtual ~TComUnit();
    TComUnit(const TComUnit&) = delete;
    TComUnit& operator=(const TComUnit&) = delete;

    // ---- Transport operations (the link subclasses implement them) ----
    // Forgets the answer being received; the links' overrides call this one.
    virtual void ClearStreamAndBuffer();
    virtual void CloseConnection(bool orderly) = 0;
    virtual void WorkEvent(TWorkMode mode, int64_t count, TWorkStatus status) {}
    // One received frame (or the start of one) on the loop's thread.
    virtual void ReadData(TBytes& stream);
    // Writes one complete frame; `isLua` marks a Lua command. False: not accepted.
    virtual bool SendCommandStream(const TBytes& frame, bool isLua) = 0;
    virtual void ReConnect() {}
    virtual bool IsConnected() const = 0;
    virtual void DoDisconnect(bool notifyPeer) = 0;
    // Recovers a stalled live-value stream.
    virtual void StreamErrorsSearch() {}
    // An answer that stopped coming is given up: what the link holds of it (also bytes short of a
    // frame's head) is dropped, and the next command no longer waits for it.
    void GiveUpAnswer();
    // The link holds the head of a frame that one read did not complete: an answer is being
    // received, and the transfer time-out watches it. Loop thread, in line with the frames.
    void LinkFrameBegun();
    // That frame came whole (also one the link answered itself).
    void LinkFrameDone();

    // ---- Send list ----
    void SendCommand(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd);
    void SendCommand(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd, const std::string& txt,
                     bool lua);
    void SendCommand(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd, uint32_t id);
    void SendCommandFile(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                         const std::string& fileName);
    void SendCommandResume(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                           const std::string& txt, uint32_t pos, bool lua);
    // A Lua command whose answer pieces go to `output` alone, however other Lua commands
    // (the unit's own included) are queued around it.
    void SendLuaCommand(const std::string& text, TScratchPadProc output);
    void SendCommandCCCIFile(const std::string& name, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                             const std::string& targetName, const std::string& localFile);
    void SendNxtCommand();
    size_t CountSendLst() const { return FSendLst.size(); }
    const std::deque<TSendRec>& SendList() const { return FSendLst; }
    // 160-byte session start, sent directly (not queued). Method 0 password, 1 ticket.
    bool SendStartCommand(uint8_t method, const std::string& user, const std::string& secret);
    // NTP reply around a 48-byte packet, sent directly.
    bool SendNTPReply(std::span<const uint8_t, 48> packet);

    // ---- Answers ----
    // Consumes complete frames from the front of `stream` and dispatches them; a frame not yet
    // complete stays in it for the next call. False: the stream must be dropped (a NAK that
    // ended a transfer, an unknown command group, or an impossible frame size).
    bool Evaluate(TBytes& stream);
    // The same for one answer whose payload lies in a file: a record or event file is moved
    // into place from there; any other answer is read into memory and evaluated as above.
    bool EvaluateAnswerFile(TByteSpan head, TAnswerFile& payload);
    void NAKerrorCB(TModalResult result);
    // A device time stamp with the summer-time flag worked out from the device's rules and
    // moved into the device's local time.
    tmStamp_t CorrectUTCtoLocal(const tmStamp_t& ts) const;

    // The error output of the Lua answer that is ending (UTF-8, without its line ends): read it
    // in `OnFlashDone` or a Lua command's own handler.
    std::string LuaErrorText() const;
    // The last file answer found no room on the disk and was passed over; asking clears it.
    // `noSlot` (when given) tells whether it was no free file slot (inode) rather than no bytes.
    bool TakeNoRoom(bool* noSlot = nullptr)
    {
        StoreArrived();
        if (noSlot) *noSlot = FLastNoRoom && FLastNoSlots;
        FLastNoSlots = false;
        return std::exchange(FLastNoRoom, false);
    }
    // The length of the file a queued download stored last, when the unit wrote it itself (so
    // the queue need not ask the disk); asking clears it.
    std::optional<uint64_t> TakeStoredBytes()
    {
        StoreArrived();
        return std::exchange(FLastStored, std::nullopt);
    }
    // A queued download's file that arrived whole is written only once the queue's next request
    // has left (the disk's work then runs beside the device's); asking for the file's result
    // above, or the end of its answer's handling, writes it.
    void StoreArrived();

    // A download the user cancelled: the files still queued are not asked for, and the file asked
    // for last is not stored when its answer comes (nothing of it lands under its name). A
    // shut-down while that answer still arrives closes the link at once.
    void CancelFileAnswers();
    bool DroppingFileAnswer() const { return FDropFileAnswer; }
    // A request has left (or waits to leave) whose answer has not been handled yet.
    bool ExchangeOwed() const { return FWaitForAnswer || FTransferInProgress || FFileAnswerOut || !FSendLst.empty(); }
    // A record or event file is on its way or asked for.
    bool FileAnswerOwed() const;
    // Ends the exchange under way now: the queued requests are dropped and, where an answer is
    // still owed, the link is closed (the protocol cannot stop a file on its way) and
    // `reopened` runs once it is down, for the owner to connect again. False where this link
    // cannot be closed and opened again: the answer then still has to arrive. `always`: closed
    // even where nothing is owed yet (a file still being sent to the device).
    virtual bool AbortExchange(TProc reopened, bool always = false);
    // Bytes a second the link carries at most (0: no fixed rate), for how long an answer on its
    // way that cannot be stopped still takes.
    virtual uint32_t LinkBytesPerSecond() const { return 0; }
    // The frame written last to a link that cannot stop it, and since when (none: nothing written
    // yet, or the link can stop what it writes); at the link's rate it may still be on its way.
    struct TFrameOnItsWay {
        int64_t Bytes = 0;
        std::chrono::steady_clock::time_point Since;
    };
    virtual std::optional<TFrameOnItsWay> FrameBeingSent() const { return std::nullopt; }

    // ---- Life cycle ----
    void ShutDown(TShutDownComplete sd = nullptr);
    void ManualTimer();
    bool IsTimerActive() const { return FTimer && FTimer->Enabled(); }
    bool TimerActive() const { return IsTimerActive(); }
    bool TransferTimeout() const { return CheckTransferTimeout(); }
    void SetTimerEnabled(bool on);
    bool CheckTransferTimeout() const { return FLoop.Now() > FTransferInProgressTime; }
    // An answer that makes no progress for this long is given up.
    static constexpr uint32_t CTransferTimeoutMs = 10000;
    void WriteLog(const std::string& text, bool toMemo = false) const;
    void SetSSHUserPass(const std::string& user, const std::string& password);
    // Read-thread failure; called on the read thread.
    void ThreadException(const std::string& message);
    void AfterConDisp(TModalResult result);

    // ---- Properties ----
    TMvEventLoop& Loop() const { return FLoop; }
    uint16_t Ver() const { return FVer; }
    void SetVer(uint16_t v) { FVer = v; }
    uint32_t SN() const { return FSN; }
    void SetSN(uint32_t sn) { FSN = sn; }
    uint32_t SeqCnt() const { return FSeqCnt; }
    bool WaitForAnswer() const { return FWaitForAnswer; }
    bool TransferInProgress() const { return FTransferInProgress; }
    // While UpdateGrid runs: the block it is handed is one of the binary inputs, not a value block.
    bool LastBlockBinary() const { return FLastBlockBinary; }
    bool ShutingDown() const { return FShutDown; }
    bool THreadExcept() const { return FTHreadExcept; }
    bool isSSHCon() const { return FisSSHCon; }
    const ccc_head_t& header() const { return FHead; }
    const std::string& SSHUser() const { return FSSHUser; }
    const std::string& SSHPassword() const { return FSSHPassword; }
    const std::string& FileName() const { return FFileName; }
    size_t WatingCommands() const { return FSendLst.size(); }
    TStreamRec& StreamRec() { return FStreamRec; }
    TByteTransport& Bytes() { return FBytes; }
    TDevType DevType() const { return FDevType; }
    uint32_t MessDBVersion() const { return FMessDBVer; }
    void SetMessDBVersion(uint32_t v) { FMessDBVer = v; }
    bool Success() const { return FSuccess; }
    // The last completed Lua answer had no error output (read it in the answer's callback).
    bool LuaAnswerOk() const { return FLuaAnswerOk; }
    const time_set_t& tmeSet() const { return FtmeSet; }
    void SetTmeSet(const time_set_t& t) { FtmeSet = t; }

    void SetUseFTP(bool on) { FFTP = on; }
    bool UseFTP() const { return FFTP; }
    // Files go by FTP: the setting asks for it and the connection is not a secured one (plain
    // anonymous FTP beside an SSH link would undo what SSH protects).
    bool FtpActive() const { return FFTP && !FisSSHCon; }
    // Parameter sets by FTP: never a tar-gzip set, which may carry the device's host keys.
    bool SetupByFtp() const { return FtpActive() && !FTGZ; }
    // Port of the device's FTP server (21; tests use a loopback server on another port).
    void SetFTPPort(uint16_t port) { FFTPPort = port; }
    uint16_t FTPPort() const { return FFTPPort; }
    void SetZipFiles(bool on) { FGZ = on; }
    void SetUseTGZ(bool on) { FTGZ = on; }
    bool UseTGZ() const { return FTGZ; }
    void SetHeartBeatDisabled(bool on) { FHeartBeatDisabled = on; }
    bool HeartBeatDisabled() const { return FHeartBeatDisabled; }
    void SetShutDownWithTimer(bool on) { FShutDownWithTimer = on; }
    void SetVisibility(int32_t v) { FVisibility = v; }
    void SetLastCmd(TMvTime t) { FLastCmd = t; }
    TMvTime LastCmd() const { return FLastCmd; }
    void SetTransferInProgressTime(TMvTime t) { FTransferInProgressTime = t; }
    void SetStreamWithBin(bool on) { FStreamRec.WithBinary = on; }
    void SetScratchpadJob(TCCCISratchpad job) { FCCCISratchpad = job; }
    void SetScratchPadType(TCCCISratchpad job) { SetScratchpadJob(job); }
    TCCCISratchpad ScratchpadJob() const { return FCCCISratchpad; }
    std::vector<std::string>& ScratchpadFleLst() { return FScratchpadFleLst; }
    void SetFTPClient(std::unique_ptr<TComFtp> ftp) { FFTPClient = std::move(ftp); }
    TComShell& Shell() { return FShell; }
    // Folders (UTF-8 paths, with or without a trailing separator).
    std::string RecDir, EvtDir, TmpDir, DataDir, IniFolder;
    std::string ICDFile;

    // ---- Callbacks the owner sets ----
    TNovaLogNotify OnLogCallBack;
    TWaitForConnDone OnConnDone;
    TNovaSerNumCallBack OnComNewSNCallBack;
    TSetLabConText OnConCallack;
    TComXMLCallBack OnNewXMLFile;
    TUpdateGrid UpdateGrid;
    TBinaryStreamCB BinInCB;
    TRecOverview RecOverview;
    TEvtOverview EvtOverview;
    TRecToTable RecToTable;
    TEvtToTable EvtToTable;
    TMassDownload MassDownload;
    TSetNewDisplayImage SetNewDisplayImage;
    TSendParaDone SendParaDone;
    TSendCCCIFileNext SendCCCIFileNext;
    TFlashDone OnFlashDone;
    TShutDownComplete ShutDownComplete;
    TDisplayConnMessage DisplayConnMessage;
    TThreadExceptCallBack ThreadExceptCallBack;
    TFormClose RequestClose;
    TNAKCB NAKCB;
    TProc StopWork;
    TProc ClearWork;
    // What the unit received and could not store (a parameter set, a download, a log), with the
    // user's words for it; called beside the message, also where no message is shown.
    std::function<void(TSender, const std::string& text)> OnWriteFailure;
    TLuaAnswerProc TmpLUACallBack;           // one-shot
    TScratchPadCallBack ScratchPadCallBack;  // one-shot

    // Set by the link while its own queue still holds frames (written by its thread).
    std::atomic<bool> SendQueueActive{false};

    // Connection and identity (filled by the links and the identity answer).
    const std::string& Host() const { return FIP; }
    uint16_t Port() const { return FPort; }
    const std::string& LocalIP() const { return FLocalIP; }
    void SetProgUser(const std::string& u) { FProgUser = u; }
    uint32_t ArtNum() const { return FArtNum; }
    uint32_t Revision() const { return FRev.Revision; }
    // The firmware record; its VerNum selects the layouts of the stream records.
    const TNovaFW& Rev() const { return FRev; }
    // Takes a firmware record as the identity answer would (tests of other firmware generations).
    void SetRev(const TNovaFW& rev) { FRev = rev; }
    const std::string& Plant() const { return FPlant; }
    const std::string& Field() const { return FField; }
    const std::string& Device() const { return FDevice; }
    // The names a sent set gave the device: what it holds now, in the texts that name it (the
    // connection line is told again).
    void TakeNames(const std::string& plant, const std::string& field, const std::string& device);
    void SetCheckXMLFileVersions(bool on) { FCheckXMLFileVersions = on; }
    void SetFolder(bool on) { FSetFolders = on; }
    bool NewXMLFiles() const { return FNewXMLFiles; }
    void SetConWithoutCCCI(bool on) { FConWithoutCCCI = on; }

    // ---- Session and identity ----
    // Asks the device whether the SSH user holds the right `luacmd`; runs `CBSucc` when the
    // answer is exactly "true" (trimmed, any case), else `CBFail` (after a message when
    // `ShowError`). An error output counts as refused.
    void CheckSSHRight(const std::string& luacmd, TProc CBSucc, TProc CBFail, bool ShowError);
    // Makes the device's folders below `DataDir` ("<DataDir><SN>/", "Recorder/", "Event/").
    void SetDataFolders();
    // Device type of an article number.
    static TDevType DevTypeOfArticle(uint32_t articleNr);
    // Catalogue numbers: two blocks of 100 and one single number.
    static constexpr uint32_t CArticleTovikFirst = 52000;
    static constexpr uint32_t CArticleKEFirst = 53000;
    static constexpr uint32_t CArticleVeltris = 54000;
    // Highest firmware revision (record version 0) that still needs the heartbeat.
    static constexpr uint32_t CHeartBeatMaxRevision = 13685;
    std::string OwnTemplateFolder, TemplateFolder;

protected:
    // The connection line: address, port, names and firmware.
    std::string ConLineText() const;

protected:
    void OnTimer();
    void Postponed(TMvProc proc, uint32_t delayMs = 0);
public:
    // Runs `proc` on the loop's thread while the unit lives: posted, or through the FIFO
    // delay queue (`Postpone`) when `postpone` is set. Any thread.
    void PostToLoop(TMvProc proc, bool postpone, uint32_t delayMs = 0);
protected:
    TCcciHeadCtx HeadCtx() const;
    void AddSendRec(TSendRec rec, const std::string& logTail);
    // Builds and sends one entry; false when the transport refused it.
    bool SendEntry(const TSendRec& rec);
    bool SendFileEntry(const TSendRec& rec);
public:
    // Packs a parameter file and its companions (ICD file, host keys) into a ".tgz" beside it,
    // the parameter file as "setup.xml" first; its name, or empty.
    std::string TarFile(const std::string& fileName);
    // Unpacks a received ".tgz" parameter set into `folder` under the entries' base names and
    // classifies them: ICD file, host keys and the parameter XML file (empty when absent). False
    // when the archive is refused or a file cannot be written; for the latter `writeFailure` (when
    // given) gets the sentence naming the file and the cause.
    bool UnTarFile(const std::string& tgzFile, const std::string& folder, std::string& icd, std::string& ecdsa,
                   std::string& rsa, std::string& xml, std::string* writeFailure = nullptr);
    const std::string& ECDSAKeyFile() const { return FECDSAKeyFile; }
    const std::string& RSAKeyFile() const { return FRSAKeyFile; }
    void SetHostKeyFiles(const std::string& ecdsa, const std::string& rsa)
    {
        FECDSAKeyFile = ecdsa;
        FRSAKeyFile = rsa;
    }
protected:
    // The link is told where the answer to a record or event file request will be stored.
    virtual void ExpectFileAnswer(const std::string& folder) {}
    // The header of the next answer taken; false when its size is impossible (stream dropped).
    bool TakeHead(TByteSpan head, size_t streamSize, bool inFile = false);
    // A queued file request at the head of the list goes out at once when the unit is free for it
    // (after a whole answer, or when asked for while none is awaited).
    void SendQueuedAfterAnswer();
    // A complete answer that is no NAK: the end of its transfer and its dispatch.
    bool AcceptFrame(TByteSpan frame, size_t streamSize);
    // Handles a NAK frame; true when it ends the answer quietly (no transfer end reported).
    bool HandleNak(TByteSpan frame);
    bool Dispatch(TByteSpan frame);
    void ShowError(const std::string& text, TThreadedMessageCallBack cb = nullptr);

    // Answer handlers by command group; `frame` is one whole frame.
    virtual void SessionCommand(TByteSpan frame);
    virtual void IdentityCommand(TByteSpan frame);
    void SetupCommand(TByteSpan frame);
    virtual void StreamCommand(TByteSpan frame);
    void ReadoutCommand(TByteSpan frame);
    virtual void LUACommand(TByteSpan frame);
public:
    // One part of Lua output (1 output, 2 error output, 3 last part), 8-bit text.
    void EvalLuaCommand(uint16_t extCmd, const std::string& ansiText);
    // Output read from an SSH shell.
    void LUACommandSSH(const std::string& ansiText);
protected:
    void ScratchPadCommand(TByteSpan frame);
    virtual void NTPCommand(TByteSpan frame);
    void FileStream(TByteSpan frame);
public:
    // Measurement dictionary: compares the device's version file with the version in use and
    // fetches a newer dictionary when the user agrees.
    void CheckFileVersions();
    void CheckXMLVersion(const std::string& ansiText);
    void GetNewXMLFiles();
    void NewXMLFilesResult(TModalResult result);
    void GetNewXMLFilesFromScratchpad();
    // Version of "MappingDB.gz" in a version file's text; 0 without such a line.
    static uint32_t ReadMessDBVersion(std::string_view ansiText);
protected:
    void SendLUACBCommand(const std::string& text, TLuaAnswerProc cb);
    // After the device log line of the identity answer: folders, dictionary, connection done.
    void IdentityContinuation();

    // Device data: by FTP when switched on (the payload then names the device path).
    bool FetchPayload(TByteSpan payload, TBytes& data);
    // A fetch that failed: said in the window's log, and the window's work ends (as after a NAK).
    void ReportFetchFailure(const std::string& what);
    // A downloaded file that could not be stored: logged like any failed fetch, and said on the
    // screen once per connection, naming the folder (every later file would fail the same way).
    // `err` is the errno of the failed store: the box names its cause.
    void ReportWriteFailure(const std::string& file, int err);
    void ReportNoRoom(const std::string& file, uint64_t size);
    // A parameter set read from the device that could not be stored: said each time with its
    // cause, and the window gets no set.
    void ReportSetWriteFailure(const std::string& file, int err);
    // A parameter set that did not reach its file: `told` to the user, `logged` in the log.
    void ReportSetNotStored(const std::string& told, const std::string& logged);
    // A file of the device kept in the temporary folder for the window (its log, a file of the
    // scratchpad) that could not be written: logged and said with its cause.
    void ReportLocalWriteFailure(const std::string& file, int err);
    bool FWriteFailureShown = false;
    bool FLastNoRoom = false;
    bool FLastNoSlots = false;  // (of FLastNoRoom: no free file slot)
    std::optional<uint64_t> FLastStored;
    // The arrived file's writing while it waits for the next request (set only while its answer
    // is handled: it refers to that answer's bytes).
    std::function<void()> FArrivedStore;
    // Frames handed to the transport, and their count when a queued download's answer was taken
    // as consumed before its handling ended: a command that left since is awaited.
    uint64_t FFramesSent = 0;
    std::optional<uint64_t> FSentAtEarlyAsk;
    // The answer being handled is all the read bytes held (nothing behind it waits in the buffer).
    bool FAnswerAlone = false;
    // The end of an answer's handling: the waiting flag is cleared unless a command that left
    // during it awaits its own answer; a queued file request waiting in the list goes out.
    void AnswerHandled();
    // The download folder last made: later answers into it do not ask the disk for it again.
    std::string FMadeDir;
    // Stores a record or event answer through `store` into `dir`, which is made first where it
    // is not known to stand, and made again when it vanished meanwhile (errno ENOENT).
    bool StoreInFolder(const std::string& dir, const std::function<bool()>& store);
    // Unpacks a downloaded dictionary, checks it and puts it in place of `target`; false with
    // the reason when the file is refused (the old one stays), and in `writeErr` the system's
    // reason when it could not be written (0 otherwise).
    bool InstallMessDB(TByteSpan packed, const std::string& target, std::string& why, int& writeErr);
    // A file the device sent that could not be written: said with its cause (the ones in use stay).
    void ReportXMLFileWriteFailure(const std::string& target, int err);
    // Stores one downloaded file of the scratchpad list in the INI folder (".gz" becomes
    // ".db"); the dictionary is checked first and then reported to the window.
    void StoreXMLFile(const std::string& deviceName, TByteSpan packed);
public:
    // ---- FTP (one connection per operation) ----
    bool GetFTPFile(const std::string& devicePath, TBytes& out);
    bool GetFTPFile(const std::string& devicePath, const std::string& localFile, bool overwrite, bool resume);
    bool SendFTPFile(const std::string& localFile, const std::string& deviceFolder);
    // Uploads the files in order beside the loop: `Done` hears on the loop's thread whether all
    // arrived whole (a file that fails or whose size differs on the server ends the run, as does
    // `CancelFTPSend`). A cancelled run deletes on the server what it put there before `Done`.
    // False, and no `Done`, when no client is there or a run is still under way.
    enum class TFtpSendResult : uint8_t { Sent, Failed, Cancelled };
    bool SendFTPFiles(const std::vector<std::string>& localFiles, const std::string& deviceFolder,
                      std::function<void(TFtpSendResult)> Done);
    // Gives the running upload up: the file on its way stops within about a second.
    void CancelFTPSend();
    bool FTPSendRunning() const { return FFtpRunning; }
protected:
    // Gives a running upload up and waits for its thread (before what it uses goes).
    void StopFTPSend();
    // The client is there and no upload holds it (else said in the log).
    bool FtpClientFree() const;
    std::thread FFtpThread;
    std::atomic<bool> FFtpCancel{false};
    std::atomic<bool> FFtpRunning{false};

    TMvEventLoop& FLoop;
    std::shared_ptr<bool> FAlive;
    std::unique_ptr<TMvTimer> FTimer;
    std::deque<TSendRec> FSendLst;
    std::unique_ptr<TComFtp> FFTPClient;
    TComShell FShell;

    TCCCISratchpad FCCCISratchpad = spNone;
    std::vector<std::string> FScratchpadFleLst;
    bool FFTP = false;
    bool FNAK = false;
    // The last Evaluate failed on a frame it could not read: what the link holds behind it is out of
    // step and dropped. A refusal (NAK) is read whole, and the answer to the request sent after it
    // may already be on its way.
    bool FStreamBroken = false;
    // The transfer in progress is the link's incomplete frame (not one `Evaluate` holds).
    bool FLinkPartial = false;
    // Drops the incomplete frame the link holds: given up here, its bytes are dead.
    virtual void DropLinkFrame() {}
    // Stops the live-value stream and starts it again 2 s later, without blocking.
    void RestartStream();
    // `DataDir` as the window set it, and as `SetDataFolders` left it: a later session of the
    // unit (a reconnect) starts from the window's folder again, not from the device's.
    std::string FDataDirBase, FDataDirMade;
    bool FGZ = true;
    bool FTGZ = false;
    ccc_head_t FHead{};
    time_set_t FtmeSet{};
    uint16_t FVer = 5;
    uint32_t FSN = 0;
    uint32_t FSeqCnt = 0;
    std::string FFileName;
    uint32_t FFilePos = 0;  // position the last file request asked to start from
    uint16_t FFTPPort = 21;
    TByteTransport FBytes;
    TAnswerFile* FAnswerFile = nullptr;  // payload of the answer being dispatched, when in a file
    bool FTransferInProgress = false;
    bool FFileAnswerOut = false;  // a file was asked for and its answer has not been handled
    bool FDropFileAnswer = false;  // that answer is dropped (CancelFileAnswers)
    bool FLastBlockBinary = false;
    bool FNextStreamBool = false;
    TMvTime FNextStreamDT{};
    TMvTime FLastCmd{};
    bool FWaitForAnswer = false;
    bool FShutDown = false;
    bool FShutDownWithTimer = false;
    TMvTime FShutdownTime{};
    TMvTime FTransferInProgressTime{};  // the epoch: a transfer without progress reports is late
    bool FSuccess = false;
    bool FLuaAnswerOk = true;  // the last completed Lua answer had no error output
    std::atomic<bool> FTHreadExcept{false};
    int32_t FVisibility = 0;
    bool FNTPTunnelActive = false;
    std::string FTMPLuasStr;
    std::string FLuaErrorText;  // ANSI
    TStreamRec FStreamRec;
    // Binary stream starts whose value stream was stopped before their answer came: the next
    // start answers (or refusals) are theirs, as the device answers in order.
    uint32_t FBinaryStartsStopped = 0;
    std::string FLuaText;
    // One entry per Lua command sent and not yet ended, in the order sent: the device answers
    // in that order, so the front entry owns the pieces that arrive.
    std::deque<TScratchPadProc> FLuaOutputs;
    std::string FSSHUser;
    std::string FSSHPassword;
    bool FHeartBeatDisabled = true;
    bool FisSSHCon = false;
    uint32_t FMessDBVer = 0;
    TDevType FDevType = devtypNone;
    uint32_t FMaxFrame = TCcciFrameParser::CDefaultMaxFrame;
    std::string FIP;
    uint16_t FPort = 0;
    std::string FLocalIP;
    std::string FProgUser;
    uint32_t FConTime = 0;
    uint32_t FArtNum = 0;
    TNovaFW FRev{};
    std::string FPlant, FField, FDevice;
    std::string FUser;  // user name a protocol-4 session answer reports
    std::string FECDSAKeyFile, FRSAKeyFile;
    bool FSetFolders = false;
    bool FCheckXMLFileVersions = false;
    bool FNewXMLFiles = false;
    bool FConWithoutCCCI = false;
    bool FHardDisconnect = false;
};

// UTF-8 text of a path.
inline std::string PathUtf8(const std::filesystem::path& p)
{
    const std::u8string s = p.u8string();
    return std::string(s.begin(), s.end());
}

// Device file name of a device path: the part after the last "/" or ":".
std::string ExtractUnixFileName(std::string_view path);
// The part up to and including the last "/" or ":" (empty when there is none).
std::string ExtractUnixFilePath(std::string_view path);

// gzip packing of a memory block (window bits 31, level 1, memory level 8) and unpacking with a
// size cap; false on damaged data or when the cap is reached.
bool ZipBytes(TByteSpan in, TBytes& out);
bool UnZipBytes(TByteSpan in, TBytes& out, size_t maxOut = 512u * 1024u * 1024u);

} // namespace mv
