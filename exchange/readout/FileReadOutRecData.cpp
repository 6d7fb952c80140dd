/*
 * Turns an interval or oscillogram file into a list of data points and a block of records of equal
 * length, then gives checked access to both. AnalyseRecData reads the system header, the context
 * and the descriptors in that order, since each part begins where the one before it ended, and
 * then copies the records or only locates them. MemRecSize and each data point's Offs and Len link
 * the two results: GetRecBytes cuts out one record, from which GetRecTS and GetRecSingle read.
 * Interval records carry their own time stamps, while GetSampleTS computes those of an
 * oscillogram's samples.
 */
#include "FileReadOutRecData.h"

#include <fmt/format.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <unordered_set>

#include "FileReadOutHeader.h"
#include "MvTimeProgs.h"

namespace mv {

namespace {

constexpr size_t CMaxDataPoints = 9999;
constexpr uint32_t COscDefRate = 100;

bool IsOscTyp(uint32_t typ)
{
    return typ == 3 || typ == 4;
}

}  // namespace

TGridPhase TTblStrc::getPhase() const
{
    if (ValTyp != vtFloat32 && ValTyp != vtFloat64 && ValTyp != vtInt32 && ValTyp != vtExtreme) return phNone;
    // The first digit from 0 to 3 picks the case, and a pair found in the name goes before the
    // single phase: "U12" gives ph12, "U1" gives phL1, "U31" gives ph31. A name without such a
    // digit counts for all three phases.
    const size_t p = Short.find_first_of("0123");
    if (p == std::string::npos) return ph123;
    switch (Short[p]) {
    case '0': return phN;
    case '1': return Short.find("12") != std::string::npos ? ph12 : phL1;
    case '2': return Short.find("23") != std::string::npos ? ph23 : phL2;
    default: return Short.find("31") != std::string::npos ? ph31 : phL3;
    }
}

TRecStampRange::TRecStampRange()
{
    TM.TS_Valid(Min, Max);
}

std::string ClassMismatchText(TDataClass Has, TDataClass Expected)
{
    return fmt::format("file holds class {}, class {} expected", EnumName(Has), EnumName(Expected));
}

bool AnalyseRecData(const TRecSource& Src, TDataClass CrcCls, TBytes& MemStream, std::vector<TTblStrc>& DataLst,
                    std::vector<TVecIdxStruct>& VecIdxLst, std::vector<std::string>& DoubleLst,
                    const TGetNovaPtr& GetNovaPtr, int32_t& MemRecSize, uint32_t& SampleRate, mv_context_t& MvCtx,
                    time_tz_t& TmSet, int64_t& BufTS_Min, int64_t& BufTS_Max, envMan_usrDat_t& UsrDat,
                    TReadResult* Res, TRecPlace* Place)
{
    TReadResult res;
    // The range starts inverted, so Min above Max means that no time was taken from the file.
    BufTS_Min = std::numeric_limits<int64_t>::max();
    BufTS_Max = 0;
    const TRecStampRange valid;
    if (RefuseUnopened(Src, Res)) return false;

    srb_sysEnvHeader_t head;
    bool sysEnvOK = false, contextOK = false;
    TDataClass cls{};
    const int64_t ctxPos = ReadSysEnvHeader(0, Src, head, sysEnvOK, SampleRate, TmSet, cls, &res);
    TReadResult ctxRes;
    int64_t pos = ctxPos;
    if (sysEnvOK) {
        pos = ReadContext(ctxPos, Src, MvCtx, contextOK, &ctxRes);
        res.Fail(ctxRes.Outcome, ctxRes.Text);
    }
    const bool osc = IsOscTyp(head.usrData.typ);
    // GetSampleTS refuses a rate of 0; the default of 100 makes a sample every 10 ms.
    if (osc && SampleRate == 0) SampleRate = COscDefRate;
    if (MvCtx.starttime.soc == 0) MvCtx.starttime = head.seh.st_start;
    UsrDat = head.seh.usrData;

    bool result = sysEnvOK && contextOK;
    // The class in the file's own header must be the one the caller expects; otherwise no
    // descriptor is read.
    if (result && cls != CrcCls) {
        result = false;
        res.Fail(roNotThisKind, ClassMismatchText(cls, CrcCls));
    }
    MemRecSize = 0;

    // Descriptors up to the end mark; the records begin right behind its 4 bytes.
    std::unordered_set<std::string> seen;
    int32_t offs = 0;
    bool ended = false;
    while (result) {
        srb_dpDesc_t desc;
        ClearRec(desc);
        const size_t got = pos >= 0 ? Src.ReadAt(static_cast<uint64_t>(pos), &desc, sizeof(desc)) : 0;
        // The end mark is tested before the length: near the end of a file fewer bytes than a
        // whole descriptor may be left, and the mark needs only the first four.
        if (got >= sizeof(desc.objID) && desc.objID == CDpDescEnd) {
            ended = true;
            break;
        }
        if (got < sizeof(desc)) {
            result = false;
            res.Fail(roTruncated, fmt::format("descriptor list cut short at byte {} without its end mark", pos));
            break;
        }
        pos += sizeof(desc);
        MemRecSize += desc.size;
        // A data point of size 0 takes no room in the record and gets neither a column nor a
        // vector group.
        if (desc.size == 0) continue;
        TTblStrc e;
        e.SrcID = desc.objID;
        e.Offs = offs;
        e.Len = desc.size;
        TMessRec rec;
        if (GetNovaPtr && GetNovaPtr(nullptr, desc.objID, rec)) {
            e.Short = rec.Short;
            e.Unt = rec.Unt;
            e.Phase = rec.Phase;
            e.ValGrp = rec.ValGrp;
            e.ValTyp = rec.ValTyp;
        } else {
            e.Short = GetAnsiText(desc.Desc);
        }
        // every stored data point names its vector group, a name seen twice too
        const uint8_t vec = e.getVecIdx();
        // The search finds the place that keeps the list sorted with one entry per index: with 2
        // and 5 present, 3 goes in before 5.
        auto it = std::lower_bound(VecIdxLst.begin(), VecIdxLst.end(), vec,
                                   [](const TVecIdxStruct& a, uint8_t v) { return a.VecIdx < v; });
        if (it == VecIdxLst.end() || it->VecIdx != vec) VecIdxLst.insert(it, TVecIdxStruct{vec, e.getGrpID()});
        // Names are compared without regard to case, because they become column names; the first
        // one keeps its place in DataLst.
        if (!seen.insert(LowerCaseAZ(e.Short)).second) {
            DoubleLst.push_back(e.Short);
        } else {
            DataLst.push_back(std::move(e));
            if (!osc && DataLst.size() > CMaxDataPoints) {
                result = false;
                res.Fail(roBad, fmt::format("more than {} data points", CMaxDataPoints));
                break;
            }
        }
        // Counted for a repeated name too, as its bytes are still in the record: sizes 4, 4 and 2
        // give offsets 0, 4 and 8 even when the second is left out.
        offs += desc.size;
    }

    if (result && !osc && DataLst.size() < 3) {
        result = false;
        res.Fail(roBad, fmt::format("{} data points, at least 3 expected", DataLst.size()));
    }
    if (result) {
        if (osc) {
            BufTS_Min = BufTS_Max = TMvTimeProgs::TStoLinear(TMvTimeProgs::TSNormalizeUTC(MvCtx.trgtime));
        } else if (!SameTextAZ(DataLst[0].Short, "TIME") || !SameTextAZ(DataLst[1].Short, "STATUS")) {
            // The stamp check below reads each interval record from byte 0, so TIME has to come
            // first and have exactly the size of a stamp.
            result = false;
            res.Fail(roBad, "the first data points are not TIME and STATUS");
        } else if (DataLst[0].Len != static_cast<int32_t>(sizeof(tmStamp_t))) {
            result = false;
            res.Fail(roBad, fmt::format("TIME of {} bytes, {} expected", DataLst[0].Len, sizeof(tmStamp_t)));
        }
    }

    if (result && ended && MemRecSize > 0) {
        // pos still points at the end mark here, because the loop left before moving past it.
        const uint64_t first = static_cast<uint64_t>(pos) + sizeof(uint32_t);
        const uint64_t avail = Src.Left(first);
        const uint64_t count = avail / static_cast<uint64_t>(MemRecSize);
        const uint64_t bytes = count * static_cast<uint64_t>(MemRecSize);
        // With records of 10 bytes, 105 bytes left give 10 records and a note about the last 5,
        // and the result stays true. Only 5 bytes left fail, while 0 bytes left pass as a file
        // without records.
        if (count == 0 && avail > 0) {
            result = false;
            res.Fail(roTruncated, fmt::format("record of {} bytes reaches past the end ({} bytes left)", MemRecSize,
                                              avail));
        } else if (avail > bytes) {
            res.Fail(roTruncated, fmt::format("last record incomplete ({} of {} bytes); {} records read",
                                              avail - bytes, MemRecSize, count));
        }
        // Leaves before any record is read, so the stamps of interval records are not checked on
        // this path.
        if (Place) {
            *Place = {first, count};
            PassResult(Res, std::move(res));
            return result;
        }
        // Records are appended behind what MemStream already holds, and the check below starts at
        // the first new one.
        const size_t start = MemStream.size();
        MemStream.resize(start + static_cast<size_t>(bytes));
        const size_t got = Src.ReadAt(first, MemStream.data() + start, static_cast<size_t>(bytes));
        // A read may bring less than asked for; only whole records are kept, so 47 bytes with
        // records of 10 leave 40.
        MemStream.resize(start + got / static_cast<size_t>(MemRecSize) * static_cast<size_t>(MemRecSize));
        if (!osc) {
            bool inRange = true;
            for (size_t p = start; p < MemStream.size(); p += static_cast<size_t>(MemRecSize)) {
                tmStamp_t ts;
                std::memcpy(&ts, MemStream.data() + p, sizeof(ts));
                if (!inRange) continue;
                if (!valid.Accepts(ts)) {
                    // The first bad stamp fails the file and ends the checking; the range then
                    // covers just the records before it, and MemStream keeps them all.
                    inRange = false;
                    result = false;
                    res.Fail(roBad, fmt::format("record {} has a time stamp out of range ({})",
                                                (p - start) / static_cast<size_t>(MemRecSize), ts.soc));
                    continue;
                }
                const int64_t utc = TMvTimeProgs::TStoLinear(TMvTimeProgs::TSNormalizeUTC(ts));
                BufTS_Min = std::min(BufTS_Min, utc);
                BufTS_Max = std::max(BufTS_Max, utc);
            }
        }
    }
    PassResult(Res, std::move(res));
    return result;
}

bool AnalyseRecData(const std::string& FN, TDataClass CrcCls, TBytes& MemStream, std::vector<TTblStrc>& DataLst,
                    std::vector<TVecIdxStruct>& VecIdxLst, std::vector<std::string>& DoubleLst,
                    const TGetNovaPtr& GetNovaPtr, int32_t& MemRecSize, uint32_t& SampleRate, mv_context_t& MvCtx,
                    time_tz_t& TmSet, int64_t& BufTS_Min, int64_t& BufTS_Max, envMan_usrDat_t& UsrDat,
                    TReadResult* Res)
{
    return AnalyseRecData(TRecSource(FN), CrcCls, MemStream, DataLst, VecIdxLst, DoubleLst, GetNovaPtr, MemRecSize,
                          SampleRate, MvCtx, TmSet, BufTS_Min, BufTS_Max, UsrDat, Res);
}

bool GetRecBytes(const TBytes& MemStream, int32_t MemRecSize, size_t j, TByteSpan& Rec)
{
    if (MemRecSize <= 0) return false;
    const size_t n = static_cast<size_t>(MemRecSize);
    // Dividing keeps j * n from overflowing and leaves an incomplete tail out of reach: 25 bytes
    // with records of 10 allow j = 0 and 1.
    if (j >= MemStream.size() / n) return false;
    Rec = TByteSpan(MemStream).subspan(j * n, n);
    return true;
}

bool GetRecTS(TByteSpan Rec, const time_tz_t& TmSet, TMvTimeStamp& TS)
{
    tmStamp_t ts;
    if (!ReadRec(Rec, ts)) return false;
    TS = TMvTimeProgs::TSFromFile(ts, TmSet);
    return true;
}

bool GetRecSingle(TByteSpan Rec, const TTblStrc& Dp, float& Value)
{
    // A negative offset must be refused before the cast to size_t, which would turn it into a huge
    // one.
    if (Dp.Len != static_cast<int32_t>(sizeof(float)) || Dp.Offs < 0) return false;
    return ReadRec(Rec, Value, static_cast<size_t>(Dp.Offs));
}

bool GetSampleTS(int64_t StartUTC, uint64_t j, uint32_t SampleRate, int64_t& TS)
{
    if (SampleRate == 0) return false;
    const long double step = static_cast<long double>(CNanoPerSec) / SampleRate;
    // Each time is computed from j and rounded once, so rounding errors do not add up: at 3
    // samples per second, sample 3 lies 1000000000 ns after the start, where adding rounded steps
    // would give 999999999.
    TS = StartUTC + static_cast<int64_t>(std::llround(static_cast<long double>(j) * step));
    return true;
}

}  // namespace mv
