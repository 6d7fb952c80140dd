/*
 * Builds the outgoing CCCI frames and cuts the incoming byte stream back into frames. Each builder
 * starts from the same header function and enters the total frame length there. The parser works
 * as a loop: Feed adds received bytes, and NextView or Next is called until it asks for more. A
 * frame above the size limit is an error unless the streaming callback accepts it, and then
 * TakePartial hands over its beginning. After an error the parser stays failed until Reset.
 */
#include "CcciFrame.h"

#include <fmt/format.h>
#include <sodium.h>

#include <algorithm>

namespace mv {

// Returns a pointer into the command table, or null for an unknown name. The comparison is exact,
// including case.
const TCcciCommand* FindCcciCommand(std::string_view name)
{
    for (const auto& c : CCcciCommands)
        if (c.Name == name) return &c;
    return nullptr;
}

ccc_head_t MakeCcciHead(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd, uint32_t size)
{
    ccc_head_t h;
    // Clears the whole record first, so that no leftover stack bytes are sent in fields not set
    // below.
    ClearRec(h);
    h.Cmd = cmd;
    h.Priv = priv;
    h.ExtCmd = extCmd;
    h.Ver = ctx.Ver;
    // The NAK bit is taken out of the context's flags, whatever they hold. The cast is needed
    // because the ~ works on int.
    h.FTPNakRes = uint16_t(ctx.Flags & ~CCcciFlagNAK);
    h.devSN = ctx.DevSN;
    h.size = size;
    h.seqCnt = ctx.SeqCnt;
    return h;
}

namespace {

// Caps at the largest 32-bit value; a plain cast would wrap a huge length round to a small one.
uint32_t Size32(size_t n) { return static_cast<uint32_t>(std::min<size_t>(n, UINT32_MAX)); }

template <size_t N>
bool FitText(char (&field)[N], std::string_view text)
{
    // One place is kept for the terminating zero: a field of 32 takes 31 characters. Longer text
    // is refused, not cut, so a wrong name never goes out.
    if (text.size() > N - 1) return false;
    SetText(field, text);
    return true;
}

} // namespace

TBytes BuildHeadFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd)
{
    return RecBytes(MakeCcciHead(ctx, cmd, priv, extCmd, CCcciHeadSize));
}

TBytes BuildTextFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                      std::string_view ansiText, bool overSSH)
{
    // Without SSH the text ends with CR, LF and a zero byte, and these count in the header's size:
    // "abc" adds 6 bytes to the header, but 3 over SSH.
    const size_t tail = overSSH ? 0 : 3;
    const size_t size = CCcciHeadSize + ansiText.size() + tail;
    TBytes out;
    out.reserve(size);
    AppendRec(out, MakeCcciHead(ctx, cmd, priv, extCmd, Size32(size)));
    out.insert(out.end(), ansiText.begin(), ansiText.end());
    if (!overSSH) out.insert(out.end(), {'\r', '\n', 0});
    return out;
}

std::optional<TBytes> BuildNameFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                                     std::string_view ansiName, uint32_t filePos)
{
    ccc_readout_t r;
    ClearRec(r);
    // Must come after ClearRec, which would wipe the text again. The caller gets nullopt for a
    // name that does not fit.
    if (!FitText(r.Char, ansiName)) return std::nullopt;
    r.base = MakeCcciHead(ctx, cmd, priv, extCmd, sizeof(ccc_readout_t));
    r.FilPos = filePos;
    return RecBytes(r);
}

TBytes BuildObjFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd, uint32_t objID)
{
    ccc_Base_ObjID_t r;
    ClearRec(r);
    r.base = MakeCcciHead(ctx, cmd, priv, extCmd, sizeof(ccc_Base_ObjID_t));
    r.objID = objID;
    return RecBytes(r);
}

