// Arbitrary bytes into the frame cutter, in chunks chosen by the input itself, and every frame
// it cuts into the unit's answer dispatch (folders unset, so nothing is written to disk).
#include "CcciFrame.h"
#include "ComUnit.h"

#include <cstddef>
#include <cstdint>

namespace {

class TFuzzUnit final : public mv::TComUnit {
public:
    using TComUnit::TComUnit;
    void CloseConnection(bool) override {}
    bool SendCommandStream(const mv::TBytes&, bool) override { return true; }
    bool IsConnected() const override { return true; }
    void DoDisconnect(bool) override {}
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const size_t chunk = 1 + data[0] % 64;
    mv::TCcciFrameParser parser(1u << 20);
    mv::TMvManualLoop loop;
    TFuzzUnit unit(loop);
    unit.SetZipFiles(false);
    mv::TBytes frame;
    for (size_t pos = 1; pos < size; pos += chunk) {
        parser.Feed(mv::TByteSpan(data + pos, std::min(chunk, size - pos)));
        for (;;) {
            const auto r = parser.Next(frame);
            if (r != mv::TCcciFrameParser::fpFrame) break;
            // Only answers that keep to memory: session, stream, Lua, scratchpad status-free
            // groups, and the unknown groups.
            const uint8_t cmd = frame[0];
            if (cmd == 3 || cmd == 5 || cmd == 7) continue;
            unit.ReadData(frame);
        }
        if (parser.Failed()) break;
    }
    loop.RunPending();
    // The same bytes straight into the dispatch, as a serial link may hand them over.
    mv::TBytes stream;
    for (size_t pos = 1; pos < size; pos += chunk) {
        stream.insert(stream.end(), data + pos, data + std::min(size, pos + chunk));
        if (stream.size() >= 20 && (stream[0] == 3 || stream[0] == 5 || stream[0] == 7)) stream[0] = 2;
        if (!unit.Evaluate(stream)) stream.clear();
    }
    return 0;
}
