/*
 * Decodes files of time-stamped state words into a list that callers can extend from one file to
 * the next. The headers are passed first, then the descriptor list up to its end mark, then
 * fixed-length records read in slices. The tag in the system header selects between two layouts,
 * which differ in the second header and in the record length. TSHigh carries the progress between
 * calls: only newer records are taken. Failures are gathered in a local result and handed over at
 * the end.
 */
#include "FileReadOutAsync.h"

#include <fmt/format.h>

#include <cstring>

#include "FileReadOutHeader.h"
#include "MvTimeProgs.h"

namespace mv {

bool AnalyseAsyncData(const TRecSource& Src, std::vector<TAsyncRecord>& AsyncLst, std::vector<uint32_t>& AsyncDPLst,
                      bool Optimize, TMvTimeStamp& TSHigh, TReadResult* Res)
{
    TReadResult res;
    // Kept apart because TSHigh moves with each appended record; comparing against the moving
    // value would drop records that are stored out of order.
    const int64_t mark = TSHigh.TSUTC;
    tmStamp_t validMin{}, validMax{};
    TM.TS_Valid(validMin, validMax);
    if (RefuseUnopened(Src, Res)) return false;

    srb_sysEnvHeader_t head;
    bool sysEnvOK = false;
    uint32_t rate = 0;
    time_tz_t tz{};
    TDataClass cls{};
    const int64_t next = ReadSysEnvHeader(0, Src, head, sysEnvOK, rate, tz, cls, &res);
    const bool binIn = StartsTextAZ(GetText(head.usrData.usrTag), "BinIn");
    int64_t pos = 0;
    if (sysEnvOK) {
        if (binIn) {
            srb_callerEnvHeader_t caller;
            if (!Src.ReadRecAt(CSysEnvHeaderSize, caller)) res.Fail(roTruncated, "caller header cut short");
            pos = CSysEnvHeaderSize + sizeof(caller);
        } else {
            mv_context_t ctx;
            bool ctxOK = false;
            TReadResult ctxRes;
            pos = ReadContext(next, Src, ctx, ctxOK, &ctxRes);
            // The context is only passed over here; an unknown version does not matter.
            if (ctxRes.Outcome == roTruncated || ctxRes.Outcome == roBad) res.Fail(ctxRes.Outcome, ctxRes.Text);
        }
    }
    bool result = sysEnvOK && res.Ok();

    while (result) {
        srb_dpDesc_t desc;
        // A short read near the end of the file must leave zeros, not leftovers, in the unread
        // fields.
        ClearRec(desc);
        const size_t got = Src.ReadAt(static_cast<uint64_t>(pos), &desc, sizeof(desc));
        // The end mark is just an objID, so a read that yields no more than that has no records
        // behind it, even if the mark itself is there.
        if (got <= sizeof(desc.objID)) {
            result = false;
            res.Fail(roTruncated, got == sizeof(desc.objID) && desc.objID == CDpDescEnd
                                      ? std::string("no records behind the descriptor list")
                                      : fmt::format("descriptor list cut short at byte {} without its end mark", pos));
            break;
        }
        // Must come before the length check: behind the mark a short file may hold fewer bytes
        // than a full descriptor, which is no error.
        if (desc.objID == CDpDescEnd) break;
        if (got < sizeof(desc)) {
            result = false;
            res.Fail(roTruncated, fmt::format("descriptor at byte {} cut short", pos));
            break;
        }
        if (desc.size == 0) AsyncDPLst.push_back(desc.objID);
        pos += sizeof(desc);
    }

    if (result) {
        // pos still points at the end mark, so its four bytes are skipped here.
        const uint64_t first = static_cast<uint64_t>(pos) + sizeof(uint32_t);
        const size_t dataLen = binIn ? 1 : 12;
        const size_t recLen = sizeof(tmStamp_t) + dataLen;
        const uint64_t avail = Src.Left(first);
        const uint64_t count = avail / recLen;
        // A remainder is reported, but the whole records are still read and the function still
        // returns true. With nine-byte records, 100 bytes give 11 records and one byte over.
        if (avail % recLen)
            res.Fail(roTruncated, fmt::format("last record incomplete; {} records read", count));
        // Read in slices so that a long file is never held twice.
        constexpr uint64_t CSlice = 4096;
        std::vector<uint8_t> buf(static_cast<size_t>(std::min(CSlice, count) * recLen));
        for (uint64_t k = 0; k < count; k += CSlice) {
            const uint64_t n = std::min(CSlice, count - k);
            const size_t got = Src.ReadAt(first + k * recLen, buf.data(), static_cast<size_t>(n * recLen));
            // Only records that arrived completely are decoded.
            for (size_t r = 0; r + recLen <= got; r += recLen) {
                tmStamp_t ts;
                // Records lie packed in the buffer, so a stamp may be unaligned and has to be
                // copied out.
                std::memcpy(&ts, buf.data() + r, sizeof(ts));
                const TMvTimeStamp mvts = TMvTimeProgs::TSFromFile(ts, tz);
                if (ts.soc < validMin.soc || ts.soc > validMax.soc || mvts.TSUTC <= mark) continue;
                TAsyncRecord e;
                e.MvTS = mvts;
                // The state starts right behind the eight-byte stamp. The longer layout supplies a
                // second byte; its other ten data bytes are ignored.
                e.BitSet.Raw()[0] = buf[r + 8];
                if (!binIn) e.BitSet.Raw()[1] = buf[r + 9];
                AsyncLst.push_back(e);
                TSHigh = mvts;
            }
            if (got < n * recLen) break;  // the file shrank while it was read
        }
    }

    // Works on the whole list, entries from earlier calls included. Each entry is compared with
    // its original neighbour, so of equal stamps the last survives: 1, 2, 2, 3 keeps 1, the second
    // 2, and 3. The last entry always stays.
    if (Optimize && !AsyncLst.empty()) {
        std::vector<bool> keep(AsyncLst.size(), true);
        for (size_t i = AsyncLst.size() - 1; i-- > 0;)
            keep[i] = AsyncLst[i].MvTS.TSUTC < AsyncLst[i + 1].MvTS.TSUTC;
        // Compacting in place works because the write position never passes the read position.
        size_t w = 0;
        for (size_t i = 0; i < AsyncLst.size(); ++i)
            if (keep[i]) AsyncLst[w++] = AsyncLst[i];
        AsyncLst.resize(w);
    }
    PassResult(Res, std::move(res));
    return result;
}

bool AnalyseAsyncData(const std::string& FN, std::vector<TAsyncRecord>& AsyncLst, std::vector<uint32_t>& AsyncDPLst,
                      bool Optimize, TMvTimeStamp& TSHigh, TReadResult* Res)
{
    return AnalyseAsyncData(TRecSource(FN), AsyncLst, AsyncDPLst, Optimize, TSHigh, Res);
}

}  // namespace mv