TBytes BuildFileFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd, TByteSpan content)
{
    TBytes out;
    out.reserve(CCcciHeadSize + content.size());
    AppendRec(out, MakeCcciHead(ctx, cmd, priv, extCmd, Size32(CCcciHeadSize + content.size())));
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::optional<TBytes> BuildNamedFileFrame(const TCcciHeadCtx& ctx, uint8_t cmd, uint8_t priv, uint16_t extCmd,
                                          std::string_view ansiTarget, TByteSpan content)
{
    ccc_CCCISendFile_t r;
    ClearRec(r);
    if (!FitText(r.Char, ansiTarget)) return std::nullopt;
    // The size covers the fixed record with the target name as well as the content appended behind
    // it.
    r.Head = MakeCcciHead(ctx, cmd, priv, extCmd, Size32(sizeof(r) + content.size()));
    TBytes out;
    out.reserve(sizeof(r) + content.size());
    AppendRec(out, r);
    out.insert(out.end(), content.begin(), content.end());
    return out;
}

std::optional<TBytes> BuildStartFrame(const TCcciHeadCtx& ctx, uint32_t method, std::string_view ansiUser,
                                      std::string_view ansiSecret)
{
    ccc_start_t r;
    ClearRec(r);
    std::optional<TBytes> out;
    if (FitText(r.auth.name, ansiUser) && FitText(r.auth.passwd, ansiSecret)) {
        r.base = MakeCcciHead(ctx, 1, 0, 0, sizeof(ccc_start_t));
        r.auth.method = method;
        out = RecBytes(r);
    }
    // Reached whether or not the texts fitted, since the name or password may already be in the
    // record. sodium_memzero is not optimised away as a plain memset could be. The returned frame
    // still holds the password, and wiping it is up to the caller.
    sodium_memzero(&r, sizeof(r));
    return out;
}

TBytes BuildNtpReply(const TCcciHeadCtx& ctx, std::span<const uint8_t, 48> ntpPacket)
{
    TBytes out;
    out.reserve(68);
    // 68 is the 48 bytes of the packet plus 20 for the header.
    AppendRec(out, MakeCcciHead(ctx, 9, 1, 3, 68));
    out.insert(out.end(), ntpPacket.begin(), ntpPacket.end());
    return out;
}

void SecureWipe(TBytes& buf)
{
    // Has to run before clear, after which size() is 0 and nothing would be overwritten.
    if (!buf.empty()) sodium_memzero(buf.data(), buf.size());
    buf.clear();
}

void SecureWipe(std::string& s)
{
    if (!s.empty()) sodium_memzero(s.data(), s.size());
    s.clear();
}

// ---------------------------------------------------------------------------------------------

void TCcciFrameParser::Feed(TByteSpan bytes)
{
    // After an error the position of the next header is unknown, so further bytes are dropped
    // until Reset.
    if (Failed() || bytes.empty()) return;
    // Drop consumed bytes before growing, so the buffer stays near one frame's size.
    if (FStart > 0 && (FStart == FBuf.size() || FStart >= FBuf.size() / 2)) {
        FBuf.erase(FBuf.begin(), FBuf.begin() + static_cast<ptrdiff_t>(FStart));
        FStart = 0;
    }
    FBuf.insert(FBuf.end(), bytes.begin(), bytes.end());
}

std::string TCcciFrameParser::UserError() const
{
    if (!Failed()) return {};
    const auto size = [](uint64_t n) {
        return n >= (1u << 20) ? fmt::format("{:.0f} MB", static_cast<double>(n) / (1u << 20)) : fmt::format("{} Bytes", n);
    };
    // FHead still holds the rejected header, which tells the two errors apart: above the limit
    // here, below the header size in the last line.
    if (+FHead.size > FMax)
        return fmt::format("Das Gerät sendet {} in einem Stück; das Programm nimmt höchstens {} auf einmal an.",
                           size(+FHead.size), size(FMax));
    return fmt::format("Das Gerät sendet einen ungültigen Datenblock (Größe {}).", size(+FHead.size));
}

TCcciFrameParser::TResult TCcciFrameParser::NextView(TByteSpan& frame)
{
    frame = {};
    if (Failed()) return fpError;
    const size_t avail = FBuf.size() - FStart;
    if (!FHasHead) {
        if (avail < CCcciHeadSize) return fpNeedMore;
        std::memcpy(&FHead, FBuf.data() + FStart, sizeof(FHead));
        // A size of 0 would leave the read position where it is and return empty frames without
        // end.
        if (FHead.size < CCcciHeadSize) {
            FError = fmt::format("CCCI frame size {} below the header size", +FHead.size);
            return fpError;
        }
        // The callback is asked once for each header, because FHasHead then skips this block until
        // the frame is done.
        if (FHead.size > FMax && !(FStreamed && FStreamed(FHead))) {
            FError = fmt::format("CCCI frame size {} above the limit of {} bytes", +FHead.size, FMax);
            return fpError;
        }
        FHasHead = true;
    }
    // An over-long frame is never completed here, however much arrived: its receiver takes it out.
    if (avail < FHead.size || FHead.size > FMax) return fpNeedMore;
    // The view points into the buffer and is valid only until the next Feed or Reset, which may
    // move or clear it. Next makes a copy for callers that keep the frame longer.
    frame = TByteSpan(FBuf.data() + FStart, +FHead.size);
    FStart += FHead.size;
    FHasHead = false;
    return fpFrame;
}

TCcciFrameParser::TResult TCcciFrameParser::Next(TBytes& frame)
{
    TByteSpan view;
    const TResult r = NextView(view);
    if (r == fpFrame)
        frame.assign(view.begin(), view.end());
    else
        frame.clear();
    return r;
}

bool TCcciFrameParser::TakePartial(TByteSpan& out)
{
    const size_t avail = FBuf.size() - FStart;
    // Needs a header already read by NextView. A complete frame within the limit is left for
    // NextView to return.
    if (Failed() || !FHasHead || (avail >= FHead.size && FHead.size <= FMax)) return false;
    // An over-long frame is handed out even when it came whole; what follows it stays.
    const size_t n = std::min<size_t>(avail, FHead.size);
    out = TByteSpan(FBuf.data() + FStart, n);
    // the next Feed drops it, storage kept
    FStart += n;
    // From here the parser expects a new header. If 300 of 1000 bytes were handed out, the caller
    // must take the other 700 from the connection itself and not feed them in.
    FHasHead = false;
    return true;
}

void TCcciFrameParser::Reset()
{
    // The limit and the streaming callback are not touched, so the parser can be used again at
    // once for a new connection.
    FBuf.clear();
    FStart = 0;
    FHasHead = false;
    ClearRec(FHead);
    FError.clear();
}

} // namespace mv
