// Arbitrary bytes through the record readers: the class-layout choice from a revision word,
// the field walk of the chosen record, descriptor lists and file headers.
#include <cstdint>
#include <cstring>
#include <vector>

#include "MvNovaStructInfo.h"

using namespace mv;

namespace {

double GSink = 0;

// Recurses into sub-records by adding the field's offset and the element's stride to base: with
// base 8, Offset 4 and Sub->Size 16, element 2 starts at 8 + 4 + 32 = 44.
void WalkFields(TByteSpan rec, const TNovaRecInfo& info, size_t base, int depth)
{
    if (depth > 8) return;
    for (const auto& f : info.Fields) {
        for (uint32_t i = 0; i <= f.Count; ++i) {   // one beyond the end must fail cleanly
            if (f.Sub) {
                if (i < f.Count) WalkFields(rec, *f.Sub, base + f.Offset + size_t(i) * f.Sub->Size, depth + 1);
                continue;
            }
            double v = 0;
            // v == v is false only for NaN, so a NaN adds 1 instead of turning GSink into NaN for
            // good.
            if (GetNovaFieldValue(rec, f, i, v, base)) GSink += v == v ? 0.0 : 1.0;
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const TByteSpan in(data, size);
    // Byte 0 picks the class and bytes 1 to 4 are the revision, so five bytes are the least; with
    // exactly five, body is empty.
    if (size < 5) return 0;

    TNovaFW fw{};
    std::memcpy(&fw.Revision, data + 1, 4);
    fw.CalcVer();
    (void)fw.VerAsStr();
    (void)fw.IsValid();
    (void)fw.IsAtLeastVersion(data[0], data[1], data[2]);

    const uint32_t classNo = data[0] % 12;
    const TByteSpan body = in.subspan(5);
    VisitNovaClassRec(classNo, fw.VerNum, [&](auto t) {
        using R = typename decltype(t)::type;
        TByteReader rd(body);
        R rec;
        while (rd.Get(rec)) GSink += static_cast<double>(rec.id.Val & 1);
    });
    if (const TNovaRecInfo* info = NovaClassRecInfo(classNo, fw.VerNum)) WalkFields(body, *info, 0, 0);

    std::vector<srb_dpDesc_t> list;
    size_t next = 0;
    // After a successful read next may be at most size; beyond it the trap turns the overrun into
    // a crash the fuzzer reports.
    if (ReadDpDescList(in, data[0] % 8, list, next) && next > size) __builtin_trap();

    srb_sysEnvHeader_t h;
    if (ReadSysEnvHeader(in, 0, h)) {
        uint32_t soc = 0;
        (void)ParseHeadSecond(GetText(h.seh.start_str), soc);
        (void)GetUsrTag(h.usrData);
        (void)IsBinInTag(h.usrData);
        (void)GetAnsiText(h.seh.usrData.station);
    }
    mv_context_t ctx;
    (void)ReadObjBlock(in, data[1] % 16, ctx);
    return 0;
}
