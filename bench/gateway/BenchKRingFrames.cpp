// A 32 KiB answer from the bus fed to the answer reader one byte at a time, each byte followed by
// an evaluation as the receive step does, against the same answer in one chunk: the reader must
// not rescan its buffer from the start per chunk.
#include <benchmark/benchmark.h>

#include "KRingFrame.h"

#include <cstdio>
#include <string>

using namespace mv;

namespace {

std::string KRingBenchAnswer()
{
    std::string body(1, CKRingAck);
    for (int i = 0; body.size() < 32 * 1024 - 5; ++i)
        body += char('A' + i % 26);
    body += CKRingSub;
    uint32_t o = 0;
    CheckSumme(body, o);
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", unsigned(o));
    return body + digits;
}

void BM_KRingOneChunk(benchmark::State& state)
{
    const std::string frame = KRingBenchAnswer();
    for (auto _ : state) {
        TKRingReader r;
        r.Append(frame);
        benchmark::DoNotOptimize(r.Evaluate(false));
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

void BM_KRingByteChunks(benchmark::State& state)
{
    const std::string frame = KRingBenchAnswer();
    for (auto _ : state) {
        TKRingReader r;
        for (const char& c : frame) {
            r.Append(std::string_view(&c, 1));
            benchmark::DoNotOptimize(r.Evaluate(false).Kind);
        }
    }
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(frame.size()));
}

} // namespace

BENCHMARK(BM_KRingOneChunk);
BENCHMARK(BM_KRingByteChunks);
