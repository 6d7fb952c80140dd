// Answer dispatch: header and NAK handling, and the setup, readout, scratchpad and
// file-stream answers.
#include "ComUnit.h"

#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvFailureCause.h"
#include "MvNewFile.h"
#include "MvSysInfo.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sys/stat.h>

namespace fs = std::filesystem;

namespace mv {

namespace {

constexpr std::string_view SGeneralError = "Allgemeiner Fehler";

std::string JoinDir(const std::string& dir, const std::string& name)
{
    if (dir.empty() || dir.back() == '/' || dir.back() == '\\') return dir + name;
    return dir + "/" + name;
}

// 8-bit text of a payload, up to its first zero byte.
std::string PayloadText(TByteSpan payload)
{
    const auto* b = reinterpret_cast<const char*>(payload.data());
    std::string_view s(b, payload.size());
    if (const size_t z = s.find('\0'); z != std::string_view::npos) s = s.substr(0, z);
    return std::string(s);
}

// The bytes become `fn` through a new file renamed over it: whatever stands at the name, a link
// too, is replaced. False with errno set.
bool SaveBytes(const std::string& fn, TByteSpan data, TNewFileForce force = TNewFileForce::Yes)
{
    TNewFile out(fn, 0666);
    const bool ok = out.Write(data.data(), data.size()) && out.Commit(force);
    const int err = errno;
    out.Discard();
    errno = err;
    return ok;
}

// A parameter set holds the device's secrets: readable by the user only. False with the reason's
// number in `err` (when given).
bool SaveParaSetFile(const std::string& fn, TByteSpan data, int* err = nullptr)
{
    TNewFile out(fn, 0600);
    const bool ok = out.Write(data.data(), data.size()) && out.Commit();
    if (err) *err = ok ? 0 : out.ErrorCode();
    return ok;
}

bool LoadBytes(const std::string& fn, TBytes& out)
{
    std::ifstream in(fs::u8path(fn), std::ios::binary);
    if (!in) return false;
    out.assign(std::istreambuf_iterator<char>(in), {});
    return true;
}


} // namespace

// ---------------------------------------------------------------------------------------------
// Device names and paths

std::string ExtractUnixFileName(std::string_view path)
{
    const size_t p = path.find_last_of("/:");
    return std::string(p == std::string_view::npos ? path : path.substr(p + 1));
}

std::string ExtractUnixFilePath(std::string_view path)
{
    const size_t p = path.find_last_of("/:");
    return p == std::string_view::npos ? std::string() : std::string(path.substr(0, p + 1));
}

// ---------------------------------------------------------------------------------------------
// Evaluate

bool TComUnit::TakeHead(TByteSpan head, size_t streamSize, bool inFile)
{
    FTransferInProgress = true;
    ClearRec(FHead);
    (void)ReadRec(head, FHead);
    FNAK = IsCcciNak(+FHead.FTPNakRes);
    FSeqCnt = +FHead.seqCnt;
    WriteLog(fmt::sprintf("ComUnit: CMD=%x Priv=%x ExtCmd=%x ver=%d FTPNAK=%d SN=%d Size=%d SeqCnt=%d "
                          "StreamSize=%d",
                          +FHead.Cmd, +FHead.Priv, +FHead.ExtCmd, +FHead.Ver, +FHead.FTPNakRes, +FHead.devSN,
                          +FHead.size, +FHead.seqCnt, streamSize));
    ++FSeqCnt;
    // An answer that came into a file is not held in memory: the limit is not its.
    if (+FHead.size < CCcciHeadSize || (+FHead.size > FMaxFrame && !inFile)) {
        WriteLog(fmt::sprintf("ComUnit: impossible frame size %u, stream dropped", +FHead.size), true);
        ClearStreamAndBuffer();
        return false;
    }
    return true;
}

bool TComUnit::AcceptFrame(TByteSpan frame, size_t streamSize)
{
    const size_t frameLen = +FHead.size;
    FTransferInProgress = false;
    FAnswerAlone = streamSize == frameLen;
    WorkEvent(wmRead, 0, WorkEnd);
    WriteLog(fmt::sprintf("ComUnit: EndWork %d/%d", streamSize, frameLen));
    WriteLog(fmt::sprintf("ComUnit Accept Cmd=%d Priv=%d ExtCmd=%d ver=%d FTPNAK=%d SN=%d Size=%d SeqCnt=%d "
                          "StreamSize=%d",
                          +FHead.Cmd, +FHead.Priv, +FHead.ExtCmd, +FHead.Ver, +FHead.FTPNakRes, +FHead.devSN,
                          +FHead.size, +FHead.seqCnt, streamSize));
    const bool ok = Dispatch(frame);
    WriteLog(fmt::sprintf("ComUnit BeforeClear Size: %d StreamSize: %d StreamPosition: %d", frameLen, streamSize,
                          frameLen));
    return ok;
}

void TComUnit::AnswerHandled()
{
    const auto early = std::exchange(FSentAtEarlyAsk, std::nullopt);
    const bool asked = early && FFramesSent != *early && FWaitForAnswer;
    ClearStreamAndBuffer();
    if (asked)
        FWaitForAnswer = true;
    else
        SendQueuedAfterAnswer();
}

void TComUnit::StoreArrived()
{
    if (!FArrivedStore) return;
    const auto store = std::exchange(FArrivedStore, nullptr);
    SendQueuedAfterAnswer();
    store();
}

void TComUnit::SendQueuedAfterAnswer()
{
    // The next file of a download leaves as soon as the last one is in, and the first as soon as
    // it is asked for while nothing is awaited, not on the timer (a tick up to 100 ms away would
    // hold it as long as ten files take); every other command keeps the timer's pace.
    if (FSendLst.empty()) return;
    const TSendRec& next = FSendLst.front();
    if (next.Cmd == 5 && (next.ExtCmd == 1 || next.ExtCmd == 17) && !next.LUA) SendNxtCommand();
}

bool TComUnit::Evaluate(TBytes& stream)
{
    bool result = true;
    FStreamBroken = false;
    // One pass per frame; several frames in one stream are taken in order without recursion.
    for (;;) {
        if (!FTransferInProgress) {
            if (stream.size() < CCcciHeadSize) return result;
            if (!TakeHead(TByteSpan(stream), stream.size())) {
                stream.clear();
                FStreamBroken = true;
                return false;
            }
        }

        const size_t frameLen = +FHead.size;
        // A NAK, too, is taken whole: its text is complete and no rest of it can be read as
        // the next header.
        if (stream.size() < frameLen) return result;
        bool quiet = false;
        if (FNAK) {
            quiet = HandleNak(TByteSpan(stream.data(), frameLen));
            if (!quiet) {
                WorkEvent(wmRead, 0, WorkEnd);
                if (StopWork) StopWork();
                result = false;
            }
        } else if (!AcceptFrame(TByteSpan(stream.data(), frameLen), stream.size())) {
            result = false;
            FStreamBroken = true;
        }

        // The rest behind this frame is the next frame. The frame's own size decides where it
        // ends, not how much its handler read.
        FTransferInProgress = false;
        if (frameLen < stream.size()) {
            WriteLog(fmt::sprintf("Data still inside: %d", stream.size() - frameLen));
            stream.erase(stream.begin(), stream.begin() + static_cast<ptrdiff_t>(frameLen));
            continue;
        }
        stream.clear();
        // After a quiet NAK the waiting flag stays as the handler left it: the fall-back's
        // session command awaits its answer, and a refused session sends nothing more.
        if (!quiet) AnswerHandled();
        return result;
    }
}

bool TComUnit::EvaluateAnswerFile(TByteSpan head, TAnswerFile& payload)
{
    ccc_head_t h{};
    const bool haveHead = head.size() >= CCcciHeadSize && ReadRec(head, h);
    const bool fileAnswer = haveHead && !FTransferInProgress && !IsCcciNak(+h.FTPNakRes) && +h.Cmd == 5 &&
                            (+h.ExtCmd == 1 || +h.ExtCmd == 17) && !FtpActive() &&
                            +h.size == CCcciHeadSize + payload.Size();
    FStreamBroken = false;
    if (!fileAnswer) {
        TBytes frame;
        if (!payload.Load(head, frame)) {
            WriteLog("Cannot read the answer back from " + payload.Path(), true);
            if (StopWork) StopWork();
            FStreamBroken = true;
            return false;
        }
        return Evaluate(frame);
    }
    const size_t len = CCcciHeadSize + static_cast<size_t>(payload.Size());
    if (!TakeHead(head, len, true)) {
        FStreamBroken = true;
        return false;
    }
    FAnswerFile = &payload;
    const bool ok = AcceptFrame(head.first(CCcciHeadSize), len);
    FStreamBroken = !ok;
    FAnswerFile = nullptr;
    FTransferInProgress = false;
    AnswerHandled();
    return ok;
}

bool TComUnit::HandleNak(TByteSpan frame)
{
    WriteLog("NAK True");
    uint32_t code = 0;
    (void)ReadRec(frame, code, CCcciHeadSize);
    if (+FHead.Cmd == 4 && +FHead.ExtCmd == 1 && FBinaryStartsStopped > 0) --FBinaryStartsStopped;

    if (code == 120) {
        if (DisplayConnMessage)
            ShowError("Es sind bereits zwei aktive Verbindungen mit dem Gerät hergestellt. Eine weitere Verbindung "
                      "ist nicht möglich.",
                      [this, alive = std::weak_ptr<bool>(FAlive)](TSender, TModalResult r) {
                          if (auto a = alive.lock(); a && *a) NAKerrorCB(r);
                      });
        else if (NAKCB)
            NAKCB(this, 120);
        return true;
    }
    if (code == 134 && +FHead.Cmd == 1 && +FHead.ExtCmd == 0) {
        WriteLog("FallBack CCCI V4");
        ClearStreamAndBuffer();
        FVer = 4;
        SendCommand("CCC_SESSION_STR_ADV", 1, 1, 2);
        return true;
    }

    std::string text;
    if (frame.size() > CCcciHeadSize + 4)
        text = AnsiToUtf8(PayloadText(frame.subspan(CCcciHeadSize + 4)));
    WriteLog(fmt::sprintf("ComUnit NAK Cmd=%u Priv=%u ExtCmd=%u Ver=%u FTPNAK=%u SN=%u Size=%u SeqCnt=%u "
                          "StreamSize=%d ErrorCode:%u ErrorMessage:%s",
                          +FHead.Cmd, +FHead.Priv, +FHead.ExtCmd, +FHead.Ver, +FHead.FTPNakRes, +FHead.devSN, +FHead.size,
                          +FHead.seqCnt, frame.size(), code, text));
    if (+FHead.Cmd == 5 && (+FHead.ExtCmd == 1 || +FHead.ExtCmd == 17)) {
        FFileAnswerOut = false;
        FDropFileAnswer = false;
    }
    if (MassDownload && !SendParaDone && +FHead.Cmd == 5 && (+FHead.ExtCmd == 1 || +FHead.ExtCmd == 17)) {
        // A file of a queued download that the device refuses would hold the queue forever (no
        // answer follows): it is told once and the queue goes on with the next file.
        const std::string file = ExtractUnixFileName(FFileName);
        WriteLog(fmt::format("Download refused by the device: {} ({})", file, text), true);
        if (DisplayConnMessage)
            ShowError(std::string(SGeneralError) + " NAK: " + text + " - " + file);
        else if (NAKCB)
            NAKCB(this, code);
        Postponed([this] {
            if (MassDownload) MassDownload(this);
            SendQueuedAfterAnswer();
        });
        return false;
    }
    if (+FHead.Cmd == 7 && +FHead.ExtCmd == 2 && SendCCCIFileNext) {
        // A scratchpad file the device refused ends the upload it belongs to.
        WriteLog(fmt::sprintf("Scratchpad file refused: %s", text), true);
        SendCCCIFileNext(this, true);
        return false;
    }
    if (SendParaDone) {
        SendParaDone(this, false);
    } else if (code == 111 && +FHead.Cmd == 1) {
        if (DisplayConnMessage)
            ShowError(text, [this, alive = std::weak_ptr<bool>(FAlive)](TSender, TModalResult r) {
                if (auto a = alive.lock(); a && *a) NAKerrorCB(r);
            });
        return true;
    } else if (DisplayConnMessage) {
        if (code == 13)
            ShowError(fmt::sprintf("Der Nutzer %s hat keinen Zugriff auf diese Funktion", FSSHUser));
        else
            ShowError(std::string(SGeneralError) + " NAK: " + text);
    } else if (NAKCB) {
        NAKCB(this, code);
    }
    return false;
}

void TComUnit::NAKerrorCB(TModalResult)
{
    if (NAKCB) NAKCB(this, 0);
    if (RequestClose) {
        WriteLog("NAK RequestClose");
        Postponed([this] {
            if (RequestClose) RequestClose(this);
        });
    }
}

bool TComUnit::Dispatch(TByteSpan frame)
{
    switch (+FHead.Cmd) {
    case 1: SessionCommand(frame); return true;
    case 2: IdentityCommand(frame); return true;
    case 3: SetupCommand(frame); return true;
    case 4: StreamCommand(frame); return true;
    case 5: ReadoutCommand(frame); return true;
    case 6: LUACommand(frame); return true;
    case 7: ScratchPadCommand(frame); return true;
    case 9: NTPCommand(frame); return true;
    case 10: FileStream(frame); return true;
    default:
        ClearStreamAndBuffer();
        FSendLst.clear();
        return false;
    }
}

// ---------------------------------------------------------------------------------------------
// Data by FTP or in the frame

void TComUnit::ReportFetchFailure(const std::string& what)
{
    WriteLog(what, true);
    if (StopWork) StopWork();
}

void TComUnit::ReportNoRoom(const std::string& file, uint64_t size)
{
    const fs::path p = fs::u8path(file);
    const auto free = FreeDiskBytes(PathUtf8(p.parent_path()));
    FLastNoRoom = true;
    FLastNoSlots = false;
    // A queued download names it in its result line; a single file is told here.
    const std::string told = NoRoomText(PathUtf8(p.filename()), size, free ? *free : 0, PathUtf8(p.parent_path()));
    if (!MassDownload && DisplayConnMessage) DisplayConnMessage(told, mtError, nullptr, mbOK, mbOK);
    ReportFetchFailure(fmt::format("No room for {} ({} bytes)", file, size));
    if (OnWriteFailure) OnWriteFailure(this, told);
}

std::string NoRoomText(const std::string& name, uint64_t size, uint64_t free, const std::string& folder)
{
    return fmt::format("Die Datei {} ({}) passt nicht in den Ordner {}: {}, dort sind nur {} frei. Die Datei wurde "
                       "nicht heruntergeladen.",
                       name, DiskSizeText(size), folder, WriteFailureCause(ENOSPC), DiskSizeText(free));
}

std::string DownloadFailureText(const std::string& file, int err)
{
    const fs::path p = fs::u8path(file);
    const std::string folder = PathUtf8(p.parent_path());
    struct stat st {};
    std::string cause;
    if (::lstat(file.c_str(), &st) == 0 && !S_ISREG(st.st_mode) && !S_ISLNK(st.st_mode)) {
        cause = S_ISDIR(st.st_mode) ? fmt::format("unter ihrem Namen steht im Ordner {} ein Ordner, keine Datei", folder)
                                    : fmt::format("unter ihrem Namen steht im Ordner {} etwas anderes als eine Datei", folder);
    } else if (err == ENOTDIR || err == EEXIST ||
               (::lstat(folder.c_str(), &st) == 0 && !S_ISDIR(st.st_mode))) {
        cause = fmt::format("{} ist kein Ordner", folder);
    } else if (err == ENOSPC || err == EDQUOT) {
        const auto free = FreeDiskBytes(folder);
        cause = NoFileSlotsFailure(err, file)
                    ? fmt::format("im Ordner {}: {}", folder, CNoFileSlotsText)
                    : fmt::format("im Ordner {}: {} ({} frei)", folder, WriteFailureCause(err), DiskSizeText(free ? *free : 0));
    } else if (err == EACCES || err == EPERM) {
        cause = fmt::format("in den Ordner {} lässt sich nicht schreiben (keine Schreibrechte)", folder);
    } else if (err == EROFS) {
        cause = fmt::format("der Ordner {} liegt auf einem schreibgeschützten Datenträger", folder);
    } else {
        cause = fmt::format("{} ({})", folder, WriteFailureCauseAt(err ? err : EIO, folder));
    }
    return fmt::format("Die Datei {} kann nicht gespeichert werden: {}. Heruntergeladene Dateien gehen verloren, bis "
                       "das behoben ist.",
                       PathUtf8(p.filename()), cause);
}

void TComUnit::ReportWriteFailure(const std::string& file, int err)
{
    // told in the queue's result line as a file without room
    if (err == ENOSPC || err == EDQUOT) {
        FLastNoRoom = true;
        FLastNoSlots = NoFileSlotsFailure(err, file);
    }
    if (!FWriteFailureShown && DisplayConnMessage) {
        FWriteFailureShown = true;
        DisplayConnMessage(DownloadFailureText(file, err), mtError, nullptr, mbOK, mbOK);
    }
    ReportFetchFailure(fmt::format("Cannot write {}: {}", file, std::strerror(err ? err : EIO)));
    if (OnWriteFailure) OnWriteFailure(this, DownloadFailureText(file, err));
}

bool TComUnit::FetchPayload(TByteSpan payload, TBytes& data)
{
    if (!FtpActive()) {
        data.assign(payload.begin(), payload.end());
        return true;
    }
    data.clear();
    const std::string path = AnsiToUtf8(PayloadText(payload));
    if (GetFTPFile(path, data)) return true;
    ReportFetchFailure("FTP fetch failed: " + path);
    return false;
}

// ---------------------------------------------------------------------------------------------
// Setup answer

void TComUnit::ReportLocalWriteFailure(const std::string& file, int err)
{
    WriteLog("Cannot write " + file + ": " + std::strerror(err ? err : EIO), true);
    if (DisplayConnMessage) DisplayConnMessage(WriteFailureText(file, err), mtError, nullptr, mbOK, mbOK);
    if (OnWriteFailure) OnWriteFailure(this, WriteFailureText(file, err));
}

void TComUnit::ReportSetWriteFailure(const std::string& file, int err)
{
    ReportSetNotStored(WriteFailureText(file, err), "Cannot write " + file + ": " + std::strerror(err ? err : EIO));
}

void TComUnit::ReportSetNotStored(const std::string& told, const std::string& logged)
{
    // said each time with its cause (a full disk is no missing permission), naming the file
    const std::string text = told + " Die Parameter des Geräts wurden nicht gelesen.";
    if (DisplayConnMessage) DisplayConnMessage(text, mtError, nullptr, mbOK, mbOK);
    ReportFetchFailure(logged);
    // a window waiting for the set without a message to show (a mass update) ends its wait here
    if (OnWriteFailure) OnWriteFailure(this, text);
}

void TComUnit::SetupCommand(TByteSpan frame)
{
    const uint16_t ext = +FHead.ExtCmd;
    const TByteSpan payload = frame.subspan(CCcciHeadSize);
    WriteLog(fmt::sprintf("Setup=%d", ext));
    if (ext <= 2) {
        const char* ext2 = FTGZ ? ".tgz" : FGZ ? ".gz" : ".xml";
        static constexpr const char* kSuffix[] = {"_Setup_LS", "_Setup_RD_ALL", "_SetupRDOne"};
        const std::string file = JoinDir(TmpDir, fmt::format("{}{}{}", FSN, kSuffix[ext], ext2));
        // The sets (secrets included) go into a folder of the user's own.
        std::error_code ec;
        fs::create_directories(fs::u8path(TmpDir), ec);
        if (const std::string r = SetPrivateFolder(TmpDir); r != "OK") WriteLog("Cannot close " + TmpDir + ": " + r, true);
        if (SetupByFtp()) {
            const std::string path = AnsiToUtf8(PayloadText(payload));
            if (!GetFTPFile(path, file, true, false)) {
                // the window waits for the set: it hears that none comes, and why
                const std::string why = FFTPClient ? FFTPClient->LastError() : std::string();
                ReportSetNotStored(why.starts_with("Die Datei ")
                                       ? why
                                       : fmt::format("Der Parametersatz {} kam nicht per FTP an ({}).", path, why),
                                   "FTP fetch failed: " + path);
                return;
            }
            SetModeNoFollow(file, 0600);
        } else if (int err = 0; SaveParaSetFile(file, payload, &err)) {
            WriteLog("SaveToFile=" + file);
        } else {
            ReportSetWriteFailure(file, err);
            return;
        }
        std::string result = file;
        if (FTGZ) {
            std::string icd, ecdsa, rsa, xml, failure;
            if (UnTarFile(file, JoinDir(TmpDir, fmt::format("{}/", FSN)), icd, ecdsa, rsa, xml, &failure)) {
                ICDFile = icd;
                FECDSAKeyFile = ecdsa;
                FRSAKeyFile = rsa;
                if (!xml.empty()) result = xml;
            } else if (!failure.empty()) {
                // a set that cannot be written is no set read: the window gets none
                ReportSetNotStored(failure, "Cannot unpack " + file + ": " + failure);
                return;
            }
        } else if (FGZ) {
            TBytes packed, plain;
            const std::string xml = PathUtf8(fs::u8path(file).replace_extension(".xml"));
            int err = 0;
            if (LoadBytes(file, packed) && UnZipBytes(packed, plain)) {
                // a set that cannot be written is no set read: the window gets none
                if (!SaveParaSetFile(xml, plain, &err)) {
                    ReportSetWriteFailure(xml, err);
                    return;
                }
                result = xml;
            } else {
                WriteLog("Unpacking failed: " + file, true);
            }
        }
        if (OnNewXMLFile) OnNewXMLFile(this, result, ext == 0 ? 0 : 1);
    } else if (ext == 3) {
        RequestClose = nullptr;
        if (SendParaDone) SendParaDone(this, true);
    }
}

// ---------------------------------------------------------------------------------------------
// Readout answer

bool TComUnit::StoreInFolder(const std::string& dir, const std::function<bool()>& store)
{
    const auto make = [&] {
        std::error_code ec;
        fs::create_directories(fs::u8path(dir), ec);
        FMadeDir = ec ? std::string() : dir;
    };
    if (dir != FMadeDir) make();
    if (store()) return true;
    if (errno != ENOENT) return false;
    // removed during the download (by the user, a clean-up): made again, as before its first file
    make();
    return store();
}

void TComUnit::ReadoutCommand(TByteSpan frame)
{
    const uint16_t ext = +FHead.ExtCmd;
    const TByteSpan payload = frame.subspan(CCcciHeadSize);
    // (made only for a listener: a queue of small files passes here once a file)
    if (OnLogCallBack) WriteLog(fmt::sprintf("%s: ReadOut=%d", FormatDateTime("hh:nn:ss.zzz", TM.Now(), TFormatSettings{}), ext));
    switch (ext) {
    case 0:
    case 16: {
        TBytes data;
        if (!FetchPayload(payload, data)) break;
        if (ext == 0 && RecOverview) RecOverview(this, std::move(data));
        if (ext == 16 && EvtOverview) EvtOverview(this, data);
        break;
    }
    case 1:
    case 17: {
        const std::string name = ExtractUnixFileName(FFileName);
        FFileName = name;
        FFileAnswerOut = false;
        if (std::exchange(FDropFileAnswer, false)) {
            WriteLog("Download cancelled: " + name + " not stored");
            break;
        }
        const std::string dir = ext == 1 ? RecDir : EvtDir;
        const std::string target = SafeJoinDeviceName(dir, name);
        if (target.empty()) {
            WriteLog("Refused device file name: " + name, true);
            break;
        }
        // Only a request that continues the local file from its length appends to it; any other
        // answer is the whole file.
        // (a link at the name is no local part: it is replaced, never read or followed)
        const auto localSize = FFilePos > 0 ? RegularFileBytes(target, true) : std::nullopt;
        const uint64_t localBytes = localSize.value_or(0);
        const bool resume = FFilePos > 0 && localSize && localBytes == FFilePos;
        bool ok = true;
        int storeErr = 0;
        const auto store = [&] {
            const bool stored = StoreInFolder(dir, [&] {
                if (resume)
                    return FAnswerFile ? FAnswerFile->AppendTo(target, localBytes)
                                       : ContinueInPlace(
                                             target, localBytes,
                                             [&](int fd) {
                                                 return WriteAllFd(fd, std::string_view(
                                                                           reinterpret_cast<const char*>(payload.data()),
                                                                           payload.size()));
                                             },
                                             CDownloadForce);
                return FAnswerFile ? FAnswerFile->MoveTo(target) : SaveBytes(target, payload, CDownloadForce);
            });
            storeErr = stored ? 0 : errno;
            return stored;
        };
        const auto storedBytes = [&] {
            return (resume ? localBytes : 0) + (FAnswerFile ? FAnswerFile->Size() : payload.size());
        };
        if (FtpActive()) {
            std::error_code ec;
            fs::create_directories(fs::u8path(dir), ec);
            const std::string path = AnsiToUtf8(PayloadText(payload));
            ok = GetFTPFile(path, target, true, resume);
            if (!ok) ReportFetchFailure("FTP fetch failed: " + path);
        } else if (FFilePos > 0 && !resume) {
            ok = false;
            ReportFetchFailure(fmt::format("{} no longer holds the {} bytes the download continues from", target, FFilePos));
        } else if (FAnswerFile && FAnswerFile->NoRoom()) {
            ok = false;
            ReportNoRoom(target, FAnswerFile->Size());
        } else if (MassDownload && !FAnswerFile && FAnswerAlone) {
            // The answer is consumed: the queue's next request leaves before this file is
            // written (`StoreArrived`), the result is known when the queue asks for it.
            // (run within this handling: the references stay valid)
            FLastStored.reset();
            FArrivedStore = [&] {
                if (store())
                    FLastStored = storedBytes();
                else
                    ReportWriteFailure(target, storeErr);
            };
            FWaitForAnswer = false;
            FSentAtEarlyAsk = FFramesSent;
            try {
                MassDownload(this);
            } catch (...) {
                StoreArrived();
                throw;
            }
            StoreArrived();
            break;
        } else if (!store()) {
            ok = false;
            ReportWriteFailure(target, storeErr);
        }
        // A queued download goes on with the next file; the incomplete one stays for a resume.
        if (!ok && !MassDownload) break;
        FLastStored.reset();
        if (MassDownload && ok && !FtpActive()) FLastStored = storedBytes();
        if (MassDownload && FAnswerAlone) {
            // The answer is consumed: what the queue asks for next (a file, or the list that ends
            // the download) leaves at once, as after a file stored late, not on the timer.
            FWaitForAnswer = false;
            FSentAtEarlyAsk = FFramesSent;
            MassDownload(this);
        } else if (MassDownload)
            MassDownload(this);
        else if (ext == 1 && RecToTable)
            RecToTable(this, target);
        else if (ext == 17 && EvtToTable)
            EvtToTable(this, target);
        break;
    }
    case 33: {
        TBytes data;
        if (FetchPayload(payload, data) && SetNewDisplayImage) SetNewDisplayImage(this, data);
        break;
    }
    case 34:
    case 35: {
        TBytes data;
        const std::string file = JoinDir(TmpDir, ext == 34 ? "Dlog.log" : "DlogSecure.log");
        if (!FetchPayload(payload, data)) break;
        if (SaveBytes(file, data)) {
            if (FShell.OpenFile) FShell.OpenFile(file);
        } else {
            // The window waits for the log: it hears that none comes, and the user why.
            ReportLocalWriteFailure(file, errno);
            if (StopWork) StopWork();
        }
        break;
    }
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Scratchpad answer

void TComUnit::ScratchPadCommand(TByteSpan frame)
{
    const TByteSpan payload = frame.subspan(CCcciHeadSize);
    switch (+FHead.ExtCmd) {
    case 0:
        // No such file. The connection must not wait for a version file or dictionary the
        // device does not have: it goes on with the dictionary in use.
        if (FCCCISratchpad == spLangTXT || FCCCISratchpad == spXML) {
            WriteLog("Scratchpad: no " + (FScratchpadFleLst.empty() || FCCCISratchpad == spLangTXT
                                               ? std::string("xml-versions.txt")
                                               : FScratchpadFleLst.front()));
            FCCCISratchpad = spNone;
            FScratchpadFleLst.clear();
            if (OnConnDone) OnConnDone(this, true);
            break;
        }
        // No status result: the window hears of it (its menu waits for the result).
        if (FCCCISratchpad == spStatus) {
            FCCCISratchpad = spNone;
            WriteLog("Scratchpad: no status result");
            if (ScratchPadCallBack) {
                TScratchPadCallBack cb = std::move(ScratchPadCallBack);
                ScratchPadCallBack = nullptr;
                cb(JoinDir(TmpDir, fmt::format("{}_status.txt", FSN)));
            }
            break;
        }
        // A single file asked for by a window (certificate, capture): the window hears that
        // none came, with an empty path.
        if (FCCCISratchpad == spPCAP && ScratchPadCallBack) {
            FCCCISratchpad = spNone;
            WriteLog("Scratchpad: no " + (FScratchpadFleLst.empty() ? std::string() : FScratchpadFleLst.front()));
            FScratchpadFleLst.clear();
            TScratchPadCallBack cb = std::move(ScratchPadCallBack);
            ScratchPadCallBack = nullptr;
            cb(std::string());
            break;
        }
        if (FShell.Beep) FShell.Beep();
        break;
    case 1:
        switch (FCCCISratchpad) {
        case spLangTXT:
            FCCCISratchpad = spNone;
            CheckXMLVersion(std::string(reinterpret_cast<const char*>(payload.data()), payload.size()));
            break;
        case spXML: {
            FCCCISratchpad = spNone;
            if (FScratchpadFleLst.empty()) break;
            StoreXMLFile(FScratchpadFleLst.front(), payload);
            FScratchpadFleLst.erase(FScratchpadFleLst.begin());
            if (!FScratchpadFleLst.empty())
                GetNewXMLFilesFromScratchpad();
            else if (OnConnDone)
                OnConnDone(this, true);
            break;
        }
        case spGetLog: {
            FCCCISratchpad = spNone;
            const std::string file = JoinDir(TmpDir, "Dlog.log");
            if (!SaveBytes(file, payload)) {
                ReportLocalWriteFailure(file, errno);
                if (StopWork) StopWork();
            } else if (FShell.OpenFile) {
                FShell.OpenFile(file);
            }
            break;
        }
        case spStatus: {
            FCCCISratchpad = spNone;
            const std::string file = JoinDir(TmpDir, fmt::format("{}_status.txt", FSN));
            if (!SaveBytes(file, payload)) ReportLocalWriteFailure(file, errno);
            if (ScratchPadCallBack) {
                TScratchPadCallBack cb = std::move(ScratchPadCallBack);
                ScratchPadCallBack = nullptr;
                cb(file);
            }
            break;
        }
        case spPCAP: {
            if (FScratchpadFleLst.size() != 1) break;
            const std::string name = FScratchpadFleLst.front();
            FScratchpadFleLst.clear();
            FCCCISratchpad = spNone;
            const std::string file = SafeJoinDeviceName(TmpDir, name);
            if (file.empty() || !SaveBytes(file, payload)) {
                const int err = errno;
                WriteLog("Cannot store capture " + name, true);
                // the window's handler waits for a file that did not come: the user hears why
                ScratchPadCallBack = nullptr;
                if (!file.empty()) ReportLocalWriteFailure(file, err);
                break;
            }
            bool remove = true;
            if (ScratchPadCallBack) {
                TScratchPadCallBack cb = std::move(ScratchPadCallBack);
                ScratchPadCallBack = nullptr;
                remove = cb(file);
            }
            if (remove) SendCommand("CCC_SCRATCH_PAD_RM", 7, 0, 3, name, false);
            break;
        }
        case spNone:
        case spFlushLog:
            break;
        }
        break;
    case 2:
        if (SendCCCIFileNext) SendCCCIFileNext(this, false);
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// File-stream report

void TComUnit::FileStream(TByteSpan frame)
{
    const TByteSpan payload = frame.subspan(CCcciHeadSize);
    WriteLog(fmt::sprintf("FS: StreamPos: %d, sz: %d", CCcciHeadSize, payload.size()));
    if (+FHead.ExtCmd == 5)
        WriteLog(AnsiToUtf8(std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size())), true);
}

// ---------------------------------------------------------------------------------------------
// Device time with its summer-time rule

namespace {

TDateTime IncMonthDT(TDateTime dt, int months)
{
    int y = 0, m = 0, d = 0;
    DecodeDate(dt, y, m, d);
    int total = y * 12 + (m - 1) + months;
    y = total / 12;
    m = total % 12 + 1;
    d = std::min(d, DaysInMonth(y, m));
    const double frac = dt - std::floor(dt);
    return EncodeDate(y, m, d) + frac;
}

// Rule date: the year, the rule's month and day and hour added as date-time numbers.
TDateTime RuleDate(int year, const time_dstsot_t& r)
{
    const int mon = std::clamp<int>(r.mon, 1, 12);
    return IncMonthDT(0.0, (year - 1900) * 12) + IncMonthDT(0.0, mon - 1) + r.day + r.hour / 24.0;
}

TDateTime ToWeekday(TDateTime dt, int weekday)
{
    const auto days = static_cast<int64_t>(std::floor(dt));
    const int64_t wd = ((days - 1) % 7 + 7) % 7;
    return dt + static_cast<double>((weekday + 7 - wd) % 7);
}

} // namespace

tmStamp_t TComUnit::CorrectUTCtoLocal(const tmStamp_t& ts) const
{
    try {
        const TDateTime dt = TMvTimeProgs::NovaTS_to_DateTime(TMvTimeProgs::TStoLinear(ts));
        int y = 0, m = 0, d = 0;
        DecodeDate(dt, y, m, d);
        // ws: winter to summer (start), sw: summer to winter (end).
        TDateTime start = RuleDate(y, FtmeSet.ws);
        TDateTime stop = RuleDate(y, FtmeSet.sw);
        if (FtmeSet.ws.dow != 0) {
            start = ToWeekday(start, FtmeSet.ws.dow);
            stop = ToWeekday(stop, FtmeSet.sw.dow);
        }
        tmStamp_t copy = ts;
        if (dt >= start && dt <= stop) copy.fracsec |= CDSTMask;
        return TMvTimeProgs::TSNormalizeLocal(copy, FtmeSet.tz);
    } catch (const EConvertError&) {
        return TMvTimeProgs::TSNormalizeLocal(ts, FtmeSet.tz);
    }
}

} // namespace mv
