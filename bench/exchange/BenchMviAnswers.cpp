// Decoding 100,000 records of an older device's data class from one answer: a reader's whole
// data step (escaped binary or hexadecimal text to bytes, class handle, status, stamp, five
// channels, the record event) against, in the same run, the plain way of the same work (the
// escapes undone or the hexadecimal pairs read in a plain loop, then each record's handle,
// status, stamp and five channels read big-endian into a plain struct handed to a callback),
// and the reader's text-to-bytes step alone.
#include <benchmark/benchmark.h>

#include <cstring>
#include <string>
#include <vector>

#include "MviAnswerBuilder.h"
#include "MvBenchMviPlain.h"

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

// Reference: the same data step written plainly for this class's record layout.
struct TPlainMviRecord {
    uint16_t Hdl;
    uint32_t Status;
    int64_t Stamp, MaxStamp;  // seconds since 1970 and sub-seconds
    float U1, U2, Umax;
    uint16_t Cnt;
    uint32_t Flg;
};

template <class F>
uint32_t PlainMviDataStep(const std::string& text, bool bin, TBytes& bytes, F&& onRecord)
{
    bench::PlainMviAnswerBytes(text, bin, bytes);
    uint32_t n = 0;
    for (size_t at = 0; bytes.size() - at >= size_t(CRecSize); at += CRecSize, ++n) {
        const uint8_t* r = bytes.data() + at;
        const TPlainMviRecord rec{uint16_t(bench::PlainMviBE(r, 2)), bench::PlainMviBE(r + 2, 4),
                                  bench::PlainMviStamp(r + 6),       bench::PlainMviStamp(r + 22),
                                  bench::PlainMviFloat(r + 14),      bench::PlainMviFloat(r + 18),
                                  bench::PlainMviFloat(r + 30),      uint16_t(bench::PlainMviBE(r + 34, 2)),
                                  bench::PlainMviBE(r + 36, 4)};
        onRecord(rec);
    }
    return n;
}

void PlainDataStep(benchmark::State& state, bool Bin)
{
    TBenchAnswer& a = Answer(Bin);
    TBytes bytes;
    bytes.reserve(a.Text.size());
    double sum = 0;
    uint32_t foreign = 0;
    for (auto _ : state) {
        const uint32_t n = PlainMviDataStep(a.Text, Bin, bytes, [&](const TPlainMviRecord& r) {
            sum += r.U1;
            foreign += r.Hdl != 17;
        });
        if (n != CRecords || foreign) state.SkipWithError("not every record decoded");
    }
    benchmark::DoNotOptimize(sum);
    state.SetItemsProcessed(int64_t(state.iterations()) * CRecords);
    state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.Text.size()));
}

void BM_PlainDataStepBinary(benchmark::State& state) { PlainDataStep(state, true); }
void BM_PlainDataStepHex(benchmark::State& state) { PlainDataStep(state, false); }

} // namespace

BENCHMARK(BM_DataStepBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DataStepHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBytesBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TextToBytesHex)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDataStepBinary)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_PlainDataStepHex)->Unit(benchmark::kMillisecond);
