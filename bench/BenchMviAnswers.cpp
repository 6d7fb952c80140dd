// Decoding 100,000 records of an older device's data class from one answer: a reader's whole
// data step (escaped binary or hexadecimal text to bytes, class handle, status, stamp, five
// channels, the record event) against, in the same run, the text-to-bytes step alone and a plain
// copy of the answer's bytes.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "MviAnswerBuilder.h"

using namespace mv;
using namespace mv::test;

namespace {

constexpr uint32_t CRecords = 100000;
constexpr int32_t CRecSize = 48;

struct TBenchAnswer {
    TMviDeviceClass Dev;
    std::string Text;
    TMviTestDict Dict;

    explicit TBenchAnswer(bool Bin)
        : Dev(Bin, int32_t(CRecords), CRecSize, 17, {1001, 1002, 1003, 1004, 1005},
              {vtFloat32, vtFloat32, vtExtreme, vtUInt16, vtBit32})
    {
        Dev.WriteUpto(CRecords - 1, 1700000000, 3);
        std::vector<uint32_t> idx(CRecords);
        for (uint32_t i = 0; i < CRecords; ++i) idx[i] = i;
        Text = Dev.DataAnswer(idx);
        Dict.Add(1001, "U1", vtFloat32);
        Dict.Add(1002, "U2", vtFloat32);
        Dict.Add(1003, "Umax", vtExtreme);
        Dict.Add(1004, "Cnt", vtUInt16, valcnt, "");
        Dict.Add(1005, "Flg", vtBit32, valcnt, "");
    }

    // A reader standing on record 0 of the class.
    std::unique_ptr<TMviVal> Reader()
    {
        auto r = std::make_unique<TMviVal>(Dev.Bin(), mv_10m_1, MviVersion("7.1.2"));
        r->OnGetMessPtr = Dict.Callback();
        r->AnalyseConfig(Dev.ConfAnswer(), false);
        r->AnalyseChMap(Dev.MapAnswer());
        r->AllocSymByID();
        r->SQLMinMaxVals("");
        r->SetNextIndex(0);
        return r;
    }
};

TBenchAnswer& Answer(bool Bin)
{
    static TBenchAnswer bin(true), hex(false);
    return Bin ? bin : hex;
}

void DataStep(benchmark::State& state, bool Bin)
{
    TBenchAnswer& a = Answer(Bin);
    uint64_t seen = 0;
    for (auto _ : state) {
        state.PauseTiming();
        auto r = a.Reader();
        r->OnMviOneRecord = [&seen](TMviVal*) { ++seen; };
        state.ResumeTiming();
        const int32_t n = r->AnalyseValues(a.Text);
        if (n != int32_t(CRecords)) state.SkipWithError("not every record decoded");
    }
    benchmark::DoNotOptimize(seen);
    state.SetItemsProcessed(int64_t(state.iterations()) * CRecords);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.Text.size()));
}

void BM_DataStepBinary(benchmark::State& state) { DataStep(state, true); }
void BM_DataStepHex(benchmark::State& state) { DataStep(state, false); }

// Reference: the answer text to bytes, nothing decoded.
void TextToBytes(benchmark::State& state, bool Bin)
{
    TBenchAnswer& a = Answer(Bin);
    const TMviConvertBin bin;
    const TMviConvertHex hex;
    const TMviConvert& cv = Bin ? static_cast<const TMviConvert&>(bin) : hex;
    TBytes out(a.Text.size());
    for (auto _ : state) benchmark::DoNotOptimize(cv.ConvertData(a.Text, out));
    state.SetItemsProcessed(int64_t(state.iterations()) * CRecords);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.Text.size()));
}

void BM_TextToBytesBinary(benchmark::State& state) { TextToBytes(state, true); }
void BM_TextToBytesHex(benchmark::State& state) { TextToBytes(state, false); }

// Reference: a plain copy of the answer's bytes.
void BM_CopyReference(benchmark::State& state)
{
    TBenchAnswer& a = Answer(true);
    std::vector<char> out(a.Text.size());
    for (auto _ : state) {
        std::memcpy(out.data(), a.Text.data(), a.Text.size());
        benchmark::DoNotOptimize(out.data());
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(int64_t(state.iterations()) * CRecords);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.Text.size()));
}

} // namespace

BENCHMARK(BM_DataStepBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataStepHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBytesBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBytesHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyReference)->Unit(benchmark::kMillisecond);
