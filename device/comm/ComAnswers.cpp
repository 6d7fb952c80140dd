// Answers of the session, stream, Lua and NTP groups as far as the unit's own state goes,
// and gzip packing of memory blocks.
#include "ComUnit.h"
#include "MvNewFile.h"
#include "NtpTunnel.h"

#include "LuaText.h"
#include "MvCodec.h"
#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvTimeProgs.h"

#include <fmt/printf.h>
#include <zlib.h>

#include <algorithm>
#include <filesystem>

namespace mv {

// ---------------------------------------------------------------------------------------------
// Session answer

void TComUnit::SessionCommand(TByteSpan frame)
{
    FVer = +FHead.Ver;
    if (FVer < 5) {
        // The answer also reports a password; it is neither kept nor logged.
        char user[64] = {};
        // The name field takes the 64 bytes behind the 20-byte header, so it is copied only from a
        // frame of at least 84 bytes. A shorter answer leaves the array zeroed.
        if (frame.size() >= CCcciHeadSize + sizeof(user))
            std::memcpy(user, frame.data() + CCcciHeadSize, sizeof(user));
        FUser = AnsiToUtf8(GetText(user));
        WriteLog(fmt::sprintf("ComUnit User: %s Pass: %s", FUser, "###"));
    }
    ClearStreamAndBuffer();
    // A new session: Lua commands of an earlier link will not be answered.
    FLuaOutputs.clear();
    // The answer comes back to `IdentityCommand` with ExtCmd 1, which carries the rest of the
    // connection set-up.
    SendCommand("CCC_IDENTIFY_ALL", 2, 0, 1);
    SetTimerEnabled(true);
}

// Both ranges are half open and 100 numbers wide: first + 99 still belongs to the range, first +
// 100 does not. An article number that matches nothing counts as devtypNova.
TDevType TComUnit::DevTypeOfArticle(uint32_t articleNr)
{
    if (articleNr >= CArticleTovikFirst && articleNr < CArticleTovikFirst + 100) return devtypNovaTovik;
    if (articleNr >= CArticleKEFirst && articleNr < CArticleKEFirst + 100) return devtypNovaKE;
    if (articleNr == CArticleVeltris) return devtypVeltris;
    return devtypNova;
}

namespace {

// `fracsec` goes into the normalisation together with the seconds; the device time below passes
// CDSTMask in it when daylight saving is on. Production dates leave it at 0.
std::string DevDateText(uint32_t soc, const time_tz_t& tz, uint32_t fracsec = 0)
{
    const tmStamp_t local = TMvTimeProgs::TSNormalizeLocal(tmStamp_t{soc, fracsec}, tz);
    return FormatDateTime("dd.mm.yyyy hh:nn:ss", TMvTimeProgs::NovaTS_to_DateTime(local), TFormatSettings{});
}

// Bit 0 of sngHour is the sign and the bits above it are the hours: with min 0, the value 2 gives
// "+1:00" and 3 gives "-1:00".
std::string TzText(const time_tz_t& t)
{
    return fmt::format("{}{}:{:02}", (t.sngHour & 1) ? "-" : "+", t.sngHour >> 1, +t.min);
}

std::string RuleText(const time_dstsot_t& r)
{
    return fmt::format("{}.{} {}h dow {}", +r.day, +r.mon, +r.hour, +r.dow);
}

// Cuts control characters as well as spaces, so the line end that Lua's print adds goes too. The
// cast to unsigned keeps bytes from 0x80 up, which a signed char would make negative and so have
// trimmed.
std::string TrimText(std::string_view s)
{
    while (!s.empty() && static_cast<unsigned char>(s.front()) <= ' ') s.remove_prefix(1);
    while (!s.empty() && static_cast<unsigned char>(s.back()) <= ' ') s.remove_suffix(1);
    return std::string(s);
}

} // namespace

// Serial number, article number and production date lead both kinds of answer and are read first.
// ExtCmd 0 stops after them; ExtCmd 1 goes on to fill the session's state, tells the callbacks and
// sends a Lua log line whose answer continues the connection.
void TComUnit::IdentityCommand(TByteSpan frame)
{
    const uint16_t ext = +FHead.ExtCmd;
    WriteLog(fmt::sprintf("Identity=%d", ext));
    TByteReader rd(frame, CCcciHeadSize);
    uint32_t sn = 0, art = 0, prod = 0;
    if (!rd.Get(sn) || !rd.Get(art) || !rd.Get(prod)) {
        WriteLog("Identity answer too short", true);
        return;
    }
    if (ext == 0) {
        // The heartbeat's answer only refreshes the device type; the article number stays that of
        // the session's identity.
        FDevType = DevTypeOfArticle(art);
        // This short answer has no time settings of its own, so the date is shown in the zone held
        // in FtmeSet, which a full identity sets.
        WriteLog(fmt::sprintf("IN: Idendity: SerNum=%u ArtNum=%u ProdDate=%s", sn, art, DevDateText(prod, FtmeSet.tz)));
        WriteLog("ConnDone");
        return;
    }
    if (ext != 1) return;

    // The whole record is checked first: a short answer changes nothing.
    uint32_t devTime = 0, rev = 0;
    time_set_t ts{};
    envMan_usrDat_t attr{};
    if (!rd.Get(devTime) || !rd.Get(ts) || !rd.Get(rev) || !rd.Get(attr)) {
        WriteLog(fmt::sprintf("Identity answer too short: %d bytes", frame.size()), true);
        return;
    }
    WriteLog("IN: IdendityAll ----------- Start --------");
    FArtNum = art;
    FDevType = DevTypeOfArticle(art);
    WriteLog(fmt::sprintf("IN: IdendityAll: SerNum=%u ArtNum=%u ProdDate=%s", sn, art, DevDateText(prod, ts.tz)));

    FConTime = devTime;
    // Kept beyond this answer: `StreamCommand` normalises the time stamp of each stream block with
    // this zone.
    FtmeSet = ts;
    WriteLog(fmt::sprintf("IN: IdendityAll: Time=%s",
                          DevDateText(devTime, ts.tz, (ts.dstmode & 1) ? CDSTMask : 0)));
    WriteLog(fmt::sprintf("IN: IdendityAll: std=%u stdtz=%s tz=%s dstmode=%u", ts.std, TzText(ts.stdtz), TzText(ts.tz),
                          ts.dstmode));
    WriteLog(fmt::sprintf("IN: IdendityAll: start=%s end=%s ls=%u.%u.%u sgn %u", RuleText(ts.ws), RuleText(ts.sw),
                          +ts.ls.day, +ts.ls.mon, +ts.ls.year, +ts.ls.sgn));
    WriteLog(fmt::sprintf("IN: IdendityAll: ntpcycle=%u", ts.ntpcycle));
    for (int i = 0; i < 4; ++i)
        WriteLog(fmt::sprintf("IN: IdendityAll: ntp%d=%s:%u", i + 1, AnsiToUtf8(GetText(ts.ntpip[i])),
                              +ts.ntpport[i]));
    WriteLog(fmt::sprintf("IN: IdendityAll: bdnmea=%u rsnmea=%u rspcm=%u", ts.bdnmea, ts.rsnmea, ts.rspcm));
    WriteLog("IN: IdendityAll tmeeSet ----------- Ende--------");

    // Must be settled before VerNum is tested below; `StreamCommand` also chooses the layout of
    // oscillogram blocks by it.
    FRev.Revision = rev;
    FRev.CalcVer();
    WriteLog(FRev.VerAsStr());
    // Only old firmware needs the heartbeat to keep the session.
    FHeartBeatDisabled = !(rev <= CHeartBeatMaxRevision && FRev.VerNum == 0);

    FPlant = AnsiToUtf8(GetText(attr.plant));
    FField = AnsiToUtf8(GetText(attr.fieldName));
    FDevice = AnsiToUtf8(GetText(attr.deviceName));
    WriteLog("ConnDone");

    // The callbacks get the new number as an argument because FSN still holds the earlier value
    // while they run. FSN must be set before the continuation, since `SetDataFolders` names the
    // folder after it.
    if (OnComNewSNCallBack) OnComNewSNCallBack(this, sn, FDevType, FPlant, FField, FDevice);
    if (OnConCallack) OnConCallack(this, ConLineText());
    FSN = sn;
    WriteLog("Before Connection Done Assigend");
    // Set before the command is sent, as `EvalLuaCommand` looks for it when the answer ends. The
    // text is ignored: the connection goes on even when the device answers the log line with an
    // error.
    TmpLUACallBack = [this](const std::string&) { IdentityContinuation(); };
    SendCommand("WriteLogToNova", 6, 1, 0, "log.print(" + LuaText(FProgUser + ", " + FLocalIP) + ");", true);
}

void TComUnit::IdentityContinuation()
{
    // One of the three paths reports the connection ready, so the window hears it once.
    if (FSetFolders) {
        SetDataFolders();
    } else if (FCheckXMLFileVersions) {
        CheckFileVersions();
    } else if (OnConnDone) {
        WriteLog(FFTP ? "Connection Done Assigned" : "Connection Done Assigned without Folder");
        OnConnDone(this, true);
    }
}

void TComUnit::SetDataFolders()
{
    // Keeps the serial number from being appended twice. With DataDir "/data" and FSN 1234 the
    // folder becomes "/data/1234/"; at the next connection DataDir still equals FDataDirMade, so
    // the base stays "/data". A DataDir changed in between becomes the new base.
    if (FDataDirMade.empty() || DataDir != FDataDirMade) FDataDirBase = DataDir;
    std::string dir = FDataDirBase;
    if (!dir.empty() && dir.back() != '/' && dir.back() != '\\') dir += '/';
    DataDir = fmt::format("{}{}/", dir, FSN);
    FDataDirMade = DataDir;
    RecDir = DataDir + "Recorder/";
    EvtDir = DataDir + "Event/";
    for (const std::string* d : {&DataDir, &RecDir, &EvtDir}) {
        std::error_code ec;
        std::filesystem::create_directories(std::filesystem::u8path(*d), ec);
        // A folder that cannot be made is only logged; the remaining folders are still tried and
        // the connection goes on.
        if (ec) WriteLog("Cannot create " + *d + ": " + ec.message(), true);
        // what downloads killed midway (the program killed) left there goes at the first
        // connection after the start, once their writers are gone
        else if (d != &DataDir) RemoveStaleAnswerFiles(*d);
    }
    // A Veltris device skips the version check and is reported ready here, even with the check
    // switched on.
    if (FCheckXMLFileVersions && FDevType != devtypVeltris)
        CheckFileVersions();
    else if (OnConnDone)
        OnConnDone(this, true);
}

// Lets the device decide: it prints its own entry for the right, and the callback judges that text
// once the answer has ended. The callback sits in the single slot TmpLUACallBack, so setting
// another before the answer ends would replace this one.
void TComUnit::CheckSSHRight(const std::string& luacmd, TProc CBSucc, TProc CBFail, bool showError)
{
    const std::string right = LuaText(luacmd);
    TmpLUACallBack = [this, CBSucc = std::move(CBSucc), CBFail = std::move(CBFail), showError](const std::string& text) {
        // Only a plain "true" grants; error output or any other text refuses.
        if (FLuaAnswerOk && SameTextAZ(TrimText(text), "true")) {
            if (CBSucc) CBSucc();
            return;
        }
        if (showError && DisplayConnMessage) {
            // The task holds its own copy of CBFail, as the surrounding callback may be gone when
            // it runs. The failure callback follows the message, not the other way round.
            Postponed([this, CBFail] {
                ShowError(fmt::sprintf("Der Benutzer \"%s\" hat nicht die nötigen Rechte für diesen Vorgang!", FSSHUser));
                if (CBFail) CBFail();
            });
        } else if (CBFail) {
            CBFail();
        }
    };
    SendCommand("User", 6, 1, 0, "print(user.authorized(" + right + ")[" + right + "]);", true);
}

void TComUnit::NTPCommand(TByteSpan frame)
{
    switch (+FHead.ExtCmd) {
    case 0:
        FNTPTunnelActive = true;
        WriteLog("NTP Tunnel Open", true);
        break;
    case 1:
        FNTPTunnelActive = false;
        WriteLog("NTP TUNNEL Close", true);
        break;
    case 2: {
        // Only links whose read thread does not answer requests itself get here (serial).
        WriteLog("NTP Request", true);
        TNtpPacket pkt = NtpPacketOfFrame(frame);
        FillNTP(pkt);
        SendNTPReply(pkt);
        WriteLog("NTP Answer", true);
        break;
    }
    default: break;
    }
}

// ---------------------------------------------------------------------------------------------
// Live value stream

void TComUnit::StreamCommand(TByteSpan frame)
{
    TByteReader rd(frame, CCcciHeadSize);
    switch (+FHead.ExtCmd) {
    case 1: {
        uint32_t hdl = 0;
        rd.Get(hdl);
        // Tested before the handles are assigned, otherwise the left-over handle would be taken
        // for that of a new value stream.
        if (FBinaryStartsStopped > 0) {
            // The handle of a binary stream whose value stream is gone: no stream of the window's.
            --FBinaryStartsStopped;
            WriteLog(fmt::sprintf("IN: Stream_%x BinaryHdl=%x of a stopped stream", +FHead.ExtCmd, hdl));
            break;
        }
        // A start answer does not say which stream it belongs to, so the state decides. BinaryHdl
        // is 0 before the binary stream is requested, 1 while its answer is awaited and the real
        // handle afterwards. Example: handle 0x20 arrives first and becomes ObjHdl, the binary
        // stream is requested and BinaryHdl set to 1; handle 0x21 then becomes BinaryHdl.
        if (FStreamRec.ObjHdl > 1 && FStreamRec.BinaryHdl == 1 && FStreamRec.WithBinary) {
            FStreamRec.BinaryHdl = hdl;
        } else {
            FStreamRec.Active = true;
            FStreamRec.ObjHdl = hdl;
        }
        WriteLog(fmt::sprintf("IN: Stream_%x ObjHdl=%x", +FHead.ExtCmd, hdl));
        if (FStreamRec.BinaryHdl == 0 && FStreamRec.WithBinary) {
            SendCommand("CCC_STREAM_START", 4, 0, 1, CBinaryStreamObj);
            FStreamRec.BinaryHdl = 1;
        }
        break;
    }
    case 3: {
        // Blocks still on their way after a stop find ObjHdl at 0 and are dropped.
        if (FStreamRec.ObjHdl < 2) break;
        WriteLog(fmt::sprintf("ComUnit Stream IN: Readout ExcCmd = %d: Stream_Size=%d Stream_Position=%d HeadSize=%d",
                              +FHead.ExtCmd, frame.size(), CCcciHeadSize, +FHead.size));
        uint32_t id = 0;
        tmStamp_t ts{};
        if (!rd.Get(id) || !rd.Get(ts)) {
            WriteLog("Stream block too short", true);
            break;
        }
        FBytes.TS_Mess = TMvTimeProgs::TSNormalizeLocal(ts, FtmeSet.tz);
        WriteLog(fmt::sprintf("TS: %u:%u ", FBytes.TS_Mess.soc, FBytes.TS_Mess.fracsec));
        if (id == CBinaryStreamObj) {
            WriteLog("BinInStream");
            uint8_t ver = 0, n = 0;
            rd.Get(ver);
            rd.Get(n);
            // A block of a binary stream stopped before its handle came is not asked on for.
            if (FStreamRec.BinaryHdl > 1) SendCommand("CCC_STREAM_GET_NXT", 4, 0, 2, FStreamRec.BinaryHdl);
            const TByteSpan states = rd.Bytes(n);
            if (!rd.Ok()) {
                WriteLog("Binary input block too short", true);
                break;
            }
            const std::vector<uint8_t> st(states.begin(), states.end());
            if (BinInCB) BinInCB(this, n, st);
            uint32_t sum = 0;
            // A figure for the log only: each state plus its index. States 1, 0, 1 give (0+1) +
            // (1+0) + (2+1) = 5.
            for (size_t i = 0; i < st.size(); ++i) sum += uint32_t(i) + st[i];
            WriteLog(fmt::sprintf("BinaryStream: id: %u | sec: %u | frac: %u | Ver: %u | inputCnt: %u | input: %u", id,
                                  ts.soc, ts.fracsec, ver, n, sum));
        } else {
            if (id == CDataObj[tc_osc_dta_t]) {
                // A version-dependent block precedes the sample count and rate.
                const size_t skip = FRev.VerNum == 0 ? 20 : FRev.VerNum <= 2 ? 40 : 0;
                if (!rd.Skip(skip) || !rd.Get(FBytes.SmplCnt) || !rd.Get(FBytes.smplrte))
                    WriteLog("Oscillogram block too short", true);
            }
            // The stored bytes start right behind the header, so they still include the object id
            // and the time stamp, whatever the reader has consumed. The successful reads above
            // prove the frame is longer than its header.
            FBytes.FBytes.assign(frame.begin() + CCcciHeadSize, frame.end());
        }
        // Set only for the duration of `UpdateGrid`, which can tell by it that FBytes.FBytes still
        // holds an earlier value block and not this one.
        FLastBlockBinary = id == CBinaryStreamObj;
        if (UpdateGrid) UpdateGrid(this);
        FLastBlockBinary = false;
        // Value blocks are paced: the next one is marked as due in a second, while binary blocks
        // are requested at once. ObjHdl is tested again because `UpdateGrid` may have stopped the
        // stream.
        if (id != CBinaryStreamObj && FStreamRec.ObjHdl > 1) {
            FNextStreamBool = true;
            FNextStreamDT = FLoop.Now() + std::chrono::seconds(1);
        }
        break;
    }
    case CExtCmdStop:
        FBytes.FBytes.clear();
        FStreamRec.ObjHdl = 0;
        FStreamRec.Active = false;
        break;
    default:
        break;
    }
}

// ---------------------------------------------------------------------------------------------
// Lua output

void TComUnit::LUACommand(TByteSpan frame)
{
    const TByteSpan payload = frame.subspan(CCcciHeadSize);
    const std::string text(reinterpret_cast<const char*>(payload.data()), payload.size());
    WriteLog(fmt::sprintf("LUA: StreamPos: %d, sz: %d", CCcciHeadSize, payload.size()));
    // Evaluation gets each piece as it came; FLuaText only serves the log and joins lines split
    // across frames. Pieces "ab" and "c\nd" log "abc" once the line end is in, and "d" waits for
    // more text.
    EvalLuaCommand(+FHead.ExtCmd, text);
    if (!text.empty()) FLuaText += text;
    for (size_t p; (p = FLuaText.find('\n')) != std::string::npos;) {
        WriteLog(AnsiToUtf8(std::string_view(FLuaText).substr(0, p + 1)), true);
        FLuaText.erase(0, p + 1);
    }
    // The end of the answer also flushes a last line without a line end, so it does not run into
    // the next command's output.
    if (+FHead.ExtCmd == 3) {
        WriteLog(AnsiToUtf8(FLuaText), true);
        FLuaText.clear();
    }
}

// Code 1 is output, 2 is error text and 3 ends the command. The front of FLuaOutputs belongs to
// the command now being answered, and each end removes one entry; an empty entry holds the place
// of a command without a handler.
void TComUnit::EvalLuaCommand(uint16_t extCmd, const std::string& ansiText)
{
    WriteLog(AnsiToUtf8(ansiText));
    switch (extCmd) {
    case 1:
        if (!FLuaOutputs.empty() && FLuaOutputs.front()) {
            // A copy: the handler may send the next Lua command.
            const TScratchPadProc own = FLuaOutputs.front();
            own(ansiText, false);
        } else if (TmpLUACallBack)
            FTMPLuasStr += ansiText;
        break;
    case 2:
        FSuccess = false;
        // Ends the fetching of the log, so the end code that follows does not start its next step.
        FCCCISratchpad = spNone;
        FLuaErrorText += ansiText;
        if (TmpLUACallBack) FTMPLuasStr += ansiText;
        break;
    case 3: {
        // Taken out of the queue before it is called, so a handler that queues another command
        // does not meet its own finished entry at the front.
        TScratchPadProc own;
        if (!FLuaOutputs.empty()) {
            own = std::move(FLuaOutputs.front());
            FLuaOutputs.pop_front();
        }
        if (own) {
            own(ansiText, true);
        } else if (OnFlashDone) {
            WriteLog("Read Data Before FlashDone");
            OnFlashDone(this, FSuccess);
            WriteLog("Read Data After FlashDone");
        }
        if (TmpLUACallBack) {
            FTMPLuasStr += ansiText;
            // The result is frozen here for the postponed callback, and the slot is emptied first
            // so that the callback can start another Lua command with a callback of its own.
            FLuaAnswerOk = FSuccess;
            TLuaAnswerProc cb = std::move(TmpLUACallBack);
            TmpLUACallBack = nullptr;
            SendLUACBCommand(AnsiToUtf8(FTMPLuasStr), std::move(cb));
            FTMPLuasStr.clear();
        }
        // The log is fetched in steps, each started by the end of the one before: after the flush
        // the file is copied to the scratch pad, and after the copy it is read from there.
        if (FCCCISratchpad == spFlushLog) {
            FCCCISratchpad = spGetLog;
            SendCommand("CCC_LUA_COMMAND", 6, 1, 0,
                        "fs.cp(\"//mnt/flashdrive0/data/logd.log\",\"//mnt/flashdrive0/data/ccci/scratchpad/logd.log\")",
                        true);
        } else if (FCCCISratchpad == spGetLog) {
            SendCommand("CCC_SCRATCH_PAD_RD", 7, 0, 1, "logd.log", false);
        }
        // Cleared last, so the handler and `OnFlashDone` called above can still ask `LuaErrorText`
        // for the cause.
        FLuaErrorText.clear();
        break;
    }
    default:
        break;
    }
}

std::string TComUnit::LuaErrorText() const
{
    std::string t = AnsiToUtf8(FLuaErrorText);
    while (!t.empty() && (t.back() == '\n' || t.back() == '\r' || t.back() == ' ')) t.pop_back();
    return t;
}

// Over SSH the output carries no codes, so they are made here: each line counts as code 1, and a
// line with the bytes 1A 1B stands for code 3. "true\n" followed by such a line gives
// `EvalLuaCommand(1, "true\n")` and then `EvalLuaCommand(3, "")`.
void TComUnit::LUACommandSSH(const std::string& ansiText)
{
    std::string collected;
    bool ended = false;
    size_t start = 0;
    while (start < ansiText.size()) {
        const size_t lf = ansiText.find('\n', start);
        const size_t end = lf == std::string::npos ? ansiText.size() : lf + 1;
        const std::string piece = ansiText.substr(start, end - start);
        start = end;
        if (piece.find("\x1A\x1B") != std::string::npos) {
            ended = true;
        } else {
            // Output after a marker cancels it: the command ends only if the marker is in the last
            // piece of the text.
            ended = false;
            EvalLuaCommand(1, piece);
            collected += piece;
        }
    }
    WriteLog(AnsiToUtf8(collected), true);
    WriteLog(std::string("done: ") + (ended ? "True" : "False"));
    if (ended) {
        EvalLuaCommand(3, "");
        FWaitForAnswer = false;
    }
}

// The callback runs later from a task with its own copy of the text, after the evaluation of the
// answer has cleaned up its state.
void TComUnit::SendLUACBCommand(const std::string& text, TLuaAnswerProc cb)
{
    if (!cb) return;
    Postponed([cb = std::move(cb), text] { cb(text); });
}

// ---------------------------------------------------------------------------------------------
// gzip

bool ZipBytes(TByteSpan in, TBytes& out)
{
    z_stream zs{};
    // 31 is the largest window (15) plus 16, which makes zlib write a gzip header and trailer;
    // level 1 favours speed over size.
    if (deflateInit2(&zs, 1, Z_DEFLATED, 31, 8, Z_DEFAULT_STRATEGY) != Z_OK) return false;
    // With room for the worst case, a single `deflate` call with Z_FINISH can complete the stream.
    out.resize(deflateBound(&zs, static_cast<uLong>(in.size())) + 32);
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    zs.next_out = out.data();
    zs.avail_out = static_cast<uInt>(out.size());
    const int rc = deflate(&zs, Z_FINISH);
    // total_out must be read before `deflateEnd` releases the stream; the buffer shrinks to what
    // was really written.
    out.resize(zs.total_out);
    deflateEnd(&zs);
    return rc == Z_STREAM_END;
}

// Accepts gzip data only and unpacks it in pieces of 64 KiB. `maxOut` bounds the result: exactly
// that many bytes pass, one more fails. Each failure leaves `out` empty.
bool UnZipBytes(TByteSpan in, TBytes& out, size_t maxOut)
{
    out.clear();
    z_stream zs{};
    if (inflateInit2(&zs, 31) != Z_OK) return false;
    zs.next_in = const_cast<Bytef*>(in.data());
    zs.avail_in = static_cast<uInt>(in.size());
    uint8_t chunk[65536];
    int rc = Z_OK;
    while (rc == Z_OK) {
        zs.next_out = chunk;
        zs.avail_out = sizeof(chunk);
        rc = inflate(&zs, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END) break;
        const size_t got = sizeof(chunk) - zs.avail_out;
        // Checked before the piece is appended, so `out` does not grow past the limit even for a
        // small input that unpacks to a huge one.
        if (out.size() + got > maxOut) {
            rc = Z_MEM_ERROR;
            break;
        }
        out.insert(out.end(), chunk, chunk + got);
        // Reached when the input ends inside the gzip header: zlib has consumed it and reports
        // Z_OK without output. Input that ends later makes the next `inflate` call return
        // Z_BUF_ERROR, which leaves the loop above.
        if (rc == Z_OK && got == 0 && zs.avail_in == 0) {
            rc = Z_BUF_ERROR;  // truncated stream
            break;
        }
    }
    inflateEnd(&zs);
    if (rc != Z_STREAM_END) out.clear();
    return rc == Z_STREAM_END;
}

std::string TComUnit::ConLineText() const
{
    return fmt::sprintf("%s:%d - %s %s %s (%s)", FIP, FPort, FPlant, FField, FDevice, FRev.VerAsStr());
}

// The names are stored before the callback because `ConLineText` builds its line from these
// fields.
void TComUnit::TakeNames(const std::string& plant, const std::string& field, const std::string& device)
{
    FPlant = plant;
    FField = field;
    FDevice = device;
    if (OnConCallack) OnConCallack(this, ConLineText());
}

} // namespace mv
