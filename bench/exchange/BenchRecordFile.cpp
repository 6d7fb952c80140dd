// Reading a 100 MB interval record file (written here into a temporary folder) with
// AnalyseRecData, against the plain way of the same work in the same run: the records behind the
// header (whose length the writer knows) read with one plain read into the stream of records,
// every record's stamp checked and the stream closed up in place over a record that fails.
#include "MvBenchTemp.h"

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "FileReadOut.h"

using namespace mv;

namespace {

// Times AnalyseRecData on a generated record file and sets it against one fread with a stamp
// check. A static TBenchFile writes the file on first use and removes its folder at exit; its
// record count, header length and record length drive the plain read and the checks of both ways.
// Each pass runs the reader, then the plain read, each between its own pair of steady_clock
// readings, so the ratio comes from the same passes. A record count that differs from the written
// one is reported as an error.
constexpr size_t CFileBytes = 100u * 1024 * 1024;
constexpr size_t CValues = 200;  // single-precision data points behind TIME and STATUS

struct TBenchFile {
    std::string Dir;
    std::string Name;
    size_t Records = 0;
    size_t Size = 0;
    size_t HeadSize = 0;
    size_t RecSize = 0;

    TBenchFile()
    {
        std::string tmpl = (mv::bench::TempDir() / "mvbench-XXXXXX").string();
        // mkdtemp writes the real name over the X's in tmpl. If it fails, Size stays 0, which the
        // benchmark takes as no file, and Dir stays empty, so the destructor removes nothing.
        if (!::mkdtemp(tmpl.data())) return;
        Dir = tmpl;
        Name = Dir + "/10min-12345678-1700000000-0.dat";

        srb_sysEnvHeader_t h;
        ClearRec(h);
        h.seh.base.size = sizeof(h);
        h.seh.st_start = tmStamp_t{1700000000, 0};
        h.seh.tmSet.tz = time_tz_t{2, 0};
        SetText(h.usrData.usrTag, "10min");
        mv_context_t c;
        ClearRec(c);
        c.base.size = sizeof(c);
        c.base.Ver = 2;
        TBytes head = RecBytes(h);
        AppendRec(head, c);
        // The descriptions must follow the order of the values in a record, and their sizes must
        // add up to recSize below: 8 for TIME, 4 for STATUS and 200 times 4 make 812.
        auto desc = [&head](uint32_t id, uint8_t size, const char* name) {
            srb_dpDesc_t d;
            ClearRec(d);
            d.objID = id;
            d.size = size;
            SetText(d.Desc, name);
            AppendRec(head, d);
        };
        desc(0x01000001, 8, "TIME");
        desc(0x01000002, 4, "STATUS");
        for (size_t k = 0; k < CValues; ++k) desc(0x02020000 + static_cast<uint32_t>(k), 4, "V");
        AppendRec(head, CDpDescEnd);

        const size_t recSize = 12 + 4 * CValues;
        // The division rounds down, so only whole records are written and the file falls short of
        // CFileBytes by less than one record.
        Records = (CFileBytes - head.size()) / recSize;
        std::ofstream f(Name, std::ios::binary | std::ios::trunc);
        f.write(reinterpret_cast<const char*>(head.data()), static_cast<std::streamsize>(head.size()));
        TBytes rec(recSize);
        for (size_t j = 0; j < Records; ++j) {
            // Stamps run one second apart from 1700000000, inside the range that PlainReadRecords
            // accepts, so it drops none of them.
            const tmStamp_t ts{1700000000 + static_cast<uint32_t>(j), 0};
            std::memcpy(rec.data(), &ts, sizeof(ts));
            const uint32_t status = static_cast<uint32_t>(j);
            std::memcpy(rec.data() + 8, &status, 4);
            for (size_t k = 0; k < CValues; ++k) {
                // The values repeat every 1000 records: record 1005 holds 5 + 3 = 8 at k = 3.
                const float v = static_cast<float>(j % 1000) + static_cast<float>(k);
                std::memcpy(rec.data() + 12 + 4 * k, &v, 4);
            }
            f.write(reinterpret_cast<const char*>(rec.data()), static_cast<std::streamsize>(rec.size()));
        }
        f.close();
        Size = head.size() + Records * recSize;
        HeadSize = head.size();
        RecSize = recSize;
    }
    ~TBenchFile()
    {
        std::error_code ec;
        // The error_code form keeps a failed removal from throwing out of the destructor.
        if (!Dir.empty()) std::filesystem::remove_all(Dir, ec);
    }
};

const TBenchFile& File()
{
    static const TBenchFile file;
    return file;
}

// The reference: the records read into the stream with one plain read, then checked in place.
size_t PlainReadRecords(const TBenchFile& file, TBytes& stream)
{
    std::FILE* f = std::fopen(file.Name.c_str(), "rb");
    if (!f) return 0;
    const size_t size = std::filesystem::file_size(file.Name);
    // Without the comparison, a file shorter than the header would wrap the unsigned difference to
    // a huge size.
    stream.resize(size > file.HeadSize ? size - file.HeadSize : 0);
    // A failed seek counts as nothing read, so the caller sees 0 records.
    const size_t n = std::fseek(f, long(file.HeadSize), SEEK_SET) == 0 ? std::fread(stream.data(), 1, stream.size(), f) : 0;
    std::fclose(f);
    size_t records = 0, kept = 0;
    // The step is taken only when a whole record is left, so n - at cannot wrap, and a partial
    // record at the end is ignored.
    for (size_t at = 0; n - at >= file.RecSize; at += file.RecSize) {
        tmStamp_t ts;
        std::memcpy(&ts, stream.data() + at, sizeof(ts));
        if (ts.soc < 946684800u || ts.soc >= 4102444800u) continue;  // 2000 .. 2100
        // Nothing moves until a record has been dropped. If record 0 failed, record 1 would go
        // from offset 812 to 0 and kept would become 812.
        if (kept != at) std::memmove(stream.data() + kept, stream.data() + at, file.RecSize);
        kept += file.RecSize;
        ++records;
    }
    stream.resize(kept);
    return records;
}

void BM_AnalyseRecData(benchmark::State& state)
{
    const TBenchFile& file = File();
    if (file.Size == 0) {
        state.SkipWithError("no benchmark file");
        return;
    }
    double readerSec = 0, plainSec = 0;
    for (auto _ : state) {
        auto t0 = std::chrono::steady_clock::now();
        TBytes stream;
        std::vector<TTblStrc> data;
        std::vector<TVecIdxStruct> vec;
        std::vector<std::string> dbl;
        int32_t recSize = 0;
        uint32_t rate = 0;
        mv_context_t ctx{};
        time_tz_t tz{};
        int64_t mn = 0, mx = 0;
        envMan_usrDat_t usr{};
        TReadResult res;
        const bool ok = AnalyseRecData(file.Name, mv_10m_1, stream, data, vec, dbl, {}, recSize, rate, ctx, tz, mn,
                                       mx, usr, &res);
        benchmark::DoNotOptimize(stream.data());
        auto t1 = std::chrono::steady_clock::now();
        // The stream must hold the records without the header. A failed read is caught first, so
        // recSize is not used as a divisor then.
        if (!ok || stream.size() / static_cast<size_t>(recSize) != file.Records) {
            state.SkipWithError(("read failed: " + res.Text).c_str());
            return;
        }
        readerSec += std::chrono::duration<double>(t1 - t0).count();

        state.PauseTiming();
        // Lets go of the reader's records before the plain stream is filled, so both copies need
        // not be held at once.
        stream = TBytes();
        TBytes plainStream;
        auto p0 = std::chrono::steady_clock::now();
        const size_t n = PlainReadRecords(file, plainStream);
        benchmark::DoNotOptimize(plainStream.data());
        auto p1 = std::chrono::steady_clock::now();
        if (n != file.Records) state.SkipWithError("plain read failed");
        plainSec += std::chrono::duration<double>(p1 - p0).count();
        state.ResumeTiming();
    }
    const double mb = static_cast<double>(file.Size) / (1024.0 * 1024.0) * static_cast<double>(state.iterations());
    state.SetBytesProcessed(static_cast<int64_t>(file.Size) * static_cast<int64_t>(state.iterations()));
    state.counters["MB/s"] = mb / readerSec;
    state.counters["plain_MB/s"] = mb / plainSec;
    // With 0.05 s for the plain way and 0.10 s for the reader this gives 0.5, half the plain
    // speed.
    state.counters["ratio"] = plainSec / readerSec;  // reader speed as a share of the plain way
    state.counters["rec/s"] =
        benchmark::Counter(static_cast<double>(file.Records), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_AnalyseRecData)->Unit(benchmark::kMillisecond)->UseRealTime()->MinTime(2.0);

}  // namespace
