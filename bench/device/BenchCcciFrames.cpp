// Cutting 10,000 small CCCI frames out of one received buffer, as a read thread does after a
// burst of stream and Lua answers; the reference copies the same buffer once with memcpy.
#include <benchmark/benchmark.h>

#include "CcciFrame.h"

#include <cstring>
#include <vector>

using namespace mv;

namespace {

constexpr int kFrames = 10000;

TBytes SmallFrames()
{
    TBytes all;
    TCcciHeadCtx c;
    for (int i = 0; i < kFrames; ++i) {
        c.SeqCnt = static_cast<uint32_t>(i);
        TBytes f;
        switch (i % 3) {
        case 0: f = BuildHeadFrame(c, 2, 0, 0); break;                         // 20 bytes
        case 1: f = BuildObjFrame(c, 4, 0, 1, 0x1234); break;                  // 24 bytes
        default: f = BuildTextFrame(c, 6, 1, 1, "print(uti.ver())", false); break;  // 39 bytes
        }
        all.insert(all.end(), f.begin(), f.end());
    }
    return all;
}

void BM_CcciParseFrames(benchmark::State& state)
{
    const TBytes all = SmallFrames();
    int64_t frames = 0;
    for (auto _ : state) {
        TCcciFrameParser p;
        p.Feed(all);
        TByteSpan f;
        uint64_t sum = 0;
        while (p.NextView(f) == TCcciFrameParser::fpFrame) {
            sum += f[0];
            ++frames;
        }
        benchmark::DoNotOptimize(sum);
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_CcciParseFrames);

// The same, copying each frame out (what a read thread hands to the user-interface thread).
void BM_CcciParseFramesCopy(benchmark::State& state)
{
    const TBytes all = SmallFrames();
    int64_t frames = 0;
    for (auto _ : state) {
        TCcciFrameParser p;
        p.Feed(all);
        TBytes f;
        while (p.Next(f) == TCcciFrameParser::fpFrame) ++frames;
        benchmark::DoNotOptimize(f.data());
    }
    state.counters["frames/s"] = benchmark::Counter(static_cast<double>(frames), benchmark::Counter::kIsRate);
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_CcciParseFramesCopy);

// Reference: one memcpy of the whole buffer.
void BM_CcciReferenceMemcpy(benchmark::State& state)
{
    const TBytes all = SmallFrames();
    TBytes dst(all.size());
    for (auto _ : state) {
        std::memcpy(dst.data(), all.data(), all.size());
        benchmark::ClobberMemory();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(all.size()));
}
BENCHMARK(BM_CcciReferenceMemcpy);

} // namespace
