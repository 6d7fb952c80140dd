/*
 * Interprets the names and leading blocks of record files: it splits a file name into class,
 * serial number and time, reads the system-environment header and the context block, and turns
 * them into display texts. The block readers fill their outputs even on failure and return the
 * position behind the block, so blocks can be read in sequence; validity is told by a flag and the
 * TReadResult. The functions for offline files build on these readers and convert times with the
 * zone from the header, which therefore has to be read before the context texts are made.
 */
#include "FileReadOutHeader.h"

#include <fmt/format.h>

#include <array>
#include <charconv>

#include "MvDateTime.h"
#include "MvFormatSettings.h"
#include "MvMessClass.h"
#include "MvGlobalInfo.h"
#include "MvTimeProgs.h"

namespace mv {

namespace {

// The index is the number of the data class, so the order must not change and classes without a
// name keep an empty entry. The second table names the same numbers differently: 3 is 150T here
// and 150c there.
constexpr std::array<std::string_view, 17> CNovaClsNam = {
    "", "10T", "1s", "150T", "", "Ns", "10s", "10min", "", "Mmin", "2h", "", "osc", "hp", "", "", "Evt"};
constexpr std::array<std::string_view, 17> CVeltClsNam = {
    "", "10c", "1s", "150c", "binRecData", "xs", "10s", "10min", "", "xmin", "2h", "", "mt", "c", "", "", "daZudez"};

int FindClsNam(const std::array<std::string_view, 17>& tbl, std::string_view nam)
{
    // The search starts at 1 to leave 0 free as the sign for not found. An empty name can match an
    // empty entry, so callers to whom that matters must test for it.
    for (size_t i = 1; i < tbl.size(); ++i)
        if (SameTextAZ(tbl[i], nam)) return static_cast<int>(i);
    return 0;
}

// The text up to `c` (removed with it from s); all of s when it holds no c.
std::string_view CutToChar(std::string_view& s, char c)
{
    const size_t p = s.find(c);
    // With no c in s, p is npos and substr yields the whole text. Cutting 7-42 at the dash returns
    // 7 and leaves 42 in s.
    std::string_view head = s.substr(0, p);
    s = p == std::string_view::npos ? std::string_view{} : s.substr(p + 1);
    return head;
}

// Accepts only a text that is a number throughout. On false, v may already be changed: 12x stores
// 12 before the rest is noticed. Callers therefore set their default again after a failure.
template <class T>
bool ParseNum(std::string_view s, T& v)
{
    // std::from_chars does not accept a leading plus sign.
    if (!s.empty() && s.front() == '+') s.remove_prefix(1);
    if (s.empty()) return false;
    auto [p, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    return ec == std::errc{} && p == s.data() + s.size();
}

std::string_view BareFileName(std::string_view fn)
{
    const size_t slash = fn.find_last_of("/\\");
    if (slash != std::string_view::npos) fn.remove_prefix(slash + 1);
    // Only the last extension is removed, so dots inside the name stay.
    const size_t dot = fn.rfind('.');
    if (dot != std::string_view::npos) fn = fn.substr(0, dot);
    return fn;
}

}  // namespace

TDataClass NovaClsFromNam(std::string_view Nam)
{
    const int i = FindClsNam(CNovaClsNam, Nam);
    // Unknown names fall back to class 4, so the result alone does not tell whether the name was
    // found.
    return static_cast<TDataClass>(i ? i : 4);
}

bool VeltClsFromNam(std::string_view Nam, TDataClass& cls)
{
    const int i = FindClsNam(CVeltClsNam, Nam);
    // The fallback here is class 1, but unlike in NovaClsFromNam the return value tells it from a
    // real match.
    cls = static_cast<TDataClass>(i ? i : 1);
    return i != 0;
}

namespace {

// The class field of a record file name; false for an event file's name, which has none.
bool NovaFilClsField(std::string_view& s, std::string_view& clsFld)
{
    const size_t dash = s.find('-');
    // A first dash at index 8 or later means the name starts with something longer than a class
    // word. Trigger, with its dash at index 7, still counts as a class. In the event case s stays
    // uncut, so its first field can be read as the serial number.
    if (dash != std::string_view::npos && dash + 1 >= 9) return false;
    clsFld = CutToChar(s, '-');
    return true;
}

bool NovaFilClsWordKnown(std::string_view w)
{
    // The empty word is excluded explicitly because the table has empty entries it could match.
    return SameTextAZ(w, "BinIn") || SameTextAZ(w, "Trigger") || (!w.empty() && FindClsNam(CNovaClsNam, w) != 0);
}

}  // namespace

bool NovaFilClsKnown(std::string_view FN)
{
    // A name without any "-" claims no class; it is no record file name either.
    const std::string_view s = BareFileName(FN);
    const size_t dash = s.find('-');
    // The limit of 9 must agree with NovaFilClsField, or a name could be taken for an event file
    // in one place and for a record file in the other.
    return dash == std::string_view::npos || dash + 1 >= 9 || NovaFilClsWordKnown(s.substr(0, dash));
}

// For 10min-1234-1700000000-250 this gives class 7, serial number 1234, second 1700000000 and
// 250000000 as fracsec. The outputs are filled as far as the name allows even when the result is
// false. True needs a known class word or an event name, a serial number above 0, a second above
// CValidFileSoc and a millisecond field; trigger files are recognised but refused, and BinIn files
// pass only with FGlobal.MessageFile.
bool SplitNovaFilNam(std::string_view FN, bool& BinFil, bool& TrgFil, TDataClass& cls, uint32_t& SN, tmStamp_t& TS)
{
    cls = mv_Dum;
    TS = tmStamp_t{0, 0};
    SN = 0;
    BinFil = false;
    TrgFil = false;
    std::string_view s = BareFileName(FN);

    std::string_view clsFld;
    bool known = true;
    if (!NovaFilClsField(s, clsFld)) {
        cls = mv_Evt_1;
    } else {
        BinFil = SameTextAZ(clsFld, "BinIn");
        TrgFil = SameTextAZ(clsFld, "Trigger");
        // An unknown word names no class: such a file is no record file of any class.
        known = NovaFilClsWordKnown(clsFld);
        cls = BinFil ? mv_3sL_1 : known ? NovaClsFromNam(clsFld) : mv_Dum;
    }
    uint32_t sn = 0;
    if (!ParseNum(CutToChar(s, '-'), sn)) sn = 0;
    SN = sn;
    // Read as a signed 32-bit number: a second above 2147483647 fails to parse, becomes 0 and is
    // refused below.
    int32_t soc = 0;
    if (!ParseNum(CutToChar(s, '-'), soc)) soc = 0;
    TS.soc = static_cast<uint32_t>(soc);
    // -1 marks a missing or unreadable field, which the result tests. The clamp keeps it out of
    // the stamp, where it becomes 0, and limits 1500 to 999.
    int32_t ms = -1;
    if (!ParseNum(s, ms)) ms = -1;
    TS.fracsec = static_cast<uint32_t>(std::clamp(ms, 0, 999)) * 1000000u;
    return known && (!BinFil || FGlobal.MessageFile) && !TrgFil && SN > 0 &&
           soc > static_cast<int64_t>(CValidFileSoc) && ms >= 0;
}

int64_t ReadSysEnvHeader(int64_t BlockPos, const TRecSource& iFileHandle, srb_sysEnvHeader_t& sysEnvHead,
                         bool& SysEnvOK, uint32_t& SampleRate, time_tz_t& TmSet, TDataClass& DatCls,
                         TReadResult* Res)
{
    TReadResult res;
    ClearRec(sysEnvHead);
    size_t got = 0;
    if (!iFileHandle.IsOpen())
        res.Fail(roBad, CNotOpenedText);
    else if (BlockPos < 0)
        res.Fail(roBad, "header position before the start of the file");
    else if ((got = iFileHandle.ReadAt(static_cast<uint64_t>(BlockPos), &sysEnvHead, sizeof(sysEnvHead))) !=
             sizeof(sysEnvHead)) {
        // A partly read header is cleared again, so callers do not see a mix of file data and
        // empty fields.
        ClearRec(sysEnvHead);
        res.Fail(roTruncated, fmt::format("system-environment header cut short: {} of {} bytes", got,
                                          CSysEnvHeaderSize));
    }
    const uint16_t size = sysEnvHead.seh.base.size;
    // The block size serves as the mark of this header; a complete read with any other size means
    // the file is of a different kind, not a damaged one.
    if (res.Ok() && size != CSysEnvHeaderSize)
        res.Fail(roNotThisKind, fmt::format("no system-environment header (block size {}, {} expected)", size,
                                            CSysEnvHeaderSize));
    // Must be taken before PassResult, which is handed res by move. The outputs below are set in
    // either case, so callers have to check SysEnvOK or Res before they rely on them.
    SysEnvOK = res.Ok();
    SampleRate = sysEnvHead.usrData.sampleRate;
    TmSet = sysEnvHead.seh.tmSet.tz;
    DatCls = NovaClsFromNam(GetUsrTag(sysEnvHead.usrData));
    PassResult(Res, std::move(res));
    return BlockPos + size;
}

int64_t ReadContext(int64_t BlockPos, const TRecSource& iFileHandle, mv_context_t& MvCtx, bool& ContextOK,
                    TReadResult* Res)
{
    TReadResult res;
    mv_context_t ctx;
    ClearRec(ctx);
    objId_base_t base{};
    // Only the base is read first, because it holds the size that tells how much to read. The
    // block is then read again from BlockPos, base included.
    if (BlockPos < 0 || !iFileHandle.ReadRecAt(static_cast<uint64_t>(BlockPos), base)) {
        res.Fail(roTruncated, "context block cut short before its size");
        // With size 0 the returned position stays at BlockPos.
        base.size = 0;
    } else if (base.size < sizeof(objId_base_t)) {
        res.Fail(roBad, fmt::format("context block size {} below its own base", base.size));
    } else {
        // A block shorter than the struct leaves the remaining fields as cleared; of a longer one
        // the tail is ignored, though the returned position still skips it.
        const size_t want = std::min<size_t>(base.size, sizeof(ctx));
        const size_t got = iFileHandle.ReadAt(static_cast<uint64_t>(BlockPos), &ctx, want);
        // The second test covers blocks longer than the struct, where the read can succeed
        // although the announced end lies beyond the file.
        if (got < want || iFileHandle.Left(static_cast<uint64_t>(BlockPos)) < base.size)
            res.Fail(roTruncated, fmt::format("context block cut short: {} bytes announced, {} present", base.size,
                                              iFileHandle.Left(static_cast<uint64_t>(BlockPos))));
        if (base.Ver > CContextMaxVer)
            res.Fail(roUnsupportedVersion,
                     fmt::format("context version {} unknown (known up to {})", base.Ver, CContextMaxVer));
    }
    // Rotates the stored number: 0 becomes 1, 1 becomes 2 and 2 becomes 0. It must run once per
    // context read.
    ctx.netz = (ctx.netz + 1) % 3;
    MvCtx = ctx;
    ContextOK = res.Ok();
    PassResult(Res, std::move(res));
    return BlockPos + base.size;
}

// Reorders the trigger words, writes them as 64 hex digits and collects the set bits in TS. Word w
// and bit b give the number w * 32 + b: bit 3 of Trg[1] lands in s[1] and becomes 35. Words from
// the fourth on are taken only from version 2 up.
std::string GetTrgStr(uint8_t Ver, const uint32_t (&Trg)[8], TNovaTrgDESet& TS)
{
    uint32_t s[8] = {};
    s[0] = Trg[2];
    s[1] = Trg[1];
    s[2] = Trg[0];
    if (Ver > 1) {
        s[3] = Trg[7];
        s[4] = Trg[6];
        s[6] = Trg[4];
        s[7] = Trg[3];
    }
    std::string hex;
    hex.reserve(64);
    TS.Clear();
    for (int w = 0; w < 8; ++w) {
        hex += fmt::format("{:08X}", s[w]);
        for (int b = 0; b < 32; ++b)
            if ((s[w] >> b) & 1u) TS.Include(static_cast<TNovaTrgDE>(w * 32 + b));
    }
    return hex;
}

std::string FileSecToStr(uint32_t soc)
{
    // Applies no time zone; callers in this unit shift the stamp to local time first.
    return DateTimeToStr(UnixToDateTime(soc), UserFormatSettings());
}

std::string ReadOfflSysEnvHead(const TRecSource& Src, time_tz_t& TmSet, envMan_usrDat_t& UsrDat, bool WithCaller,
                               tmStamp_t& tmStart, TReadResult* Res)
{
    srb_sysEnvHeader_t head;
    bool ok = false;
    uint32_t rate = 0;
    TDataClass cls{};
    // With a caller block the header starts 16 bytes into the file. The ok flag is not looked at,
    // so a failed read still yields a text and shows only in Res.
    ReadSysEnvHeader(WithCaller ? 16 : 0, Src, head, ok, rate, TmSet, cls, Res);
    UsrDat = head.seh.usrData;
    tmStart = TMvTimeProgs::TSNormalizeLocal(head.seh.st_start, TmSet);
    const tmStamp_t stop = TMvTimeProgs::TSNormalizeLocal(head.seh.dt_end, TmSet);
    // The end is shown only if it is at least CValidFileSoc; otherwise the text holds the start
    // alone.
    if (stop.soc > CValidFileSoc - 1) return fmt::format("{} - {}", FileSecToStr(tmStart.soc), FileSecToStr(stop.soc));
    return FileSecToStr(tmStart.soc);
}

std::string ReadOfflSysEnvHead(const std::string& FN, time_tz_t& TmSet, envMan_usrDat_t& UsrDat, bool WithCaller,
                               tmStamp_t& tmStart, TReadResult* Res)
{
    return ReadOfflSysEnvHead(TRecSource(FN), TmSet, UsrDat, WithCaller, tmStart, Res);
}

std::string ReadOfflineContextHeader(const TRecSource& Src, const time_tz_t& TmSet, const TMessClass* MessClass,
                                     std::string& TimeStr, std::string& TrgStr, tmStamp_t& tmStart,
                                     TReadResult* Res)
{
    TimeStr.clear();
    TrgStr.clear();
    TReadResult res;
    if (!Src.IsOpen()) res.Fail(roBad, CNotOpenedText);
    mv_context_t ctx;
    bool ok = false;
    // The context follows directly behind a header at the start of the file. After a failed open,
    // nullptr is passed so that the outcome of this read cannot replace the one already noted.
    ReadContext(CSysEnvHeaderSize, Src, ctx, ok, res.Ok() ? &res : nullptr);
    TNovaTrgDESet set;
    const std::string hex = GetTrgStr(ctx.base.Ver, ctx.trigger, set);
    // Only the first trigger in the hex text is named, even if several bits are set. Without a
    // MessClass the plain name is shown in place of its designation.
    const std::string nam = GetNovaTrgDENam(static_cast<TNovaTrgDE>(GetNovaFstTrg(hex)));
    TrgStr = MessClass ? MessClass->GetDesign(nam) : nam;
    tmStart = TMvTimeProgs::TSNormalizeLocal(ctx.starttime, TmSet);
    const tmStamp_t trg = TMvTimeProgs::TSNormalizeLocal(ctx.trgtime, TmSet);
    // The text shows the trigger time, while tmStart returns the start of the recording; the two
    // can differ.
    TimeStr = FileSecToStr(trg.soc);
    PassResult(Res, std::move(res));
    return fmt::format("{}: {}", TimeStr, TrgStr);
}

std::string ReadOfflineContextHeader(const std::string& FN, const time_tz_t& TmSet, const TMessClass* MessClass,
                                     std::string& TimeStr, std::string& TrgStr, tmStamp_t& tmStart,
                                     TReadResult* Res)
{
    return ReadOfflineContextHeader(TRecSource(FN), TmSet, MessClass, TimeStr, TrgStr, tmStart, Res);
}

}  // namespace mv
