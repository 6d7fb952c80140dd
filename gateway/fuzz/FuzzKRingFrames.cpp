// Whatever the bus sends, in whatever chunks, the answer reader must classify it without reading
// past its buffer, and a valid answer must be the buffer's text up to its first SUB; the same
// bytes from a client are cut into lines that always use up text.
#include "KRINGServerSocket.h"
#include "KRingFrame.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const uint8_t ctl = data[0];
    const std::string_view bytes(reinterpret_cast<const char*>(data + 1), size - 1);
    const size_t step = (ctl & 15) + 1;
    mv::TKRingReader r;
    for (size_t i = 0; i < bytes.size(); i += step) {
        r.Append(bytes.substr(i, step));
        const mv::TKRingAnswer a = r.Evaluate(ctl & 16);
        if (a.Kind == mv::TKRingAnswerKind::Valid && (a.Text.empty() || a.Text.back() != mv::CKRingSub))
            __builtin_trap();
        (void)r.EvaluateQuorel(ctl & 32);
    }
    (void)mv::BuildKRingCmd(bytes, ctl & 64);
    (void)mv::BuildKRingQuorelCmd(bytes);
    // The same bytes as a client's text: every cut line takes bytes from it.
    static const mv::TKRingCharFilter filter = mv::KRingCharFilter(false);
    std::string rec(bytes), line;
    while (!rec.empty()) {
        const size_t before = rec.size();
        if (mv::KRingCutLine(rec, ctl & 128, 25, line) != mv::TKRingCut::Line)
            break;
        if (rec.size() >= before)
            __builtin_trap();
        char rejected = 0;
        (void)mv::KRingLineCheck(line, 25, filter, rejected);
    }
    return 0;
}
