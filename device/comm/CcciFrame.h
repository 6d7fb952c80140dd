// CCCI frames: the command table, the frames the PC sends, and the incremental cutting of a
// received byte stream into frames. Pure functions and one plain class; no threads, no I/O.
#pragma once

#include "MvBytes.h"
#include "MvEnumWords.h"
#include "MvNovaStruct.h"
#include "MvNovaStructRecords.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

namespace mv {

inline constexpr size_t CCcciHeadSize = 20;
inline constexpr uint16_t CExtCmdStop = 0xFFFF;

// Bits of the flag word `FTPNakRes`.
inline constexpr uint16_t CCcciFlagFTP = 0x0001;
inline constexpr uint16_t CCcciFlagNAK = 0x0002;
inline constexpr uint16_t CCcciFlagGZ = 0x0004;
inline constexpr uint16_t CCcciFlagTGZ = 0x0008;

MV_ENUM(TSendCmd, uint8_t, scDefault, scWithTxt, scStream, scFile, scFileResume, scCCCIFile);

// One named command. The name travels only into the log; the device sees the numbers.
struct TCcciCommand {
    std::string_view Name;
    uint8_t Cmd;
    uint8_t Priv;
    uint16_t ExtCmd;
    TSendCmd Kind;  // the send-list kind its callers use
    bool Lua;       // a text frame marked as Lua command
    bool Direct = false;  // sent directly by its own routine, never queued
};

// Every command the PC sends through the send list (the start frame and the NTP reply go
// out directly). A name may appear twice with different numbers or kinds.
inline constexpr std::array<TCcciCommand, 36> CCcciCommands = {{
    {"CCC_SESSION_STR_ADV", 1, 1, 2, scDefault, false},
    {"CCC_SESSION_STR_SUP", 1, 2, 3, scDefault, false},
    {"CCC_SESSION_STP", 1, 0, 0xFFFF, scDefault, false},
    {"CCC_IDENTIFY_BASIC", 2, 0, 0, scDefault, false},
    {"CCC_IDENTIFY_ALL", 2, 0, 1, scDefault, false},
    {"CCC_SETUP_LS", 3, 0, 0, scDefault, false},
    {"CCC_SETUP_RD_ALL", 3, 0, 1, scDefault, false},
    {"CCC_SETUP_RD_ONE", 3, 0, 2, scWithTxt, false},
    {"CCC_SETUP_WR", 3, 1, 3, scFile, false},
    {"CCC_SETUP_WR", 3, 1, 3, scWithTxt, false},
    {"CCC_STREAM_START", 4, 0, 1, scStream, false},
    {"CCC_STREAM_GET_NXT", 4, 0, 2, scStream, false},
    {"CCC_STREAM_STOP", 4, 0, 0xFFFF, scStream, false},
    {"CCC_READOUT_REC_LS", 5, 0, 0, scDefault, false},
    {"CCC_READOUT_REC_RD", 5, 0, 1, scWithTxt, false},
    {"CCC_READOUT_REC_RD", 5, 0, 1, scFileResume, false},
    {"CCC_READOUT_REC_RM", 5, 0, 2, scWithTxt, false},
    {"CCC_READOUT_REC_RMALL", 5, 0, 3, scDefault, false},
    {"CCC_READOUT_EVT_LS", 5, 0, 16, scDefault, false},
    {"CCC_READOUT_EVT_RD", 5, 0, 17, scWithTxt, false},
    {"CCC_READOUT_EVT_RD", 5, 0, 17, scFileResume, false},
    {"CCC_READOUT_EVT_RM", 5, 0, 18, scWithTxt, false},
    {"CCC_READOUT_EVT_RMALL", 5, 0, 19, scDefault, false},
    {"CCC_READOUT_DISP_RD", 5, 0, 33, scDefault, false},
    {"CCC_READOUT_LOGD_RD", 5, 0, 34, scDefault, false},
    {"CCC_READOUT_LOGD_RD", 5, 0, 35, scDefault, false},
    {"CCC_LUA_COMMAND", 6, 1, 0, scWithTxt, true},
    {"User", 6, 1, 0, scWithTxt, true},
    {"WriteLogToNova", 6, 1, 0, scWithTxt, true},
    {"CCC_SCRATCH_PAD_RD", 7, 0, 1, scWithTxt, false},
    {"CCC_SCRATCH_PAD_WR", 7, 0, 2, scCCCIFile, false},
    {"CCC_SCRATCH_PAD_RM", 7, 0, 3, scWithTxt, false},
    {"CCC_TUNNEL_NTP_OPEN", 9, 1, 0, scDefault, false},
    {"CCC_TUNNEL_NTP_CLOSE", 9, 1, 1, scDefault, false},
    {"CCC_TUNNEL_NTP_REPLY", 9, 1, 3, scDefault, false, true},
    {"start frame", 1, 0, 0, scDefault, false, true},
}};

// First table entry of that name (exact spelling); nullptr when unknown.
const TCcciCommand* FindCcciCommand(std::string_view name);

// What every header the PC sends carries besides the command numbers and the size.
struct TCcciHeadCtx {
    uint16_t Ver = 5;
    uint16_t Flags = 0;   // CcciFlagWord
    uint32_t DevSN = 0;
    uint32_t SeqCnt = 0;
};

// FTP switch x 1 + gzip switch x 4 + tar-gzip switch x 8; the NAK bit is never sent.
constexpr uint16_t CcciFlagWord(bool ftp, bool gz, bool tgz)
{
    return uint16_t((ftp ? CCcciFlagFTP : 0) | (gz ? CCcciFlagGZ : 0) | (tgz ? CCcciFlagTGZ : 0));
}

ccc_head_t MakeCcciHead(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd, uint32_t size);

// A received header marks a negative acknowledge: bit 1 set and the flag word at most 15.
constexpr bool IsCcciNak(uint16_t ftpNakRes) { return (ftpNakRes & CCcciFlagNAK) != 0 && ftpNakRes <= 15; }

// Longest texts that fit the fixed fields with their terminating zero.
inline constexpr size_t CCcciNameMax = 63;         // name frame
inline constexpr size_t CCcciTargetNameMax = 127;  // named-file frame
inline constexpr size_t CCcciUserMax = 63;         // start frame
inline constexpr size_t CCcciSecretMax = 65;       // start frame: password or ticket

// Frame builders. Texts are 8-bit device text (already converted from UTF-8). A name that
// does not fit its field gives no frame: a cut name could address another file.
TBytes BuildHeadFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd);
// The text; off SSH followed by CR, LF, 0.
TBytes BuildTextFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                      std::string_view ansiText, bool overSSH);
std::optional<TBytes> BuildNameFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                                     std::string_view ansiName, uint32_t filePos);
TBytes BuildObjFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd, uint32_t objID);
TBytes BuildFileFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd, TByteSpan content);
std::optional<TBytes> BuildNamedFileFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                                          std::string_view ansiTarget, TByteSpan content);
// 160-byte session start: method 0 user and password, 1 user and ticket.
std::optional<TBytes> BuildStartFrame(const TCcciHeadCtx& ctx, uint32_t method, std::string_view ansiUser,
                                      std::string_view ansiSecret);
// 68-byte NTP reply (9/1/3) around a 48-byte packet.
TBytes BuildNtpReply(const TCcciHeadCtx& ctx, std::span<const uint8_t, 48> ntpPacket);

// Overwrites a buffer that held a secret before it is released.
void SecureWipe(TBytes& buf);
void SecureWipe(std::string& s);

// Incremental frame cutter: bytes may arrive in any chunking; each complete frame comes out
// once, in order. A header whose size is below the header or above the limit makes the
// stream unusable (no resynchronisation is possible): `Next` reports an error until `Reset`.
class TCcciFrameParser {
public:
    static constexpr uint32_t CDefaultMaxFrame = 256u * 1024u * 1024u;
    enum TResult : uint8_t { fpNeedMore, fpFrame, fpError };

    explicit TCcciFrameParser(uint32_t maxFrame = CDefaultMaxFrame) : FMax(maxFrame) {}

    // Frames for which this answers true may be longer than the limit: their receiver takes them
    // out with `TakePartial` as they come (to a file), so they are never held whole.
    void SetStreamed(std::function<bool(const ccc_head_t&)> streamed) { FStreamed = std::move(streamed); }
    // The frame being received is longer than the limit: it must be taken out, not completed here.
    bool OverLimit() const { return FHasHead && +FHead.size > FMax; }

    void Feed(TByteSpan bytes);
    // The next complete frame, copied into `frame`.
    TResult Next(TBytes& frame);
    // The next complete frame as a view into the parser's buffer, valid until the next call.
    TResult NextView(TByteSpan& frame);

    // The bytes of the frame being received (its header is in, the frame is not complete), as
    // a view into the parser's buffer valid until the next Feed or Reset; the parser starts
    // afresh, as before a header, and keeps its buffer's storage (a large answer does not fault
    // in a new one each time). The caller takes the rest of that frame itself. False, leaving
    // everything as it was, in any other state.
    bool TakePartial(TByteSpan& out);

    // Header of the frame being received, once its 20 bytes are in.
    bool HasHead() const { return FHasHead; }
    const ccc_head_t& Head() const { return FHead; }
    size_t Buffered() const { return FBuf.size() - FStart; }
    bool Failed() const { return !FError.empty(); }
    const std::string& Error() const { return FError; }
    // The error as the user is told it (German), empty while there is none.
    std::string UserError() const;
    void Reset();

private:
    TBytes FBuf;
    size_t FStart = 0;
    uint32_t FMax;
    bool FHasHead = false;
    ccc_head_t FHead{};
    std::string FError;
    std::function<bool(const ccc_head_t&)> FStreamed;
};

} // namespace mv
